/*
 * Lets the user edit the range and the settings of a trumpet curve and asks for a redraw through
 * RefreshObsWnd. Initialize takes the curve from a sample array and fills the fields. From then on
 * the range text and its unit live in the panel: CheckRange tries them on a scratch range, and
 * RefreshPressed writes them to the curve and raises the signal with null. A change in the
 * embedded settings control skips that path and raises the signal with the edited setting.
 * Relayout stacks the parts again whenever the panel is resized.
 */
#include "XGraphSettings.h"

#include "CDynamicArray.h"
#include "CTrumpetCurve.h"
#include "CTrumpetCurveRange.h"
#include "MGraphUtils.h"
#include "MPanelUtils.h"
#include "XTrumpetCurveSettings.h"
#include "tavra/Host.h"
#include "tavra/Platform.h"
#include "tavra/Twips.h"

#include <QActionGroup>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>

#include <algorithm>

namespace dravo {

namespace {

// The factory creates the panel without a parent, so its caller has to take over ownership.
const tavra::ClassRegistration registration(QStringLiteral("DravoGraph.XGraphSettings"),
                                            [] { return new XGraphSettings(); });

const QString kXGraphSettingsName = QStringLiteral("XGraphSettings");

// Colours of the panel: a light blue background with dark blue captions.
constexpr std::uint32_t kPanelBack = 0x00F7DFD6;
// The bytes run blue, green, red from the high end, the reverse of the usual RGB notation: this
// value is red 1, green 72, blue 178.
constexpr std::uint32_t kCaptionColour = 0x00B24801;

// Design lengths in twips.
constexpr int kDesignWidth = 2340;
constexpr int kDesignHeight = 2880;
constexpr int kdTTop = 240;
constexpr int kFieldHeight = 300;
constexpr int kRefreshWidth = 270;
constexpr int kPictureWidth = 135;
constexpr int kPictureHeight = 75;

QString Text(const char* reference, const QStringList& args = {}) {
    return tavra::GetText(kPlugInName, QLatin1String(reference), args);
}

int Px(int twips, const QWidget* widget) {
    return tavra::TwipsToPixels(twips, widget);
}

QLabel* Caption(QWidget* parent, const char* name, const char* reference) {
    // The label starts with the raw reference as its text; the constructor has the captions
    // translated later, so the text should not be read for display before that.
    auto* label = new QLabel(QLatin1String(reference), parent);
    label->setObjectName(QLatin1String(name));
    MPanelUtils::SetDesignFont(label, MPanelUtils::DesignFont(8.25, true));
    MPanelUtils::SetTextColour(label, MPanelUtils::OleColor(kCaptionColour));
    return label;
}

}  // namespace

XGraphSettings::XGraphSettings(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("XGraphSettings"));
    setAutoFillBackground(true);
    MPanelUtils::SetBackColour(this, MPanelUtils::OleColor(kPanelBack));
    QWidget::setFont(MPanelUtils::DesignFont(8.25, false));

    lbldT_ = Caption(this, "lbldT", "20575::Interrogation time [dT]:");
    txtdT_ = new QLineEdit(this);
    txtdT_->setObjectName(QStringLiteral("txtdT"));
    // Shows dT only; nothing reads it back.
    txtdT_->setReadOnly(true);
    txtdT_->setFocusPolicy(Qt::NoFocus);
    MPanelUtils::SetBackColour(txtdT_, MPanelUtils::OleColor(kPanelBack));

    lblRange_ = Caption(this, "lblRange", "20574::Range %%1:");
    imgPopup_ = new QLabel(this);
    imgPopup_->setObjectName(QStringLiteral("imgPopup"));
    imgPopup_->setScaledContents(true);
    imgPopup_->setPixmap(MPanelUtils::DownArrowPicture());
    imgPopup_->setCursor(Qt::PointingHandCursor);

    txtRange_ = new QLineEdit(this);
    txtRange_->setObjectName(QStringLiteral("txtRange"));
    MPanelUtils::SetBackColour(txtRange_, MPanelUtils::OleColor(MPanelUtils::kSysWindow));

    cmdRefresh_ = new QToolButton(this);
    cmdRefresh_->setObjectName(QStringLiteral("cmdRefresh"));
    cmdRefresh_->setIcon(QIcon(MPanelUtils::RefreshPicture()));
    cmdRefresh_->setIconSize(QSize(13, 15));
    cmdRefresh_->setToolTip(Text("20578::Redraw graph with new settings."));
    cmdRefresh_->setAccessibleName(cmdRefresh_->toolTip());

    lblTCSettings_ = Caption(this, "lblTCSettings", "20576::Trumpet Curve Settings:");

    xtcTCSettings_ = new XTrumpetCurveSettings(this);
    xtcTCSettings_->setObjectName(QStringLiteral("xtcTCSettings"));
    xtcTCSettings_->ReadProperties({{QStringLiteral("BackColor"), kPanelBack},
                                    {QStringLiteral("ForeColor"), kCaptionColour},
                                    {QStringLiteral("Font"), MPanelUtils::DesignFont(8.25, false)},
                                    {QStringLiteral("ShowRefreshButton"), true},
                                    {QStringLiteral("DropDownPicture"), MPanelUtils::DownArrowPicture()}});

    rangeMenu_ = new QMenu(this);
    rangeMenu_->setObjectName(QStringLiteral("mnuPopup_Time"));
    auto* units = new QActionGroup(rangeMenu_);
    units->setExclusive(true);
    // The units have to be listed in the order of their values, starting at 0: OpenRangeUnitMenu
    // and UnitChosen take an item's position in the menu as its unit.
    for (std::int32_t unit : {etu_dT, etu_Minutes, etu_HHMM}) {
        QAction* item = rangeMenu_->addAction(TimeUnitCaption(unit));
        item->setObjectName(QStringLiteral("mnuRangeUnit%1").arg(unit));
        item->setCheckable(true);
        units->addAction(item);
    }

    // Comes after the captions are created and before their texts are reused as accessible names.
    // SetRangeCaption follows, because the range caption still needs its unit filled in.
    tavra::host().language().TranslateCaptions(this, kPlugInName);
    SetRangeCaption(rangeUnit_);

    // Screen readers name each field by its caption.
    setAccessibleName(Text("20580::Graph settings"));
    txtdT_->setAccessibleName(lbldT_->text());
    xtcTCSettings_->setAccessibleName(lblTCSettings_->text());
    imgPopup_->setAccessibleName(Text("20579::Time unit"));
    rangeMenu_->setAccessibleName(imgPopup_->accessibleName());

    connect(txtRange_, &QLineEdit::textChanged, this, &XGraphSettings::RangeChanged);
    connect(cmdRefresh_, &QToolButton::clicked, this, &XGraphSettings::RefreshPressed);
    connect(rangeMenu_, &QMenu::triggered, this, &XGraphSettings::UnitChosen);
    connect(xtcTCSettings_, &XTrumpetCurveSettings::ObsWndChange, this,
            [this](const std::shared_ptr<CTrumpetCurveSetting>& cts) {
                // The edited setting is applied on its own; the range text is not.
                tavra::IgnoreErrors([&] { emit RefreshObsWnd(cts); });
            });
    // A label has no clicked signal, so the caption and the arrow picture report their mouse
    // releases through eventFilter; the line after next gives the picture a keyboard way to the
    // same menu.
    lblRange_->installEventFilter(this);
    imgPopup_->installEventFilter(this);
    MPanelUtils::MakeKeyboardPopup(imgPopup_, [this] { OpenRangeUnitMenu(); });
    QWidget::setTabOrder(imgPopup_, txtRange_);
    resize(MPanelUtils::TwipsRect(this, 0, 0, kDesignWidth, kDesignHeight).size());
    // Qt holds back the resize event of a widget that is not shown yet, so the first layout is
    // done directly.
    Relayout();
}

XGraphSettings::~XGraphSettings() = default;

void XGraphSettings::Initialize(const std::shared_ptr<CDynamicArray>& cdaGraphData) {
    // Null leaves the panel with the curve and the texts it had.
    if (!cdaGraphData) return;
    // setText raises textChanged at once, while rangeUnit_ still holds the former unit. The flag
    // keeps RangeChanged from checking the new text against that old unit.
    initialising_ = true;
    try {
        // An array that was never initialised has no curve to show yet.
        if (cdaGraphData->Curve()) {
            // This is the curve whose range RefreshPressed will change, not a copy made for
            // editing.
            curve_ = cdaGraphData->Curve();
            xtcTCSettings_->Initialize(curve_->Setting());
            const CTrumpetCurveRange& range = curve_->Range();
            txtRange_->setText(range.RangeString());
            txtRange_->setCursorPosition(0);
            rangeUnit_ = static_cast<ETCTimeUnit>(range.Unit());
            txtdT_->setText(Text("20573::%%1 seconds",
                                 {tavra::FormatPattern(cdaGraphData->dT(), QStringLiteral("# ##0"))}));
            SetRangeCaption(rangeUnit_);
        }
    } catch (const std::exception& error) {
        tavra::ReportError(error, kXGraphSettingsName);
    }
    // Stands after the catch block, so a reported error also ends the initialising state and later
    // typing is checked again.
    initialising_ = false;
    // The stored range is shown as it stands; a leftover problem of an earlier text is not.
    CheckRange();
}

void XGraphSettings::SetRangeCaption(ETCTimeUnit unit) {
    // Works from the parameter, not from rangeUnit_, as UnitChosen calls it before storing the new
    // unit. A new unit changes the caption's width, so the picture is placed again after AutoSize.
    tavra::IgnoreErrors([&] {
        lblRange_->setText(Text("20574::Range %%1:", {TimeUnitCaption(unit)}));
        MPanelUtils::AutoSize(lblRange_, width() - Px(15 + kPictureWidth, this));
        txtRange_->setAccessibleName(lblRange_->text());
        imgPopup_->setAccessibleDescription(lblRange_->text());
        PlacePicture();
    });
}

void XGraphSettings::PlacePicture() {
    // Reads the caption's current position and size, so it has to run after both are set. At 96
    // dpi the picture sits 1 pixel right of the caption and 5 below its top, and measures 9 by 5.
    imgPopup_->setGeometry(lblRange_->x() + lblRange_->width() + Px(15, this), lblRange_->y() + Px(75, this),
                           Px(kPictureWidth, this), Px(kPictureHeight, this));
}

// Checks the range text on a scratch range: the curve's own range changes only on refresh.
void XGraphSettings::CheckRange() {
    tavra::IgnoreErrors([this] {
        CTrumpetCurveRange scratch;
        const EParseStatus status = scratch.Parse(rangeUnit_, txtRange_->text());
        const bool valid = status == epsSuccess;
        // Text that does not parse in the chosen unit disables the refresh button, turns red and
        // gets the reason as its tool tip; valid text undoes all three.
        cmdRefresh_->setEnabled(valid);
        MPanelUtils::SetTextColour(
            txtRange_, MPanelUtils::OleColor(valid ? MPanelUtils::kSysWindowText : MPanelUtils::kRed));
        txtRange_->setToolTip(valid ? QString() : ParseStatusMessage(status));
    });
}

void XGraphSettings::RangeChanged() {
    if (initialising_) return;
    CheckRange();
}

void XGraphSettings::RefreshPressed() {
    // Until Initialize has seen an array with a curve there is nothing to write the range to.
    if (!curve_) return;
    tavra::IgnoreErrors([this] {
        // CheckRange left the curve untouched, so the text is parsed again, this time into the
        // curve's own range. The signal follows success only; its null argument says that the
        // range changed and no new setting comes with it.
        if (curve_->Range().Parse(rangeUnit_, txtRange_->text()) == epsSuccess) emit RefreshObsWnd(nullptr);
    });
}

void XGraphSettings::OpenRangeUnitMenu() {
    tavra::IgnoreErrors([this] {
        const QList<QAction*> items = rangeMenu_->actions();
        // Setting the marks does not raise the menu's triggered signal, so opening the menu does
        // not run UnitChosen.
        for (int i = 0; i < items.size(); ++i)
            items[i]->setChecked(i == rangeUnit_);
        // Right-aligned under the picture, below the caption.
        const QPoint anchor(imgPopup_->x() + imgPopup_->width(), lblRange_->y() + lblRange_->height());
        QPoint at = mapToGlobal(anchor);
        // The menu may not have been laid out yet, so its size hint stands in for its width. With
        // the anchor at x 300 and a menu 120 wide it opens at 180 and ends under the picture's
        // right edge.
        at.rx() -= rangeMenu_->sizeHint().width();
        rangeMenu_->popup(at);
    });
}

void XGraphSettings::UnitChosen() {
    tavra::IgnoreErrors([this] {
        ETCTimeUnit unit = etu_dT;
        const QList<QAction*> items = rangeMenu_->actions();
        for (int i = 0; i < items.size(); ++i) {
            // The action group is exclusive, so the one checked item is the one just chosen, and
            // its index is the unit.
            if (items[i]->isChecked()) {
                unit = static_cast<ETCTimeUnit>(i);
                break;
            }
        }
        // Choosing the current unit again changes neither caption nor check result.
        if (unit == rangeUnit_) return;
        SetRangeCaption(unit);
        // Has to be stored before RangeChanged, which checks the unchanged text against this
        // member. Text that was valid in the former unit can therefore turn red here.
        rangeUnit_ = unit;
        // The range itself keeps its unit until the refresh button applies the text.
        RangeChanged();
    });
}

void XGraphSettings::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Relayout();
}

bool XGraphSettings::eventFilter(QObject* watched, QEvent* event) {
    // Opens the menu on release, and only when the pointer is still inside the widget, so a press
    // can be called off by dragging away. The event is passed on in either case.
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const auto* widget = static_cast<QWidget*>(watched);
        if (mouse->button() == Qt::LeftButton && widget->rect().contains(mouse->position().toPoint()))
            OpenRangeUnitMenu();
    }
    return QWidget::eventFilter(watched, event);
}

// Top to bottom: dT (only at the full design height), the range with its refresh button, then the
// trumpet-curve settings in the rest. Each step stands alone, so that a panel too small for one of
// them still gets the others.
void XGraphSettings::Relayout() {
    const int w = width();
    const int h = height();
    // The running top edge, shared by the steps through their reference captures. A step that
    // fails before its addition leaves it where it was, and the next part moves up into that
    // place.
    int y = 0;
    tavra::IgnoreErrors([&] {
        // At 96 dpi the full design height of 2880 twips is 192 pixels. One pixel less hides the
        // dT caption and field, and y stays 0, so the range caption moves to the top.
        const bool full = tavra::PixelsToTwips(h, this) >= kDesignHeight;
        lbldT_->setVisible(full);
        txtdT_->setVisible(full);
        if (!full) return;
        lbldT_->move(0, 0);
        MPanelUtils::AutoSize(lbldT_, w);
        // A caption that wraps in a narrow panel pushes its field down instead of hiding under it.
        txtdT_->setGeometry(0, std::max(Px(kdTTop, this), lbldT_->height()), w, Px(kFieldHeight, this));
        // With a caption no higher than 16 pixels at 96 dpi, the field starts at 16, is 20 high
        // and leaves a gap of 4, so the range part starts at 40.
        y = txtdT_->y() + txtdT_->height() + Px(60, this);
    });
    tavra::IgnoreErrors([&] {
        lblRange_->move(0, y);
        // The width kept back is that of the arrow picture and its gap, 150 twips or 10 pixels at
        // 96 dpi, so a long caption does not push the picture out of the panel.
        MPanelUtils::AutoSize(lblRange_, w - Px(15 + kPictureWidth, this));
        PlacePicture();
        y += lblRange_->height() + Px(45, this);
    });
    tavra::IgnoreErrors([&] {
        cmdRefresh_->setGeometry(w - Px(kRefreshWidth, this), y, Px(kRefreshWidth, this),
                                 Px(kFieldHeight, this));
        // The field takes what the refresh button leaves: at the design width, 156 pixels at 96
        // dpi, the button gets 18 and the field 138. A panel narrower than the button gives a
        // width of 0, not a negative one.
        txtRange_->setGeometry(0, y, std::max(0, w - Px(kRefreshWidth, this)), Px(kFieldHeight, this));
        y += txtRange_->height() + Px(180, this);
    });
    tavra::IgnoreErrors([&] {
        lblTCSettings_->move(0, y);
        MPanelUtils::AutoSize(lblTCSettings_, w);
        // AutoSize may have made the label narrower than the panel; the full width is restored and
        // the height it found is kept for the next step.
        lblTCSettings_->resize(w, lblTCSettings_->height());
        y += lblTCSettings_->height() + Px(45, this);
    });
    // Takes the remaining height, which is cut off at 0 when the parts above already fill the
    // panel.
    tavra::IgnoreErrors([&] { xtcTCSettings_->setGeometry(0, y, w, std::max(0, h - y)); });
}

}  // namespace dravo
