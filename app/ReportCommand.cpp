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
#include <QJsonObject>
#include <QTextStream>

namespace tavra::app {

namespace {

QString ErrorText(const std::exception& e) {
    if (const auto* h = dynamic_cast<const HostError*>(&e)) return h->detail();
    return QString::fromUtf8(e.what());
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
    try {
        document.Load(path, log);
    } catch (const std::exception& e) {
        CliOutput::error(QStringLiteral("cannot read the document: ") + ErrorText(e));
        return ExitDocument;
    }
    for (const auto& entry : log.Entries())
        CliOutput::error(QStringLiteral("warning: ") + entry.text);

    int passed = 0, failed = 0, aborted = 0, unevaluated = 0, index = 0;
    for (const auto& element : document.Elements()) {
        ++index;
        const auto standard = HostDocument::StandardFor(element, standardName);
        if (!standardName.isEmpty() && standard && standard->Name() != standardName) {
            CliOutput::error(
                QStringLiteral("warning: %1 has no standard \"%2\"; its first standard \"%3\" is used")
                    .arg(element->Info()->Name(), standardName, standard->Name()));
        }
        if (parser.isSet(evaluateOpt)) {
            if (const auto own = std::dynamic_pointer_cast<dravo::CTestElement>(element))
                own->Reevaluate(standard);
        }
        const int status = element->Result() ? element->Result()->Status() : 0;
        passed += status == 1;
        failed += status == 2;
        aborted += status == 3;
        unevaluated += status == 0 || status > 3;
        QString text;
        const QJsonObject event = DescribeElement(index, element, standard, text);
        output.emitEvent(event, text);
    }
    const int count = static_cast<int>(document.Elements().size());
    output.emitEvent(QJsonObject{{"event", "document"},
                                 {"elements", count},
                                 {"passed", passed},
                                 {"failed", failed},
                                 {"aborted", aborted},
                                 {"unevaluated", unevaluated}},
                     QStringLiteral("%1 test(s): %2 passed, %3 failed, %4 aborted, %5 not evaluated")
                         .arg(count)
                         .arg(passed)
                         .arg(failed)
                         .arg(aborted)
                         .arg(unevaluated));

    if (parser.isSet(saveOpt)) {
        try {
            document.Save(parser.value(saveOpt));
        } catch (const std::exception& e) {
            CliOutput::error(QStringLiteral("cannot save the document: ") + ErrorText(e));
            return ExitDocument;
        }
    }
    if (parser.isSet(pdfOpt)) {
        try {
            Report report;
            report.SetTitle(document.title);
            report.SetTestDate(document.created);
            report.SetOptions(parser.isSet(noGraphsOpt) ? 0 : roPrintGraphs);
            document.Print(&report, standardName);
            report.Finish(parser.value(pdfOpt));
        } catch (const std::exception& e) {
            CliOutput::error(QStringLiteral("cannot write the report: ") + ErrorText(e));
            return ExitDocument;
        }
    }
    return parser.isSet(evaluateOpt) && failed > 0 ? ExitFailure : ExitOk;
}

const CommandRegistration registration({QStringLiteral("report"),
                                        QStringLiteral("re-judge, re-save and print a stored test document"),
                                        Run});

}  // namespace

}  // namespace tavra::app
