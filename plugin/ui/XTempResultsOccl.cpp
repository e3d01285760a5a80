/*
 * Lays out a small dark panel by hand in twips and fills it from analyser records. DisplayResults
 * picks the values by result type and turns them into text; a pressure then goes through
 * showPressure, which keeps it clear of the unit drawn in the same box. Initialize sets that unit
 * and lays the pressure out again, so it may come before or after the first record. The labels
 * themselves hold the state, and the text getters read it back from them.
 */
#include "XTempResultsOccl.h"
#include "PlugInText.h"

#include "CDravoResult.h"
#include "MControlLayout.h"
#include "MLanguageID.h"
#include "MUtils.h"
#include "tavra/Host.h"
#include "tavra/Platform.h"

#include <QFontMetrics>
#include <QLabel>

namespace dravo {

namespace {

// Constructed during static initialisation, before any panel is asked for. The factory passes no
// parent, so no Qt parent owns the new panel until one is set.
const tavra::ClassRegistration xTempResultsOcclRegistration(QStringLiteral("NordalDravo.XTempResultsOccl"),
                                                            [] { return new XTempResultsOccl(); });

namespace L = MLanguageID;
using MControlLayout::TwipsRect;

const QColor kLightCyan(128, 255, 255);
const QColor kWhite(255, 255, 255);

}  // namespace

XTempResultsOccl::XTempResultsOccl(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("XTempResultsOccl"));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(64, 64, 64));
    palette.setColor(QPalette::WindowText, kWhite);
    palette.setColor(QPalette::Light, QColor(128, 128, 128));
    palette.setColor(QPalette::Dark, QColor(32, 32, 32));
    setPalette(palette);
    setAutoFillBackground(true);

    // Positions and sizes are in twips. Each label is a child of the panel, so Qt deletes it
    // together with the panel and findChildren below finds it.
    auto label = [&](const char* name, const QString& text, int left, int top, int width, int height,
                     double points, const QColor& colour, Qt::Alignment align, bool border) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QLatin1String(name));
        MControlLayout::SetDesignFont(l, points, true);
        l->setAlignment(align | Qt::AlignVCenter);
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, colour);
        l->setPalette(p);
        if (border) l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        l->setGeometry(TwipsRect(this, left, top, width, height));
        return l;
    };
    QLabel* lbl1 = label("lbl1", QLatin1String(L::kTimeElapsed), 120, 195, 1935, 255, 9.75, kLightCyan,
                         Qt::AlignLeft, false);
    lblTimeElapsed_ = label("lblTimeElapsed", QStringLiteral("00:00:00"), 120, 480, 2100, 390, 14.25,
                            kLightCyan, Qt::AlignHCenter, true);
    QLabel* lbl5 = label("lbl5", QLatin1String(L::kOcclusionPressureCaption), 120, 1035, 1935, 255, 9.75,
                         kWhite, Qt::AlignLeft, false);
    // The value and its unit share one box: the unit on the right, the value ending a gap before it.
    lblPressure_ = label("lblPressure", {}, 120, 1320, 2100, 390, 14.25, kWhite, Qt::AlignRight, true);
    // Same rectangle as the value label. Created later, it lies on top, and as a QLabel does not
    // fill its background by default, the value beneath stays visible.
    lblPressureUnit_ =
        label("lblPressureUnit", {}, 120, 1320, 2100, 390, 14.25, kWhite, Qt::AlignRight, true);

    // Translation has to come before the accessible names: those are copied from the caption texts
    // of lbl1 and lbl5 as they stand at that moment.
    tavra::host().language().TranslateCaptions(this, Module());
    for (QLabel* l : findChildren<QLabel*>())
        MControlLayout::SetText(l, l->text());

    lbl1->setAccessibleName(lbl1->text());
    lbl5->setAccessibleName(lbl5->text());
    MControlLayout::SpeakAs(lblTimeElapsed_, lbl1->text());
    MControlLayout::SpeakAs(lblPressure_, lbl5->text());
    setAccessibleName(tavra::GetText(Module(), QLatin1String(L::kOcclusionTest)));

    // With 15 twips to the pixel (96 dpi) this is 156 by 173 pixels.
    resize(TwipsRect(this, 0, 0, 2340, 2595).size());
    // Laid out by hand, the panel has no size hint of its own: a layout must still give it its height.
    setMinimumHeight(height());
}

void XTempResultsOccl::showPressure(const QString& text) {
    // The value and the unit share one box: the value gets what the unit and a gap leave, and ends
    // there, so that value and unit never run together ("211.60 mmHg", not "211.60mmHg").
    const int unit = QFontMetrics(lblPressureUnit_->font()).horizontalAdvance(lblPressureUnit_->text());
    const int gap = MControlLayout::Px(150, this);
    // The margin must be set before contentsRect is read below, because that width is what the
    // value may fill. With a unit 40 pixels wide and a gap of 10, the right-aligned value ends 50
    // pixels before the inner edge of the frame.
    lblPressure_->setContentsMargins(0, 0, unit + gap, 0);
    MControlLayout::SetText(lblPressure_, text, lblPressure_->contentsRect().width());
}

// A record with too few values for its type returns early and leaves the last shown texts
// standing.
void XTempResultsOccl::DisplayResults(const CDravoResult& record) {
    const QVector<float> values = record.Values();
    // Does no range check of its own: the size tests in the switch must run before it is called.
    auto text = [&](int index) {
        return QLatin1Char(' ') +
               tavra::FormatPattern(static_cast<double>(values.at(index)), QStringLiteral("0.00"));
    };
    switch (record.ResultType()) {
        case ertOccl_Intermediate:
            if (values.size() <= eriOCCL_INT_PRESSURE) return;
            // The analyser's own clock: this panel counts nothing itself.
            MControlLayout::SetText(
                lblTimeElapsed_,
                QLatin1Char(' ') + MUtils::FormatSeconds(static_cast<int>(tavra::RoundHalfEvenToInt(
                                       static_cast<double>(values.at(eriOCCL_INT_TIME))))));
            showPressure(text(eriOCCL_INT_PRESSURE));
            break;
        // The final record updates the pressure alone, so the elapsed time stays at that of the
        // last intermediate record.
        case ertOccl:
            if (values.size() <= eriOCCL_STOPPRESSURE_ACTUAL) return;
            showPressure(text(eriOCCL_STOPPRESSURE_ACTUAL));
            break;
        default:
            break;
    }
}

void XTempResultsOccl::Initialize(const QString& pressureUnitName) {
    // The trailing blank keeps the unit off the frame and counts in the width showPressure
    // measures. The accessible name is set without it.
    MControlLayout::SetText(lblPressureUnit_, pressureUnitName + QLatin1Char(' '));
    lblPressureUnit_->setAccessibleName(pressureUnitName);
    // A new unit may be wider or narrower than the old one, so the value's margin has to be worked
    // out again.
    showPressure(lblPressure_->text());
}

QString XTempResultsOccl::ElapsedText() const {
    return lblTimeElapsed_->text();
}
QString XTempResultsOccl::PressureText() const {
    return lblPressure_->text();
}
QString XTempResultsOccl::PressureUnitText() const {
    return lblPressureUnit_->text();
}

}  // namespace dravo
