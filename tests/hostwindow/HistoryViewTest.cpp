// The History view: a technician types part of a serial number, sees the pump's five yearly checks
// with their trend, and opens one whose file is gone from the archive's copy.
#include "ArchiveWorker.h"
#include "DriverTestSupport.h"
#include "HistoryDialog.h"
#include "HostFixture.h"
#include "MainWindow.h"
#include "NewDocumentDialog.h"
#include "SilentServer.h"
#include "TrendChart.h"

#include "tavra/HostDocument.h"
#include "tavra/HostLog.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>

#include <cmath>

#include <sys/stat.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace tavra::archive;

namespace {

class HistoryView : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        qputenv("TAVRA_ARCHIVE", home.filePath("archive.sqlite").toUtf8());
        Archive archive(*Location::Configured(nullptr));
        ASSERT_TRUE(archive.Open(nullptr));
        // Five yearly checks of one pump, and another pump.
        for (int year = 2022; year <= 2026; ++year) {
            tavra::HostDocument document;
            document.title = QStringLiteral("Check %1").arg(year);
            document.created = QStringLiteral("%1-03-01T09:00:00").arg(year);
            document.device = {QStringLiteral("Medifuse"), QStringLiteral("SP-300"), QStringLiteral("SP3-004512"),
                               QStringLiteral("INV-20931")};
            const QString path = home.filePath(QStringLiteral("check-%1.xml").arg(year));
            document.Save(path);
            QFile saved(path);
            ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
            DocumentRecord r = DocumentRecord::Describe(document, path, saved.readAll());
            TestRow flow;
            flow.position = 1;
            flow.kind = 100;
            flow.name = QStringLiteral("Volumetric / flow test");
            flow.status = 1;
            flow.overallError = -2.0 + 0.8 * (year - 2022);
            flow.errorLower = -5;
            flow.errorUpper = 5;
            r.tests << flow;
            ASSERT_TRUE(archive.Record(r, nullptr));
        }
        DocumentRecord other;
        other.path = home.filePath("other.xml");
        other.created = other.saved = QStringLiteral("2025-01-01T08:00:00");
        other.xml = "<x/>";
        other.serial = QStringLiteral("AX-1");
        ASSERT_TRUE(archive.Record(other, nullptr));
        // The file of the first check is gone; the archive kept it.
        QFile::remove(home.filePath("check-2022.xml"));
    }
    void TearDown() override {
        // A question the dialog left to the archive ends before the next test's home is made.
        EXPECT_TRUE(WaitUntil([] { return tavra::window::ArchiveWorker::Running() == 0; },
                              (Archive::kTimeoutSeconds + 10) * 1000));
        qunsetenv("TAVRA_ARCHIVE");
        HostFixture::TearDown();
    }

    // A document of a pump saved at `path` and recorded as the program records a save.
    static void SaveAndRecord(Archive& archive, const QString& path, const QString& serial,
                              const QString& title) {
        tavra::HostDocument document;
        document.title = title;
        document.device = {QStringLiteral("Medifuse"), QStringLiteral("SP-300"), serial, {}};
        document.Save(path);
        QFile saved(path);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        ASSERT_TRUE(archive.Record(DocumentRecord::Describe(document, path, saved.readAll()), nullptr));
    }

    static bool Answered(const tavra::window::HistoryDialog& dialog) {
        return WaitUntil([&] { return dialog.Asking() == 0; }, (Archive::kTimeoutSeconds + 5) * 1000);
    }

    // The text of the last message box shown.
    static QString LastShown() {
        const auto& shown = tavra::host().messages().shown();
        return shown.isEmpty() ? QString() : shown.last().text;
    }
};

TEST_F(HistoryView, TypingFindsThePumpItsTrendAndOpensADocumentFromTheArchivesCopy) {
    tavra::window::HistoryDialog dialog;
    dialog.show();
    // Everything, newest first, before anything is typed.
    ASSERT_TRUE(WaitUntil([&] { return dialog.Results()->rowCount() == 6; }, 5000));
    // A pump known by its serial number only is shown as just that.
    QStringList pumps;
    for (int row = 0; row < dialog.Results()->rowCount(); ++row) pumps << dialog.Results()->item(row, 1)->text();
    EXPECT_TRUE(pumps.contains(QStringLiteral("AX-1"))) << pumps.join('|').toStdString();
    EXPECT_TRUE(pumps.contains(QStringLiteral("Medifuse SP-300, SP3-004512 / INV-20931")));
    // A search that finds nothing says what to type.
    dialog.SearchField()->setFocus();
    QTest::keyClicks(dialog.SearchField(), QStringLiteral("zzz"));
    ASSERT_TRUE(WaitUntil([&] { return dialog.Results()->rowCount() == 0; }, 3000));
    EXPECT_TRUE(dialog.StatusText().contains(QStringLiteral("Nothing found for \"zzz\". Type part of a serial number")))
        << dialog.StatusText().toStdString();
    QTest::keyClick(dialog.SearchField(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(dialog.SearchField(), Qt::Key_Delete);
    ASSERT_TRUE(WaitUntil([&] { return dialog.Results()->rowCount() == 6; }, 3000));
    EXPECT_FALSE(dialog.StatusText().contains(QStringLiteral("Nothing found")));
    dialog.SearchField()->setFocus();
    QTest::keyClicks(dialog.SearchField(), QStringLiteral("004512"));
    ASSERT_TRUE(WaitUntil([&] { return dialog.Results()->rowCount() == 5; }, 3000));
    EXPECT_TRUE(dialog.Results()->item(0, 1)->text().contains(QStringLiteral("SP3-004512")));
    EXPECT_EQ(dialog.Found().first().title, QStringLiteral("Check 2026"));
    ASSERT_TRUE(WaitUntil([&] { return dialog.Trend()->Points() == 5; }, 5000));
    EXPECT_TRUE(dialog.Trend()->Bounded());
    EXPECT_EQ(dialog.Results()->item(0, 4)->text(), QSysInfo::machineHostName())
        << "the bench it was saved on";

    QString opened;
    QObject::connect(&dialog, &tavra::window::HistoryDialog::OpenRequested, [&](const QString& p) { opened = p; });
    dialog.Results()->selectRow(4);  // 2022: the file is gone
    tavra::host().messages().queueAnswer(tavra::mb::AnswerYes);
    tavra::host().dialogs().setAnswer(QStringLiteral("RestoreFromArchive"), home.filePath("restored/2022.xml"));
    dialog.OpenSelected();
    ASSERT_TRUE(WaitUntil([&] { return !opened.isEmpty(); }, 5000));
    ASSERT_EQ(opened, home.filePath("restored/2022.xml"));
    tavra::HostDocument restored;
    tavra::HostLog log;
    restored.Load(opened, log);
    EXPECT_EQ(restored.title, QStringLiteral("Check 2022"));
    EXPECT_EQ(restored.device.serialNo, QStringLiteral("SP3-004512"));
}

// A check cut short has figures of a test that did not run its course: listed with its verdict,
// never a point of the pump's trend.
// Test this pump again, from any of its rows, even one whose file is gone: a new document of the
// same pump from its newest check, unsaved, a document of its own.
TEST_F(HistoryView, TestingAPumpAgainStartsFromItsNewestDocument) {
    tavra::window::MainWindow window;
    tavra::window::HistoryDialog dialog(QStringLiteral("SP3-004512"), &window);
    QObject::connect(&dialog, &tavra::window::HistoryDialog::AgainRequested, &window,
                     [&](const QString& path) { window.TestAgain(path); });
    dialog.show();
    ASSERT_TRUE(WaitUntil([&] { return dialog.Results()->rowCount() == 5; }, 5000));
    dialog.Results()->setFocus();
    QTest::keyClick(dialog.Results(), Qt::Key_End);  // the oldest: its file is gone
    QPushButton* again = nullptr;
    for (QPushButton* b : dialog.findChildren<QPushButton*>())
        if (b->accessibleName() == QStringLiteral("Test this pump again")) again = b;
    ASSERT_TRUE(again && again->isEnabled());
    QTest::mouseClick(again, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil(
        [&] { return window.Document() && window.Document()->title == QStringLiteral("Check 2026"); }, 5000));
    EXPECT_EQ(window.Document()->device.serialNo, QStringLiteral("SP3-004512"));
    EXPECT_EQ(window.Document()->device.assetNo, QStringLiteral("INV-20931"));
    EXPECT_TRUE(window.Path().isEmpty());
    EXPECT_TRUE(window.IsModified());
    tavra::HostDocument newest;
    tavra::HostLog log;
    newest.Load(home.filePath("check-2026.xml"), log);
    EXPECT_NE(window.Document()->identity, newest.identity) << "a document of its own in the archive";
    EXPECT_NE(window.Document()->created, newest.created);
    tavra::host().messages().queueAnswer(tavra::mb::AnswerNo);
}

TEST_F(HistoryView, AnAbortedTestIsListedButNotDrawnInTheTrend) {
    {
        Archive archive(*Location::Configured(nullptr));
        ASSERT_TRUE(archive.Open(nullptr));
        DocumentRecord aborted;
        aborted.path = home.filePath("aborted.xml");
        aborted.created = aborted.saved = QStringLiteral("2026-06-01T09:00:00");
        aborted.xml = "<x/>";
        aborted.serial = QStringLiteral("SP3-004512");
        TestRow flow;
        flow.position = 1;
        flow.kind = 100;
        flow.name = QStringLiteral("Volumetric / flow test");
        flow.status = 3;
        flow.overallError = 42.0;
        aborted.tests << flow;
        ASSERT_TRUE(archive.Record(aborted, nullptr));
    }
    tavra::window::HistoryDialog dialog(QStringLiteral("SP3-004512"));
    ASSERT_TRUE(WaitUntil([&] { return dialog.Results()->rowCount() == 6; }, 5000));
    EXPECT_TRUE(dialog.Results()->item(0, 3)->text().contains(QStringLiteral("Aborted")));
    ASSERT_TRUE(Answered(dialog));
    EXPECT_EQ(dialog.Trend()->Points(), 5);
}

// A department's server that takes the connection and never answers: the History view opens at
// once and says it is asking, typing goes on as ever, and the view says when the archive did not
// answer in time.
// The trend's dates are the chosen language's, as every other date of the program; over a few
// weeks or many years, only a handful of them, so that they never run into each other.
TEST_F(HistoryView, TheTrendWritesItsDatesInTheChosenLanguageAndNeverCrowdsThem) {
    Archive archive(*Location::Configured(nullptr));
    ASSERT_TRUE(archive.Open(nullptr));
    const auto history = archive.History(QStringLiteral("SP3-004512"), nullptr);
    ASSERT_EQ(history.size(), 5);
    const struct {
        const char* language;
        const char* pattern;
    } languages[] = {{"Deutsch", R"(^\d\d\.\d\d\.20\d\d$)"}, {"English", R"(^\d\d/\d\d/20\d\d$)"}};
    for (const auto& l : languages) {
        SCOPED_TRACE(l.language);
        tavra::host().language().setLanguage(QLatin1String(l.language));
        tavra::window::TrendChart chart;
        chart.resize(900, 420);
        ASSERT_EQ(chart.Show(history), 5);
        const QStringList dates = chart.DateLabels();
        ASSERT_FALSE(dates.isEmpty());
        EXPECT_LE(dates.size(), 7) << dates.join(' ').toStdString();
        for (const QString& d : dates)
            EXPECT_TRUE(QRegularExpression(QLatin1String(l.pattern)).match(d).hasMatch()) << d.toStdString();
    }
    tavra::host().language().setLanguage(QStringLiteral("English"));
    constexpr double kDay = 86400;
    for (double span : {1.0, 10 * kDay, 45 * kDay, 400 * kDay, 4.5 * 365 * kDay, 60 * 365 * kDay}) {
        const double step = tavra::window::TrendChart::DayStep(span);
        EXPECT_EQ(std::fmod(step, kDay), 0) << span << ": whole days";
        EXPECT_LE(span / step, 6) << span;
        EXPECT_GT(span / step, span >= 2 * kDay ? 1 : 0) << span << ": at least two dates";
    }
}

TEST_F(HistoryView, TheHistoryOpensAtOnceWhenTheArchiveNeverAnswers) {
    const SilentServer server;
    ASSERT_TRUE(server.Listening());
    // Its connection attempt outlasts the view's patience, so the view has to say so itself.
    qputenv("TAVRA_ARCHIVE", (server.ArchiveAddress() +
                              QStringLiteral("?connect_timeout=%1").arg(Archive::kTimeoutSeconds + 3))
                                 .toUtf8());
    QElapsedTimer took;
    took.start();
    tavra::window::HistoryDialog dialog;
    dialog.show();
    QCoreApplication::processEvents();
    EXPECT_LT(took.elapsed(), 200);
    EXPECT_TRUE(dialog.StatusText().contains(QStringLiteral("Asking the archive")))
        << dialog.StatusText().toStdString();
    took.restart();
    dialog.SearchField()->setFocus();
    QTest::keyClicks(dialog.SearchField(), QStringLiteral("SP3"));
    Settle(300);  // the search is asked for a moment after the last key
    EXPECT_LT(took.elapsed(), 1000);
    EXPECT_GE(dialog.Asking(), 1);
    const QString said = QStringLiteral("The archive did not answer in %1 s").arg(Archive::kTimeoutSeconds);
    ASSERT_TRUE(
        WaitUntil([&] { return dialog.StatusText().contains(said); }, (Archive::kTimeoutSeconds + 2) * 1000))
        << dialog.StatusText().toStdString();
    EXPECT_EQ(dialog.Results()->rowCount(), 0);
}

// A search that stops at its 200 documents says how many there are.
TEST_F(HistoryView, ASearchThatStopsAt200SaysHowManyItFound) {
    {
        Archive archive(*Location::Configured(nullptr));
        ASSERT_TRUE(archive.Open(nullptr));
        for (int i = 0; i < 205; ++i) {
            DocumentRecord r;
            r.path = home.filePath(QStringLiteral("many-%1.xml").arg(i));
            r.created = r.saved = QStringLiteral("2024-01-01T08:00:00");
            r.xml = "<x/>";
            r.serial = QStringLiteral("MANY-%1").arg(i);
            ASSERT_TRUE(archive.Record(r, nullptr));
        }
    }
    tavra::window::HistoryDialog dialog;
    dialog.SearchField()->setFocus();
    QTest::keyClicks(dialog.SearchField(), QStringLiteral("many-"));
    ASSERT_TRUE(WaitUntil(
        [&] { return dialog.StatusText().contains(QStringLiteral("Showing 200 of 205 documents found")); },
        5000))
        << dialog.StatusText().toStdString();
    EXPECT_EQ(dialog.Results()->rowCount(), 200);
    QTest::keyClicks(dialog.SearchField(), QStringLiteral("1"));  // "many-1": 1, 10–19, 100–199
    ASSERT_TRUE(WaitUntil([&] { return dialog.Results()->rowCount() == 111; }, 5000));
    EXPECT_FALSE(dialog.StatusText().contains(QStringLiteral("Showing")))
        << dialog.StatusText().toStdString();
}

// Pump PA-1's document was saved as check.xml; later another pump's document was saved under the
// same name. PA-1's history opens and tests again from PA-1's copy in the archive, and says so;
// the same for a record whose path now names a device or a pipe, which is never read.
TEST_F(HistoryView, AFileThatIsNotTheRecordedDocumentIsNeverUsedInItsPlace) {
    const QString shared = home.filePath(QStringLiteral("check.xml"));
    const QString pipe = home.filePath(QStringLiteral("pipe.xml"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    {
        Archive archive(*Location::Configured(nullptr));
        ASSERT_TRUE(archive.Open(nullptr));
        SaveAndRecord(archive, shared, QStringLiteral("PA-1"), QStringLiteral("PA-1's check"));
        SaveAndRecord(archive, shared, QStringLiteral("PB-2"), QStringLiteral("PB-2's check"));
        for (const auto& [path, serial] : {std::pair{QStringLiteral("/dev/zero"), QStringLiteral("PZ-0")},
                                           std::pair{pipe, QStringLiteral("PF-0")}}) {
            DocumentRecord r;
            r.path = path;
            r.created = r.saved = QStringLiteral("2024-01-01T08:00:00");
            r.xml = "<TavraDocument/>";
            r.serial = serial;
            ASSERT_TRUE(archive.Record(r, nullptr));
        }
    }
    const struct {
        const char* pump;
        QString said;
    } cases[] = {
        {"PA-1", shared + QStringLiteral(" is now another document, not the one recorded.")},
        {"PZ-0", QStringLiteral("/dev/zero is not a document file but a folder, a device or a pipe")},
        {"PF-0", pipe + QStringLiteral(" is not a document file but a folder, a device or a pipe")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pump);
        tavra::window::HistoryDialog dialog(QLatin1String(c.pump));
        ASSERT_TRUE(WaitUntil([&] { return dialog.Results()->rowCount() == 1; }, 5000));
        QString opened;
        QObject::connect(&dialog, &tavra::window::HistoryDialog::OpenRequested,
                         [&](const QString& p) { opened = p; });
        const QString restored = home.filePath(QStringLiteral("restored-%1.xml").arg(QLatin1String(c.pump)));
        tavra::host().messages().queueAnswer(tavra::mb::AnswerYes);
        tavra::host().dialogs().setAnswer(QStringLiteral("RestoreFromArchive"), restored);
        dialog.OpenSelected();
        ASSERT_TRUE(WaitUntil([&] { return !opened.isEmpty(); }, 5000));
        EXPECT_EQ(opened, restored) << "the archive's copy, not the file at the recorded path";
        EXPECT_TRUE(LastShown().contains(c.said)) << LastShown().toStdString();
    }
    tavra::HostDocument restored;
    tavra::HostLog log;
    restored.Load(home.filePath(QStringLiteral("restored-PA-1.xml")), log);
    EXPECT_EQ(restored.device.serialNo, QStringLiteral("PA-1"));

    // Test this pump again starts from PA-1's copy as well, and the window says where it came from.
    tavra::window::MainWindow window;
    tavra::window::HistoryDialog dialog(QStringLiteral("PA-1"), &window);
    QObject::connect(&dialog, &tavra::window::HistoryDialog::AgainRequested, &window,
                     [&](const QString& path, const QString& from) { window.TestAgain(path, from); });
    ASSERT_TRUE(WaitUntil([&] { return dialog.Results()->rowCount() == 1; }, 5000));
    dialog.TestAgain();
    ASSERT_TRUE(WaitUntil(
        [&] { return window.Document() && window.Document()->title == QStringLiteral("PA-1's check"); },
        5000));
    EXPECT_EQ(window.Document()->device.serialNo, QStringLiteral("PA-1"));
    EXPECT_TRUE(
        window.statusBar()->currentMessage().contains(QStringLiteral("Made from the archive's copy: ") +
                                                      shared + QStringLiteral(" is now another document")))
        << window.statusBar()->currentMessage().toStdString();
    tavra::host().messages().queueAnswer(tavra::mb::AnswerNo);
}

// File > New offers the pump models the archive has tested; a server that never answers does not
// hold the dialog up.
TEST_F(HistoryView, NewDocumentOffersTheArchivesModelsAndNeverWaitsForIt) {
    const auto offered = [](const tavra::window::NewDocumentDialog& dialog) {
        QStringList items;
        for (int i = 0; i < dialog.ManufacturerField()->count(); ++i) items << dialog.ManufacturerField()->itemText(i);
        return items;
    };
    {
        tavra::window::NewDocumentDialog dialog;
        ASSERT_TRUE(WaitUntil([&] { return !tavra::window::NewDocumentDialog::Searching(); }, 10000));
        QCoreApplication::processEvents();
        EXPECT_EQ(offered(dialog), QStringList{QStringLiteral("Medifuse")});
        dialog.ManufacturerField()->setFocus();
        QTest::keyClicks(dialog.ManufacturerField(), QStringLiteral("Medifuse"));
        EXPECT_EQ(dialog.ModelField()->count(), 1);
        EXPECT_EQ(dialog.ModelField()->itemText(0), QStringLiteral("SP-300"));
    }
    const SilentServer server;
    ASSERT_TRUE(server.Listening());
    qputenv("TAVRA_ARCHIVE", server.ArchiveAddress().toUtf8());
    {
        QElapsedTimer took;
        took.start();
        tavra::window::NewDocumentDialog dialog;
        dialog.show();
        QCoreApplication::processEvents();
        EXPECT_LT(took.elapsed(), 1000);
        EXPECT_TRUE(tavra::window::NewDocumentDialog::Searching());
        dialog.ManufacturerField()->setFocus();
        QTest::keyClicks(dialog.ManufacturerField(), QStringLiteral("Medi"));
    }
    // The dialog is gone before the archive gives up: its answer goes nowhere.
    ASSERT_TRUE(WaitUntil([&] { return !tavra::window::NewDocumentDialog::Searching(); },
                          (Archive::kTimeoutSeconds + 10) * 1000));
    QCoreApplication::processEvents();
}

// The department's server takes the connection and never answers: File > Save is done at once,
// and the technician hears once, a moment later, that the records wait.
TEST_F(HistoryView, TheWindowSavesAtOnceWhenTheArchiveNeverAnswersAndSaysSoOnce) {
    const SilentServer server;
    ASSERT_TRUE(server.Listening());
    qputenv("TAVRA_ARCHIVE",
            server.ArchiveAddress().toUtf8());
    const auto told = [] {
        int n = 0;
        for (const auto& m : tavra::host().messages().shown())
            n += m.text.contains(QStringLiteral("archive-queue")) ? 1 : 0;
        return n;
    };
    {
        tavra::window::MainWindow window;
        window.show();
        QElapsedTimer took;
        took.start();
        ASSERT_TRUE(window.SaveAs(home.filePath("first.xml")));
        EXPECT_LT(took.elapsed(), 1000);
        EXPECT_EQ(told(), 0);
        ASSERT_TRUE(WaitUntil([&] { return told() == 1; }, (Archive::kTimeoutSeconds + 5) * 1000));
        took.restart();
        ASSERT_TRUE(window.SaveAs(home.filePath("second.xml")));
        EXPECT_LT(took.elapsed(), 1000);
        Settle(500);
        EXPECT_EQ(told(), 1);
        EXPECT_EQ(QDir(Recorder::QueueFolder()).entryList({"*.json"}, QDir::Files).size(), 2);
    }
    Recorder::Finish(1000);
}

// A damaged record waiting in the queue is set aside while the window's save goes in; the window
// says so as a warning, not as news.
TEST_F(HistoryView, ADamagedRecordInTheQueueIsSaidAsAWarningAndTheSaveGoesIn) {
    ASSERT_TRUE(QDir().mkpath(Recorder::QueueFolder()));
    {
        QFile junk(
            QDir(Recorder::QueueFolder()).filePath(QStringLiteral("0000000000001-000001-aaaaaaaa.json")));
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write("{\"path\": \"/docs/cut.xml\", \"xmlBa");
    }
    const auto warning = [] {
        for (const auto& m : tavra::host().messages().shown())
            if (m.text.contains(QStringLiteral("aaaaaaaa.json.damaged"))) return m.style;
        return -1;
    };
    tavra::window::MainWindow window;
    window.show();
    window.Document()->device.serialNo = QStringLiteral("SN-WARN");
    ASSERT_TRUE(window.SaveAs(home.filePath("warned.xml")));
    ASSERT_TRUE(WaitUntil([&] { return warning() >= 0; }, 10000));
    EXPECT_EQ(warning() & (tavra::mb::Exclamation | tavra::mb::Information), tavra::mb::Exclamation);
    ASSERT_TRUE(Recorder::WaitIdle(5000));
    Archive archive(*Location::Configured(nullptr));
    ASSERT_TRUE(archive.Open(nullptr));
    EXPECT_EQ(archive.History(QStringLiteral("SN-WARN")).size(), 1);
}

}  // namespace
