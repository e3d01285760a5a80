/*
 * Classifies analyser lines and builds protocol text, without keeping any state between calls.
 * LineChannel decides whether a line starts with a channel digit, and the code lookup, the request
 * matching and the shape check build on that answer. Mid supplies the 1-based positions used for
 * message fields.
 */
#include "Protocol.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace dravo::protocol {

int LineChannel(const QString& line) {
    if (line.isEmpty()) return -1;
    const int digit = line.at(0).unicode() - '0';
    return digit == 0 || digit == 1 ? digit : -1;
}

// Drops any leading digit, not just 0 or 1, then compares the whole remainder: "0FS" matches "FS",
// "0FS1" does not.
bool CheckReply(const QString& piece, const QString& expected) {
    QString rest = piece;
    if (!rest.isEmpty() && rest.at(0).isDigit()) rest.remove(0, 1);
    return rest == expected;
}

QString MessageCode(const QString& line) {
    return LineChannel(line) >= 0 ? Mid(line, 2, 2) : Mid(line, 1, 2);
}

// Expects the command before a channel digit is added; "0GS" would yield "0G" and match nothing.
bool IsDeviceRequest(const QString& command) {
    const QString code = command.left(2);
    return code == QLatin1String(GS) || code == QLatin1String(GM) || code == QLatin1String(IQ);
}

bool AnswersDeviceRequest(const QString& line) {
    if (LineChannel(line) >= 0) return false;
    const QString code = MessageCode(line);
    return code == QLatin1String(ST) || code == QLatin1String(MG) || code == QLatin1String(QI) ||
           code == QLatin1String("ER");
}

bool IsMessage(const QString& line) {
    const QString body = LineChannel(line) >= 0 ? line.mid(1) : line;
    if (body.size() < 2) return false;
    for (const QChar c : body) {
        // One such character rejects the whole line, including a stray CR or LF.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return false;  // control characters: noise
    }
    const QString code = body.left(2);
    const QString rest = body.mid(2);
    // Records: their first field right after the code, then numbers and field letters only.
    static const QHash<QString, QString> records = {{QStringLiteral("FT"), QStringLiteral("F")},
                                                    {QStringLiteral("FR"), QStringLiteral("N")},
                                                    {QStringLiteral("FF"), QStringLiteral("N")},
                                                    {QStringLiteral("OT"), QStringLiteral("T")},
                                                    {QStringLiteral("OR"), QStringLiteral("N")}};
    // Record codes are settled here: "0FTF12.5" passes, while "0FT12.5" fails because the field
    // letter F is missing.
    if (const auto it = records.constFind(code); it != records.constEnd()) {
        static const QRegularExpression shape(QStringLiteral("^[A-Z0-9.+\\- ]*$"));
        return rest.startsWith(*it) && shape.match(rest).hasMatch();
    }
    if (code == QLatin1String("ER")) {
        static const QRegularExpression number(QStringLiteral("^[0-9]{3}$"));
        return number.match(rest).hasMatch();
    }
    // Replies: a known code, with whatever text its kind carries.
    static const QStringList replies = {QLatin1String(ST), QLatin1String(MG), QLatin1String(QI), QLatin1String(FS),
                                        QLatin1String(OS), QLatin1String(FA), QLatin1String(OA), QLatin1String(PS),
                                        QLatin1String(PF), QLatin1String(DS), QLatin1String(DF), QLatin1String(CO),
                                        QLatin1String(NO), QLatin1String(ZC), QLatin1String(RE), QLatin1String(DA),
                                        QLatin1String(OcclusionEnd)};
    // Only the code is checked, so the text after it may be anything. Codes the driver sends, such
    // as GS or SF, are not listed and an echoed command is refused.
    return replies.contains(code);
}

QString WithTerminator(const QString& text) {
    return text.endsWith(QLatin1String(kTerminator)) ? text : text + QLatin1String(kTerminator);
}

QString IqFromMg(const QString& mg) {
    // The 11 characters left out are the two-letter code and the trailer: a 110-character block
    // gives 99 characters from position 3, which land at position 3 again behind "IQ". The block
    // must come without a channel digit. The lower bound of 0 matters because Mid takes a negative
    // length as "to the end"; a short block gives a bare "IQ".
    return QLatin1String(IQ) + Mid(mg, 3, std::max(0, static_cast<int>(mg.size()) - 11));
}

QString Mid(const QString& text, int start, int length) {
    if (start < 1 || start > text.size()) return {};
    return length < 0 ? text.mid(start - 1) : text.mid(start - 1, length);
}

}  // namespace dravo::protocol
