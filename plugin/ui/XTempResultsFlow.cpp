/*
 * Shows the intermediate readings of a running flow test on a dark panel: elapsed and remaining
 * time, mean flow, cumulative volume and pressure. The constructor places the labels by hand in
 * twips. InitTimeIndicators sets the test and delay times and has to run before the records
 * arrive; after that each accepted record passed to DisplayResults refreshes the readings and
 * moves the clock on by one second. AdjustTime sets the clock directly. The resize handler hides
 * frames and units when the panel becomes too narrow.
 */
#include "XTempResultsFlow.h"
#include "PlugInText.h"

#include "CDravoResult.h"
#include "MControlLayout.h"
#include "MLanguageID.h"
#include "MUtils.h"
#include "tavra/Host.h"
#include "tavra/Platform.h"

#include <QFrame>
#include <QLabel>
#include <QResizeEvent>

#include <array>

namespace dravo {

namespace {

// The factory returns a widget without a parent, so whoever asks for it has to take ownership.
const tavra::ClassRegistration xTempResultsFlowRegistration(QStringLiteral("NordalDravo.XTempResultsFlow"),
                                                            [] { return new XTempResultsFlow(); });

namespace L = MLanguageID;
using MControlLayout::TwipsRect;

const QColor kBack(64, 64, 64);
const QColor kLightCyan(128, 255, 255);
const QColor kWhite(255, 255, 255);
// The value frames' left edge and width: the panel shows them only when it is wider.
constexpr int kFrameLeft = 2160;
// The right edge of the frames is 2160 + 2100 = 4260 twips, the limit resizeEvent compares the
// panel width with.
constexpr int kFrameWidth = 2100;
// Values are right-aligned up to just before their unit labels.
constexpr int kValueLeft = kFrameLeft + 30;
constexpr int kValueRight = 3180;
// The value labels reach 105 twips past this edge, so they need a right margin to keep their text
// clear of the unit.
constexpr int kUnitLeft = 3075;

}  // namespace

// Pointers to the child widgets, filled once by the constructor. The panel owns the widgets as
// their Qt parent; this struct only refers to them.
struct XTempResultsFlow::Labels {
    QLabel* lbl1 = nullptr;
    QLabel* lblTimeElapsed = nullptr;
    QLabel* lbl2 = nullptr;
    QLabel* lblTimeRemaining = nullptr;
    QLabel* lblMF = nullptr;
    QLabel* lblMeanFlow = nullptr;
    QLabel* lblMeanFlowUnit = nullptr;
    QLabel* lblCum = nullptr;
    QLabel* lblCumulativeVol = nullptr;
    QLabel* lblCumVolUnit = nullptr;
    QLabel* lblPress = nullptr;
    QLabel* lblPressure = nullptr;
    QLabel* lblPressureUnit = nullptr;
    std::array<QFrame*, 3> shpValueFrame{};
};

namespace {

// WindowText colours the text of a label and also the outline of a plain frame, so one helper
// serves both.
void SetColour(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

// A time display: large, centred, with a single border while the panel is wide enough.
void SetTimeBorder(QLabel* label, bool border) {
    // A sunken panel is drawn with the palette's light and dark colours, which the constructor
    // sets to greys that suit the dark background.
    label->setFrameStyle(border ? (QFrame::Panel | QFrame::Sunken) : QFrame::NoFrame);
    label->setLineWidth(1);
}

}  // namespace

XTempResultsFlow::XTempResultsFlow(QWidget* parent) : QWidget(parent), l_(new Labels) {
    setObjectName(QStringLiteral("XTempResultsFlow"));
    QPalette palette = this->palette();
    // Set before the children are made, so that they start from these colours and SetColour only
    // has to change the text colour.
    palette.setColor(QPalette::Window, kBack);
    palette.setColor(QPalette::WindowText, kWhite);
    palette.setColor(QPalette::Light, QColor(128, 128, 128));
    palette.setColor(QPalette::Dark, QColor(32, 32, 32));
    setPalette(palette);
    setAutoFillBackground(true);

    auto place = [this](QWidget* widget, int left, int top, int width, int height) {
        widget->setGeometry(TwipsRect(this, left, top, width, height));
    };
    auto label = [&](const char* name, const QString& text, int left, int top, int width, int height,
                     double points, const QColor& colour, Qt::Alignment align) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QLatin1String(name));
        MControlLayout::SetDesignFont(l, points, true);
        l->setAlignment(align | Qt::AlignVCenter);
        SetColour(l, colour);
        place(l, left, top, width, height);
        return l;
    };
    // A value ends where its unit begins, and may use its frame's full width on the left: a four-digit
    // value stays readable instead of running under the unit.
    auto value = [&](const char* name, int top) {
        QLabel* l =
            label(name, {}, kValueLeft, top, kValueRight - kValueLeft, 270, 12, kWhite, Qt::AlignRight);
        // The margin is 3180 - 3075 + 30 = 135 twips, so a value ends at 3180 - 135 = 3045, which
        // is 30 twips before the unit at 3075. Changing either edge constant moves the margin with
        // it.
        l->setContentsMargins(0, 0, MControlLayout::Px(kValueRight - kUnitLeft + 30, this), 0);
        return l;
    };
    // The frames lie behind the values, so they are made first.
    const int frameTops[3] = {1260, 1710, 2160};
    // The tops are 450 twips apart and each frame is 390 high, which leaves a gap of 60 between
    // them.
    for (int i = 0; i < 3; ++i) {
        auto* frame = new QFrame(this);
        frame->setObjectName(QStringLiteral("shpValueFrame%1").arg(i));
        frame->setFrameStyle(QFrame::Box | QFrame::Plain);
        frame->setLineWidth(1);
        SetColour(frame, QColor(160, 160, 160));
        place(frame, kFrameLeft, frameTops[i], kFrameWidth, 390);
        l_->shpValueFrame[static_cast<std::size_t>(i)] = frame;
    }

    const Qt::Alignment left = Qt::AlignLeft;
    l_->lbl1 = label("lbl1", QLatin1String(L::kTimeElapsed), 120, 195, 1935, 255, 9.75, kLightCyan, left);
    l_->lblTimeElapsed = label("lblTimeElapsed", QStringLiteral("00:00:00"), 2160, 120, 2100, 390, 14.25,
                               kLightCyan, Qt::AlignHCenter);
    l_->lbl2 = label("lbl2", QLatin1String(L::kTimeRemaining), 120, 675, 1935, 255, 9.75, kLightCyan, left);
    l_->lblTimeRemaining = label("lblTimeRemaining", QStringLiteral("00:00:00"), 2160, 600, 2100, 390, 14.25,
                                 kLightCyan, Qt::AlignHCenter);
    l_->lblMF = label("lblMF", QLatin1String(L::kMeanFlowCaption), 120, 1328, 1935, 270, 9.75, kWhite, left);
    l_->lblMeanFlow = value("lblMeanFlow", 1320);
    l_->lblMeanFlowUnit =
        label("lblMeanFlowUnit", QStringLiteral("ml/h"), 3075, 1320, 1140, 270, 12, kWhite, left);
    l_->lblCum =
        label("lblCum", QLatin1String(L::kCumulativeVolumeCaption), 120, 1760, 1935, 270, 9.75, kWhite, left);
    l_->lblCumulativeVol = value("lblCumulativeVol", 1755);
    l_->lblCumVolUnit = label("lblCumVolUnit", QStringLiteral("ml"), 3075, 1752, 1140, 270, 12, kWhite, left);
    l_->lblPress =
        label("lblPress", QLatin1String(L::kPressureCaption), 120, 2185, 1935, 270, 9.75, kWhite, left);
    l_->lblPressure = value("lblPressure", 2185);
    l_->lblPressureUnit = label("lblPressureUnit", {}, 3080, 2185, 1140, 270, 12, kWhite, left);
    SetTimeBorder(l_->lblTimeElapsed, true);
    SetTimeBorder(l_->lblTimeRemaining, true);

    // Translation has to follow the creation of all captions and precede the accessible names
    // below, which are copied from the captions' current text.
    tavra::host().language().TranslateCaptions(this, Module());
    for (QLabel* l : findChildren<QLabel*>())
        MControlLayout::SetText(l, l->text());

    // Screen readers name each value by its caption, followed by the value it shows.
    MControlLayout::SpeakAs(l_->lblTimeElapsed, l_->lbl1->text());
    MControlLayout::SpeakAs(l_->lblTimeRemaining, l_->lbl2->text());
    MControlLayout::SpeakAs(l_->lblMeanFlow, l_->lblMF->text());
    MControlLayout::SpeakAs(l_->lblCumulativeVol, l_->lblCum->text());
    MControlLayout::SpeakAs(l_->lblPressure, l_->lblPress->text());
    for (QLabel* caption :
         {l_->lbl1, l_->lbl2, l_->lblMF, l_->lblCum, l_->lblPress, l_->lblMeanFlowUnit, l_->lblCumVolUnit})
        caption->setAccessibleName(caption->text());
    setAccessibleName(tavra::GetText(Module(), QLatin1String(L::kFlowTest)));

    // The design width of 4335 twips exceeds the 4260 the frames need, so they show at this size.
    // Only the height is held as a minimum; the width may shrink.
    resize(TwipsRect(this, 0, 0, 4335, 3525).size());
    // Laid out by hand, the panel has no size hint of its own: a layout must still give it its height.
    setMinimumHeight(height());
}

XTempResultsFlow::~XTempResultsFlow() {
    // Frees the struct alone; the widgets it points to are deleted afterwards by the QWidget base
    // as children.
    delete l_;
}

// Takes the seconds since the start of the delay, not of the test itself, and redraws without
// counting a second. With a delay of 60, a value of 90 shows 30 seconds elapsed.
void XTempResultsFlow::AdjustTime(std::int32_t seconds) {
    elapsed_ = seconds;
    UpdateTimes(false);
}

// Starts the clock below zero by the delay: a test of 3600 seconds with a delay of 60 shows -60
// elapsed and 3660 remaining. Labels are written directly here, with the same results UpdateTimes
// would give for zero elapsed seconds.
void XTempResultsFlow::InitTimeIndicators(std::int32_t testTime, std::int32_t delayTime) {
    elapsed_ = 0;
    testTime_ = testTime;
    delayTime_ = delayTime;
    MControlLayout::SetText(l_->lblTimeElapsed, MUtils::FormatSeconds(-delayTime));
    MControlLayout::SetText(l_->lblTimeRemaining, MUtils::FormatSeconds(testTime + delayTime));
}

void XTempResultsFlow::UpdateTimes(bool count) {
    if (count) ++elapsed_;
    // Elapsed and remaining time always add up to the test time. With 3600 and a delay of 60, the
    // first record shows -59 and 3659, the sixtieth 0 and 3600. Nothing is clamped, so the
    // remaining time turns negative once the test time is exceeded.
    const std::int32_t shown = elapsed_ - delayTime_;
    MControlLayout::SetText(l_->lblTimeElapsed, MUtils::FormatSeconds(shown));
    MControlLayout::SetText(l_->lblTimeRemaining, MUtils::FormatSeconds(testTime_ - shown));
}

void XTempResultsFlow::DisplayResults(const CDravoResult& record) {
    // Records of another type, or with too few values, leave both the readings and the clock
    // untouched.
    if (record.ResultType() != ertFlow_Intermediate) return;
    const QVector<float> values = record.Values();
    // This one test covers all three reads below only as long as the pressure index is the highest
    // of them.
    if (values.size() <= eriFLOW_INT_PRESSURE) return;
    auto text = [&](int index, const char* pattern) {
        return QLatin1Char(' ') +
               tavra::FormatPattern(static_cast<double>(values.at(index)), QLatin1String(pattern));
    };
    MControlLayout::SetText(l_->lblMeanFlow, text(eriFLOW_INT_MEANFLOW, "# ##0.00"));
    MControlLayout::SetText(l_->lblCumulativeVol, text(eriFLOW_INT_CUMULATIVEVOL, "# ##0.000"));
    MControlLayout::SetText(l_->lblPressure, text(eriFLOW_INT_PRESSURE, "# ##0.00"));
    // Every intermediate record is one second of the test.
    UpdateTimes(true);
}

// The pressure unit is not known at construction, so its text and accessible name are set here.
// Only the displayed text gets the trailing space.
void XTempResultsFlow::Initialize(const QString& pressureUnitName) {
    MControlLayout::SetText(l_->lblPressureUnit, pressureUnitName + QLatin1Char(' '));
    l_->lblPressureUnit->setAccessibleName(pressureUnitName);
}

// This and the following getters read the labels back, so they return the text as formatted for
// display, not the stored numbers.
QString XTempResultsFlow::ElapsedText() const {
    return l_->lblTimeElapsed->text();
}
QString XTempResultsFlow::RemainingText() const {
    return l_->lblTimeRemaining->text();
}
QString XTempResultsFlow::MeanFlowText() const {
    return l_->lblMeanFlow->text();
}
QString XTempResultsFlow::CumulativeVolumeText() const {
    return l_->lblCumulativeVol->text();
}
QString XTempResultsFlow::PressureText() const {
    return l_->lblPressure->text();
}
QString XTempResultsFlow::PressureUnitText() const {
    return l_->lblPressureUnit->text();
}

bool XTempResultsFlow::FramesShown() const {
    // One frame stands for all three, since resizeEvent switches them together. Asking isHidden
    // instead of isVisible gives the right answer even while the panel itself is not on screen.
    return !l_->shpValueFrame[0]->isHidden();
}

void XTempResultsFlow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    tavra::IgnoreErrors([this] {
        // A narrow panel shows the bare values.
        const bool fits = kFrameLeft + kFrameWidth < MControlLayout::Twips(width(), this);
        // The comparison is strict: a panel of exactly 4260 twips counts as narrow.
        for (QFrame* frame : l_->shpValueFrame)
            frame->setVisible(fits);
        // The units go with the frames, while the values keep their place and margin.
        for (QLabel* unit : {l_->lblMeanFlowUnit, l_->lblCumVolUnit, l_->lblPressureUnit})
            unit->setVisible(fits);
        SetTimeBorder(l_->lblTimeElapsed, fits);
        SetTimeBorder(l_->lblTimeRemaining, fits);
    });
}

}  // namespace dravo
