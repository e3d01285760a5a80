#pragma once

#include "tavra/ICustomControl.h"

#include <QWidget>

#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;

namespace tavra {
class XHelpText;
class XTestGuideSettings;
}  // namespace tavra

namespace dravo {

class CConfigOcclusion;
class XUpDown;

// Edits an occlusion test's configuration in place: flow rate, reversing pump and its delay, and
// the test guide's buttons. Out-of-range numbers are clamped silently; "Change" follows each edit.
class XConfigOcclusion : public tavra::CustomControlWidget {
    Q_OBJECT
public:
    explicit XConfigOcclusion(QWidget* parent = nullptr);

    // ICustomControl
    void SetLocked(bool locked) override;
    void Initialize(const QVariant& data) override;
    void SetFocus() override;

    [[nodiscard]] QLineEdit* Settings(int index) const { return txtSettings_[index]; }
    // The note saying why a box shows another value than was typed; hidden when none.
    [[nodiscard]] QLabel* StatusLabel() const { return lblStatus_; }
    [[nodiscard]] QCheckBox* ReversingPump() const { return chkReversingPump_; }
    [[nodiscard]] XUpDown* ReverseDelayUpDown() const { return updReverseDelay_; }
    [[nodiscard]] tavra::XTestGuideSettings* TestGuideConfig() const { return xtgTestGuideConfig_; }
    [[nodiscard]] const std::shared_ptr<CConfigOcclusion>& Config() const { return config_; }

private:
    void SettingChanged(int index);
    void SettingFinished(int index);
    void ShowStored(int index);
    [[nodiscard]] QString RangeText(int index) const;
    void ShowStatus(int index, const QString& text);
    // Puts back what the box stored when its entry began.
    void RestoreEntryStart(int index);
    [[nodiscard]] bool StoredDiffersFromShown(int index) const;
    void ReversingClicked();
    void StepReverseDelay(int direction);

    std::shared_ptr<CConfigOcclusion> config_;
    bool initialising_ = false;
    bool rewriting_ = false;
    int statusIndex_ = -1;
    // An entry runs from its first keystroke until the box is left or Enter is pressed.
    bool pending_[2] = {};
    float entryFlowRate_ = 0;
    int entryReverseDelay_ = 0;
    QLabel* lblStatus_ = nullptr;
    QGroupBox* fraTestSettings_ = nullptr;
    QGroupBox* fraTGSettings_ = nullptr;
    QLineEdit* txtSettings_[2] = {};
    XUpDown* updReverseDelay_ = nullptr;
    QCheckBox* chkReversingPump_ = nullptr;
    tavra::XTestGuideSettings* xtgTestGuideConfig_ = nullptr;
    tavra::XHelpText* xhtHelpText_ = nullptr;
};

}  // namespace dravo
