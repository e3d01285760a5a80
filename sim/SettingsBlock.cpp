/*
 * Builds and reads fixed-column text records with 1-based positions. The settings reply and the
 * written-back block share the operator, establishment and unit columns, so what a write stores
 * shows up in the next reply. Date, time, name, channel count and trailer of a written block are
 * ignored.
 */
#include "SettingsBlock.h"

#include "PressureUnit.h"
#include "Wire.h"

namespace mtisim {

namespace {

// Puts `text` at 1-based `pos` of `block`, cut or padded with blanks to `width`.
void place(QString& block, int pos, int width, const QString& text) {
    // Swaps `width` characters for exactly as many, so later positions don't shift; the block must
    // already span the field.
    block.replace(pos - 1, width, text.left(width).leftJustified(width, u' '));
}

QString field(const QString& block, int pos, int width) {
    return block.mid(pos - 1, width).trimmed();
}

}  // namespace

SettingsBlock::SettingsBlock(Model model) : model_(model) {}

void SettingsBlock::setPressureUnit(int code) {
    if (PressureUnit::isValid(code)) unit_ = code;
}

QString SettingsBlock::settingsReply(const QDateTime& now) const {
    QString block(wire::kChannelCountPos, u' ');
    place(block, 1, 2, wire::kSettings);
    place(block, wire::kOperatorPos, wire::kOperatorWidth, operatorName_);
    place(block, wire::kEstablishmentPos, wire::kEstablishmentWidth, establishment_);
    place(block, wire::kDatePos, 8, now.toString(QStringLiteral("dd/MM/yy")));
    place(block, wire::kTimePos, 8, now.toString(QStringLiteral("HH:mm:ss")));
    place(block, wire::kUnitPos, 1, QString::number(unit_));
    place(block, wire::kNamePos, wire::kNameWidth,
          model_ == Model::Dravo ? QStringLiteral("Dravo") : QStringLiteral("mirel"));
    place(block, wire::kChannelCountPos, 1, QString::number(model_ == Model::Dravo ? 1 : 2));
    // The trailer is a checksum the analyser keeps for itself; nobody reads it back.
    quint32 sum = 0;
    for (QChar c : block)
        sum += c.unicode();
    // A blank plus 8 hex digits fill the 9-character trailer, so the reply is 103 + 9 = 112
    // characters long.
    return block + u' ' + QStringLiteral("%1").arg(sum, wire::kTrailerWidth - 1, 16, QChar(u'0')).toUpper();
}

bool SettingsBlock::applyWrite(const QString& message) {
    // The unit at position 94 is the furthest column read, so this check covers the text fields
    // too.
    if (message.size() < wire::kUnitPos) return false;
    // A non-digit gives -1, which isValid rejects. Nothing is stored before this test, so a
    // refused block leaves all settings as they were.
    const int unit = message.at(wire::kUnitPos - 1).digitValue();
    if (!PressureUnit::isValid(unit)) return false;
    unit_ = unit;
    operatorName_ = field(message, wire::kOperatorPos, wire::kOperatorWidth);
    establishment_ = field(message, wire::kEstablishmentPos, wire::kEstablishmentWidth);
    return true;
}

QString SettingsBlock::identityReply() const {
    // Sized to the end of the last field: 16 + 8 - 1 = 23 characters.
    QString block(wire::kFirmwarePos + wire::kFirmwareWidth - 1, u' ');
    place(block, 1, 2, wire::kIdentity);
    place(block, wire::kSerialPos, wire::kSerialWidth,
          model_ == Model::Dravo ? QStringLiteral("DR10452730") : QStringLiteral("MR20471882"));
    place(block, wire::kFirmwarePos, wire::kFirmwareWidth, QStringLiteral("V3.02.17"));
    return block;
}

}  // namespace mtisim
