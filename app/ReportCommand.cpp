// `tavra report`: load a stored test document, re-judge it against a standard, save it again and
// print it into a PDF report.
#include "CDynamicArray.h"
#include "CMeasurement.h"
#include "COcclResult.h"
#include "COcclResultColl.h"
#include "CResultFlow.h"
#include "CResultOcclusion.h"
#include "CTestElement.h"
#include "CliOutput.h"
#include "Command.h"

#include "tavra/Host.h"
#include "tavra/HostDocument.h"
#include "tavra/HostError.h"
#include "tavra/Platform.h"
#include "tavra/Report.h"

#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonObject>
#include <QTextStream>

#include <cmath>

namespace tavra::app {

namespace {

QJsonValue Number(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return QJsonValue::Null;
    // A single-precision value as its shortest decimal text reads it, not as its binary widening.
    if (value.typeId() == QMetaType::Float) return Number(ValueToText(value.toFloat()).toDouble());
    bool ok = false;
    const double v = value.toDouble(&ok);
    return ok && std::isfinite(v) ? QJsonValue(v) : QJsonValue::Null;
}

QString StatusName(int status) {
    switch (status) {
        case 1:
            return QStringLiteral("passed");
        case 2:
            return QStringLiteral("FAILED");
        case 3:
            return QStringLiteral("aborted");
        default:
            return QStringLiteral("not evaluated");
    }
}

QString ErrorText(const std::exception& e) {
    if (const auto* h = dynamic_cast<const HostError*>(&e)) return h->detail();
    return QString::fromUtf8(e.what());
}

// One element as a JSON event and as lines for a reader.
QJsonObject DescribeElement(int index, const std::shared_ptr<ITestElement>& element,
                            const std::shared_ptr<ILimitStandard>& standard, QString& text) {
    const auto result = element->Result();
    const int status = result ? result->Status() : 0;
    QJsonObject event{{"event", "element"},
                      {"index", index},
                      {"TestID", element->TestID()},
                      {"Name", element->Info()->Name()},
                      {"Status", status},
                      {"MTIID", result ? result->MTIID() : 0}};
    text = QStringLiteral("%1. %2 (test %3): %4")
               .arg(index)
               .arg(element->Info()->Name())
               .arg(element->TestID())
               .arg(StatusName(status));
    if (standard) text += QStringLiteral(", standard \"%1\"").arg(standard->Name());

    QJsonValue samples = QJsonValue::Null;
    if (const auto flow = std::dynamic_pointer_cast<dravo::CResultFlow>(result)) {
        if (flow->FlowData()) samples = flow->FlowData()->Count();
    }
    event.insert("Samples", samples);

    QJsonArray measurements;
    const int n = result ? result->MeasurementCount() : 0;
    for (int i = 1; i <= n; ++i) {
        const auto m = result->Measurement(i);
        if (!m) continue;
        const auto m2 = std::dynamic_pointer_cast<IMeasurement2>(m);
        const auto cm = std::dynamic_pointer_cast<dravo::CMeasurement>(m);
        QJsonObject o{
            {"Key", m->Key()},
            {"Value", Number(m->Value())},
            {"Unit", m->Unit()},
            {"Status", m->Status()},
            {"Preset", Number(m->PresetValue())},
            {"ErrorPercent", cm ? Number(QVariant(cm->ErrorPercent())) : QJsonValue::Null},
            {"Upper", m2 ? Number(m2->GetLimitValue(standard, lkUpper, mvfRelative)) : QJsonValue::Null},
            {"Lower", m2 ? Number(m2->GetLimitValue(standard, lkLower, mvfRelative)) : QJsonValue::Null}};
        measurements.append(o);
        QString line = QStringLiteral("   %1 %2").arg(m->Key(), m->Description());
        if (m2) {
            const QString value = m2->GetResultValue(mvfText | mvfUnit).toString().trimmed();
            line += QStringLiteral(": %1").arg(value.isEmpty() ? QStringLiteral("-") : value);
            const QString lower =
                m2->GetLimitValue(standard, lkLower, mvfRelative | mvfText | mvfUnit).toString();
            const QString upper =
                m2->GetLimitValue(standard, lkUpper, mvfRelative | mvfText | mvfUnit).toString();
            if (!lower.isEmpty() || !upper.isEmpty())
                line += QStringLiteral("  [%1 .. %2]")
                            .arg(lower.isEmpty() ? QStringLiteral("-") : lower,
                                 upper.isEmpty() ? QStringLiteral("-") : upper);
        }
        if (m->Status() == 2) line += QStringLiteral("  FAILED");
        text += QLatin1Char('\n') + line;
    }
    event.insert("Measurements", measurements);

    if (element->TestID() == 200) {
        QJsonArray tests;
        if (const auto occl = std::dynamic_pointer_cast<dravo::CResultOcclusion>(result)) {
            if (const auto coll = occl->PerformedTests()) {
                for (const auto& t : coll->NewEnum()) {
                    QJsonObject o{{"TestNO", t->TestNo()}};
                    for (const char* key : {"ALPR", "ALTI", "BOLU", "STPR"}) {
                        const auto m = t->Item(QLatin1String(key));
                        o.insert(QLatin1String(key), m ? Number(m->RawValue()) : QJsonValue::Null);
                    }
                    tests.append(o);
                }
            }
        }
        event.insert("Tests", tests);
    }
    return event;
}

int Run(const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Reads a stored test document; optionally re-judges its results against a limit standard,\n"
        "saves it again and prints it into a PDF report."));
    parser.addHelpOption();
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
        out << parser.helpText();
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
