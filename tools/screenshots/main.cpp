// Renders the product's windows offscreen into PNG files, in English and German, with a simulated
// analyser running real tests: what the README and the help pages show and what a reviewer looks at.
//
//   tavra-screenshots [DIR] [--only PREFIX]
#include "CConfigFlow.h"
#include "CConfigOcclusion.h"
#include "CPlugInDravo.h"
#include "CPlugInPrefs.h"
#include "CTestElement.h"
#include "CTrumpetCurveSetting.h"
#include "FDialogWrapper.h"
#include "FPrimeOrDrain.h"
#include "FTestGuide.h"
#include "MUtils.h"
#include "DockedDialog.h"
#include "DocumentHeader.h"
#include "HistoryDialog.h"
#include "Archive.h"
#include "MainWindow.h"
#include "NewDocumentDialog.h"
#include "MtiSimulator.h"
#include "PortsDialog.h"
#include "PreferencesDialog.h"
#include "PrintDialog.h"
#include "Recovery.h"
#include "RecoveryFilesDialog.h"
#include "AnalysersDialog.h"
#include "tavra/Calibrations.h"

#include <QTableWidget>
#include "XDetailedResultFlow.h"
#include "XGraph.h"
#include "XPlugInPrefs.h"

#include "tavra/Host.h"
#include "tavra/HostDocument.h"
#include "tavra/IMeasurement.h"
#include "tavra/RegistryKey.h"
#include "tavra/TestGuide.h"
#include "tavra/TestObjects.h"
#include "tavra/Twips.h"
#include "tavra/XTgDetailsPane.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QEventLoop>
#include <QTabWidget>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// One language pass of main. The suffix goes into each file name and the name is handed to the
// host's language setting.
struct Language {
    const char* suffix;
    const char* name;
};
constexpr Language kLanguages[] = {{"en", "English"}, {"de", "Deutsch"}};

// Decides which pictures are wanted, writes them and keeps the tally. There is one per language.
// Main adds up Written and Failed after each pass to get the final count and the exit code.
class Shooter {
public:
    Shooter(QString dir, QString only, QString suffix)
        : dir_(std::move(dir)), only_(std::move(only)), suffix_(std::move(suffix)) {}

    // An empty prefix selects everything. The prefix "window" matches window-1-empty as well as
    // window-12-two-pumps. The scenes also ask with the name of a whole group, so that no test is
    // run for pictures nobody asked for.
    [[nodiscard]] bool Wanted(const QString& name) const { return only_.isEmpty() || name.startsWith(only_); }

    void Save(QWidget* w, const QString& name) {
        if (!Wanted(name)) return;
        // repaint draws at once instead of waiting for the event loop, so the picture shows the
        // state the script has just set.
        w->repaint();
        // The name becomes, for example, window-1-empty.de.png in the target folder.
        const QString file =
            dir_ + QLatin1Char('/') + name + QLatin1Char('.') + suffix_ + QStringLiteral(".png");
        if (w->grab().save(file)) {
            QTextStream(stdout) << file << '\n';
            ++written_;
        } else {
            QTextStream(stderr) << "could not write " << file << '\n';
            // A failed write does not end the run: the remaining pictures are still made and the
            // exit code tells of the failure.
            failed_ = true;
        }
    }
    // The counterpart of Save for a picture put together in memory, such as the two benches side
    // by side. The naming and the tally are the same.
    void SaveImage(const QImage& image, const QString& name) {
        if (!Wanted(name)) return;
        const QString file =
            dir_ + QLatin1Char('/') + name + QLatin1Char('.') + suffix_ + QStringLiteral(".png");
        if (image.save(file)) {
            QTextStream(stdout) << file << '\n';
            ++written_;
        } else {
            QTextStream(stderr) << "could not write " << file << '\n';
            failed_ = true;
        }
    }
    [[nodiscard]] int Written() const { return written_; }
    [[nodiscard]] bool Failed() const { return failed_; }

private:
    QString dir_, only_, suffix_;
    int written_ = 0;
    bool failed_ = false;
};

// Waits in an event loop of its own and not in a sleep, so that windows repaint and timers and
// signals are still served meanwhile.
void Wait(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Lets the window work until `done` holds or `ms` have passed.
bool WaitFor(const std::function<bool()>& done, int ms) {
    QDeadlineTimer deadline(ms);
    // The condition is tested before the first wait, so one that already holds costs no time.
    // After that it is polled about every 50 ms.
    while (!done() && !deadline.hasExpired())
        Wait(50);
    // Asked once more, so a condition met during the last slice still counts. The scenes ignore
    // the answer: after a timeout they go on and picture whatever the window shows.
    return done();
}

// Both parts are needed, because a window in which nothing was started is not running either.
bool Finished(dravo::FTestGuide* g) {
    return !g->Running() && g->Toolbar()->Mode() == tavra::tgmFinished;
}

// Each public method is one scene. Those that run tests install a script in the guide window's
// OnShown hook and then open the window. The script runs while the window is up, waits in nested
// event loops and presses the buttons. The record hook counts what the analyser delivers in
// records_, which the scripts use to time their pictures.
class Scenes {
public:
    // The plug-in is initialised here because NewElement creates the tests through it. The shooter
    // and the simulator are held by reference and must outlive this object.
    Scenes(Shooter& shot, mtisim::Simulator& sim) : shot_(shot), sim_(sim) {
        plugIn_.Initialize({});
        setup_ = std::make_shared<tavra::TestSetup>();
    }

    void TestGuideFlow() {
        // The scene runs a complete test, so the group name is checked before any of that work is
        // done.
        if (!shot_.Wanted(QStringLiteral("test-guide-flow"))) return;
        auto e = NewElement(100);
        auto c = std::dynamic_pointer_cast<dravo::CConfigFlow>(e->Configuration());
        c->SetFlowRate(100);
        // 900 s at one interval per 30 s make 30 intervals, enough for a picture in the middle of
        // the run and for a trumpet curve at the end.
        c->SetInterrogationTime(30);
        c->SetTestTime(900);
        c->SetDelayTime(0);
        Perform(e, [&](dravo::FTestGuide* g) {
            shot_.Save(g, QStringLiteral("test-guide-flow-ready"));
            g->Toolbar()->Press(tavra::tgbiStart);
            // Twelve records into the run the graph and the table have content while the test is
            // still going on. The mode is checked too, so that the picture shows the running
            // toolbar.
            WaitFor([&] { return g->Toolbar()->Mode() == tavra::tgmRunning && Records() >= 12; }, 20000);
            shot_.Save(g, QStringLiteral("test-guide-flow-running"));
            WaitFor([&] { return Finished(g); }, 60000);
            shot_.Save(g, QStringLiteral("test-guide-flow-finished"));
            // The two graph views of the finished test; the trumpet curve with its settings shown.
            QList<QToolButton*> views;
            for (auto* b : g->Contents()->findChildren<QToolButton*>())
                if (b->isCheckable()) views.append(b);
            // Both views are reached by index. With any other number of checkable buttons the
            // graph pictures are left out.
            if (views.size() == 2) {
                views[0]->click();
                Wait(100);
                shot_.Save(g, QStringLiteral("test-guide-flow-graph"));
                views[1]->click();
                // The settings are unfolded for one picture and folded again for the next, so the
                // trumpet curve is shown both ways.
                if (g->Graph()) g->Graph()->DetailsPane()->SetExpanded(true);
                Wait(100);
                shot_.Save(g, QStringLiteral("test-guide-flow-trumpet"));
                if (g->Graph()) {
                    g->Graph()->DetailsPane()->SetExpanded(false);
                    Wait(100);
                    shot_.Save(g, QStringLiteral("test-guide-flow-trumpet-collapsed"));
                }
            }
            // Accept keeps the result that the comment and the detail picture below work on. If
            // the window were still visible after the script, Perform would cancel it.
            g->Toolbar()->Press(tavra::tgbiAccept);
        });
        // Set after the window has closed and before the detail view is created, so that the view
        // has a comment to show.
        e->Result()->SetComment(QStringLiteral("Pumping segment renewed before the test."));
        Detail(e->Result(), QStringLiteral("detail-flow"), true);
    }

    // The detail view of a stored result as the host docks it; for a flow result also the
    // trumpet curve and the comment.
    void Detail(const std::shared_ptr<tavra::IResultData>& result, const QString& name, bool flow) {
        // The name is checked here again because it differs from that of the calling scene. A
        // missing result ends the method quietly.
        if (!result || !shot_.Wanted(name)) return;
        const auto dialog = std::dynamic_pointer_cast<dravo::FDialogWrapper>(result->CreateDialog());
        if (!dialog) return;
        // The sizes are in twips, 1440 to the inch. At 96 dpi the flow view comes out at 900 x 450
        // pixels and the occlusion view at 600 x 300.
        dialog->resize(tavra::TwipsToPixels(flow ? 13500 : 9000, dialog.get()),
                       tavra::TwipsToPixels(flow ? 6750 : 4500, dialog.get()));
        dialog->show();
        Wait(100);
        shot_.Save(dialog.get(), name);
        // The cast decides whether the trumpet picture is taken: it gives null for a control of
        // another kind. The flow argument affects nothing but the size.
        if (auto* view = qobject_cast<dravo::XDetailedResultFlow*>(dialog->Control())) {
            view->ClickEntry(QStringLiteral("trc"));
            Wait(100);
            shot_.Save(dialog.get(), name + QStringLiteral("-trumpet"));
        }
        dialog->Unload();
    }

    void TestGuideOcclusion() {
        if (!shot_.Wanted(QStringLiteral("test-guide-occlusion"))) return;
        auto e = NewElement(200);
        std::dynamic_pointer_cast<dravo::CConfigOcclusion>(e->Configuration())->SetFlowRate(25);
        Perform(e, [&](dravo::FTestGuide* g) {
            // A completed series of three: each test runs until the pump has alarmed (about a
            // minute of the analyser's time), then the clamp is opened.
            for (int test = 1; test <= 3; ++test) {
                // The counter starts again for each test, because Perform clears it once per
                // window. Otherwise the records of the first test would satisfy the waits of the
                // second at once.
                records_ = 0;
                g->Toolbar()->Press(tavra::tgbiStart);
                WaitFor([&] { return Records() >= 40; }, 20000);
                // Taken during the third test, when the two completed ones are already in the
                // list. At 40 of 75 records the alarm is still to come.
                if (test == 3) shot_.Save(g, QStringLiteral("test-guide-occlusion-running"));
                WaitFor([&] { return Records() >= kAlarmedRecords; }, 20000);
                g->Toolbar()->Press(tavra::tgbiStop);
                // After Stop the test runs on until its result arrives. The next Start has to wait
                // for that.
                WaitFor([&] { return Finished(g); }, 30000);
            }
            shot_.Save(g, QStringLiteral("test-guide-occlusion-finished"));
            g->Toolbar()->Press(tavra::tgbiAccept);
        });
        e->Result()->SetComment(QStringLiteral("Occlusion alarm level: high."));
        Detail(e->Result(), QStringLiteral("detail-occlusion"), false);
    }

    void PrimeAndDrain() {
        // Prime and drain share one guide window, so the scene runs if either is wanted. Save then
        // filters the single pictures.
        if (!shot_.Wanted(QStringLiteral("prime")) && !shot_.Wanted(QStringLiteral("drain"))) return;
        auto e = NewElement(100);
        Perform(e, [&](dravo::FTestGuide* g) {
            InDialog(g, dravo::FTestGuide::ebPrime, [&](dravo::FPrimeOrDrain* d) {
                shot_.Save(d, QStringLiteral("prime-1-ready"));
                // The connection is made inside the click: take the picture while it waits.
                QTimer::singleShot(0, d, [&] { shot_.Save(d, QStringLiteral("prime-2-connecting")); });
                // The click returns after the connection attempt, so the next picture shows the
                // priming and the one queued above shows the wait.
                d->ClickStart();
                shot_.Save(d, QStringLiteral("prime-3-priming"));
                d->ClickStop();
                shot_.Save(d, QStringLiteral("prime-4-stopped"));
            });
            InDialog(g, dravo::FTestGuide::ebDrain, [&](dravo::FPrimeOrDrain* d) {
                shot_.Save(d, QStringLiteral("drain-1-ready"));
                d->ClickStart();
                shot_.Save(d, QStringLiteral("drain-3-draining"));
                d->ClickStop();
            });
            // The analyser stops answering: the dialog says so.
            InDialog(g, dravo::FTestGuide::ebPrime, [&](dravo::FPrimeOrDrain* d) {
                // With GS unanswered the connection cannot be made. The reply is switched on again
                // before the dialog closes, because the next dialog has to connect.
                sim_.setSilent(QStringLiteral("GS"), true);
                d->ClickStart();
                shot_.Save(d, QStringLiteral("prime-5-failed"));
                sim_.setSilent(QStringLiteral("GS"), false);
            });
            // The analyser never confirms the stop: the step is not ticked.
            InDialog(g, dravo::FTestGuide::ebPrime, [&](dravo::FPrimeOrDrain* d) {
                d->ClickStart();
                // Silenced after the start, so that the priming begins normally and just the
                // confirmation of the stop is missing.
                sim_.setSilent(QStringLiteral("EP"), true);
                d->ClickStop();
                shot_.Save(d, QStringLiteral("prime-6-unconfirmed"));
                // Later scenes run occlusion tests on the same simulator, so EP has to be answered
                // again.
                sim_.setSilent(QStringLiteral("EP"), false);
            });
            g->ButtonClicked(tavra::tgbiCancel, false);
        });
    }

    // The configuration dialogs as the host shows them: the wrapper's own window.
    void Configurations() {
        // Pairs the number of a test kind with its picture name: 100 is the flow test and 200 the
        // occlusion test.
        for (const auto& [testId, name] :
             {std::pair{100, "config-flow"}, std::pair{200, "config-occlusion"}}) {
            if (!shot_.Wanted(QLatin1String(name))) continue;
            auto e = NewElement(testId);
            // CreateDialog returns an interface, and the cast reaches the widget behind it. The
            // shared pointer keeps the dialog alive until the end of the pass.
            const auto dialog = std::dynamic_pointer_cast<QWidget>(e->Configuration()->CreateDialog());
            if (!dialog) continue;
            dialog->show();
            Wait(50);
            shot_.Save(dialog.get(), QLatin1String(name));
        }
    }

    // The preferences dialog with a few stored trumpet-curve settings, one of each time unit.
    void Preferences() {
        if (!shot_.Wanted(QStringLiteral("preferences"))) return;
        // The text of the spans follows the unit: 5-10 or single numbers for intervals, 00:30 for
        // hours and minutes, and plain numbers for minutes.
        const struct {
            const char* name;
            const char* description;
            dravo::ETCTimeUnit unit;
            const char* spans;
        } stored[] = {
            {"Standard dT", "Observation windows of 1 to 10 intervals and 15, 20, 30", dravo::etu_dT,
             "1,2,5-10,15,20,30"},
            {"Syringe pumps", "Every half hour up to two hours", dravo::etu_HHMM, "00:30,01:00,01:30,02:00"},
            {"Volumetric pumps", "2, 5, 11, 19 and 31 minutes", dravo::etu_Minutes, "2,5,11,19,31"},
        };
        const QString library = QLatin1String(dravo::MUtils::kTrumpetCurveSettingsKey);
        int n = 0;
        for (const auto& s : stored) {
            dravo::CTrumpetCurveSetting setting;
            setting.SetName(QLatin1String(s.name));
            setting.SetDescription(QLatin1String(s.description));
            setting.SetUnit(s.unit);
            // The unit is set before the text is parsed, since the spans are written in the form
            // of that unit.
            setting.Parse(QLatin1String(s.spans));
            // The counter is raised before use, so the settings are stored under the keys 1, 2 and
            // 3 of the library.
            setting.RegSave(tavra::HKEY_LOCAL_MACHINE, library + QLatin1Char('\\') + QString::number(++n));
        }
        tavra::RegistryKey settings;
        // The home folder is new for each language, so the key is created before it is opened. The
        // value is written when the opening succeeded.
        settings.CreateKey(tavra::HKEY_LOCAL_MACHINE, QLatin1String(dravo::MUtils::kSettingsKey));
        if (settings.OpenKey(tavra::HKEY_LOCAL_MACHINE, QLatin1String(dravo::MUtils::kSettingsKey)))
            settings.WriteValue32(QLatin1String(dravo::MUtils::kPressureUnitValue), 4);

        // The preferences are loaded after the entries above were stored, which is how the library
        // list comes to have content.
        auto prefs = std::make_shared<dravo::CPlugInPrefs>();
        prefs->RegLoad(tavra::HKEY_LOCAL_MACHINE, QString());
        const auto dialog = std::dynamic_pointer_cast<dravo::FDialogWrapper>(prefs->CreateDialog());
        if (!dialog) return;
        auto* control = qobject_cast<dravo::XPlugInPrefs*>(dialog->Control());
        dialog->show();
        // Indexes count from 0, so this selects the second setting of the list.
        control->List()->setCurrentItem(control->List()->topLevelItem(1));
        // The layout follows a new title text in the event loop, as on screen.
        QApplication::processEvents();
        shot_.Save(dialog.get(), QStringLiteral("preferences-1-library"));
        control->ButtonClick(QStringLiteral("add"));
        QApplication::processEvents();
        shot_.Save(dialog.get(), QStringLiteral("preferences-2-new-item"));
        dialog->Unload();
    }

    // The limit dialog of each test kind with two standards, as the host docks it.
    void LimitView() {
        if (!shot_.Wanted(QStringLiteral("limit-view"))) return;
        // Shared by both test kinds. An early return leaves just this lambda, so a missing dialog
        // for one kind does not keep the other from being shown.
        const auto open = [&](int testId, const QString& name) {
            auto e = NewElement(testId);
            // NewElement has already given the element its default standard, so this is the second
            // one of the dialog.
            const auto second =
                e->Limits()->CreateStandard(QStringLiteral("Strict"), QStringLiteral("Ward pumps"));
            if (testId == 200 && second) {
                // Limits a technician would enter: an alarm pressure band and a bolus ceiling.
                for (int i = 1; i <= second->LimitCount(); ++i) {
                    // Limits are numbered from 1 and recognised by key, not by position. ALPR gets
                    // a band from 300 to 900. BOLU gets an upper value of 0.5 and its lower one is
                    // not touched.
                    const auto limit = second->Limit(i);
                    if (limit->Key() == QLatin1String("ALPR")) {
                        limit->SetValue(tavra::lkLower, 300);
                        limit->SetValue(tavra::lkUpper, 900);
                    } else if (limit->Key() == QLatin1String("BOLU")) {
                        limit->SetValue(tavra::lkUpper, 0.5f);
                    }
                }
            }
            const auto dialog = std::dynamic_pointer_cast<dravo::FDialogWrapper>(e->Limits()->CreateDialog());
            if (!dialog) {
                QTextStream(stderr) << "no limit dialog for test kind " << testId << '\n';
                return;
            }
            // Shows the second page of the dialog. Without a tab widget the dialog is pictured as
            // it opens.
            if (auto* pages = dialog->findChild<QTabWidget*>()) pages->setCurrentIndex(1);
            dialog->show();
            Wait(50);
            shot_.Save(dialog.get(), name);
            dialog->Unload();
        };
        open(100, QStringLiteral("limit-view-flow"));
        open(200, QStringLiteral("limit-view-occlusion"));
    }

    // The host's window: empty; holding a finished flow test and an occlusion series; its limits;
    // the ports dialog.
    void Window() {
        // The scene is one long session in a single window. Later pictures depend on the document,
        // the two test results and the selection that earlier steps left, so the order of the
        // steps matters.
        if (!shot_.Wanted(QStringLiteral("window"))) return;
        tavra::window::MainWindow w;
        w.resize(1280, 820);
        w.show();
        Wait(100);
        shot_.Save(&w, QStringLiteral("window-1-empty"));
        // The File menu: documents, windows (two pumps at once), printing.
        if (QMenu* file = w.menuBar()->actions().first()->menu()) {
            // popup returns at once, whereas exec would block here until the menu is closed. The
            // menu is placed just below the menu bar.
            file->popup(w.mapToGlobal(QPoint(0, w.menuBar()->height())));
            Wait(100);
            shot_.Save(file, QStringLiteral("window-13-file-menu"));
            file->hide();
        }

        // The document belongs to the window and is filled in directly. The header learns of it
        // when Show is called further down.
        tavra::HostDocument* d = w.Document();
        d->title = QStringLiteral("Annual check, ward 4B");
        d->technician = QStringLiteral("A. Keller");
        d->device = {QStringLiteral("Medifuse"), QStringLiteral("SP-300"), QStringLiteral("SP3-004512"),
                     QStringLiteral("INV-20931")};
        w.AddTest(100);
        // AddTest leaves the new test selected, so Selected gives the flow test here and the
        // occlusion test after the second call.
        auto flow = std::dynamic_pointer_cast<dravo::CTestElement>(w.Selected());
        auto c = std::dynamic_pointer_cast<dravo::CConfigFlow>(flow->Configuration());
        c->SetFlowRate(100);
        c->SetInterrogationTime(30);
        c->SetTestTime(900);
        flow->Limits()->CreateStandard(QStringLiteral("IEC 60601-2-24"), QStringLiteral("Default limits"));
        // The new standard is created first, then the element's references are brought up to date.
        // NewElement keeps the same order.
        flow->UpdateReferences();
        w.AddTest(200);
        auto occl = std::dynamic_pointer_cast<dravo::CTestElement>(w.Selected());
        std::dynamic_pointer_cast<dravo::CConfigOcclusion>(occl->Configuration())->SetFlowRate(25);
        occl->Limits()->CreateStandard(QStringLiteral("IEC 60601-2-24"), QStringLiteral("Default limits"));
        occl->UpdateReferences();

        // The script has to be in place before PerformSelected opens the guide, since the hook is
        // called when that window appears.
        Guide([&](dravo::FTestGuide* g) {
            g->Toolbar()->Press(tavra::tgbiStart);
            WaitFor([&] { return Finished(g); }, 60000);
            g->Toolbar()->Press(tavra::tgbiAccept);
        });
        w.Tests()->setCurrentItem(w.Tests()->topLevelItem(0));
        // Returns after the guide has closed. By then the flow result exists and the script for
        // the occlusion series can be installed.
        w.PerformSelected();
        Guide([&](dravo::FTestGuide* g) {
            for (int test = 1; test <= 3; ++test) {
                records_ = 0;
                g->Toolbar()->Press(tavra::tgbiStart);
                WaitFor([&] { return Records() >= kAlarmedRecords; }, 20000);
                g->Toolbar()->Press(tavra::tgbiStop);
                WaitFor([&] { return Finished(g); }, 30000);
            }
            g->Toolbar()->Press(tavra::tgbiAccept);
        });
        w.Tests()->setCurrentItem(w.Tests()->topLevelItem(1));
        w.PerformSelected();
        // Guide installs the record hook but does not remove it, because it returns before the
        // test has begun. It is cleared here since it points back to this object.
        dravo::CTestElement::OnRecord() = nullptr;
        w.Header()->Show(d);

        w.Tests()->setCurrentItem(w.Tests()->topLevelItem(0));
        // The tabs are reached by index: 0 is the configuration, 1 the limits and 2 the result.
        w.Tabs()->setCurrentIndex(2);
        Wait(100);
        shot_.Save(&w, QStringLiteral("window-2-flow-result"));
        // Just the selected test changes. The result tab stays open, so the next picture shows the
        // occlusion series.
        w.Tests()->setCurrentItem(w.Tests()->topLevelItem(1));
        Wait(100);
        shot_.Save(&w, QStringLiteral("window-3-occlusion-result"));
        w.Tests()->setCurrentItem(w.Tests()->topLevelItem(0));
        w.Tabs()->setCurrentIndex(1);
        Wait(100);
        shot_.Save(&w, QStringLiteral("window-4-limits"));
        w.Tabs()->setCurrentIndex(0);
        Wait(100);
        shot_.Save(&w, QStringLiteral("window-5-configuration"));

        History(&w);

        // The dialogs here are opened with show and not exec, so the script can go on, take the
        // picture and close them. They stand on the stack after w and are destroyed before it, so
        // the parent never deletes them.
        tavra::window::PortsDialog ports(&w);
        ports.show();
        Wait(100);
        shot_.Save(&ports, QStringLiteral("window-6-ports"));
        ports.reject();

        tavra::window::PrintDialog print(QStringLiteral("/srv/biomed/pumps/SP3-004512/check-2026.pdf"), &w);
        print.show();
        Wait(100);
        shot_.Save(&print, QStringLiteral("window-8-print"));
        print.reject();

        // Printed: the status bar names the report, with Open and Show in folder.
        QTemporaryDir printed;
        // The print action opens a modal dialog that holds up the code triggering it. This timer
        // ticks inside the dialog's own event loop and there fills in the path and accepts.
        QTimer printer;
        QObject::connect(&printer, &QTimer::timeout, &w, [&] {
            auto* dialog = qobject_cast<tavra::window::PrintDialog*>(QApplication::activeModalWidget());
            // No print dialog is active yet, so the next tick tries again.
            if (!dialog) return;
            // Stopped before accept, so that no further tick handles the same dialog. The stopped
            // timer also tells the wait below that the dialog was served.
            printer.stop();
            dialog->PathField()->setText(printed.filePath(QStringLiteral("check-2026.pdf")));
            dialog->accept();
        });
        printer.start(20);
        for (QAction* action : w.findChildren<QAction*>())  // named in either language: found by its key
            if (action->shortcut() == QKeySequence(QKeySequence::Print)) action->trigger();
        // Both conditions are needed: the timer has stopped, so the print dialog was found, and no
        // modal window is open any more.
        WaitFor([&] { return !printer.isActive() && !QApplication::activeModalWidget(); }, 20000);
        Wait(100);
        shot_.Save(&w, QStringLiteral("window-14-report-written"));

        // The smallest screen a bench has: everything in reach.
        const QSize full = w.size();
        w.resize(1024, 700);
        w.Tests()->setCurrentItem(w.Tests()->topLevelItem(0));
        w.Tabs()->setCurrentIndex(2);
        Wait(150);
        shot_.Save(&w, QStringLiteral("window-15-1024x700"));
        w.resize(full);

        // The sequence kept for this model; the next New document of that model offers it.
        w.OnSaveAsTemplate();
        {
            // The inner block destroys the dialog before the next one is made.
            tavra::window::NewDocumentDialog choice(&w);
            choice.show();
            // Manufacturer and model are the same as in the document above, because the template
            // was saved for that device.
            choice.ManufacturerField()->setEditText(QStringLiteral("Medifuse"));
            choice.ModelField()->setEditText(QStringLiteral("SP-300"));
            Wait(100);
            shot_.Save(&choice, QStringLiteral("window-16-new-document"));
            choice.reject();
        }

        tavra::window::PreferencesDialog preferences(w.PlugIn()->Setup(), &w);
        preferences.show();
        Wait(100);
        shot_.Save(&preferences, QStringLiteral("window-9-preferences"));
        preferences.reject();

        // What a window killed at work left: a copy of a process that no longer runs.
        const QString left = tavra::session::recovery::FileFor(
            QStringLiteral("/srv/biomed/pumps/SP3-004512/check-2026.xml"), 999999);
        // The copy is composed from the live document and has to be on disk before the dialog that
        // lists such files is created.
        tavra::session::recovery::Write(
            left, tavra::session::recovery::Compose(
                      *d, QStringLiteral("/srv/biomed/pumps/SP3-004512/check-2026.xml"), nullptr));
        tavra::window::RecoveryFilesDialog recoveryFiles(&w);
        recoveryFiles.show();
        Wait(100);
        shot_.Save(&recoveryFiles, QStringLiteral("window-10-recovery-files"));
        recoveryFiles.reject();
        // Removed at once, so that no later scene comes across this copy.
        QFile::remove(left);

        // The bench's analysers: one calibrated (its second calibration), one past its due date.
        tavra::CalibrationBook::Set(QStringLiteral("MR20471882"), {QDate(2025, 2, 27), QDate(2026, 2, 27)});
        // A second entry for the same serial number. Both are set one after the other, the older
        // first.
        tavra::CalibrationBook::Set(QStringLiteral("MR20471882"), {QDate(2026, 3, 2), QDate(2027, 3, 2)});
        tavra::CalibrationBook::Set(QStringLiteral("DR10452730"), {QDate(2025, 11, 28), QDate(2026, 11, 28)});
        tavra::window::AnalysersDialog analysers(&w);
        analysers.show();
        analysers.Table()->selectRow(1);
        Wait(100);
        shot_.Save(&analysers, QStringLiteral("window-11-analysers"));
        analysers.reject();
        // Takes the sample calibrations away again before the scenes that follow.
        QFile::remove(tavra::CalibrationBook::Path());
        // Nothing is kept of the scene's document.
        tavra::host().messages().queueAnswer(tavra::mb::AnswerNo);
        w.close();
    }

    // Two pumps on the two channels at once, each in its own window with its test guide: a flow test
    // on channel 1, an occlusion test on channel 2.
    void TwoPumps() {
        // The scene yields a single picture, so one name serves both the check and the file.
        const QString name = QStringLiteral("window-12-two-pumps");
        if (!shot_.Wanted(name)) return;
        tavra::window::MainWindow a, b;
        const QString serials[] = {QStringLiteral("SP3-004512"), QStringLiteral("SP3-004977")};
        // The array lets both windows be prepared and closed in loops. The windows themselves live
        // on the stack.
        tavra::window::MainWindow* windows[] = {&a, &b};
        for (int i = 0; i < 2; ++i) {
            tavra::window::MainWindow* w = windows[i];
            w->resize(1000, 520);
            w->show();
            w->Document()->title = QStringLiteral("Annual check, ward 4B");
            w->Document()->technician = QStringLiteral("A. Keller");
            // The two devices differ in nothing but the serial number, which is what tells the
            // benches apart in the picture.
            w->Document()->device = {QStringLiteral("Medifuse"), QStringLiteral("SP-300"), serials[i], QString()};
            w->Header()->Show(w->Document());
            w->AddTest(i == 0 ? 100 : 200);
        }
        auto flow = std::dynamic_pointer_cast<dravo::CConfigFlow>(a.Selected()->Configuration());
        flow->SetFlowRate(100);
        flow->SetInterrogationTime(30);
        // A test of 3600 s, so that the flow test is still running when the second guide has been
        // opened and pictured.
        flow->SetTestTime(3600);
        std::dynamic_pointer_cast<dravo::CConfigOcclusion>(b.Selected()->Configuration())->SetFlowRate(25);

        // The counter and the hooks are set by hand, because Perform and Guide serve one window at
        // a time and here a second guide opens while the first is at work.
        records_ = 0;
        dravo::CTestElement::OnRecord() = [this](const dravo::CTestElement&, const dravo::CDravoResult&) { ++records_; };
        // Set by the inner script and awaited by the outer one, so it must outlive both.
        bool secondDone = false;
        // Neither test is meant to finish. Each guide is closed through Cancel with the
        // confirmation queued before.
        const auto end = [](dravo::FTestGuide* g) {
            tavra::host().messages().queueAnswer(tavra::mb::AnswerYes);
            g->ButtonClicked(tavra::tgbiCancel, false);
        };
        // When the first guide appears, its script puts the script for the second guide in the
        // hook and then starts the flow test. The guide opened next, that of b, therefore gets the
        // inner script.
        dravo::FTestGuide::OnShown() = [&](dravo::FTestGuide* first) {
            dravo::FTestGuide::OnShown() = [&](dravo::FTestGuide* second) {
                dravo::FTestGuide::OnShown() = nullptr;
                second->Toolbar()->Press(tavra::tgbiStart);
                // The picture should show two running tests, so the second has to be under way as
                // well.
                WaitFor([&] { return second->Running(); }, 20000);
                Wait(2500);  // the pressure builds; the status bars name both channels
                // Each window above its guide, the two benches side by side.
                const QImage left = a.grab().toImage(), right = b.grab().toImage();
                const QImage guideLeft = first->grab().toImage(), guideRight = second->grab().toImage();
                const int gap = 16;
                // The left column is as wide as the wider of window and guide. With a window of
                // 1000 x 520 and a narrower guide, the right column starts at 1000 + 16 = 1016 and
                // the left guide at 520 + 16 = 536.
                const int leftWidth = std::max(left.width(), guideLeft.width());
                QImage canvas(leftWidth + gap + std::max(right.width(), guideRight.width()),
                              std::max(left.height() + gap + guideLeft.height(), right.height() + gap + guideRight.height()),
                              QImage::Format_ARGB32);
                // Where a window and its guide differ in size, or one column is shorter, this dark
                // grey fills the space left over.
                canvas.fill(QColor(0x30, 0x30, 0x30));
                QPainter p(&canvas);
                p.drawImage(0, 0, left);
                p.drawImage(0, left.height() + gap, guideLeft);
                p.drawImage(leftWidth + gap, 0, right);
                p.drawImage(leftWidth + gap, right.height() + gap, guideRight);
                // The painter has to let go of the image before it is saved.
                p.end();
                shot_.SaveImage(canvas, name);
                end(second);
                secondDone = true;
            };
            first->Toolbar()->Press(tavra::tgbiStart);
            WaitFor([&] { return first->Running() && Records() >= 3; }, 20000);
            // PerformSelected does not return until the guide of b is closed, so it is not called
            // directly. Queued with a delay of 0, it starts from the event loop inside the wait
            // below.
            QTimer::singleShot(0, &b, [&b] { b.PerformSelected(); });
            // The first guide must stay open until the second script is through, since the picture
            // needs both.
            WaitFor([&] { return secondDone; }, 60000);
            end(first);
        };
        a.PerformSelected();
        // Both hooks refer to local variables of this method, so neither may stay installed once
        // it returns. This also covers the case that a guide did not open.
        dravo::FTestGuide::OnShown() = nullptr;
        dravo::CTestElement::OnRecord() = nullptr;
        for (tavra::window::MainWindow* w : windows) {
            // One answer is queued for each window that is closed.
            tavra::host().messages().queueAnswer(tavra::mb::AnswerNo);
            w->close();
        }
    }

    // A pump tested once a year for five years, in the History view.
    void History(QWidget* parent) {
        // The process number in the name keeps two runs at the same time from sharing one archive.
        const QString file = QDir::temp().filePath(QStringLiteral("tavra-screenshot-archive-%1.sqlite")
                                                       .arg(QCoreApplication::applicationPid()));
        // Removes what an earlier process with the same number may have left, so that the archive
        // starts empty.
        QFile::remove(file);
        // Set before the location of the archive is looked up, so that the sample records go to
        // the temporary file. It is unset again at the end for the scenes that follow.
        qputenv("TAVRA_ARCHIVE", file.toUtf8());
        {
            // The inner block ends with the archive destroyed, before the dialog reads the same
            // file.
            tavra::archive::Archive archive(*tavra::archive::Location::Configured(nullptr));
            archive.Open(nullptr);
            const double errors[] = {-0.6, -1.1, -1.9, -2.4, -3.2};
            const char* technicians[] = {"M. Brandt", "M. Brandt", "A. Keller", "A. Keller", "A. Keller"};
            for (int i = 0; i < 5; ++i) {
                tavra::archive::DocumentRecord r;
                const int year = 2022 + i;
                r.path = QStringLiteral("/srv/biomed/pumps/SP3-004512/check-%1.xml").arg(year);
                // The date is put together from i: the month is 3 + i % 3 and the day 10 + i. For
                // i = 4 that gives 2026-04-14T09:30:00.
                r.created = r.saved = QStringLiteral("%1-0%2-1%3T09:30:00").arg(year).arg(3 + i % 3).arg(i);
                r.xml = "<TavraDocument Version=\"1\"/>";
                r.technician = QLatin1String(technicians[i]);
                r.manufacturer = QStringLiteral("Medifuse");
                r.model = QStringLiteral("SP-300");
                r.serial = QStringLiteral("SP3-004512");
                r.asset = QStringLiteral("INV-20931");
                tavra::archive::TestRow flow;
                flow.position = 1;
                flow.kind = 100;
                flow.name = tavra::GetText(QStringLiteral("Dravo"), QStringLiteral("20010::Volumetric / flow test"));
                flow.status = 1;
                // The mean flow follows from the error at a set flow of 100: the last year has an
                // error of -3.2 and a mean flow of 96.8. All five errors lie within the limits of
                // -5 and 5, so each test has status 1 although the pump drifts.
                flow.overallError = errors[i];
                flow.meanFlow = 100 + errors[i];
                flow.errorLower = -5;
                flow.errorUpper = 5;
                tavra::archive::TestRow occl;
                occl.position = 2;
                occl.kind = 200;
                occl.name = tavra::GetText(QStringLiteral("Dravo"), QStringLiteral("20011::Occlusion test"));
                occl.status = 1;
                r.tests << flow << occl;
                archive.Record(r, nullptr);
            }
        }
        // Opens with a part of the serial number as the search text: 004512 stands for SP3-004512.
        tavra::window::HistoryDialog dialog(QStringLiteral("004512"), parent);
        dialog.resize(1000, 640);
        dialog.show();
        Wait(100);
        shot_.Save(&dialog, QStringLiteral("window-7-history"));
        dialog.reject();
        qunsetenv("TAVRA_ARCHIVE");
        QFile::remove(file);
    }

private:
    // Drives the next test guide the window opens.
    void Guide(const std::function<void(dravo::FTestGuide*)>& script) {
        // Unlike Perform, this method just installs the hooks and returns. The script runs later,
        // when PerformSelected opens the guide, and the caller clears the record hook afterwards.
        records_ = 0;
        dravo::CTestElement::OnRecord() = [this](const dravo::CTestElement&, const dravo::CDravoResult&) { ++records_; };
        dravo::FTestGuide::OnShown() = [script](dravo::FTestGuide* g) {
            dravo::FTestGuide::OnShown() = nullptr;
            script(g);
            // A script that leaves the window open would keep PerformSelected from returning, so
            // the window is cancelled here with the confirmation queued.
            if (g->isVisible()) {
                tavra::host().messages().queueAnswer(tavra::mb::AnswerYes);
                g->ButtonClicked(tavra::tgbiCancel, false);
            }
        };
    }

    std::shared_ptr<dravo::CTestElement> NewElement(int testId) {
        auto e = std::dynamic_pointer_cast<dravo::CTestElement>(plugIn_.CreateTest(testId));
        // The element gets a default standard so that there are limits to judge its results by.
        // UpdateReferences follows once the standard exists.
        e->Limits()->CreateStandard(QStringLiteral("Default"), QStringLiteral("Default limits"));
        e->UpdateReferences();
        return e;
    }

    int Records() const { return records_; }

    void Perform(const std::shared_ptr<dravo::CTestElement>& e,
                 const std::function<void(dravo::FTestGuide*)>& script) {
        // Counts from 0 for each window. A script that runs several tests in one window has to
        // reset the counter itself.
        records_ = 0;
        dravo::CTestElement::OnRecord() = [this](const dravo::CTestElement&, const dravo::CDravoResult&) { ++records_; };
        dravo::FTestGuide::OnShown() = [&](dravo::FTestGuide* g) {
            dravo::FTestGuide::OnShown() = nullptr;
            script(g);
            // Closes a window that the script did not close. Without this, the call to Perform
            // below would not come back.
            if (g->isVisible()) {
                tavra::host().messages().queueAnswer(tavra::mb::AnswerYes);
                g->ButtonClicked(tavra::tgbiCancel, false);
            }
        };
        // Blocks until the guide has closed. The hooks may therefore refer to the arguments and to
        // this object, and the record hook is cleared right after.
        e->Perform(setup_);
        dravo::CTestElement::OnRecord() = nullptr;
    }

    static void InDialog(dravo::FTestGuide* g, int button,
                         const std::function<void(dravo::FPrimeOrDrain*)>& script) {
        // The hook is set before the button is pressed, because the dialog opens inside the press
        // and holds it up until it is closed.
        dravo::FPrimeOrDrain::OnShown() = [&](dravo::FPrimeOrDrain* d) {
            dravo::FPrimeOrDrain::OnShown() = nullptr;
            script(d);
            // A dialog the script left open is closed here, so that Press can return and the next
            // dialog can follow.
            if (d->isVisible()) d->ClickClose();
        };
        g->Toolbar()->Press(button);
    }

    Shooter& shot_;
    mtisim::Simulator& sim_;
    dravo::CPlugInDravo plugIn_;
    std::shared_ptr<tavra::TestSetup> setup_;
    // Counts the records of whichever element is running. With two tests at once, as in TwoPumps,
    // the records of both are added up.
    int records_ = 0;
    // Records of an occlusion test until the simulated pump has raised its alarm at 25 ml/h.
    static constexpr int kAlarmedRecords = 75;
};

// The offscreen platform warns on every window shown that it cannot pass size hints on.
QtMessageHandler g_previousHandler = nullptr;
// Drops that one warning and hands the other messages on to the handler that was active before.
// That handler is null until main has stored it, hence the check.
void FilterQtMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QLatin1String("propagateSizeHints"))) return;
    if (g_previousHandler) g_previousHandler(type, context, message);
}

}  // namespace

// Runs all scenes once per language. Returns 0 when pictures were written without a failure, 1
// when one could not be saved or none was made, 3 when the simulator did not start and 6 when the
// target folder could not be created.
int main(int argc, char** argv) {
    // Qt reads the platform when the application object is created, so this has to come first. A
    // platform the caller has chosen is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    g_previousHandler = qInstallMessageHandler(FilterQtMessages);
    tavra::PrepareRuntimeDir();
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString only;
    // The option and its value are both taken out, so that what remains first is the folder. For
    // example, "out --only window" gives the folder out and the prefix window.
    if (const auto i = args.indexOf(QStringLiteral("--only")); i >= 0 && i + 1 < args.size()) {
        only = args.at(i + 1);
        args.remove(i, 2);
    }
    // Made absolute from the current directory, so that the printed paths are complete.
    const QString dir = QDir(args.value(0, QStringLiteral("docs/screenshots"))).absolutePath();
    if (!QDir().mkpath(dir)) {
        QTextStream(stderr) << "cannot create " << dir << '\n';
        return 6;
    }

    auto& h = tavra::host();
    // Nobody is there to click: messages are served from the queued answers, and the dialogs are
    // not interactive.
    h.messages().setMode(tavra::InteractionMode::Unattended);
    h.dialogs().setInteractive(false);

    int written = 0;
    bool failed = false;
    for (const Language& lang : kLanguages) {
        // A fresh host folder per language: what one run stores (preferences, the library of
        // trumpet-curve settings) does not colour the other's pictures.
        QTemporaryDir home;
        // Done before the simulator and the scenes are set up, so that whatever they store goes
        // into this folder. It is removed at the end of the pass.
        h.setHome(home.path());
        // A fresh analyser per language: its occlusion series counter starts again.
        mtisim::Simulator sim(mtisim::Model::Mirel);
        QString error;
        if (!sim.start(&error)) {
            QTextStream(stderr) << "the simulated analyser did not start: " << error << '\n';
            return 3;
        }
        // The flow test lasts 900 s but the scene waits for 60 s at most, so the analyser's time
        // has to run at least 15 times faster than the clock.
        sim.setTimeScale(60);
        // Port 1 is tied to the device path of this pass's simulator and made the preferred one,
        // so that a Start finds the analyser without a search.
        h.ports().assign(1, sim.devicePath(), QStringLiteral("mirel"), false);
        h.ports().setPreferredPort(1);
        // Supplies the channel choice in advance, because the dialog that asks for it cannot be
        // answered by hand here.
        h.dialogs().setAnswer(QStringLiteral("FSelectChannel"), QStringLiteral("1"));
        // Set before the scenes are built, so that the plug-in, the tests and the windows are
        // created in this language.
        h.language().setLanguage(QLatin1String(lang.name));
        Shooter shot(dir, only, QLatin1String(lang.suffix));
        // Declared last and so destroyed first, while the shooter and the simulator it refers to
        // still exist.
        Scenes scenes(shot, sim);
        scenes.Configurations();
        scenes.TestGuideFlow();
        scenes.TestGuideOcclusion();
        scenes.PrimeAndDrain();
        // This scene stores a pressure unit and curve settings in the home folder, and the scenes
        // after it run with them. Moving it forward could change the pictures of the tests.
        scenes.Preferences();
        scenes.LimitView();
        scenes.Window();
        scenes.TwoPumps();
        written += shot.Written();
        failed = failed || shot.Failed();
    }
    QTextStream(stdout) << written << " pictures in " << dir << '\n';
    // A run without any picture counts as failed too, for example when the prefix matches no name.
    return failed || written == 0 ? 1 : 0;
}
