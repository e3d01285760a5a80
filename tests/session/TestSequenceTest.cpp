// The test sequence without a window: the plug-in's own tests performed on the simulated analyser,
// their test guides operated as a technician (or an unattended run) operates them.

#include "CConfigFlow.h"
#include "DocumentSession.h"
#include "DriverTestSupport.h"
#include "FTestGuide.h"
#include "HostFixture.h"
#include "MtiSimulator.h"
#include "TestSequence.h"

#include "tavra/HostDocument.h"
#include "tavra/Judgement.h"
#include "tavra/TestGuide.h"
#include "tavra/TestObjects.h"

#include <QSignalSpy>

#include <memory>

using tavra::session::DocumentSession;
using tavra::session::TestSequence;

namespace {

class Sequence : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        sim = std::make_unique<mtisim::Simulator>(mtisim::Model::Dravo);
        QString error;
        ASSERT_TRUE(sim->start(&error)) << error.toStdString();
        sim->setTimeScale(60);
        tavra::host().ports().assign(1, sim->devicePath(), QStringLiteral("Dravo"), false);
        tavra::host().ports().setPreferredPort(1);
        session = std::make_unique<DocumentSession>();
        session->KeepRecoveryCopies(false);
        sequence =
            std::make_unique<TestSequence>(*session, session->Document()->PlugIn(QStringLiteral("Dravo")));
    }
    void TearDown() override {
        dravo::FTestGuide::OnShown() = nullptr;
        HostFixture::TearDown();
    }

    std::shared_ptr<tavra::ITestElement> AddFlow(int testTime) {
        const auto element = sequence->Add(100, static_cast<int>(sequence->Tests().size()));
        const auto config =
            element ? std::dynamic_pointer_cast<dravo::CConfigFlow>(element->Configuration()) : nullptr;
        if (config) {
            config->SetInterrogationTime(1);
            config->SetTestTime(testTime);
            config->SetDelayTime(0);
            session->Edited(QStringLiteral("Change configuration"), element);  // as the window records it
        }
        return element;
    }

    // Every guide shown: Start, Stop a moment later, and keep what was measured as aborted.
    void StopEveryTestEarly(QList<std::shared_ptr<tavra::ITestElement>>& shown) {
        dravo::FTestGuide::OnShown() = [&shown](dravo::FTestGuide* g) {
            shown << g->Element();
            g->Toolbar()->Press(tavra::tgbiStart);
            ASSERT_TRUE(WaitUntil([&] { return g->Running(); }, 10000));
            ASSERT_TRUE(WaitUntil(
                [&] { return g->Element()->Result() && tavra::HoldsMeasuredValue(*g->Element()->Result()); },
                10000));
            g->Toolbar()->Press(tavra::tgbiStop);
            ASSERT_TRUE(WaitUntil([&] { return !g->Running() && g->Toolbar()->Mode() == tavra::tgmFinished; },
                                  30000));
            g->Toolbar()->Press(tavra::tgbiAbort);
        };
    }

    std::unique_ptr<mtisim::Simulator> sim;
    std::unique_ptr<DocumentSession> session;
    std::unique_ptr<TestSequence> sequence;
};

}  // namespace

// Perform all in the window stops at a test that ended aborted, so that the technician looks at
// it first; an unattended run goes on with the next one, and stops only when it says so.
TEST_F(Sequence, PerformAllStopsAtAnAbortedTestOnlyWhereTheCallerSaysSo) {
    const struct {
        const char* what;
        TestSequence::Stops stops;
        bool stopBeforeSecond;
        int performed;
        int allStopped;
    } cases[] = {
        {"the window's", TestSequence::Stops::AtCancelOrAbort, false, 1, 1},
        {"a run's", TestSequence::Stops::OnlyWhenAsked, false, 2, 0},
        {"a run stopped before its second test", TestSequence::Stops::OnlyWhenAsked, true, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        session->StartNew();
        const auto first = AddFlow(600);
        const auto second = AddFlow(600);
        ASSERT_TRUE(first && second);
        QList<std::shared_ptr<tavra::ITestElement>> shown;
        StopEveryTestEarly(shown);
        QSignalSpy ended(sequence.get(), &TestSequence::AllEnded);
        QSignalSpy stopped(sequence.get(), &TestSequence::AllStopped);
        QList<std::shared_ptr<tavra::ITestElement>> announced;
        sequence->PerformAll(
            [&](const std::shared_ptr<tavra::ITestElement>& next) {
                announced << next;
                if (c.stopBeforeSecond && next == second) sequence->StopAll();
            },
            c.stops);
        ASSERT_TRUE(WaitUntil([&] { return ended.count() > 0; }, 60000));
        Settle(100);
        dravo::FTestGuide::OnShown() = nullptr;

        EXPECT_EQ(shown.size(), c.performed);
        EXPECT_EQ(ended.count(), 1) << "Perform all ends once";
        EXPECT_EQ(stopped.count(), c.allStopped);
        EXPECT_FALSE(sequence->Busy());
        ASSERT_TRUE(first->Result());
        EXPECT_EQ(first->Result()->Status(), tavra::rsAborted);
        EXPECT_EQ(tavra::Assess(first).Certified(), tavra::Verdict::Aborted);
        EXPECT_EQ(second->Result() != nullptr, c.performed == 2);
        // The caller is told of each test before it starts, even of the one it stops at.
        EXPECT_EQ(announced.size(), c.stops == TestSequence::Stops::AtCancelOrAbort ? 1 : 2);
        EXPECT_TRUE(session->IsModified());
    }
}

// Performing a test is no edit: the edits its result made moot (the configuration it was measured
// with, its name) drop out of the undo stack, and the edit left to undo says it would take the result.
TEST_F(Sequence, APerformedTestIsNoEditAndUndoSaysWhatItWouldTake) {
    const auto element = AddFlow(10);
    ASSERT_TRUE(element);
    ASSERT_TRUE(sequence->Rename(element, QStringLiteral("Flow at 25 ml/h")));
    ASSERT_EQ(session->Edits().UndoText(), QStringLiteral("Rename test"));
    dravo::FTestGuide::OnShown() = [](dravo::FTestGuide* g) {
        dravo::FTestGuide::OnShown() = nullptr;
        g->Toolbar()->Press(tavra::tgbiStart);
        ASSERT_TRUE(
            WaitUntil([&] { return !g->Running() && g->Toolbar()->Mode() == tavra::tgmFinished; }, 30000));
        g->Toolbar()->Press(tavra::tgbiAccept);
    };
    QSignalSpy performed(sequence.get(), &TestSequence::Performed);
    EXPECT_EQ(sequence->Perform(element), tavra::caAccept);
    ASSERT_EQ(performed.count(), 1);
    EXPECT_EQ(performed.at(0).at(1).toInt(), tavra::caAccept);
    ASSERT_TRUE(element->Result());
    EXPECT_FALSE(element->Result()->PerformedEnd().isEmpty());

    EXPECT_TRUE(session->IsModified());
    EXPECT_EQ(session->Edits().UndoText(), QStringLiteral("Add test"));
    EXPECT_EQ(session->Edits().ResultsLostByUndo(), QStringList{QStringLiteral("Flow at 25 ml/h")});
}
