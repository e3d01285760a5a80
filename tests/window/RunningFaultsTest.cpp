// A technician's bad day at the test guide window: stops at awkward moments, an analyser that falls
// silent or goes away while connecting, junk on the line, and keys pressed when a test has finished.
#include "CDravoResult.h"
#include "CDynamicArray.h"
#include "CMeasurement.h"
#include "COcclResult.h"
#include "COcclResultColl.h"
#include "CResultFlow.h"
#include "CResultOcclusion.h"
#include "FPrimeOrDrain.h"
#include "WindowTestSupport.h"

#include "tavra/HostDocument.h"
#include "tavra/Messages.h"

#include <QRegularExpression>
#include <QTest>
#include <QTimer>

using namespace dravo;

namespace {

class RunningFaults : public WindowTest {
protected:
    // Result lines of one code the simulator has written so far.
    int Sent(const QString& code) const {
        int n = 0;
        for (const QString& line : sent)
            n += line.startsWith(code) ? 1 : 0;
        return n;
    }
    void Record() {
        QObject::connect(sim.get(), &mtisim::Simulator::lineSent, sim.get(),
                         [this](const QString& line) { sent << line; });
    }
    std::shared_ptr<CResultFlow> FlowResult(const std::shared_ptr<CTestElement>& e) const {
        return std::dynamic_pointer_cast<CResultFlow>(e->Result());
    }
    QStringList sent;
};

TEST_F(RunningFaults, StopKeepsEveryRecordTheAnalyserSentBeforeAndDuringTheStop) {
    StartAnalyser(mtisim::Model::Dravo, 60);
    Record();
    const auto element = Flow(100, 1, 3600, 0);
    Perform(element, [&](FTestGuide* g) {
        // Stop is pressed right after an interval record went out, before any poll could take it.
        bool pressed = false;
        QObject::connect(sim.get(), &mtisim::Simulator::lineSent, g, [&, g](const QString& line) {
            if (pressed || !line.startsWith("FR") || Sent("FR") < 5) return;
            pressed = true;
            QTimer::singleShot(0, g, [g] { g->Toolbar()->Press(tavra::tgbiStop); });
        });
        g->Toolbar()->Press(tavra::tgbiStart);
        ASSERT_TRUE(WaitUntil([&] { return pressed && !g->Running(); }, 20000));
        EXPECT_EQ(g->Toolbar()->Mode(), tavra::tgmFinished);
        g->Toolbar()->Press(tavra::tgbiAccept);
    });
    const auto result = FlowResult(element);
    ASSERT_TRUE(result);
    EXPECT_GE(Sent("FR"), 5);
    EXPECT_EQ(result->FlowData()->Count(), Sent("FR")) << sent.join(' ').toStdString();
    // Stopped before the analyser ended the test: kept, but never passed.
    EXPECT_EQ(result->Status(), 3);
}

TEST_F(RunningFaults, ThePollSkipsJunkLinesAndKeepsUpWithTheAnalyser) {
    StartAnalyser(mtisim::Model::Dravo, 20);
    sim->setGarbageEveryNLines(1);
    Record();
    const auto element = Flow(100, 1, 40, 0);
    Perform(element, [&](FTestGuide* g) {
        g->Toolbar()->Press(tavra::tgbiStart);
        ASSERT_TRUE(WaitUntil([&] { return Sent("FF") == 1; }, 20000));
        // Everything the analyser sent is taken within a couple of polls of its final record.
        EXPECT_TRUE(WaitUntil([&] { return Finished(g); }, 1500));
        g->Toolbar()->Press(tavra::tgbiAccept);
    });
    const auto result = FlowResult(element);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->FlowData()->Count(), 40);
    EXPECT_EQ(result->Status(), 1);
}

// Silent, or babbling junk only: either way no message of the protocol comes, and the test stops as
// a lost connection.
TEST_F(RunningFaults, AnAnalyserThatFallsSilentWithTheLineOpenIsALostConnection) {
    StartAnalyser(mtisim::Model::Dravo, 1);
    sim->setSilentAfter(3);
    Record();
    QTimer babble;
    babble.setInterval(300);
    QObject::connect(&babble, &QTimer::timeout, sim.get(), [this] {
        if (sim->fallenSilent()) sim->sendRaw("#%junk on the line\r\n");
    });
    babble.start();
    const auto element = Flow(100, 1, 3600, 0);
    Perform(element, [&](FTestGuide* g) {
        g->Toolbar()->Press(tavra::tgbiStart);
        ASSERT_TRUE(WaitUntil([&] { return sim->fallenSilent(); }, 10000));
        ASSERT_TRUE(WaitUntil([&] { return !g->Running(); }, 30000));
        EXPECT_TRUE(element->LinkLost());
        EXPECT_FALSE(element->Instrument());
        EXPECT_FALSE(g->ResultTimerActive());
        EXPECT_TRUE(Shown("The analyser stopped answering, so the test was stopped."));
        g->Toolbar()->Press(tavra::tgbiAccept);
    });
    const auto result = FlowResult(element);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->FlowData()->Count(), Sent("FR"));
    EXPECT_EQ(result->Status(), 3);
}

// Records queued before the start (a killed run's test still reporting, a whole result at once) are
// never this test's: it starts from nothing, and a final record claiming far more intervals than
// came never ends it.
TEST_F(RunningFaults, RecordsQueuedBeforeTheStartAreNotThisTests) {
    StartAnalyser(mtisim::Model::Dravo, 20);
    Record();
    bool stale = false;
    QObject::connect(sim.get(), &mtisim::Simulator::commandReceived, sim.get(), [&](const QString& c) {
        if (stale || !c.startsWith("IQ")) return;
        stale = true;
        sim->sendRaw("FRN359F99.00FX100.00FN98.00FA99.00V99.0P0\r\nFFN360F100.00FX101.00FN99.00FA100.00V100.0P0\r\n");
    });
    const auto element = Flow(100, 1, 3600, 0);
    Perform(element, [&](FTestGuide* g) {
        g->Toolbar()->Press(tavra::tgbiStart);
        ASSERT_TRUE(WaitUntil([&] { return Sent("FR") >= 3; }, 20000));
        ASSERT_TRUE(stale);
        EXPECT_TRUE(g->Running()) << "ended by a stale final record";
        // One that turns up later claims far more intervals than came: not this test's end either.
        sim->sendRaw("FFN360F100.00FX101.00FN99.00FA100.00V100.0P0\r\n");
        Settle(300);
        EXPECT_TRUE(g->Running()) << "ended by a final record of another test";
        g->Toolbar()->Press(tavra::tgbiStop);
        ASSERT_TRUE(WaitUntil([&] { return !g->Running(); }, 20000));
        g->Toolbar()->Press(tavra::tgbiAccept);
    });
    const auto result = FlowResult(element);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->FlowData()->Count(), Sent("FR"));
    EXPECT_EQ(result->Status(), 3);
}

TEST_F(RunningFaults, ALinkLostWhileConnectingIsALostConnectionNotAConnectedAnalyser) {
    StartAnalyser(mtisim::Model::Dravo, 20);
    QObject::connect(sim.get(), &mtisim::Simulator::commandReceived, sim.get(), [this](const QString& c) {
        if (c.startsWith("GM")) sim->hangUp();
    });
    const auto element = Flow(100, 5, 60, 0);
    Perform(element, [&](FTestGuide* g) {
        g->Toolbar()->Press(tavra::tgbiStart);
        ASSERT_TRUE(WaitUntil([&] { return !g->Running(); }, 10000));
        EXPECT_TRUE(element->LinkLost());
        EXPECT_NE(element->LastStart(), CTestElement::esoNoAnalyser);
        EXPECT_FALSE(element->Instrument());
        EXPECT_TRUE(Shown("The analyser stopped answering"));
        EXPECT_FALSE(Shown("Your current firmware revision"));
        EXPECT_FALSE(Shown("An unrecognised communications error"));
        EXPECT_EQ(Count("SF"), 0);
    });
}

TEST_F(RunningFaults, StartThenStopDuringAnOcclusionsClosingExchangeLeavesTheWindowReady) {
    StartAnalyser(mtisim::Model::Mirel, 20);
    const auto element = Occlusion(25);
    Perform(element, [&](FTestGuide* g) {
        g->Toolbar()->Press(tavra::tgbiStart);
        Settle(1500);
        // The closing exchange after the occlusion result (the prime's stop) is answered late; Start
        // and Stop are pressed while it waits.
        sim->setReplyDelayMs(600);
        bool pressed = false;
        QObject::connect(sim.get(), &mtisim::Simulator::commandReceived, g, [&, g](const QString& c) {
            if (pressed || !c.contains("EP")) return;
            pressed = true;
            QTimer::singleShot(50, g, [g] {
                g->Toolbar()->Press(tavra::tgbiStart, false);
                g->Toolbar()->Press(tavra::tgbiStop);
            });
        });
        g->Toolbar()->Press(tavra::tgbiStop);  // opens the clamp
        ASSERT_TRUE(WaitUntil([&] { return pressed; }, 20000));
        Settle(2000);
        EXPECT_FALSE(g->Running());
        EXPECT_FALSE(g->ResultTimerActive());
        EXPECT_EQ(Count("CO"), 1) << sim->receivedCommands().join(' ').toStdString();
        EXPECT_EQ(Count("SO"), 1);
        const auto result = std::dynamic_pointer_cast<CResultOcclusion>(element->Result());
        ASSERT_TRUE(result);
        EXPECT_EQ(result->PerformedTests()->Count(), 1);
        g->Toolbar()->Press(tavra::tgbiAccept);
    });
}

// The window is closed while the analyser's answers lag behind: the occlusion result it sends while
// the test is being ended on it is measured data, kept in the result like any other.
TEST_F(RunningFaults, AnOcclusionResultThatComesWhileTheTestIsEndedIsKept) {
    StartAnalyser(mtisim::Model::Dravo, 20);
    Record();
    const auto element = Occlusion(25);
    std::shared_ptr<CResultOcclusion> result;
    Perform(element, [&](FTestGuide* g) {
        g->Toolbar()->Press(tavra::tgbiStart);
        ASSERT_TRUE(WaitUntil([&] { return g->Running(); }, 5000));
        Settle(1000);
        result = std::dynamic_pointer_cast<CResultOcclusion>(element->Result());
        sim->setReplyDelayMs(800);
        g->Toolbar()->Press(tavra::tgbiStop);  // the clamp opens; its result lags
        ASSERT_EQ(Sent("OR"), 0);
        tavra::host().messages().queueAnswer(tavra::mb::AnswerYes);
        g->Toolbar()->Press(tavra::tgbiCancel);
    });
    ASSERT_TRUE(result);
    EXPECT_EQ(Sent("OR"), 1) << sent.join(' ').toStdString();
    ASSERT_TRUE(result->PerformedTests());
    EXPECT_EQ(result->PerformedTests()->Count(), Sent("OR"));
}

// An analyser that repeats its last occlusion result when the test is ended on it adds no test to
// the series: only a test started and not yet answered takes a result at the stop.
TEST_F(RunningFaults, AnOcclusionResultRepeatedAtTheStopAddsNoTest) {
    StartAnalyser(mtisim::Model::Dravo, 20);
    Record();
    QObject::connect(sim.get(), &mtisim::Simulator::commandReceived, sim.get(), [this](const QString& c) {
        const QStringList results = sent.filter(QRegularExpression(QStringLiteral("^OR")));
        if (c.contains("EO") && !results.isEmpty()) sim->sendRaw((results.last() + "\r\n").toLatin1());
    });
    const auto element = Occlusion(25);
    Perform(element, [&](FTestGuide* g) {
        g->Toolbar()->Press(tavra::tgbiStart);
        Settle(1500);
        g->Toolbar()->Press(tavra::tgbiStop);
        ASSERT_TRUE(WaitUntil([&] { return !g->Running(); }, 20000));
        g->Toolbar()->Press(tavra::tgbiAccept);  // lets the instrument go: EO, and the repeat
    });
    EXPECT_GE(Count("EO"), 1);
    EXPECT_EQ(Sent("OR"), 1);
    const auto result = std::dynamic_pointer_cast<CResultOcclusion>(element->Result());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->PerformedTests()->Count(), 1);
}

TEST_F(RunningFaults, EscapeOnAFinishedTestKeepsItsResult) {
    StartAnalyser(mtisim::Model::Dravo, 20);
    const auto element = Flow(100, 5, 10, 0);
    Perform(element, [&](FTestGuide* g) {
        g->Toolbar()->Press(tavra::tgbiStart);
        ASSERT_TRUE(WaitUntil([&] { return Finished(g); }, 20000));
        const auto asked = tavra::host().messages().shown().size();
        QTest::keyClick(g, Qt::Key_Escape);
        EXPECT_FALSE(g->isVisible());
        EXPECT_EQ(tavra::host().messages().shown().size(), asked);  // no cancel question
    });
    EXPECT_EQ(setup->Action(), 0);
    ASSERT_TRUE(element->Result());
    EXPECT_EQ(element->Result()->Status(), 1);
}

// A new element's series never averages in the tests an earlier series left in the analyser's
// counters: they are reset at its first test, and an analyser that ignores the reset is outvoted by
// the element's own tests.
TEST_F(RunningFaults, AnOcclusionSeriesHoldsOnlyItsOwnTests) {
    for (const bool resetIgnored : {false, true}) {
        SCOPED_TRACE(resetIgnored ? "reset ignored" : "reset honoured");
        StartAnalyser(mtisim::Model::Mirel, 20);
        const auto oneTest = [&](const std::shared_ptr<CTestElement>& element) {
            Perform(element, [&](FTestGuide* g) {
                g->Toolbar()->Press(tavra::tgbiStart);
                Settle(1500);
                g->Toolbar()->Press(tavra::tgbiStop);
                ASSERT_TRUE(WaitUntil([&] { return !g->Running(); }, 20000));
                g->Toolbar()->Press(tavra::tgbiAccept);
            });
        };
        oneTest(Occlusion(25));
        oneTest(Occlusion(25));  // the analyser's counters hold another series now
        sim->setSilent("NO", resetIgnored);
        const auto element = Occlusion(25);
        oneTest(element);
        const auto result = std::dynamic_pointer_cast<CResultOcclusion>(element->Result());
        ASSERT_TRUE(result);
        ASSERT_EQ(result->PerformedTests()->Count(), 1);
        EXPECT_EQ(result->PerformedTests()->Item(1)->TestNo(), 1);
        EXPECT_FLOAT_EQ(result->Measurement(QStringLiteral("TENO"))->Value().toFloat(), 1.0f);
        const auto alpr = result->Measurement(QStringLiteral("ALPR"));
        const auto own = std::dynamic_pointer_cast<CMeasurement>(alpr);
        ASSERT_TRUE(own);
        EXPECT_FLOAT_EQ(own->MaxValue().toFloat(), own->RawValue().toFloat());
        EXPECT_FLOAT_EQ(own->AverageValue().toFloat(), own->RawValue().toFloat());
    }
}

// The link goes while the second occlusion of a series runs: the first stays in the result, but
// a series that did not end as run is aborted, never accepted as passed.
TEST_F(RunningFaults, AnOcclusionSeriesCutOffByALostLinkIsAbortedWithItsTestsKept) {
    StartAnalyser(mtisim::Model::Dravo, 20);
    const auto element = Occlusion(25);
    setup->SetSelectedStandard(tavra::HostDocument::StandardFor(element, {}));
    Perform(element, [&](FTestGuide* g) {
        g->Toolbar()->Press(tavra::tgbiStart);
        Settle(1500);
        g->Toolbar()->Press(tavra::tgbiStop);
        ASSERT_TRUE(WaitUntil([&] { return !g->Running(); }, 20000));
        ASSERT_EQ(element->Result()->Status(), 1);  // the first occlusion, within the hour
        g->Toolbar()->Press(tavra::tgbiStart);
        ASSERT_TRUE(WaitUntil([&] { return g->Running(); }, 5000));
        Settle(500);
        sim->hangUp();
        ASSERT_TRUE(WaitUntil([&] { return !g->Running(); }, 20000));
        EXPECT_TRUE(element->LinkLost());
        g->Toolbar()->Press(tavra::tgbiAccept);
    });
    const auto result = std::dynamic_pointer_cast<CResultOcclusion>(element->Result());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->PerformedTests()->Count(), 1);
    EXPECT_EQ(result->Status(), 3);
}

class PrimeOrDrainFaults : public RunningFaults {
protected:
    void TearDown() override {
        FPrimeOrDrain::OnShown() = nullptr;
        RunningFaults::TearDown();
    }
};

// Stop pressed while the dialog waits for the analyser (connecting, or the prime's answer): carried
// out when the wait is over; the dialog never hangs and its instrument is let go.
TEST_F(PrimeOrDrainFaults, StopDuringAWaitIsCarriedOutWhenTheWaitReturns) {
    StartAnalyser(mtisim::Model::Dravo, 20);
    sim->setSilent("SP", true);  // the prime's answer never comes: its wait runs to the time-out
    const auto element = Flow(100, 5, 10, 0);
    for (const char* during : {"GS", "SP"}) {
        SCOPED_TRACE(during);
        Perform(element, [&](FTestGuide* g) {
            bool ran = false;
            FPrimeOrDrain::OnShown() = [&](FPrimeOrDrain* d) {
                FPrimeOrDrain::OnShown() = nullptr;
                ran = true;
                QObject::connect(sim.get(), &mtisim::Simulator::commandReceived, d,
                                 [d, during](const QString& c) {
                                     if (c.contains(QLatin1String(during)))
                                         QTimer::singleShot(0, d, [d] { d->ClickStop(); });
                                 });
                const int primes = Count("SP");
                d->ClickStart();
                EXPECT_EQ(d->Step(), FPrimeOrDrain::epsStopped);
                EXPECT_FALSE(d->Instrument());
                EXPECT_EQ(tavra::host().ports().dataLinkCount(), 0);
                if (QLatin1String(during) == QLatin1String("GS")) {
                    EXPECT_EQ(Count("SP"), primes);
                }
                d->ClickClose();
            };
            g->Toolbar()->Press(FTestGuide::ebPrime);
            EXPECT_TRUE(ran);
            tavra::host().messages().queueAnswer(tavra::mb::AnswerYes);
            g->ButtonClicked(tavra::tgbiCancel, false);
        });
    }
}

}  // namespace
