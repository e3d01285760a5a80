#pragma once

#include "CPlugInPrefs.h"
#include "tavra/ICustomControl.h"

#include <QWidget>

#include <cstdint>
#include <memory>

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolBar;
class QToolButton;
class QTreeWidget;

namespace tavra {
class XHelpText;
}

namespace dravo {

class CTrumpetCurveSetting;

// Edits the plug-in's preferences: the default pressure unit of new tests and the library of named
// trumpet-curve settings. The unit and the list operations (add, delete, move) take effect at
// once; a setting's name, description, time unit, time spans and curve source are collected in the
// edit boxes and take effect with Apply, once the time spans parse.
class XPlugInPrefs : public QWidget, public tavra::ICustomControl {
    Q_OBJECT
public:
    explicit XPlugInPrefs(QWidget* parent = nullptr);
    ~XPlugInPrefs() override;

    // ICustomControl
    [[nodiscard]] std::shared_ptr<tavra::CallBack> CallBack() const override { return callBack_; }
    void SetCallBack(const std::shared_ptr<tavra::CallBack>& callBack) override { callBack_ = callBack; }
    QWidget* hWnd() override { return this; }
    [[nodiscard]] bool Visible() const override { return isVisible(); }
    void SetVisible(bool visible) override { setVisible(visible); }
    [[nodiscard]] bool Locked() const override { return locked_; }
    void SetLocked(bool locked) override { locked_ = locked; }
    void Initialize(const QVariant& data) override;
    void Refresh() override { update(); }
    void SetFocus() override {}

    // A toolbar button by its key: "add", "del", "up" or "down".
    [[nodiscard]] QAction* Button(const QString& key) const;
    // Presses a toolbar button as a click does (disabled buttons do nothing).
    void ButtonClick(const QString& key);
    // Opens the time-unit menu as a click on the arrow beside the time-spans title does.
    void OpenTimeUnitMenu();
    // Applies the edit boxes to the selected setting, as the Apply button does.
    void ApplyChanges();

    [[nodiscard]] QComboBox* PressureUnitBox() const { return cboPressureUnit_; }
    [[nodiscard]] QTreeWidget* List() const { return lvw_; }
    [[nodiscard]] QLineEdit* NameBox() const { return txtTCName_; }
    [[nodiscard]] QLineEdit* DescriptionBox() const { return txtTCDescription_; }
    [[nodiscard]] QLineEdit* TimeSpansBox() const { return txtTCTimeSpan_; }
    // What the selected setting's curve is computed from (item data: ETCSource).
    [[nodiscard]] QComboBox* SourceBox() const { return cboTCSource_; }
    [[nodiscard]] QLabel* TimeSpansTitle() const { return lblTitle_; }
    [[nodiscard]] QToolButton* TimeUnitButton() const { return imgPopup_; }
    [[nodiscard]] QMenu* TimeUnitMenu() const { return mnuTimeUnitPopup_; }
    [[nodiscard]] QPushButton* ApplyButton() const { return cmdApply_; }
    [[nodiscard]] QToolBar* Toolbar() const { return tbrTCTimeSpans_; }
    [[nodiscard]] tavra::XHelpText* HelpText() const { return xhtHelpText_; }
    [[nodiscard]] const std::shared_ptr<CPlugInPrefs>& Prefs() const { return mcppEdit_; }
    // The unit Apply gives the selected setting.
    [[nodiscard]] std::int32_t PendingTimeUnit() const { return pendingTimeUnit_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Initialising;

    [[nodiscard]] std::shared_ptr<CPlugInPrefs::SettingList> Library() const;
    [[nodiscard]] int SelectedRow() const;
    [[nodiscard]] std::shared_ptr<CTrumpetCurveSetting> SelectedSetting() const;
    void LoadList();
    void SelectRow(int row);
    void ShowSelected();
    void UpdateButtons();
    void SetTimeSpansTitle(std::int32_t unit);
    void AddItem();
    void DeleteItem();
    void MoveItem(int direction);
    void TimeUnitChosen(QAction* chosen);
    void PressureUnitChosen(int index);
    void EditChanged();
    void AfterRegSave();
    void Notify();

    std::shared_ptr<tavra::CallBack> callBack_;
    std::shared_ptr<CPlugInPrefs> mcppEdit_;
    QMetaObject::Connection prefsEvents_;
    // The rows as the preferences save them: position number and setting, in display order.
    std::shared_ptr<PrefsListItems> items_ = std::make_shared<PrefsListItems>();
    // Settings added while the preferences hold no library yet (never loaded from the registry).
    std::shared_ptr<CPlugInPrefs::SettingList> detached_ = std::make_shared<CPlugInPrefs::SettingList>();
    std::int32_t pendingTimeUnit_ = 0;
    int initialising_ = 0;
    bool locked_ = false;

    QFrame* fraRemote_ = nullptr;
    QComboBox* cboPressureUnit_ = nullptr;
    QTreeWidget* lvw_ = nullptr;
    QToolBar* tbrTCTimeSpans_ = nullptr;
    QLineEdit* txtTCName_ = nullptr;
    QLineEdit* txtTCDescription_ = nullptr;
    QLabel* lblTitle_ = nullptr;
    QLineEdit* txtTCTimeSpan_ = nullptr;
    QComboBox* cboTCSource_ = nullptr;
    QToolButton* imgPopup_ = nullptr;
    QPushButton* cmdApply_ = nullptr;
    tavra::XHelpText* xhtHelpText_ = nullptr;
    QMenu* mnuTimeUnitPopup_ = nullptr;
};

}  // namespace dravo
