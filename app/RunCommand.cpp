// `tavra run`: one flow or occlusion test on a real or simulated analyser, through the plug-in's
// test guide window, operated as a technician would; the result goes into a test document and a
// PDF report.
#include "AnalyserOptions.h"
#include "CConfigFlow.h"
#include "CConfigOcclusion.h"
#include "CLimitData.h"
#include "CTestElement.h"
#include "CliOutput.h"
#include "Command.h"
#include "ElementJson.h"
#include "TestRun.h"

#include "tavra/Host.h"
#include "tavra/HostDocument.h"
#include "tavra/HostError.h"
#include "tavra/Report.h"

#include <QCommandLineParser>
#include <QDateTime>
#include <QTextStream>

#include <cmath>
#include <optional>

namespace tavra::app {

namespace {

QString ErrorText(const std::exception& e) {
    if (const auto* h = dynamic_cast<const HostError*>(&e)) return h->detail();
    return QString::fromUtf8(e.what());
}

// A number option; nullopt when absent, and `bad` set when it is not a finite number.
std::optional<double> NumberOption(const QCommandLineParser& parser, const QString& name, bool& bad) {
    if (!parser.isSet(name)) return std::nullopt;
    bool ok = false;
    const double v = parser.value(name).toDouble(&ok);
    if (!ok || !std::isfinite(v)) {
        CliOutput::error(QStringLiteral("--%1 needs a number, not '%2'").arg(name, parser.value(name)));
        bad = true;
        return std::nullopt;
    }
    return v;
}

// The configuration and limits of the first element of that kind in a stored document.
bool TakeConfiguration(const QString& path, int testId, dravo::CTestElement& element) {
    HostDocument source;
    HostLog log;
    try {
        source.Load(path, log);
    } catch (const std::exception& e) {
        CliOutput::error(QStringLiteral("cannot read the configuration: ") + ErrorText(e));
        return false;
    }
    for (const auto& e : source.Elements()) {
        if (e->TestID() != testId) continue;
        element.Base()->SetConfiguration(e->Configuration()->Clone());
        if (auto limits = std::dynamic_pointer_cast<dravo::CLimitData>(element.Limits()))
            limits->CopyFrom(e->Limits().get());
        element.UpdateReferences();
        return true;
    }
    CliOutput::error(QStringLiteral("%1 holds no %2 test").arg(path, testId == 100 ? "flow" : "occlusion"));
    return false;
}

int Run(const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Runs one flow or occlusion test through the test guide window, pressing its buttons as a\n"
        "technician would, and stores the result in a test document and a PDF report.\n\n"
        "exit codes: 0 passed, 1 failed or no final result, 2 usage, 3 no analyser connected,\n"
        "4 start refused, 5 connection lost, 6 document not written, 130 interrupted (saved first)"));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("kind"), QStringLiteral("flow|occlusion"));
    parser.addOptions(AnalyserOptionList());
    parser.addOptions({
        {"json", "One JSON object per line on stdout."},
        {"config", "Configuration and limits from the first test of this kind in a document.", "FILE"},
        {"standard", "Judge against the limit standard of this name.", "NAME"},
        {"rate", "Pump flow rate, ml/h.", "R"},
        {"back-pressure", "Back pressure in the pressure unit (flow).", "P"},
        {"interval", "Interrogation time dT, s (flow).", "S"},
        {"test-time", "Test time, s (flow).", "S"},
        {"delay", "Delay before measuring, s (flow).", "S"},
        {"unit", "Pressure unit code 1-8 (1 mmHg ... 8 PSI).", "CODE"},
        {"reversing", "The pump reverses after an occlusion (occlusion)."},
        {"reverse-delay", "Reverse delay, s (occlusion).", "S"},
        {"open-clamp-after",
         "Open the clamp this many seconds after each start (occlusion; default: "
         "when the pressure has stopped rising).",
         "S"},
        {"repeat", "Occlusion tests in the series (default 1).", "N"},
        {"max-seconds", "Stop the test after this many seconds.", "S"},
        {"save", "Write the test document here.", "FILE"},
        {"report", "Print the PDF report here.", "FILE.pdf"},
        {"no-graphs", "Leave the graphs out of the PDF report."},
        {"title", "Document title.", "TEXT"},
        {"technician", "Who tested.", "NAME"},
        {"pump-manufacturer", "The pump under test: manufacturer.", "TEXT"},
        {"pump-model", "The pump under test: model.", "TEXT"},
        {"pump-serial", "The pump under test: serial number.", "TEXT"},
        {"pump-asset", "The pump under test: asset number.", "TEXT"},
    });
    if (!parser.parse(QStringList{QStringLiteral("tavra run")} + args)) {
        CliOutput::error(parser.errorText());
        return ExitUsage;
    }
    if (parser.isSet("help")) {
        QTextStream(stdout) << parser.helpText();
        return ExitOk;
    }
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1 ||
        (positional.first() != QLatin1String("flow") && positional.first() != QLatin1String("occlusion"))) {
        CliOutput::error(QStringLiteral("run: which test? flow or occlusion"));
        return ExitUsage;
    }
    const bool flow = positional.first() == QLatin1String("flow");
    const int testId = flow ? 100 : 200;
    bool bad = false;
    const auto rate = NumberOption(parser, "rate", bad);
    const auto backPressure = NumberOption(parser, "back-pressure", bad);
    const auto interval = NumberOption(parser, "interval", bad);
    const auto testTime = NumberOption(parser, "test-time", bad);
    const auto delay = NumberOption(parser, "delay", bad);
    const auto unit = NumberOption(parser, "unit", bad);
    const auto reverseDelay = NumberOption(parser, "reverse-delay", bad);
    const auto clampAfter = NumberOption(parser, "open-clamp-after", bad);
    const auto repeat = NumberOption(parser, "repeat", bad);
    const auto maxSeconds = NumberOption(parser, "max-seconds", bad);
    if (bad) return ExitUsage;
    if (unit && (*unit < 1 || *unit > 8 || *unit != std::floor(*unit))) {
        CliOutput::error(QStringLiteral("--unit must be a pressure unit code from 1 to 8"));
        return ExitUsage;
    }
    if (repeat && (*repeat < 1 || *repeat > 100 || *repeat != std::floor(*repeat))) {
        CliOutput::error(QStringLiteral("--repeat must be a whole number from 1 to 100"));
        return ExitUsage;
    }
    if (ApplyAnalyserOptions(parser) == 0) return ExitUsage;

    HostDocument document;
    const auto plugIn = document.PlugIn(QStringLiteral("Dravo"));
    std::shared_ptr<ITestElement> element;
    IgnoreErrors([&] { element = plugIn ? plugIn->CreateTest(testId) : nullptr; });
    const auto own = std::dynamic_pointer_cast<dravo::CTestElement>(element);
    if (!own) {
        CliOutput::error(QStringLiteral("the test plug-in could not be loaded"));
        return ExitFailure;
    }
    if (parser.isSet("config")) {
        if (!TakeConfiguration(parser.value("config"), testId, *own)) return ExitDocument;
    } else {
        if (flow) {
            auto c = std::dynamic_pointer_cast<dravo::CConfigFlow>(element->Configuration());
            if (rate) c->SetFlowRate(static_cast<float>(*rate));
            if (backPressure) c->SetBackPressure(static_cast<float>(*backPressure));
            if (interval) c->SetInterrogationTime(static_cast<int>(std::lround(*interval)));
            if (testTime) c->SetTestTime(static_cast<int>(std::lround(*testTime)));
            if (delay) c->SetDelayTime(static_cast<int>(std::lround(*delay)));
            if (unit) c->SetPressureUnit(static_cast<int>(*unit));
        } else {
            auto c = std::dynamic_pointer_cast<dravo::CConfigOcclusion>(element->Configuration());
            if (rate) c->SetFlowRate(static_cast<float>(*rate));
            c->SetReversingPump(parser.isSet("reversing"));
            if (reverseDelay) c->SetReverseDelay(static_cast<int>(std::lround(*reverseDelay)));
            if (unit) c->SetPressureUnit(static_cast<int>(*unit));
        }
        // A test is always judged against a standard: the default limits of its kind.
        element->Limits()->CreateStandard(QStringLiteral("Default"), QStringLiteral("Default limits"));
        element->UpdateReferences();
    }
    if (parser.isSet("standard")) {
        const auto standards = element->Limits() ? element->Limits()->Standards() : nullptr;
        const auto chosen = standards ? standards->Find(0, parser.value("standard"), {}) : nullptr;
        if (!chosen) {
            CliOutput::error(
                QStringLiteral("the test has no limit standard \"%1\"").arg(parser.value("standard")));
            return ExitUsage;
        }
        document.Setup()->SetSelectedStandard(chosen);
    }

    document.title = parser.isSet("title") ? parser.value("title") : element->Info()->Name();
    document.technician = parser.value("technician");
    document.created = QDateTime::currentDateTime().toString(Qt::ISODate);
    document.device = {parser.value("pump-manufacturer"), parser.value("pump-model"),
                       parser.value("pump-serial"), parser.value("pump-asset")};
    document.AddElement(element);

    const CliOutput out(parser.isSet("json"));
    out.routeMessages();
    InstallInterruptHandler();
    RunPlan plan;
    plan.openClampAfter = clampAfter.value_or(0);
    plan.repeat = static_cast<int>(repeat.value_or(1));
    plan.maxSeconds = maxSeconds.value_or(0);
    int rc = RunElement(document, element, plan, out);

    QString text;
    const auto standard = document.Setup()->SelectedStandard() ? document.Setup()->SelectedStandard()
                                                               : HostDocument::StandardFor(element, {});
    out.emitEvent(DescribeElement(1, element, standard, text), text);

    // Saved whatever the outcome: nothing measured is lost.
    if (parser.isSet("save")) {
        try {
            document.Save(parser.value("save"));
        } catch (const std::exception& e) {
            CliOutput::error(QStringLiteral("cannot save the document: ") + ErrorText(e));
            rc = ExitDocument;
        }
    }
    if (parser.isSet("report")) {
        try {
            Report report;
            report.SetTitle(document.title);
            report.SetTestDate(document.created);
            report.SetOptions(parser.isSet("no-graphs") ? 0 : roPrintGraphs);
            document.Print(&report, standard ? standard->Name() : QString());
            report.Finish(parser.value("report"));
        } catch (const std::exception& e) {
            CliOutput::error(QStringLiteral("cannot write the report: ") + ErrorText(e));
            rc = ExitDocument;
        }
    }
    host().messages().onMessage = nullptr;
    return rc;
}

const CommandRegistration registration(
    {QStringLiteral("run"), QStringLiteral("one flow or occlusion test → test document and PDF report"),
     Run});

}  // namespace

}  // namespace tavra::app
