/*
 * Edits one trumpet-curve setting in place: a name picked from a registry library or typed, the
 * time spans with their unit, the source and a description. Initialize takes the shared setting,
 * reads the library and fills the fields; after that each edit goes through a handler that writes
 * to the same object and raises Change. A picked library entry is copied into the setting and
 * locks it, and typing a name unlocks it again. Handlers return early while there is no setting or
 * while a counter says that code, not the operator, is filling the fields. Two locks act together:
 * the control's own and the setting's.
 */
#include "XTrumpetCurveSettings.h"

#include "MGraphUtils.h"
#include "MPanelUtils.h"
#include "tavra/Host.h"
#include "tavra/RegistryKey.h"
#include "tavra/Twips.h"

#include <QActionGroup>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>

namespace dravo {

namespace {

// Defined at namespace scope so that its constructor runs when the module is loaded. The lambda
// creates the control without a parent.
const tavra::ClassRegistration registration(QStringLiteral("DravoGraph.XTrumpetCurveSettings"),
                                            [] { return new XTrumpetCurveSettings(); });

const QString kXTrumpetCurveSettingsName = QStringLiteral("XTrumpetCurveSettings");
// The library of predefined and user settings below HKEY_LOCAL_MACHINE.
const QString kLibraryKey = QStringLiteral("Software\\Velmark\\Tavra\\Dravo\\TrumpetCurveSettings");

// Design lengths in twips.
constexpr int kDesignWidth = 2340;
constexpr int kDesignHeight = 1680;
constexpr int kComboHeight = 315;
// Leaves 45 twips below the name combo, which ends at 315.
constexpr int kSpanTop = 360;
constexpr int kPictureWidth = 135;
constexpr int kPictureHeight = 75;
constexpr int kSpansHeight = 285;
constexpr int kRefreshWidth = 270;
constexpr int kRefreshHeight = 300;

// References have the form "number::English text". They pass through QLatin1String, so the English
// text has to stay within Latin-1.
QString Text(const char* reference, const QStringList& args = {}) {
    return tavra::GetText(kPlugInName, QLatin1String(reference), args);
}

int Px(int twips, const QWidget* widget) {
    return tavra::TwipsToPixels(twips, widget);
}

// A name or spans text too long for its field shows its beginning, not its end.
void ShowFromStart(QLineEdit* field) {
    // A combo box without an edit field returns null from lineEdit(), hence the test. QLineEdit
    // puts the cursor at the end after setText, which would scroll a long text to its end.
    if (field) field->setCursorPosition(0);
}

}  // namespace

// The list of library settings with an edit field for the setting's name, and the choice of the
// curve's source. While locked it keeps its text and selection: no typing, no list, no stepping
// with keys or the wheel; it can still take the focus and be read.
class XTrumpetCurveSettings::LockableComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;
    // Only the name combo has an edit field to make read-only. The source combo has none and
    // relies on the overrides below alone.
    void SetLocked(bool locked) {
        locked_ = locked;
        if (lineEdit()) lineEdit()->setReadOnly(locked);
    }
    [[nodiscard]] bool Locked() const { return locked_; }
    void showPopup() override {
        if (!locked_) QComboBox::showPopup();
    }

protected:
    // The stepping keys are accepted, so they end here and do not travel on to the parent. Other
    // keys still reach the read-only edit field of the name combo, where text can be selected and
    // copied.
    void keyPressEvent(QKeyEvent* event) override {
        static const int kSteps[] = {Qt::Key_Up,   Qt::Key_Down, Qt::Key_PageUp, Qt::Key_PageDown,
                                     Qt::Key_Home, Qt::Key_End,  Qt::Key_F4};
        if (locked_ && std::find(std::begin(kSteps), std::end(kSteps), event->key()) != std::end(kSteps)) {
            event->accept();
            return;
        }
        // Without an edit field, a typed letter would pick an item.
        if (locked_ && !lineEdit()) {
            event->ignore();
            return;
        }
        QComboBox::keyPressEvent(event);
    }
    void wheelEvent(QWheelEvent* event) override {
        if (locked_) {
            // An ignored wheel event goes on to the parent, so a surrounding scroll area can still
            // scroll while the pointer is over a locked combo.
            event->ignore();
            return;
        }
        QComboBox::wheelEvent(event);
    }

private:
    bool locked_ = false;
};

// Counts a fill of the control, so that the child controls' change handlers know it is not the
// operator typing; restored on every way out.
struct XTrumpetCurveSettings::Initialising {
    // A counter and not a flag, because fills nest: Initialize counts to 1, LoadLibrarySetting to
    // 2 and ShowSource to 3. With a flag, the end of ShowSource would already turn the handlers
    // back on in the middle of the outer fill.
    explicit Initialising(int& counter) : counter_(counter) { ++counter_; }
    ~Initialising() { --counter_; }
    // A copy would count down a second time for one count up, so copying is ruled out.
    Initialising(const Initialising&) = delete;
    Initialising& operator=(const Initialising&) = delete;
    int& counter_;
};

// Builds the child controls first, then the texts, then the connections, so that filling the
// source combo here reaches no handler. Colours and layout come last because they touch all the
// children.
XTrumpetCurveSettings::XTrumpetCurveSettings(QWidget* parent)
    : QWidget(parent),
      backColor_(MPanelUtils::kSysButtonFace),
      foreColor_(MPanelUtils::kSysWindowText),
      dropDownPicture_(MPanelUtils::DownArrowPicture()) {
    setObjectName(QStringLiteral("XTrumpetCurveSettings"));
    setAutoFillBackground(true);
    QWidget::setFont(MPanelUtils::DesignFont(8.25, false));

    cboTimeSpan_ = new LockableComboBox(this);
    cboTimeSpan_->setObjectName(QStringLiteral("cboTimeSpan"));
    cboTimeSpan_->setEditable(true);
    // Return in the edit field must not add an item: an item's index is also the number in its
    // library key "K0", "K1" and so on, and LoadLibrarySetting relies on that match.
    cboTimeSpan_->setInsertPolicy(QComboBox::NoInsert);

    lblSpan_ = new QLabel(QStringLiteral("20577::Time spans %%1:"), this);
    lblSpan_->setObjectName(QStringLiteral("lblSpan"));

    imgPopup_ = new QLabel(this);
    imgPopup_->setObjectName(QStringLiteral("imgPopup"));
    imgPopup_->setScaledContents(true);
    imgPopup_->setPixmap(dropDownPicture_);
    imgPopup_->setCursor(Qt::PointingHandCursor);

    txtTimeSpan_ = new QLineEdit(this);
    txtTimeSpan_->setObjectName(QStringLiteral("txtTimeSpan"));

    cboSource_ = new LockableComboBox(this);
    cboSource_->setObjectName(QStringLiteral("cboSource"));
    // Each item carries its ETCSource value as data. ShowSource and SourceChosen go by that data,
    // so the items' order is free.
    cboSource_->addItem(Text("20592::From instantaneous flow"), etsInstantFlow);
    cboSource_->addItem(Text("20593::From delivered volume"), etsDeliveredVolume);

    txtDescription_ = new QPlainTextEdit(this);
    txtDescription_->setObjectName(QStringLiteral("txtDescription"));
    // Tab moves on to the next field instead of writing a tab into the description.
    txtDescription_->setTabChangesFocus(true);
    txtDescription_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    cmdRefresh_ = new QToolButton(this);
    cmdRefresh_->setObjectName(QStringLiteral("cmdRefresh"));
    cmdRefresh_->setIcon(QIcon(MPanelUtils::RefreshPicture()));
    cmdRefresh_->setIconSize(QSize(13, 15));
    cmdRefresh_->setToolTip(Text("20578::Redraw graph with new settings."));
    cmdRefresh_->setAccessibleName(cmdRefresh_->toolTip());
    cmdRefresh_->hide();

    unitMenu_ = new QMenu(this);
    unitMenu_->setObjectName(QStringLiteral("mnuPopup_TimeUnit"));
    auto* units = new QActionGroup(unitMenu_);
    units->setExclusive(true);
    // OpenUnitMenu and UnitChosen use an item's position in the menu as the unit's number, so this
    // order has to follow the values of ETCTimeUnit.
    for (std::int32_t unit : {etu_dT, etu_Minutes, etu_HHMM}) {
        QAction* item = unitMenu_->addAction(TimeUnitCaption(unit));
        item->setObjectName(QStringLiteral("mnuTimeUnit%1").arg(unit));
        item->setCheckable(true);
        units->addAction(item);
    }

    tavra::host().language().TranslateCaptions(this, kPlugInName);
    // Comes after the pass over the captions, so that the text with the unit in it is the one that
    // stays.
    SetSpanCaption(etu_dT);

    // Screen readers name each field by its caption.
    setAccessibleName(Text("20300::Trumpet Curve Time Spans"));
    // The name and description of a set of time spans: announced with the set they belong to.
    const auto labelled = [this](const char* caption) {
        return accessibleName() + QStringLiteral(": ") + Text(caption).remove(QLatin1Char(':')).trimmed();
    };
    cboTimeSpan_->setAccessibleName(labelled("20301::Name:"));
    txtDescription_->setAccessibleName(labelled("20306::Description:"));
    cboSource_->setAccessibleName(labelled("20594::Curve source:"));
    cboSource_->setToolTip(
        Text("20598::What the trumpet curve averages: the analyser's instantaneous flow of "
             "each interval, or the volume delivered in it over its duration."));
    imgPopup_->setAccessibleName(Text("20579::Time unit"));
    unitMenu_->setAccessibleName(imgPopup_->accessibleName());

    // textEdited and activated come from the operator only. textChanged and currentIndexChanged
    // also fire when code fills a field, which is why the handlers behind them must test
    // initialising_.
    connect(cboTimeSpan_->lineEdit(), &QLineEdit::textEdited, this, &XTrumpetCurveSettings::NameEdited);
    connect(cboTimeSpan_, &QComboBox::activated, this, &XTrumpetCurveSettings::ItemPicked);
    connect(txtTimeSpan_, &QLineEdit::textChanged, this, &XTrumpetCurveSettings::TimeSpansChanged);
    connect(cboSource_, &QComboBox::currentIndexChanged, this, &XTrumpetCurveSettings::SourceChosen);
    connect(txtDescription_, &QPlainTextEdit::textChanged, this, &XTrumpetCurveSettings::DescriptionChanged);
    connect(cmdRefresh_, &QToolButton::clicked, this, &XTrumpetCurveSettings::RefreshPressed);
    connect(unitMenu_, &QMenu::triggered, this, &XTrumpetCurveSettings::UnitChosen);
    // Labels have no click signal, so eventFilter watches their mouse releases.
    lblSpan_->installEventFilter(this);
    imgPopup_->installEventFilter(this);
    MPanelUtils::MakeKeyboardPopup(imgPopup_, [this] { OpenUnitMenu(); });
    QWidget::setTabOrder(txtTimeSpan_, imgPopup_);
    QWidget::setTabOrder(imgPopup_, cboSource_);
    QWidget::setTabOrder(cboSource_, txtDescription_);

    ApplyColours();
    SetTextBoxesEditable();
    resize(MPanelUtils::TwipsRect(this, 0, 0, kDesignWidth, kDesignHeight).size());
    // Called directly because a widget that has not been shown yet gets its resize event only
    // later.
    Relayout();
}

XTrumpetCurveSettings::~XTrumpetCurveSettings() = default;

// The colour is kept as the number the property carries; ApplyColours converts it with OleColor
// each time it runs.
void XTrumpetCurveSettings::SetBackColor(std::uint32_t colour) {
    backColor_ = colour;
    ApplyColours();
    emit PropertyChanged(QStringLiteral("BackColor"));
}

void XTrumpetCurveSettings::SetForeColor(std::uint32_t colour) {
    foreColor_ = colour;
    ApplyColours();
    emit PropertyChanged(QStringLiteral("ForeColor"));
}

// WriteProperties stores this value. Were it the shrunken size, a caption given at 8.25 points but
// fitted at 7 would come back as 7 after saving and reading.
QFont XTrumpetCurveSettings::Font() const {
    // The caption may be set smaller to fit; the property is the font as given.
    QFont font = lblSpan_->font();
    const QVariant design = lblSpan_->property("designPoints");
    if (design.isValid()) font.setPointSizeF(design.toDouble());
    return font;
}

void XTrumpetCurveSettings::SetFont(const QFont& font) {
    MPanelUtils::SetDesignFont(lblSpan_, font);
    Relayout();
    emit PropertyChanged(QStringLiteral("Font"));
}

// No new layout is needed: the label has a fixed size from PlacePicture and scales whatever
// picture it holds.
void XTrumpetCurveSettings::SetDropDownPicture(const QPixmap& picture) {
    dropDownPicture_ = picture;
    imgPopup_->setPixmap(picture);
    emit PropertyChanged(QStringLiteral("DropDownPicture"));
}

void XTrumpetCurveSettings::SetShowRefreshButton(bool show) {
    showRefreshButton_ = show;
    cmdRefresh_->setVisible(show);
    Relayout();
    emit PropertyChanged(QStringLiteral("ShowRefreshButton"));
}

// The name combo follows the control's lock alone, while the other fields also stay read-only for
// a locked setting. So after unlocking the control with a library setting shown, the spans cannot
// be edited, but a new name can be typed, and NameEdited then frees the rest.
void XTrumpetCurveSettings::SetLocked(bool locked) {
    if (locked == locked_) return;
    locked_ = locked;
    cboTimeSpan_->SetLocked(locked);
    const bool readOnly = locked || (setting_ && setting_->Locked());
    txtTimeSpan_->setReadOnly(readOnly);
    txtDescription_->setReadOnly(readOnly);
    cboSource_->SetLocked(readOnly);
    imgPopup_->setVisible(!locked);
}

// A key missing from the bag takes its default. The members are written directly and not through
// the setters, so reading raises no PropertyChanged.
void XTrumpetCurveSettings::ReadProperties(const QVariantMap& bag) {
    tavra::IgnoreErrors([&] {
        backColor_ = bag.value(QStringLiteral("BackColor"), MPanelUtils::kSysButtonFace).toUInt();
        foreColor_ = bag.value(QStringLiteral("ForeColor"), MPanelUtils::kSysWindowText).toUInt();
        MPanelUtils::SetDesignFont(lblSpan_, bag.contains(QStringLiteral("Font"))
                                                 ? bag.value(QStringLiteral("Font")).value<QFont>()
                                                 : QWidget::font());
        showRefreshButton_ = bag.value(QStringLiteral("ShowRefreshButton"), false).toBool();
        dropDownPicture_ = bag.contains(QStringLiteral("DropDownPicture"))
                               ? bag.value(QStringLiteral("DropDownPicture")).value<QPixmap>()
                               : MPanelUtils::DownArrowPicture();
        imgPopup_->setPixmap(dropDownPicture_);
        ApplyColours();
        // Read back, both text boxes take the control's background until a setting is shown.
        for (QWidget* box : {static_cast<QWidget*>(txtTimeSpan_), static_cast<QWidget*>(txtDescription_)})
            MPanelUtils::SetBackColour(box, MPanelUtils::OleColor(backColor_));
        cmdRefresh_->setVisible(showRefreshButton_);
        Relayout();
    });
}

// The keys must match those in ReadProperties, because a key that is not found there silently
// falls back to its default.
QVariantMap XTrumpetCurveSettings::WriteProperties() const {
    return {{QStringLiteral("BackColor"), backColor_},
            {QStringLiteral("ForeColor"), foreColor_},
            {QStringLiteral("Font"), Font()},
            {QStringLiteral("ShowRefreshButton"), showRefreshButton_},
            {QStringLiteral("DropDownPicture"), dropDownPicture_}};
}

// The setting is shared, not copied, so the owner sees every edit in its own object. Reading the
// library and filling the fields are separate steps, so the setting's texts can still be shown
// when the library fails. Change can be raised from inside this call, when the setting's name is
// found in the library.
void XTrumpetCurveSettings::Initialize(std::shared_ptr<CTrumpetCurveSetting> cts) {
    Initialising guard(initialising_);
    setting_ = std::move(cts);
    tavra::SkipOnError(kXTrumpetCurveSettingsName, [this] { LoadLibrary(); });
    tavra::SkipOnError(kXTrumpetCurveSettingsName, [this] { FillList(); });
}

// Rebuilds the library from the registry; if the key cannot be opened, count stays 0 and the list
// is empty. With four subkeys of which the second is unreadable, the others become K0, K1 and K2,
// as i - skipped gives 0, 2 - 1 and 3 - 1. Position in library_, combo index and key number
// therefore agree.
void XTrumpetCurveSettings::LoadLibrary() {
    library_.clear();
    tavra::RegistryKey key;
    int count = 0;
    tavra::SkipOnError(kXTrumpetCurveSettingsName, [&] {
        if (key.OpenKey(tavra::HKEY_LOCAL_MACHINE, kLibraryKey)) count = key.SubKeyCount();
    });
    // Keys "K0", "K1", ... follow the list without gaps: a subkey that cannot be read is left out.
    int skipped = 0;
    for (int i = 0; i < count; ++i) {
        bool added = false;
        tavra::SkipOnError(kXTrumpetCurveSettingsName, [&] {
            const tavra::RegistryKey subKey = key.OpenSubKey(i);
            auto setting = std::make_shared<CTrumpetCurveSetting>();
            setting->Initialize(QStringLiteral("K%1").arg(i - skipped));
            setting->SetLocked(true);
            if (setting->RegLoad(&subKey)) {
                library_.push_back(std::move(setting));
                added = true;
            }
        });
        if (!added) ++skipped;
    }
}

// Looks for the setting's name in the library. On a match the library's values replace those in
// the setting, even if its spans differed; if several entries share the name, the last one wins.
// Without a match the setting's own values are shown and can be edited. Without a setting only the
// list is filled.
void XTrumpetCurveSettings::FillList() {
    cboTimeSpan_->clear();
    int match = -1;
    for (std::size_t i = 0; i < library_.size(); ++i) {
        cboTimeSpan_->addItem(library_[i]->Name());
        if (setting_ && library_[i]->Name() == setting_->Name()) match = static_cast<int>(i);
    }
    // The texts shown below were valid when stored; a red text of an earlier setting is stale.
    ShowSpansStatus(epsSuccess, {});
    if (match >= 0) {
        cboTimeSpan_->setCurrentIndex(match);
        LoadLibrarySetting();
        SetTextBoxesReadOnly();
    } else if (setting_) {
        // Adding the first item to an empty combo selects it, so the selection is cleared before
        // the setting's own name is written into the edit field.
        cboTimeSpan_->setCurrentIndex(-1);
        cboTimeSpan_->setEditText(setting_->Name());
        ShowFromStart(cboTimeSpan_->lineEdit());
        txtTimeSpan_->setText(setting_->TimeSpans(esfString).toString());
        ShowFromStart(txtTimeSpan_);
        txtDescription_->setPlainText(setting_->Description());
        SetSpanCaption(setting_->Unit());
        ShowSource(setting_->Source());
        SetTextBoxesEditable();
    }
}

// Returns null when no key matches, as for "K-1", which is what an empty selection yields.
std::shared_ptr<CTrumpetCurveSetting> XTrumpetCurveSettings::LibrarySetting(const QString& key) const {
    for (const auto& setting : library_)
        if (setting->Key() == key) return setting;
    return nullptr;
}

// Shows the selected library entry and copies it into the setting, leaving the library's own
// object untouched and the owner's pointer valid. The guard matters: without it, setText would run
// CheckTimeSpans and parse the new text into the setting while that still has its old unit.
void XTrumpetCurveSettings::LoadLibrarySetting() {
    if (!setting_) return;
    Initialising guard(initialising_);
    try {
        const auto source = LibrarySetting(QStringLiteral("K%1").arg(cboTimeSpan_->currentIndex()));
        if (!source) return;
        txtTimeSpan_->setText(source->TimeSpans(esfString).toString());
        ShowFromStart(txtTimeSpan_);
        ShowFromStart(cboTimeSpan_->lineEdit());
        txtDescription_->setPlainText(source->Description());
        SetSpanCaption(source->Unit());
        ShowSource(source->Source());
        ShowSpansStatus(epsSuccess, {});
        setting_->CopyFrom(*source);
        // Marks the setting as a library one. The lock holds until a name is typed.
        setting_->SetLocked(true);
        SetTextBoxesReadOnly();
        emit Change();
    } catch (const std::exception& error) {
        tavra::ReportError(error, kXTrumpetCurveSettingsName);
    }
}

void XTrumpetCurveSettings::SetSpanCaption(std::int32_t unit) {
    tavra::IgnoreErrors([&] {
        lblSpan_->setText(Text("20302::Time spans %%1", {TimeUnitCaption(unit)}));
        // Keeps room at the right for the 15-twip gap and the 135-twip picture: at the design
        // width of 2340 the caption may take 2190 twips.
        MPanelUtils::AutoSize(lblSpan_, width() - Px(15 + kPictureWidth, this));
        imgPopup_->setAccessibleDescription(lblSpan_->text());
        txtTimeSpan_->setAccessibleName(lblSpan_->text());
        PlacePicture();
    });
}

// Handed out as a plain QComboBox because LockableComboBox is defined only in this source.
QComboBox* XTrumpetCurveSettings::SourceBox() const {
    return cboSource_;
}

void XTrumpetCurveSettings::ShowSource(ETCSource source) {
    Initialising guard(initialising_);
    // findData gives -1 for a source that is not in the list; max turns that into the first entry,
    // so the combo never goes blank.
    cboSource_->setCurrentIndex(std::max(0, cboSource_->findData(source)));
}

// A selection that changed despite a lock is put back from the setting. ShowSource raises the
// counter while it does so, which keeps the resulting signal from coming back in here.
void XTrumpetCurveSettings::SourceChosen() {
    if (!setting_ || initialising_ > 0) return;
    tavra::IgnoreErrors([this] {
        if (cboSource_->Locked() || setting_->Locked()) {
            ShowSource(setting_->Source());
            return;
        }
        setting_->SetSource(static_cast<ETCSource>(cboSource_->currentData().toInt()));
        emit Change();
    });
}

// Works from the caption's current size, so it has to run after AutoSize.
void XTrumpetCurveSettings::PlacePicture() {
    imgPopup_->setGeometry(lblSpan_->x() + lblSpan_->width() + Px(15, this), lblSpan_->y() + Px(75, this),
                           Px(kPictureWidth, this), Px(kPictureHeight, this));
}

// For a setting of the user's own. The control's lock still wins: with locked_ set, the fields
// stay read-only. The flag is set first because ApplyColours picks the box colour by it.
void XTrumpetCurveSettings::SetTextBoxesEditable() {
    textBoxesEditable_ = true;
    txtTimeSpan_->setReadOnly(locked_);
    txtDescription_->setReadOnly(locked_);
    cboSource_->SetLocked(locked_);
    ApplyColours();
}

// For a setting taken from the library: its values stay fixed whatever the control's own lock
// says.
void XTrumpetCurveSettings::SetTextBoxesReadOnly() {
    textBoxesEditable_ = false;
    txtTimeSpan_->setReadOnly(true);
    txtDescription_->setReadOnly(true);
    cboSource_->SetLocked(true);
    ApplyColours();
}

// Texts that do not parse turn red, explain themselves in the tool tip and disable the refresh
// button until a valid text or another setting is shown.
void XTrumpetCurveSettings::ShowSpansStatus(EParseStatus status, const QString& reference) {
    const bool valid = status == epsSuccess;
    cmdRefresh_->setEnabled(valid);
    MPanelUtils::SetTextColour(
        txtTimeSpan_, MPanelUtils::OleColor(valid ? MPanelUtils::kSysWindowText : MPanelUtils::kRed));
    txtTimeSpan_->setToolTip(valid ? QString() : tavra::GetText(kPlugInName, reference));
}

// Typing a name turns a library setting into the user's own: the copied spans, unit, source and
// description stay as a starting point and become editable.
void XTrumpetCurveSettings::NameEdited(const QString& text) {
    if (!setting_ || initialising_ > 0) return;
    tavra::IgnoreErrors([&] {
        setting_->SetLocked(false);
        setting_->SetName(text);
        SetTextBoxesEditable();
        emit Change();
    });
}

// activated also fires when the current item is picked again, so that reloads the library's
// values.
void XTrumpetCurveSettings::ItemPicked() {
    if (!setting_ || initialising_ > 0) return;
    LoadLibrarySetting();
}

void XTrumpetCurveSettings::TimeSpansChanged() {
    if (!setting_ || initialising_ > 0) return;
    CheckTimeSpans();
}

// Parses the shown text into the setting: accepted texts replace the spans and raise Change,
// others only show their problem. Either way the owner hears the status.
void XTrumpetCurveSettings::CheckTimeSpans() {
    tavra::IgnoreErrors([this] {
        const EParseStatus status = setting_->Parse(txtTimeSpan_->text());
        const QString reference = ParseStatusReference(status);
        // Change goes out before the status is shown and passed on, so listeners to ParseStatus
        // find the spans already replaced.
        if (status == epsSuccess) emit Change();
        ShowSpansStatus(status, reference);
        emit ParseStatus(status, reference);
    });
}

void XTrumpetCurveSettings::DescriptionChanged() {
    if (!setting_ || initialising_ > 0) return;
    tavra::IgnoreErrors([this] {
        setting_->SetDescription(txtDescription_->toPlainText());
        emit Change();
    });
}

// For a library setting the menu still opens and shows the unit in use, but its items are
// disabled.
void XTrumpetCurveSettings::OpenUnitMenu() {
    if (!setting_ || initialising_ > 0) return;
    tavra::IgnoreErrors([this] {
        const QList<QAction*> items = unitMenu_->actions();
        for (int i = 0; i < items.size(); ++i) {
            items[i]->setChecked(i == setting_->Unit());
            items[i]->setEnabled(!setting_->Locked());
        }
        // Right-aligned under the picture, below the caption.
        const QPoint anchor(imgPopup_->x() + imgPopup_->width(), lblSpan_->y() + lblSpan_->height());
        QPoint at = mapToGlobal(anchor);
        // Moves the menu left by its own width: with the picture's right edge at 150 pixels and a
        // menu 120 wide, it starts at 30. popup returns at once; the choice arrives later in
        // UnitChosen.
        at.rx() -= unitMenu_->sizeHint().width();
        unitMenu_->popup(at);
    });
}

// The action group is exclusive, so the first checked item is the chosen one. Picking the unit
// already in use changes nothing and raises no Change.
void XTrumpetCurveSettings::UnitChosen() {
    if (!setting_) return;
    tavra::IgnoreErrors([this] {
        std::int32_t unit = etu_dT;
        const QList<QAction*> items = unitMenu_->actions();
        for (int i = 0; i < items.size(); ++i) {
            if (items[i]->isChecked()) {
                unit = i;
                break;
            }
        }
        if (unit == setting_->Unit()) return;
        SetSpanCaption(unit);
        // Must precede the check, since Parse receives only the text. The check is called directly
        // because the text itself has not changed and so sends no signal.
        setting_->SetUnit(static_cast<ETCTimeUnit>(unit));
        // The same text is checked again under the new unit.
        CheckTimeSpans();
    });
}

void XTrumpetCurveSettings::RefreshPressed() {
    if (!setting_) return;
    tavra::IgnoreErrors([this] { emit ObsWndChange(setting_); });
}

// The boxes have the window colour while the setting is the user's own and blend into the
// control's background for a library setting. The control's own lock does not affect this.
void XTrumpetCurveSettings::ApplyColours() {
    MPanelUtils::SetBackColour(this, MPanelUtils::OleColor(backColor_));
    MPanelUtils::SetTextColour(lblSpan_, MPanelUtils::OleColor(foreColor_));
    const QColor boxes = MPanelUtils::OleColor(textBoxesEditable_ ? MPanelUtils::kSysWindow : backColor_);
    MPanelUtils::SetBackColour(txtTimeSpan_, boxes);
    MPanelUtils::SetBackColour(txtDescription_, boxes);
    // The combo keeps the look of an entry field on any background.
    MPanelUtils::SetBackColour(cboTimeSpan_, MPanelUtils::OleColor(MPanelUtils::kSysWindow));
}

void XTrumpetCurveSettings::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Relayout();
}

// Counts as a click only if the left button is released inside the label, so dragging off it
// cancels. The casts hold because the filter is installed on two labels only. The picture needs no
// lock test, as SetLocked hides it.
bool XTrumpetCurveSettings::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const auto* widget = static_cast<QWidget*>(watched);
        if (mouse->button() == Qt::LeftButton && widget->rect().contains(mouse->position().toPoint())) {
            if (watched == imgPopup_ || (watched == lblSpan_ && !locked_)) OpenUnitMenu();
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Setting the font in the constructor already sends this event, before the children exist; the
// test of txtDescription_ keeps Relayout from running then.
void XTrumpetCurveSettings::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The caption sizes itself to the font it inherits.
    if (event->type() == QEvent::FontChange && txtDescription_) Relayout();
}

// Each step stands alone: a control too small for one of them still gets the others.
void XTrumpetCurveSettings::Relayout() {
    // Stacks the fields from the top, each placed from the actual bottom of the one above. At 15
    // twips per pixel, the design size is 156 by 112. The name combo is 21 high, and 138 wide
    // beside a shown refresh button or 156 without it. The caption sits at 24; if it is 13 high,
    // the spans start at 39, the source at 63 and the description at 89 with the remaining 23. In
    // a lower control the description shrinks to 0, never below.
    const int w = width();
    const int h = height();
    tavra::IgnoreErrors([&] {
        cmdRefresh_->setGeometry(w - Px(kRefreshWidth, this), 0, Px(kRefreshWidth, this),
                                 Px(kRefreshHeight, this));
    });
    const int r = showRefreshButton_ ? cmdRefresh_->x() : w;
    tavra::IgnoreErrors([&] { cboTimeSpan_->setGeometry(0, 0, std::max(0, r), Px(kComboHeight, this)); });
    tavra::IgnoreErrors([&] {
        lblSpan_->move(0, Px(kSpanTop, this));
        MPanelUtils::AutoSize(lblSpan_, w - Px(15 + kPictureWidth, this));
        PlacePicture();
    });
    const int t1 = lblSpan_->y() + lblSpan_->height() + Px(30, this);
    tavra::IgnoreErrors([&] { txtTimeSpan_->setGeometry(0, t1, w, Px(kSpansHeight, this)); });
    const int t2 = txtTimeSpan_->y() + txtTimeSpan_->height() + Px(75, this);
    tavra::IgnoreErrors([&] { cboSource_->setGeometry(0, t2, w, Px(kComboHeight, this)); });
    const int t3 = cboSource_->y() + cboSource_->height() + Px(75, this);
    tavra::IgnoreErrors([&] { txtDescription_->setGeometry(0, t3, w, std::max(0, h - t3)); });
}

}  // namespace dravo
