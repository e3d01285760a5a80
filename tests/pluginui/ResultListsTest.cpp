/*
 * Runs the result lists and detail views of the flow and occlusion tests on results parsed from
 * record strings, and compares the cell texts, colours and widths that come out. The element
 * structs tie a fake test element, its limits and its result together; most list tests initialize
 * a list with the element, show it the result, and then read cells or select a limit standard. A
 * measurement is changed through its shared pointer, and the list is expected to reflect that
 * after the next ShowTestResult. The detail view tests start from the result, which creates its
 * own dialog, and check what check boxes, keys and host events write back to it.
 */
#include "CConfigFlow.h"
#include "CConfigOcclusion.h"
#include "CDynamicArray.h"
#include "CLimitData.h"
#include "CResultFlow.h"
#include "CResultOcclusion.h"
#include "FDialogWrapper.h"
#include "PluginUiTestSupport.h"
#include "XDetailedResultFlow.h"
#include "XDetailedResultOccl.h"
#include "XGraph.h"
#include "XResultFlow.h"
#include "XResultOcclusion.h"

#include "tavra/TestGuide.h"
#include "tavra/XmlDocument.h"
#include "tavra/XmlElement.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTreeWidget>

#include <QTest>

using namespace dravo;
using namespace dravo::test;

namespace {

// A test element of one kind with its default limit standard "Default" and a result.
template <class Result>
struct Element {
    std::shared_ptr<FakeElement> element = std::make_shared<FakeElement>();
    std::shared_ptr<CLimitData> limits = std::make_shared<CLimitData>();
    std::shared_ptr<Result> result = std::make_shared<Result>();

    // Runs before the body of the derived constructor, so the test ID, limits, result and owner
    // are in place when that body creates the default standard.
    explicit Element(int testID) {
        element->testID = testID;
        element->limits = limits;
        element->result = result;
        limits->SetOwner(element);
    }
    // Looks the measurement up by key in the live result and returns it shared, so a SetStatus or
    // SetValue on it changes what the next ShowTestResult displays.
    std::shared_ptr<CMeasurement> Measurement(const char* key) const {
        return FindMeasurement(result->Measurements(), QLatin1String(key));
    }
};

// The 10 passed to ResetResult is the set rate that the list shows as 10.00 ml/h. From the record,
// FA10.2 becomes the MEFR value 10.20 ml/h and V0.37 the CVOL value 0.370 ml.
struct FlowElement : Element<CResultFlow> {
    FlowElement() : Element(MUtils::kFlowTest) {
        element->config = std::make_shared<CConfigFlow>();
        limits->CreateStandard(QStringLiteral("Default"), QStringLiteral("Default limits"));
        result->ResetResult(10);
        result->ApplyRecord(Record("FRN1F10.1FX11.0FN9.0FA10.2V0.37P12.5"));
    }
};

// Keeps its configuration under the concrete type as well, because a test hands it to a view
// directly. The member is constructed after the Element base, so it can only be used from this
// constructor's body on.
struct OcclusionElement : Element<CResultOcclusion> {
    std::shared_ptr<CConfigOcclusion> config = std::make_shared<CConfigOcclusion>();
    OcclusionElement() : Element(MUtils::kOcclusionTest) {
        config->SetPressureUnit(1);
        element->config = config;
        limits->CreateStandard(QStringLiteral("Default"), QString());
        // Takes a bare pointer; the member and the element both hold the configuration for as long
        // as this struct lives.
        result->InitMeasurements(config.get());
        // Two tests; the series' maxima and means are those of the two.
        result->ApplyRecord(Record("ORN1P310PX310PA310T40TX40TA40V0.6VX0.6VA0.6PS25PSX25PSA25"));
        // This record brings the series figures ready-made: PA305 is (310 + 300) / 2, TA57.5 is
        // (40 + 75) / 2, VA0.55 is (0.6 + 0.5) / 2 and PSA22.5 is (25 + 20) / 2. The plain P, T, V
        // and PS values belong to the second test alone.
        result->ApplyRecord(Record("ORN2P300PX310PA305T75TX75TA57.5V0.5VX0.6VA0.55PS20PSX25PSA22.5"));
    }
};

// Expected texts are put together with the separator of the default locale, so the tests also pass
// where numbers are written with a comma.
QString Dp() {
    return QLocale().decimalPoint();
}

}  // namespace

class ResultLists : public HostFixture {};

// Follows one list through its life: filled from a first record, updated by a second one without
// gaining rows, cleared, and initialized again.
TEST_F(ResultLists, FlowListShowsOneRowPerMeasurementAndUpdatesItInPlace) {
    FlowElement flow;
    XResultFlow list;
    list.Initialize(flow.element);
    list.ShowTestResult(flow.result);
    ASSERT_EQ(list.RowCount(), 5);
    EXPECT_EQ(list.RowOf(QStringLiteral("MEFR")), 0);
    EXPECT_EQ(list.Cell(QStringLiteral("MEFR"), {}), "Mean flow");
    EXPECT_EQ(list.Cell(QStringLiteral("MEFR"), QStringLiteral("pre")), "10" + Dp() + "00 ml/h");
    EXPECT_EQ(list.Cell(QStringLiteral("MEFR"), QStringLiteral("val")), "10" + Dp() + "20 ml/h");
    EXPECT_EQ(list.Cell(QStringLiteral("CVOL"), QStringLiteral("pre")), " ");  // no preset
    // The volume has three decimals in this list, the flow rates two.
    EXPECT_EQ(list.Cell(QStringLiteral("CVOL"), QStringLiteral("val")), "0" + Dp() + "370 ml");
    // An empty cell reads as one blank, not as an empty string. The limit cells stay blank until a
    // standard is selected.
    EXPECT_EQ(list.Cell(QStringLiteral("MEFR"), QStringLiteral("hi")), " ");

    flow.result->ApplyRecord(Record("FRN2F10.1FX11.0FN9.0FA9.8V0.4P12.5"));
    list.ShowTestResult(flow.result);
    EXPECT_EQ(list.RowCount(), 5);
    EXPECT_EQ(list.Cell(QStringLiteral("MEFR"), QStringLiteral("val")), "9" + Dp() + "80 ml/h");

    // Clearing blanks the measured values only; the rows and their presets stay.
    list.ClearValues();
    EXPECT_EQ(list.Cell(QStringLiteral("MEFR"), QStringLiteral("val")), " ");
    EXPECT_EQ(list.Cell(QStringLiteral("MEFR"), QStringLiteral("pre")), "10" + Dp() + "00 ml/h");

    // Initializing drops the rows even when the element is the same one as before.
    list.Initialize(flow.element);
    EXPECT_EQ(list.RowCount(), 0);
}

// With the flag, a limit is the preset plus or minus its percentage, in ml/h: 10 plus 5 % of 10
// gives 10.50. Without it, the cells show the bare signed percentage and no unit. Both cases run
// on the same list, so the second also proves that a new selection replaces the limits of the
// first.
TEST_F(ResultLists, FlowLimitsComeFromTheSelectedStandardAroundThePresetOnlyWithTheFlag) {
    FlowElement flow;
    XResultFlow list;
    list.Initialize(flow.element);
    list.ShowTestResult(flow.result);
    const struct {
        bool relative;
        const char *meanHigh, *meanLow, *minLow, *maxHigh;
    } cases[] = {
        // Mean flow within 5 %, instant flow within 25 % of the set rate (10 ml/h).
        {true, "10.50 ml/h", "9.50 ml/h", "7.50 ml/h", "12.50 ml/h"},
        {false, "5.00", "-5.00", "-25.00", "25.00"},
    };
    for (const auto& c : cases) {
        list.SelectStandard(QStringLiteral("Default"), QStringLiteral("Default limits"), c.relative);
        // The locale's separator is turned into a point so that the table can hold plain literals.
        // The auto return type yields a QString by value, although replace returns a reference
        // into the temporary that Cell gave back.
        auto cell = [&](const char* key, const char* column) {
            return list.Cell(QLatin1String(key), QLatin1String(column)).replace(Dp(), QStringLiteral("."));
        };
        EXPECT_EQ(cell("MEFR", "hi"), c.meanHigh) << c.relative;
        EXPECT_EQ(cell("MEFR", "lo"), c.meanLow) << c.relative;
        EXPECT_EQ(cell("MIFR", "lo"), c.minLow) << c.relative;
        EXPECT_EQ(cell("MIFR", "hi"), " ") << c.relative;  // the instant-flow minimum has no upper bound
        EXPECT_EQ(cell("MAFR", "hi"), c.maxHigh) << c.relative;
        EXPECT_EQ(cell("CVOL", "hi"), " ") << c.relative;
    }
    list.resize(600, 160);
    SaveScreenshot(list, QStringLiteral("flow-list"));
    const QTreeWidgetItem* mean = list.List()->topLevelItem(list.RowOf(QStringLiteral("MEFR")));
    // Columns 3 and 4 carry the description of the selected standard as their tool tip.
    EXPECT_EQ(mean->toolTip(3), "Default limits");
    EXPECT_EQ(mean->toolTip(4), "Default limits");

    // A standard that is not there leaves the limits as they are.
    list.SelectStandard(QStringLiteral("Other"), {}, true);
    // 5.00 is left over from the last case of the loop, selected without the flag; had the failed
    // selection taken effect, the flag passed with it would have changed this text.
    EXPECT_EQ(list.Cell(QStringLiteral("MEFR"), QStringLiteral("hi")), "5" + Dp() + "00");
}

TEST_F(ResultLists, OcclusionListShowsCurrentMaximumAndAverageInTheirUnit) {
    OcclusionElement occlusion;
    XResultOcclusion list;
    list.Initialize(occlusion.element);
    list.ShowTestResult(occlusion.result);
    // Showing the same result a second time must update the rows, not add them again; the row
    // count below would reveal duplicates.
    list.ShowTestResult(occlusion.result);
    EXPECT_EQ(list.RowCount(), occlusion.result->MeasurementCount());
    // The figures come from the second record. Times are turned from seconds into hh:mm:ss, so 75
    // becomes 00:01:15 and the mean of 57.5 becomes 00:00:58; pressures and volumes get two
    // decimals.
    const struct {
        const char *key, *cur, *max, *avg, *unit;
    } cases[] = {
        {"ALTI", "00:01:15", "00:01:15", "00:00:58", "hh:mm:ss"},
        {"ALPR", "300.00", "310.00", "305.00", "mmHg"},
        {"BOLU", "0.50", "0.60", "0.55", "ml"},
        {"STPR", "20.00", "25.00", "22.50", "mmHg"},
    };
    for (const auto& c : cases) {
        auto cell = [&](const char* column) {
            return list.Cell(QLatin1String(c.key), QLatin1String(column)).replace(Dp(), QStringLiteral("."));
        };
        EXPECT_EQ(cell("cur"), c.cur) << c.key;
        EXPECT_EQ(cell("max"), c.max) << c.key;
        EXPECT_EQ(cell("avg"), c.avg) << c.key;
        EXPECT_EQ(cell("uni"), c.unit) << c.key;
        // No standard has been selected at this point, so there is no limit to show.
        EXPECT_EQ(cell("hi"), " ") << c.key;
    }
    // Limits and a changed status are applied before the screenshot is taken, so the saved picture
    // includes both.
    list.SelectStandard(QStringLiteral("Default"), {}, true);
    occlusion.Measurement("ALTI")->SetStatus(2);
    list.ShowTestResult(occlusion.result);
    list.resize(600, 160);
    SaveScreenshot(list, QStringLiteral("occlusion-list"));
    // Performed tests: a count without unit, maximum or average.
    EXPECT_EQ(list.Cell(QStringLiteral("TENO"), QStringLiteral("cur")), "2");
    EXPECT_EQ(list.Cell(QStringLiteral("TENO"), QStringLiteral("max")), " ");
    EXPECT_EQ(list.Cell(QStringLiteral("TENO"), QStringLiteral("uni")), " ");

    // The alarm time's current value goes to whole seconds, halves to even.
    occlusion.Measurement("ALTI")->SetValue(74.5f);
    // 74.5 lies midway between 74 and 75, and the even 74 wins; rounding halves up would give
    // 00:01:15.
    list.ShowTestResult(occlusion.result);
    EXPECT_EQ(list.Cell(QStringLiteral("ALTI"), QStringLiteral("cur")), "00:01:14");

    // As in the flow list, only the current reading is blanked; the maximum of the series remains.
    list.ClearValues();
    EXPECT_EQ(list.Cell(QStringLiteral("ALPR"), QStringLiteral("cur")), " ");
    EXPECT_EQ(list.Cell(QStringLiteral("ALPR"), QStringLiteral("max")), "310" + Dp() + "00");
}

// Hiding comes before the selection here, so the limits have to be written into columns that are
// already hidden.
TEST_F(ResultLists, HiddenOcclusionLimitColumnsAreStillFilled) {
    OcclusionElement occlusion;
    XResultOcclusion list;
    list.Initialize(occlusion.element);
    list.ShowTestResult(occlusion.result);
    list.HideLimitCols();
    list.SelectStandard(QStringLiteral("Default"), {}, false);
    // QHeaderView reports a size of 0 for a hidden section, which is how the two limit columns, 5
    // and 6, are recognised. Column 1 serves as the counter-check that the others kept their
    // width.
    QHeaderView* header = list.List()->header();
    for (int column : {5, 6})
        EXPECT_EQ(header->sectionSize(column), 0) << column;
    EXPECT_GT(header->sectionSize(1), 0);
    EXPECT_EQ(list.Cell(QStringLiteral("ALTI"), QStringLiteral("hi")), "01:00:00");
    // The alarm time has an upper limit only.
    EXPECT_EQ(list.Cell(QStringLiteral("ALTI"), QStringLiteral("lo")), " ");
}

TEST_F(ResultLists, AFailedRowIsDarkRedAndBoldUntilItsStatusChanges) {
    FlowElement flow;
    XResultFlow list;
    list.Initialize(flow.element);
    list.ShowTestResult(flow.result);
    // This pointer is used again after each later ShowTestResult, so the test depends on rows
    // being updated in place; a list that rebuilt its rows would leave it dangling.
    const QTreeWidgetItem* row = list.List()->topLevelItem(list.RowOf(QStringLiteral("MEFR")));
    // The normal text colour is read from the palette because it depends on the style and theme
    // the test runs under.
    const QColor text = list.List()->palette().color(QPalette::Text);
    EXPECT_FALSE(list.RowIsFailed(QStringLiteral("MEFR")));

    flow.Measurement("MEFR")->SetStatus(2);
    list.ShowTestResult(flow.result);
    EXPECT_TRUE(list.RowIsFailed(QStringLiteral("MEFR")));
    EXPECT_FALSE(list.RowIsFailed(QStringLiteral("CVOL")));
    // A QTreeWidgetItem stores colour and font per column, so a row is marked as a whole only if
    // every column was set.
    for (int column = 0; column < list.List()->columnCount(); ++column) {
        EXPECT_EQ(row->foreground(column).color(), QColor(128, 0, 0)) << column;
        EXPECT_TRUE(row->font(column).bold()) << column;
    }

    // Going back to status 1 must remove both marks, colour and bold, not just the failed flag.
    flow.Measurement("MEFR")->SetStatus(1);
    list.ShowTestResult(flow.result);
    EXPECT_FALSE(list.RowIsFailed(QStringLiteral("MEFR")));
    for (int column = 0; column < list.List()->columnCount(); ++column) {
        EXPECT_EQ(row->foreground(column).color(), text) << column;
        EXPECT_FALSE(row->font(column).bold()) << column;
    }
}

// Values change with every analyser line; the columns are laid out again only when a text grew
// wider, and then every text fits: a long value, and the same row made bold when it fails.
TEST_F(ResultLists, AValueThatGrowsWiderWidensItsColumn) {
    FlowElement flow;
    XResultFlow list;
    list.Initialize(flow.element);
    list.ShowTestResult(flow.result);
    // Index of the last column, which the loop below includes by using <=.
    const int val = list.List()->headerItem()->columnCount() - 1;
    // Measures each text in the font of its own cell, so bold text counts with its greater width.
    // Only the bare text is compared with the column; margins are not added.
    const auto fits = [&] {
        for (int i = 0; i < list.List()->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* row = list.List()->topLevelItem(i);
            for (int c = 0; c <= val; ++c) {
                if (QFontMetrics(row->font(c)).horizontalAdvance(row->text(c)) > list.List()->columnWidth(c))
                    return false;
            }
        }
        return true;
    };
    ASSERT_TRUE(fits());
    // A much longer mean flow and volume than the columns were laid out for. Only the width is
    // checked, not the digits.
    flow.result->ApplyRecord(Record("FRN2F10.1FX11.0FN9.0FA98765432.125V98765.4321P12.5"));
    list.ShowTestResult(flow.result);
    EXPECT_TRUE(fits()) << list.Cell(QStringLiteral("MEFR"), QStringLiteral("val")).toStdString();
    // The value text stays the same here and only the bold font makes it wider, so a check that
    // compared texts alone would miss the need for a new layout.
    flow.Measurement("MEFR")->SetStatus(2);
    list.ShowTestResult(flow.result);
    EXPECT_TRUE(list.RowIsFailed(QStringLiteral("MEFR")));
    EXPECT_TRUE(fits()) << "bold";
}

TEST_F(ResultLists, AMousePressOnTheListIsReportedForContextMenus) {
    XResultOcclusion list;
    list.resize(500, 200);
    list.show();
    // Holds the arguments of one MouseDown signal, so that the number of signals and their
    // contents can be checked separately.
    struct Press {
        int button = 0, shift = 0;
        float x = 0, y = 0;
    };
    QList<Press> presses;
    QObject::connect(&list, &XResultOcclusion::MouseDown, &list,
                     [&](int button, int shift, float x, float y) {
                         presses.append({button, shift, x, y});
                     });
    // Item views receive mouse events on their viewport, so the press is sent there and not to the
    // control.
    QWidget* viewport = list.List()->viewport();
    const QPointF at(20, 10);
    QMouseEvent press(QEvent::MouseButtonPress, at, viewport->mapToGlobal(at), Qt::RightButton,
                      Qt::RightButton, Qt::ControlModifier);
    // sendEvent delivers the event before it returns and does not take ownership, so the event may
    // live on the stack and the recorded presses can be read straight away.
    QCoreApplication::sendEvent(viewport, &press);
    ASSERT_EQ(presses.size(), 1);
    // The right button is reported as 2, and the Ctrl key as 2 in the shift argument.
    EXPECT_EQ(presses[0].button, 2);
    EXPECT_EQ(presses[0].shift, 2);
    // The signal gives the position within the whole control, so the offset of the viewport inside
    // it has to be added to (20, 10).
    const QPoint inControl = viewport->mapTo(&list, QPoint(20, 10));
    EXPECT_FLOAT_EQ(presses[0].x, static_cast<float>(inControl.x()));
    EXPECT_FLOAT_EQ(presses[0].y, static_cast<float>(inControl.y()));
}

// The result creates the dialog and the dialog holds the view, so list and comment are read from
// the control without the test filling them.
TEST_F(ResultLists, OcclusionDetailViewShowsTheResultWithoutLimitsAndItsComment) {
    OcclusionElement occlusion;
    occlusion.result->SetComment(QStringLiteral("Alarm level high"));
    const auto dialog = std::dynamic_pointer_cast<FDialogWrapper>(occlusion.result->CreateDialog());
    ASSERT_TRUE(dialog);
    // qobject_cast gives null for a control of another class, which the next assertion catches.
    auto* view = qobject_cast<XDetailedResultOccl*>(dialog->Control());
    ASSERT_TRUE(view);
    EXPECT_EQ(view->ResultList()->RowCount(), occlusion.result->MeasurementCount());
    EXPECT_EQ(view->ResultList()->Cell(QStringLiteral("ALPR"), QStringLiteral("max")).replace(Dp(), "."),
              "310.00");
    for (int column : {5, 6})
        EXPECT_EQ(view->ResultList()->List()->header()->sectionSize(column), 0) << column;
    EXPECT_EQ(view->Comment()->toPlainText(), "Alarm level high");
    EXPECT_TRUE(view->Comment()->isReadOnly());

    // Read-only: no call-back is kept, nothing locks it.
    dialog->SetCallBack(std::make_shared<tavra::CallBack>());
    EXPECT_EQ(dialog->CallBack(), nullptr);
    dialog->SetLocked(true);
    EXPECT_FALSE(dialog->Locked());

    // Anything but a result leaves it empty.
    XDetailedResultOccl empty;
    // The variant holds a valid pointer to a configuration, so this tests the wrong kind of object
    // and not a null one.
    empty.Initialize(QVariant::fromValue(std::shared_ptr<tavra::IConfigData>(occlusion.config)));
    EXPECT_EQ(empty.ResultList()->RowCount(), 0);
    EXPECT_TRUE(empty.Comment()->toPlainText().isEmpty());
}

// Works through three results, from one with nothing to show to one with samples and comment, and
// then uses the last for check boxes, keyboard and host events.
TEST_F(ResultLists, FlowDetailViewOffersWhatTheResultHolds) {
    // The fatal ASSERT macros need a function returning void; this lambda returns the dialog and
    // therefore uses EXPECT.
    const auto open = [](const std::shared_ptr<CResultFlow>& result) {
        auto dialog = std::dynamic_pointer_cast<FDialogWrapper>(result->CreateDialog());
        EXPECT_TRUE(dialog);
        return dialog;
    };
    const auto view = [](const std::shared_ptr<FDialogWrapper>& dialog) {
        return qobject_cast<XDetailedResultFlow*>(dialog->Control());
    };

    // One sample and no comment: nothing to show.
    FlowElement bare;
    auto d1 = open(bare.result);
    ASSERT_TRUE(view(d1));
    EXPECT_TRUE(view(d1)->Menu()->isHidden());
    EXPECT_TRUE(view(d1)->Graph()->isHidden());
    EXPECT_TRUE(view(d1)->Comment()->isHidden());

    // A comment but no samples: only the comment.
    FlowElement commented;
    commented.result->SetComment(QStringLiteral("Set serviced"));
    auto d2 = open(commented.result);
    EXPECT_EQ(view(d2)->Menu()->topLevelItemCount(), 1);
    ASSERT_TRUE(view(d2)->Entry("cmt"));
    EXPECT_EQ(view(d2)->Comment()->toPlainText(), "Set serviced");
    EXPECT_TRUE(view(d2)->Graph()->isHidden());
    view(d2)->ClickEntry("cmt");  // no flow data: nothing further happens

    // Samples and a comment: both graphs and the comment; the report flags follow the check boxes.
    FlowElement full;
    // Adds records 2 to 9 to the first one from the constructor, with flows from 10.2 to 10.9. The
    // temporary byte array behind constData lives until the end of the full expression, long
    // enough for Record to read it.
    for (int i = 2; i <= 9; ++i)
        full.result->ApplyRecord(Record(QStringLiteral("FRN%1F10.%2FX11.0FN9.0FA10.2V0.37P12.5")
                                            .arg(i)
                                            .arg(i % 10)
                                            .toLatin1()
                                            .constData()));
    full.result->SetComment(QStringLiteral("Checked"));
    ASSERT_GT(full.result->FlowData()->Count(), 1);
    auto d3 = open(full.result);
    auto* v = view(d3);
    int changes = 0;
    auto callBack = std::make_shared<tavra::CallBack>();
    // The comparison adds 1 for a Change event and 0 for any other, so the counter ignores the
    // rest of the traffic.
    QObject::connect(callBack.get(), &tavra::CallBack::ReceivedEvent,
                     [&](const QString& name, const QVariantList&) { changes += name == "Change"; });
    d3->SetCallBack(callBack);
    // Two graph entries and the comment, in the order flc, trc, cmt that the keyboard steps below
    // rely on.
    ASSERT_EQ(v->Menu()->topLevelItemCount(), 3);
    EXPECT_EQ(v->Entry("flc")->text(0), "Flow vs Time");
    EXPECT_EQ(v->Entry("trc")->text(0), "Trumpet Curve");
    EXPECT_EQ(v->FrontView(), v->Graph());
    EXPECT_EQ(changes, 0);  // filling the menu reports nothing

    // Setting the state from code goes the same way as a click: the choice is written to the flow
    // data and one Change event is raised.
    v->Entry("trc")->setCheckState(0, Qt::Unchecked);
    EXPECT_FALSE(full.result->FlowData()->TrumpetCurveOnReport());
    EXPECT_EQ(changes, 1);
    // The stored result carries the choice.
    tavra::XmlDocument document;
    const tavra::XmlElement flags = full.result->Save(document)
                                        .FindChildElement(QStringLiteral("WaveformData"))
                                        .FindChildElement(QStringLiteral("IncludeInReport"));
    EXPECT_EQ(flags.GetAttribute(QStringLiteral("Trumpet")), "False");
    EXPECT_EQ(flags.GetAttribute(QStringLiteral("Flow")), "True");
    // The box springs back to checked, and because nothing changed no event is raised.
    v->Entry("cmt")->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(v->Entry("cmt")->checkState(0), Qt::Checked);  // the comment always goes with it
    EXPECT_EQ(changes, 1);
    v->ClickEntry("cmt");
    EXPECT_EQ(v->FrontView(), v->Comment());
    // Both graph entries share one graph control, so FrontView cannot tell them apart; GraphType
    // does, with 0 for the flow graph and 1 for the trumpet curve.
    v->ClickEntry("trc");
    EXPECT_EQ(v->FrontView(), v->Graph());

    // By keyboard: the view follows the highlight as the arrow keys move it, and Enter shows it.
    d3->show();
    v->Menu()->setFocus();
    v->Menu()->setCurrentItem(v->Entry("flc"));
    QTest::keyClick(v->Menu(), Qt::Key_Down);
    EXPECT_EQ(v->Graph()->GraphType(), 1);  // the trumpet curve
    QTest::keyClick(v->Menu(), Qt::Key_Down);
    EXPECT_EQ(v->FrontView(), v->Comment());
    QTest::keyClick(v->Menu(), Qt::Key_Home);
    EXPECT_EQ(v->FrontView(), v->Graph());
    EXPECT_EQ(v->Graph()->GraphType(), 0);
    // ClickEntry brings the comment to the front but leaves the highlight on the graph entry that
    // Home reached, so Enter has something different to show.
    v->ClickEntry("cmt");
    QTest::keyClick(v->Menu(), Qt::Key_Return);
    EXPECT_EQ(v->FrontView(), v->Graph());

    // The host's choice of standard reaches the graph's limits; other events and unknown
    // standards change nothing.
    const QVariant element = QVariant::fromValue(std::shared_ptr<tavra::ITestElement>(full.element));
    // Without a limit missing at the start, the checks after the two ignored events would prove
    // nothing.
    ASSERT_FALSE(full.result->FlowData()->FlowLimit());
    // The arguments are the ones that work further down, so the event name alone decides that this
    // is ignored; in the next call it is the standard's name alone.
    callBack->RaiseEvent(QStringLiteral("SomethingElse"), {QStringLiteral("Default"), QString(), element});
    callBack->RaiseEvent(QStringLiteral("StandardSelectionChange"),
                         {QStringLiteral("Nonexistent"), QString(), element});
    EXPECT_FALSE(full.result->FlowData()->FlowLimit());
    callBack->RaiseEvent(QStringLiteral("StandardSelectionChange"),
                         {QStringLiteral("Default"), QString(), element});
    ASSERT_TRUE(full.result->FlowData()->FlowLimit());
    // Of the standard's limits, the graph takes the one with the key INFR.
    EXPECT_EQ(full.result->FlowData()->FlowLimit()->Key(), "INFR");
    EXPECT_EQ(changes, 1);  // not an edit of the result
}
