#pragma once

#include "HostFixture.h"

#include "tavra/HostDocument.h"
#include "tavra/HostError.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// A fixture for documents written by hand in the stored format, read back as the program reads them.
class DocumentFiles : public HostFixture {
protected:
    QString Write(const QByteArray& xml, const QString& name = QStringLiteral("doc.xml")) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(xml);
        return path;
    }
    QByteArray Read(const QString& path) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }
    // Loads a hand-written document; the test fails when it is refused.
    std::unique_ptr<tavra::HostDocument> Load(const QByteArray& xml) {
        auto doc = std::make_unique<tavra::HostDocument>();
        tavra::HostLog log;
        try {
            doc->Load(Write(xml), log);
        } catch (const tavra::HostError& e) {
            ADD_FAILURE() << e.detail().toStdString();
        }
        return doc;
    }
    // What a refused file is refused with; empty when it loads.
    QString Refusal(const QByteArray& xml) {
        tavra::HostDocument doc;
        tavra::HostLog log;
        try {
            doc.Load(Write(xml), log);
        } catch (const tavra::HostError& e) {
            tavra::host().errors().clear();
            return e.detail();
        }
        return {};
    }
    QTemporaryDir dir;
};
