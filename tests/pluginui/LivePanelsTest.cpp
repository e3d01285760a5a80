#include "PluginUiTestSupport.h"
#include "XTempResultsFlow.h"
#include "XTempResultsOccl.h"

#include "tavra/Twips.h"

#include <QFrame>
#include <QLabel>
#include <QLocale>

#include <algorithm>
#include <vector>

using namespace dravo;
using namespace dravo::test;

class LivePanels : public HostFixture {};

TEST_F(LivePanels, FlowClockRunsFromMinusTheDelayToTheTestTime) {
    XTempResultsFlow panel;
    panel.InitTimeIndicators(600, 60);
    EXPECT_EQ(panel.ElapsedText(), "-00:01:00");
    EXPECT_EQ(panel.RemainingText(), "00:11:00");

    for (int i = 0; i < 60; ++i)
        panel.DisplayResults(Record("FTF10.1V0.25P12.3"));
    EXPECT_EQ(panel.ElapsedText(), "00:00:00");
    EXPECT_EQ(panel.RemainingText(), "00:10:00");

    // Interval and final records do not tick the clock; the element corrects it instead.
    panel.DisplayResults(Record("FRN12F1.5FX2.0FN1.0FA1.4V0.37P12.5"));
    EXPECT_EQ(panel.Elapsed(), 60);
    panel.AdjustTime(660);
    EXPECT_EQ(panel.ElapsedText(), "00:10:00");
    EXPECT_EQ(panel.RemainingText(), "00:00:00");

    panel.InitTimeIndicators(30, 0);
    EXPECT_EQ(panel.Elapsed(), 0);
    EXPECT_EQ(panel.ElapsedText(), "00:00:00");
    EXPECT_EQ(panel.RemainingText(), "00:00:30");
}

TEST_F(LivePanels, FlowValuesAreShownWithThousandsBlankAndTheirDecimals) {
    for (const QLocale& locale : StorageLocales()) {
        LocaleScope scope(locale);
        XTempResultsFlow panel;
        panel.DisplayResults(Record("FTF1234.5V12.3456P12.5"));
        const QString dp = locale.decimalPoint();
        EXPECT_EQ(panel.MeanFlowText(), " 1 234" + dp + "50");
        EXPECT_EQ(panel.CumulativeVolumeText(), " 12" + dp + "346");
    }

    XTempResultsFlow panel;
    panel.Initialize(QStringLiteral("mmHg"));
    EXPECT_TRUE(panel.MeanFlowText().isEmpty());  // nothing measured yet, not a zero
    const QString dp = QLocale().decimalPoint();

    panel.DisplayResults(Record("FTF1234.5V12.3456P12.5"));
    EXPECT_EQ(panel.MeanFlowText(), " 1 234" + dp + "50");
    EXPECT_EQ(panel.CumulativeVolumeText(), " 12" + dp + "346");
    EXPECT_EQ(panel.PressureText(), " 12" + dp + "50");
    EXPECT_EQ(panel.PressureUnitText(), "mmHg ");

    // A screen reader hears each value with its caption.
    EXPECT_EQ(panel.findChild<QLabel*>(QStringLiteral("lblMeanFlow"))->accessibleName(),
              "Mean Flow: " + panel.MeanFlowText().trimmed());
    EXPECT_TRUE(panel.findChild<QLabel*>(QStringLiteral("lblPressure"))->accessibleName().endsWith(": 12" + dp + "50"));

    // Records of other kinds leave the values as they are.
    panel.DisplayResults(Record("FRN12F1.5FX2.0FN1.0FA1.4V0.37P99"));
    panel.DisplayResults(Record("OTT17P312"));
    EXPECT_EQ(panel.MeanFlowText(), " 1 234" + dp + "50");
    EXPECT_EQ(panel.PressureText(), " 12" + dp + "50");
}

TEST_F(LivePanels, ANarrowFlowPanelShowsTheBareValues) {
    XTempResultsFlow panel;
    panel.show();
    auto* elapsed = panel.findChild<QLabel*>(QStringLiteral("lblTimeElapsed"));
    auto* unit = panel.findChild<QLabel*>(QStringLiteral("lblMeanFlowUnit"));
    ASSERT_TRUE(elapsed && unit);
    // The frames end at 4260 twips; 15 twips are one pixel at the offscreen platform's 96 dpi.
    ASSERT_EQ(panel.logicalDpiX(), 96);
    const struct {
        int widthTwips;
        bool wide;
    } cases[] = {{4335, true}, {4275, true}, {4260, false}, {3000, false}};
    for (const auto& c : cases) {
        panel.resize(c.widthTwips / 15, panel.height());
        EXPECT_EQ(panel.FramesShown(), c.wide) << c.widthTwips;
        EXPECT_EQ(unit->isVisible(), c.wide) << c.widthTwips;
        EXPECT_EQ(elapsed->frameShape() != QFrame::NoFrame, c.wide) << c.widthTwips;
    }
}

TEST_F(LivePanels, OcclusionPanelShowsTheAnalysersTimeAndPressure) {
    XTempResultsOccl panel;
    panel.Initialize(QStringLiteral("kPa"));
    EXPECT_EQ(panel.PressureUnitText(), "kPa ");
    const QString dp = QLocale().decimalPoint();

    const struct {
        const char* line;
        const char* elapsed;
        QString pressure;
    } cases[] = {
        {"OTT17P312", " 00:00:17", " 312" + dp + "00"},
        {"OTT16.5P1.5", " 00:00:16", " 1" + dp + "50"},  // halves to the even second
        {"OTT75.5P40", " 00:01:16", " 40" + dp + "00"},
        // A result record shows its stop pressure and keeps the time.
        {"ORN2P300PX310PA305T40TX42TA41V0.5VX0.6VA0.55PS20PSX25PSA22", " 00:01:16", " 20" + dp + "00"},
        // Flow records are not for this panel.
        {"FTF10.1V0.25P12.3", " 00:01:16", " 20" + dp + "00"},
    };
    for (const auto& c : cases) {
        panel.DisplayResults(Record(c.line));
        EXPECT_EQ(panel.ElapsedText(), c.elapsed) << c.line;
        EXPECT_EQ(panel.PressureText(), c.pressure) << c.line;
    }
}

// Value and unit share one box; however long the value, a gap stays between them as drawn.
TEST_F(LivePanels, OcclusionPressureAndItsUnitNeverRunTogether) {
    for (const char* unit : {"mmHg", "cmH2O", "kg/cm2"}) {
        SCOPED_TRACE(unit);
        XTempResultsOccl panel;
        panel.Initialize(QLatin1String(unit));
        panel.DisplayResults(Record("OTT17P211.6"));
        auto* value = panel.findChild<QLabel*>("lblPressure");
        ASSERT_TRUE(value);
        // The columns of the box where text (white) is drawn, inside its frame.
        const QImage image = panel.grab().toImage();
        const QRect box = value->geometry().adjusted(3, 3, -3, -3);
        std::vector<bool> ink;
        for (int x = box.left(); x <= box.right(); ++x) {
            bool any = false;
            for (int y = box.top(); y <= box.bottom() && !any; ++y)
                any = QColor(image.pixel(x, y)).lightness() > 200;
            ink.push_back(any);
        }
        // The widest run without text between the first and the last inked column: the gap
        // between value and unit, at least 100 twips.
        const auto first = std::find(ink.begin(), ink.end(), true);
        const auto last = std::find(ink.rbegin(), ink.rend(), true).base();
        ASSERT_LT(first, last);
        int widest = 0;
        int run = 0;
        for (auto it = first; it != last; ++it) {
            run = *it ? 0 : run + 1;
            widest = std::max(widest, run);
        }
        EXPECT_GE(widest, tavra::TwipsToPixels(100, &panel)) << panel.PressureText().toStdString();
    }
}
