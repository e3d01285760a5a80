// The Result tab as a technician reads it: the verdict first, every value with its limits, and a
// series test by test.

#include "HostWindowFixture.h"
#include "ResultSummary.h"
#include "TimeZone.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableWidget>

namespace {

// Each row becomes one string at the same index as in the table, its cells joined by '|', so a
// test can match a whole row at once and use a position in the list as the table row.
QStringList RowTexts(const QTableWidget* table) {
    QStringList rows;
    for (int r = 0; r < table->rowCount(); ++r) {
        // An unset cell has a null item and goes in as an empty string, so the later cells keep
        // their column position.
        QStringList cells;
        for (int c = 0; c < table->columnCount(); ++c)
            cells << (table->item(r, c) ? table->item(r, c)->text() : QString());
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

// Column 0 stands for the whole row here, so the row must exist and have an item in that column.
bool Bold(const QTableWidget* table, int row) {
    return table->item(row, 0)->font().bold();
}

// Expected texts for one language. The initialisers below fill the fields by position, so a new
// field must go in at the same place in both entries. The texts are read with fromUtf8, which
// keeps the umlauts and German quotation marks intact.
struct Words {
    const char* language;
    const char* alarmTimeUpper;
    const char* alarmTimeChecked;
    const char* notJudged;
    const char* boundsNothing;
    const char* failed;
    const char* passed;
    const char* outside;
    const char* within;
    const char* standard;
};

}  // namespace

// A stored occlusion series whose mean alarm time is inside a limit that its first test exceeds:
// failed, and the failing test is the one marked.
TEST_F(HostWindow, TheResultTabJudgesASeriesTestByTestInBothLanguages) {
    // The test works on its own copy of the demo document. QFile::copy carries the source's
    // permissions along, so the copy is made writable afterwards in case the source is read-only.
    const QString path = Path("series.xml");
    ASSERT_TRUE(QFile::copy(QStringLiteral(TAVRA_SOURCE_DIR "/tests/document/data/demo.xml"), path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    const Words words[] = {
        {"English", "Alarm time: upper limit", "Alarm time: check the upper limit", "NOT JUDGED",
         "The limit standard \"Default\" bounds none of the measured values: nothing was judged.", "FAILED", "PASSED", "outside the limits", "within the limits",
         "Judged against the limit standard \"Default\"."},
        {"Deutsch", "Alarmzeit: obere Grenze", "Alarmzeit: obere Grenze prüfen", "NICHT BEURTEILT",
         "Die Grenzwertnorm „Default“ begrenzt keinen der gemessenen Werte: nichts wurde beurteilt.", "NICHT BESTANDEN", "BESTANDEN", "außerhalb der Grenzen",
         "innerhalb der Grenzen", "Bewertet nach der Grenzwertnorm „Default“."},
    };
    // Every pass takes the same series through three verdicts: passed as stored, failed after a
    // tighter limit, not judged once that limit is switched off.
    for (const Words& w : words) {
        SCOPED_TRACE(w.language);
        // The language is changed between close and Open, so the new window is opened with it
        // already in force.
        window->close();
        tavra::host().language().setLanguage(QLatin1String(w.language));
        Open();
        ASSERT_TRUE(window->OpenDocument(path));
        window->Tests()->setFocus();
        // End moves to the last test in the list, which is the series that topLevelItem(1) reads
        // further down.
        QTest::keyClick(window->Tests(), Qt::Key_End);
        window->Tabs()->setCurrentIndex(2);
        tavra::window::ResultSummary* summary = window->Summary();
        ASSERT_TRUE(summary->isVisible());
        EXPECT_EQ(summary->VerdictText(), QString::fromUtf8(w.passed));
        EXPECT_EQ(summary->findChild<QLabel*>(QStringLiteral("Standard"))->text(), QString::fromUtf8(w.standard));
        EXPECT_TRUE(summary->findChild<QLabel*>(QStringLiteral("Performed"))->text().contains(QStringLiteral("mirel")));
        const QStringList series = RowTexts(summary->Series());
        // Rows 0 to 2 are indexed from here on, so a wrong count has to stop the test.
        ASSERT_EQ(series.size(), 3) << series.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(series[0].startsWith(QStringLiteral("1|"))) << series[0].toStdString();
        EXPECT_TRUE(series[0].contains(QStringLiteral("|00:00:58|"))) << series[0].toStdString();
        EXPECT_TRUE(series[0].endsWith(QString::fromUtf8(w.within)));

        // A limit the mean keeps but the first test breaks: typed in the limit view.
        window->Tabs()->setCurrentIndex(1);
        // The first test took 00:00:58, 8 seconds over this limit, while the other two stay under
        // it. One failing test is enough to turn the verdict, and no new run is needed for that.
        Type(Named<QLineEdit>(window.get(), QString::fromUtf8(w.alarmTimeUpper)), QStringLiteral("00:00:50"));
        window->Tabs()->setCurrentIndex(2);
        EXPECT_EQ(summary->VerdictText(), QString::fromUtf8(w.failed));
        const QStringList rows = RowTexts(summary->Measurements());
        // The row is found by its limit cell, not its label, so the search works in both
        // languages. The separators on both sides make it match a complete cell.
        const auto alarm = std::find_if(rows.begin(), rows.end(), [](const QString& r) {
            return r.contains(QStringLiteral("|00:00:50 hh:mm:ss|"));
        });
        // Must stop the test when nothing was found, because the iterator is dereferenced next.
        ASSERT_NE(alarm, rows.end()) << rows.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(alarm->endsWith(QStringLiteral(": Test 1")) || alarm->endsWith(QStringLiteral(": test 1")))
            << alarm->toStdString();
        // The distance from the start of the list is the table row, since RowTexts keeps the
        // order.
        EXPECT_TRUE(Bold(summary->Measurements(), static_cast<int>(alarm - rows.begin())));
        const QStringList judged = RowTexts(summary->Series());
        EXPECT_TRUE(judged[0].endsWith(QString::fromUtf8(w.outside))) << judged[0].toStdString();
        EXPECT_TRUE(Bold(summary->Series(), 0));
        for (int r = 1; r < 3; ++r) {
            EXPECT_TRUE(judged[r].endsWith(QString::fromUtf8(w.within))) << judged[r].toStdString();
            EXPECT_FALSE(Bold(summary->Series(), r));
        }
        // The list of tests says the same.
        EXPECT_EQ(window->Tests()->topLevelItem(1)->text(2).toUpper().left(6), QString::fromUtf8(w.failed).left(6));

        // The only limit unchecked: nothing bounds a value, and the tab never says it was judged.
        window->Tabs()->setCurrentIndex(1);
        auto* checked = Named<QCheckBox>(window.get(), QString::fromUtf8(w.alarmTimeChecked));
        // Space toggles the box, so it has to be checked beforehand for the key to switch the
        // limit off.
        ASSERT_TRUE(checked && checked->isChecked());
        checked->setFocus();
        QTest::keyClick(checked, Qt::Key_Space);
        window->Tabs()->setCurrentIndex(2);
        EXPECT_EQ(summary->VerdictText(), QString::fromUtf8(w.notJudged));
        EXPECT_EQ(summary->findChild<QLabel*>(QStringLiteral("Standard"))->text(), QString::fromUtf8(w.boundsNothing));
        // With no limit in force, no single test may claim to be within or outside the limits
        // either.
        for (const QString& row : RowTexts(summary->Series()))
            EXPECT_FALSE(row.endsWith(QString::fromUtf8(w.within)) || row.endsWith(QString::fromUtf8(w.outside)))
                << row.toStdString();
        // The typed limit left the document changed, so the answer to the question on closing must
        // be queued before close. The window opened afterwards is the one the next pass closes
        // first.
        tavra::host().messages().queueAnswer(tavra::mb::AnswerNo);
        window->close();
        window.reset();
        Open();
    }
    // The language belongs to the host, not the window, and would otherwise stay German for
    // whatever runs next in this process.
    tavra::host().language().setLanguage(QStringLiteral("English"));
}

// A flow result whose mean flow fails (limits typed as percentages of the set 10 ml/h): the reason is in the table, and a test without a result
// shows no verdict at all.
TEST_F(HostWindow, TheResultTabSaysWhyAFlowTestFailed) {
    StartAnalyser();
    Add(100);
    FlowConfig()->SetInterrogationTime(1);
    FlowConfig()->SetTestTime(20);
    FlowConfig()->SetDelayTime(0);
    // Looked at before the run on purpose: the tab is selected, but the summary stays hidden until
    // there is a result.
    window->Tabs()->setCurrentIndex(2);
    EXPECT_FALSE(window->Summary()->isVisible());
    ASSERT_EQ(PerformToTheEnd([&] { window->PerformSelected(); }), 1);
    window->Tabs()->setCurrentIndex(1);
    // Entered after the run, so the existing result is judged again. Of 10 ml/h, -60 % gives 10 -
    // 6 = 4.00 and -50 % gives 10 - 5 = 5.00, the two limits expected in the row below.
    Type(Named<QLineEdit>(window.get(), QStringLiteral("Mean flow: lower limit")), QStringLiteral("-60"));
    Type(Named<QLineEdit>(window.get(), QStringLiteral("Mean flow: upper limit")), QStringLiteral("-50"));
    window->Tabs()->setCurrentIndex(2);
    tavra::window::ResultSummary* summary = window->Summary();
    ASSERT_TRUE(summary->isVisible());
    EXPECT_EQ(summary->VerdictText(), QStringLiteral("FAILED"));
    const QStringList rows = RowTexts(summary->Measurements());
    ASSERT_FALSE(rows.isEmpty());
    // The measured value is left open because it comes from the run; name, limits and verdict are
    // fixed.
    EXPECT_TRUE(rows.contains(QRegularExpression(QStringLiteral("^Mean flow\\|4.00 ml/h\\|5.00 ml/h\\|[0-9.]+ ml/h\\|failed$"))))
        << rows.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(summary->findChild<QLabel*>(QStringLiteral("Performed"))->text().contains(QStringLiteral("channel")));
    EXPECT_FALSE(summary->Series()->isVisible());
}

// Every time the window shows carries its offset: a new document is stamped with the zone's, a test
// across the spring change shows each of its times with its own, and an older document's time
// without one says so.
TEST_F(HostWindow, TheWindowShowsEachTimeWithTheOffsetItWasRecordedWith) {
    {
        // The zone holds only to the end of this block, so the document must be created inside it.
        const ScopedTimeZone zone("Asia/Kolkata");
        ASSERT_TRUE(window->NewDocument());
        EXPECT_TRUE(window->Document()->created.endsWith(QStringLiteral("+05:30")))
            << window->Document()->created.toStdString();
        const QLineEdit* created = Named<QLineEdit>(window.get(), QStringLiteral("Created"));
        ASSERT_TRUE(created);
        EXPECT_TRUE(created->text().endsWith(QStringLiteral(" (UTC+05:30)")))
            << created->text().toStdString();
    }

    const QString path = Path("spring.xml");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Created has no offset, while Started and Ended carry different ones. 01:30+01:00 is 00:30
    // UTC and 03:30+02:00 is 01:30 UTC, so the test lasted one hour although the clock times are
    // two apart.
    file.write(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<TavraDocument Version=\"1\" Title=\"T\" Technician=\"Tech\" Created=\"2026-12-14T09:12:00\">\n"
        "<TestElement PlugInID=\"Dravo\" TestID=\"100\" ID=\"f1\" Name=\"Flow\" Description=\"\" "
        "Print=\"True\">\n<PlugInData PlugIn=\"Dravo\"><FlowRate>100</FlowRate></PlugInData>\n"
        "<ResultItem MTI=\"1\" Started=\"2027-03-28T01:30:00+01:00\" Ended=\"2027-03-28T03:30:00+02:00\">"
        "<Status>1</Status>\n<Measurement Key=\"MEFR\"><Description>20100::Mean flow</Description>"
        "<Value Type=\"1\">100.5</Value><Unit>ml/h</Unit><Status>0</Status></Measurement>\n"
        "</ResultItem>\n</TestElement>\n</TavraDocument>\n");
    // Closing flushes the buffered text, so the window reads the complete file.
    file.close();
    ASSERT_TRUE(window->OpenDocument(path));
    EXPECT_EQ(Named<QLineEdit>(window.get(), QStringLiteral("Created"))->text(),
              QStringLiteral("14/12/2026 09:12 (offset not recorded)"));
    window->Tests()->setCurrentItem(window->Tests()->topLevelItem(0));
    window->Tabs()->setCurrentIndex(2);
    const QLabel* performed = window->Summary()->findChild<QLabel*>(QStringLiteral("Performed"));
    ASSERT_TRUE(performed);
    // Both times must keep their recorded offset; converting them to a single zone would change
    // one of the two.
    EXPECT_TRUE(performed->text().startsWith(
        QStringLiteral("Performed: 28/03/2027 01:30:00 (UTC+01:00) – 03:30:00 (UTC+02:00)")))
        << performed->text().toStdString();
}
