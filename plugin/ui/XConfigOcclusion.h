#pragma once

#include "tavra/ICustomControl.h"

#include <QWidget>

#include <memory>

class QCheckBox;
class QGroupBox;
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
class XConfigOcclusion : public QWidget, public tavra::ICustomControl {
    Q_OBJECT
public:
    explicit XConfigOcclusion(QWidget* parent = nullptr);

    // ICustomControl
    [[nodiscard]] std::shared_ptr<tavra::CallBack> CallBack() const override { return callBack_; }
    void SetCallBack(const std::shared_ptr<tavra::CallBack>& callBack) override { callBack_ = callBack; }
    QWidget* hWnd() override { return this; }
    [[nodiscard]] bool Visible() const override { return isVisible(); }
    void SetVisible(bool visible) override { setVisible(visible); }
    [[nodiscard]] bool Locked() const override { return locked_; }
    void SetLocked(bool locked) override;
    void Initialize(const QVariant& data) override;
    void Refresh() override { update(); }
    void SetFocus() override;

    [[nodiscard]] QLineEdit* Settings(int index) const { return txtSettings_[index]; }
    [[nodiscard]] QCheckBox* ReversingPump() const { return chkReversingPump_; }
    [[nodiscard]] XUpDown* ReverseDelayUpDown() const { return updReverseDelay_; }
    [[nodiscard]] tavra::XTestGuideSettings* TestGuideConfig() const { return xtgTestGuideConfig_; }
    [[nodiscard]] const std::shared_ptr<CConfigOcclusion>& Config() const { return config_; }

private:
    void SettingChanged(int index);
    void ReversingClicked();
    void StepReverseDelay(int direction);
    void Notify();

    std::shared_ptr<tavra::CallBack> callBack_;
    std::shared_ptr<CConfigOcclusion> config_;
    bool initialising_ = false;
    bool locked_ = false;
    QGroupBox* fraTestSettings_ = nullptr;
    QGroupBox* fraTGSettings_ = nullptr;
    QLineEdit* txtSettings_[2] = {};
    XUpDown* updReverseDelay_ = nullptr;
    QCheckBox* chkReversingPump_ = nullptr;
    tavra::XTestGuideSettings* xtgTestGuideConfig_ = nullptr;
    tavra::XHelpText* xhtHelpText_ = nullptr;
};

}  // namespace dravo
