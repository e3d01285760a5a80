// `tavra report`: load a stored test document, re-judge it against a standard, save it again and
// print it into a PDF report.
#include "CTestElement.h"
#include "CliOutput.h"
#include "Command.h"
#include "ElementJson.h"
#include "RunFiles.h"

#include "tavra/Host.h"
#include "tavra/HostDocument.h"
#include "tavra/HostError.h"
#include "tavra/Judgement.h"
#include "tavra/Report.h"

#include <QCommandLineParser>
#include <QFile>
#include <QJsonObject>
#include <QTextStream>

#include <optional>

namespace tavra::app {

namespace {

// Why a file is plainly not a test document (a PDF, a CSV, ...), said before the XML reader
// would answer with a parser message; empty when it may be one.
QString NotATestDocument(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};  // the loader says why it cannot be read
    // The first 512 bytes decide. An empty file, or one with nothing but white space in that
    // stretch, also gets the "not a test document" message, because the scan runs off the end of
    // head.
    const QByteArray head = file.read(512);
    // A UTF-8 byte order mark is three bytes long and may stand before the XML. A file of mark,
    // newline and "<" moves i from 3 to 4, finds the "<" and passes; a PDF starts with "%" and is
    // turned away at i = 0.
    qsizetype i = head.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    // The cast to uchar keeps bytes from 0x80 up positive; where char is signed they would
    // otherwise turn into huge code points.
    while (i < head.size() && QChar::isSpace(static_cast<uchar>(head.at(i))))
        ++i;
    if (i < head.size() && head.at(i) == '<') return {};
    return QStringLiteral("%1 is not a test document (a test document is an XML file saved by tavra)")
        .arg(path);
}

// The document's verdict in the terminal's language.
QString OverallWord(HostDocument::Verdict verdict) {
    // There is no default label, so a compiler can warn when a verdict is added without a word.
    // Incomplete leaves the switch and takes the last return, as would a value outside the
    // enumeration.
    switch (verdict) {
        case HostDocument::Verdict::Passed:
            return Text("T2044::PASSED");
        case HostDocument::Verdict::Failed:
            return Text("T2045::FAILED");
        case HostDocument::Verdict::NotCertifiable:
            return Text("T2037::NOT CERTIFIABLE");
        case HostDocument::Verdict::Incomplete:
            break;
    }
    return Text("T2046::INCOMPLETE");
}

// Works in a fixed order: options, load, judging and events, save, PDF. The file name clashes are
// refused before anything is opened, and the save comes before the PDF, so a report that fails
// leaves the saved document in place.
int RunReport(const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Reads a stored test document; optionally re-judges its results against a limit standard,\n"
        "saves it again and prints it into a PDF report."));
    AddHelpOption(parser);
    parser.setApplicationDescription(parser.applicationDescription() + QStringLiteral("\n\n") +
                                     ExitCodeTable());
    parser.addPositionalArgument(QStringLiteral("DOC"), QStringLiteral("The test document (XML)."));
    const QCommandLineOption pdfOpt(
        QStringLiteral("pdf"), QStringLiteral("Print the report into this PDF file."), QStringLiteral("OUT"));
    const QCommandLineOption standardOpt(
        QStringLiteral("standard"),
        QStringLiteral(
            "Judge against the limit standard of this name (an element without one uses its first)."),
        QStringLiteral("NAME"));
    const QCommandLineOption evaluateOpt(
        QStringLiteral("evaluate"), QStringLiteral("Re-judge every stored result against the standard."));
    const QCommandLineOption saveOpt(QStringLiteral("save"),
                                     QStringLiteral("Write the document to this file."),
                                     QStringLiteral("OUT.xml"));
    const QCommandLineOption noGraphsOpt(QStringLiteral("no-graphs"), QStringLiteral("Print no graphs."));
    const QCommandLineOption jsonOpt(QStringLiteral("json"), QStringLiteral("One JSON object per line."));
    parser.addOptions({pdfOpt, standardOpt, evaluateOpt, saveOpt, noGraphsOpt, jsonOpt});

    QTextStream err(stderr);
    QTextStream out(stdout);
    // Returns the exit code, so that a check can print its message and leave in one statement. The
    // check on the standard name uses it too, after the document has been loaded.
    const auto usage = [&](const QString& message) {
        err << "tavra report: " << message << "\n";
        return ExitUsage;
    };
    if (!parser.parse(QStringList{QStringLiteral("tavra report")} + args)) return usage(parser.errorText());
    if (parser.isSet(QStringLiteral("help"))) {
        out << CommandHelp(parser, QStringLiteral("tavra report"));
        return ExitOk;
    }
    if (parser.positionalArguments().size() != 1) return usage(QStringLiteral("give exactly one document"));
    const QString path = parser.positionalArguments().first();
    // Only the PDF is kept off the other two files. --save may name the document that was read,
    // which is then saved in place.
    if (parser.isSet(saveOpt) && parser.isSet(pdfOpt) &&
        SameFile(parser.value(saveOpt), parser.value(pdfOpt)))
        return usage(QStringLiteral(
            "--save and --pdf name the same file: the report would be written over the document"));
    if (parser.isSet(pdfOpt) && SameFile(path, parser.value(pdfOpt)))
        return usage(QStringLiteral("--pdf names the document itself: the report would be written over it"));
    // Empty text means that no standard was asked for; the tests of standardName below depend on
    // that.
    const QString standardName = parser.value(standardOpt);
    const CliOutput output(parser.isSet(jsonOpt));
    output.routeMessages();

    HostDocument document;
    HostLog log;
    if (const QString why = NotATestDocument(path); !why.isEmpty()) {
        CliOutput::error(why);
        return ExitDocument;
    }
    try {
        document.Load(path, log);
    } catch (const std::exception& e) {
        CliOutput::error(QStringLiteral("cannot read the document: ") + ErrorText(e));
        return ExitDocument;
    }
    // A standard that no test has is a mistake in the command, not something to judge around.
    if (!standardName.isEmpty()) {
        // Collects the tests without the named standard, those with no limits at all included. If
        // one of three lacks it, a warning names that test and the command goes on; if all three
        // do, it is a usage error.
        QStringList lacking;
        for (const auto& element : document.Elements()) {
            const auto standards = element->Limits() ? element->Limits()->Standards() : nullptr;
            if (!standards || !standards->Find(0, standardName, {})) lacking << element->Info()->Name();
        }
        // The test for an empty document is needed: with no elements both sizes are 0 and would
        // compare as "all of them lack it".
        if (!document.Elements().isEmpty() && lacking.size() == document.Elements().size())
            return usage(QStringLiteral("no test in %1 has a limit standard \"%2\"").arg(path, standardName));
        if (!lacking.isEmpty())
            CliOutput::error(
                QStringLiteral("warning: without a limit standard \"%1\" (judged against their own): %2")
                    .arg(standardName, lacking.join(QStringLiteral(", "))));
    }
    for (const auto& entry : log.Entries())
        CliOutput::error(QStringLiteral("warning: ") + entry.text);

    // --standard without --evaluate shows the limits of that standard, judged for display only: the
    // stored verdicts, what --save writes and the exit code stay those of the stored judgement.
    int passed = 0, failed = 0, aborted = 0, unevaluated = 0, index = 0;
    for (const auto& element : document.Elements()) {
        ++index;
        // Chosen anew for each element, since each test carries its own limits. The same object
        // serves the re-judging, the description and the display verdict, so all three speak of
        // one standard.
        const auto standard = HostDocument::StandardFor(element, standardName);
        // Has to come before Assess() and DescribeElement(), so that the counts and the event are
        // taken after the new judgement. An element that is not a dravo::CTestElement is not
        // re-judged, even with --evaluate.
        if (parser.isSet(evaluateOpt)) {
            if (const auto own = std::dynamic_pointer_cast<dravo::CTestElement>(element))
                own->Reevaluate(standard);
        }
        const Verdict verdict = Assess(element).Certified();
        // Each comparison adds 0 or 1. The last counter takes whatever is none of the first three,
        // so every element is counted exactly once and a verdict added later would land there.
        passed += verdict == Verdict::Passed;
        failed += verdict == Verdict::Failed;
        aborted += verdict == Verdict::Aborted;
        unevaluated +=
            verdict != Verdict::Passed && verdict != Verdict::Failed && verdict != Verdict::Aborted;
        // DescribeElement() fills text as well as returning the event, so the display lines can be
        // appended only after it.
        QString text;
        QJsonObject event = DescribeElement(index, element, standard, text);
        const auto result = element->Result();
        // Adds the display verdict only where it says something new. If a result was judged
        // against A, --standard A adds nothing, while --standard B adds DisplayStandard and
        // DisplayVerdict. The counters were already raised from the stored judgement, so the
        // verdict shown here does not reach the totals.
        if (!parser.isSet(evaluateOpt) && !standardName.isEmpty() && result && standard &&
            standard->Name() != Assess(element).judged.standard) {
            const Verdict shown = Judge(result.get(), standard).verdict;
            event.insert("DisplayStandard", standard->Name());
            event.insert("DisplayVerdict", VerdictKey(shown));
            text += Text("T2042::\n   judged for display against \"%%1\": %%2; the stored verdict counts",
                         {standard->Name(), VerdictKey(shown)});
        }
        output.emitEvent(event, text);
    }
    // A test this program does not know counts, as one nobody judged.
    const int unknown = document.UnknownCount();
    for (const QString& name : document.UnknownNames())
        CliOutput::error(QStringLiteral("not judged: this program does not know the test \"%1\"").arg(name));
    unevaluated += unknown;
    const int count = static_cast<int>(document.Elements().size()) + unknown;
    output.emitEvent(
        QJsonObject{{"event", "document"},
                    {"elements", count},
                    {"unknown", unknown},
                    {"passed", passed},
                    {"failed", failed},
                    {"aborted", aborted},
                    {"unevaluated", unevaluated},
                    {"overall", HostDocument::VerdictName(document.Overall())}},
        Text(
            "T2043::%%1 test(s): %%2 passed, %%3 failed, %%4 aborted, %%5 not judged or not run; overall %%6",
            {QString::number(count), QString::number(passed), QString::number(failed),
             QString::number(aborted), QString::number(unevaluated), OverallWord(document.Overall())}));
    for (const QString& missing : document.Unidentified())
        if (document.Overall() == HostDocument::Verdict::NotCertifiable) CliOutput::error(missing);

    // Set when the document was saved but its archive record failed. The PDF is still printed, and
    // the failure shows in the exit code at the end.
    bool recordLost = false;
    // Declared outside the if so that the lock is held until the function returns, through the
    // printing of the PDF as well. It stays empty without --save.
    std::optional<TargetLock> lock;  // a run writing there keeps its document and partial copy
    if (parser.isSet(saveOpt)) {
        lock.emplace(parser.value(saveOpt));
        if (!lock->Take(parser.value(saveOpt), QStringLiteral("the document was not saved")))
            return ExitDocument;
        try {
            document.Save(parser.value(saveOpt));
        } catch (const std::exception& e) {
            CliOutput::error(QStringLiteral("cannot save the document: ") + ErrorText(e));
            return ExitDocument;
        }
        if (!RecordInArchive(document, parser.value(saveOpt))) recordLost = true;
    }
    if (parser.isSet(pdfOpt)) {
        try {
            DocumentPdf how;
            how.standard = standardName;
            how.graphs = !parser.isSet(noGraphsOpt);
            // Another standard's limits without --evaluate: shown, never certified.
            how.forDisplay = !standardName.isEmpty() && !parser.isSet(evaluateOpt);
            if (how.forDisplay) how.stamp = Text("T2050::FOR DISPLAY — NOT A CERTIFICATE");
            // There are two ways to fail: an exception when the report cannot be written, and a
            // list of problems when it was written with gaps. Both end in ExitDocument, the second
            // after every problem has been printed.
            const QStringList problems = PrintToPdf(document, parser.value(pdfOpt), how);
            // A report with a gap is not a finished report, even though the file was written.
            for (const QString& problem : problems)
                CliOutput::error(QStringLiteral("the report is incomplete: ") + problem);
            if (!problems.isEmpty()) return ExitDocument;
        } catch (const std::exception& e) {
            CliOutput::error(QStringLiteral("cannot write the report: ") + ErrorText(e));
            return ExitDocument;
        }
    }
    // The one table of exit codes: 0 only when every test passed.
    if (recordLost) return ExitDocument;
    // The whole || chain is the condition of the ?:. Two passed tests and one aborted make the sum
    // 1 and give ExitFailure. A document without tests fails through count == 0, and one whose
    // tests all passed still fails if its overall verdict is, say, NotCertifiable.
    return failed + aborted + unevaluated > 0 || count == 0 ||
                   document.Overall() != HostDocument::Verdict::Passed
               ? ExitFailure
               : ExitOk;
}

// Makes RunReport reachable under the word "report"; built during static initialisation, before
// main() runs.
const CommandRegistration reportCommand({QStringLiteral("report"),
                                         QStringLiteral("re-judge, re-save and print a stored test document"),
                                         RunReport});

}  // namespace

}  // namespace tavra::app
