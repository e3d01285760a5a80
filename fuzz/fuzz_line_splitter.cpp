// Received bytes in any cut: every line comes out once, without CR LF, and the kept rest stays bounded.
#include "LineSplitter.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte picks a piece length from 1 to 17 (a byte of 20 gives 4), so a cut can also
    // fall between CR and LF.
    const size_t chunk = 1 + data[0] % 17;
    const QString text =
        QString::fromLatin1(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    // The limit is far above the usual input, as trimming an unfinished line would make the two
    // splitters differ for a good reason.
    dravo::LineSplitter whole(1 << 20);
    dravo::LineSplitter pieces(1 << 20);
    QStringList a, b;
    whole.Append(text, [&](const QString& l) { a << l; });
    for (qsizetype at = 0; at < text.size(); at += static_cast<qsizetype>(chunk))
        pieces.Append(text.mid(at, static_cast<qsizetype>(chunk)), [&](const QString& l) { b << l; });
    if (a != b || whole.Pending() != pieces.Pending()) std::abort();
    for (const QString& l : a)
        if (l.contains(QLatin1String("\r\n"))) std::abort();
    // A small limit makes the trimming of an unfinished line happen.
    dravo::LineSplitter bounded(64);
    bounded.Append(text, [](const QString&) {});
    if (bounded.Pending() > 64) std::abort();
    return 0;
}
