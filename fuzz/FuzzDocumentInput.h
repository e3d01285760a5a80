#pragma once

// The fuzzer's bytes as a document file in a host folder of the run's own.
#include "tavra/Host.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

inline QString DocumentInput(const uint8_t* data, size_t size) {
    static QTemporaryDir home;
    static bool once = (tavra::host().setHome(home.path()), true);
    (void)once;
    const QString path = home.filePath("doc.xml");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    return path;
}
