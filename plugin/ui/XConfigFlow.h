#pragma once

#include "tavra/ICustomControl.h"

#include <QWidget>

#include <memory>

class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;

namespace tavra {
class XHelpText;
class XTestGuideSettings;
}  // namespace tavra

namespace dravo {

class CConfigFlow;
class XTimeBox;
class XTrumpetCurveSettings;
class XUpDown;

// Edits a flow test's configuration in place: flow rate, back pressure and its unit, test, delay
// and interrogation times, the trumpet-curve setting and the test guide's buttons. "Change" follows
// each accepted edit, never the loading.
class XConfigFlow : public QWidget, public tavra::ICustomControl {
    Q_OBJECT
public:
    explicit XConfigFlow(QWidget* parent = nullptr);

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

    // The smallest interrogation time the test time in the box allows: at most 9999 intervals.
    [[nodiscard]] int InterrogationLimit() const;
    // Opens the pressure-unit menu; `choose` (tests, scripts) picks a menu index instead of the user.
    void OpenPressureUnitMenu(int choose = -1);
    void StepInterrogation(int direction);

    [[nodiscard]] QLineEdit* TestSettings(int index) const { return txtTestSettings_[index]; }
    [[nodiscard]] QLabel* BackPressureLabel() const { return lblBackPressure_; }
    [[nodiscard]] XTimeBox* TestTime() const { return xtbTestTime_; }
    [[nodiscard]] XTimeBox* DelayTime() const { return xtbDelayTime_; }
    [[nodiscard]] XUpDown* InterrogationUpDown() const { return updInterrogation_; }
    [[nodiscard]] XTrumpetCurveSettings* TrumpetCurveSettings() const { return xtcTCSettings_; }
    [[nodiscard]] tavra::XTestGuideSettings* TestGuideConfig() const { return xtgTestGuideConfig_; }
    [[nodiscard]] const std::shared_ptr<CConfigFlow>& Config() const { return config_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LoadFields();
    void SetBackPressureCaption(int unit);
    void FlowRateChanged();
    void BackPressureChanged();
    void InterrogationChanged();
    void TestTimeChanged();
    void DelayTimeChanged();
    void Notify();

    std::shared_ptr<tavra::CallBack> callBack_;
    std::shared_ptr<CConfigFlow> config_;
    bool initialising_ = false;
    bool locked_ = false;
    QGroupBox* fraTestSettings_ = nullptr;
    QGroupBox* fraTCSettings_ = nullptr;
    QGroupBox* fraTGSettings_ = nullptr;
    QLineEdit* txtTestSettings_[3] = {};
    QLabel* lblBackPressure_ = nullptr;
    QLabel* imgPopupPressure_ = nullptr;
    XUpDown* updInterrogation_ = nullptr;
    XTimeBox* xtbTestTime_ = nullptr;
    XTimeBox* xtbDelayTime_ = nullptr;
    XTrumpetCurveSettings* xtcTCSettings_ = nullptr;
    tavra::XTestGuideSettings* xtgTestGuideConfig_ = nullptr;
    tavra::XHelpText* xhtHelpText_ = nullptr;
    QMenu* mnuPressureUnitPopup_ = nullptr;
};

}  // namespace dravo
