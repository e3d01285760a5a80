#pragma once

// The window as a technician has it in front of them: offscreen, active, typed into with key
// clicks, with the simulated analyser on a pseudo-terminal.

#include "CConfigFlow.h"
#include "CTestElement.h"
#include "DriverTestSupport.h"
#include "FTestGuide.h"
#include "HostFixture.h"
#include "MainWindow.h"
#include "MtiSimulator.h"

#include "tavra/TestGuide.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTreeWidget>

#include <functional>
#include <memory>

using tavra::window::MainWindow;

template <typename T>
T* Named(QWidget* root, const QString& name) {
    for (T* w : root->findChildren<T*>())
        if (w->accessibleName() == name && w->isVisibleTo(root)) return w;
    return nullptr;
}

class HostWindow : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        Open();
    }
    // Shortcuts and focus need the window to be the active one, as it is in front of the technician.
    void Open() {
        window = std::make_unique<MainWindow>();
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    void TearDown() override {
        dravo::FTestGuide::OnShown() = nullptr;
        if (window) {
            tavra::host().messages().queueAnswer(tavra::mb::AnswerNo);
            window->close();
            window.reset();
        }
        HostFixture::TearDown();
    }

    void StartAnalyser(mtisim::Model model = mtisim::Model::Dravo, double speed = 60) {
        sim = std::make_unique<mtisim::Simulator>(model);
        QString error;
        ASSERT_TRUE(sim->start(&error)) << error.toStdString();
        sim->setTimeScale(speed);
        tavra::host().ports().assign(1, sim->devicePath(),
                                     model == mtisim::Model::Mirel ? QStringLiteral("mirel") : QStringLiteral("Dravo"),
                                     false);
        tavra::host().ports().setPreferredPort(1);
    }

    // An action's caption as a screen reader says it (without the access key's marker); empty when
    // the window has no action of that object name.
    QString Caption(const char* objectName, MainWindow* in = nullptr) const {
        const QAction* action = (in ? in : window.get())->Action(QLatin1String(objectName));
        return action ? action->text().remove(QLatin1Char('&')) : QString();
    }

    // Adds a test as the Test menu does.
    void Add(int testID, MainWindow* in = nullptr) {
        QAction* add = (in ? in : window.get())->Action(QStringLiteral("AddTest"));
        ASSERT_TRUE(add && add->menu());
        const QString name =
            testID == 100 ? QStringLiteral("Volumetric / flow test") : QStringLiteral("Occlusion test");
        for (QAction* kind : add->menu()->actions()) {
            if (kind->text().remove(QLatin1Char('&')) == name) {
                kind->trigger();
                return;
            }
        }
        FAIL() << "no such test kind " << testID;
    }

    // An entry that opens a modal window returns at once; the window opens from the event loop.
    static void Opened() { QCoreApplication::processEvents(); }

    void Type(QWidget* field, const QString& text) {
        ASSERT_TRUE(field);
        field->setFocus();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Tab);
    }

    QStringList Rows() const {
        QStringList rows;
        for (int i = 0; i < window->Tests()->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = window->Tests()->topLevelItem(i);
            rows << item->text(0) + QLatin1Char('|') + item->text(2);
        }
        return rows;
    }

    std::shared_ptr<dravo::CConfigFlow> FlowConfig(MainWindow* in = nullptr) const {
        return std::dynamic_pointer_cast<dravo::CConfigFlow>((in ? in : window.get())->Selected()->Configuration());
    }

    // Runs the selected test to its end in the test guide: Start, the final record, Accept.
    int PerformToTheEnd(const std::function<void()>& perform) {
        bool finished = false;
        dravo::FTestGuide::OnShown() = [&](dravo::FTestGuide* g) {
            dravo::FTestGuide::OnShown() = nullptr;
            g->Toolbar()->Press(tavra::tgbiStart);
            finished = WaitUntil([&] { return !g->Running() && g->Toolbar()->Mode() == tavra::tgmFinished; },
                                 30000);
            g->Toolbar()->Press(finished ? tavra::tgbiAccept : tavra::tgbiCancel);
        };
        perform();
        return finished ? 1 : 0;
    }

    QString Path(const char* name) const { return home.filePath(QLatin1String(name)); }

    std::unique_ptr<MainWindow> window;
    std::unique_ptr<mtisim::Simulator> sim;
};
