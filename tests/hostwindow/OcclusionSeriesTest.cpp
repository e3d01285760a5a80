// An occlusion series run through the window: each test of it as the analyser sent it.

#include "CConfigOcclusion.h"
#include "COcclResult.h"
#include "COcclResultColl.h"
#include "CResultOcclusion.h"
#include "HostWindowFixture.h"
#include "ResultSummary.h"

#include <QRegularExpression>
#include <QSet>
#include <QTabWidget>
#include <QTableWidget>

// An occlusion series of three run in the test guide, on either analyser (the two-channel one puts
// its channel before every line, and the line is kept with it): every test keeps the figures of the
// line the analyser sent for it, and the Result tab lists them test by test.
TEST_F(HostWindow, EachTestOfASeriesKeepsTheValuesTheAnalyserSentForIt) {
    // The analyser's lines, restated here: an intermediate "OT" with elapsed time and pressure; an
    // occlusion result "OR" with the test number, then alarm pressure, alarm time, bolus and stop
    // pressure, each followed by its maximum (X) and mean (A) over the series.
    static const QRegularExpression pressureLine(QStringLiteral(R"(^\d?OTT\d+P(-?[\d.]+)$)"));
    static const QRegularExpression resultLine(QStringLiteral(
        R"(^\d?ORN(\d+)P(-?[\d.]+)PX-?[\d.]+PA-?[\d.]+T([\d.]+)TX[\d.]+TA[\d.]+V([\d.]+)VX[\d.]+VA[\d.]+PS(-?[\d.]+)PSX-?[\d.]+PSA-?[\d.]+$)"));
    const double alarms[] = {300, 420, 540};
    const char* keys[] = {"ALPR", "ALTI", "BOLU", "STPR"};
    for (const auto& [model, addressed] :
         {std::pair{mtisim::Model::Dravo, false}, std::pair{mtisim::Model::Mirel, true}}) {
        SCOPED_TRACE(model == mtisim::Model::Dravo ? "Dravo" : "mirel");
        tavra::host().messages().queueAnswer(tavra::mb::AnswerNo);
        window->close();
        Open();
        StartAnalyser(model, 20);
        tavra::host().dialogs().setAnswer(QStringLiteral("FSelectChannel"), QStringLiteral("1"));
        QList<QRegularExpressionMatch> results;
        double pressure = 0;
        QObject::connect(sim.get(), &mtisim::Simulator::lineSent, window.get(), [&](const QString& line) {
            if (const auto m = pressureLine.match(line); m.hasMatch()) pressure = m.captured(1).toDouble();
            if (const auto m = resultLine.match(line); m.hasMatch()) results << m;
        });
        Add(200);
        std::dynamic_pointer_cast<dravo::CConfigOcclusion>(window->Selected()->Configuration())
            ->SetFlowRate(100);
        dravo::FTestGuide::OnShown() = [&](dravo::FTestGuide* g) {
            dravo::FTestGuide::OnShown() = nullptr;
            for (int test = 1; test <= 3; ++test) {
                // A pump that alarms at another pressure each time: no test can pass for another.
                sim->setOcclusionAlarmPressure(alarms[test - 1]);
                pressure = 0;
                g->Toolbar()->Press(tavra::tgbiStart, false);
                ASSERT_TRUE(g->Running()) << g->Toolbar()->StatusText().toStdString();
                ASSERT_TRUE(WaitUntil([&] { return pressure >= 0.9 * alarms[test - 1]; }, 20000));
                g->Toolbar()->Press(tavra::tgbiStop);
                ASSERT_TRUE(WaitUntil([&] { return !g->Running(); }, 20000));
                ASSERT_EQ(results.size(), test);
            }
            g->Toolbar()->Press(tavra::tgbiAccept);
        };
        window->Tests()->setFocus();
        QTest::keyClick(window->Tests(), Qt::Key_F5);
        ASSERT_TRUE(
            WaitUntil([&] { return !QApplication::activeModalWidget() && results.size() == 3; }, 60000));

        const auto result = std::dynamic_pointer_cast<dravo::CResultOcclusion>(window->Selected()->Result());
        ASSERT_TRUE(result && result->PerformedTests());
        const auto tests = result->PerformedTests()->NewEnum();
        ASSERT_EQ(tests.size(), 3);
        for (int i = 0; i < 3; ++i) {
            const QString sent = results[i].captured(0);
            SCOPED_TRACE(sent.toStdString());
            EXPECT_EQ(sent.front().isDigit(), addressed);
            EXPECT_EQ(tests[i]->TestNo(), results[i].captured(1).toInt());
            for (int k = 0; k < 4; ++k) {
                ASSERT_TRUE(tests[i]->Item(QLatin1String(keys[k])));
                EXPECT_FLOAT_EQ(tests[i]->Item(QLatin1String(keys[k]))->RawValue().toFloat(),
                                results[i].captured(k + 2).toFloat())
                    << keys[k];
            }
            EXPECT_EQ(tests[i]->Record().line, sent);
        }

        // The Result tab, test by test: three alarm pressures, each its own test's.
        window->Tabs()->setCurrentIndex(2);
        const QTableWidget* series = window->Summary()->Series();
        ASSERT_TRUE(series->isVisible());
        ASSERT_EQ(series->rowCount(), 3);
        int column = -1;
        for (int c = 0; c < series->columnCount(); ++c)
            if (series->horizontalHeaderItem(c)->text().startsWith(QStringLiteral("Alarm pressure")))
                column = c;
        ASSERT_GE(column, 0);
        QSet<QString> shown;
        for (int r = 0; r < 3; ++r) {
            const QString cell = series->item(r, column)->text();
            shown << cell;
            EXPECT_EQ(series->item(r, 0)->text(), results[r].captured(1));
            EXPECT_NEAR(cell.section(QLatin1Char(' '), 0, 0).toDouble(), results[r].captured(2).toDouble(),
                        0.005)
                << cell.toStdString();
        }
        EXPECT_EQ(shown.size(), 3);
    }
}
