#include "Protocol.h"

#include <algorithm>

namespace dravo::protocol {

int LineChannel(const QString& line) {
    if (line.isEmpty()) return -1;
    const int digit = line.at(0).unicode() - '0';
    return digit == 0 || digit == 1 ? digit : -1;
}

bool CheckReply(const QString& piece, const QString& expected) {
    QString rest = piece;
    if (!rest.isEmpty() && rest.at(0).isDigit()) rest.remove(0, 1);
    return rest == expected;
}

QString MessageCode(const QString& line) {
    return LineChannel(line) >= 0 ? Mid(line, 2, 2) : Mid(line, 1, 2);
}

QString WithTerminator(const QString& text) {
    return text.endsWith(QLatin1String(kTerminator)) ? text : text + QLatin1String(kTerminator);
}

QString IqFromMg(const QString& mg) {
    return QLatin1String(IQ) + Mid(mg, 3, std::max(0, static_cast<int>(mg.size()) - 11));
}

QString Mid(const QString& text, int start, int length) {
    if (start < 1 || start > text.size()) return {};
    return length < 0 ? text.mid(start - 1) : text.mid(start - 1, length);
}

}  // namespace dravo::protocol
