#pragma once

#include "CTrumpetCurveSetting.h"
#include "TrumpetTypes.h"

#include <QFont>
#include <QPixmap>
#include <QVariantMap>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QToolButton;

namespace dravo {

// Edits one trumpet-curve setting in place: pick a setting of the stored library (the registry
// key of predefined and user settings) or type one's own name, time unit, time spans and
// description. Every accepted edit goes straight into the setting given to Initialize, which is
// never copied; the owner learns of edits through Change. An optional refresh button asks the
// owner to recompute the trumpet curve with the setting (ObsWndChange).
class XTrumpetCurveSettings : public QWidget {
    Q_OBJECT
public:
    explicit XTrumpetCurveSettings(QWidget* parent = nullptr);
    ~XTrumpetCurveSettings() override;

    // Colours are 0x00BBGGRR or system colours 0x800000nn.
    [[nodiscard]] std::uint32_t BackColor() const { return backColor_; }
    void SetBackColor(std::uint32_t colour);
    // The colour of the time-spans caption.
    [[nodiscard]] std::uint32_t ForeColor() const { return foreColor_; }
    void SetForeColor(std::uint32_t colour);
    // The font of the time-spans caption.
    [[nodiscard]] QFont Font() const;
    void SetFont(const QFont& font);
    // The picture after the time-spans caption that opens the unit menu.
    [[nodiscard]] QPixmap DropDownPicture() const { return dropDownPicture_; }
    void SetDropDownPicture(const QPixmap& picture);
    [[nodiscard]] bool ShowRefreshButton() const { return showRefreshButton_; }
    void SetShowRefreshButton(bool show);
    // Control-wide read-only mode; it blocks input and leaves the setting as it is.
    [[nodiscard]] bool Locked() const { return locked_; }
    void SetLocked(bool locked);

    // Sets the setting to edit (shared with the owner, may be null), reads the library anew and
    // fills the control. A setting named like a library setting takes over that setting's values.
    void Initialize(std::shared_ptr<CTrumpetCurveSetting> cts);

    // The host's property storage: "BackColor", "ForeColor", "Font", "ShowRefreshButton" and
    // "DropDownPicture"; missing entries take their defaults.
    void ReadProperties(const QVariantMap& bag);
    [[nodiscard]] QVariantMap WriteProperties() const;

    // The setting being edited, and the library read at the last Initialize (keys "K0", "K1", ...
    // in list order).
    [[nodiscard]] const std::shared_ptr<CTrumpetCurveSetting>& Setting() const { return setting_; }
    [[nodiscard]] const std::vector<std::shared_ptr<CTrumpetCurveSetting>>& Library() const {
        return library_;
    }
    // The choice of what the curve is computed from (item data: ETCSource).
    [[nodiscard]] QComboBox* SourceBox() const;
    // The unit menu as last opened, or null before the first.
    [[nodiscard]] QMenu* UnitMenu() const { return unitMenu_; }
    // Opens the unit menu as a click on the caption or its picture does.
    void OpenUnitMenu();

signals:
    void Change();
    void ObsWndChange(std::shared_ptr<dravo::CTrumpetCurveSetting> cts);
    // After every parse of the time-spans text: the status and the untranslated text reference
    // of its message (empty on success).
    void ParseStatus(dravo::EParseStatus epsStatus, const QString& sErrMsg);
    // A persisted property was changed through its setter.
    void PropertyChanged(const QString& name);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    class LockableComboBox;
    struct Initialising;

    void LoadLibrary();
    void FillList();
    void LoadLibrarySetting();
    [[nodiscard]] std::shared_ptr<CTrumpetCurveSetting> LibrarySetting(const QString& key) const;
    void SetSpanCaption(std::int32_t unit);
    void ShowSource(ETCSource source);
    void SourceChosen();
    void PlacePicture();
    void SetTextBoxesEditable();
    void SetTextBoxesReadOnly();
    void ShowSpansStatus(EParseStatus status, const QString& reference);
    void NameEdited(const QString& text);
    void ItemPicked();
    void TimeSpansChanged();
    void CheckTimeSpans();
    void DescriptionChanged();
    void UnitChosen();
    void RefreshPressed();
    void ApplyColours();
    void Relayout();

    LockableComboBox* cboTimeSpan_ = nullptr;
    QLabel* lblSpan_ = nullptr;
    QLabel* imgPopup_ = nullptr;
    QLineEdit* txtTimeSpan_ = nullptr;
    LockableComboBox* cboSource_ = nullptr;
    QPlainTextEdit* txtDescription_ = nullptr;
    QToolButton* cmdRefresh_ = nullptr;
    QMenu* unitMenu_ = nullptr;

    std::shared_ptr<CTrumpetCurveSetting> setting_;
    std::vector<std::shared_ptr<CTrumpetCurveSetting>> library_;
    int initialising_ = 0;
    bool locked_ = false;
    bool showRefreshButton_ = false;
    bool textBoxesEditable_ = true;
    std::uint32_t backColor_;
    std::uint32_t foreColor_;
    QPixmap dropDownPicture_;
};

}  // namespace dravo
