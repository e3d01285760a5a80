/*
 * Tests the panel that edits the time range and the curve setting of a flow test. A helper builds
 * an array with a curve, puts the panel on it and spies on RefreshObsWnd; the tests then type,
 * click and choose units as an operator would. Range text is checked at once and marked by colour,
 * tooltip and the state of the refresh button, but it reaches the curve's range only when that
 * button is clicked. The embedded settings control works differently: its edits go straight into
 * the setting it shares with the curve.
 */
#include "CDynamicArray.h"
#include "CTrumpetCurve.h"
#include "GraphUiTestSupport.h"
#include "MGraphUtils.h"
#include "XGraphSettings.h"
#include "XTrumpetCurveSettings.h"
#include "tavra/Host.h"
#include "tavra/Twips.h"

#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace dravo;
using namespace dravo::test;

namespace {

using SettingPtr = std::shared_ptr<CTrumpetCurveSetting>;

// A flow test of 20 minutes at dT 5 with its curve on the test's own setting, and the panel on it.
struct Panel {
    // The curve works on this same object, so an edit made through the panel can be read back
    // here. The panel must be declared before the spy and the child pointers, which are
    // initialised from it.
    SettingPtr setting = OwnSetting("Mine", etu_dT, "1,2,5-10");
    std::shared_ptr<CDynamicArray> array = std::make_shared<CDynamicArray>();
    XGraphSettings panel;
    QSignalSpy refresh{&panel, &XGraphSettings::RefreshObsWnd};
    QLineEdit* range = Child<QLineEdit>(panel, "txtRange");
    // The embedded settings control has a cmdRefresh too. findChild returns the match nearest to
    // the parent, which is the panel's own button.
    QToolButton* button = Child<QToolButton>(panel, "cmdRefresh");
    QLabel* caption = Child<QLabel>(panel, "lblRange");

    Panel() {
        // One value every 5 seconds for 1200 seconds makes 240 values; the loop adds them as 10,
        // 11, 12, 10 and so on.
        array->Initialize(10.0f, 5, 1200, setting);
        for (int i = 0; i < 240; ++i)
            array->Add(10.0f + static_cast<float>(i % 3));
        panel.show();
        panel.Initialize(array);
    }
    [[nodiscard]] CTrumpetCurveRange& CurveRange() const { return array->Curve()->Range(); }
    [[nodiscard]] bool Red() const { return range->palette().color(QPalette::Text) == QColor(255, 0, 0); }
    // Goes through a real click on the caption, so it also needs the panel on screen. The enum
    // value is used as the index of the menu item, so the order of the items must follow the enum.
    // trigger() runs the item without closing the popup, hence the explicit close().
    void ChooseUnit(ETCTimeUnit unit) {
        QTest::mouseClick(caption, Qt::LeftButton);
        // A failed ASSERT returns from this function only; the calling test goes on.
        ASSERT_TRUE(panel.RangeUnitMenu()->isVisible());
        panel.RangeUnitMenu()->actions().at(unit)->trigger();
        panel.RangeUnitMenu()->close();
    }
};

}  // namespace

class GraphSettingsPanelTest : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        // The expected captions are English, and a test may have switched the host to Deutsch
        // before.
        tavra::host().language().setLanguage(QStringLiteral("English"));
    }
};

TEST_F(GraphSettingsPanelTest, InitializeShowsTheTestAndEditsTheCurvesOwnSetting) {
    Panel p;
    EXPECT_EQ(Child<QLineEdit>(p.panel, "txtdT")->text(), "5 seconds");
    EXPECT_EQ(p.caption->text(), "Range [hh:mm]:");
    EXPECT_EQ(p.panel.RangeUnit(), etu_HHMM);
    EXPECT_TRUE(p.range->text().isEmpty());
    EXPECT_TRUE(p.button->isEnabled());
    // Compares pointers: the control must hold the curve's own setting and not a copy with equal
    // values.
    EXPECT_EQ(p.panel.TrumpetCurveSettings()->Setting(), p.array->Curve()->Setting());
    EXPECT_EQ(p.refresh.count(), 0);

    // An edit in the embedded control is an edit of the very setting the curve was built from.
    Child<QLineEdit>(*p.panel.TrumpetCurveSettings(), "txtTimeSpan")->setText(QStringLiteral("2,4"));
    EXPECT_EQ(p.setting->SpansText(), "2,4");
    EXPECT_EQ(p.refresh.count(), 0);
}

TEST_F(GraphSettingsPanelTest, TheRangeIsCheckedWhileTypedAndAppliedOnlyByTheRefreshButton) {
    // Start and end count in the unit of the row, with hh:mm taken as minutes: "01:30" gives 90.
    // For refused texts the two numbers are not used.
    const struct {
        ETCTimeUnit unit;
        const char* typed;
        EParseStatus status;
        std::int32_t start, end;
    } cases[] = {
        {etu_Minutes, "10-30", epsSuccess, 10, 30},
        {etu_HHMM, "00:10 - 01:30", epsSuccess, 10, 90},
        {etu_dT, "5-20", epsSuccess, 5, 20},
        {etu_HHMM, "00:00-00:30", epsSuccess, 0, 30},
        // Empty again: the whole test feeds the curve.
        {etu_Minutes, "", epsSuccess, 0, 0},
        // Reversed, zero-length and malformed ranges are refused and change nothing.
        {etu_Minutes, "30-10", epsIllegalRange, 0, 0},
        {etu_Minutes, "10-10", epsIllegalRange, 0, 0},
        {etu_HHMM, "01:00-00:00", epsIllegalRange, 0, 0},
        {etu_Minutes, "0-20", epsSyntaxError, 0, 0},
        {etu_Minutes, "5", epsIllegalRange, 0, 0},
        {etu_Minutes, "1-2-3", epsIllegalRange, 0, 0},
        {etu_dT, "00:10-00:20", epsInvalidChar, 0, 0},
        {etu_dT, "99999999999-999999999999", epsSyntaxError, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Panel p;
        // A range applied before, which a refused text must leave alone.
        ASSERT_EQ(p.CurveRange().Parse(etu_HHMM, QStringLiteral("00:01-00:02")), epsSuccess);
        if (c.unit != p.panel.RangeUnit()) p.ChooseUnit(c.unit);
        // setText signals only a real change, and a new panel's field is already empty. Going
        // through "x" makes sure the row with the empty text is checked as well, and that a bad
        // state is cleared again by a good text.
        p.range->setText(QStringLiteral("x"));
        p.range->setText(QLatin1String(c.typed));
        EXPECT_EQ(p.button->isEnabled(), c.status == epsSuccess);
        EXPECT_EQ(p.Red(), c.status != epsSuccess);
        // Typing alone never touches the range.
        EXPECT_EQ(p.CurveRange().StartTime(), 1);
        EXPECT_EQ(p.refresh.count(), 0);

        // With a refused text the button is disabled and the click has no effect, which the else
        // branch relies on.
        QTest::mouseClick(p.button, Qt::LeftButton);
        if (c.status == epsSuccess) {
            EXPECT_EQ(p.CurveRange().StartTime(), c.start);
            EXPECT_EQ(p.CurveRange().EndTime(), c.end);
            EXPECT_EQ(p.CurveRange().Unit(), c.unit);
            ASSERT_EQ(p.refresh.count(), 1);
            // A refresh of the range carries no setting; the refresh of the embedded control hands
            // over the edited one.
            EXPECT_EQ(p.refresh.at(0).at(0).value<SettingPtr>(), nullptr);
            EXPECT_TRUE(p.range->toolTip().isEmpty());
        } else {
            // Start, end and unit still come from the "00:01-00:02" applied before the typing.
            EXPECT_EQ(p.CurveRange().StartTime(), 1);
            EXPECT_EQ(p.CurveRange().EndTime(), 2);
            EXPECT_EQ(p.CurveRange().Unit(), etu_HHMM);
            EXPECT_EQ(p.refresh.count(), 0);
            EXPECT_EQ(p.range->toolTip(), ParseStatusMessage(c.status));
        }
    }
}

TEST_F(GraphSettingsPanelTest, AnIllegalIntervalShowsTheTranslatedMessage) {
    tavra::host().language().setLanguage(QStringLiteral("Deutsch"));
    Panel p;
    p.ChooseUnit(etu_Minutes);
    p.range->setText(QStringLiteral("30-10"));
    EXPECT_EQ(p.range->toolTip(),
              "Der Text der Zeitspannen enthält ein unzulässiges Intervall. Bitte korrigieren Sie ihn und versuchen Sie es erneut.");
    EXPECT_EQ(p.caption->text(), "Bereich [Minuten]:");
}

TEST_F(GraphSettingsPanelTest, ANewRangeUnitRechecksTheTextButLeavesTheRangeAlone) {
    Panel p;
    p.range->setText(QStringLiteral("00:10 - 01:30"));
    QTest::mouseClick(p.button, Qt::LeftButton);
    ASSERT_EQ(p.CurveRange().EndTime(), 90);
    // Drops the event of the click above, so that the zero at the end speaks for the unit change
    // alone.
    p.refresh.clear();

    QTest::mouseClick(Child<QLabel>(p.panel, "imgPopup"), Qt::LeftButton);
    ASSERT_TRUE(p.panel.RangeUnitMenu()->isVisible());
    EXPECT_TRUE(p.panel.RangeUnitMenu()->actions().at(etu_HHMM)->isChecked());
    p.panel.RangeUnitMenu()->actions().at(etu_dT)->trigger();
    p.panel.RangeUnitMenu()->close();

    // ":" is not allowed in a number list.
    EXPECT_EQ(p.panel.RangeUnit(), etu_dT);
    EXPECT_EQ(p.caption->text(), "Range [dT]:");
    EXPECT_TRUE(p.Red());
    EXPECT_FALSE(p.button->isEnabled());
    EXPECT_EQ(p.range->toolTip(), ParseStatusMessage(epsInvalidChar));
    // Panel and curve now differ in their unit: the choice is applied together with the text, and
    // this text is refused.
    EXPECT_EQ(p.CurveRange().Unit(), etu_HHMM);
    EXPECT_EQ(p.refresh.count(), 0);
}

TEST_F(GraphSettingsPanelTest, TheSettingsRefreshRaisesTheEditedSettingEvenWithABadRange) {
    Panel p;
    p.range->setText(QStringLiteral("30-10"));
    ASSERT_FALSE(p.button->isEnabled());
    auto* inner = Child<QToolButton>(*p.panel.TrumpetCurveSettings(), "cmdRefresh");
    // The panel has switched on the control's refresh button, which the control hides by default.
    ASSERT_TRUE(inner->isVisibleTo(&p.panel));
    QTest::mouseClick(inner, Qt::LeftButton);
    ASSERT_EQ(p.refresh.count(), 1);
    EXPECT_EQ(p.refresh.at(0).at(0).value<SettingPtr>(), p.setting);
    EXPECT_TRUE(p.CurveRange().IsEmpty());
}

// The recalculation the event asks for runs on whatever the panel applied, without a hang or a
// crash, for an empty, a reversed or a zero-length range.
TEST_F(GraphSettingsPanelTest, RecalculationAfterTheEventCopesWithAnyAppliedRange) {
    Panel p;
    // The lambda runs inside the mouse click. It passes on a null setting here, since it is the
    // range button that gets clicked.
    QObject::connect(&p.panel, &XGraphSettings::RefreshObsWnd, &p.panel,
                     [&p](const SettingPtr& cts) { p.array->Recalculate(cts); });
    // The order matters: "" puts the range back to the whole test, and the two refused texts after
    // it leave that in place.
    for (const char* typed : {"5-20", "", "30-10", "20-20"}) {
        SCOPED_TRACE(typed);
        p.ChooseUnit(etu_dT);
        p.range->setText(QLatin1String(typed));
        QTest::mouseClick(p.button, Qt::LeftButton);
        // "1,2,5-10" stands for the windows 1, 2, 5, 6, 7, 8, 9 and 10; the range does not alter
        // their number.
        EXPECT_EQ(p.array->Curve()->WindowCount(), 8);
    }
    // Minutes beyond the end of the test.
    p.ChooseUnit(etu_Minutes);
    p.range->setText(QStringLiteral("500-900"));
    QTest::mouseClick(p.button, Qt::LeftButton);
    // The test lasts 20 minutes, yet the start is kept as typed and not cut to its length.
    EXPECT_EQ(p.CurveRange().StartTime(), 500);
}

TEST_F(GraphSettingsPanelTest, APanelBelowItsDesignHeightLeavesOutTheDtField) {
    Panel p;
    auto* dtCaption = Child<QLabel>(p.panel, "lbldT");
    // 2000 twips are too low for the dT row, so the range row moves up to the top edge; 2880 bring
    // it back.
    p.panel.resize(p.panel.width(), tavra::TwipsToPixels(2000, &p.panel));
    EXPECT_FALSE(dtCaption->isVisibleTo(&p.panel));
    EXPECT_FALSE(Child<QLineEdit>(p.panel, "txtdT")->isVisibleTo(&p.panel));
    EXPECT_EQ(p.caption->y(), 0);
    const auto* settings = p.panel.TrumpetCurveSettings();
    // QRect::bottom() is y + height - 1, so the added 1 gives the edge: the settings control
    // reaches down to the end of the panel.
    EXPECT_EQ(settings->geometry().bottom() + 1, p.panel.height());

    p.panel.resize(p.panel.width(), tavra::TwipsToPixels(2880, &p.panel));
    EXPECT_TRUE(dtCaption->isVisibleTo(&p.panel));
    EXPECT_GT(p.caption->y(), Child<QLineEdit>(p.panel, "txtdT")->geometry().bottom());

    // Far too small: nothing fails, the settings control gets no room.
    p.panel.resize(10, 10);
    EXPECT_EQ(settings->height(), 0);
}

TEST_F(GraphSettingsPanelTest, InitializeWithoutAnArrayOrCurveLeavesThePanelInert) {
    XGraphSettings panel;
    QSignalSpy refresh(&panel, &XGraphSettings::RefreshObsWnd);
    panel.Initialize(nullptr);
    // This array has not been initialised with a setting, unlike the one in the helper.
    panel.Initialize(std::make_shared<CDynamicArray>());
    QTest::mouseClick(Child<QToolButton>(panel, "cmdRefresh"), Qt::LeftButton);
    EXPECT_EQ(refresh.count(), 0);
}

// The unit pictures of the range and of the time spans are in the tab chain and open their
// menus from the keyboard, as a click does.
TEST_F(GraphSettingsPanelTest, TheUnitPicturesOpenTheirMenusFromTheKeyboard) {
    Panel p;
    auto* range = Child<QLabel>(p.panel, "imgPopup");
    EXPECT_TRUE(range->focusPolicy() & Qt::TabFocus);
    QTest::keyClick(range, Qt::Key_Space);
    EXPECT_TRUE(p.panel.RangeUnitMenu()->isVisible());
    // Closing the menu after each key makes sure that the next check sees the effect of its own
    // key.
    p.panel.RangeUnitMenu()->close();
    QTest::keyClick(range, Qt::Key_Down, Qt::AltModifier);
    EXPECT_TRUE(p.panel.RangeUnitMenu()->isVisible());
    p.panel.RangeUnitMenu()->close();
    QTest::keyClick(range, Qt::Key_A);  // other keys do nothing
    EXPECT_FALSE(p.panel.RangeUnitMenu()->isVisible());

    auto* settings = Child<XTrumpetCurveSettings>(p.panel, "xtcTCSettings");
    // The picture has the same name in both controls, so the search for the second one starts at
    // the settings control.
    auto* spans = Child<QLabel>(*settings, "imgPopup");
    EXPECT_TRUE(spans->focusPolicy() & Qt::TabFocus);
    QTest::keyClick(spans, Qt::Key_Return);
    EXPECT_TRUE(settings->UnitMenu()->isVisible());
    settings->UnitMenu()->close();
}
