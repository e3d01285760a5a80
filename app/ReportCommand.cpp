// `tavra report`: load a stored test document, re-judge it against a standard, save it again and
// print it into a PDF report.
#include "CTestElement.h"
#include "CliOutput.h"
#include "Command.h"
#include "ElementJson.h"

#include "tavra/Host.h"
#include "tavra/HostDocument.h"
#include "tavra/HostError.h"
#include "tavra/Report.h"

#include <QCommandLineParser>
#include <QFile>
#include <QJsonObject>
#include <QTextStream>

namespace tavra::app {

namespace {

// A stored status as the report prints it.
QString VerdictText(int status) {
    static const char* const verdicts[] = {"T1710::not evaluated", "T1711::PASSED", "T1712::FAILED",
                                           "T1713::ABORTED"};
    return GetText(QStringLiteral("Tavra"), QLatin1String(verdicts[status >= 0 && status <= 3 ? status : 0]));
}

QString ErrorText(const std::exception& e) {
    if (const auto* h = dynamic_cast<const HostError*>(&e)) return h->detail();
    return QString::fromUtf8(e.what());
}

// Why a file is plainly not a test document (a PDF, a CSV, ...), said before the XML reader
// would answer with a parser message; empty when it may be one.
QString NotATestDocument(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};  // the loader says why it cannot be read
    const QByteArray head = file.read(512);
    qsizetype i = head.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (i < head.size() && QChar::isSpace(static_cast<uchar>(head.at(i))))
        ++i;
    if (i < head.size() && head.at(i) == '<') return {};
    return QStringLiteral("%1 is not a test document (a test document is an XML file saved by tavra)")
        .arg(path);
}

int Run(const QStringList& args) {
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
        QStringList lacking;
        for (const auto& element : document.Elements()) {
            const auto standards = element->Limits() ? element->Limits()->Standards() : nullptr;
            if (!standards || !standards->Find(0, standardName, {})) lacking << element->Info()->Name();
        }
        if (!document.Elements().isEmpty() && lacking.size() == document.Elements().size())
            return usage(QStringLiteral("no test in %1 has a limit standard \"%2\"").arg(path, standardName));
        if (!lacking.isEmpty())
            CliOutput::error(
                QStringLiteral("warning: without a limit standard \"%1\" (judged against their own): %2")
                    .arg(standardName, lacking.join(QStringLiteral(", "))));
    }
    for (const auto& entry : log.Entries())
        CliOutput::error(QStringLiteral("warning: ") + entry.text);

    // --standard without --evaluate judges a second copy for display only: the stored verdicts,
    // and what --save writes, stay as they are; rows and overall result come from that one judgement.
    const bool displayOnly = !standardName.isEmpty() && !parser.isSet(evaluateOpt);
    HostDocument judged;
    if (displayOnly) {
        HostLog ignored;
        try {
            judged.Load(path, ignored);
        } catch (const std::exception& e) {
            CliOutput::error(QStringLiteral("cannot read the document: ") + ErrorText(e));
            return ExitDocument;
        }
    }
    HostDocument& shown = displayOnly ? judged : document;
    const QList<std::shared_ptr<ITestElement>> stored = document.Elements();

    int passed = 0, failed = 0, aborted = 0, unevaluated = 0, index = 0;
    for (const auto& element : shown.Elements()) {
        ++index;
        const auto standard = HostDocument::StandardFor(element, standardName);
        if (parser.isSet(evaluateOpt) || displayOnly) {
            if (const auto own = std::dynamic_pointer_cast<dravo::CTestElement>(element))
                own->Reevaluate(standard);
        }
        const int status = element->Result() ? element->Result()->Status() : 0;
        passed += status == 1;
        failed += status == 2;
        aborted += status == 3;
        unevaluated += status == 0 || status > 3;
        QString text;
        QJsonObject event = DescribeElement(index, element, standard, text);
        if (displayOnly && index <= stored.size()) {
            const auto result = stored.at(index - 1)->Result();
            const int storedStatus = result ? result->Status() : 0;
            const QString storedStandard = result ? result->JudgedStandard() : QString();
            event.insert("StoredStatus", storedStatus);
            event.insert("StoredStandard",
                         storedStandard.isEmpty() ? QJsonValue() : QJsonValue(storedStandard));
            const QString judgedStandard =
                element->Result() ? element->Result()->JudgedStandard() : QString();
            if (storedStatus != status || storedStandard != judgedStandard) {
                const QString note =
                    GetText(QStringLiteral("Tavra"),
                            // clang-format off
                    QStringLiteral("T1732::Judged for this report against limit standard \"%%1\"; the stored verdict is %%2, limit standard %%3."),
                            // clang-format on
                            {judgedStandard, VerdictText(storedStatus),
                             storedStandard.isEmpty()
                                 ? GetText(QStringLiteral("Tavra"), QStringLiteral("T1734::not recorded"))
                                 : QStringLiteral("\"%1\"").arg(storedStandard)});
                text += QLatin1Char('\n') + QStringLiteral("   ") + note;
                shown.printNotes.insert(element->ID(), note);
            }
        }
        output.emitEvent(event, text);
    }
    const int count = static_cast<int>(shown.Elements().size());
    output.emitEvent(
        QJsonObject{{"event", "document"},
                    {"elements", count},
                    {"passed", passed},
                    {"failed", failed},
                    {"aborted", aborted},
                    {"unevaluated", unevaluated},
                    {"overall", HostDocument::VerdictName(shown.Overall())}},
        QStringLiteral("%1 test(s): %2 passed, %3 failed, %4 aborted, %5 not evaluated; overall %6")
            .arg(count)
            .arg(passed)
            .arg(failed)
            .arg(aborted)
            .arg(unevaluated)
            .arg(HostDocument::VerdictName(shown.Overall())));

    if (parser.isSet(saveOpt)) {
        try {
            document.Save(parser.value(saveOpt));
        } catch (const std::exception& e) {
            CliOutput::error(QStringLiteral("cannot save the document: ") + ErrorText(e));
            return ExitDocument;
        }
        RecordInArchive(document, parser.value(saveOpt));
    }
    if (parser.isSet(pdfOpt)) {
        try {
            Report report;
            report.SetTitle(document.title);
            report.SetTestDate(document.created);
            report.SetOptions(parser.isSet(noGraphsOpt) ? 0 : roPrintGraphs);
            const QStringList problems = shown.Print(&report, standardName);
            report.Finish(parser.value(pdfOpt));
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
    return failed + aborted + unevaluated > 0 || count == 0 ? ExitFailure : ExitOk;
}

const CommandRegistration registration({QStringLiteral("report"),
                                        QStringLiteral("re-judge, re-save and print a stored test document"),
                                        Run});

}  // namespace

}  // namespace tavra::app
