/*
 * Fixture for tests that drive the guide window from a script. StartAnalyser puts a simulator
 * behind port 1, Flow and Occlusion build configured elements, and Perform opens the window and
 * runs the script while it is shown. Two hooks shared by the whole process, OnShown and OnRecord,
 * connect test and window, so TearDown empties both. Count and Shown look back at the commands
 * received and the messages shown.
 */
#pragma once

// Tests run the real test guide window (offscreen) against the simulated analyser on a
// pseudo-terminal, pressing the toolbar's buttons as the technician would.
#include "CConfigFlow.h"
#include "CConfigOcclusion.h"
#include "CPlugInDravo.h"
#include "CTestElement.h"
#include "DriverTestSupport.h"
#include "FTestGuide.h"
#include "HostFixture.h"
#include "MtiSimulator.h"

#include "tavra/TestGuide.h"

#include <functional>
#include <memory>

class WindowTest : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        plugIn = std::make_unique<dravo::CPlugInDravo>();
        plugIn->Initialize({});
        setup = std::make_shared<tavra::TestSetup>();
    }
    void TearDown() override {
        // The hooks outlive the fixture and may refer to locals of a finished test, so they are
        // emptied before the host is taken down.
        dravo::FTestGuide::OnShown() = nullptr;
        dravo::CTestElement::OnRecord() = nullptr;
        HostFixture::TearDown();
    }

    void StartAnalyser(mtisim::Model model, double speed) {
        sim = std::make_unique<mtisim::Simulator>(model);
        QString error;
        // A failed assertion leaves only this helper, not the test that called it.
        ASSERT_TRUE(sim->start(&error)) << error.toStdString();
        sim->setTimeScale(speed);
        // The device path is read after start, and the port's type text has to match the simulated
        // model.
        tavra::host().ports().assign(1, sim->devicePath(), model == mtisim::Model::Mirel ? "mirel" : "Dravo",
                                     false);
        tavra::host().ports().setPreferredPort(1);
        // Answers the channel selection in advance, so no dialog waits for a person.
        tavra::host().dialogs().setAnswer("FSelectChannel", "1");
    }

    // Interval, test time and delay are in seconds. The references are updated last, after
    // configuration and limits are in place.
    std::shared_ptr<dravo::CTestElement> Flow(float rate, int interval, int testTime, int delay) {
        auto e = std::dynamic_pointer_cast<dravo::CTestElement>(plugIn->CreateTest(100));
        auto c = std::dynamic_pointer_cast<dravo::CConfigFlow>(e->Configuration());
        c->SetFlowRate(rate);
        c->SetInterrogationTime(interval);
        c->SetTestTime(testTime);
        c->SetDelayTime(delay);
        e->Limits()->CreateStandard(QStringLiteral("Default"), QStringLiteral("Default limits"));
        e->UpdateReferences();
        return e;
    }

    std::shared_ptr<dravo::CTestElement> Occlusion(float rate) {
        auto e = std::dynamic_pointer_cast<dravo::CTestElement>(plugIn->CreateTest(200));
        std::dynamic_pointer_cast<dravo::CConfigOcclusion>(e->Configuration())->SetFlowRate(rate);
        e->Limits()->CreateStandard(QStringLiteral("Default"), QStringLiteral("Default limits"));
        e->UpdateReferences();
        return e;
    }

    // Runs Perform; `script` drives the shown window and must end it (Accept, Cancel, ...).
    void Perform(const std::shared_ptr<dravo::CTestElement>& element,
                 const std::function<void(dravo::FTestGuide*)>& script) {
        bool ran = false;
        // Captures by reference, which works because Perform does not return before the window has
        // closed.
        dravo::FTestGuide::OnShown() = [&](dravo::FTestGuide* guide) {
            dravo::FTestGuide::OnShown() = nullptr;
            ran = true;
            script(guide);
            // A script that failed half-way still closes the window.
            if (guide->isVisible()) {
                tavra::host().messages().queueAnswer(tavra::mb::AnswerYes);
                guide->ButtonClicked(tavra::tgbiCancel, false);
            }
        };
        element->Perform(setup);
        // Without this check a window that never opened would pass, as none of the script's
        // expectations would have run.
        EXPECT_TRUE(ran);
    }

    static bool Finished(dravo::FTestGuide* g) {
        // Not running alone is not enough: that also holds before Start and after a refused start.
        return !g->Running() && g->Toolbar()->Mode() == tavra::tgmFinished;
    }

    int Count(const QString& command) const {
        int n = 0;
        // Matches the text anywhere in a command and counts each command at most once.
        // StartAnalyser must have been called before.
        for (const QString& c : sim->receivedCommands())
            n += c.contains(command) ? 1 : 0;
        return n;
    }
    bool Shown(const QString& text) const {
        for (const auto& m : tavra::host().messages().shown())
            if (m.text.startsWith(text)) return true;
        return false;
    }

    std::unique_ptr<dravo::CPlugInDravo> plugIn;
    std::shared_ptr<tavra::TestSetup> setup;
    std::unique_ptr<mtisim::Simulator> sim;
};
