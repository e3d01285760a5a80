// The host's window as a technician uses it: offscreen, typed into with key clicks, with the
// simulated analyser on a pseudo-terminal and real documents on disk.
#include "AnalysersDialog.h"
#include "CConfigFlow.h"
#include "CDynamicArray.h"
#include "COcclResultColl.h"
#include "CPlugInDravo.h"
#include "CPlugInPrefs.h"
#include "CResultFlow.h"
#include "CResultOcclusion.h"
#include "CTestElement.h"
#include "ChannelStatus.h"
#include "DockedDialog.h"
#include "DocumentHeader.h"
#include "DriverTestSupport.h"
#include "FTestGuide.h"
#include "HelpDialog.h"
#include "HostFixture.h"
#include "HostWindowFixture.h"
#include "MainWindow.h"
#include "MtiSimulator.h"
#include "PortsDialog.h"
#include "PreferencesDialog.h"
#include "PrintDialog.h"
#include "Recovery.h"
#include "TestSequence.h"

#include "tavra/Calibrations.h"
#include "tavra/FileWrite.h"
#include "tavra/HostDocument.h"
#include "tavra/Judgement.h"
#include "tavra/Limits.h"
#include "tavra/TestGuide.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDBusConnection>
#include <QDateEdit>
#include <QDateTime>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFile>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLockFile>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

using tavra::window::MainWindow;

// The desktop's notification service, as a test stands it up on a bus of its own.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // One entry for each call, as application|summary|body, in the order received.
    QStringList told;
public slots:
    // The parameter types and their order form the D-Bus signature that Qt exports for this slot.
    // They have to match the desktop's Notify call, unused ones included, or the caller finds no
    // such method.
    uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap& hints, int timeout) {
        Q_UNUSED(replaces);
        Q_UNUSED(icon);
        Q_UNUSED(actions);
        Q_UNUSED(hints);
        Q_UNUSED(timeout);
        told << app + QLatin1Char('|') + summary + QLatin1Char('|') + body;
        // The id handed back is the number of messages so far, 1 for the first, so it is never the
        // 0 that the protocol does not use as an id.
        return static_cast<uint>(told.size());
    }
};

// Takes the files the window asks the desktop to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // Found by its name: setUrlHandler is given the string "open", so renaming the slot means
    // changing that string too.
    void open(const QUrl& url) { opened << url; }
};

namespace {


TEST_F(HostWindow, TypedConfigurationAndLimitsAreSavedAndReadBack) {
    Add(100);
    Add(200);
    EXPECT_EQ(Rows(), (QStringList{"Volumetric / flow test|Not run", "Occlusion test|Not run"}));
    EXPECT_TRUE(window->IsModified());
    EXPECT_TRUE(window->windowTitle().startsWith(QStringLiteral("Untitled* — tavra")));

    window->Tests()->setCurrentItem(window->Tests()->topLevelItem(0));
    window->Tabs()->setCurrentIndex(0);
    // A decimal comma is typed here: "12,5" has to arrive in the configuration as 12.5 and neither
    // as 12 nor as 125.
    Type(Named<QLineEdit>(window.get(), QStringLiteral("Pump flow rate [ml/h]")), QStringLiteral("12,5"));
    EXPECT_FLOAT_EQ(FlowConfig()->FlowRate(), 12.5f);

    // A standard with a typed limit, in the docked limit view.
    window->Tabs()->setCurrentIndex(1);
    // Named returns a widget only if it is visible to the window, so the Limits tab has to be the
    // current one before its controls are looked up.
    QPushButton* newStandard = Named<QPushButton>(window.get(), QStringLiteral("New standard"));
    ASSERT_TRUE(newStandard);
    QTest::mouseClick(newStandard, Qt::LeftButton);
    Type(Named<QLineEdit>(window.get(), QStringLiteral("Name")), QStringLiteral("Ward"));
    Type(Named<QLineEdit>(window.get(), QStringLiteral("Mean flow: upper limit")), QStringLiteral("4"));
    window->Tabs()->setCurrentIndex(2);
    EXPECT_EQ(Named<QWidget>(window.get(), QStringLiteral("Result"))->findChild<QLabel*>()->text(),
              QStringLiteral("Not run yet"));
    // A new test starts with the default standard; the one to judge against is chosen.
    EXPECT_EQ(window->Tests()->topLevelItem(0)->text(1), QStringLiteral("Default"));
    auto* chooser = Named<QComboBox>(window.get(), QStringLiteral("Limit standard to judge against"));
    ASSERT_TRUE(chooser);
    chooser->setFocus();
    // One step down from Default reaches Ward, the standard just made, and the row's limit column
    // follows the choice at once.
    QTest::keyClick(chooser, Qt::Key_Down);
    EXPECT_EQ(window->Tests()->topLevelItem(0)->text(1), QStringLiteral("Ward"));

    // Header fields, typed.
    Type(window->Header()->Field(QStringLiteral("Pump serial number")), QStringLiteral("SN-77"));
    EXPECT_EQ(window->Document()->device.serialNo, QStringLiteral("SN-77"));

    // The document has no path yet, so Save goes through the Save as dialog, which is answered by
    // this script instead of a person.
    tavra::host().dialogs().setAnswer(QStringLiteral("SaveAs"), Path("typed.xml"));
    QTest::keySequence(window.get(), QKeySequence::Save);
    ASSERT_TRUE(QFile::exists(Path("typed.xml")));
    EXPECT_FALSE(window->IsModified());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("SN-77 — typed.xml — tavra"));

    // The file is read into a separate document, so the checks below see what was written to disk
    // and not what the window still holds in memory.
    tavra::HostDocument stored;
    tavra::HostLog log;
    stored.Load(Path("typed.xml"), log);
    ASSERT_EQ(stored.Elements().size(), 2);
    EXPECT_EQ(stored.device.serialNo, QStringLiteral("SN-77"));
    const auto flow = stored.Elements().at(0);
    EXPECT_FLOAT_EQ(std::dynamic_pointer_cast<dravo::CConfigFlow>(flow->Configuration())->FlowRate(), 12.5f);
    const auto ward = flow->Limits()->Standards()->Find(0, QStringLiteral("Ward"), {});
    ASSERT_TRUE(ward);
    bool found = false;
    // Limits are numbered from 1 up to and including LimitCount. The flag found makes the test
    // fail if no limit has the key, where the loop alone would pass without having checked a
    // value.
    for (int i = 1; i <= ward->LimitCount(); ++i) {
        if (ward->Limit(i)->Key() == QLatin1String("MEFR")) {
            found = true;
            EXPECT_FLOAT_EQ(ward->Limit(i)->Value(tavra::lkUpper), 4.f);
        }
    }
    EXPECT_TRUE(found);
}

TEST_F(HostWindow, AFlowTestPerformedToItsEndShowsItsRowResultAndIsSaved) {
    StartAnalyser();
    Add(100);
    // One record a second for 20 seconds without delay, which gives 20 samples, the number worked
    // out from the configuration further down. A changed interval or test time changes that count.
    FlowConfig()->SetInterrogationTime(1);
    FlowConfig()->SetTestTime(20);
    FlowConfig()->SetDelayTime(0);
    window->Selected()->Limits()->CreateStandard(QStringLiteral("Default"), QStringLiteral("Default limits"));
    window->Selected()->UpdateReferences();
    window->Tests()->setFocus();
    // Enter on the row performs it.
    ASSERT_EQ(PerformToTheEnd([&] {
        // The key only asks for the guide. Opened then runs the events in which the guide is shown
        // and OnShown plays the test through, so this callback returns after the test has ended.
        // Without it PerformToTheEnd would report a test that has not finished.
        QTest::keyClick(window->Tests(), Qt::Key_Return);
        Opened();
    }),
              1);

    const auto result = std::dynamic_pointer_cast<dravo::CResultFlow>(window->Selected()->Result());
    ASSERT_TRUE(result);
    const int samples = result->FlowData()->Count();
    EXPECT_EQ(samples, FlowConfig()->TestTime() / FlowConfig()->InterrogationTime());
    const QString status = window->Tests()->topLevelItem(0)->text(2);
    // Either judgement is accepted, since the measured flow decides it; what is checked is that
    // the row says the same as the result's status, with 1 for Passed.
    EXPECT_EQ(status, result->Status() == 1 ? QStringLiteral("Passed") : QStringLiteral("Failed"));
    // The detail view of the result is docked, the analyser listed in the header.
    EXPECT_TRUE(window->Page(2)->Dialog());
    EXPECT_EQ(window->Header()->Analysers()->rowCount(), 1);
    EXPECT_TRUE(window->IsModified());
    EXPECT_TRUE(window->StatusText().startsWith(QStringLiteral("Port 1: Dravo on ") + sim->devicePath()))
        << window->StatusText().toStdString();

    tavra::host().dialogs().setAnswer(QStringLiteral("SaveAs"), Path("flow.xml"));
    ASSERT_TRUE(window->Save());
    tavra::HostDocument stored;
    tavra::HostLog log;
    stored.Load(Path("flow.xml"), log);
    ASSERT_EQ(stored.Elements().size(), 1);
    const auto again = std::dynamic_pointer_cast<dravo::CResultFlow>(stored.Elements().at(0)->Result());
    ASSERT_TRUE(again);
    // Status and sample count must survive the file, and the analyser must be stored once with the
    // document, as it was listed once in the header.
    EXPECT_EQ(again->Status(), result->Status());
    EXPECT_EQ(again->FlowData()->Count(), samples);
    EXPECT_EQ(stored.Setup()->Analysers().size(), 1);

    QApplication::setActiveWindow(window.get());
    // Printed to PDF through the print dialog, which proposes the document's name.
    QString proposed;
    QTimer printer;
    // The print dialog is modal, so it is answered from a timer that fires inside its event loop.
    // The timer stops first, so Print is clicked once, and the proposed path is read before the
    // click closes the dialog.
    QObject::connect(&printer, &QTimer::timeout, window.get(), [&] {
        auto* dialog = qobject_cast<tavra::window::PrintDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        printer.stop();
        proposed = dialog->PathField()->text();
        QTest::mouseClick(Named<QPushButton>(dialog, QStringLiteral("Print")), Qt::LeftButton);
    });
    printer.start(20);
    QTest::keySequence(window.get(), QKeySequence::Print);
    EXPECT_FALSE(QApplication::activeModalWidget()) << "the key waited for the dialog";
    // Waits for both signs: a proposed path shows that the dialog was met, and the file shows that
    // the report was written.
    ASSERT_TRUE(WaitUntil([&] { return !proposed.isEmpty() && QFile::exists(Path("flow.pdf")); }, 10000));
    // The proposal is the document's own path with another ending: flow.xml becomes flow.pdf in
    // the same folder.
    EXPECT_EQ(proposed, Path("flow.pdf"));
    QFile pdf(Path("flow.pdf"));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.read(5).startsWith("%PDF"));
    // The status bar names it, and opens it or its folder when asked.
    auto* written = Named<QLabel>(window.get(), QStringLiteral("Report"));
    ASSERT_TRUE(written);
    EXPECT_EQ(written->text(), QStringLiteral("Report written: ") + Path("flow.pdf"));
    UrlCatcher urls;
    // Takes over the opening of file addresses, so nothing is started on the desktop. The handler
    // has to be removed again before urls goes out of scope, or Qt would keep a pointer to a
    // destroyed object.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &urls, "open");
    QTest::mouseClick(Named<QPushButton>(window.get(), QStringLiteral("Open the report")), Qt::LeftButton);
    QTest::mouseClick(Named<QPushButton>(window.get(), QStringLiteral("Show the report in its folder")), Qt::LeftButton);
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    // The order follows the two clicks: the report itself first, then the folder that holds it.
    EXPECT_EQ(urls.opened, (QList<QUrl>{QUrl::fromLocalFile(Path("flow.pdf")), QUrl::fromLocalFile(home.path())}));

    // Perform all with every test done says so, and opens nothing.
    auto& messages = tavra::host().messages();
    // The fixture's message list keeps growing through a test, so it is emptied for the count of
    // one below to mean this step alone.
    messages.clear();
    window->Action(QStringLiteral("PerformAll"))->trigger();
    Opened();
    ASSERT_EQ(messages.shown().size(), 1);
    EXPECT_TRUE(messages.shown().first().text.contains(QStringLiteral("nothing is left to perform")));
}

TEST_F(HostWindow, TestsAreReorderedRenamedAndRemovedFromTheKeyboard) {
    Add(100);
    Add(200);
    Add(100);
    QTreeWidget* tests = window->Tests();
    tests->setFocus();
    // The third of three rows is moved. Two of the key presses take it from 2 to 1 and from 1 to
    // 0, and the third must leave it at 0 and still current.
    tests->setCurrentItem(tests->topLevelItem(2));
    QTest::keyClick(tests, Qt::Key_Up, Qt::AltModifier);
    QTest::keyClick(tests, Qt::Key_Up, Qt::AltModifier);
    QTest::keyClick(tests, Qt::Key_Up, Qt::AltModifier);  // at the top: nothing more happens
    EXPECT_EQ(tests->indexOfTopLevelItem(tests->currentItem()), 0);

    // F2 renames the row in place.
    QTest::keyClick(tests, Qt::Key_F2);
    QWidget* editor = QApplication::focusWidget();
    // F2 puts the focus into a line edit laid over the row, so the editor is reached as the
    // focused widget and not by a name.
    ASSERT_TRUE(qobject_cast<QLineEdit*>(editor));
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, QStringLiteral("Second channel"));
    QTest::keyClick(editor, Qt::Key_Return);
    Settle(20);  // the list takes the edit when its editor has closed
    EXPECT_EQ(Rows(), (QStringList{"Second channel|Not run", "Volumetric / flow test|Not run",
                                   "Occlusion test|Not run"}));
    // Checked in the document too, as a list that changed only its own text would lose the new
    // name on saving.
    EXPECT_EQ(window->Document()->Elements().at(0)->Info()->Name(), QStringLiteral("Second channel"));

    // Every removal is asked about, No the default; Yes removes it.
    tests->setFocus();
    tavra::host().messages().queueAnswer(tavra::mb::AnswerYes);
    QTest::keyClick(tests, Qt::Key_Delete);
    ASSERT_EQ(tavra::host().messages().shown().size(), 1);
    EXPECT_TRUE(tavra::host().messages().shown().at(0).style & tavra::mb::DefaultSecond);
    EXPECT_EQ(Rows(), (QStringList{"Volumetric / flow test|Not run", "Occlusion test|Not run"}));
    tavra::host().messages().clear();

    // One that holds a result is asked about first; No keeps it.
    tests->setCurrentItem(tests->topLevelItem(1));
    auto occlusion = std::dynamic_pointer_cast<dravo::CTestElement>(window->Selected());
    // Gives the occlusion test a result without running it, so that the removal below concerns a
    // test that holds one.
    occlusion->PrepareResult(false);
    tavra::host().messages().queueAnswer(tavra::mb::AnswerNo);
    QTest::keyClick(tests, Qt::Key_Delete);
    ASSERT_EQ(tavra::host().messages().shown().size(), 1);
    // The count of the document's own elements is used, so a row that stays while its test is gone
    // would be noticed.
    EXPECT_EQ(window->Document()->Elements().size(), 2);
    tavra::host().messages().queueAnswer(tavra::mb::AnswerYes);
    QTest::keyClick(tests, Qt::Key_Delete);
    EXPECT_EQ(Rows(), (QStringList{"Volumetric / flow test|Not run"}));
    // The docked dialogs belong to the test still selected.
    EXPECT_TRUE(window->Page(0)->Dialog());

    // From elsewhere in the window the list's keys act on it, but never inside a text field.
    QWidget* tabBar = window->Tabs()->tabBar();
    tabBar->setFocus();
    QTest::keyClick(tabBar, Qt::Key_F2);
    QWidget* renaming = QApplication::focusWidget();
    // The key went to the tab bar, but the editor must belong to the list; a line edit elsewhere
    // in the window would pass the first half of this condition.
    ASSERT_TRUE(qobject_cast<QLineEdit*>(renaming) && tests->isAncestorOf(renaming));
    // Leaves the rename without a new name and closes the editor, so that the next steps do not
    // meet an open text field.
    QTest::keyClick(renaming, Qt::Key_Escape);
    tavra::host().messages().clear();
    QLineEdit* title = window->Header()->Field(QStringLiteral("Title"));
    title->setFocus();
    // In a text field Delete edits the text. No question may appear, since a question here would
    // mean that the key had reached the list and was about to remove a test.
    QTest::keyClick(title, Qt::Key_Delete);
    EXPECT_TRUE(tavra::host().messages().shown().isEmpty());
    tabBar->setFocus();
    tavra::host().messages().queueAnswer(tavra::mb::AnswerNo);
    // The same key from the tab bar does reach the list: one question is asked, and the queued No
    // keeps the row.
    QTest::keyClick(tabBar, Qt::Key_Delete);
    EXPECT_EQ(tavra::host().messages().shown().size(), 1);
    EXPECT_EQ(Rows(), (QStringList{"Volumetric / flow test|Not run"}));
    // The list is reached by its access key.
    tabBar->setFocus();
    QTest::keyClick(window.get(), Qt::Key_S, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), tests);
}

TEST_F(HostWindow, ClosingWithUnsavedChangesAsksSaveDiscardOrCancel) {
    Add(100);
    // Cancel: the window stays with its document.
    tavra::host().messages().queueAnswer(tavra::mb::AnswerCancel);
    // close returns false when the technician cancels, and the window with its one test has to be
    // there as before.
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->Document()->Elements().size(), 1);
    // Save: written where the technician says, then closed.
    tavra::host().messages().queueAnswer(tavra::mb::AnswerYes);
    tavra::host().dialogs().setAnswer(QStringLiteral("SaveAs"), Path("closing.xml"));
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(QFile::exists(Path("closing.xml")));
    // The layout is remembered for the next start.
    EXPECT_FALSE(tavra::host().setting(QStringLiteral("WindowGeometry")).isEmpty());
    window.reset();

    // Save cancelled in its file dialog: nothing is lost, the window stays.
    Open();
    Add(200);
    tavra::host().messages().queueAnswer(tavra::mb::AnswerYes);
    // The answer "cancel" stands for leaving the file dialog without a path, so a Yes to saving
    // still ends without a file and the close has to be given up.
    tavra::host().dialogs().setAnswer(QStringLiteral("SaveAs"), QStringLiteral("cancel"));
    EXPECT_FALSE(window->close());
    // The document is still unsaved at this point; the fixture's TearDown queues a No and closes
    // the window without saving.
    EXPECT_TRUE(window->IsModified());
}

TEST_F(HostWindow, ADamagedDocumentIsRefusedWithItsReasonAndTheWindowKeepsWhatItHad) {
    Add(100);
    tavra::host().dialogs().setAnswer(QStringLiteral("SaveAs"), Path("good.xml"));
    ASSERT_TRUE(window->Save());
    QFile good(Path("good.xml"));
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    QByteArray text = good.readAll();
    // Half of an XML file ends before its root element is closed, so reading has to fail, and the
    // failure has a line number that the message can name.
    text.truncate(text.size() / 2);
    QFile damaged(Path("damaged.xml"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(text);
    damaged.close();

    tavra::host().dialogs().setAnswer(QStringLiteral("Open"), Path("damaged.xml"));
    window->Action(QStringLiteral("Open"))->trigger();
    Opened();
    ASSERT_EQ(tavra::host().messages().shown().size(), 1);
    const QString message = tavra::host().messages().shown().at(0).text;
    EXPECT_TRUE(message.contains(Path("damaged.xml"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("line"))) << message.toStdString();
    // A refused document changes nothing: the path, the rows and the docked configuration are
    // those of good.xml, as the window had them before the attempt.
    EXPECT_EQ(window->Path(), Path("good.xml"));
    EXPECT_EQ(Rows(), (QStringList{"Volumetric / flow test|Not run"}));
    EXPECT_TRUE(window->Page(0)->Dialog());

    // A flow rate the analyser must not be given is refused as a command line refuses it.
    good.seek(0);
    // The first readAll left the file at its end, so it is set back to the start before it is read
    // again.
    QByteArray edited = good.readAll();
    // Replacing text that is not there does nothing and reports nothing. This check makes sure
    // that the stored flow rate really is written this way, so the file made from it really is out
    // of range.
    ASSERT_TRUE(edited.contains("<FlowRate>10</FlowRate>"));
    edited.replace("<FlowRate>10</FlowRate>", "<FlowRate>99999</FlowRate>");
    QFile range(Path("range.xml"));
    ASSERT_TRUE(range.open(QIODevice::WriteOnly));
    range.write(edited);
    range.close();
    tavra::host().dialogs().setAnswer(QStringLiteral("Open"), Path("range.xml"));
    window->Action(QStringLiteral("Open"))->trigger();
    Opened();
    // The list was not emptied after the damaged file, so the second message is the one about the
    // range, found at index 1.
    ASSERT_EQ(tavra::host().messages().shown().size(), 2);
    const QString refused = tavra::host().messages().shown().at(1).text;
    EXPECT_TRUE(refused.contains(Path("range.xml"))) << refused.toStdString();
    EXPECT_TRUE(refused.contains(QStringLiteral("FlowRate \"99999\" is out of range")))
        << refused.toStdString();
    EXPECT_EQ(window->Path(), Path("good.xml"));
}

TEST_F(HostWindow, ADocumentThatDoesNotExistYetIsSavedThereWithoutAsking) {
    ASSERT_TRUE(window->OpenDocument(Path("new-pump.xml")));
    // The file does not exist yet, but the window already bears its name, and without a star,
    // since nothing has been changed.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("new-pump.xml — tavra"));
    Add(200);
    ASSERT_TRUE(window->Save());  // no file dialog is scripted: none may be needed
    EXPECT_TRUE(QFile::exists(Path("new-pump.xml")));
    // Read from the settings file on disk and not from the running host, so the entry is known to
    // have been written out.
    QSettings ini(tavra::host().hostIniPath(), QSettings::IniFormat);
    EXPECT_TRUE(ini.value(QStringLiteral("Settings/RecentDocuments")).toString().contains(Path("new-pump.xml")));
}

// Ctrl+S on a disk with no room: the file on disk stays as it was, the window keeps the document
// as unsaved with its recovery copy, and says which file failed. A save whose history record cannot
// be kept says that the document is saved but not recorded.
TEST_F(HostWindow, ASaveThatCannotBeWrittenKeepsTheFileTheUnsavedDocumentAndItsCopy) {
    const QString path = Path("pump.xml");
    ASSERT_TRUE(window->OpenDocument(path));
    Add(100);
    ASSERT_TRUE(window->Save());
    // Gives an empty array when the file cannot be opened, so a missing file compares unequal to
    // the saved one and does not stop the test here.
    const auto bytes = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray saved = bytes();
    Add(200);
    ASSERT_TRUE(window->WriteRecovery());
    // The copy is written by a separate writer, so its file is looked for only once that writer
    // has finished or five seconds have passed.
    ASSERT_TRUE(tavra::session::recovery::writer::Wait(5000));
    const QString copy = window->RecoveryFile();
    ASSERT_TRUE(QFile::exists(copy));

    tavra::host().messages().clear();
    {
        ::signal(SIGXFSZ, SIG_IGN);
        // Writing past the file size limit raises SIGXFSZ, which ends a process by default. With
        // the signal ignored, the write fails with an error instead, much as it does on a full
        // disk. The old limit is kept here to be put back.
        rlimit before{};
        ::getrlimit(RLIMIT_FSIZE, &before);
        rlimit full = before;
        // The limit is the exact size of the file with one test, so the document with two tests
        // cannot be written in full. It applies to every file this process writes, which is why
        // just the one key press lies between setting and restoring it.
        full.rlim_cur = static_cast<rlim_t>(saved.size());  // the grown document no longer fits
        ::setrlimit(RLIMIT_FSIZE, &full);
        QTest::keyClick(window.get(), Qt::Key_S, Qt::ControlModifier);
        ::setrlimit(RLIMIT_FSIZE, &before);
    }
    // A reference, not a copy: after the list is emptied further down, the same name shows the
    // messages of the second save.
    const auto& shown = tavra::host().messages().shown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].text.contains(QStringLiteral("could not be saved"))) << shown[0].text.toStdString();
    EXPECT_TRUE(shown[0].text.contains(path)) << shown[0].text.toStdString();
    EXPECT_EQ(bytes(), saved);
    EXPECT_TRUE(window->IsModified());
    EXPECT_TRUE(window->windowTitle().contains(QLatin1Char('*'))) << window->windowTitle().toStdString();
    // The writer is given time to finish its pending work first, so the check sees the recovery
    // copy as it is left after the failed save.
    ASSERT_TRUE(tavra::session::recovery::writer::Wait(5000));
    EXPECT_TRUE(QFile::exists(copy));

    tavra::host().messages().clear();
    qputenv("TAVRA_ARCHIVE", "archive.sqlite");  // a path that would depend on where tavra started
    QTest::keyClick(window.get(), Qt::Key_S, Qt::ControlModifier);
    // Taken back right after the key press, so no later test in this process inherits the path.
    qunsetenv("TAVRA_ARCHIVE");
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].text.contains(QStringLiteral("saved, but it is not recorded in the pump's history")))
        << shown[0].text.toStdString();
    EXPECT_FALSE(window->IsModified());
    // One message is shown, yet the save itself went through: the star is gone and the file has
    // changed. The missing history record does not undo the document.
    EXPECT_NE(bytes(), saved);
}

// Save as onto the file another window shows, or onto the document a test run is writing: refused
// and said, the file left as it is. Whichever saved last would silently undo the other's work.
TEST_F(HostWindow, ASaveNeverGoesWhereAnotherWindowOrARunningTestWrites) {
    const auto bytes = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QString a = Path("pump-a.xml"), run = Path("pump-run.xml");
    ASSERT_TRUE(window->OpenDocument(a));
    Add(100);
    ASSERT_TRUE(window->Save());
    const QByteArray savedA = bytes(a);
    auto* second = new MainWindow;
    // The second window deletes itself when it is closed at the end of the test, so no smart
    // pointer may own it as well.
    second->setAttribute(Qt::WA_DeleteOnClose);
    second->show();
    Add(200, second);

    // A run in another process holds its document's lock while it runs.
    int ready[2];
    // The child tells over this pipe that it has tried to take the lock. Without waiting for that
    // byte the parent could save before the lock exists, and the refusal would depend on timing.
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t runner = ::fork();
    ASSERT_GE(runner, 0);
    if (runner == 0) {
        QLockFile held(tavra::WriterLockPath(run));
        // tryLock with 0 does not wait. The outcome is sent as y or n, because an assertion that
        // fails in the child would not be counted by the test running in the parent.
        const char ok = held.tryLock(0) ? 'y' : 'n';
        (void)!::write(ready[1], &ok, 1);
        ::sleep(60);
        ::_exit(0);
    }
    char ok = 0;
    // Blocks until the child has answered, so from here on the lock is known to be held or known
    // to have failed.
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');

    tavra::host().messages().clear();
    // Two refusals with different reasons: the first file is shown by the other window, the second
    // is locked by the child process. Both are tried with the same document, which has no path of
    // its own yet.
    for (const QString& target : {a, run}) {
        SCOPED_TRACE(target.toStdString());
        tavra::host().dialogs().setAnswer(QStringLiteral("SaveAs"), target);
        second->Action(QStringLiteral("SaveAs"))->trigger();
        Opened();
    }
    ::kill(runner, SIGKILL);
    ::waitpid(runner, nullptr, 0);
    // A reference to the live list: it holds the two refusals now and is read again after the list
    // has been emptied for the last save.
    const auto& shown = tavra::host().messages().shown();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown[0].text.contains(QStringLiteral("open in another window")))
        << shown[0].text.toStdString();
    // The number in the message must be that of the forked child, which shows that the owner of
    // the lock was read and that the text is not a general one.
    EXPECT_TRUE(
        shown[1].text.contains(QStringLiteral("being written by a test run (process %1)").arg(runner)))
        << shown[1].text.toStdString();
    EXPECT_EQ(bytes(a), savedA);
    // The refused save must not even create the file. The document also stays unsaved and without
    // a path, so a later plain Save does not go there either.
    EXPECT_FALSE(QFile::exists(run));
    EXPECT_TRUE(second->IsModified());
    EXPECT_TRUE(second->Path().isEmpty());

    // The run has ended (its process is gone): its file takes the save.
    tavra::host().messages().clear();
    // The scripted path is still that of the last pass above, the run's file. The child was
    // killed, so it never released its lock; the save has to see that the owner is gone. It was
    // also waited for, since a process that has ended but was not reaped still counts as existing.
    second->Action(QStringLiteral("SaveAs"))->trigger();
    Opened();
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(second->Path(), run);
    EXPECT_FALSE(second->IsModified());
    tavra::host().dialogs().clearAnswer(QStringLiteral("SaveAs"));
    second->close();
}

TEST_F(HostWindow, NewFromTemplateKeepsConfigurationsAndLimitsButNoResultOrPumpIdentity) {
    Add(100);
    FlowConfig()->SetFlowRate(42);
    window->Selected()->Limits()->CreateStandard(QStringLiteral("Model SP"), QStringLiteral("Limits"));
    std::dynamic_pointer_cast<dravo::CTestElement>(window->Selected())->PrepareResult(false);
    // Filled by position: manufacturer, model, serial number, asset number. The last two tell one
    // pump from another and must not pass into the new document, while the model must.
    window->Document()->device = {QStringLiteral("Medifuse"), QStringLiteral("SP-300"), QStringLiteral("SN-1"),
                                  QStringLiteral("A-1")};
    tavra::host().dialogs().setAnswer(QStringLiteral("SaveAs"), Path("last-year.xml"));
    ASSERT_TRUE(window->Save());

    tavra::host().dialogs().setAnswer(QStringLiteral("Template"), Path("last-year.xml"));
    window->Action(QStringLiteral("NewFromTemplate"))->trigger();
    Opened();
    // An empty path keeps the template from being overwritten: a Save in the new document has to
    // ask where to write.
    EXPECT_TRUE(window->Path().isEmpty());
    EXPECT_TRUE(window->windowTitle().startsWith(QStringLiteral("Untitled")));
    const auto& device = window->Document()->device;
    EXPECT_TRUE(device.serialNo.isEmpty() && device.assetNo.isEmpty());
    EXPECT_EQ(device.model, QStringLiteral("SP-300"));
    ASSERT_EQ(window->Document()->Elements().size(), 1);
    // The stored test did have a result, so its absence here shows that it was dropped, while the
    // flow rate of 42 and the standard made above came along.
    EXPECT_FALSE(window->Selected()->Result());
    EXPECT_FLOAT_EQ(FlowConfig()->FlowRate(), 42.f);
    EXPECT_TRUE(window->Selected()->Limits()->Standards()->Find(0, QStringLiteral("Model SP"), {}));
    EXPECT_EQ(Rows(), (QStringList{"Volumetric / flow test|Not run"}));
}

TEST_F(HostWindow, PortsAreStoredAndDetected) {
    StartAnalyser();
    // StartAnalyser has already assigned port 1. Removing it leaves a port without a device, so
    // the analyser's name found later comes from detection and not from the set-up.
    tavra::host().ports().remove(1);
    tavra::window::PortsDialog dialog(window.get());
    dialog.show();
    QTableWidget* table = dialog.Table();
    ASSERT_EQ(table->rowCount(), 1);
    auto* device = Named<QComboBox>(&dialog, QStringLiteral("Port 1 device"));
    ASSERT_TRUE(device);
    Type(device, sim->devicePath());
    ASSERT_TRUE(dialog.Detect());
    EXPECT_EQ(Named<QComboBox>(&dialog, QStringLiteral("Port 1 analyser"))->currentText(), QStringLiteral("Dravo"));
    // A screen reader walking the table hears each cell: whose it is and what it holds.
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(table);
    ASSERT_TRUE(access && access->tableInterface());
    QStringList cells;
    for (int c = 0; c < 3; ++c)
        cells << access->tableInterface()->cellAt(0, c)->text(QAccessible::Name);
    // Each cell is read out with its column's label and its content, so a row makes sense to
    // someone who hears one cell at a time.
    EXPECT_EQ(cells, (QStringList{"Port number: 1", "Port 1 device: " + sim->devicePath(), "Port 1 analyser: Dravo"}));
    QTest::mouseClick(Named<QPushButton>(&dialog, QStringLiteral("OK")), Qt::LeftButton);
    // Opened after OK was clicked, so it reads the settings file as the dialog left it.
    QSettings ini(tavra::host().hostIniPath(), QSettings::IniFormat);
    EXPECT_EQ(tavra::host().ports().information(1).path, sim->devicePath());
    EXPECT_EQ(tavra::host().ports().information(1).deviceName, QStringLiteral("Dravo"));
    EXPECT_FALSE(ini.childGroups().isEmpty());
}

TEST_F(HostWindow, EveryControlOfTheTableHasItsAccessibleName) {
    for (const char* name : {"Title", "Technician", "Pump manufacturer", "Pump model", "Pump serial number",
                             "Pump asset number"}) {
        EXPECT_TRUE(window->Header()->Field(QLatin1String(name))) << name;
    }
    EXPECT_EQ(window->Tests()->accessibleName(), QStringLiteral("Tests"));
    const struct {
        const char* object;
        const char* caption;
    } actions[] = {{"AddTest", "Add test"}, {"DuplicateTest", "Duplicate test"}, {"RemoveTest", "Remove test"},
                   {"MoveUp", "Move up"}, {"MoveDown", "Move down"}, {"RenameTest", "Rename test"},
                   {"Perform", "Perform"}, {"PerformAll", "Perform all"}, {"New", "New"},
                   {"NewFromTemplate", "New from template…"}, {"Open", "Open…"}, {"Save", "Save"},
                   {"SaveAs", "Save as…"}, {"Print", "Print to PDF…"}, {"Ports", "Ports…"},
                   {"Preferences", "Preferences…"}};
    for (const auto& a : actions)
        EXPECT_EQ(Caption(a.object), QString::fromUtf8(a.caption)) << a.object;
    QStringList tabs;
    // Captions are compared without the access key's marker, on a copy, as remove changes the
    // string it is called on.
    for (int i = 0; i < window->Tabs()->count(); ++i)
        tabs << QString(window->Tabs()->tabText(i)).remove(QLatin1Char('&'));
    EXPECT_EQ(tabs, (QStringList{"Configuration", "Limits", "Result"}));
    // Every visible widget that takes focus can be named by a screen reader.
    Add(100);
    QStringList unnamed;
    // A test was added before, so the docked configuration controls are part of the search. Left
    // out are tab bars, scroll bars and the inner parts of spin boxes and combo boxes, where the
    // name is expected on the control around them. Each widget found is listed by class and object
    // name, so a failure shows which one lacks a name.
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->isVisibleTo(window.get()) && w->focusPolicy() != Qt::NoFocus && w->accessibleName().isEmpty() &&
            !qobject_cast<QTabBar*>(w) && !w->inherits("QScrollBar") &&
            w->parentWidget() && !w->parentWidget()->inherits("QAbstractSpinBox") &&
            !w->parentWidget()->inherits("QComboBox"))
            unnamed << QLatin1String(w->metaObject()->className()) + QLatin1Char('/') + w->objectName();
    }
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(QLatin1Char(' ')).toStdString();
}

TEST_F(HostWindow, PerformAllRunsTheTestsNotRunInOrderAndStopsWhenOneIsCancelled) {
    StartAnalyser();
    for (int i = 0; i < 4; ++i) {
        Add(100);
        FlowConfig()->SetInterrogationTime(1);
        FlowConfig()->SetTestTime(30);
        FlowConfig()->SetDelayTime(0);
    }
    // The second test has run already: it is passed over.
    window->Tests()->setCurrentItem(window->Tests()->topLevelItem(1));
    std::dynamic_pointer_cast<dravo::CTestElement>(window->Selected())->PrepareResult(false);
    const auto elements = window->Document()->Elements();
    QList<std::shared_ptr<tavra::ITestElement>> shown;
    std::function<void(dravo::FTestGuide*)> next = [&](dravo::FTestGuide* g) {
        // The test selected while the guide is shown is noted, which also shows that the window
        // moves its selection along with the series.
        shown << window->Selected();
        dravo::FTestGuide::OnShown() = next;
        if (shown.size() == 1) {
            g->Toolbar()->Press(tavra::tgbiStart);
            ASSERT_TRUE(WaitUntil([&] { return !g->Running() && g->Toolbar()->Mode() == tavra::tgmFinished; },
                                  30000));
            g->Toolbar()->Press(tavra::tgbiAccept);
        } else {
            // Cancelling the second guide has to end the whole series and not just this test. If
            // it went on, a third entry in shown would break the count below.
            tavra::host().messages().queueAnswer(tavra::mb::AnswerYes);
            g->ButtonClicked(tavra::tgbiCancel, false);
        }
    };
    dravo::FTestGuide::OnShown() = next;
    window->Action(QStringLiteral("PerformAll"))->trigger();
    Opened();
    ASSERT_EQ(shown.size(), 2);
    // Compared as pointers: these must be the very elements of the document, at positions 0 and 2.
    EXPECT_EQ(shown.at(0), elements.at(0));
    EXPECT_EQ(shown.at(1), elements.at(2));
    EXPECT_TRUE(elements.at(0)->Result());
    EXPECT_FALSE(elements.at(3)->Result());
    EXPECT_EQ(window->Tests()->topLevelItem(3)->text(2), QStringLiteral("Not run"));
}

// A test of Perform all that ends aborted (stopped early, then the guide closed with Escape) stops
// Perform all and says so; the next test waits.
TEST_F(HostWindow, PerformAllStopsAtATestThatEndedAborted) {
    StartAnalyser();
    for (int i = 0; i < 2; ++i) {
        Add(100);
        FlowConfig()->SetInterrogationTime(1);
        // Long enough that the test cannot end by itself first: at a time scale of 60, the second
        // and a half before Stop covers about 90 of the 600 seconds.
        FlowConfig()->SetTestTime(600);
        FlowConfig()->SetDelayTime(0);
    }
    int shown = 0;
    dravo::FTestGuide::OnShown() = [&](dravo::FTestGuide* g) {
        ++shown;
        g->Toolbar()->Press(tavra::tgbiStart);
        ASSERT_TRUE(WaitUntil([&] { return g->Running(); }, 10000));
        Settle(1500);
        g->Toolbar()->Press(tavra::tgbiStop);
        ASSERT_TRUE(WaitUntil([&] { return !g->Running() && g->Toolbar()->Mode() == tavra::tgmFinished; }, 30000));
        // Escape closes the guide with the stopped test in it, in place of the Accept that the
        // other tests press.
        QTest::keyClick(g, Qt::Key_Escape);
    };
    tavra::host().messages().clear();
    window->Action(QStringLiteral("PerformAll"))->trigger();
    Opened();
    // Leaves time for a guide that should not come. The handler is still installed at this point,
    // so a second test started by mistake would raise the count.
    Settle(50);
    dravo::FTestGuide::OnShown() = nullptr;
    EXPECT_EQ(shown, 1);
    const auto elements = window->Document()->Elements();
    ASSERT_TRUE(elements.at(0)->Result());
    // Status 3 is the aborted one, beside 1 for passed and 2 for failed. The result is kept, but
    // it does not count as a reason to go on.
    EXPECT_EQ(elements.at(0)->Result()->Status(), 3);
    EXPECT_FALSE(elements.at(1)->Result());
    const auto& said = tavra::host().messages().shown();
    ASSERT_FALSE(said.isEmpty());
    EXPECT_TRUE(said.last().text.startsWith(QStringLiteral("Perform all stopped: \"Volumetric / flow test\" ended aborted")))
        << said.last().text.toStdString();
}

// Two pumps on the two channels of one analyser, each in its own window of one process: a flow
// series runs on channel 1 by Perform all while the second window performs an occlusion test on
// channel 2. The first window's next test starts when its first ends, though the second window's
// test, nested inside the first's Perform, still runs.
TEST_F(HostWindow, TwoWindowsTestTwoPumpsOnTheTwoChannelsAtOnce) {
    StartAnalyser(mtisim::Model::Mirel, 20);
    tavra::host().dialogs().setAnswer(QStringLiteral("FSelectChannel"), QStringLiteral("1"));
    // At a time scale of 20 these are about three seconds and one second of real time. The first
    // leaves time to start the occlusion test beside it, the second to stop that test while the
    // flow still runs.
    for (const int seconds : {60, 20}) {
        Add(100);
        FlowConfig()->SetInterrogationTime(5);
        FlowConfig()->SetTestTime(seconds);
        FlowConfig()->SetDelayTime(0);
    }
    Type(window->Header()->Field(QStringLiteral("Pump serial number")), QStringLiteral("SN-A"));
    auto* second = new MainWindow;
    second->setAttribute(Qt::WA_DeleteOnClose);
    second->show();
    Add(200, second);
    Type(second->Header()->Field(QStringLiteral("Pump serial number")), QStringLiteral("SN-B"));
    EXPECT_EQ(tavra::window::ChannelStatus::Text(), QStringLiteral("Ch 1: free \u00b7 Ch 2: free"));
    const auto flows = window->Document()->Elements();
    const auto occlusion = second->Document()->Elements().at(0);

    // Plays the technician at both benches: starts each guide, stops the occlusion once the
    // first window's second test runs, accepts every finished test.
    QList<dravo::FTestGuide*> started, accepted;
    bool secondPerformed = false, occlusionRunningWhenNextFlowStarted = false, clamped = false, windowModal = true,
         refusedWhileFinishing = false;
    QStringList order;
    QString bothChannels;
    QTimer bench;
    // Performing does not return before the tests are over, so the whole play runs from this
    // timer, inside the event loops of the guides themselves.
    QObject::connect(&bench, &QTimer::timeout, [&] {
        QList<dravo::FTestGuide*> guides;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* g = qobject_cast<dravo::FTestGuide*>(w); g && g->isVisible()) guides << g;
        // Found before the loop below, as the start of the second flow test needs to know whether
        // the occlusion runs at that moment, whichever guide comes first in the list.
        dravo::FTestGuide* occlusionGuide = nullptr;
        for (auto* g : guides)
            if (g->parentWidget() == second) occlusionGuide = g;
        for (auto* g : guides) {
            const bool first = g->parentWidget() == window.get();
            // Guides are told apart by their parent: the first window's are flow tests, the second
            // window's is the occlusion test.
            if (!started.contains(g) && g->Toolbar()->Mode() == tavra::tgmReady) {
                started << g;
                // Modal to its own window only: the other bench stays usable.
                windowModal = windowModal && g->windowModality() == Qt::WindowModal;
                order << (first ? QStringLiteral("flow started") : QStringLiteral("occlusion started"));
                if (first && order.count(QStringLiteral("flow started")) == 2)
                    occlusionRunningWhenNextFlowStarted = occlusionGuide && occlusionGuide->Running();
                // Start is pressed after the state has been noted, so the record shows what was
                // true before this test began.
                g->Toolbar()->Press(tavra::tgbiStart);
            } else if (!accepted.contains(g) && !g->Running() && g->Toolbar()->Mode() == tavra::tgmFinished) {
                accepted << g;
                order << (first ? QStringLiteral("flow ended") : QStringLiteral("occlusion ended"));
                // The occlusion test is not left to end by itself. It is stopped once the second
                // flow test has been started, and that keeps it running over the change from the
                // first flow test to the second.
                g->Toolbar()->Press(tavra::tgbiAccept);
            } else if (!first && g->Running() && !clamped && order.count(QStringLiteral("flow started")) == 2) {
                clamped = true;
                bothChannels = tavra::window::ChannelStatus::Text();
                // The first test ended, but its Perform waits for the occlusion nested inside it:
                // performing it again is refused, with the reason.
                const auto asked = tavra::host().messages().shown().size();
                // Joined with &&, so each part must hold in turn: the first flow test is still
                // inside its Perform, performing it again gives -1, and exactly one new message
                // says why. The number of messages is taken beforehand for that comparison.
                refusedWhileFinishing = window->Sequence()->Inside(flows.at(0)) &&
                                        window->Sequence()->Perform(flows.at(0)) == -1 &&
                                        tavra::host().messages().shown().size() == asked + 1 &&
                                        tavra::host().messages().shown().last().text.contains("still finishing");
                g->Toolbar()->Press(tavra::tgbiStop);
            }
        }
        // The second bench starts its test once the first one's runs.
        if (!secondPerformed && !guides.isEmpty() && guides.first()->Running()) {
            secondPerformed = true;
            // Started from the event loop and not from here, because PerformSelected lasts as long
            // as the test does. Called directly it would keep this slot busy, and Qt does not fire
            // a timer again while its own slot is still running, so nobody would stop or accept
            // anything.
            QTimer::singleShot(0, second, [second] {
                second->Tests()->setCurrentItem(second->Tests()->topLevelItem(0));
                second->PerformSelected();
            });
        }
    });
    bench.start(50);
    window->Action(QStringLiteral("PerformAll"))->trigger();
    // Returns when the series and the test nested inside it are over, since they run within the
    // events processed here. Only then is the timer stopped.
    Opened();
    bench.stop();

    // The fourth entry is the point: the second flow test starts while the occlusion, begun
    // second, has not ended. If the series waited for the nested test, "occlusion ended" would
    // come before it.
    EXPECT_EQ(order, (QStringList{"flow started", "occlusion started", "flow ended", "flow started",
                                  "occlusion ended", "flow ended"}));
    EXPECT_TRUE(occlusionRunningWhenNextFlowStarted);
    EXPECT_TRUE(windowModal);
    EXPECT_TRUE(refusedWhileFinishing);
    // Both channels at a glance, in either window's status bar.
    EXPECT_TRUE(bothChannels.contains(QRegularExpression(
        QStringLiteral("^Ch 1: pump SN-A, Volumetric / flow test, running \\d\\d:\\d\\d:\\d\\d \u00b7 Ch 2: pump SN-B, "
                       "Occlusion test, running "))))
        << bothChannels.toStdString();
    // Both channels have to be given back, also the one whose test was stopped early.
    EXPECT_EQ(tavra::window::ChannelStatus::Text(), QStringLiteral("Ch 1: free \u00b7 Ch 2: free"));
    // Measured to the end and judged (a short test at this speed need not pass the default limits).
    for (const auto& flow : flows) {
        ASSERT_TRUE(flow->Result());
        EXPECT_TRUE(flow->Result()->Status() == 1 || flow->Result()->Status() == 2) << flow->Result()->Status();
        EXPECT_FALSE(flow->Result()->PerformedEnd().isEmpty());
    }
    const auto occlusionResult = std::dynamic_pointer_cast<dravo::CResultOcclusion>(occlusion->Result());
    ASSERT_TRUE(occlusionResult);
    EXPECT_EQ(occlusionResult->PerformedTests()->Count(), 1);
    // Each on its own channel: channel 1 takes the address 0, channel 2 the address 1.
    const QStringList commands = sim->receivedCommands();
    // One simulator received everything: two flow starts with the address 0 in front and one
    // occlusion start with the address 1. A wrong channel would move a command from one count to
    // the other.
    EXPECT_EQ(commands.filter(QRegularExpression(QStringLiteral("^0SF"))).size(), 2) << commands.join(' ').toStdString();
    EXPECT_EQ(commands.filter(QRegularExpression(QStringLiteral("^1SO"))).size(), 1) << commands.join(' ').toStdString();
    // The rows say so.
    for (const QString& row : Rows())
        EXPECT_TRUE(row.endsWith(QStringLiteral("|Passed")) || row.endsWith(QStringLiteral("|Failed")))
            << row.toStdString();
    EXPECT_NE(second->Tests()->topLevelItem(0)->text(2), QStringLiteral("Not run"));

    tavra::host().dialogs().setAnswer(QStringLiteral("SaveAs"), Path("pump-a.xml"));
    ASSERT_TRUE(window->Save());
    // The script has to be changed before the second save, or that window would be sent to the
    // file the first one already shows.
    tavra::host().dialogs().setAnswer(QStringLiteral("SaveAs"), Path("pump-b.xml"));
    ASSERT_TRUE(second->Save());
    // Each file is read back to see that its own tests have results, so the two runs did not
    // disturb each other's documents.
    for (const char* file : {"pump-a.xml", "pump-b.xml"}) {
        tavra::HostDocument stored;
        tavra::HostLog log;
        stored.Load(Path(file), log);
        ASSERT_FALSE(stored.Elements().isEmpty()) << file;
        for (const auto& element : stored.Elements())
            EXPECT_TRUE(element->Result()) << file;
    }
    second->close();
}

// Performing a test that has a result asks first, No being the default; a new run that is
// cancelled leaves the result as it was.
TEST_F(HostWindow, PerformingATestWithAResultAsksFirstAndCancellingKeepsIt) {
    StartAnalyser(mtisim::Model::Dravo, 60);
    Add(100);
    FlowConfig()->SetInterrogationTime(5);
    FlowConfig()->SetTestTime(10);
    FlowConfig()->SetDelayTime(0);
    ASSERT_EQ(PerformToTheEnd([&] { window->PerformSelected(); }), 1);
    // Kept as a shared pointer, so the comparison at the end is about the same result object and
    // not about an equal one.
    const auto stored = window->Selected()->Result();
    ASSERT_TRUE(stored);
    const int status = stored->Status();
    const QStringList rows = Rows();
    auto& messages = tavra::host().messages();
    messages.clear();

    // Enter on the row, answered with the default: nothing opens.
    bool opened = false;
    // Nothing should be shown here. If a guide does appear it is noted and closed, so the test
    // fails on the check below instead of waiting in an open guide.
    dravo::FTestGuide::OnShown() = [&](dravo::FTestGuide* g) {
        opened = true;
        g->close();
    };
    // The guide of the first run was in front, so the window is made active again before keys are
    // sent to its list.
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->Tests()->setFocus();
    QTest::keyClick(window->Tests(), Qt::Key_Return);
    Opened();
    EXPECT_FALSE(opened);
    ASSERT_EQ(messages.shown().size(), 1);
    EXPECT_TRUE(messages.shown().first().text.contains(QStringLiteral("already has a result")))
        << messages.shown().first().text.toStdString();
    // No answer was queued for this question, so what is recorded is its default, and that must be
    // No.
    EXPECT_EQ(messages.shown().first().answer, tavra::mb::AnswerNo);

    // Yes, Start, then Cancel: the stored result stays, and so does the row.
    messages.queueAnswer(tavra::mb::AnswerYes);
    dravo::FTestGuide::OnShown() = [&](dravo::FTestGuide* g) {
        dravo::FTestGuide::OnShown() = nullptr;
        g->Toolbar()->Press(tavra::tgbiStart);
        ASSERT_TRUE(WaitUntil([&] { return g->Running(); }, 10000));
        messages.queueAnswer(tavra::mb::AnswerYes);  // cancel the running test
        g->ButtonClicked(tavra::tgbiCancel, false);
    };
    QTest::keyClick(window->Tests(), Qt::Key_Return);
    Opened();
    // The new run had started, yet the old result has to be in place, unchanged in its status and
    // in its row.
    EXPECT_EQ(window->Selected()->Result(), stored);
    EXPECT_EQ(stored->Status(), status);
    EXPECT_EQ(Rows(), rows);
}

// While two pumps are tested at once, each window's recovery copy keeps being written, the one
// whose test guide the other's runs inside included.
TEST_F(HostWindow, BothWindowsKeepTheirRecoveryCopiesWhileTheirTestsRunAtOnce) {
    StartAnalyser(mtisim::Model::Mirel, 20);
    tavra::host().dialogs().setAnswer(QStringLiteral("FSelectChannel"), QStringLiteral("1"));
    auto* second = new MainWindow;
    second->setAttribute(Qt::WA_DeleteOnClose);
    second->show();
    for (MainWindow* w : {window.get(), second}) {
        Add(100, w);
        FlowConfig(w)->SetInterrogationTime(5);
        // An hour, at a time scale of 20 about three minutes of real time, so neither test ends
        // before both windows have had time to write their copies.
        FlowConfig(w)->SetTestTime(3600);
        FlowConfig(w)->SetDelayTime(0);
    }
    // Copies written by each window since both tests ran; the test ends once each wrote two.
    int firstAtStart = -1, secondAtStart = -1, ticksBoth = 0;
    bool stopped = false, secondPerformed = false;
    QTimer bench;
    QObject::connect(&bench, &QTimer::timeout, [&] {
        QList<dravo::FTestGuide*> guides;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* g = qobject_cast<dravo::FTestGuide*>(w); g && g->isVisible()) guides << g;
        for (auto* g : guides) {
            // After the stop no guide is started again; from then on the ticks just accept the
            // finished tests, which lets both performs return.
            if (g->Toolbar()->Mode() == tavra::tgmReady && !g->Running() && !stopped) {
                g->Toolbar()->Press(tavra::tgbiStart);
            } else if (g->Toolbar()->Mode() == tavra::tgmFinished && !g->Running()) {
                g->Toolbar()->Press(tavra::tgbiAccept);
            }
        }
        if (!secondPerformed && guides.size() == 1 && guides.first()->Running()) {
            secondPerformed = true;
            // From the event loop again, since performing blocks until the test is over and would
            // hold up the timer that has to stop it.
            QTimer::singleShot(0, second, [second] {
                second->Tests()->setCurrentItem(second->Tests()->topLevelItem(0));
                second->PerformSelected();
            });
        }
        const bool bothRunning = guides.size() == 2 && guides.at(0)->Running() && guides.at(1)->Running();
        if (bothRunning && firstAtStart < 0) {
            firstAtStart = window->RecoveryWrites();
            secondAtStart = second->RecoveryWrites();
        }
        // For example, with 3 copies in the first window at the start, it must reach 5, and the
        // other window must likewise gain two of its own. One more copy could already have been on
        // its way when the second test began.
        const bool enough = firstAtStart >= 0 && window->RecoveryWrites() >= firstAtStart + 2 &&
                            second->RecoveryWrites() >= secondAtStart + 2;
        if (firstAtStart >= 0) ++ticksBoth;
        // About 600 ticks of 50 ms, some thirty seconds, is the longest wait. After that both
        // tests are stopped anyway, so missing copies show up as failed checks and not as a test
        // that never ends.
        if (bothRunning && !stopped && (enough || ticksBoth > 600)) {
            stopped = true;
            for (auto* g : guides) g->Toolbar()->Press(tavra::tgbiStop);
        }
    });
    bench.start(50);
    window->PerformSelected();
    Opened();
    bench.stop();

    // Checked first: without a common start the numbers below would be compared with -1 and could
    // pass without meaning anything.
    ASSERT_GE(firstAtStart, 0) << "the two tests never ran at once";
    EXPECT_GE(window->RecoveryWrites(), firstAtStart + 2) << "the outer window's copy stopped while the other ran";
    EXPECT_GE(second->RecoveryWrites(), secondAtStart + 2);
    // The second window holds unsaved changes, and its closing asks about them; No lets it close
    // and delete itself.
    tavra::host().messages().queueAnswer(tavra::mb::AnswerNo);
    second->close();
}

// Closing a window while its test runs goes through the test guide's own cancel question: No keeps
// the test and the window; Yes cancels the test, and the window closes once its Perform returned.
TEST_F(HostWindow, ClosingAWindowWhileItsTestRunsAsksFirst) {
    StartAnalyser();
    Add(100);
    FlowConfig()->SetInterrogationTime(5);
    FlowConfig()->SetTestTime(3600);
    FlowConfig()->SetDelayTime(0);
    bool keptRunning = false, closedAtOnce = true;
    dravo::FTestGuide::OnShown() = [&](dravo::FTestGuide* g) {
        dravo::FTestGuide::OnShown() = nullptr;
        g->Toolbar()->Press(tavra::tgbiStart);
        ASSERT_TRUE(WaitUntil([&] { return g->Running(); }, 10000));
        tavra::host().messages().queueAnswer(tavra::mb::AnswerNo);
        // Called from inside the running test. The queued No answers the guide's question, so the
        // guide, the test and the window all have to be there afterwards.
        window->close();
        keptRunning = g->isVisible() && g->Running() && window->isVisible();
        tavra::host().messages().queueAnswer(tavra::mb::AnswerYes);
        window->close();
        // The test has now been cancelled, but its Perform has not returned, since this handler
        // runs within it. The window must still be visible here, because its members are in use
        // until then.
        closedAtOnce = !window->isVisible();
    };
    window->PerformSelected();
    EXPECT_TRUE(keptRunning);
    EXPECT_FALSE(closedAtOnce) << "closed with its Perform still open";
    tavra::host().messages().queueAnswer(tavra::mb::AnswerNo);  // the unsaved changes: not saved
    // The closing asked for earlier is carried out from the event loop after Perform has returned,
    // so it is waited for. The question about unsaved changes comes then and takes the No queued
    // just before.
    EXPECT_TRUE(WaitUntil([&] { return !window->isVisible(); }, 5000));
    EXPECT_FALSE(window->Sequence()->Busy());
}

// A test that ends while the technician looks at another window is announced on the desktop; one
// that ends in front of them is not.
TEST_F(HostWindow, ATestThatEndsUnwatchedIsAnnouncedOnTheDesktop) {
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty()) GTEST_SKIP() << "dbus-daemon missing";
    QProcess bus;
    // The daemon stays in the foreground, so the process object can end it, and prints its address
    // as the first line of output, which is how the test learns where to connect.
    bus.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    ASSERT_TRUE(bus.waitForReadyRead(10000));
    const QString address = QString::fromLocal8Bit(bus.readLine()).trimmed();
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.toLocal8Bit());
    FakeNotifications desktop;
    {
        // The handle ends with this block, but a connection made by name stays open in Qt until it
        // is disconnected by that name, so the service goes on answering.
        QDBusConnection service = QDBusConnection::connectToBus(address, QStringLiteral("desktop"));
        ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.Notifications")));
        // The slots have to be exported explicitly; a registered object without them would not
        // answer to Notify.
        ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &desktop,
                                           QDBusConnection::ExportAllSlots));
    }
    StartAnalyser();
    Add(100);
    FlowConfig()->SetInterrogationTime(5);
    FlowConfig()->SetTestTime(60);
    FlowConfig()->SetDelayTime(0);
    MainWindow elsewhere;
    elsewhere.show();
    // The watched run comes first and must leave the list empty; the same test is then run again
    // with another window in front and must give one message.
    for (const bool watched : {true, false}) {
        SCOPED_TRACE(watched ? "watched" : "unwatched");
        desktop.told.clear();
        dravo::FTestGuide::OnShown() = [&](dravo::FTestGuide* g) {
            dravo::FTestGuide::OnShown() = nullptr;
            // Which window is active is the single difference between the two runs: the guide
            // itself, or a window that has nothing to do with the test.
            QApplication::setActiveWindow(watched ? static_cast<QWidget*>(g) : &elsewhere);
            g->Toolbar()->Press(tavra::tgbiStart);
            ASSERT_TRUE(WaitUntil([&] { return !g->Running() && g->Toolbar()->Mode() == tavra::tgmFinished; }, 30000));
            // The message comes over a bus from the event loop, so it is given a second to arrive.
            // In the watched run this pause is what makes an empty list worth something.
            Settle(1000);
            g->Toolbar()->Press(tavra::tgbiAccept);
        };
        // Performed again: the earlier result is to be replaced.
        if (window->Selected()->Result()) tavra::host().messages().queueAnswer(tavra::mb::AnswerYes);
        window->PerformSelected();
        if (watched) {
            EXPECT_TRUE(desktop.told.isEmpty()) << desktop.told.join(' ').toStdString();
        } else {
            ASSERT_EQ(desktop.told.size(), 1);
            // The message names the application, the test and, as the document was never saved,
            // Untitled in its body.
            EXPECT_TRUE(desktop.told.at(0).startsWith(QStringLiteral("tavra|tavra: Volumetric / flow test")) &&
                        desktop.told.at(0).contains(QStringLiteral("|Untitled")))
                << desktop.told.at(0).toStdString();
        }
    }
    elsewhere.close();
    bus.kill();
    bus.waitForFinished(3000);
}

TEST_F(HostWindow, PreferencesAreDockedAndCancelTakesBackWhatWasNotApplied) {
    const auto setup = std::dynamic_pointer_cast<dravo::CPlugInPrefs>(window->PlugIn()->Setup());
    ASSERT_TRUE(setup);
    const int stored = setup->PressureUnit();
    // The pressure unit of new tests, chosen from the keyboard in the docked control.
    const auto choose = [&](tavra::window::PreferencesDialog& dialog) {
        auto* unit = Named<QComboBox>(&dialog, QStringLiteral("Default Pressure Unit"));
        EXPECT_TRUE(unit);
        if (!unit) return;
        unit->setFocus();
        // Steps to a neighbouring entry whichever is current: down when there is a next one,
        // otherwise up. With three units and the last one chosen, 2 + 1 is not below 3, so it goes
        // up to the second.
        QTest::keyClick(unit, unit->currentIndex() + 1 < unit->count() ? Qt::Key_Down : Qt::Key_Up);
    };
    {
        tavra::window::PreferencesDialog dialog(setup, window.get());
        dialog.show();
        EXPECT_EQ(dialog.accessibleName(), QStringLiteral("Preferences"));
        choose(dialog);
        // The docked control writes into the shared preferences as soon as a unit is chosen, so
        // Cancel cannot just close the dialog: it has to put the earlier value back.
        EXPECT_NE(setup->PressureUnit(), stored);
        QTest::mouseClick(Named<QPushButton>(&dialog, QStringLiteral("Cancel")), Qt::LeftButton);
    }
    EXPECT_EQ(setup->PressureUnit(), stored);
    int chosen = 0;
    {
        tavra::window::PreferencesDialog dialog(setup, window.get());
        dialog.show();
        choose(dialog);
        // Taken before OK, so the value read back from storage is compared with what was chosen
        // and not with what the closing dialog may have left.
        chosen = setup->PressureUnit();
        QTest::mouseClick(Named<QPushButton>(&dialog, QStringLiteral("OK")), Qt::LeftButton);
    }
    EXPECT_NE(chosen, stored);
    // Stored: a fresh preferences object reads it back from the registry.
    dravo::CPlugInPrefs again;
    // A new object starts without knowing about the dialog, so the unit it gives after loading
    // must have come from the store.
    again.RegLoad(0, QString());
    EXPECT_EQ(again.PressureUnit(), chosen);
}

// Access keys are unique across the window, whichever test and tab are docked, and within each
// menu, in each language; and the German window names its controls in German.
TEST_F(HostWindow, AccessKeysAreUniqueAndTheGermanWindowSpeaksGerman) {
    // A doubled ampersand is a literal one in Qt and is taken out first. Then "&Save" gives s,
    // while a caption without a marker, or with the marker as its last character, gives a null
    // character that the caller skips.
    const auto keyOf = [](const QString& caption) -> QChar {
        const QString text = QString(caption).replace(QStringLiteral("&&"), QString());
        const qsizetype at = text.indexOf(QLatin1Char('&'));
        return at < 0 || at + 1 >= text.size() ? QChar() : text.at(at + 1).toLower();
    };
    // Returns an empty string when the keys differ. For "&Save" and "&Stop" it returns "&Stop and
    // &Save", so a failure names both captions.
    const auto clashes = [&](const QStringList& captions) {
        QMap<QChar, QString> keys;
        QStringList found;
        for (const QString& caption : captions) {
            const QChar key = keyOf(caption);
            if (key.isNull()) continue;
            if (keys.contains(key)) found << caption + QStringLiteral(" and ") + keys[key];
            keys.insert(key, caption);
        }
        return found.join(QStringLiteral("; ")).toStdString();
    };
    for (const char* language : {"English", "Deutsch"}) {
        SCOPED_TRACE(language);
        window->close();
        window.reset();
        // Set while no window exists, so the window opened next builds its captions in this
        // language from the start.
        tavra::host().language().setLanguage(QLatin1String(language));
        Open();
        QAction* add = window->Action(QStringLiteral("AddTest"));
        ASSERT_TRUE(add && add->menu() && add->menu()->actions().size() == 2);
        // Each kind in the Add test menu has an access key of its own.
        QStringList kinds;
        for (QAction* kind : add->menu()->actions()) {
            EXPECT_FALSE(keyOf(kind->text()).isNull()) << kind->text().toStdString();
            kinds << kind->text();
        }
        EXPECT_EQ(clashes(kinds), "");
        // Adds one test of each kind, which gives the two rows that the loops below walk through.
        for (QAction* kind : add->menu()->actions())
            kind->trigger();
        // Within each menu.
        for (QAction* menu : window->menuBar()->actions()) {
            QStringList items;
            for (QAction* item : menu->menu()->actions())
                items << item->text();
            EXPECT_EQ(clashes(items), "") << menu->text().toStdString();
        }
        // Across the window, for every test and tab docked.
        for (int row = 0; row < 2; ++row) {
            for (int tab = 0; tab < window->Tabs()->count(); ++tab) {
                window->Tests()->setCurrentItem(window->Tests()->topLevelItem(row));
                // Changing the row and the tab docks other controls, so the captions are collected
                // anew for each pair. A clash may exist in one combination and in no other.
                window->Tabs()->setCurrentIndex(tab);
                QStringList captions;
                for (QAction* menu : window->menuBar()->actions())
                    captions << menu->text();
                // A label's access key moves the focus to its buddy, so labels without one are not
                // counted. Widgets that are not visible now are left out, as their keys cannot
                // collide at this moment.
                for (QLabel* label : window->findChildren<QLabel*>())
                    if (label->buddy() && label->isVisibleTo(window.get())) captions << label->text();
                for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
                    if (!qobject_cast<QToolButton*>(button) && button->isVisibleTo(window.get()))
                        captions << button->text();
                for (QGroupBox* box : window->findChildren<QGroupBox*>())
                    if (box->isVisibleTo(window.get())) captions << box->title();
                for (QTabWidget* tabs : window->findChildren<QTabWidget*>())
                    if (tabs->isVisibleTo(window.get()))
                        for (int i = 0; i < tabs->count(); ++i)
                            captions << tabs->tabText(i);
                EXPECT_EQ(clashes(captions), "") << "test " << row << ", tab " << tab;
            }
        }
        if (QLatin1String(language) == QLatin1String("Deutsch")) {
            const std::pair<const char*, const char*> german[] = {{"AddTest", "Test hinzufügen"},
                                                                  {"Perform", "Durchführen"},
                                                                  {"SaveAs", "Speichern unter…"},
                                                                  {"Ports", "Schnittstellen…"}};
            for (const auto& [object, caption] : german)
                EXPECT_EQ(Caption(object), QString::fromUtf8(caption)) << object;
            EXPECT_TRUE(window->Header()->Field(QStringLiteral("Pumpen-Seriennummer")));
            // Qt's own texts too: standard buttons and the key names in the menus.
            QDialogButtonBox buttons(QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Discard);
            EXPECT_EQ(buttons.button(QDialogButtonBox::No)->text().remove(QLatin1Char('&')), QStringLiteral("Nein"));
            EXPECT_EQ(buttons.button(QDialogButtonBox::Discard)->text().remove(QLatin1Char('&')), QStringLiteral("Verwerfen"));
            QAction* remove = window->Action(QStringLiteral("RemoveTest"));
            ASSERT_TRUE(remove);
            // NativeText is the form shown to a person, so the name of the key is translated; Entf
            // is what a German keyboard has for Delete.
            EXPECT_EQ(remove->shortcut().toString(QKeySequence::NativeText), QStringLiteral("Entf"));
            EXPECT_EQ(QKeySequence(Qt::Key_Insert).toString(QKeySequence::NativeText), QStringLiteral("Einfg"));
        }
        tavra::host().messages().queueAnswer(tavra::mb::AnswerNo);
        window->close();
        window.reset();
        // The next pass begins by closing the window, and so does the clean-up, so one has to be
        // open again at the end of each pass.
        Open();
    }
    // The language belongs to the host and not to the window, so it is put back for the tests that
    // follow.
    tavra::host().language().setLanguage(QStringLiteral("English"));
}

// On the smallest screen of a bench every tool of the tool bar is in reach, in either language,
// and the tool bar's overflow button has a name.
TEST_F(HostWindow, EveryToolStaysInReachAt1024x700) {
    for (const char* language : {"English", "Deutsch"}) {
        SCOPED_TRACE(language);
        window->close();
        window.reset();
        tavra::host().language().setLanguage(QLatin1String(language));
        Open();
        auto* bar = window->findChild<QToolBar*>(QStringLiteral("ToolBar"));
        ASSERT_TRUE(bar);
        for (const QSize size : {QSize(1024, 700), QSize(1280, 800)}) {
            window->resize(size);
            // The tool bar is laid out anew after the resize, so the geometry is read a moment
            // later.
            Settle(50);
            for (QAction* a : bar->actions()) {
                if (a->isSeparator()) continue;
                QWidget* button = bar->widgetForAction(a);
                ASSERT_TRUE(button);
                // A button that does not fit moves into the overflow menu and is hidden, and one
                // that is cut off reaches beyond the bar; both would be caught here.
                EXPECT_TRUE(button->isVisible() && bar->rect().contains(button->geometry()))
                    << a->text().toStdString() << " at " << size.width();
                EXPECT_FALSE(button->accessibleName().isEmpty());
            }
        }
        // The name is the one Qt gives its own overflow button. It exists even while everything
        // fits, so its accessible name can be checked at either size.
        auto* more = bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
        ASSERT_TRUE(more);
        EXPECT_FALSE(more->accessibleName().isEmpty());
    }
    tavra::host().language().setLanguage(QStringLiteral("English"));
}

// An entry that opens a modal window answers at once and the window opens from the event loop
// right after, so that it never opens inside another window's test while that one waits for the
// analyser; an entry without a window of its own does its work at once.
TEST_F(HostWindow, EntriesThatOpenAWindowAnswerFirstAndTheWindowFollows) {
    Add(100);
    const struct {
        const char* action;
        const char* window;  // the class of the modal window that follows; empty: none
    } cases[] = {
        {"Ports", "tavra::window::PortsDialog"},
        {"Analysers", "tavra::window::AnalysersDialog"},
        {"Preferences", "tavra::window::PreferencesDialog"},
        {"RecoveryFiles", "tavra::window::RecoveryFilesDialog"},
        {"History", "tavra::window::HistoryDialog"},
        {"Print", "tavra::window::PrintDialog"},
        {"Help", "tavra::window::HelpDialog"},
        {"DuplicateTest", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        QString opened;
        QTimer closer;
        // Whatever modal dialog appears is noted by its class and rejected, which also keeps a
        // wrong dialog from blocking the test.
        QObject::connect(&closer, &QTimer::timeout, window.get(), [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            opened = QLatin1String(dialog->metaObject()->className());
            dialog->reject();
        });
        closer.start(20);
        const int rows = window->Tests()->topLevelItemCount();
        window->Action(QLatin1String(c.action))->trigger();
        // The name is set only by the timer, so if it is filled here, an event loop has run inside
        // trigger, and the entry did not return before its window was shown.
        EXPECT_TRUE(opened.isEmpty()) << "opened inside the entry: " << opened.toStdString();
        // An empty class name marks the entry without a window. Its effect, one more row, must be
        // there as soon as trigger returns, without any events having been processed.
        if (*c.window) {
            EXPECT_TRUE(WaitUntil([&] { return !opened.isEmpty() && !QApplication::activeModalWidget(); }, 10000));
            EXPECT_EQ(opened, QLatin1String(c.window));
        } else {
            EXPECT_EQ(window->Tests()->topLevelItemCount(), rows + 1) << "done at once";
        }
    }
}

// Help is the plug-in's own page of the selected test's kind, found as the plug-in's viewer finds
// it (the chosen language, else English); a test without a page says so and opens nothing.
TEST_F(HostWindow, HelpShowsThePlugInsPageOfTheSelectedTestsKind) {
    QTemporaryDir help;
    // Makes the folders and a small page whose title is enough to tell later which file was shown.
    const auto page = [&](const char* path, const char* title) {
        QDir().mkpath(QFileInfo(help.filePath(QLatin1String(path))).absolutePath());
        QFile file(help.filePath(QLatin1String(path)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("<html><head><title>%1</title></head><body>%1</body></html>").arg(title).toUtf8());
    };
    // The flow page exists in German and English, the occlusion page in English alone. With German
    // chosen, the first row must therefore show the German page and the second fall back to the
    // English one.
    page("Dravo/Deutsch/FlowHelp.htm", "Durchflusstest");
    page("Dravo/English/FlowHelp.htm", "Flow test");
    page("Dravo/English/OcclHelp.htm", "Occlusion test");
    tavra::host().setSetting(QStringLiteral("Path"), help.path());
    tavra::host().setSetting(QStringLiteral("GUI"), QStringLiteral("Deutsch"));
    Add(100);
    Add(200);
    const struct {
        int row;
        const char* title;
    } cases[] = {{0, "Durchflusstest"}, {1, "Occlusion test"}};
    for (const auto& c : cases) {
        window->Tests()->setCurrentItem(window->Tests()->topLevelItem(c.row));
        tavra::window::HelpDialog dialog(window->Selected(), window.get());
        ASSERT_TRUE(dialog.Found()) << c.title;
        ASSERT_TRUE(dialog.Viewer());
        const auto* browser = dialog.Viewer()->findChild<QTextBrowser*>();
        ASSERT_TRUE(browser);
        EXPECT_EQ(browser->documentTitle(), QLatin1String(c.title));
        EXPECT_FALSE(dialog.accessibleName().isEmpty());
    }
    // Removes the last page for the occlusion test, which is still selected, so neither the chosen
    // language nor English has one left.
    ASSERT_TRUE(QFile::remove(help.filePath(QStringLiteral("Dravo/English/OcclHelp.htm"))));
    tavra::host().messages().clear();
    window->Action(QStringLiteral("Help"))->trigger();
    Opened();
    ASSERT_EQ(tavra::host().messages().shown().size(), 1);
    EXPECT_EQ(tavra::host().messages().shown().at(0).text, QStringLiteral("There is no help for this test."));
    // The message takes the place of the dialog; an empty help window beside it would be found
    // here.
    EXPECT_FALSE(window->findChild<tavra::window::HelpDialog*>());
    tavra::host().setSetting(QStringLiteral("GUI"), QStringLiteral("English"));
}

// Last in this file: it replaces the plug-in's class for the rest of the process.
TEST_F(HostWindow, APlugInThatCannotBeCreatedIsSaidAndTheWindowStillOpensDocuments) {
    Add(100);
    tavra::host().dialogs().setAnswer(QStringLiteral("SaveAs"), Path("made-earlier.xml"));
    ASSERT_TRUE(window->Save());
    window->close();
    // A plain object is created without trouble under the plug-in's class name, but it is not a
    // plug-in, so the window has to notice that after the creation has succeeded.
    tavra::host().classes().registerClass(QStringLiteral("NordalDravo.CPlugInDravo"), [] { return new QObject; });
    tavra::host().messages().clear();
    Open();
    ASSERT_EQ(tavra::host().messages().shown().size(), 1);
    EXPECT_TRUE(tavra::host().messages().shown().at(0).text.startsWith(
        QStringLiteral("The test plug-in could not be loaded")));
    // Without the plug-in no test can be made, so the entry is disabled; opening documents does
    // not depend on it.
    EXPECT_FALSE(window->Action(QStringLiteral("AddTest"))->isEnabled());
    EXPECT_TRUE(window->OpenDocument(Path("made-earlier.xml")));
    EXPECT_EQ(window->Document()->UnknownCount(), 1);  // kept as it was, written back unchanged
    // Registers the real class under the same name again, so a window opened afterwards gets its
    // plug-in.
    tavra::host().classes().registerClass(QStringLiteral("NordalDravo.CPlugInDravo"),
                                          [] { return new dravo::CPlugInDravo; });
}

}  // namespace

TEST_F(HostWindow, ANewTestIsJudgedAgainstDefaultLimitsAndJudgedAgainWhenTheyChange) {
    StartAnalyser();
    Add(100);
    // Judged from the start: the default standard around the set rate, without any set-up.
    EXPECT_EQ(window->Tests()->topLevelItem(0)->text(1), QStringLiteral("Default"));
    FlowConfig()->SetInterrogationTime(1);
    FlowConfig()->SetTestTime(20);
    FlowConfig()->SetDelayTime(0);
    window->Tests()->setFocus();
    ASSERT_EQ(PerformToTheEnd([&] {
        QTest::keyClick(window->Tests(), Qt::Key_Return);
        Opened();
    }),
              1);
    const auto result = window->Selected()->Result();
    ASSERT_TRUE(result);
    ASSERT_TRUE(result->Status() == 1 || result->Status() == 2);
    // When it was performed: start and end, with the offset, the end not before the start.
    const QDateTime started = QDateTime::fromString(result->PerformedStart(), Qt::ISODate);
    const QDateTime ended = QDateTime::fromString(result->PerformedEnd(), Qt::ISODate);
    ASSERT_TRUE(started.isValid() && ended.isValid()) << result->PerformedStart().toStdString();
    EXPECT_TRUE(
        result->PerformedStart().contains(QRegularExpression(QStringLiteral("[+-]\\d\\d:\\d\\d$|Z$"))));
    // At this speed both may fall into the same second, so equal times are accepted.
    EXPECT_LE(started, ended);
    EXPECT_EQ(window->Tests()->topLevelItem(0)->text(2),
              result->Status() == 1 ? QStringLiteral("Passed") : QStringLiteral("Failed"));

    // Limits typed after the result: judged again at once, and said.
    window->Tabs()->setCurrentIndex(1);
    // Limits from -1000 to 1000 take in whatever the short run measured, so the status must become
    // 1, although it may have been 1 or 2 when the test ended.
    for (const char* field : {"Mean flow: upper limit", "Instant flow: upper limit"})
        Type(Named<QLineEdit>(window.get(), QLatin1String(field)), QStringLiteral("1000"));
    for (const char* field : {"Mean flow: lower limit", "Instant flow: lower limit"})
        Type(Named<QLineEdit>(window.get(), QLatin1String(field)), QStringLiteral("-1000"));
    EXPECT_EQ(window->Selected()->Result()->Status(), 1);
    EXPECT_EQ(window->Tests()->topLevelItem(0)->text(2), QStringLiteral("Passed"));
    // An upper limit of -50 still lies above the lower limit of -1000, so the range is a valid one
    // and the test fails because of its measured flow alone.
    Type(Named<QLineEdit>(window.get(), QStringLiteral("Mean flow: upper limit")), QStringLiteral("-50"));
    EXPECT_EQ(window->Selected()->Result()->Status(), 2);
    EXPECT_EQ(window->Tests()->topLevelItem(0)->text(2), QStringLiteral("Failed"));
    EXPECT_TRUE(
        window->statusBar()->currentMessage().contains(QStringLiteral("judged again against \"Default\"")) &&
        window->statusBar()->currentMessage().endsWith(QStringLiteral("Failed")))
        << window->statusBar()->currentMessage().toStdString();

    // The configuration it was measured with stays, unless the result is given up for it.
    window->Tabs()->setCurrentIndex(0);
    // While the test has a result its configuration page is locked, since other values there would
    // no longer be the ones it was measured with.
    EXPECT_FALSE(window->Page(0)->isEnabled());
    QPushButton* change = Named<QPushButton>(window.get(), QStringLiteral("Change configuration…"));
    ASSERT_TRUE(change);
    tavra::host().messages().queueAnswer(tavra::mb::AnswerNo);
    QTest::mouseClick(change, Qt::LeftButton);
    Opened();
    EXPECT_TRUE(window->Selected()->Result());
    EXPECT_FALSE(window->Page(0)->isEnabled());
    // Yes gives up the result, which unlocks the page and sets the row back to Not run; the limit
    // standard stays chosen.
    tavra::host().messages().queueAnswer(tavra::mb::AnswerYes);
    QTest::mouseClick(change, Qt::LeftButton);
    Opened();
    EXPECT_FALSE(window->Selected()->Result());
    EXPECT_TRUE(window->Page(0)->isEnabled());
    EXPECT_EQ(window->Tests()->topLevelItem(0)->text(1), QStringLiteral("Default"));
    EXPECT_EQ(window->Tests()->topLevelItem(0)->text(2), QStringLiteral("Not run"));
    Type(Named<QLineEdit>(window.get(), QStringLiteral("Pump flow rate [ml/h]")), QStringLiteral("2,5"));
    EXPECT_FLOAT_EQ(FlowConfig()->FlowRate(), 2.5f);
}

TEST_F(HostWindow, AnAnalyserPastItsCalibrationIsRecordedTypedAndAskedAboutBeforeATest) {
    // Recorded in Tools, Analysers, typed as a technician types.
    {
        tavra::window::AnalysersDialog dialog(window.get());
        dialog.show();
        Type(Named<QLineEdit>(&dialog, QStringLiteral("Serial number")), QStringLiteral("DR10452730"));
        // Dates are typed as day/month/year, so 10/01/2025 is the tenth of January, as the check
        // on the recorded date shows.
        for (const auto& [name, date] : {std::pair{"Calibrated on", "10/01/2024"}, std::pair{"Due on", "10/01/2025"}}) {
            auto* edit = Named<QDateEdit>(&dialog, QLatin1String(name));
            ASSERT_TRUE(edit);
            edit->setFocus();
            // Each part of the date typed over, as a click on it selects it.
            const QStringList parts = QString::fromLatin1(date).split(QLatin1Char('/'));
            const QDateTimeEdit::Section sections[] = {QDateTimeEdit::DaySection, QDateTimeEdit::MonthSection,
                                                       QDateTimeEdit::YearSection};
            for (int i = 0; i < 3; ++i) {
                // The section is selected before typing, so the digits replace that part and the
                // other two are left as they are.
                edit->setSelectedSection(sections[i]);
                QTest::keyClicks(edit, parts.at(i));
            }
            QTest::keyClick(edit, Qt::Key_Tab);
        }
        QTest::mouseClick(Named<QPushButton>(&dialog, QStringLiteral("Record")), Qt::LeftButton);
        ASSERT_EQ(dialog.Table()->rowCount(), 1);
        // Column 2 holds the due date and column 3 what follows from it; a date in January 2025 is
        // past, hence Overdue.
        EXPECT_EQ(dialog.Table()->item(0, 2)->text(), QStringLiteral("10/01/2025"));
        EXPECT_EQ(dialog.Table()->item(0, 3)->text(), QStringLiteral("Overdue"));
        // Tab leaves the table instead of walking its cells.
        QApplication::setActiveWindow(&dialog);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        dialog.Table()->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), dialog.Table());
        // A table normally takes Tab to move between its cells, which would trap someone who works
        // without a mouse.
        QTest::keyClick(dialog.Table(), Qt::Key_Tab);
        EXPECT_NE(QApplication::focusWidget(), dialog.Table());
    }
    const auto recorded = tavra::CalibrationBook::Of(QStringLiteral("DR10452730"));
    ASSERT_TRUE(recorded);
    EXPECT_EQ(recorded->due, QDate(2025, 1, 10));

    // Start asks; Cancel starts nothing on the analyser.
    StartAnalyser();
    Add(100);
    bool asked = false;
    tavra::host().messages().queueAnswer(tavra::mb::AnswerCancel);
    dravo::FTestGuide::OnShown() = [&](dravo::FTestGuide* g) {
        dravo::FTestGuide::OnShown() = nullptr;
        // The number of messages before Start lets the wait below recognise the new question,
        // whatever was shown earlier.
        const qsizetype before = tavra::host().messages().shown().size();
        g->Toolbar()->Press(tavra::tgbiStart);
        WaitUntil([&] { return !g->Running() && tavra::host().messages().shown().size() > before; }, 10000);
        // The whole list is searched for the wording with the due date, so another message shown
        // by Start does not hide the one looked for.
        for (const auto& m : tavra::host().messages().shown())
            asked = asked || m.text.contains(QStringLiteral("was due for calibration on 10/01/2025"));
        tavra::host().messages().queueAnswer(tavra::mb::AnswerYes);  // if cancelling is asked
        g->Toolbar()->Press(tavra::tgbiCancel);
    };
    window->PerformSelected();
    EXPECT_TRUE(asked);
    // Either there is no result, or there is one without a measured value: a record of a cancelled
    // start is allowed, a measurement is not.
    EXPECT_FALSE(window->Selected()->Result() && tavra::HoldsMeasuredValue(*window->Selected()->Result()));
    // The simulator keeps the commands it received, so this shows that the analyser itself was not
    // told to start and not merely that the window says so.
    for (const QString& c : sim->receivedCommands())
        EXPECT_FALSE(c.startsWith(QStringLiteral("SF"))) << c.toStdString();
}

// Tools > Analysers lists every calibration of the analyser chosen, oldest first, and refuses a
// calibration dated after today: said, the dialog open with what was typed, nothing recorded.
TEST_F(HostWindow, TheAnalysersDialogShowsTheChosenAnalysersHistoryAndRefusesAFutureCalibration) {
    // Two calibrations for one analyser and one for another. The second entry for the same serial
    // number adds to its history and does not replace the first, as the two lines expected below
    // show.
    tavra::CalibrationBook::Set("DR10452730", {QDate(2024, 1, 10), QDate(2025, 1, 10)});
    tavra::CalibrationBook::Set("DR10452730", {QDate(2025, 1, 8), QDate(2026, 1, 8)});
    tavra::CalibrationBook::Set("M2-10457", {QDate(2025, 3, 1), QDate(2026, 3, 1)});
    tavra::window::AnalysersDialog dialog(window.get());
    dialog.show();
    auto* history = Named<QListWidget>(&dialog, QStringLiteral("History of the selected analyser"));
    ASSERT_TRUE(history);
    const auto shown = [&] {
        QStringList lines;
        for (int i = 0; i < history->count(); ++i)
            lines << history->item(i)->text();
        return lines;
    };
    const auto pick = [&](int row) {
        QTableWidget* table = dialog.Table();
        // visualItemRect is given in the coordinates of the viewport, so the click has to go
        // there; sent to the table itself it would be off by the headers.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                          table->visualItemRect(table->item(row, 0)).center());
    };
    // Nothing is chosen yet, so the history is empty although the book has entries.
    EXPECT_TRUE(shown().isEmpty());
    pick(0);
    EXPECT_EQ(shown(), (QStringList{"Calibrated 10/01/2024, due 10/01/2025",
                                    "Calibrated 08/01/2025, due 08/01/2026"}));
    pick(1);
    EXPECT_EQ(shown(), QStringList{"Calibrated 01/03/2025, due 01/03/2026"});

    // The year first: the day the field starts on (the 1st) fits every month.
    const auto typeDate = [&](const char* name, const QDate& date) {
        auto* edit = Named<QDateEdit>(&dialog, QLatin1String(name));
        ASSERT_TRUE(edit);
        edit->setFocus();
        const QString parts[] = {date.toString("yyyy"), date.toString("MM"), date.toString("dd")};
        const QDateTimeEdit::Section sections[] = {QDateTimeEdit::YearSection, QDateTimeEdit::MonthSection,
                                                   QDateTimeEdit::DaySection};
        for (int i = 0; i < 3; ++i) {
            edit->setSelectedSection(sections[i]);
            QTest::keyClicks(edit, parts[i]);
        }
        QTest::keyClick(edit, Qt::Key_Tab);
        // Checks the date at once, because a section that refused a digit would otherwise show up
        // much later as a wrong message.
        EXPECT_EQ(edit->date(), date);
    };
    // Tomorrow is the nearest date that must be refused. The due date is a year after it, so the
    // order of the two dates gives no reason for a refusal.
    const QDate tomorrow = QDate::currentDate().addDays(1);
    typeDate("Due on", tomorrow.addYears(1));
    typeDate("Calibrated on", tomorrow);
    QTest::mouseClick(Named<QPushButton>(&dialog, QStringLiteral("Record")), Qt::LeftButton);
    ASSERT_FALSE(tavra::host().messages().shown().isEmpty());
    EXPECT_EQ(tavra::host().messages().shown().last().text,
              QStringLiteral("The calibration date is in the future."));
    EXPECT_TRUE(dialog.isVisible());
    // The serial number is the one filled in by choosing the second row, and it stays with the
    // dates, so the technician has to correct just the one field.
    EXPECT_EQ(Named<QLineEdit>(&dialog, QStringLiteral("Serial number"))->text(), QStringLiteral("M2-10457"));
    EXPECT_EQ(Named<QDateEdit>(&dialog, QStringLiteral("Calibrated on"))->date(), tomorrow);
    // Both the book and the list shown still have the single entry they began with.
    EXPECT_EQ(tavra::CalibrationBook::History("M2-10457").size(), 1);
    EXPECT_EQ(shown().size(), 1);

    // Today it may have been: recorded, and last in the history.
    typeDate("Calibrated on", QDate::currentDate());
    QTest::mouseClick(Named<QPushButton>(&dialog, QStringLiteral("Record")), Qt::LeftButton);
    ASSERT_EQ(shown().size(), 2);
    EXPECT_EQ(shown().last(), QStringLiteral("Calibrated %1, due %2")
                                  .arg(QDate::currentDate().toString("dd/MM/yyyy"),
                                       tomorrow.addYears(1).toString("dd/MM/yyyy")));
}

#include "MainWindowTest.moc"
