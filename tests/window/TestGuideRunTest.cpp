// Flow and occlusion tests run through the test guide window, from Start to the closing action.
#include "CDravoResult.h"
#include "CDynamicArray.h"
#include "COcclResultColl.h"
#include "CResultFlow.h"
#include "CResultOcclusion.h"
#include "CTrumpetCurve.h"
#include "WindowTestSupport.h"
#include "XGraph.h"
#include "XGraphSettings.h"
#include "XTempResultsFlow.h"

#include "Chart.h"

#include <QLineEdit>
#include <QToolButton>

#include "tavra/Messages.h"

using namespace dravo;

// The flow tests all drive the guide window from code: Flow builds the element, and Perform hands
// the opened window to a lambda that presses its buttons. Checks inside the lambda look at the
// live window. Checks after Perform look at the result and the setup that the closing action left
// behind.
class FlowWindow : public WindowTest {};

TEST_F(FlowWindow, AFlowTestRunsToItsFinalRecordAndIsAccepted) {
    StartAnalyser(mtisim::Model::Dravo, 20);
    // The arguments after the first are the sampling interval, the test time and the delay, in
    // seconds. Here 30 / 5 gives the 6 samples and the final clock of 00:00:30 expected below.
    const auto element = Flow(100, 5, 30, 0);
    Perform(element, [&](FTestGuide* g) {
        EXPECT_EQ(g->Toolbar()->Mode(), tavra::tgmReady);
        g->Toolbar()->Press(tavra::tgbiStart);
        EXPECT_TRUE(g->Running());
        // A failed ASSERT returns from this lambda and not from the whole test, so the code after
        // Perform still runs. That is why the result is tested for null again there.
        ASSERT_TRUE(WaitUntil([&] { return Finished(g); }, 20000));
        // By the end of a flow test the timer is stopped and the link and the instrument are given
        // up, before the operator has decided anything. An occlusion series differs: it keeps its
        // instrument between tests.
        EXPECT_FALSE(g->ResultTimerActive());
        EXPECT_EQ(tavra::host().ports().dataLinkCount(), 0);  // the port is closed
        EXPECT_FALSE(element->Instrument());
        EXPECT_EQ(g->FlowPanel()->ElapsedText(), "00:00:30");
        EXPECT_TRUE(g->windowTitle().contains("[Dravo - SN: ")) << g->windowTitle().toStdString();
        // The list is checked first because last() must not be taken from an empty one.
        ASSERT_FALSE(tavra::host().messages().shown().isEmpty());
        const auto& done = tavra::host().messages().shown().last();
        EXPECT_EQ(done.text, "Test completed.");
        EXPECT_EQ(done.title, "tavra Dravo/mirel plug-in");
        EXPECT_EQ(done.style, 64);
        g->Toolbar()->Press(tavra::tgbiAccept);
    });
    const auto result = std::dynamic_pointer_cast<CResultFlow>(element->Result());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->FlowData()->Count(), 6);  // test time / interval
    EXPECT_EQ(result->MTIID(), 1);
    // Status 1 goes with a test that reached its end. The tests below that stop early or lose the
    // analyser expect 3 instead.
    EXPECT_EQ(result->Status(), 1);
    // Accept leaves action 0. In the tests below, Abort after a stopped test leaves 4 and a
    // confirmed Cancel leaves 2.
    EXPECT_EQ(setup->Action(), 0);
    EXPECT_EQ(setup->ResultUpdateCount(), 1);
    ASSERT_EQ(setup->Analysers().size(), 1);
    EXPECT_EQ(Count("EF"), 1);
}

// The clock is read through the record hook, which is called before the window has processed the
// record. The value set by interval 3 is therefore visible when the record after it arrives, and
// that is when it is sampled.
TEST_F(FlowWindow, EveryIntervalResultResetsTheClockToDelayPlusIntervalsTimesDt) {
    StartAnalyser(mtisim::Model::Dravo, 30);
    const auto element = Flow(100, 10, 600, 60);
    // -1 means not sampled yet. It ends the wait below once replaced, keeps later records from
    // overwriting the first reading, and makes the final comparison fail if no reading was taken.
    int checkedAt = -1;
    bool afterThird = false;
    CTestElement::OnRecord() = [&](const CTestElement&, const CDravoResult& r) {
        // Seen before the record is processed: the clock still shows what the third interval set.
        if (afterThird && checkedAt < 0) checkedAt = element->Guide()->FlowPanel()->Elapsed();
        // This check has to follow the sampling above: the record of interval 3 raises the flag
        // and the next record, of whatever type, takes the reading. In the opposite order the
        // clock would be read before interval 3 had set it. The type is tested first so that the
        // interval number is looked up in flow records alone.
        if (r.ResultType() == ertFlow && r.Values().at(eriFLOW_INTERVALNO) == 3) afterThird = true;
    };
    Perform(element, [&](FTestGuide* g) {
        g->Toolbar()->Press(tavra::tgbiStart);
        ASSERT_TRUE(WaitUntil([&] { return checkedAt >= 0; }, 20000));
        // The test would last 600 s, so it is ended as soon as the reading exists.
        g->Toolbar()->Press(tavra::tgbiStop);
        // The answer has to be queued before the click, because the question comes up while
        // ButtonClicked is at work.
        tavra::host().messages().queueAnswer(tavra::mb::AnswerYes);
        g->ButtonClicked(tavra::tgbiCancel, false);
    });
    EXPECT_EQ(checkedAt, 90);  // 60 s delay + 3 x 10 s
}

// 3600 s at one sample per 5 s would give 720 samples, so after two of them the test is far from
// its own end and Stop must be what finishes it.
TEST_F(FlowWindow, StopEndsTheTestBeforeItsFinalRecordAndKeepsTheSamples) {
    StartAnalyser(mtisim::Model::Dravo, 20);
    const auto element = Flow(100, 5, 3600, 0);
    Perform(element, [&](FTestGuide* g) {
        g->Toolbar()->Press(tavra::tgbiStart);
        ASSERT_TRUE(WaitUntil(
            [&] {
                // The result is fetched again on each poll, and the null check covers the time
                // before Start has produced one.
                const auto r = std::dynamic_pointer_cast<CResultFlow>(element->Result());
                return r && r->FlowData()->Count() >= 2;
            },
            20000));
        // For a flow test Stop takes effect within the press, so the checks that follow need no
        // wait. In the occlusion tests the window keeps running after Stop until the result
        // arrives.
        g->Toolbar()->Press(tavra::tgbiStop);
        EXPECT_FALSE(g->ResultTimerActive());
        EXPECT_FALSE(g->Running());
        EXPECT_EQ(Count("EF"), 1);
        EXPECT_EQ(g->Toolbar()->Mode(), tavra::tgmFinished);
        g->Toolbar()->Press(tavra::tgbiAbort);
    });
    const auto result = std::dynamic_pointer_cast<CResultFlow>(element->Result());
    ASSERT_TRUE(result);
    // A further sample may come in between the end of the wait and the Stop, hence at least 2 and
    // not exactly 2.
    EXPECT_GE(result->FlowData()->Count(), 2);
    EXPECT_EQ(result->Status(), 3);
    EXPECT_EQ(setup->Action(), 4);
}

// Four windows in a row: a run that is accepted, a Cancel without a run, a Cancel during a new
// run, and a Cancel after a finished run on an element that had no result before.
TEST_F(FlowWindow, CancelAsksFirstAndKeepsAResultStoredBefore) {
    StartAnalyser(mtisim::Model::Dravo, 20);
    const auto element = Flow(100, 5, 10, 0);
    Perform(element, [&](FTestGuide* g) {
        g->Toolbar()->Press(tavra::tgbiStart);
        ASSERT_TRUE(WaitUntil([&] { return Finished(g); }, 20000));
        g->Toolbar()->Press(tavra::tgbiAccept);
    });
    ASSERT_TRUE(element->Result());
    // Holding the shared pointer lets the later checks compare identity: the element must give
    // back this very object, not an equal copy.
    const auto stored = element->Result();

    // A second window: cancel not confirmed changes nothing; confirmed before any Start keeps the
    // stored result.
    Perform(element, [&](FTestGuide* g) {
        EXPECT_EQ(g->Toolbar()->Mode(), tavra::tgmFinished);  // the stored result has a status
        // The first Cancel is answered with No, so the window must stay open. The second one,
        // answered with Yes, closes it.
        tavra::host().messages().queueAnswer(tavra::mb::AnswerNo);
        g->ButtonClicked(tavra::tgbiCancel, false);
        EXPECT_TRUE(g->isVisible());
        tavra::host().messages().queueAnswer(tavra::mb::AnswerYes);
        g->ButtonClicked(tavra::tgbiCancel, false);
    });
    EXPECT_EQ(setup->Action(), 2);
    EXPECT_EQ(element->Result(), stored);

    // A new run this window started is discarded by Cancel, and the result it would have
    // replaced comes back untouched, every sample with it.
    const auto flow = std::dynamic_pointer_cast<CResultFlow>(stored);
    ASSERT_TRUE(flow && flow->FlowData());
    // The sample count and the start time are copied out now. The stored object is compared with
    // itself later, and without these copies a change made by the new run would go unnoticed.
    const int samples = flow->FlowData()->Count();
    const QString performed = stored->PerformedStart();
    Perform(element, [&](FTestGuide* g) {
        // The graph, opened on the stored samples, follows the new run's.
        for (auto* b : g->Contents()->findChildren<QToolButton*>())
            if (b->isCheckable()) {
                // One click on the first checkable button opens the graph on the stored samples.
                // Without it the check that the graph moves to the new run would have nothing to
                // start from.
                b->click();
                break;
            }
        ASSERT_EQ(g->Graph()->DataStream(), flow->FlowData());
        g->Toolbar()->Press(tavra::tgbiStart, false);
        // Cancel has to hit a test that is under way, so the script waits for the run before it
        // looks at the new result.
        ASSERT_TRUE(WaitUntil([&] { return g->Running(); }, 20000));
        const auto running = std::dynamic_pointer_cast<CResultFlow>(element->Result());
        ASSERT_TRUE(running && running != stored);  // measured into a result of its own
        // The graph must have left the stored samples for those of the running result, although it
        // was opened before Start.
        EXPECT_EQ(g->Graph()->DataStream(), running->FlowData());
        tavra::host().messages().queueAnswer(tavra::mb::AnswerYes);
        g->ButtonClicked(tavra::tgbiCancel, false);
    });
    // Cancel puts the earlier result back on the element. The same pointer, the same sample count
    // and the same start time together show that the run wrote nothing into it.
    EXPECT_EQ(element->Result(), stored);
    EXPECT_EQ(flow->FlowData()->Count(), samples);
    EXPECT_EQ(stored->PerformedStart(), performed);
    EXPECT_EQ(stored->Status(), 1);

    // A test without a result before has none after a cancelled run.
    const auto fresh = Flow(100, 5, 10, 0);
    Perform(fresh, [&](FTestGuide* g) {
        g->Toolbar()->Press(tavra::tgbiStart, false);
        // This run is allowed to finish, which shows that even a completed test is dropped by
        // Cancel as long as it has not been accepted.
        ASSERT_TRUE(WaitUntil([&] { return Finished(g); }, 20000));
        tavra::host().messages().queueAnswer(tavra::mb::AnswerYes);
        g->ButtonClicked(tavra::tgbiCancel, false);
    });
    EXPECT_FALSE(fresh->Result());
}

TEST_F(FlowWindow, TheAnalyserGoingAwayMidTestKeepsTheSamplesAndEndsTheTest) {
    StartAnalyser(mtisim::Model::Dravo, 20);
    const auto element = Flow(100, 5, 3600, 0);
    Perform(element, [&](FTestGuide* g) {
        g->Toolbar()->Press(tavra::tgbiStart);
        ASSERT_TRUE(WaitUntil(
            [&] {
                const auto r = std::dynamic_pointer_cast<CResultFlow>(element->Result());
                return r && r->FlowData()->Count() >= 2;
            },
            20000));
        // Nothing is pressed after this. The window has to notice the lost analyser by itself, end
        // the run and tell the operator in both a message and the status text.
        sim->hangUp();
        ASSERT_TRUE(WaitUntil([&] { return !g->Running(); }, 10000));
        EXPECT_FALSE(g->ResultTimerActive());
        EXPECT_FALSE(element->Instrument());
        EXPECT_TRUE(element->LinkLost());
        EXPECT_TRUE(Shown("The analyser stopped answering"));
        EXPECT_EQ(g->Toolbar()->StatusText(), "The analyser stopped answering.");
        // Accepting keeps the samples but does not turn the broken-off test into a completed one:
        // the status expected below is still 3.
        g->Toolbar()->Press(tavra::tgbiAccept);
    });
    const auto result = std::dynamic_pointer_cast<CResultFlow>(element->Result());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->Status(), 3);
    EXPECT_GE(result->FlowData()->Count(), 2);
}

TEST_F(FlowWindow, RefusedStartsAndUnitsAreToldAndNothingHangs) {
    StartAnalyser(mtisim::Model::Dravo, 20);
    // SF is answered with an error from here on, which makes Start fail with esoRefused after the
    // connection itself has worked.
    sim->setErrorReplies("SF", 5);
    const auto element = Flow(100, 5, 10, 0);
    Perform(element, [&](FTestGuide* g) {
        // A second Start while the first is at work is not taken.
        g->ButtonClicked(tavra::tgbiStart, false);
        g->ButtonClicked(tavra::tgbiStart, false);
        ASSERT_TRUE(WaitUntil([&] { return !g->Running(); }, 10000));
        EXPECT_EQ(element->LastStart(), CTestElement::esoRefused);
        EXPECT_EQ(g->Toolbar()->Mode(), tavra::tgmReady);
        EXPECT_TRUE(g->Toolbar()->StatusText().startsWith("The analyser did not start the test."));
        EXPECT_EQ(Count("GS"), 1);  // connected once
        tavra::host().messages().queueAnswer(tavra::mb::AnswerYes);
        g->ButtonClicked(tavra::tgbiCancel, false);
    });

    // An analyser that keeps its own pressure unit: the operator is told, the test still runs.
    // It gives its identity, but refuses the settings write that changes the unit.
    StartAnalyser(mtisim::Model::Dravo, 20);
    // Counts the IQ commands so that the first one, which gives the identity, is answered
    // normally.
    int writes = 0;
    QObject::connect(sim.get(), &mtisim::Simulator::commandReceived, sim.get(), [&](const QString& line) {
        // The counter rises for IQ lines alone, because the prefix is tested first. At the second
        // one the override is set, and nothing in this test takes it away again.
        if (line.startsWith("IQ") && ++writes == 2) sim->setReplyOverride("IQ", "ER001");
    });
    const auto other = Flow(100, 5, 10, 0);
    std::dynamic_pointer_cast<CConfigFlow>(other->Configuration())->SetPressureUnit(4);
    // The refused start above may have left messages. Clearing them makes first() below the first
    // message of this run.
    tavra::host().messages().clear();
    Perform(other, [&](FTestGuide* g) {
        g->Toolbar()->Press(tavra::tgbiStart);
        ASSERT_TRUE(WaitUntil([&] { return Finished(g); }, 20000));
        EXPECT_TRUE(Shown("Your current firmware revision does not allow setting of the pressure unit"));
        // first() is used and not last(), because the notice about the unit comes before the
        // message that the test is completed.
        EXPECT_TRUE(tavra::host().messages().shown().first().text.contains("kPa"));
        EXPECT_EQ(tavra::host().messages().shown().first().style, 48);
        g->Toolbar()->Press(tavra::tgbiAccept);
    });
    EXPECT_EQ(other->Result()->Status(), 1);
}

TEST_F(FlowWindow, WithoutAnAnalyserTheWindowReturnsToReady) {
    // The port is given a path that does not exist in the test's home folder, so a connection
    // cannot be made.
    tavra::host().ports().assign(1, home.filePath("no-such-tty"), "Dravo", false);
    tavra::host().ports().setPreferredPort(1);
    const auto element = Flow(100, 5, 10, 0);
    Perform(element, [&](FTestGuide* g) {
        g->Toolbar()->Press(tavra::tgbiStart);
        // There is no wait here: the attempt has already failed when Press returns.
        EXPECT_FALSE(g->Running());
        EXPECT_EQ(g->Toolbar()->Mode(), tavra::tgmReady);
        EXPECT_EQ(element->LastStart(), CTestElement::esoNoAnalyser);
        EXPECT_TRUE(Shown("No MTI was found connected."));
        // The window stays open after the failed start, so the script has to close it through a
        // confirmed Cancel.
        tavra::host().messages().queueAnswer(tavra::mb::AnswerYes);
        g->ButtonClicked(tavra::tgbiCancel, false);
    });
}

// The flow graph opened before Start grows with every interval result; the trumpet view shows the
// windows the test has filled.
TEST_F(FlowWindow, TheFlowGraphGrowsWhileTheTestRuns) {
    StartAnalyser(mtisim::Model::Dravo, 20);
    const auto element = Flow(100, 5, 30, 0);
    Perform(element, [&](FTestGuide* g) {
        QList<QToolButton*> views;
        for (auto* b : g->Contents()->findChildren<QToolButton*>())
            if (b->isCheckable()) views.append(b);
        // The two checkable buttons are the graph views, flow first and trumpet second. The count
        // is asserted because both are reached by index.
        ASSERT_EQ(views.size(), 2);
        views[0]->click();
        // The same graph object serves both views, so this pointer is still used after the switch
        // to the trumpet curve.
        XGraph* graph = g->Graph();
        ASSERT_TRUE(graph && graph->isVisible());
        g->Toolbar()->Press(tavra::tgbiStart);
        // The points are checked in two steps: at least 2 during the wait, then exactly 30 / 5 = 6
        // once the test has finished. The time axis ends at the test time of 30.
        ASSERT_TRUE(WaitUntil([&] { return graph->GetChart()->PointCount(0) >= 2; }, 20000));
        ASSERT_TRUE(WaitUntil([&] { return Finished(g); }, 20000));
        EXPECT_EQ(graph->GetChart()->PointCount(0), 6);
        EXPECT_EQ(graph->GetChart()->AxisMax(ecaX), 30);
        views[1]->click();
        EXPECT_EQ(graph->GraphType(), egtTrumpetCurve);
        EXPECT_GT(graph->GetChart()->PointCount(0), 0);
        g->Toolbar()->Press(tavra::tgbiAccept);
    });
}

// The trumpet view opened before Start: its settings panel works on the curve the new test computes.
TEST_F(FlowWindow, TheTrumpetSettingsOfAViewOpenedBeforeStartApplyToTheTestsCurve) {
    StartAnalyser(mtisim::Model::Dravo, 20);
    const auto element = Flow(100, 5, 30, 0);
    Perform(element, [&](FTestGuide* g) {
        QList<QToolButton*> views;
        for (auto* b : g->Contents()->findChildren<QToolButton*>())
            if (b->isCheckable()) views.append(b);
        ASSERT_EQ(views.size(), 2);
        // The view is opened before Start, so its settings panel exists before the new test has
        // computed a curve.
        views[1]->click();
        g->Toolbar()->Press(tavra::tgbiStart);
        ASSERT_TRUE(WaitUntil([&] { return Finished(g); }, 20000));
        // The fields are looked up by object name, so renaming them in the panel makes the assert
        // below fail.
        auto* range = g->Graph()->SettingsPanel()->findChild<QLineEdit*>(QStringLiteral("txtRange"));
        auto* refresh = g->Graph()->SettingsPanel()->findChild<QToolButton*>(QStringLiteral("cmdRefresh"));
        ASSERT_TRUE(range && refresh);
        range->setText(QStringLiteral("00:00 - 00:01"));
        refresh->click();
        g->Toolbar()->Press(tavra::tgbiAccept);
    });
    const auto result = std::dynamic_pointer_cast<CResultFlow>(element->Result());
    ASSERT_TRUE(result);
    // The end 00:01 typed into the panel must arrive as 1 in the curve of this result. A panel
    // still tied to an earlier curve would leave this one unchanged.
    EXPECT_EQ(result->FlowData()->Curve()->Range().EndTime(), 1);
}

// An occlusion test has a longer ending than a flow test: Stop opens the clamp, and the test runs
// on until the result arrives. The instrument then stays connected for the next test of the series
// and is released when the window closes.
class OcclusionWindow : public WindowTest {};

TEST_F(OcclusionWindow, ACycleOpensTheClampAndASecondTestReusesTheConnection) {
    StartAnalyser(mtisim::Model::Mirel, 20);
    const auto element = Occlusion(25);
    Perform(element, [&](FTestGuide* g) {
        for (int test = 1; test <= 2; ++test) {
            g->Toolbar()->Press(tavra::tgbiStart, false);
            // The counts cover the whole session, so the first pass waits for one SO and the
            // second pass for two.
            ASSERT_TRUE(WaitUntil([&] { return Count("SO") == test; }, 10000));
            // Priming comes right before the start.
            const QStringList sent = sim->receivedCommands();
            int start = -1;
            // Finds the position of the SO that belongs to this pass. In the second pass the first
            // SO raises seen to 1 and is skipped, and the next one sets start and ends the loop.
            for (int i = 0, seen = 0; i < sent.size() && start < 0; ++i)
                if (sent[i].contains("SO") && ++seen == test) start = i;
            // Position 0 has to fail as well, because the command before the start is read next.
            ASSERT_GT(start, 0);
            EXPECT_TRUE(sent[start - 1].contains("SP")) << sent.join(' ').toStdString();
            EXPECT_TRUE(g->Toolbar()->StatusText().startsWith("Test in progress, press Open clamp to open the clamp."))
                << g->Toolbar()->StatusText().toStdString() << " | "
                << sim->receivedCommands().join(" ").toStdString();
            Settle(1500);  // the pressure builds up
            g->Toolbar()->Press(tavra::tgbiStop);
            EXPECT_EQ(Count("CO"), test);
            EXPECT_TRUE(g->Running());  // running until the occlusion result arrives
            ASSERT_TRUE(WaitUntil([&] { return !g->Running(); }, 20000));
            EXPECT_EQ(Count("EP"), test) << sim->receivedCommands().join(" ").toStdString();
            EXPECT_TRUE(element->Instrument());  // kept for the next test
        }
        EXPECT_EQ(Count("GS"), 1);  // connected once for both tests
        const auto result = std::dynamic_pointer_cast<CResultOcclusion>(element->Result());
        ASSERT_TRUE(result);
        // Both tests end up in one result, as two entries of its series.
        EXPECT_EQ(result->PerformedTests()->Count(), 2);
        g->Toolbar()->Press(tavra::tgbiAccept);
    });
    EXPECT_FALSE(element->Instrument());
    EXPECT_EQ(element->Result()->Status(), 1);
}

TEST_F(OcclusionWindow, ResetClearsTheSeriesWithOrWithoutAnInstrument) {
    StartAnalyser(mtisim::Model::Mirel, 20);
    const auto element = Occlusion(25);
    Perform(element, [&](FTestGuide* g) {
        g->Toolbar()->Press(tavra::tgbiStart);
        Settle(1500);
        g->Toolbar()->Press(tavra::tgbiStop);
        ASSERT_TRUE(WaitUntil([&] { return !g->Running(); }, 20000));
        const auto result = std::dynamic_pointer_cast<CResultOcclusion>(element->Result());
        ASSERT_EQ(result->PerformedTests()->Count(), 1);

        // Answering No must leave both the series and the Reset button as they were.
        tavra::host().messages().queueAnswer(tavra::mb::AnswerNo);
        g->Toolbar()->Press(FTestGuide::ebReset);
        EXPECT_EQ(result->PerformedTests()->Count(), 1);
        EXPECT_TRUE(g->Toolbar()->IsButtonAvailable(FTestGuide::ebReset));

        tavra::host().messages().queueAnswer(tavra::mb::AnswerYes);
        g->Toolbar()->Press(FTestGuide::ebReset);
        EXPECT_EQ(Count("NO"), 2);  // the series' first start reset the counters too
        EXPECT_FALSE(element->Instrument());
        // The list is emptied in the result the script already holds; the element is not asked for
        // a new one.
        EXPECT_EQ(result->PerformedTests()->Count(), 0);

        // Without an instrument only the list is cleared.
        const int sent = static_cast<int>(sim->receivedCommands().size());
        tavra::host().messages().queueAnswer(tavra::mb::AnswerYes);
        g->ButtonClicked(FTestGuide::ebReset, false);
        // The number of received commands must not change, which shows that this second Reset sent
        // nothing to the analyser.
        EXPECT_EQ(sim->receivedCommands().size(), sent);
        tavra::host().messages().queueAnswer(tavra::mb::AnswerYes);
        g->ButtonClicked(tavra::tgbiCancel, false);
    });
}

TEST_F(OcclusionWindow, TheAnalyserGoingAwayKeepsThePerformedTests) {
    StartAnalyser(mtisim::Model::Mirel, 20);
    const auto element = Occlusion(25);
    Perform(element, [&](FTestGuide* g) {
        g->Toolbar()->Press(tavra::tgbiStart);
        Settle(1500);
        g->Toolbar()->Press(tavra::tgbiStop);
        ASSERT_TRUE(WaitUntil([&] { return !g->Running(); }, 20000));
        // A second test is begun so that the link is lost with one test completed and one under
        // way.
        g->Toolbar()->Press(tavra::tgbiStart, false);
        ASSERT_TRUE(g->Running()) << g->Toolbar()->StatusText().toStdString();
        Settle(500);
        sim->hangUp();
        ASSERT_TRUE(WaitUntil([&] { return !g->Running(); }, 10000));
        EXPECT_TRUE(element->LinkLost());
        EXPECT_FALSE(element->Instrument());
        // The interrupted test adds no entry, so the series still holds the one completed before.
        EXPECT_EQ(std::dynamic_pointer_cast<CResultOcclusion>(element->Result())->PerformedTests()->Count(),
                  1);
        g->Toolbar()->Press(tavra::tgbiAccept);
    });
    const auto result = std::dynamic_pointer_cast<CResultOcclusion>(element->Result());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->PerformedTests()->Count(), 1);
}
