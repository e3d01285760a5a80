// A window that is killed while it works: the recovery tests start it as a process of its own and
// end it with SIGKILL. It prints what it has done, one line at a time, for the test to follow.
//   hostwindow_child flow   two flow tests: the first to its end, the second left running
//   hostwindow_child rerun  one flow test to its end, then performed again and left running
//   hostwindow_child slow   a copy written, then a change whose copy is written slowly
//   hostwindow_child guide KIND [de]   the test guide of a test of KIND on this process's screen
//   hostwindow_child texts  the window opened as tavra opens it (the host built before the
//                           application), then Qt's own texts it shows
#include "CConfigFlow.h"
#include "CDravoResult.h"
#include "CTestElement.h"
#include "FTestGuide.h"
#include "MainWindow.h"
#include "MtiSimulator.h"
#include "TestSequence.h"

#include "tavra/Host.h"
#include "tavra/HostDocument.h"
#include "tavra/TestGuide.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QKeySequence>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void Say(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

void ConfigureFlow(const std::shared_ptr<tavra::ITestElement>& element) {
    auto config = std::dynamic_pointer_cast<dravo::CConfigFlow>(element->Configuration());
    config->SetFlowRate(100);
    config->SetInterrogationTime(1);
    config->SetTestTime(60);
    config->SetDelayTime(0);
    element->Limits()->CreateStandard(QStringLiteral("Default"), QStringLiteral("Default limits"));
    element->UpdateReferences();
}

}  // namespace

int main(int argc, char** argv) {
    tavra::PrepareRuntimeDir();
    const bool texts = argc > 1 && std::strcmp(argv[1], "texts") == 0;
    // As in tavra, where static initialisation builds the host and reads host.ini first.
    if (texts) tavra::host();
    QApplication app(argc, argv);
    const QString mode = app.arguments().value(1);
    auto& host = tavra::host();
    if (texts) {
        tavra::window::MainWindow window;
        window.show();
        QDialogButtonBox question(QDialogButtonBox::Save | QDialogButtonBox::Discard |
                                  QDialogButtonBox::Cancel);
        Say(QStringLiteral("SAVE ") + question.button(QDialogButtonBox::Save)->text());
        Say(QStringLiteral("KEY ") +
            QKeySequence(Qt::CTRL | Qt::Key_Insert).toString(QKeySequence::NativeText));
        return 0;
    }
    host.reload();
    host.messages().setMode(tavra::InteractionMode::Unattended);
    tavra::window::MainWindow window;
    window.show();

    mtisim::Simulator sim(mtisim::Model::Dravo);
    int fr = 0;  // interval records of the running test
    if (mode == QLatin1String("flow")) {
        if (!sim.start()) return 3;
        sim.setPumpErrorPercent(0);
        sim.setTimeScale(60);
        host.ports().assign(1, sim.devicePath(), QStringLiteral("Dravo"), false);
        host.ports().setPreferredPort(1);
        window.Document()->title = QStringLiteral("Killed at work");
        window.Document()->device.serialNo = QStringLiteral("SN-KILL");
        window.AddTest(100);
        ConfigureFlow(window.Selected());
        window.AddTest(100);
        ConfigureFlow(window.Selected());
        dravo::CTestElement::OnRecord() = [&](const dravo::CTestElement&, const dravo::CDravoResult& record) {
            if (record.ResultType() == dravo::ertFlow) Say(QStringLiteral("FR %1").arg(++fr));
        };
        // The test guide is driven from its own loop, as a technician's clicks would reach it.
        dravo::FTestGuide::OnShown() = [&](dravo::FTestGuide* g) {
            QTimer::singleShot(0, g, [g] { g->Toolbar()->Press(tavra::tgbiStart); });
            auto* poll = new QTimer(g);
            QObject::connect(poll, &QTimer::timeout, g, [g, poll] {
                if (g->Running() || g->Toolbar()->Mode() != tavra::tgmFinished) return;
                poll->stop();
                g->Toolbar()->Press(tavra::tgbiAccept);
            });
            poll->start(50);
        };
        QTimer::singleShot(0, &window, [&] {
            window.Tests()->setCurrentItem(window.Tests()->topLevelItem(0));
            window.PerformSelected();
            Say(QStringLiteral("FIRST %1")
                    .arg(window.Selected()->Result() ? window.Selected()->Result()->Status() : -1));
            fr = 0;
            sim.setTimeScale(1);
            dravo::FTestGuide::OnShown() = [](dravo::FTestGuide* g) {
                QTimer::singleShot(0, g, [g] { g->Toolbar()->Press(tavra::tgbiStart); });
            };
            window.Tests()->setCurrentItem(window.Tests()->topLevelItem(1));
            window.PerformSelected();  // never returns: the test is killed running
        });
    } else if (mode == QLatin1String("rerun")) {
        if (!sim.start()) return 3;
        sim.setPumpErrorPercent(0);
        sim.setTimeScale(60);
        host.ports().assign(1, sim.devicePath(), QStringLiteral("Dravo"), false);
        host.ports().setPreferredPort(1);
        window.Document()->device.serialNo = QStringLiteral("SN-AGAIN");
        window.AddTest(100);
        ConfigureFlow(window.Selected());
        dravo::CTestElement::OnRecord() = [&](const dravo::CTestElement&, const dravo::CDravoResult& record) {
            if (record.ResultType() == dravo::ertFlow) Say(QStringLiteral("FR %1").arg(++fr));
        };
        dravo::FTestGuide::OnShown() = [&](dravo::FTestGuide* g) {
            QTimer::singleShot(0, g, [g] { g->Toolbar()->Press(tavra::tgbiStart); });
            auto* poll = new QTimer(g);
            QObject::connect(poll, &QTimer::timeout, g, [g, poll] {
                if (g->Running() || g->Toolbar()->Mode() != tavra::tgmFinished) return;
                poll->stop();
                g->Toolbar()->Press(tavra::tgbiAccept);
            });
            poll->start(50);
        };
        QTimer::singleShot(0, &window, [&] {
            window.PerformSelected();
            Say(QStringLiteral("FIRST %1")
                    .arg(window.Selected()->Result() ? window.Selected()->Result()->Status() : -1));
            fr = 0;
            sim.setTimeScale(1);
            dravo::FTestGuide::OnShown() = [](dravo::FTestGuide* g) {
                QTimer::singleShot(0, g, [g] { g->Toolbar()->Press(tavra::tgbiStart); });
            };
            window.Sequence()->Perform(window.Selected());  // never returns: the test is killed running
        });
    } else if (mode == QLatin1String("slow")) {
        window.AddTest(100);
        auto* wait = new QTimer(&window);
        QObject::connect(wait, &QTimer::timeout, &window, [&, wait] {
            if (window.RecoveryWrites() < 1) return;
            wait->stop();
            Say(QStringLiteral("WRITTEN %1").arg(window.RecoveryFile()));
            qputenv("TAVRA_RECOVERY_SLOW_WRITE_MS", "20000");
            window.AddTest(200);
            Say(QStringLiteral("SLOW"));
        });
        wait->start(20);
    } else if (mode == QLatin1String("guide")) {
        // The test guide on the screen this process was given: what of it lies outside the
        // screen's free area (nothing, when it fits).
        if (app.arguments().value(3) == QLatin1String("de"))
            host.language().setLanguage(QStringLiteral("Deutsch"));
        window.AddTest(app.arguments().value(2).toInt());
        dravo::FTestGuide::OnShown() = [](dravo::FTestGuide* g) {
            QTimer::singleShot(200, g, [g] {
                const QRect area = g->screen()->availableGeometry();
                const auto outside = [&](const char* what, QWidget* w) {
                    const bool in =
                        w && w->isVisible() &&
                        area.contains(QRect(w->mapToGlobal(QPoint(0, 0)), w->size())) &&
                        (w == g || g->rect().contains(QRect(w->mapTo(g, QPoint(0, 0)), w->size())));
                    if (!in) Say(QStringLiteral("OUTSIDE %1").arg(QLatin1String(what)));
                };
                outside("guide", g);
                if (!area.contains(g->frameGeometry()))
                    Say(QStringLiteral("OUTSIDE frame %1,%2 %3x%4 min %5x%6")
                            .arg(g->frameGeometry().x())
                            .arg(g->frameGeometry().y())
                            .arg(g->frameGeometry().width())
                            .arg(g->frameGeometry().height())
                            .arg(g->minimumSizeHint().width())
                            .arg(g->minimumSizeHint().height()));
                outside("toolbar", g->Toolbar());
                outside("status", g->Toolbar()->findChild<QWidget*>(QStringLiteral("statusText")));
                outside("live values", g->Contents()->LivePanel());
                Say(QStringLiteral("DONE"));
                std::_Exit(0);
            });
        };
        QTimer::singleShot(0, &window, [&] {
            window.Tests()->setCurrentItem(window.Tests()->topLevelItem(0));
            window.PerformSelected();
        });
    } else {
        return 2;
    }
    return QApplication::exec();
}
