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
#include "Archive.h"
#include "ElementJson.h"
#include "TestRun.h"
#include "Recovery.h"

#include "tavra/Calibrations.h"
#include "tavra/Host.h"
#include "tavra/HostDocument.h"
#include "tavra/HostError.h"
#include "tavra/Judgement.h"
#include "tavra/Report.h"

#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QJsonObject>
#include <QLockFile>
#include <QTemporaryFile>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <optional>

namespace tavra::app {

namespace {

// Says on stderr when the configuration took another value than the one asked for.
void ReportClamped(const char* what, double asked, double taken, const QString& unit) {
    if (std::fabs(asked - taken) < 1e-6 * std::max(1.0, std::fabs(asked))) return;
    CliOutput::error(
        QStringLiteral("%1 %2 to %3%4")
            .arg(QLatin1String(what), taken > asked ? QStringLiteral("raised") : QStringLiteral("lowered"))
            .arg(taken)
            .arg(unit.isEmpty() ? QString() : " " + unit));
}

// Whether a file can be written at `path` (its folder exists and takes a new file), told on stderr
// when not, before anything runs.
bool CheckWritable(const QString& option, const QString& path) {
    const QFileInfo info(path);
    QString why;
    if (info.isDir()) {
        why = QStringLiteral("it is a folder");
    } else if (!info.absoluteDir().exists()) {
        why = QStringLiteral("the folder %1 does not exist").arg(info.absolutePath());
    } else if (info.exists() && !info.isWritable()) {
        why = QStringLiteral("the file is not writable");
    } else {
        QTemporaryFile probe(info.absoluteDir().filePath(QStringLiteral(".tavra-probe-XXXXXX")));
        if (!probe.open()) why = QStringLiteral("the folder %1 is not writable").arg(info.absolutePath());
    }
    if (why.isEmpty()) return true;
    CliOutput::error(QStringLiteral("--%1 %2 cannot be written: %3").arg(option, path, why));
    return false;
}

// A run writing the document at `target` holds this lock for its whole length: a second run aimed at
// the same file refuses at once instead of overwriting the first one's partial copy or document.
class TargetLock {
public:
    explicit TargetLock(const QString& target) : lock_(target + QStringLiteral(".lock")) {
        lock_.setStaleLockTime(0);  // a lock whose process has ended is taken over
    }
    bool Take(const QString& target) {
        if (lock_.tryLock(0)) return true;
        qint64 pid = 0;
        QString hostName, application;
        lock_.getLockInfo(&pid, &hostName, &application);
        CliOutput::error(QStringLiteral("%1 is being written by another run (process %2 on %3); this run does not "
                                        "start")
                             .arg(target)
                             .arg(pid)
                             .arg(hostName.isEmpty() ? QStringLiteral("this machine") : hostName));
        return false;
    }

private:
    QLockFile lock_;
};

// A partial copy left by an interrupted run is the only record of what it measured: a new run at the
// same path must not overwrite it. Says what it holds and how to go on.
bool RefuseLeftPartial(const QString& target) {
    const QString partial = target + QStringLiteral(".partial");
    if (!QFileInfo::exists(partial)) return false;
    HostDocument left;
    HostLog log;
    QString what;
    try {
        left.Load(partial, log);
        const QString pump = left.device.serialNo.trimmed().isEmpty() ? QStringLiteral("(no serial number)")
                                                                       : left.device.serialNo.trimmed();
        QString when = left.created;
        for (const auto& element : left.Elements()) {
            if (element->Result() && !element->Result()->PerformedStart().isEmpty())
                when = element->Result()->PerformedStart();
        }
        const QDateTime at = QDateTime::fromString(when, Qt::ISODate);
        what = QStringLiteral("holds an interrupted test of pump %1 from %2")
                   .arg(pump, at.isValid() ? at.toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QStringLiteral("an unknown date"));
    } catch (const std::exception& e) {
        what = QStringLiteral("holds an interrupted run that cannot be read (%1)").arg(ErrorText(e));
    }
    CliOutput::error(QStringLiteral("%1 %2: `tavra run --resume %1 --save %3`, or remove it. Nothing was sent to "
                                    "the analyser.")
                         .arg(partial, what, target));
    return true;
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

// `tavra run --resume FILE.partial --save FILE`: what a killed run measured becomes its document.
int Resume(const QCommandLineParser& parser) {
    const QString partial = parser.value("resume");
    if (!parser.isSet("save")) {
        CliOutput::error(QStringLiteral("--resume needs --save FILE: where the document goes"));
        return ExitUsage;
    }
    const QString target = parser.value("save");
    if (!CheckWritable(QStringLiteral("save"), target)) return ExitDocument;
    TargetLock lock(target);
    if (!lock.Take(target)) return ExitDocument;
    HostDocument document;
    HostLog log;
    try {
        document.Load(partial, log);
        document.Save(target);
        RecordInArchive(document, target);
    } catch (const std::exception& e) {
        CliOutput::error(ErrorText(e));
        return ExitDocument;
    }
    // The partial copy stays when it is not the one this document was made from.
    if (QFileInfo(partial).absoluteFilePath() == QFileInfo(target + QStringLiteral(".partial")).absoluteFilePath())
        QFile::remove(partial);
    const CliOutput out(parser.isSet("json"));
    int rc = ExitOk;
    int n = 0;
    for (const auto& element : document.Elements()) {
        QString text;
        out.emitEvent(DescribeElement(++n, element, HostDocument::StandardFor(element, {}), text), text);
        if (Assess(element).Certified() != Verdict::Passed) rc = ExitFailure;
    }
    const QString savedTo = QFileInfo(target).absoluteFilePath();
    out.emitEvent(QJsonObject{{"event", "document"}, {"document", savedTo}, {"exitCode", rc}},
                  QStringLiteral("test document: %1").arg(savedTo));
    return rc;
}

// Tells whoever the bench set up (a message, a ticket) that the run ended: CMD with the closing
// event on its standard input. Whatever it does, the run's result stands.
void Notify(const QString& command, const QJsonObject& event) {
    const QStringList words = QProcess::splitCommand(command);
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(words.first(), words.mid(1));
    if (!p.waitForStarted(5000)) {
        CliOutput::error(QStringLiteral("the notify command could not be started: %1").arg(p.errorString()));
        return;
    }
    p.write(QJsonDocument(event).toJson(QJsonDocument::Compact) + '\n');
    p.closeWriteChannel();
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished(2000);
        CliOutput::error(QStringLiteral("the notify command did not end within 30 s and was stopped"));
    } else if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        CliOutput::error(QStringLiteral("the notify command failed (exit %1); the run's result stands")
                             .arg(p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1));
    }
}

int Run(const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Runs one flow or occlusion test through the test guide window, pressing its buttons as a\n"
        "technician would, and stores the result in a test document and a PDF report.\n\n"
        "Options given here override those of --config. --max-seconds and Ctrl-C stop the test and keep\n"
        "what was measured as aborted."));
    AddHelpOption(parser);
    parser.setApplicationDescription(parser.applicationDescription() + QStringLiteral("\n\n") +
                                     ExitCodeTable());
    parser.addPositionalArgument(QStringLiteral("flow|occlusion"), QStringLiteral("The kind of test."),
                                 QStringLiteral("flow|occlusion"));
    parser.addOptions(AnalyserOptionList());
    parser.addOptions({
        {"json", "One JSON object per line on stdout (every record, then the element and the document)."},
        {"verbose", "Print every record the analyser sends (its per-second values too)."},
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
        {"alarm-within",
         "Occlusion without --open-clamp-after: analyser seconds the pump may take to alarm before the "
         "test is aborted (default 3600).",
         "S"},
        {"repeat", "Occlusion tests in the series (default 1).", "N"},
        {"max-seconds", "Stop the test after this many seconds.", "S"},
        {"require-calibration",
         "Start no test on an analyser past its calibration due date, or without a recorded calibration "
         "(exit 4); without it, such an analyser is named in a warning and the test goes on."},
        {"save",
         "Write the test document here. While the test runs, FILE.partial holds what was measured so far "
         "(every 5 s); it goes once FILE is written.",
         "FILE"},
        {"resume",
         "Turn FILE.partial, left by a run that was killed, into the test document named by --save (the "
         "interrupted test as aborted).",
         "FILE.partial"},
        {"report", "Print the PDF report here.", "FILE.pdf"},
        {"notify-command",
         "When the run ends, run CMD (no shell: words separated by spaces, a word with spaces in double quotes) with "
         "the closing JSON event on its standard input. A failing command is reported and never changes the "
         "run's result.",
         "CMD"},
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
    if (parser.isSet("notify-command") && QProcess::splitCommand(parser.value("notify-command")).isEmpty()) {
        CliOutput::error(QStringLiteral("--notify-command needs a command"));
        return ExitUsage;
    }
    if (parser.isSet("help")) {
        QTextStream(stdout) << CommandHelp(parser, QStringLiteral("tavra run"));
        return ExitOk;
    }
    if (parser.isSet("resume")) return Resume(parser);
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1 ||
        (positional.first() != QLatin1String("flow") && positional.first() != QLatin1String("occlusion"))) {
        CliOutput::error(QStringLiteral("run: which test? flow or occlusion"));
        return ExitUsage;
    }
    const bool flow = positional.first() == QLatin1String("flow");
    const int testId = flow ? 100 : 200;
    bool bad = false;
    constexpr double kDay = 86400;
    const auto rate = NumberOption(parser, "rate", 0, 10000, "ml/h", bad);
    const auto backPressure = NumberOption(parser, "back-pressure", -10000, 10000, "", bad);
    const auto interval = NumberOption(parser, "interval", 1, 999, "s", bad);
    const auto testTime = NumberOption(parser, "test-time", 1, 100 * kDay, "s", bad);
    const auto delay = NumberOption(parser, "delay", 0, 100 * kDay, "s", bad);
    const auto unit = NumberOption(parser, "unit", 1, 8, "", bad);
    const auto reverseDelay = NumberOption(parser, "reverse-delay", 0, 999, "s", bad);
    const auto clampAfter = NumberOption(parser, "open-clamp-after", 0.1, kDay, "s", bad);
    const auto alarmWithin = NumberOption(parser, "alarm-within", 1, kDay, "s", bad);
    const auto repeat = NumberOption(parser, "repeat", 1, 100, "", bad);
    const auto maxSeconds = NumberOption(parser, "max-seconds", 0.1, 100 * kDay, "s", bad);
    if (bad) return ExitUsage;
    if (unit && *unit != std::floor(*unit)) {
        CliOutput::error(QStringLiteral("--unit must be a pressure unit code from 1 to 8"));
        return ExitUsage;
    }
    if (repeat && *repeat != std::floor(*repeat)) {
        CliOutput::error(QStringLiteral("--repeat must be a whole number from 1 to 100"));
        return ExitUsage;
    }
    // Where the results go is checked before the analyser is touched: a test is never run into a
    // file that cannot take it.
    if (parser.isSet("save") && parser.isSet("report") && SameFile(parser.value("save"), parser.value("report"))) {
        CliOutput::error(QStringLiteral("--save and --report name the same file %1: the report would be written over "
                                        "the test document")
                             .arg(parser.value("save")));
        return ExitUsage;
    }
    if (parser.isSet("save") && !CheckWritable(QStringLiteral("save"), parser.value("save")))
        return ExitDocument;
    if (parser.isSet("report") && !CheckWritable(QStringLiteral("report"), parser.value("report")))
        return ExitDocument;
    std::optional<TargetLock> lock;
    if (parser.isSet("save")) {
        lock.emplace(parser.value("save"));
        if (!lock->Take(parser.value("save")) ) return ExitDocument;
        if (RefuseLeftPartial(parser.value("save"))) return ExitDocument;
    }
    const int port = ApplyAnalyserOptions(parser);
    CalibrationBook::SetRequired(parser.isSet("require-calibration"));
    if (port == 0) return ExitUsage;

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
        // A test is always judged against a standard: the default limits of its kind.
        element->Limits()->CreateStandard(QStringLiteral("Default"), QStringLiteral("Default limits"));
        element->UpdateReferences();
    }
    // Options given on the command line override what the configuration document holds.
    if (flow) {
        auto c = std::dynamic_pointer_cast<dravo::CConfigFlow>(element->Configuration());
        if (rate) {
            c->SetFlowRate(static_cast<float>(*rate));
            ReportClamped("flow rate", *rate, c->FlowRate(), "ml/h");
        }
        if (backPressure) {
            c->SetBackPressure(static_cast<float>(*backPressure));
            ReportClamped("back pressure", *backPressure, c->BackPressure(), "");
        }
        if (interval) {
            c->SetInterrogationTime(static_cast<int>(std::lround(*interval)));
            ReportClamped("interrogation time", *interval, c->InterrogationTime(), "s");
        }
        if (testTime) {
            c->SetTestTime(static_cast<int>(std::lround(*testTime)));
            ReportClamped("test time", *testTime, c->TestTime(), "s");
        }
        if (delay) {
            c->SetDelayTime(static_cast<int>(std::lround(*delay)));
            ReportClamped("delay", *delay, c->DelayTime(), "s");
        }
        if (unit) c->SetPressureUnit(static_cast<int>(*unit));
    } else {
        auto c = std::dynamic_pointer_cast<dravo::CConfigOcclusion>(element->Configuration());
        if (rate) c->SetFlowRate(static_cast<float>(*rate));
        if (parser.isSet("reversing")) c->SetReversingPump(true);
        if (reverseDelay) c->SetReverseDelay(static_cast<int>(std::lround(*reverseDelay)));
        if (unit) c->SetPressureUnit(static_cast<int>(*unit));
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
    if (alarmWithin) plan.alarmWithin = *alarmWithin;
    plan.verbose = parser.isSet("verbose");
    if (parser.isSet("save")) {
        plan.partialPath = parser.value("save") + QStringLiteral(".partial");
        // The copy is written once before the analyser is touched: a run whose measurements could not
        // be kept does not start.
        try {
            window::recovery::Write(plan.partialPath, window::recovery::Partial(document, nullptr), FileAccess::Shared);
        } catch (const std::exception& e) {
            CliOutput::error(QStringLiteral("cannot keep a partial copy, the test does not start: ") + ErrorText(e));
            QFile::remove(plan.partialPath);
            host().messages().onMessage = nullptr;
            return ExitDocument;
        }
    }
    int rc = RunElement(document, element, plan, out);
    switch (rc) {
        case ExitNoAnalyser:
            CliOutput::error(WhyNoAnalyser(port, false, false));
            break;
        case ExitStartRefused:
            CliOutput::error(own->LastStart() == dravo::CTestElement::esoBusy
                                 ? QStringLiteral("every channel of the analyser is busy running a test")
                             : own->LastStart() == dravo::CTestElement::esoCalibrationDue
                                 ? QStringLiteral("--require-calibration: the analyser's calibration is overdue or "
                                                  "not recorded (tavra analysers list); the test was not started")
                                 : QStringLiteral("the analyser refused to start the test"));
            break;
        case ExitConnectionLost:
            CliOutput::error(QStringLiteral(
                "the connection to the analyser was lost; what was measured is kept as aborted"));
            break;
        default:
            break;
    }

    QString text;
    const auto standard = document.Setup()->SelectedStandard() ? document.Setup()->SelectedStandard()
                                                               : HostDocument::StandardFor(element, {});
    out.emitEvent(DescribeElement(1, element, standard, text), text);

    // Saved whatever the outcome: nothing measured is lost.
    QString savedTo, reportTo;
    // A run that measured nothing never replaces a document already at that path.
    const bool measured = element->Result() != nullptr;
    if (parser.isSet("save") && !measured && QFileInfo::exists(parser.value("save"))) {
        CliOutput::error(QStringLiteral("nothing was measured: %1 was left as it was").arg(parser.value("save")));
        QFile::remove(plan.partialPath);
    } else if (parser.isSet("save")) {
        try {
            document.Save(parser.value("save"));
            savedTo = QFileInfo(parser.value("save")).absoluteFilePath();
            QFile::remove(plan.partialPath);  // the document holds everything the copy did
            RecordInArchive(document, savedTo);
        } catch (const std::exception& e) {
            CliOutput::error(QStringLiteral("cannot save the document: ") + ErrorText(e));
            if (QFileInfo::exists(plan.partialPath))
                CliOutput::error(QStringLiteral("what was measured is kept in %1 (tavra run --resume %1 --save FILE)")
                                     .arg(plan.partialPath));
            rc = ExitDocument;
        }
    }
    if (parser.isSet("report")) {
        try {
            Report report;
            report.Describe(document);
            report.SetOptions(parser.isSet("no-graphs") ? 0 : roPrintGraphs);
            const QStringList problems = document.Print(&report, standard ? standard->Name() : QString());
            report.Finish(parser.value("report"));
            reportTo = QFileInfo(parser.value("report")).absoluteFilePath();
            // A report with a gap is not a finished report, even though the file was written.
            for (const QString& problem : problems)
                CliOutput::error(QStringLiteral("the report is incomplete: ") + problem);
            if (!problems.isEmpty()) rc = ExitDocument;
        } catch (const std::exception& e) {
            CliOutput::error(QStringLiteral("cannot write the report: ") + ErrorText(e));
            rc = ExitDocument;
        }
    }
    // Where things went, and the verdict, last.
    const int status = element->Result() ? element->Result()->Status() : 0;
    const QString verdict = VerdictKey(Assess(element).Certified());
    QStringList lines{QStringLiteral("result: %1").arg(verdict)};
    lines << (!savedTo.isEmpty()         ? QStringLiteral("test document: %1").arg(savedTo)
              : parser.isSet("save") ? QStringLiteral("test document: NOT SAVED (see above)")
                                     : QStringLiteral("test document: not saved (no --save)"));
    if (!reportTo.isEmpty()) lines << QStringLiteral("report: %1").arg(reportTo);
    QJsonObject done{{"event", "document"}, {"verdict", verdict}, {"status", status}, {"exitCode", rc}};
    if (!savedTo.isEmpty()) done.insert("document", savedTo);
    if (!reportTo.isEmpty()) done.insert("report", reportTo);
    out.emitEvent(done, lines.join('\n'));
    host().messages().onMessage = nullptr;
    if (parser.isSet("notify-command")) Notify(parser.value("notify-command"), done);
    return rc;
}

const CommandRegistration registration(
    {QStringLiteral("run"), QStringLiteral("one flow or occlusion test → test document and PDF report"),
     Run});

}  // namespace

}  // namespace tavra::app
