// The sample document under resources/examples is what this code writes from a finished flow test
// and a series of three occlusion tests. Run with TAVRA_WRITE_EXAMPLE=1 to write it afresh.
#include "CConfigFlow.h"
#include "CConfigOcclusion.h"
#include "CDravoResult.h"
#include "CLimitData.h"
#include "CResultFlow.h"
#include "CResultOcclusion.h"
#include "CTestFlow.h"
#include "CTestOcclusion.h"
#include "HostFixture.h"
#include "MUtils.h"

#include "tavra/HostDocument.h"

#include <QFile>

#include <cmath>

using namespace dravo;

namespace {

// Builds one document from a simulated flow test and a simulated occlusion test, and compares its
// XML with the stored sample. Both tests are fed by record lines that go through CDravoResult, are
// applied to the result and judged, and each result is finished once after its last record. Ids,
// dates and measured values are all fixed or calculated, because the comparison covers the whole
// text and anything that varied between runs would break it.
const QString kExample = QStringLiteral(TAVRA_SOURCE_DIR "/resources/examples/pump-check.xml");

std::shared_ptr<tavra::AnalyserData> Analyser() {
    auto a = std::make_shared<tavra::AnalyserData>();
    a->SetIdentity("mirel", "M2-10457", "2.14");
    a->AddDetail("Channel", "1");
    return a;
}

// Returns void because ASSERT_TRUE needs it; a line that does not parse leaves the result as it
// was. The record has to be applied before the evaluation, which judges the values it brought.
void Apply(CResultFlow& result, const QString& line, const std::shared_ptr<tavra::ILimitData>& limits,
           const std::shared_ptr<tavra::ILimitStandard>& standard) {
    CDravoResult record;
    ASSERT_TRUE(record.Parse(line)) << line.toStdString();
    result.ApplyRecord(record);
    result.EvaluateAgainst(limits, standard);
}

// A pump set to 100 ml/h that delivers about 1 % too much, with the pulsation of a peristaltic
// mechanism: 60 interval results of 30 s after a 60 s delay.
std::shared_ptr<CTestFlow> FlowTest(tavra::HostDocument& doc) {
    auto element = std::dynamic_pointer_cast<CTestFlow>(doc.PlugIn("Dravo")->CreateTest(100));
    element->SetID("5f0c2a7e-4b1d-4c55-9a53-0d2f6c1e8a01");
    element->Info()->SetTexts("Volumetric / flow test", "Channel 1 at 100 ml/h");
    auto config = std::dynamic_pointer_cast<CConfigFlow>(element->Configuration());
    config->SetFlowRate(100);
    config->SetInterrogationTime(30);
    config->SetTestTime(1800);
    config->SetDelayTime(60);
    config->SetBackPressure(0);
    auto limits = element->Limits();
    const auto standard = limits->CreateStandard(QString("Default"), QString("Manufacturer's accuracy"));
    const auto strict = limits->CreateStandard(QString("Strict"), QString("Acceptance test"));
    // Limits are numbered from 1, so the loop includes LimitCount.
    for (int i = 1; i <= strict->LimitCount(); ++i) {
        const auto l = strict->Limit(i);
        // The strict standard allows 1 either way on the mean flow and 10 on its other limits.
        const float v = l->Key() == "MEFR" ? 1.0f : 10.0f;
        l->SetValue(tavra::lkUpper, v);
        l->SetValue(tavra::lkLower, -v);
    }
    element->PrepareResult(true);
    auto result = element->FlowResult();
    result->SetStatus(0);
    result->SetMTIID(MUtils::RegisterInstrument(doc.Setup().get(), Analyser()));
    double volume = 0, sum = 0, lo = 1e9, hi = -1e9;
    for (int n = 1; n <= 60; ++n) {
        // The two waves add at most 5.5, so the flow stays between 95.5 and 106.5 ml/h.
        const double instant = 101.0 + 4.0 * std::sin(n * 0.9) + 1.5 * std::cos(n * 2.3);
        // Converts ml/h over 30 s to ml: at 101 ml/h an interval adds about 0.84 ml.
        volume += instant * 30 / 3600;
        sum += instant;
        lo = std::min(lo, instant);
        hi = std::max(hi, instant);
        // Each line carries the running maximum, minimum, mean and volume beside the instant
        // value, and the 60th starts with FF instead of FR. The first is
        // FRN1F103.13X103.13N103.13A103.13V0.859P12.4.
        const QString line = QString("%1N%2F%3FX%4FN%5FA%6V%7P%8")
                                 .arg(n == 60 ? "FF" : "FR")
                                 .arg(n)
                                 .arg(instant, 0, 'f', 2)
                                 .arg(hi, 0, 'f', 2)
                                 .arg(lo, 0, 'f', 2)
                                 .arg(sum / n, 0, 'f', 2)
                                 .arg(volume, 0, 'f', 3)
                                 .arg(12.0 + 0.5 * std::sin(n), 0, 'f', 1);
        Apply(*result, line, limits, standard);
    }
    result->FinishEvaluation(element.get(), standard, false);
    result->SetComment("Pump serviced before the test: new pumping segment.");
    return element;
}

// Three occlusion alarms of a pump at 25 ml/h, pressures in mmHg.
std::shared_ptr<CTestOcclusion> OcclusionTest(tavra::HostDocument& doc) {
    auto element = std::dynamic_pointer_cast<CTestOcclusion>(doc.PlugIn("Dravo")->CreateTest(200));
    element->SetID("9a7d3c11-2f64-4e0b-8d7c-5b1e0f3a9c02");
    element->Info()->SetTexts("Occlusion test", "Downstream occlusion, level high");
    auto config = std::dynamic_pointer_cast<CConfigOcclusion>(element->Configuration());
    config->SetFlowRate(25);
    auto limits = element->Limits();
    const auto standard = limits->CreateStandard(QString("Default"), QString("Alarm within the hour"));
    for (int i = 1; i <= standard->LimitCount(); ++i) {
        const auto l = standard->Limit(i);
        // Only these two upper bounds are changed; the other limits stay as CreateStandard made
        // them.
        if (l->Key() == "ALPR") l->SetValue(tavra::lkUpper, 900);
        if (l->Key() == "BOLU") l->SetValue(tavra::lkUpper, 1.0f);
    }
    element->PrepareResult(false);
    auto result = element->OcclusionResult();
    // In each group the plain value is followed by the maximum (X) and mean (A) so far. For P in
    // the second line, (612.5 + 640.0) / 2 = 626.25 is written as 626.3; in the third the maximum
    // stays at 640.0.
    const char* lines[] = {
        "ORN1P612.5PX612.5PA612.5T74.5TX74.5TA74.5V0.42VX0.42VA0.42PS598.0PSX598.0PSA598.0",
        "ORN2P640.0PX640.0PA626.3T81.0TX81.0TA77.8V0.47VX0.47VA0.45PS621.5PSX621.5PSA609.8",
        "ORN3P598.5PX640.0PA617.0T70.0TX81.0TA75.2V0.39VX0.47VA0.43PS585.0PSX621.5PSA601.5",
    };
    for (const char* line : lines) {
        // Runs once per record, before ApplyRecord, whereas FinishEvaluation waits until all three
        // are in.
        result->InitMeasurements(config.get());
        result->SetStatus(0);
        result->SetMTIID(MUtils::RegisterInstrument(doc.Setup().get(), Analyser()));
        CDravoResult record;
        EXPECT_TRUE(record.Parse(line));
        result->ApplyRecord(record);
        result->EvaluateAgainst(limits, standard);
    }
    result->FinishEvaluation(element.get(), standard, false);
    return element;
}

}  // namespace

class ExampleDocument : public HostFixture {};

TEST_F(ExampleDocument, IsWhatTheCodeWritesFromTheRecords) {
    tavra::HostDocument doc;
    doc.title = "Infusion pump check";
    doc.technician = "Biomedical workshop, bench 2";
    doc.created = "2026-12-13T10:00:00";
    doc.identity = "3b0f6c52-8d4e-4f0a-9c1b-5e2a7d94c610";
    doc.device = {"Example Medical", "VP-200", "SN-004711", "BME-1234"};
    doc.AddElement(FlowTest(doc));
    doc.AddElement(OcclusionTest(doc));
    const QByteArray written = doc.ToXml().ToXml();

    // The sample is rewritten before it is read below, so such a run compares the new text with
    // itself; only a run without the variable can reveal a difference.
    if (qEnvironmentVariableIsSet("TAVRA_WRITE_EXAMPLE")) {
        QFile out(kExample);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(written);
    }
    QFile in(kExample);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << "run with TAVRA_WRITE_EXAMPLE=1 to create it";
    EXPECT_EQ(QString::fromUtf8(in.readAll()), QString::fromUtf8(written));

    // And it reads back into the same document.
    tavra::HostDocument back;
    tavra::HostLog log;
    back.Load(kExample, log);
    // Reading the program's own output must leave no entry in the log.
    EXPECT_TRUE(log.Entries().isEmpty());
    EXPECT_EQ(QString::fromUtf8(back.ToXml().ToXml()), QString::fromUtf8(written));
}
