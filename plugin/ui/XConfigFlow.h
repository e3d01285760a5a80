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
class XConfigFlow : public tavra::CustomControlWidget {
    Q_OBJECT
public:
    explicit XConfigFlow(QWidget* parent = nullptr);

    // ICustomControl
    void SetLocked(bool locked) override;
    void Initialize(const QVariant& data) override;
    void SetFocus() override;

    // The smallest interrogation time the test time in the box allows: at most 9999 intervals.
    [[nodiscard]] int InterrogationLimit() const;
    // Opens the pressure-unit menu; `choose` (tests, scripts) picks a menu index instead of the user.
    void OpenPressureUnitMenu(int choose = -1);
    void StepInterrogation(int direction);

    // The entries whose stored value can differ from what was typed.
    enum EField : int {
        efFlowRate = 0,
        efBackPressure = 1,
        efInterrogation = 2,
        efTestTime = 3,
        efDelayTime = 4
    };
    // Completes every entry still being typed, as closing the dialog does.
    void FinishEntries();
    // The note beside the entries saying why a value was not taken as typed; hidden when none.
    [[nodiscard]] QLabel* StatusLabel() const { return lblStatus_; }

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
    void hideEvent(QHideEvent* event) override;

private:
    void LoadFields();
    void SetBackPressureCaption(int unit);
    [[nodiscard]] QString RangeText(int field) const;
    void ShowStatus(int field, const QString& text);
    void ShowStored(int field);
    void NumberTyped(int field);
    void NumberFinished(int field);
    [[nodiscard]] int TypedInterrogation() const;
    void InterrogationChanged();
    void InterrogationFinished();
    void TestTimeChanged();
    void TestTimeFinished();
    void DelayTimeChanged();
    void DelayTimeFinished();
    void StoreTime(int field);
    [[nodiscard]] bool StoredTimeDiffers(int field) const;

    std::shared_ptr<CConfigFlow> config_;
    bool initialising_ = false;
    bool rewriting_ = false;
    // Typed and not yet complete, per field.
    bool pending_[5] = {};
    // Flow rate and back pressure as stored when their entry began.
    float entryStart_[2] = {};
    int statusField_ = -1;
    QLabel* lblStatus_ = nullptr;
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
