// Nothing measured is lost: a window killed at work (SIGKILL, as a crash or a power cut would end
// it) leaves a copy that the next start offers back.
#include "CDynamicArray.h"
#include "CResultFlow.h"
#include "DriverTestSupport.h"
#include "HostFixture.h"
#include "MainWindow.h"
#include "Recovery.h"
#include "RecoveryFilesDialog.h"
#include "RecoveryOffer.h"

#include "tavra/HostDocument.h"
#include "tavra/HostLog.h"
#include "tavra/IPlugInTypes.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>
#include <csignal>

using tavra::window::MainWindow;

namespace {

class Recovery : public HostFixture {
protected:
    void TearDown() override {
        if (child.state() != QProcess::NotRunning) {
            child.kill();
            child.waitForFinished(5000);
        }
        HostFixture::TearDown();
    }

    // Starts the child window process in this test's home; its lines arrive in `said`.
    void StartChild(const char* mode) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TAVRA_HOME"), home.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&child, &QProcess::readyReadStandardOutput, &child, [this] {
            while (child.canReadLine()) {
                said << QString::fromUtf8(child.readLine()).trimmed();
                saidAt << clock.elapsed();
            }
        });
        clock.start();
        child.start(QStringLiteral(CHILD_BIN), {QLatin1String(mode)});
        ASSERT_TRUE(child.waitForStarted(5000));
    }
    bool Said(const QString& line, int timeoutMs) {
        return WaitUntil([&] { return said.contains(line); }, timeoutMs);
    }
    void Kill() {
        ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
        killedAt = clock.elapsed();
        ASSERT_TRUE(child.waitForFinished(5000));
    }
    QStringList Copies() const {
        return QDir(tavra::session::recovery::Folder())
            .entryList({QStringLiteral("recovery-*.xml*")}, QDir::Files);
    }

    QProcess child;
    QStringList said;
    QList<qint64> saidAt;
    QElapsedTimer clock;
    qint64 killedAt = 0;
};

TEST_F(Recovery, ATestRunningWhenTheWindowWasKilledComesBackAbortedWithItsRecords) {
    StartChild("flow");
    ASSERT_TRUE(Said(QStringLiteral("FIRST 1"), 60000)) << said.join(' ').toStdString();
    ASSERT_TRUE(Said(QStringLiteral("FR 2"), 30000)) << said.join(' ').toStdString();
    Settle(6000);
    Kill();
    // Interval records of the running test the window had 10 s before it was killed.
    int before = 0, all = 0;
    for (qsizetype i = 0; i < said.size(); ++i) {
        if (!said[i].startsWith(QLatin1String("FR "))) continue;
        ++all;
        if (saidAt[i] <= killedAt - 10000) before = said[i].mid(3).toInt();
    }
    ASSERT_EQ(Copies().size(), 1);

    tavra::host().dialogs().setAnswer(QStringLiteral("Recovery"), QStringLiteral("Restore"));
    MainWindow window;
    window.OfferRecovery();
    EXPECT_TRUE(window.IsModified());
    EXPECT_TRUE(window.Path().isEmpty());
    EXPECT_EQ(window.Document()->title, QStringLiteral("Killed at work"));
    EXPECT_EQ(window.Document()->device.serialNo, QStringLiteral("SN-KILL"));
    const auto elements = window.Document()->Elements();
    ASSERT_EQ(elements.size(), 2);
    ASSERT_TRUE(elements[0]->Result());
    EXPECT_EQ(elements[0]->Result()->Status(), 1);
    EXPECT_EQ(std::dynamic_pointer_cast<dravo::CResultFlow>(elements[0]->Result())->FlowData()->Count(), 60);
    const auto running = std::dynamic_pointer_cast<dravo::CResultFlow>(elements[1]->Result());
    ASSERT_TRUE(running);
    EXPECT_EQ(running->Status(), 3);
    const int kept = running->FlowData()->Count();
    EXPECT_GE(kept, std::max(before, 2)) << said.join(' ').toStdString();
    EXPECT_LE(kept, all);
    // The copy is the new window's now; the dead process's one is gone.
    ASSERT_EQ(Copies().size(), 1);
    EXPECT_TRUE(Copies().first().contains(QString::number(QCoreApplication::applicationPid())));
}

TEST_F(Recovery, ATestPerformedAgainAndKilledKeepsItsAcceptedResultBesideTheInterruptedRun) {
    StartChild("rerun");
    ASSERT_TRUE(Said(QStringLiteral("FIRST 1"), 60000)) << said.join(' ').toStdString();
    ASSERT_TRUE(Said(QStringLiteral("FR 2"), 30000)) << said.join(' ').toStdString();
    Settle(6000);
    Kill();
    const auto left = tavra::window::recovery::Left();
    ASSERT_EQ(left.size(), 1);

    // The copy: the accepted test as it was, and the interrupted run after it as a test of its own.
    tavra::HostDocument probe;
    tavra::HostLog log;
    probe.Load(left.first().file, log);
    const auto copied = probe.Elements();
    ASSERT_EQ(copied.size(), 2);
    ASSERT_TRUE(copied[0]->Result() && copied[1]->Result());
    EXPECT_EQ(copied[0]->Result()->Status(), 1);
    EXPECT_EQ(std::dynamic_pointer_cast<dravo::CResultFlow>(copied[0]->Result())->FlowData()->Count(), 60);
    EXPECT_EQ(copied[1]->Result()->Status(), 3);
    EXPECT_NE(copied[1]->ID(), copied[0]->ID());
    EXPECT_EQ(copied[1]->Info()->Name(), copied[0]->Info()->Name() + QStringLiteral(" (interrupted run)"));
    const QString offer = tavra::window::RecoveryOffer::Describe(left.first(), probe);
    EXPECT_TRUE(
        offer.contains(QStringLiteral("the earlier result is kept; the interrupted run measured 00:00:")))
        << offer.toStdString();

    // Restored, the technician leaves the interrupted run out: the accepted result is what stays.
    tavra::host().dialogs().setAnswer(QStringLiteral("Recovery"), QStringLiteral("Restore"));
    tavra::host().messages().queueAnswer(tavra::mb::AnswerNo);
    MainWindow window;
    window.OfferRecovery();
    const auto elements = window.Document()->Elements();
    ASSERT_EQ(elements.size(), 1);
    ASSERT_TRUE(elements[0]->Result());
    EXPECT_EQ(elements[0]->Result()->Status(), 1);
    EXPECT_EQ(elements[0]->ID(), copied[0]->ID());
    EXPECT_EQ(std::dynamic_pointer_cast<dravo::CResultFlow>(elements[0]->Result())->FlowData()->Count(), 60);
}

TEST_F(Recovery, AWindowKilledInTheMiddleOfACopyLeavesThePreviousCopyWhole) {
    StartChild("slow");
    ASSERT_TRUE(Said(QStringLiteral("SLOW"), 30000)) << said.join(' ').toStdString();
    Settle(2000);  // the slow copy is being written now
    Kill();
    ASSERT_EQ(Copies().filter(QRegularExpression(QStringLiteral("\\.xml$"))).size(), 1)
        << Copies().join(' ').toStdString();

    tavra::host().dialogs().setAnswer(QStringLiteral("Recovery"), QStringLiteral("Restore"));
    MainWindow window;
    window.OfferRecovery();
    // The copy from before the slow write: one test, readable, nothing set aside; the half-written
    // one is cleared away.
    EXPECT_EQ(window.Document()->Elements().size(), 1);
    EXPECT_TRUE(tavra::host().messages().shown().isEmpty());
    EXPECT_EQ(Copies().size(), 1) << Copies().join(' ').toStdString();
}

TEST_F(Recovery, ADamagedCopyIsReportedAndKeptAsideAndTheWindowOpens) {
    QDir().mkpath(tavra::session::recovery::Folder());
    const QString file =
        tavra::session::recovery::Folder() + QStringLiteral("/recovery-999999-0123456789ab.xml");
    QFile damaged(file);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("<?xml version=\"1.0\"?>\n<TavraDocument Version=\"1\"><TestElement");
    damaged.close();

    MainWindow window;
    window.OfferRecovery();
    ASSERT_EQ(tavra::host().messages().shown().size(), 1);
    EXPECT_TRUE(tavra::host().messages().shown().at(0).text.contains(file));
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(QFile::exists(file + QStringLiteral(".damaged")));
    EXPECT_FALSE(window.IsModified());
    EXPECT_TRUE(window.Document()->Elements().isEmpty());
}

TEST_F(Recovery, ACopyIsKeptWhileModifiedAndGoesWithSaveOrDiscard) {
    MainWindow window;
    window.show();
    window.AddTest(200);
    ASSERT_TRUE(WaitUntil([&] { return window.RecoveryWrites() == 1; }, 3000));
    const QString copy = window.RecoveryFile();
    EXPECT_TRUE(QFile::exists(copy));
    EXPECT_TRUE(tavra::session::recovery::Left().isEmpty()) << "a running window's copy is not offered";
    tavra::host().dialogs().setAnswer(QStringLiteral("SaveAs"), home.filePath(QStringLiteral("kept.xml")));
    ASSERT_TRUE(window.Save());
    ASSERT_TRUE(tavra::session::recovery::writer::Wait(5000));
    EXPECT_FALSE(QFile::exists(copy));
    EXPECT_TRUE(QDir(tavra::session::recovery::Folder()).entryList(QDir::Files).isEmpty());

    // Changed again, then discarded on closing: the copy goes with it.
    window.AddTest(100);
    ASSERT_TRUE(WaitUntil([&] { return window.RecoveryWrites() == 2; }, 3000));
    EXPECT_TRUE(QFile::exists(window.RecoveryFile()));
    tavra::host().messages().queueAnswer(tavra::mb::AnswerNo);
    ASSERT_TRUE(window.close());
    ASSERT_TRUE(tavra::session::recovery::writer::Wait(5000));
    EXPECT_TRUE(QDir(tavra::session::recovery::Folder()).entryList(QDir::Files).isEmpty());
}

// A disk that takes its time never holds up the window: the copy is written and flushed by the
// writer's thread while the window goes on, and changes made meanwhile end up in the copy that
// follows, one write behind at most.
TEST_F(Recovery, ASlowDiskNeverHoldsUpTheWindow) {
    qputenv("TAVRA_RECOVERY_SLOW_WRITE_MS", "1500");
    MainWindow window;
    window.AddTest(100);
    ASSERT_TRUE(window.WriteRecovery());
    bool answered = false;
    QTimer::singleShot(0, &window, [&] { answered = true; });
    EXPECT_TRUE(WaitUntil([&] { return answered; }, 1000));
    EXPECT_EQ(window.RecoveryWrites(), 0) << "the loop answered while the disk still writes";
    window.AddTest(200);
    window.AddTest(200);
    ASSERT_TRUE(window.WriteRecovery());
    window.AddTest(100);
    ASSERT_TRUE(window.WriteRecovery());
    qunsetenv("TAVRA_RECOVERY_SLOW_WRITE_MS");
    ASSERT_TRUE(tavra::session::recovery::writer::Wait(10000));
    EXPECT_TRUE(WaitUntil([&] { return window.RecoveryWrites() == 2; }, 3000))
        << "the waiting copy was replaced";
    tavra::HostDocument copy;
    tavra::HostLog log;
    copy.Load(window.RecoveryFile(), log);
    EXPECT_EQ(copy.Elements().size(), 4u);
    tavra::host().messages().queueAnswer(tavra::mb::AnswerNo);
    window.close();
}

// Old copies whose document was saved since go by themselves; the rest are listed in Tools >
// Recovery files until restored or deleted.
TEST_F(Recovery, OldCopiesOfSavedDocumentsGoTheRestAreListedUntilDeleted) {
    tavra::HostDocument document;
    document.title = QStringLiteral("Old");
    const QString saved = home.filePath(QStringLiteral("saved-since.xml"));
    const QString gone = home.filePath(QStringLiteral("never-saved.xml"));
    document.Save(saved);
    const auto copy = [&](const QString& path, qint64 pid, int daysOld) {
        const QString file = tavra::session::recovery::FileFor(path, pid);
        tavra::session::recovery::Write(file, tavra::session::recovery::Compose(document, path, nullptr));
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::ReadWrite));
        EXPECT_TRUE(
            f.setFileTime(QDateTime::currentDateTime().addDays(-daysOld), QFileDevice::FileModificationTime));
        return file;
    };
    const QString obsolete = copy(saved, 999991, 40);
    const QString kept = copy(gone, 999992, 40);
    const QString recent = copy(saved, 999993, 2);

    const auto left = tavra::session::recovery::Left();
    EXPECT_FALSE(QFile::exists(obsolete));
    ASSERT_EQ(left.size(), 2);
    EXPECT_EQ(left[0].file, kept);  // oldest first
    EXPECT_EQ(left[0].documentPath, gone);
    EXPECT_EQ(left[1].file, recent);

    tavra::window::RecoveryFilesDialog dialog;
    ASSERT_EQ(dialog.Table()->rowCount(), 2);
    EXPECT_EQ(dialog.Table()->item(0, 0)->text(), gone);
    dialog.Table()->selectRow(0);
    tavra::host().messages().queueAnswer(tavra::mb::AnswerYes);
    dialog.DeleteSelected();
    EXPECT_FALSE(QFile::exists(kept));
    EXPECT_EQ(dialog.Table()->rowCount(), 1);
}

// A copy per window, tied to a lock the window holds: two windows of one process never share one,
// and a copy is offered back when no window holds it, whatever process now has its process id.
TEST_F(Recovery, EachWindowKeepsItsOwnCopyAndACopyNobodyHoldsIsOfferedWhateverItsProcessId) {
    MainWindow first, second;
    first.AddTest(100);
    second.AddTest(200);
    ASSERT_TRUE(first.WriteRecovery());
    ASSERT_TRUE(second.WriteRecovery());
    ASSERT_TRUE(tavra::session::recovery::writer::Wait(5000));
    EXPECT_NE(first.RecoveryFile(), second.RecoveryFile());
    EXPECT_EQ(Copies().size(), 2);
    EXPECT_TRUE(tavra::session::recovery::Left().isEmpty()) << "live windows' copies are not offered";
    const QFileInfo folder(tavra::session::recovery::Folder()), copy(first.RecoveryFile());
    EXPECT_EQ(folder.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther),
              QFile::Permissions());
    EXPECT_EQ(copy.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());

    // Left by a process whose id is now another running process's (1, always running).
    tavra::HostDocument document;
    document.title = QStringLiteral("After a reboot");
    const QString left = tavra::session::recovery::FileFor(QStringLiteral("reboot"), 1);
    tavra::session::recovery::Write(left, tavra::session::recovery::Compose(document, {}, nullptr));
    const auto offered = tavra::session::recovery::Left();
    ASSERT_EQ(offered.size(), 1);
    EXPECT_EQ(offered.first().file, left);
}

// Opening a document whose unsaved work a crash left behind restores that work into the same
// window; the stale file is never shown beside it. The copy goes only once the window's own exists.
TEST_F(Recovery, ACopyOfTheDocumentBeingOpenedIsRestoredIntoThatWindowAndKeptUntilReplaced) {
    tavra::HostDocument saved;
    saved.title = QStringLiteral("Pump 7");
    const QString path = home.filePath(QStringLiteral("pump.xml"));
    saved.Save(path);
    QByteArray unsaved;  // the document with one more test than the file, as a crashed window had it
    {
        MainWindow crashed;
        ASSERT_TRUE(crashed.OpenDocument(path));
        crashed.AddTest(100);
        unsaved = tavra::session::recovery::Compose(*crashed.Document(), path, nullptr);
    }
    QDir(tavra::session::recovery::Folder()).removeRecursively();
    const QString left = tavra::session::recovery::FileFor(QStringLiteral("crash"), 999999);
    tavra::session::recovery::Write(left, unsaved);

    // The window cannot write its own copy (no room): the left copy stays where it was.
    tavra::host().dialogs().setAnswer(QStringLiteral("Recovery"), QStringLiteral("Restore"));
    {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit before{};
        ::getrlimit(RLIMIT_FSIZE, &before);
        rlimit full = before;
        full.rlim_cur = 64;
        ::setrlimit(RLIMIT_FSIZE, &full);
        MainWindow window;
        window.OpenDocument(path);
        EXPECT_TRUE(tavra::session::recovery::writer::Wait(5000));  // written, or not, under the limit
        ::setrlimit(RLIMIT_FSIZE, &before);
        EXPECT_EQ(window.Document()->Elements().size(), 1u);
        EXPECT_TRUE(window.IsModified());
        EXPECT_TRUE(QFile::exists(left));
        tavra::host().messages().queueAnswer(tavra::mb::AnswerNo);
        window.close();
    }
    tavra::host().messages().clear();
    const QByteArray leftBytes = [&] {
        QFile f(left);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    ASSERT_FALSE(leftBytes.isEmpty());

    MainWindow window;
    window.show();
    ASSERT_TRUE(window.OpenDocument(path));
    ASSERT_TRUE(tavra::session::recovery::writer::Wait(5000));
    EXPECT_EQ(window.Path(), path);
    EXPECT_TRUE(window.IsModified());
    EXPECT_EQ(window.Document()->Elements().size(), 1u);
    int windows = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        windows += qobject_cast<MainWindow*>(w) && w->isVisible() ? 1 : 0;
    EXPECT_EQ(windows, 1) << "restored into the window that opened it";
    EXPECT_FALSE(QFile::exists(left));
    EXPECT_TRUE(QFile::exists(window.RecoveryFile()));
    EXPECT_EQ(Copies(), QStringList{QFileInfo(window.RecoveryFile()).fileName()});
}

}  // namespace
