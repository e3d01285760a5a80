// Priming and draining from the test guide window, with the element's instrument or the dialog's own.
#include "FPrimeOrDrain.h"
#include "WindowTestSupport.h"

#include <QPushButton>

using namespace dravo;

// Drives the dialog from inside its own opening: each test hands InDialog a script, which runs
// through the OnShown hook while the press of the toolbar button has yet to return.
class PrimeOrDrain : public WindowTest {
protected:
    // Opens the dialog from the window's button and runs `script` in it.
    void InDialog(FTestGuide* g, int button, const std::function<void(FPrimeOrDrain*)>& script) {
        // Without this flag a dialog that never opened would leave the script's checks unrun and
        // the test would pass.
        bool ran = false;
        FPrimeOrDrain::OnShown() = [&](FPrimeOrDrain* d) {
            FPrimeOrDrain::OnShown() = nullptr;
            ran = true;
            script(d);
            // A script may close the dialog itself to check what closing does; one that ends with
            // it still open has it closed here.
            if (d->isVisible()) d->ClickClose();
        };
        g->Toolbar()->Press(button);
        EXPECT_TRUE(ran);
    }
    void TearDown() override {
        // A hook whose dialog never opened would still refer to locals of a finished InDialog
        // call.
        FPrimeOrDrain::OnShown() = nullptr;
        WindowTest::TearDown();
    }
};

TEST_F(PrimeOrDrain, WithItsOwnInstrumentTheDialogConnectsForEachRun) {
    StartAnalyser(mtisim::Model::Mirel, 20);
    const auto element = Flow(100, 5, 10, 0);
    Perform(element, [&](FTestGuide* g) {
        InDialog(g, FTestGuide::ebPrime, [&](FPrimeOrDrain* d) {
            EXPECT_EQ(d->windowTitle(), "Prime");
            EXPECT_EQ(d->StartButton()->text(), "&Prime");
            EXPECT_EQ(d->Step(), FPrimeOrDrain::epsReady);
            // Row 0 is the connection and row 1 the procedure itself; before the start the
            // connection is already marked as the current step.
            EXPECT_EQ(d->StatusImage(0), "PROG:RUNNING");
            EXPECT_TRUE(d->OwnInstrument());
            d->ClickStart();
            // No waiting is needed: ClickStart returns with the connection made and the prime
            // command answered.
            EXPECT_EQ(d->Step(), FPrimeOrDrain::epsWorking);
            EXPECT_EQ(d->StatusText(), "Priming...");
            EXPECT_EQ(d->StatusImage(0), "PROG:CHECK");
            EXPECT_EQ(d->StatusImage(1), "PROG:RUNNING");
            EXPECT_EQ(Count("SP"), 1);
            d->ClickStop();
            EXPECT_GE(Count("EP"), 1);
            EXPECT_EQ(d->Step(), FPrimeOrDrain::epsStopped);
            // The dialog's own instrument is let go at each stop, not at closing, so no data link
            // stays open between runs.
            EXPECT_FALSE(d->Instrument());
            EXPECT_EQ(tavra::host().ports().dataLinkCount(), 0);
            d->ClickStart();  // connects anew
            // Counts run over the whole test: one GS from the first connection and one from this.
            EXPECT_EQ(Count("GS"), 2);
            // The first run already sent its stop, so only a rise above this count shows that
            // closing during a run stops the pump procedure too.
            const int stops = Count("EP");
            d->ClickClose();
            EXPECT_GT(Count("EP"), stops);
        });
        EXPECT_EQ(tavra::host().ports().dataLinkCount(), 0);
        InDialog(g, FTestGuide::ebDrain, [&](FPrimeOrDrain* d) {
            EXPECT_EQ(d->windowTitle(), "Drain");
            d->ClickClose();  // nothing started, no instrument: nothing is sent
            EXPECT_EQ(Count("ED"), 0);
        });
    });
}

TEST_F(PrimeOrDrain, WithTheElementsInstrumentTheConnectionOutlivesTheDialog) {
    StartAnalyser(mtisim::Model::Mirel, 20);
    const auto element = Occlusion(25);
    Perform(element, [&](FTestGuide* g) {
        // A short occlusion test is run first to leave the element with a connected instrument,
        // which the dialog then borrows.
        g->Toolbar()->Press(tavra::tgbiStart);
        Settle(1000);
        g->Toolbar()->Press(tavra::tgbiStop);
        // A failed assertion in here leaves only this lambda, not the whole test.
        ASSERT_TRUE(WaitUntil([&] { return !g->Running(); }, 20000));
        ASSERT_TRUE(element->Instrument());
        // Taken after the occlusion has ended, so that any EP sent by that run is not credited to
        // the dialog.
        const int before = Count("EP");
        InDialog(g, FTestGuide::ebPrime, [&](FPrimeOrDrain* d) {
            EXPECT_FALSE(d->OwnInstrument());
            // Closing at once still sends the procedure's stop.
            d->ClickClose();
        });
        EXPECT_EQ(Count("EP"), before + 1);
        EXPECT_TRUE(element->Instrument());
        // The one link still open is the element's; closing the dialog must not take it along.
        EXPECT_EQ(tavra::host().ports().dataLinkCount(), 1);
        g->Toolbar()->Press(tavra::tgbiAccept);
    });
}

TEST_F(PrimeOrDrain, AFailedConnectionShowsItsStepAndLetsTheOperatorTryAgain) {
    // No simulator is started, and the preferred port leads to a path that does not exist, so
    // every attempt to connect fails.
    tavra::host().ports().assign(1, home.filePath("no-such-tty"), "Dravo", false);
    tavra::host().ports().setPreferredPort(1);
    const auto element = Flow(100, 5, 10, 0);
    Perform(element, [&](FTestGuide* g) {
        InDialog(g, FTestGuide::ebDrain, [&](FPrimeOrDrain* d) {
            d->ClickStart();
            EXPECT_EQ(d->Step(), FPrimeOrDrain::epsFailed);
            EXPECT_EQ(d->StatusImage(0), "PROG:FAILED");
            EXPECT_TRUE(d->StartButton()->isEnabled());
            // The step reads failed both before and after the second press, so only a new message
            // proves that another attempt was made.
            const auto shown = tavra::host().messages().shown().size();
            d->ClickStart();
            EXPECT_EQ(d->Step(), FPrimeOrDrain::epsFailed);
            EXPECT_GT(tavra::host().messages().shown().size(), shown);  // tried again
        });
    });
}

// A step is ticked only when the analyser confirmed it; its texts name the analyser it works with.
TEST_F(PrimeOrDrain, AStopTheAnalyserNeverConfirmedIsNotTickedAndTheTextsNameTheAnalyser) {
    StartAnalyser(mtisim::Model::Dravo, 20);
    // The analyser still answers the connection and the prime; only the stop command goes
    // unanswered.
    sim->setSilent(QStringLiteral("EP"), true);
    const auto element = Flow(100, 5, 10, 0);
    Perform(element, [&](FTestGuide* g) {
        InDialog(g, FTestGuide::ebPrime, [&](FPrimeOrDrain* d) {
            EXPECT_TRUE(d->HelpText().contains("Dravo")) << d->HelpText().toStdString();
            EXPECT_FALSE(d->HelpText().contains("mirel")) << d->HelpText().toStdString();
            d->ClickStart();
            EXPECT_EQ(d->Step(), FPrimeOrDrain::epsWorking);
            d->ClickStop();
            // ClickStop returns once the wait for the answer is over, with a step distinct from
            // epsStopped.
            EXPECT_EQ(d->Step(), FPrimeOrDrain::epsUnconfirmed);
            // The connection keeps its tick, since it did succeed; only the procedure's row is
            // marked as failed.
            EXPECT_EQ(d->StatusImage(0), "PROG:CHECK");
            EXPECT_EQ(d->StatusImage(1), "PROG:FAILED");
            EXPECT_TRUE(d->StatusText().contains("Stop not confirmed")) << d->StatusText().toStdString();
        });
    });
}
