#pragma once

#include "PluginTestSupport.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTextDocument>
#include <QWidget>

#include <ostream>

// Texts in failure messages as text.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace dravo::test {

// With TAVRA_SCREENSHOTS set to a folder, a control is saved there as PNG for a person to look at.
inline void SaveScreenshot(QWidget& widget, const QString& name) {
    const QByteArray dir = qgetenv("TAVRA_SCREENSHOTS");
    if (dir.isEmpty()) return;
    QDir().mkpath(QString::fromLocal8Bit(dir));
    widget.grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// The same for a whole document, as tall as its text.
inline void SaveDocumentScreenshot(QTextDocument& document, int width, const QString& name) {
    const QByteArray dir = qgetenv("TAVRA_SCREENSHOTS");
    if (dir.isEmpty()) return;
    QDir().mkpath(QString::fromLocal8Bit(dir));
    document.setTextWidth(width);
    QImage image(width, static_cast<int>(document.size().height()), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    document.drawContents(&painter);
    painter.end();
    image.save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + name + QStringLiteral(".png"));
}

}  // namespace dravo::test
