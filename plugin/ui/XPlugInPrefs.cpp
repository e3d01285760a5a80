/*
 * Edits the plug-in's preferences: a default pressure unit, stored as soon as it is chosen, and an
 * ordered library of trumpet-curve settings, whose fields are written back when Apply is pressed.
 * The library is the source of the list: adding, deleting, moving and applying change it or its
 * settings first, then rebuild the rows with LoadList, reselect with SelectRow and refresh the
 * editors with UpdateButtons. The tree and items_ run in parallel, so a row number leads to its
 * setting. A counter marks fills made by the code, which keeps the child controls' signals from
 * being taken for user edits.
 */
#include "XPlugInPrefs.h"
#include "PlugInText.h"

#include "CTrumpetCurveSetting.h"
#include "MGraphUtils.h"
#include "MLanguageID.h"
#include "MPanelUtils.h"
#include "MUtils.h"

#include "tavra/ClassRegistry.h"
#include "tavra/Host.h"
#include "tavra/HostError.h"
#include "tavra/Messages.h"
#include "tavra/Twips.h"
#include "tavra/XHelpText.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace dravo {

namespace {

// This static object registers the factory under the class name when the module is loaded, so the
// control can be created by name.
const tavra::ClassRegistration xPlugInPrefsRegistration(QStringLiteral("NordalDravo.XPlugInPrefs"),
                                                        [] { return new XPlugInPrefs; });

const QString kXPlugInPrefsName = QStringLiteral("XPlugInPrefs");

// Column captions of the list; "Name" reads the same in every language the plug-in ships.
constexpr const char* kOrderColumn = "20310::Order";
constexpr const char* kNameColumn = "Name";
constexpr const char* kTimeUnitButton = "20579::Time unit";

// Design lengths in twips.
constexpr int kListWidth = 2700;
// A twip is 1/1440 inch, so at 96 dpi 15 twips make a pixel: the list is at least 180 by 160
// pixels there.
constexpr int kListHeight = 2400;
constexpr int kEditWidth = 3300;
constexpr int kUnitBoxWidth = 1500;
constexpr int kHelpWidth = 3000;
constexpr int kSpacing = 120;
constexpr int kIconTwips = 240;

// The parse messages of this editor name the selected unit format, unlike those of the graph panels.
const char* ParseMessage(EParseStatus status) {
    switch (status) {
        case epsInvalidChar:
            return MLanguageID::kSpansInvalidChar;
        case epsInvalidTime:
            return MLanguageID::kSpansInvalidTime;
        case epsSyntaxError:
            return MLanguageID::kSpansSyntaxError;
        case epsNoString:
            return MLanguageID::kSpansEmpty;
        case epsIllegalRange:
            return MLanguageID::kSpansIllegalRange;
        default:
            // Reached for success and for any status not named above; ApplyChanges then shows no
            // message but still rejects a status other than success.
            return nullptr;
    }
}

// The toolbar's pictures, drawn so that they scale with the screen: a plus, a cross and two
// arrows; the disabled set is the same in grey.
QPixmap ButtonPicture(const QString& key, int size, bool enabled) {
    QPixmap picture(size, size);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const double s = size;
    const auto colour = [enabled](QColor c) { return enabled ? c : QColor(160, 160, 160); };
    if (key == QLatin1String("add") || key == QLatin1String("del")) {
        const bool add = key == QLatin1String("add");
        painter.setPen(
            QPen(colour(add ? QColor(0, 128, 0) : QColor(192, 0, 0)), s / 6, Qt::SolidLine, Qt::FlatCap));
        painter.translate(s / 2, s / 2);
        // The cross is the plus turned by 45 degrees about the centre, which the translation above
        // has made the origin.
        if (!add) painter.rotate(45);
        painter.drawLine(QPointF(-s * 0.36, 0), QPointF(s * 0.36, 0));
        painter.drawLine(QPointF(0, -s * 0.36), QPointF(0, s * 0.36));
    } else {
        const bool up = key == QLatin1String("up");
        QPainterPath arrow;
        // Y grows downwards, so the up arrow has the smaller tip value. At size 16 its tip lies at
        // 2.4, its head ends at 8.8 and its shaft at 14.08; the down arrow mirrors these about the
        // middle.
        const double tip = up ? s * 0.15 : s * 0.85;
        const double base = up ? s * 0.55 : s * 0.45;
        arrow.moveTo(s * 0.5, tip);
        arrow.lineTo(s * 0.9, base);
        arrow.lineTo(s * 0.65, base);
        arrow.lineTo(s * 0.65, up ? s * 0.88 : s * 0.12);
        arrow.lineTo(s * 0.35, up ? s * 0.88 : s * 0.12);
        arrow.lineTo(s * 0.35, base);
        arrow.lineTo(s * 0.1, base);
        arrow.closeSubpath();
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour(QColor(0, 70, 160)));
        painter.drawPath(arrow);
    }
    return picture;
}

}  // namespace

// Marks a fill of the control, so that the child controls' change handlers neither write back
// nor raise "Change"; restored on every way out.
struct XPlugInPrefs::Initialising {
    // A count and not a flag, because fills nest: Initialize raises it to 1, LoadList to 2 and
    // back to 1, and the outer fill stays protected until its own guard ends.
    explicit Initialising(int& counter) : counter_(counter) { ++counter_; }
    ~Initialising() { --counter_; }
    Initialising(const Initialising&) = delete;
    Initialising& operator=(const Initialising&) = delete;
    int& counter_;
};

// The order matters: the widgets are built with untranslated captions, then translated, then given
// accessible names taken from the translated text. The signals of the unit box, source box and
// list are connected last, so filling those controls here calls no handler.
XPlugInPrefs::XPlugInPrefs(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("XPlugInPrefs"));
    const auto px = [this](int twips) { return tavra::TwipsToPixels(twips, this); };

    auto* row = new QHBoxLayout(this);
    row->setSpacing(px(kSpacing));
    auto* left = new QVBoxLayout;
    left->setSpacing(px(60));
    row->addLayout(left, 1);

    QFont sectionFont = font();
    sectionFont.setBold(true);

    // Unit settings.
    auto* lblUnits = new QLabel(QLatin1String(MLanguageID::kUnitSettings), this);
    lblUnits->setFont(sectionFont);
    left->addWidget(lblUnits);
    fraRemote_ = new QFrame(this);
    fraRemote_->setObjectName(QStringLiteral("fraRemote"));
    auto* units = new QHBoxLayout(fraRemote_);
    units->setContentsMargins(px(kSpacing), 0, 0, 0);
    auto* lblPressureUnit = new QLabel(QLatin1String(MLanguageID::kDefaultPressureUnit), fraRemote_);
    cboPressureUnit_ = new QComboBox(fraRemote_);
    cboPressureUnit_->setObjectName(QStringLiteral("cboPressureUnit"));
    // Codes run from 1 to 8 and are added in order, so a unit's index is its code minus one.
    // Initialize and PressureUnitChosen convert on that basis.
    for (int code = 1; code <= 8; ++code)
        cboPressureUnit_->addItem(MUtils::PressureUnitName(code));
    // Adding the first item selects it; this clears the choice until Initialize supplies the
    // stored unit.
    cboPressureUnit_->setCurrentIndex(-1);
    cboPressureUnit_->setMinimumWidth(px(kUnitBoxWidth));
    lblPressureUnit->setBuddy(cboPressureUnit_);
    units->addWidget(lblPressureUnit);
    units->addWidget(cboPressureUnit_);
    units->addStretch(1);
    left->addWidget(fraRemote_);
    left->addSpacing(px(kSpacing));

    // The library of trumpet-curve settings.
    auto* lblTimeSpans = new QLabel(QLatin1String(MLanguageID::kTrumpetCurveTimeSpans), this);
    lblTimeSpans->setFont(sectionFont);
    left->addWidget(lblTimeSpans);
    auto* library = new QGridLayout;
    library->setHorizontalSpacing(px(kSpacing * 2));
    library->setVerticalSpacing(px(30));
    left->addLayout(library, 1);

    tbrTCTimeSpans_ = new QToolBar(this);
    tbrTCTimeSpans_->setObjectName(QStringLiteral("tbrTCTimeSpans"));
    tbrTCTimeSpans_->setIconSize(QSize(px(kIconTwips), px(kIconTwips)));
    tbrTCTimeSpans_->setFloatable(false);
    tbrTCTimeSpans_->setMovable(false);
    const struct {
        const char* key;
        const char* tip;
    } buttons[] = {{"add", MLanguageID::kCreateNewItem},
                   {"del", MLanguageID::kDeleteItem},
                   {"up", MLanguageID::kMoveItemUp},
                   {"down", MLanguageID::kMoveItemDown}};
    for (const auto& b : buttons) {
        const QString key = QLatin1String(b.key);
        QIcon icon;
        // Each picture is drawn at normal and double size, so that a high-resolution screen need
        // not enlarge the small one.
        for (int scale : {1, 2}) {
            icon.addPixmap(ButtonPicture(key, px(kIconTwips) * scale, true), QIcon::Normal);
            icon.addPixmap(ButtonPicture(key, px(kIconTwips) * scale, false), QIcon::Disabled);
        }
        QAction* action = tbrTCTimeSpans_->addAction(icon, QString());
        // Button finds the action by this name, and ButtonClick chooses the operation by the same
        // key.
        action->setObjectName(key);
        action->setToolTip(QLatin1String(b.tip));
        connect(action, &QAction::triggered, this, [this, key] { ButtonClick(key); });
    }
    library->addWidget(tbrTCTimeSpans_, 0, 0);

    lvw_ = new QTreeWidget(this);
    lvw_->setObjectName(QStringLiteral("lvw"));
    lvw_->setColumnCount(2);
    lvw_->setHeaderLabels({Text(kOrderColumn), Text(kNameColumn)});
    lvw_->setRootIsDecorated(false);
    lvw_->setUniformRowHeights(true);
    lvw_->setSelectionMode(QAbstractItemView::SingleSelection);
    lvw_->setAllColumnsShowFocus(true);
    lvw_->header()->setStretchLastSection(true);
    lvw_->header()->setSectionsMovable(false);
    lvw_->setColumnWidth(0, px(600));
    lvw_->setMinimumSize(px(kListWidth), px(kListHeight));
    // Brings the list's Insert and Delete keys to eventFilter.
    lvw_->installEventFilter(this);
    // Spans rows 1 to 10, beside the editors in rows 1 to 9 and the stretching row 10 that takes
    // the spare height below them.
    library->addWidget(lvw_, 1, 0, 10, 1);

    auto* lblName = new QLabel(QLatin1String(MLanguageID::kNameLabel), this);
    txtTCName_ = new QLineEdit(this);
    txtTCName_->setObjectName(QStringLiteral("txtTCName"));
    lblName->setBuddy(txtTCName_);
    auto* lblDescription = new QLabel(QLatin1String(MLanguageID::kDescriptionLabel), this);
    txtTCDescription_ = new QLineEdit(this);
    txtTCDescription_->setObjectName(QStringLiteral("txtTCDescription"));
    lblDescription->setBuddy(txtTCDescription_);

    auto* title = new QHBoxLayout;
    title->setSpacing(px(45));
    lblTitle_ = new QLabel(QLatin1String(MLanguageID::kTimeSpans), this);
    lblTitle_->setObjectName(QStringLiteral("lblTitle"));
    imgPopup_ = new QToolButton(this);
    imgPopup_->setObjectName(QStringLiteral("imgPopup"));
    imgPopup_->setAutoRaise(true);
    imgPopup_->setIcon(QIcon(MPanelUtils::DownArrowPicture()));
    imgPopup_->setIconSize(QSize(9, 5));
    imgPopup_->setCursor(Qt::PointingHandCursor);
    title->addWidget(lblTitle_);
    title->addWidget(imgPopup_);
    title->addStretch(1);
    txtTCTimeSpan_ = new QLineEdit(this);
    txtTCTimeSpan_->setObjectName(QStringLiteral("txtTCTimeSpan"));
    lblTitle_->setBuddy(txtTCTimeSpan_);

    auto* lblSource = new QLabel(QStringLiteral("20594::Curve source:"), this);
    cboTCSource_ = new QComboBox(this);
    cboTCSource_->setObjectName(QStringLiteral("cboTCSource"));
    // The enum value travels as item data, so ShowSelected and ApplyChanges do not depend on the
    // order of the entries.
    cboTCSource_->addItem(Text("20592::From instantaneous flow"), etsInstantFlow);
    cboTCSource_->addItem(Text("20593::From delivered volume"), etsDeliveredVolume);
    lblSource->setBuddy(cboTCSource_);

    cmdApply_ = new QPushButton(QLatin1String(MLanguageID::kApplyChanges), this);
    cmdApply_->setObjectName(QStringLiteral("cmdApply"));
    cmdApply_->setEnabled(false);

    // textChanged also fires when code sets the text, which is why EditChanged has to check for a
    // running fill.
    for (QLineEdit* box : {txtTCName_, txtTCDescription_, txtTCTimeSpan_}) {
        box->setMinimumWidth(px(kEditWidth));
        box->installEventFilter(this);
        connect(box, &QLineEdit::textChanged, this, &XPlugInPrefs::EditChanged);
    }
    library->addWidget(lblName, 1, 1);
    library->addWidget(txtTCName_, 2, 1);
    library->addWidget(lblDescription, 3, 1);
    library->addWidget(txtTCDescription_, 4, 1);
    library->addLayout(title, 5, 1);
    library->addWidget(txtTCTimeSpan_, 6, 1);
    library->addWidget(lblSource, 7, 1);
    library->addWidget(cboTCSource_, 8, 1);
    library->addWidget(cmdApply_, 9, 1, Qt::AlignRight);
    library->setRowStretch(10, 1);
    library->setColumnStretch(0, 1);
    library->setColumnStretch(1, 1);

    xhtHelpText_ = new tavra::XHelpText(this);
    xhtHelpText_->setObjectName(QStringLiteral("xhtHelpText"));
    xhtHelpText_->setFixedWidth(px(kHelpWidth));
    row->addWidget(xhtHelpText_);

    mnuTimeUnitPopup_ = new QMenu(QStringLiteral("Time Unit Popup"), this);
    mnuTimeUnitPopup_->setObjectName(QStringLiteral("mnuTimeUnitPopup"));
    // The order of these items is significant: an item's position is used as the unit value, both
    // when OpenTimeUnitMenu sets the check mark and when TimeUnitChosen reads the choice.
    for (const char* unit : {MLanguageID::kUnitDTMenu, MLanguageID::kUnitMinutes, MLanguageID::kUnitHHMM}) {
        QAction* item = mnuTimeUnitPopup_->addAction(Text(unit));
        item->setObjectName(QStringLiteral("mnuTimeUnit%1").arg(mnuTimeUnitPopup_->actions().size() - 1));
        item->setCheckable(true);
        connect(item, &QAction::triggered, this, [this, item] { TimeUnitChosen(item); });
    }

    // Captions and tool tips in the user's language, before anything is shown.
    tavra::IgnoreErrors([&] {
        const QString module = QLatin1String(MUtils::kPlugInName);
        tavra::host().language().TranslateCaptions(this, module);
        for (QAction* action : tbrTCTimeSpans_->actions()) {
            // The tool tip still holds the untranslated text here, so it is looked up first and
            // then reused as the action's text and the button's accessible name.
            action->setToolTip(tavra::GetText(module, action->toolTip()));
            action->setText(action->toolTip());
            if (QWidget* button = tbrTCTimeSpans_->widgetForAction(action))
                button->setAccessibleName(action->toolTip());
        }
        xhtHelpText_->SetText(Text(MLanguageID::kPrefsHint));
    });

    // Screen readers name each field by its caption.
    setAccessibleName(Text(MLanguageID::kPlugInName));
    // Drops the caption's colon, which is of no use when the name is read aloud.
    cboPressureUnit_->setAccessibleName(QString(lblPressureUnit->text()).remove(QLatin1Char(':')));
    lvw_->setAccessibleName(lblTimeSpans->text());
    tbrTCTimeSpans_->setAccessibleName(lblTimeSpans->text());
    txtTCName_->setAccessibleName(QString(lblName->text()).remove(QLatin1Char(':')));
    txtTCDescription_->setAccessibleName(QString(lblDescription->text()).remove(QLatin1Char(':')));
    cboTCSource_->setAccessibleName(QString(lblSource->text()).remove(QLatin1Char(':')));
    cboTCSource_->setToolTip(
        Text("20598::What the trumpet curve averages: the analyser's instantaneous flow of "
             "each interval, or the volume delivered in it over its duration."));
    imgPopup_->setAccessibleName(Text(kTimeUnitButton));
    imgPopup_->setToolTip(imgPopup_->accessibleName());
    mnuTimeUnitPopup_->setAccessibleName(imgPopup_->accessibleName());
    cmdApply_->setAccessibleName(cmdApply_->text());

    connect(cboPressureUnit_, &QComboBox::currentIndexChanged, this, &XPlugInPrefs::PressureUnitChosen);
    // Clearing and refilling the list also changes the current item. Those changes are ignored,
    // and the code doing the fill calls UpdateButtons once the rows are complete.
    connect(lvw_, &QTreeWidget::currentItemChanged, this, [this] {
        if (initialising_ == 0) UpdateButtons();
    });
    connect(imgPopup_, &QToolButton::clicked, this, &XPlugInPrefs::OpenTimeUnitMenu);
    connect(cmdApply_, &QPushButton::clicked, this, &XPlugInPrefs::ApplyChanges);
    connect(cboTCSource_, &QComboBox::currentIndexChanged, this, &XPlugInPrefs::EditChanged);

    // Starts in the state for no setting: title without a unit, editors disabled, "add" off until
    // preferences are attached.
    SetTimeSpansTitle(-1);
    UpdateButtons();
}

XPlugInPrefs::~XPlugInPrefs() = default;

void XPlugInPrefs::Initialize(const QVariant& data) {
    tavra::IgnoreErrors([&] {
        Initialising guard(initialising_);
        // Drops the connection to the preferences shown before, so that their saves no longer
        // reload this list.
        disconnect(prefsEvents_);
        mcppEdit_ = std::dynamic_pointer_cast<CPlugInPrefs>(data.value<std::shared_ptr<tavra::ISetup>>());
        if (!mcppEdit_) return;
        prefsEvents_ =
            connect(mcppEdit_.get(), &CPlugInPrefs::AfterRegSave, this, &XPlugInPrefs::AfterRegSave);
        // The preferences are handed the very row list that LoadList refills. LoadList therefore
        // clears it in place; putting a new list in its stead would separate the two.
        mcppEdit_->Initialize(items_);
        // The unit is shown whether or not there is a library to list.
        const int unit = mcppEdit_->PressureUnit();
        // A code outside the box's range leaves the box as it is, so a unit is not chosen by
        // accident.
        if (unit >= 1 && unit <= cboPressureUnit_->count()) cboPressureUnit_->setCurrentIndex(unit - 1);
        LoadList();
        if (lvw_->topLevelItemCount() > 0) SelectRow(0);
    });
    // Runs after the guard has ended and outside the error handler, so the buttons are brought up
    // to date even when the fill stopped early.
    UpdateButtons();
}

// Returns nullptr for an unknown key. UpdateButtons uses the result unchecked, so its four keys
// must stay equal to those given to the actions in the constructor.
QAction* XPlugInPrefs::Button(const QString& key) const {
    for (QAction* action : tbrTCTimeSpans_->actions())
        if (action->objectName() == key) return action;
    return nullptr;
}

void XPlugInPrefs::ButtonClick(const QString& key) {
    const QAction* button = Button(key);
    // The Insert and Delete keys come here without passing through the action, so its enabled
    // state is checked again. The check for preferences also covers AddItem, which uses them
    // without one of its own.
    if (!button || !button->isEnabled() || !mcppEdit_) return;
    tavra::SkipOnError(kXPlugInPrefsName, [&] {
        if (key == QLatin1String("add")) {
            AddItem();
        } else if (key == QLatin1String("del")) {
            DeleteItem();
        } else if (key == QLatin1String("up")) {
            MoveItem(-1);
        } else if (key == QLatin1String("down")) {
            MoveItem(+1);
        }
    });
}

// Falls back to a list of the control's own when there are no preferences or they have no library.
// Callers dereference the result without a null check, so detached_ has to hold a list.
std::shared_ptr<CPlugInPrefs::SettingList> XPlugInPrefs::Library() const {
    if (mcppEdit_ && mcppEdit_->TCSettings()) return mcppEdit_->TCSettings();
    return detached_;
}

int XPlugInPrefs::SelectedRow() const {
    QTreeWidgetItem* item = lvw_->currentItem();
    return item ? lvw_->indexOfTopLevelItem(item) : -1;
}

std::shared_ptr<CTrumpetCurveSetting> XPlugInPrefs::SelectedSetting() const {
    const int row = SelectedRow();
    // Gives nullptr when no row is selected, since SelectedRow is then -1, and also when the row
    // lies beyond items_. Callers take nullptr to mean that there is nothing to edit.
    return row >= 0 && row < items_->size() ? items_->at(row).tag : nullptr;
}

// One row per setting of the library, numbered from 1, in the library's order; the preferences
// save the rows as they stand.
void XPlugInPrefs::LoadList() {
    Initialising guard(initialising_);
    lvw_->clear();
    // Both lists are emptied and refilled together; a row missing from one would make
    // SelectedSetting return the wrong setting.
    items_->clear();
    const auto library = Library();
    for (int i = 0; i < library->size(); ++i) {
        const auto& setting = library->at(i);
        const QString order = QString::number(i + 1);
        // A null entry still gets a row with an empty name, because skipping it would shift the
        // later rows against the library's indexes.
        auto* item = new QTreeWidgetItem(lvw_, {order, setting ? setting->Name() : QString()});
        item->setData(0, Qt::AccessibleTextRole, order);
        items_->append({order, setting});
    }
}

void XPlugInPrefs::SelectRow(int row) {
    Initialising guard(initialising_);
    // An index outside the list, such as -1, yields no item, and setting that as current clears
    // the selection. The guard keeps the change silent, so the caller has to call UpdateButtons
    // afterwards.
    QTreeWidgetItem* item = lvw_->topLevelItem(row);
    lvw_->setCurrentItem(item);
    if (item) lvw_->scrollToItem(item);
}

// Loads the editors from the selected setting, or empties and disables them. Whatever was typed
// but not applied is replaced, so this must not run in answer to a mere edit.
void XPlugInPrefs::ShowSelected() {
    tavra::IgnoreErrors([this] {
        Initialising guard(initialising_);
        const auto setting = SelectedSetting();
        if (!setting) {
            SetTimeSpansTitle(-1);
            txtTCName_->clear();
            txtTCTimeSpan_->clear();
            txtTCDescription_->clear();
            cboTCSource_->setCurrentIndex(0);
        } else {
            txtTCName_->setText(setting->Name());
            txtTCTimeSpan_->setText(setting->TimeSpans(esfString).toString());
            txtTCDescription_->setText(setting->Description());
            // findData gives -1 for a source that is not in the box; the first entry is shown
            // then.
            cboTCSource_->setCurrentIndex(std::max(0, cboTCSource_->findData(setting->Source())));
            // Shows long texts from their beginning; setText leaves the cursor at the end.
            for (QLineEdit* box : {txtTCName_, txtTCTimeSpan_, txtTCDescription_})
                box->setCursorPosition(0);
            // A unit picked from the menu waits here until Apply, so another setting must start
            // from its own unit and not from the last choice.
            pendingTimeUnit_ = setting->Unit();
            SetTimeSpansTitle(setting->Unit());
        }
        // Nothing to edit without a setting.
        for (QWidget* box : {static_cast<QWidget*>(txtTCName_), static_cast<QWidget*>(txtTCDescription_),
                             static_cast<QWidget*>(txtTCTimeSpan_), static_cast<QWidget*>(imgPopup_),
                             static_cast<QWidget*>(cboTCSource_)})
            box->setEnabled(setting != nullptr);
    });
    // Comes after the fill, when the boxes match the setting again, and outside the error handler,
    // so Apply is disabled even if the fill failed.
    cmdApply_->setEnabled(false);
}

void XPlugInPrefs::UpdateButtons() {
    tavra::IgnoreErrors([this] {
        const int rows = lvw_->topLevelItemCount();
        const int selected = SelectedRow();
        // Moving takes at least two rows and a neighbour on that side. With three rows and the
        // last selected, index 2, "up" is on and "down" is off; with a single row both are off.
        Button(QStringLiteral("up"))->setEnabled(rows >= 2 && selected != 0);
        Button(QStringLiteral("down"))->setEnabled(rows >= 2 && selected != rows - 1);
        Button(QStringLiteral("del"))->setEnabled(rows >= 1);
        Button(QStringLiteral("add"))->setEnabled(mcppEdit_ != nullptr);
    });
    // The editors are reloaded on each call, so EditChanged and TimeUnitChosen enable Apply
    // directly and do not come through here.
    ShowSelected();
}

void XPlugInPrefs::SetTimeSpansTitle(std::int32_t unit) {
    tavra::IgnoreErrors([&] {
        // A value outside the known units, such as the -1 used when nothing is selected, gives a
        // title with an empty unit part.
        const QString unitText = unit >= etu_dT && unit <= etu_HHMM ? TimeUnitCaption(unit) : QString();
        // The German unit texts bring their own leading space.
        lblTitle_->setText(Text(MLanguageID::kTimeSpansWithUnit, {unitText}).simplified());
        txtTCTimeSpan_->setAccessibleName(lblTitle_->text());
        imgPopup_->setAccessibleDescription(lblTitle_->text());
    });
}

void XPlugInPrefs::AddItem() {
    const auto setting = mcppEdit_->CreateNewItem();
    if (!setting) return;
    const auto library = Library();
    // Appends the new setting unless the library already holds it, so it cannot be listed twice.
    if (!library->contains(setting)) library->append(setting);
    LoadList();
    SelectRow(lvw_->topLevelItemCount() - 1);
    // Has to precede the focus call below: the name box is disabled while no setting is selected,
    // and a disabled box cannot take the focus.
    UpdateButtons();
    Notify();
    txtTCName_->setFocus();
}

void XPlugInPrefs::DeleteItem() {
    const int row = SelectedRow();
    const auto setting = SelectedSetting();
    if (!setting) return;
    // The name is appended after the lookup, so that a translated question keeps it.
    const QString question =
        Text(MLanguageID::kDelete) + QStringLiteral(" '") + setting->Name() + QStringLiteral("'?");
    const int answer = tavra::host().messages().show(question, Text(MLanguageID::kPleaseConfirm),
                                                     tavra::mb::YesNo | tavra::mb::Question);
    // Any answer but Yes leaves the library untouched and raises no change.
    if (answer != tavra::mb::AnswerYes) return;
    const auto library = Library();
    // Matches the same object or one with the same key, so the entry is also found when the
    // library holds another object for that setting.
    const auto found = std::find_if(library->begin(), library->end(), [&](const auto& s) {
        return s == setting || (s && s->Key() == setting->Key());
    });
    if (found != library->end()) library->erase(found);
    LoadList();
    // Selects the row that moved into the gap, or the new last one: after deleting row 2 of rows 0
    // to 2, min(2, 1) gives 1. Deleting the sole row gives -1, which clears the selection.
    SelectRow(std::min(row, lvw_->topLevelItemCount() - 1));
    Notify();
    UpdateButtons();
    // Keeps the focus in the list, so that the arrow and Delete keys go on working there.
    lvw_->setFocus();
}

// The library follows the list, so that saving, deleting or applying later keeps the new order.
void XPlugInPrefs::MoveItem(int direction) {
    const int from = SelectedRow();
    const int to = from + direction;
    const auto library = Library();
    // Moving the first row up gives -1 and moving the last one down gives the size; both are
    // refused. from needs its own test, because without a selection -1 + 1 would be the valid row
    // 0.
    if (from < 0 || to < 0 || from >= library->size() || to >= library->size()) return;
    library->swapItemsAt(from, to);
    // Rebuilds the rows instead of exchanging two of them, which also renumbers the order column.
    LoadList();
    SelectRow(to);
    Notify();
    UpdateButtons();
}

void XPlugInPrefs::OpenTimeUnitMenu() {
    if (!SelectedSetting()) return;
    try {
        const QList<QAction*> items = mnuTimeUnitPopup_->actions();
        // Sets the marks from the pending unit at each opening, since another setting may have
        // been selected since the last one.
        for (int i = 0; i < items.size(); ++i)
            items[i]->setChecked(i == pendingTimeUnit_);
        // popup returns at once; the choice arrives later through the item's signal in
        // TimeUnitChosen.
        mnuTimeUnitPopup_->popup(imgPopup_->mapToGlobal(QPoint(0, imgPopup_->height())));
    } catch (const std::exception& error) {
        tavra::ReportError(error, kXPlugInPrefsName);
    }
}

// The unit shown is the one Apply will give the setting; choosing it again changes nothing.
void XPlugInPrefs::TimeUnitChosen(QAction* chosen) {
    if (!SelectedSetting()) return;
    try {
        const QList<QAction*> items = mnuTimeUnitPopup_->actions();
        std::int32_t unit = -1;
        for (int i = 0; i < items.size(); ++i) {
            // Clicking a checkable item toggles it, so choosing the marked unit again would remove
            // its mark. Setting all the marks here leaves exactly the chosen one checked.
            items[i]->setChecked(items[i] == chosen);
            if (items[i] == chosen) unit = i;
        }
        if (unit < 0 || unit == pendingTimeUnit_) return;
        pendingTimeUnit_ = unit;
        SetTimeSpansTitle(unit);
        cmdApply_->setEnabled(true);
    } catch (const std::exception& error) {
        tavra::ReportError(error, kXPlugInPrefsName);
    }
}

void XPlugInPrefs::ApplyChanges() {
    const int row = SelectedRow();
    const auto setting = SelectedSetting();
    if (!setting) return;
    tavra::SkipOnError(kXPlugInPrefsName, [&] {
        // The unit and the time spans are written to the live setting before the result is known,
        // so a copy is needed to undo them.
        const auto before = setting->Clone();
        // Parse receives just the text, so the pending unit has to be in the setting before it is
        // called.
        setting->SetUnit(static_cast<ETCTimeUnit>(pendingTimeUnit_));
        const EParseStatus status = setting->Parse(txtTCTimeSpan_->text());
        if (status != epsSuccess) {
            if (const char* message = ParseMessage(status)) MUtils::ShowMessage(QLatin1String(message), 48);
            // The setting stays as it was; the boxes keep what was typed, to be corrected.
            setting->CopyFrom(*before);
            // Apply stays enabled, so the corrected text can be submitted again.
            return;
        }
        // The fields that need no parsing are stored after the time spans have been accepted, so a
        // rejected entry changes none of them.
        setting->SetDescription(txtTCDescription_->text());
        setting->SetName(txtTCName_->text());
        setting->SetSource(static_cast<ETCSource>(cboTCSource_->currentData().toInt()));
        cmdApply_->setEnabled(false);
        Notify();
        // The list shows the setting's name, which may have changed. Rebuilding loses the
        // selection, hence the row number kept from the start.
        LoadList();
        SelectRow(row);
        UpdateButtons();
    });
}

void XPlugInPrefs::PressureUnitChosen(int index) {
    // An index of -1 means that nothing is chosen and has no unit code. While Initialize fills the
    // box, the value comes from the preferences and is not written back.
    if (initialising_ > 0 || !mcppEdit_ || index < 0) return;
    // Index plus one is the unit code: the third entry, index 2, stores code 3.
    tavra::IgnoreErrors([&] { mcppEdit_->SetPressureUnit(index + 1); });
    Notify();
}

void XPlugInPrefs::EditChanged() {
    if (initialising_ > 0 || !SelectedSetting()) return;
    cmdApply_->setEnabled(true);
}

// Saving reloads the preferences' library as new setting objects: the rows follow, so that later
// deletes and edits reach the library that is saved next.
void XPlugInPrefs::AfterRegSave() {
    tavra::IgnoreErrors([this] {
        const int row = SelectedRow();
        LoadList();
        // The reloaded library may be shorter: with row 4 selected and three rows left, min(4, 2)
        // selects row 2. Without a selection, -1 stays -1.
        SelectRow(std::min(row, lvw_->topLevelItemCount() - 1));
        UpdateButtons();
    });
    update();
}

bool XPlugInPrefs::eventFilter(QObject* watched, QEvent* event) {
    // Insert and Delete are taken over for the list alone; in the text boxes they keep their
    // editing function.
    if (watched == lvw_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Insert) {
            ButtonClick(QStringLiteral("add"));
            return true;
        }
        if (key->key() == Qt::Key_Delete) {
            // The key is consumed even when the list is empty, so it does not travel on to another
            // handler.
            if (lvw_->topLevelItemCount() > 0) ButtonClick(QStringLiteral("del"));
            return true;
        }
    } else if (event->type() == QEvent::FocusIn) {
        // The event itself is not consumed, so the box still gets its normal focus handling. The
        // box is also the timer's context object, so the call is dropped if the box is destroyed
        // first.
        if (auto* box = qobject_cast<QLineEdit*>(watched)) {
            // After the click that gave the focus has placed the cursor.
            QTimer::singleShot(0, box, [box] { MUtils::SelectAllText(box); });
        }
    }
    return QWidget::eventFilter(watched, event);
}

void XPlugInPrefs::Notify() {
    // An error while raising the change is swallowed here, so the callers' remaining steps, such
    // as rebuilding the list, still run.
    tavra::IgnoreErrors([this] { tavra::NotifyChange(callBack_); });
}

}  // namespace dravo
