// `tavra demo`: a simulated two-channel analyser on a pseudo-terminal, a one-hour flow test and a
// three-test occlusion series run unattended through the test guide, then the test document and
// its PDF report.
#include "CConfigFlow.h"
#include "CConfigOcclusion.h"
#include "CliOutput.h"
#include "Command.h"
#include "ElementJson.h"
#include "MtiSimulator.h"
#include "TestRun.h"

#include "tavra/Host.h"
#include "tavra/HostDocument.h"
#include "tavra/HostError.h"
#include "tavra/Report.h"
#include "tavra/StoredTime.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

namespace tavra::app {

namespace {

// Simulated seconds per real second: the one-hour flow test takes 50 s, and the analyser's
// per-second lines stay well within what the result poll takes on each tick.
constexpr double kSpeed = 72.0;

// A new test of the kind the plug-in calls `kindName`, with its default limits, added to the document.
std::shared_ptr<ITestElement> NewTest(HostDocument& document, const QString& kindName) {
    // A missing plug-in or an unknown kind name ends in a null element instead of a failure here;
    // the caller has to test for it, and RunDemo turns it into ExitFailure.
    const auto plugIn = document.PlugIn(QStringLiteral("Dravo"));
    const auto kind = plugIn ? plugIn->Tests()->FindByKindName(kindName) : nullptr;
    auto element = kind ? plugIn->CreateTest(kind->TestID()) : nullptr;
    if (element) {
        // The default standard is created before the element joins the document, so no test is
        // added without limits to be judged against.
        element->Limits()->CreateStandard(QStringLiteral("Default"),
                                          GetText({}, QStringLiteral("T2205::Default limits")));
        element->UpdateReferences();
        document.AddElement(element);
    }
    return element;
}

// Works in stages that each need the one before: options, output folder, simulator, host settings,
// the two tests, then the descriptions and files. Problems in the early stages return their own
// exit code at once; from the first test on, the outcome is gathered in `rc`.
int RunDemo(const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Runs a one-hour flow test and a three-test occlusion series on a simulated two-channel\n"
        "analyser (about a minute), then writes demo.xml and demo.pdf."));
    AddHelpOption(parser);
    // The table is appended to the text set above, read back from the parser, so that `--help`
    // ends its description with the exit codes.
    parser.setApplicationDescription(parser.applicationDescription() + QStringLiteral("\n\n") +
                                     ExitCodeTable());
    parser.addOption(
        {"out", "Folder for demo.xml and demo.pdf (default demo-output).", "DIR", "demo-output"});
    parser.addOption({"json", "One JSON object per line on stdout."});
    // parse() only reports a bad option, where process() would end the program itself. It takes
    // the first list entry as the program name, which is why one is put in front of `args`.
    if (!parser.parse(QStringList{QStringLiteral("tavra demo")} + args)) {
        CliOutput::error(parser.errorText());
        return ExitUsage;
    }
    if (parser.isSet("help")) {
        QTextStream(stdout) << CommandHelp(parser, QStringLiteral("tavra demo"));
        return ExitOk;
    }
    const QString dir = QFileInfo(parser.value("out")).absoluteFilePath();
    // mkpath also succeeds when the folder is already there, so a second demo run can write to the
    // same place.
    if (!QDir().mkpath(dir)) {
        CliOutput::error(QStringLiteral("cannot create %1").arg(dir));
        return ExitDocument;
    }
    const CliOutput out(parser.isSet("json"));
    out.routeMessages();
    InstallInterruptHandler();

    mtisim::Simulator simulator(mtisim::Model::Mirel);
    QString error;
    if (!simulator.start(&error)) {
        CliOutput::error(QStringLiteral("the simulated analyser did not start: ") + error);
        return ExitNoAnalyser;
    }
    simulator.setTimeScale(kSpeed);
    auto& h = host();
    // Port 1 must lead to the simulator's device before a test runs, and the path is known only
    // once the simulator has started.
    h.ports().assign(1, simulator.devicePath(), QStringLiteral("mirel"), false);
    h.ports().setPreferredPort(1);
    // Nobody is there to answer, so the channel question gets its reply, channel 1, in advance,
    // and dialogs and messages are switched to unattended use.
    h.dialogs().setAnswer(QStringLiteral("FSelectChannel"), QStringLiteral("1"));
    h.dialogs().setInteractive(false);
    h.messages().setMode(InteractionMode::Unattended);
    out.emitEvent(QJsonObject{{"event", "analyser"}, {"device", simulator.devicePath()}, {"model", "mirel"}},
                  QStringLiteral("== simulated mirel analyser on %1 (%2x speed)")
                      .arg(simulator.devicePath())
                      .arg(kSpeed));

    HostDocument document;
    document.title = QStringLiteral("Demonstration: volumetric and occlusion test");
    document.technician = QStringLiteral("tavra demo");
    document.created = StoredTimeNow();
    document.device = {
        QStringLiteral("Simulated"), QStringLiteral("Infusion pump"), QStringLiteral("DEMO-0001"), {}};

    const auto flow = NewTest(document, QStringLiteral("flow"));
    const auto occlusion = NewTest(document, QStringLiteral("occlusion"));
    if (!flow || !occlusion) {
        CliOutput::error(QStringLiteral("the test plug-in could not be loaded"));
        return ExitFailure;
    }
    auto flowConfig = std::dynamic_pointer_cast<dravo::CConfigFlow>(flow->Configuration());
    // 3600 s at one reading interval of 30 s makes 120 intervals; at 72 times real speed an
    // interval passes in about 0.42 s.
    flowConfig->SetFlowRate(100);
    flowConfig->SetInterrogationTime(30);
    flowConfig->SetTestTime(3600);
    flowConfig->SetDelayTime(0);
    std::dynamic_pointer_cast<dravo::CConfigOcclusion>(occlusion->Configuration())->SetFlowRate(25);

    out.emitEvent(QJsonObject{{"event", "test"}, {"TestID", flow->TestID()}},
                  QStringLiteral("== flow test: 100 ml/h for one hour, dT 30 s, channel 1"));
    RunPlan flowPlan;
    int rc = RunElement(document, flow, flowPlan, out);
    // 130 is ExitInterrupted. Only an interruption skips the occlusion series; a flow test that
    // failed still lets it run.
    if (rc != 130) {
        out.emitEvent(QJsonObject{{"event", "test"}, {"TestID", occlusion->TestID()}},
                      QStringLiteral("== occlusion test: 25 ml/h, three occlusions"));
        RunPlan plan;
        plan.repeat = 3;
        const int occlusionRc = RunElement(document, occlusion, plan, out);
        // The first code other than ExitOk is kept, except that an interruption replaces it: flow
        // 1 and occlusion 3 give 1, flow 1 and occlusion 130 give 130.
        if (rc == ExitOk || occlusionRc == 130) rc = occlusionRc;
    }

    // Reached after an interruption too, so whatever was measured is still described and saved.
    // The index is raised before use and so starts at 1.
    int index = 0;
    for (const auto& element : document.Elements()) {
        QString text;
        out.emitEvent(DescribeElement(++index, element, HostDocument::StandardFor(element, {}), text), text);
    }
    const QString xml = dir + QStringLiteral("/demo.xml");
    const QString pdf = dir + QStringLiteral("/demo.pdf");
    try {
        // The document is saved before the report is made: if printing throws, demo.xml is already
        // on disk.
        document.Save(xml);
        const QStringList problems = PrintToPdf(document, pdf);
        for (const QString& problem : problems)
            CliOutput::error(QStringLiteral("the report is incomplete: ") + problem);
        // An incomplete report outranks the tests' own outcome, even an interruption, but the
        // files are still announced below.
        if (!problems.isEmpty()) rc = ExitDocument;
    } catch (const HostError& e) {
        CliOutput::error(e.detail());
        return ExitDocument;
    }
    out.emitEvent(QJsonObject{{"event", "written"}, {"document", xml}, {"report", pdf}},
                  QStringLiteral("== test document: %1\n== report:        %2").arg(xml, pdf));
    h.messages().onMessage = nullptr;
    return rc;
}

// Nothing refers to this object by name; its constructor does the work during static
// initialisation. Were this file put in a static library, the linker could leave it out and the
// command would disappear.
const CommandRegistration demoCommand(
    {QStringLiteral("demo"), QStringLiteral("simulated analyser + unattended flow and occlusion tests"),
     RunDemo});

}  // namespace

}  // namespace tavra::app
