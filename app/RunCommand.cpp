// `tavra run`: one flow or occlusion test on a real or simulated analyser, through the plug-in's
// test guide window, operated as a technician would; the result goes into a test document and a
// PDF report.
#include "AnalyserOptions.h"
#include "Archive.h"
#include "CConfigFlow.h"
#include "CConfigOcclusion.h"
#include "CLimitData.h"
#include "CTestElement.h"
#include "CliOutput.h"
#include "Command.h"
#include "DocumentRun.h"
#include "ElementJson.h"
#include "Recovery.h"
#include "RunFiles.h"
#include "TestRun.h"

#include "tavra/Calibrations.h"
#include "tavra/Host.h"
#include "tavra/HostDocument.h"
#include "tavra/HostError.h"
#include "tavra/Judgement.h"
#include "tavra/StoredTime.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryFile>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <optional>

namespace tavra::app {

namespace {

// Says on stderr when the configuration took another value than the one asked for.
void ReportClamped(const char* what, double asked, double taken, const QString& unit) {
    // The tolerance is relative, with a floor of 1e-6 for values below 1, because some settings
    // are stored as float: 0.1 read back from a float differs by about 1.5e-9 and must not be
    // reported. An asked 2.5 taken as 3 differs by 0.5 and prints "raised to 3 s".
    if (std::fabs(asked - taken) < 1e-6 * std::max(1.0, std::fabs(asked))) return;
    CliOutput::error(
        QStringLiteral("%1 %2 to %3%4")
            .arg(QLatin1String(what), taken > asked ? QStringLiteral("raised") : QStringLiteral("lowered"))
            .arg(taken)
            .arg(unit.isEmpty() ? QString() : " " + unit));
}

// The configuration and limits of the first element of that kind in a stored document.
bool TakeConfiguration(const QString& path, dravo::CTestElement& element) {
    HostDocument source;
    HostLog log;
    try {
        source.Load(path, log);
    } catch (const std::exception& e) {
        CliOutput::error(QStringLiteral("cannot read the configuration: ") + ErrorText(e));
        return false;
    }
    for (const auto& e : source.Elements()) {
        // The first element with the same TestID wins; later ones of that kind are not looked at.
        if (e->TestID() != element.TestID()) continue;
        // A clone, because source is local to this function and its elements should not share a
        // configuration with the new test.
        element.Base()->SetConfiguration(e->Configuration()->Clone());
        if (auto limits = std::dynamic_pointer_cast<dravo::CLimitData>(element.Limits()))
            limits->CopyFrom(e->Limits().get());
        // Comes after both the configuration and the limits have been replaced, just as
        // RunTestDocument calls it after creating the default standard.
        element.UpdateReferences();
        return true;
    }
    CliOutput::error(QStringLiteral("%1 holds no %2 test").arg(path, element.KindName()));
    return false;
}

// `tavra run --resume FILE.partial --save FILE`: what a killed run measured becomes its document.
int Resume(const QCommandLineParser& parser) {
    // The order guards the measurements: check the target, lock it, compare it with the partial
    // copy, load, save, and only then remove the copy. Every return before the removal leaves the
    // partial file where it was.
    const QString partial = parser.value("resume");
    if (!parser.isSet("save")) {
        CliOutput::error(QStringLiteral("--resume needs --save FILE: where the document goes"));
        return ExitUsage;
    }
    const QString target = parser.value("save");
    if (!CheckWritable(QStringLiteral("--save"), target)) return ExitDocument;
    // Taken before the target is examined and held until return, so the comparisons and the save
    // fall under one lock.
    TargetLock lock(target);
    if (!lock.Take(target)) return ExitDocument;
    if (SavedAfter(partial, target)) {
        CliOutput::error(QStringLiteral("%1 was saved after %2 and is the same document: it already holds "
                                        "everything the partial copy does, and was left as it is")
                             .arg(target, partial));
        return ExitDocument;
    }
    HostDocument document;
    HostLog log;
    try {
        document.Load(partial, log);
    } catch (const std::exception& e) {
        CliOutput::error(ErrorText(e));
        return ExitDocument;
    }
    // Only over the document the copy was made for: another pump's finished document would be
    // replaced by this one's measurements.
    const bool ownPath = QFileInfo(partial).absoluteFilePath() ==
                         QFileInfo(target + QStringLiteral(".partial")).absoluteFilePath();
    if (!ownPath && QFileInfo::exists(target)) {
        HostDocument there;
        HostLog ignored;
        // Stays false when the existing target cannot be loaded: the empty catch leaves it alone,
        // and the unreadable file is refused like a foreign document instead of being replaced.
        bool same = false;
        try {
            there.Load(QFileInfo(target).absoluteFilePath(), ignored);
            // Both conditions are needed: the identity has to match, and the pump details must not
            // point to another pump.
            same = there.identity == document.identity && !archive::OtherPump(there.device, document.device);
        } catch (const std::exception&) {
        }
        if (!same) {
            CliOutput::error(
                QStringLiteral("%1 is another document than the one %2 was written for: it was left "
                               "as it is; give --save a new file")
                    .arg(target, partial));
            return ExitDocument;
        }
    }
    // A failed archive record does not undo the save. The events are still printed, and rc is
    // changed only after the loop.
    bool recorded = true;
    try {
        document.Save(target);
        recorded = RecordInArchive(document, target);
    } catch (const std::exception& e) {
        CliOutput::error(ErrorText(e));
        return ExitDocument;
    }
    // The partial copy stays when it is not the one this document was made from.
    if (ownPath) QFile::remove(partial);
    const CliOutput out(parser.isSet("json"));
    int rc = ExitOk;
    int n = 0;
    for (const auto& element : document.Elements()) {
        QString text;
        out.emitEvent(DescribeElement(++n, element, HostDocument::StandardFor(element, {}), text), text);
        // One test that is not passed is enough for ExitFailure, so resuming a run whose test ends
        // up as aborted reports failure although the document was saved.
        if (Assess(element).Certified() != Verdict::Passed) rc = ExitFailure;
    }
    // Placed after the loop so that the lost archive record overrides a verdict's ExitFailure.
    if (!recorded) rc = ExitDocument;
    const QString savedTo = QFileInfo(target).absoluteFilePath();
    out.emitEvent(QJsonObject{{"event", "document"}, {"document", savedTo}, {"exitCode", rc}},
                  QStringLiteral("test document: %1").arg(savedTo));
    return rc;
}

// Splits into three: --resume goes to Resume(), document names go to RunDocuments(), and a single
// kind word is handled here. For that last case the options and target files are checked first,
// then the element is built and configured, then RunElement() measures and EndRun() closes the
// run.
int RunTestDocument(const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Runs one flow or occlusion test through the test guide window, pressing its buttons as a\n"
        "technician would, and stores the result in a test document and a PDF report.\n\n"
        "Options given here override those of --config. --max-seconds and Ctrl-C stop the test and keep\n"
        "what was measured as aborted.\n\n"
        "tavra run DOC.xml [DOC2.xml] performs every test of a document that has no result yet, in its\n"
        "order, with the configuration and limits it holds (as Perform all in the window), saves the\n"
        "document in place and prints its report beside it (DOC.pdf). Two pumps at once: given two\n"
        "documents, a two-channel analyser tests the first pump on channel 1 and the second on channel\n"
        "2 at the same time; every line and JSON event says its channel and document, Ctrl-C stops\n"
        "both (each saved as aborted), and the exit code is the higher of the two. A template copied\n"
        "for a pump runs this way without the window."));
    AddHelpOption(parser);
    parser.setApplicationDescription(parser.applicationDescription() + QStringLiteral("\n\n") +
                                     ExitCodeTable());
    parser.addPositionalArgument(
        QStringLiteral("flow|occlusion"),
        QStringLiteral("The kind of test; or one or two test documents (DOC.xml [DOC2.xml])."),
        QStringLiteral("flow|occlusion | DOC.xml [DOC2.xml]"));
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
         "When the run ends, run CMD (no shell: words separated by spaces, a word with spaces in double "
         "quotes) with "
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
    // A value of nothing but spaces splits into no words. It is refused here, because the command
    // is otherwise not needed until the run is over.
    if (parser.isSet("notify-command") && QProcess::splitCommand(parser.value("notify-command")).isEmpty()) {
        CliOutput::error(QStringLiteral("--notify-command needs a command"));
        return ExitUsage;
    }
    if (parser.isSet("help")) {
        QTextStream(stdout) << CommandHelp(parser, QStringLiteral("tavra run"));
        return ExitOk;
    }
    // Comes before the positional arguments are read, so a test kind given along with --resume is
    // not looked at.
    if (parser.isSet("resume")) return Resume(parser);
    const QStringList positional = parser.positionalArguments();
    // Documents: files, or names of the kind (a misspelt test kind is neither).
    const auto isDocument = [](const QString& arg) {
        return QFileInfo::exists(arg) || arg.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive);
    };
    // all_of is true for an empty list, so without the first test a bare "tavra run" would go to
    // RunDocuments() with no documents.
    if (!positional.isEmpty() && std::all_of(positional.begin(), positional.end(), isDocument))
        return RunDocuments(parser, positional);
    if (positional.size() != 1 ||
        (positional.first() != QLatin1String("flow") && positional.first() != QLatin1String("occlusion"))) {
        CliOutput::error(QStringLiteral("run: which test? flow or occlusion, or a test document"));
        return ExitUsage;
    }
    const QString kindName = positional.first();
    const bool flow = kindName == QLatin1String("flow");
    // Shared by all the number options and by the plan, and tested once after them, so one wrong
    // option does not keep the others from being read.
    bool bad = false;
    constexpr double kDay = 86400;
    // Each result is an optional: unset means the option was not given and the configuration keeps
    // its value. --rate 0 is set, so it does override.
    const auto rate = NumberOption(parser, "rate", 0, 10000, "ml/h", bad);
    const auto backPressure = NumberOption(parser, "back-pressure", -10000, 10000, "", bad);
    const auto interval = NumberOption(parser, "interval", 1, 999, "s", bad);
    const auto testTime = NumberOption(parser, "test-time", 1, 100 * kDay, "s", bad);
    const auto delay = NumberOption(parser, "delay", 0, 100 * kDay, "s", bad);
    const auto unit = NumberOption(parser, "unit", 1, 8, "", bad);
    const auto reverseDelay = NumberOption(parser, "reverse-delay", 0, 999, "s", bad);
    RunPlan plan;
    if (!PlanFromOptions(parser, plan)) bad = true;
    if (bad) return ExitUsage;
    // The range check lets fractions through: 2.5 lies between 1 and 8, and the cast to int
    // further down would quietly make it 2.
    if (unit && *unit != std::floor(*unit)) {
        CliOutput::error(QStringLiteral("--unit must be a pressure unit code from 1 to 8"));
        return ExitUsage;
    }
    // Where the results go is checked before the analyser is touched: a test is never run into a
    // file that cannot take it.
    if (parser.isSet("save") && parser.isSet("report") &&
        SameFile(parser.value("save"), parser.value("report"))) {
        CliOutput::error(
            QStringLiteral("--save and --report name the same file %1: the report would be written over "
                           "the test document")
                .arg(parser.value("save")));
        return ExitUsage;
    }
    if (parser.isSet("save") && !CheckWritable(QStringLiteral("--save"), parser.value("save")))
        return ExitDocument;
    if (parser.isSet("report") && !CheckWritable(QStringLiteral("--report"), parser.value("report")))
        return ExitDocument;
    // Outlives the block below so that the target stays locked for the whole run, through the
    // final save.
    std::optional<TargetLock> lock;
    if (parser.isSet("save")) {
        lock.emplace(parser.value("save"));
        if (!lock->Take(parser.value("save"))) return ExitDocument;
        // Looked at only once the lock is held, and before StartPartial() writes to that same
        // name: a copy left by a killed run may be the only record of its measurements.
        if (RefuseLeftPartial(parser.value("save"))) return ExitDocument;
    }
    const int port = ApplyAnalyserOptions(parser);
    // Set either way, not just when the option is present, so the setting always follows this
    // command line.
    CalibrationBook::SetRequired(parser.isSet("require-calibration"));
    if (port == 0) return ExitUsage;

    HostDocument document;
    const auto plugIn = document.PlugIn(QStringLiteral("Dravo"));
    std::shared_ptr<ITestElement> element;
    // The plug-in knows its kinds by their words.
    IgnoreErrors([&] {
        // A missing plug-in, an unknown kind or an exception thrown in here all leave element
        // null. The single check of own below catches each case, and also an element of another
        // class.
        const auto kind = plugIn ? plugIn->Tests()->FindByKindName(kindName) : nullptr;
        element = kind ? plugIn->CreateTest(kind->TestID()) : nullptr;
    });
    const auto own = std::dynamic_pointer_cast<dravo::CTestElement>(element);
    if (!own) {
        CliOutput::error(QStringLiteral("the test plug-in could not be loaded"));
        return ExitFailure;
    }
    if (parser.isSet("config")) {
        if (!TakeConfiguration(parser.value("config"), *own)) return ExitDocument;
    } else {
        // A test is always judged against a standard: the default limits of its kind.
        element->Limits()->CreateStandard(QStringLiteral("Default"),
                                          GetText({}, QStringLiteral("T2205::Default limits")));
        element->UpdateReferences();
    }
    // Options given on the command line override what the configuration document holds.
    if (flow) {
        // The kind word decides the configuration class: "flow" gives CConfigFlow, and the else
        // branch takes everything else as occlusion. A further kind would need a branch of its
        // own.
        auto c = std::dynamic_pointer_cast<dravo::CConfigFlow>(element->Configuration());
        if (rate) {
            c->SetFlowRate(static_cast<float>(*rate));
            // The value is read back from the configuration instead of taken from the option, so
            // the message tells what the test will really use.
            ReportClamped("flow rate", *rate, c->FlowRate(), "ml/h");
        }
        if (backPressure) {
            c->SetBackPressure(static_cast<float>(*backPressure));
            ReportClamped("back pressure", *backPressure, c->BackPressure(), "");
        }
        if (interval) {
            // The configuration holds whole seconds; lround rounds halves away from zero, so 2.5
            // is passed on as 3. ReportClamped then compares with the unrounded option, and the
            // rounding is reported too.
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
        // The editor's range: a document holding more would be refused when read again.
        if (rate) {
            // Clamped here, before the setter, while ReportClamped still gets the value as typed;
            // a rate outside the range is therefore reported and not silently changed.
            c->SetFlowRate(static_cast<float>(std::clamp(*rate, dravo::CConfigOcclusion::kMinFlowRate,
                                                         dravo::CConfigOcclusion::kMaxFlowRate)));
            ReportClamped("flow rate", *rate, c->FlowRate(), "ml/h");
        }
        // Only switches the setting on. Without the option a reversing pump from the --config
        // document stays reversing.
        if (parser.isSet("reversing")) c->SetReversingPump(true);
        if (reverseDelay) c->SetReverseDelay(static_cast<int>(std::lround(*reverseDelay)));
        if (unit) c->SetPressureUnit(static_cast<int>(*unit));
    }
    // Searched after the limits are in place, so the name can be one from the --config document
    // or, without it, the default standard created above. An unknown name ends the command before
    // anything is measured.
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
    document.created = StoredTimeNow();
    // Filled by position: manufacturer, model, serial number, asset number. Options not given
    // become empty text.
    document.device = {parser.value("pump-manufacturer"), parser.value("pump-model"),
                       parser.value("pump-serial"), parser.value("pump-asset")};
    // Has to happen before StartPartial(), which is handed the document and could not otherwise
    // include the test.
    document.AddElement(element);
    WarnUnidentified(document, QStringLiteral("the test"));

    const CliOutput out(parser.isSet("json"));
    out.routeMessages();
    // Installed after the last option check and before the measurement, so that Ctrl-C can stop
    // the test and what was measured is kept.
    InstallInterruptHandler();
    if (parser.isSet("save")) {
        // Without --save the path stays empty and no partial copy is started. The same path goes
        // into RunEnd after the test.
        plan.partialPath = parser.value("save") + QStringLiteral(".partial");
        if (!StartPartial(document, plan.partialPath, parser.value("save"))) {
            // The message handler is cleared on this early way out just as at the normal end,
            // because out goes away when the function returns.
            host().messages().onMessage = nullptr;
            return ExitDocument;
        }
    }
    int rc = RunElement(document, element, plan, out);
    ExplainOutcome(rc, *own, port, out);

    QString text;
    // A standard chosen with --standard wins; otherwise the element's own is looked up. This one
    // choice feeds both the element event and the name given to the report, so the two agree.
    const auto standard = document.Setup()->SelectedStandard() ? document.Setup()->SelectedStandard()
                                                               : HostDocument::StandardFor(element, {});
    out.emitEvent(DescribeElement(1, element, standard, text), text);

    RunEnd end;
    end.save = parser.value("save");
    end.partial = plan.partialPath;
    end.report = parser.value("report");
    end.standard = standard ? standard->Name() : QString();
    end.graphs = !parser.isSet("no-graphs");
    // Without a result the status is 0. EndRun() also gets a separate flag telling whether there
    // is a result, so that it need not rely on the number.
    const int status = element->Result() ? element->Result()->Status() : 0;
    // The closing event is kept because it is also what the --notify-command program receives on
    // its standard input.
    const QJsonObject done =
        EndRun(document, end, element->Result() != nullptr, out, QJsonObject{{"status", status}}, rc);
    host().messages().onMessage = nullptr;
    // Comes last, after EndRun() has closed the run. Nothing is read back from Send(), so a
    // command that fails cannot change rc.
    if (parser.isSet("notify-command")) Notifier(parser.value("notify-command")).Send(done);
    return rc;
}

// Ties the word "run" to RunTestDocument; built during static initialisation, and the only use of
// that function here.
const CommandRegistration runCommand(
    {QStringLiteral("run"), QStringLiteral("one flow or occlusion test → test document and PDF report"),
     RunTestDocument});

}  // namespace

}  // namespace tavra::app
