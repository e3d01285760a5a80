/*
 * Feeds analyser record lines into a CResultOcclusion and checks what comes out: the current
 * measurements, the list of performed tests, the stored XML, the printed report and the verdict.
 * Control mostly runs the same way: InitMeasurements takes the configuration, ApplyRecord adds one
 * test per ORN record, and then Save and Load, PrintReport, FinishEvaluation or Judge work on the
 * collected series. Two sets of figures run side by side and must not be mixed: the maximum and
 * mean the analyser sends, kept with each test, and those the result computes from its own tests.
 * The expected numbers are worked out by hand from the lines, so changing a line means
 * recalculating them.
 */
#include "CConfigOcclusion.h"
#include "CLimitData.h"
#include "COcclResult.h"
#include "COcclResultColl.h"
#include "CResultOcclusion.h"
#include "PluginTestSupport.h"
#include "tavra/XmlElement.h"

using namespace dravo;
using namespace dravo::test;

namespace {

// The line of test n: pressures 100 + n, alarm time 60 + n s, bolus n / 10 ml, the series'
// maxima and means fixed.
QByteArray TestLine(int n) {
    // TestLine(2) gives P102, T62 and V0.2. QString::arg with a plain %n marker writes numbers
    // with a decimal point whatever the default locale, so the line stays valid in the round trip
    // that switches locales.
    return QStringLiteral("ORN%1P%2PX310PA305T%3TX42TA41.5V%4VX0.6VA0.55PS20PSX25PSA22")
        .arg(n)
        .arg(100 + n)
        .arg(60 + n)
        .arg(n / 10.0)
        .toLatin1();
}

// One occlusion test as the element runs it: new measurements, then the analyser's result.
void Perform(CResultOcclusion& result, const CConfigOcclusion& config, int n) {
    // Runs before every record here, so a series built with Perform also shows that setting up the
    // measurements again does not drop the tests already listed.
    result.InitMeasurements(&config);
    result.ApplyRecord(Record(TestLine(n).constData()));
}

// The numbers come in the collection's own order, so comparing this list checks order and
// duplicates as well as content.
QList<int> TestNumbers(const CResultOcclusion& result) {
    QList<int> numbers;
    for (const auto& test : result.PerformedTests()->NewEnum())
        numbers << test->TestNo();
    return numbers;
}

}  // namespace

// GoogleTest builds a new fixture for each test, so each one starts with a default configuration
// and a result that has no measurements until InitMeasurements or Load is called.
class OcclusionResult : public HostFixture {
protected:
    CConfigOcclusion config;
    CResultOcclusion result;
};

TEST_F(OcclusionResult, AResultRecordFillsValueMaximumAndAverageOfEachMeasurement) {
    // The unit code is set before InitMeasurements receives the configuration. Code 3 shows as
    // mBar below, while the tests that leave the default print mmHg.
    config.SetPressureUnit(3);
    result.InitMeasurements(&config);
    // The analyser's counters hold an earlier test this series does not: its maximum and mean are
    // kept with the test, the series' own are those of its one test.
    result.ApplyRecord(Record("ORN2P300PX310PA305T40TX42TA41V0.5VX0.6VA0.55PS20PSX25PSA22"));
    const struct {
        const char* key;
        float value, analyserMax, analyserMean;
        const char* unit;
    } cases[] = {
        {"ALPR", 300, 310, 305, "mBar"},
        {"ALTI", 40, 42, 41, "hh:mm:ss"},
        {"BOLU", 0.5f, 0.6f, 0.55f, "ml"},
        {"STPR", 20, 25, 22, "mBar"},
    };
    // A performed test is found by the key "K" plus its test number, so ORN2 is K2 even though it
    // is the only entry.
    const auto test = result.PerformedTests()->Item(QStringLiteral("K2"));
    ASSERT_TRUE(test);
    for (const auto& c : cases) {
        const auto m = FindMeasurement(result.Measurements(), QLatin1String(c.key));
        ASSERT_TRUE(m) << c.key;
        EXPECT_FLOAT_EQ(m->RawValue().toFloat(), c.value) << c.key;
        EXPECT_FLOAT_EQ(m->MaxValue().toFloat(), c.value) << c.key;
        EXPECT_FLOAT_EQ(m->AverageValue().toFloat(), c.value) << c.key;
        EXPECT_FLOAT_EQ(m->Value().toFloat(), c.value) << c.key;
        EXPECT_EQ(m->Unit(), c.unit);
        EXPECT_FLOAT_EQ(test->Item(QLatin1String(c.key))->MaxValue().toFloat(), c.analyserMax) << c.key;
        EXPECT_FLOAT_EQ(test->Item(QLatin1String(c.key))->AverageValue().toFloat(), c.analyserMean) << c.key;
    }
    // Every quantity the analyser counted differently is said; the bolus, written with one decimal,
    // may be 0.55 in all three figures and is not.
    const QStringList differences = result.AnalyserDifferences();
    // Pressure, time and stop pressure differ. For the bolus, a sent 0.5 can stand for 0.45 to
    // 0.55 and a sent 0.6 for 0.55 to 0.65; the two ranges meet at 0.55, so no difference can be
    // claimed.
    EXPECT_EQ(differences.size(), 3) << differences.join('\n').toStdString();
    EXPECT_TRUE(
        differences.first().startsWith("Alarm pressure: the analyser reported maximum 310.00, mean 305.00"));
    // The test number is a measurement of the result as a whole (TENO). The single test does not
    // hold it as an item, which is checked a few lines below.
    EXPECT_FLOAT_EQ(result.Measurement(QStringLiteral("TENO"))->Value().toFloat(), 2.0f);
    EXPECT_EQ(result.Measurement(QStringLiteral("ALTI"))->ValueType(), 4);
    EXPECT_EQ(TestNumbers(result), QList<int>({2}));
    EXPECT_FALSE(test->Item(QStringLiteral("TENO")));
    EXPECT_FLOAT_EQ(test->Item(QStringLiteral("BOLU"))->RawValue().toFloat(), 0.5f);

    result.ApplyRecord(Record("OTT17P312"));  // live values only
    // Neither of these two records may add a test or touch the judged values: the alarm pressure
    // stays 300 although the OTT record carries P312.
    result.ApplyRecord(Record("FRN1F10FX10FN10FA10V1P0"));
    EXPECT_EQ(TestNumbers(result), QList<int>({2}));
    EXPECT_FLOAT_EQ(result.Measurement(QStringLiteral("ALPR"))->Value().toFloat(), 300.0f);
}

// A series as the element runs it: the measurements are set up at its first test only, then the
// analyser's records arrive one by one. Every test keeps the values and the line of its own record.
TEST_F(OcclusionResult, EveryTestOfASeriesKeepsTheRecordItCameFrom) {
    const char* lines[] = {
        "1ORN1P500.7PX500.7PA500.7T57.7TX57.7TA57.7V0.388VX0.388VA0.388PS493.3PSX493.3PSA493.3",
        "1ORN2P517.4PX517.4PA509.1T59.6TX59.6TA58.6V0.405VX0.405VA0.396PS510.3PSX510.3PSA501.8",
        "1ORN3P500.8PX517.4PA506.3T57.7TX59.6TA58.3V0.394VX0.405VA0.395PS493.2PSX510.3PSA499.0",
    };
    // The values each line carries, by hand: alarm pressure, alarm time, bolus, stop pressure.
    const float sent[3][4] = {
        {500.7f, 57.7f, 0.388f, 493.3f}, {517.4f, 59.6f, 0.405f, 510.3f}, {500.8f, 57.7f, 0.394f, 493.2f}};
    result.InitMeasurements(&config);
    int second = 0;
    for (const char* line : lines) {
        CDravoResult record = Record(line);
        // Gives the three records the seconds 51, 52 and 53. The stamp is later compared as text,
        // offset included, so saving and loading must hand it back unchanged.
        record.SetReceived(QStringLiteral("2027-03-28T01:59:5%1+01:00").arg(++second));
        result.ApplyRecord(record);
    }
    result.SetStatus(1);
    const Stored xml = StoreAndReread([&](tavra::XmlDocument& d) { return result.Save(d); });
    CResultOcclusion back;
    back.InitMeasurements(&config);
    back.Load(xml.element, nullptr);

    // The same checks run on the live result and on the one read back, so anything Save leaves out
    // or Load rebuilds differently fails in the second pass only.
    for (const CResultOcclusion* r : {&result, &back}) {
        const auto tests = r->PerformedTests()->NewEnum();
        ASSERT_EQ(tests.size(), 3);
        for (int i = 0; i < 3; ++i) {
            for (int k = 0; k < 4; ++k) {
                // The columns of sent follow the order of COcclResult::Keys(): reordering those
                // keys means reordering the table too.
                const auto m = tests.at(i)->Item(QLatin1String(COcclResult::Keys()[k]));
                ASSERT_TRUE(m);
                EXPECT_FLOAT_EQ(m->RawValue().toFloat(), sent[i][k])
                    << "test " << i + 1 << " " << COcclResult::Keys()[k];
            }
            // The whole received line is kept, including the leading "1" in front of ORN that the
            // shorter lines of other tests do not have.
            EXPECT_EQ(tests.at(i)->Record().line, QLatin1String(lines[i]));
            EXPECT_EQ(tests.at(i)->Record().received,
                      QStringLiteral("2027-03-28T01:59:5%1+01:00").arg(i + 1));
        }
        // The series' own figures come from its tests: lowest <= mean <= highest.
        const auto alpr = r->FiguresOf(QStringLiteral("ALPR"));
        ASSERT_TRUE(alpr);
        EXPECT_NEAR(alpr->lowest, 500.7, 1e-9);
        EXPECT_NEAR(alpr->highest, 517.4, 1e-9);
        // (500.7 + 517.4 + 500.8) / 3 = 1518.9 / 3 = 506.3. The last test alone would give 500.8.
        EXPECT_NEAR(alpr->mean, 506.3, 1e-9);
        // Value() of a series is the mean of its tests. The wider tolerance leaves room for single
        // precision, where neighbouring numbers near 506 lie about 0.00003 apart.
        EXPECT_NEAR(r->Measurement(QStringLiteral("ALPR"))->Value().toDouble(), 506.3, 1e-4);
        // The analyser's own figures agree within its rounding (its bolus mean 0.395 is of the
        // unrounded boluses; the tests' mean is 0.39567).
        EXPECT_TRUE(r->AnalyserDifferences().isEmpty()) << r->AnalyserDifferences().join('\n').toStdString();
    }
}

// Walks the rules for the list of tests: a new number is appended, a known number is not added
// again, number 1 empties the list first, and only ClearTests leaves it empty.
TEST_F(OcclusionResult, EachTestKeepsItsOwnValuesAndTestOneStartsANewSeries) {
    for (int n = 1; n <= 5; ++n)
        Perform(result, config, n);
    EXPECT_EQ(TestNumbers(result), QList<int>({1, 2, 3, 4, 5}));
    EXPECT_FLOAT_EQ(result.PerformedTests()->Item(2)->Item(QStringLiteral("ALPR"))->RawValue().toFloat(),
                    102.0f);
    EXPECT_FLOAT_EQ(result.PerformedTests()->Item(5)->Item(QStringLiteral("ALPR"))->RawValue().toFloat(),
                    105.0f);

    // A number already listed stays out; its values are still the result's latest.
    Perform(result, config, 3);
    EXPECT_EQ(TestNumbers(result), QList<int>({1, 2, 3, 4, 5}));
    // The repeated test 3 still passes through the measurements, so TENO goes from 5 back to 3
    // while the list stays as it was.
    EXPECT_FLOAT_EQ(result.Measurement(QStringLiteral("TENO"))->Value().toFloat(), 3.0f);

    Perform(result, config, 1);
    EXPECT_EQ(TestNumbers(result), QList<int>({1}));

    result.InitMeasurements(&config);
    EXPECT_EQ(result.PerformedTests()->Count(), 1);  // a new start keeps the series
    result.ClearTests();
    EXPECT_EQ(result.PerformedTests()->Count(), 0);
}

// Each case builds its own element, limits and result, so no status carries over. "failed" and
// "aborted" use the same line and differ only in the flag, which shows that an abort (3) takes
// precedence over a failed limit (2).
TEST_F(OcclusionResult, FinishEvaluationSetsTheFinalStatus) {
    const struct {
        const char* name;
        const char* line;
        bool aborted;
        bool withLimits;
        int status;
    } cases[] = {
        {"passed", "ORN1P300PX310PA305T40TX42TA41V0.5VX0.6VA0.55PS20PSX25PSA22", false, true, 1},
        {"failed", "ORN1P300PX310PA305T4000TX4000TA3601V0.5VX0.6VA0.55PS20PSX25PSA22", false, true, 2},
        {"aborted", "ORN1P300PX310PA305T4000TX4000TA3601V0.5VX0.6VA0.55PS20PSX25PSA22", true, true, 3},
        // Judged against nothing is not passed.
        {"no standard", "ORN1P300PX310PA305T40TX42TA41V0.5VX0.6VA0.55PS20PSX25PSA22", false, false, 0},
    };
    for (const auto& c : cases) {
        auto element = std::make_shared<FakeElement>();
        auto limits = std::make_shared<CLimitData>();
        auto occlusion = std::make_shared<CResultOcclusion>();
        auto configuration = std::make_shared<CConfigOcclusion>();
        element->testID = MUtils::kOcclusionTest;
        element->config = configuration;
        element->result = occlusion;
        element->limits = c.withLimits ? limits : nullptr;
        // The limits get their owner before CreateStandard is called on them; the element already
        // carries its test ID, configuration and result by then.
        limits->SetOwner(element);
        const auto standard = limits->CreateStandard(QStringLiteral("A"), QString());
        occlusion->InitMeasurements(configuration.get());
        occlusion->ApplyRecord(Record(c.line));
        occlusion->FinishEvaluation(element.get(), c.withLimits ? standard : nullptr, c.aborted);
        EXPECT_EQ(occlusion->Status(), c.status) << c.name;
        // The alarm time of 4000 s is what fails this case, so that measurement must carry the
        // failed status itself, not only the result as a whole.
        if (c.status == 2) {
            EXPECT_EQ(occlusion->Measurement(QStringLiteral("ALTI"))->Status(), 2);
        }
        if (!c.withLimits) {
            EXPECT_EQ(occlusion->Measurement(QStringLiteral("ALTI"))->Status(), 0);  // not judged
        }
    }
}

// Parsing, saving and loading all happen inside the locale scope, so a decimal comma slipping in
// at any of these steps shows up either in the XML text or in the values read back.
TEST_F(OcclusionResult, RoundTripKeepsThePerformedTestsInTheirOrder) {
    for (const QLocale& locale : StorageLocales()) {
        LocaleScope scope(locale);
        CResultOcclusion stored;
        for (int n : {1, 2, 3})
            Perform(stored, config, n);
        stored.SetStatus(1);
        stored.SetMTIID(2);
        stored.SetComment(QStringLiteral("clamp ok"));
        const Stored xml = StoreAndReread([&](tavra::XmlDocument& d) { return stored.Save(d); });
        ASSERT_FALSE(xml.element.isNull());
        EXPECT_TRUE(xml.xml.contains("<TestResult TestNO=\"2\">")) << xml.xml.constData();
        EXPECT_FALSE(xml.xml.contains("0,55"));

        CResultOcclusion back;
        back.InitMeasurements(&config);
        Perform(back, config, 7);  // replaced by what is stored
        back.Load(xml.element, nullptr);
        EXPECT_EQ(back.Status(), 1);
        EXPECT_EQ(back.MTIID(), 2);
        EXPECT_EQ(back.Comment(), "clamp ok");
        // The four measured quantities plus the test number.
        EXPECT_EQ(back.MeasurementCount(), 5);
        EXPECT_EQ(TestNumbers(back), QList<int>({1, 2, 3}));
        const auto second = back.PerformedTests()->Item(QStringLiteral("K2"));
        ASSERT_TRUE(second);
        EXPECT_FLOAT_EQ(second->Item(QStringLiteral("ALPR"))->RawValue().toFloat(), 102.0f);
        EXPECT_FLOAT_EQ(second->Item(QStringLiteral("ALTI"))->RawValue().toFloat(), 62.0f);
        EXPECT_FLOAT_EQ(second->Item(QStringLiteral("BOLU"))->RawValue().toFloat(), 0.2f);
        // The mean of 0.1, 0.2 and 0.3 ml. If loading left the last test's value here, it would be
        // 0.3.
        EXPECT_FLOAT_EQ(back.Measurement(QStringLiteral("BOLU"))->Value().toFloat(), 0.2f);
    }
    EXPECT_TRUE(tavra::host().errors().records().isEmpty());
}

// Loads without InitMeasurements, from hand-written XML. Of two tests with number 4 the first is
// kept, so its alarm pressure is 1 and not 2. The unknown element is passed over, and test 5 stays
// in the list although its only measurement has an unknown key.
TEST_F(OcclusionResult, ADuplicateTestNumberInAFileIsSkippedAndTheRestLoads) {
    const auto log = std::make_shared<tavra::HostLog>();
    result.Load(
        Parse("<ResultItem><ResultArchive>"
              "<TestResult TestNO=\"4\"><Measurement Key=\"ALPR\"><Value>1</Value></Measurement></TestResult>"
              "<TestResult TestNO=\"4\"><Measurement Key=\"ALPR\"><Value>2</Value></Measurement></TestResult>"
              "<Other/>"
              "<TestResult TestNO=\"5\"><Measurement Key=\"XXXX\"/></TestResult>"
              "</ResultArchive><Comment>kept</Comment></ResultItem>"),
        log);
    EXPECT_EQ(TestNumbers(result), QList<int>({4, 5}));
    EXPECT_FLOAT_EQ(result.PerformedTests()
                        ->Item(QStringLiteral("K4"))
                        ->Item(QStringLiteral("ALPR"))
                        ->RawValue()
                        .toFloat(),
                    1.0f);
    EXPECT_FALSE(result.PerformedTests()->Item(QStringLiteral("K5"))->Item(QStringLiteral("ALPR")));
    EXPECT_EQ(result.Comment(), "kept");
    // The count covers the whole load: one warning in the log passed to Load and one record in the
    // host's error list.
    EXPECT_EQ(log->Count(tavra::HostLog::Warning), 1);
    EXPECT_EQ(tavra::host().errors().records().size(), 1);
    EXPECT_EQ(HostErrorCode([&] { result.Load(Parse("<PlugInData/>"), nullptr); }),
              MUtils::edeResultWrongElement);
}

// The page has three test columns, so seven tests need three groups. Each group takes six rows: a
// heading, four quantities and an empty spacer, 18 in all.
TEST_F(OcclusionResult, SevenTestsPrintInThreeGroupsOfTheirOwnValues) {
    for (int n = 1; n <= 7; ++n)
        Perform(result, config, n);
    RecordingReport report;
    result.PrintReport(&report, nullptr);
    ASSERT_EQ(report.tables.size(), 2);

    const auto& tests = report.tables[0];
    EXPECT_EQ(tests.style, 7);
    // The 3360 taken off is 560 + 2240 + 560, the two margins and the name column. The remaining
    // 7201 over four columns gives 1800 in whole numbers.
    EXPECT_EQ(tests.format, "<+560|<2240|>+1800|>+1800|>+1800|^+!1800|<+560;");  // (10561 - 3360) / 4
    EXPECT_EQ(tests.heading, "|{\\i\\b  }|{\\i\\b  }|{\\i\\b  }|{\\i\\b  }|{\\i\\b  };");
    const QStringList rows = Rows(tests.rows);
    ASSERT_EQ(rows.size(), 3 * 6);
    EXPECT_EQ(rows.mid(0, 6),
              QStringList({
                  "|{\\i\\b Actual values:}|{\\i\\b Test #1}|{\\i\\b Test #2}|{\\i\\b Test #3}|{\\i\\b Unit}",
                  "|      Alarm pressure|101.00|102.00|103.00|mmHg",
                  "|      Alarm time|00:01:01|00:01:02|00:01:03|hh:mm:ss",
                  "|      Bolus|0.10|0.20|0.30|ml",
                  "|      Stop pressure|20.00|20.00|20.00|mmHg",
                  "|||||",
              }));
    EXPECT_EQ(rows[6],
              "|{\\i\\b Actual values:}|{\\i\\b Test #4}|{\\i\\b Test #5}|{\\i\\b Test #6}|{\\i\\b Unit}");
    // Test 7 stands alone in the last group. The two unused columns stay as empty cells, so the
    // unit keeps its place in the fifth column.
    EXPECT_EQ(rows.mid(12, 3),
              QStringList({
                  "|{\\i\\b Actual values:}|{\\i\\b Test #7}|{\\i\\b  }|{\\i\\b  }|{\\i\\b Unit}",
                  "|      Alarm pressure|107.00|||mmHg",
                  "|      Alarm time|00:01:07|||hh:mm:ss",
              }));

    // Tests 1 to 7 give pressures 101 to 107 with mean 104, times 61 to 67 s with mean 64 s
    // (00:01:04), and boluses 0.1 to 0.7 with mean 0.4. In the notes that follow both tables, the
    // analyser's mean time of 41.5 s prints rounded as 00:00:42.
    const auto& summary = report.tables[1];
    EXPECT_EQ(summary.format, tests.format);
    EXPECT_EQ(summary.heading,
              "|{\\i\\b Max/mean values:}|{\\i\\b Max}|{\\i\\b Mean}|{\\i\\b Min}|{\\i\\b Unit};");
    // The series' own figures, from its seven tests.
    EXPECT_EQ(Rows(summary.rows), QStringList({
                                      "|      Alarm pressure|107.00|104.00|101.00|mmHg",
                                      "|      Alarm time|00:01:07|00:01:04|00:01:01|hh:mm:ss",
                                      "|      Bolus|0.70|0.40|0.10|ml",
                                      "|      Stop pressure|20.00|20.00|20.00|mmHg",
                                  }));
    // The analyser's counters (fixed in these lines) disagree, and the page says so beside them.
    EXPECT_EQ(
        report.calls,
        QStringList({"SelectStyle(7)", "SetTableGrid(0)", "SetTableHeadingRepeat(1)", "AddTable",
                     "SelectStyle(7)", "SetTableGrid(0)", "SetTableHeadingRepeat(1)", "AddTable",
                     "AddParagraph(Alarm pressure: the analyser reported maximum 310.00, mean 305.00; its "
                     "tests give highest 107.00, mean 104.00)",
                     "AddParagraph(Alarm time: the analyser reported maximum 00:00:42, mean 00:00:42; its "
                     "tests give highest 00:01:07, mean 00:01:04)",
                     "AddParagraph(Bolus: the analyser reported maximum 0.60, mean 0.55; its tests give "
                     "highest 0.70, mean 0.40)",
                     "AddParagraph(Stop pressure: the analyser reported maximum 25.00, mean 22.00; its "
                     "tests give highest 20.00, mean 20.00)"}));
}

// Three states in turn: no measurements at all prints nothing, measurements without a test print
// the summary only, and an aborted result prints nothing even though it holds a test.
TEST_F(OcclusionResult, NothingToShowPrintsNoTable) {
    RecordingReport none;
    result.PrintReport(&none, nullptr);
    EXPECT_TRUE(none.calls.isEmpty());

    result.InitMeasurements(&config);
    RecordingReport unmeasured;
    result.PrintReport(&unmeasured, nullptr);
    ASSERT_EQ(unmeasured.tables.size(), 1);  // the summary, with empty cells
    // Row 1 is the alarm time. The comparison is exact: the Max and Mean cells are empty, while
    // the Min cell holds one space.
    EXPECT_EQ(Rows(unmeasured.tables[0].rows)[1], "|      Alarm time||| |hh:mm:ss");
    // A quantity that was never measured must read as empty text, because a 0 would look like a
    // measured value.
    EXPECT_EQ(FindMeasurement(result.Measurements(), QStringLiteral("ALPR"))
                  ->GetResultValue(tavra::mvfText)
                  .toString(),
              "");

    Perform(result, config, 1);
    // Status 3 is the aborted status that FinishEvaluation sets. It is set directly here, so no
    // limits or element are needed.
    result.SetStatus(3);
    RecordingReport aborted;
    result.PrintReport(&aborted, nullptr);
    EXPECT_TRUE(aborted.calls.isEmpty());
}

// Only the second test of a series alarms above the limit: the series fails, and says which test.
// (When every test held the last test's values, this series passed.)
TEST_F(OcclusionResult, ASeriesFailsByTheOneTestOverItsLimit) {
    // The limit of 510 lies between the series' mean of 506.3 and the 517.4 of test 2, so judging
    // by the mean or by the last test (500.8) would pass the series.
    const auto standard = MakeStandard({MakeLimit("ALPR", 510.0f, std::nullopt)});
    result.InitMeasurements(&config);
    for (const char* line :
         {"ORN1P500.7PX500.7PA500.7T57.7TX57.7TA57.7V0.388VX0.388VA0.388PS493.3PSX493.3PSA493.3",
          "ORN2P517.4PX517.4PA509.1T59.6TX59.6TA58.6V0.405VX0.405VA0.396PS510.3PSX510.3PSA501.8",
          "ORN3P500.8PX517.4PA506.3T57.7TX59.6TA58.3V0.394VX0.405VA0.395PS493.2PSX510.3PSA499.0"})
        result.ApplyRecord(Record(line));
    const tavra::Judgement judged = tavra::Judge(&result, standard);
    EXPECT_EQ(judged.verdict, tavra::Verdict::Failed);
    // Proves that a row for ALPR was found; without it, the checks inside the loop could be
    // skipped and the test would still succeed.
    bool named = false;
    for (const tavra::JudgedRow& row : judged.rows) {
        if (row.key != QLatin1String("ALPR")) continue;
        named = true;
        EXPECT_EQ(tavra::OutcomeText(row), "failed: test 2");
        EXPECT_EQ(row.measured, "highest 517.40, mean 506.30 mmHg");
    }
    EXPECT_TRUE(named);
    // Each pair is a test number and whether that test broke a limit, in the order the tests were
    // performed.
    EXPECT_EQ(judged.series, (QList<std::pair<int, bool>>{{1, false}, {2, true}, {3, false}}));
}
