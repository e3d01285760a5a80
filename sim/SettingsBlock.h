#pragma once

#include <QDateTime>
#include <QString>

#include "Model.h"

namespace mtisim {

// The analyser's settings block (read with GM, written back with IQ) and its identity (QI).
class SettingsBlock {
public:
    explicit SettingsBlock(Model model);

    int pressureUnit() const { return unit_; }
    void setPressureUnit(int code);

    // MG reply, every field at its fixed position.
    QString settingsReply(const QDateTime& now) const;
    // Takes a written-back block ("IQ" followed by the block); false when it is malformed.
    bool applyWrite(const QString& message);
    // QI reply.
    QString identityReply() const;

private:
    Model model_;
    QString operatorName_ = QStringLiteral("Service");
    QString establishment_ = QStringLiteral("Biomedical Engineering");
    int unit_ = 1;
};

}  // namespace mtisim
