// `tavra trumpet`: trumpet-curve analysis of flow samples from a CSV file, computed by the graph
// library exactly as a flow test computes it live.
#include "CDynamicArray.h"
#include "CObservationWindow.h"
#include "CResultFlow.h"
#include "CTestFlow.h"
#include "CTrumpetCurve.h"
#include "CTrumpetCurveSetting.h"
#include "Command.h"
#include "MGraphUtils.h"
#include "tavra/HostDocument.h"
#include "tavra/HostError.h"
#include "tavra/HostLog.h"
#include "tavra/Platform.h"

#include <QCommandLineParser>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

#include <cmath>
#include <limits>
#include <optional>

namespace tavra::app {

namespace {

// What is kept of one observation window for the three output formats. The extremes and the flag
// are independent: a window can have extremes and still not be filled. JSON and CSV then print
// both, while the text table shows a dash.
struct WindowResult {
    std::int32_t length = 0;
    std::int32_t count = 0;
    std::optional<float> min, max;  // none for a window of no samples
    bool filled = false;
};

// Matches the exact lower-case word, so "Flow" gives none and the caller turns that into a usage
// error.
std::optional<dravo::ETCSource> SourceFromText(const QString& text) {
    if (text == QLatin1String("flow")) return dravo::etsInstantFlow;
    if (text == QLatin1String("volume")) return dravo::etsDeliveredVolume;
    return std::nullopt;
}

// Serves both --unit and --range-unit. The match is case-sensitive ("dT", not "dt"), and none is
// left to the caller to report under the right option name.
std::optional<dravo::ETCTimeUnit> UnitFromText(const QString& text) {
    if (text == QLatin1String("dT")) return dravo::etu_dT;
    if (text == QLatin1String("minutes")) return dravo::etu_Minutes;
    if (text == QLatin1String("hh:mm")) return dravo::etu_HHMM;
    return std::nullopt;
}

// How ReadSamples failed: a line that could be read more than one way is the user's to fix in the
// file (a usage error); a cell that is no number at all is bad data.
enum class ReadFailure { None, Unreadable, Ambiguous };

// A tab would be invisible inside quotes in an error message, so it is spelled out.
QString SeparatorName(QChar separator) {
    return separator == u'\t' ? QStringLiteral("tab") : QStringLiteral("'%1'").arg(separator);
}

// One value per line, or the last column of a line. Lines starting with "#" are comments. The
// first other line decides the separator for the whole file (tab, else ";", else ",", else one
// column) and the number of columns; beside a tab or ";" a value may have a decimal comma. A first
// line that is not a number is a header. A line that does not fit the file's layout, or a value
// with both a comma and a period, could mean more than one thing and is refused.
ReadFailure ReadSamples(const QString& path, QVector<float>& samples, QString& error, const QString& what) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return ReadFailure::Unreadable;
    }
    // The order is the priority: a first line "0;1,5" is split at ";" and keeps its comma as a
    // decimal mark. A first line "1,5" has no better candidate, so it is two columns with the
    // value 5.
    const QString candidates = QStringLiteral("\t;,");
    std::optional<QChar> separator;  // none: one column
    bool detected = false;
    qsizetype columns = 1;
    int lineNo = 0;
    // True until a number or a header has been taken. It is separate from `detected`, which is
    // already set on the header line, because a header fixes the layout as well.
    bool first = true;
    // Builds the message with the current line number and gives back the failure, so that each
    // check can refuse the line in one return statement.
    const auto ambiguous = [&](const QString& why) {
        error = QStringLiteral("%1:%2: ambiguous line: %3").arg(path).arg(lineNo).arg(why);
        return ReadFailure::Ambiguous;
    };
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        ++lineNo;
        // Used only for the skip test. The split below works on the untrimmed line, so that a
        // trailing tab still counts as a column with an empty last cell.
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u'#')) continue;
        if (!detected) {
            detected = true;
            if (line.contains(u'\t') && line.contains(u';')) {
                return ambiguous(QStringLiteral("both tab and ';' could separate the columns"));
            }
            // The first candidate found wins. When none is found the separator stays unset and the
            // column count stays 1.
            for (QChar c : candidates) {
                if (line.contains(c)) {
                    separator = c;
                    break;
                }
            }
            // Empty cells count: "0;;1.5" makes a file of three columns, and every later line must
            // have three as well.
            if (separator) columns = line.split(*separator).size();
        }
        // Any other separator on the line, a comma beside a tab or ";" excepted, is a second layout.
        for (QChar c : candidates) {
            // With ";" as separator "0;1,5" passes and a tab is refused. In a file of one column
            // nothing is excepted, so "1.5" followed by "1,5" stops at the second line.
            if (c == separator || (c == u',' && separator && *separator != u',')) continue;
            if (line.contains(c)) {
                return ambiguous(separator
                                     ? QStringLiteral("%1 in a file separated by %2")
                                           .arg(SeparatorName(c), SeparatorName(*separator))
                                     : QStringLiteral("%1 in a file of one column").arg(SeparatorName(c)));
            }
        }
        const QStringList cells = separator ? line.split(*separator) : QStringList{line};
        // Only a file with a separator can get here: without one there is exactly one cell and one
        // column. That is why the separator can be dereferenced in the message.
        if (cells.size() != columns) {
            return ambiguous(QStringLiteral("%1 columns where the file has %2 (separated by %3)")
                                 .arg(cells.size())
                                 .arg(columns)
                                 .arg(SeparatorName(*separator)));
        }
        QString cell = cells.last().trimmed();
        // An empty flow cell (as the graph's export writes it) is a reading the analyser could not
        // make: kept in its place, never read as a flow of 0.
        if (cell.isEmpty() && separator && !first) {
            // Not a number keeps the sample's position, so the samples after the gap keep their
            // times. An empty last cell on the first line does not come here; it fails as a number
            // below and is taken as a header.
            samples.append(std::numeric_limits<float>::quiet_NaN());
            continue;
        }
        // Only beside a tab or ";" can a comma still be in the cell: a comma separator has been
        // split away, and a file of one column has refused it.
        if (cell.contains(u',')) {
            // "1.234,5" or "1,234,5" may be grouped thousands; a header's text is no number at all.
            static const QRegularExpression number(QStringLiteral("^[-+]?[0-9.,]+([eE][-+]?[0-9]+)?$"));
            // "1,5" goes on as a decimal. "1.234,5" is refused, since it is made of number
            // characters only. A header such as "Flow, avg." has both marks too, but does not
            // match the pattern and goes on as text.
            if ((cell.contains(u'.') || cell.count(u',') > 1) && number.match(cell).hasMatch()) {
                return ambiguous(QStringLiteral("'%1' mixes decimal and grouping marks").arg(cell));
            }
            cell.replace(u',', u'.');
        }
        bool ok = false;
        const double v = cell.toDouble(&ok);
        if (!ok || !std::isfinite(v) || std::fabs(v) > std::numeric_limits<float>::max()) {
            // Only text that is no number can be a header, and only once: a second such line is an
            // error. A first line "1e39" is a number too large for a float, so it is reported and
            // not skipped.
            if (first && !ok) {
                first = false;
                continue;
            }
            // Quotes the cell as it stands in the file; `cell` may have had its comma replaced by
            // then.
            error = QStringLiteral("%1:%2: not a %3: '%4'")
                        .arg(path)
                        .arg(lineNo)
                        .arg(what, cells.last().trimmed());
            return ReadFailure::Unreadable;
        }
        first = false;
        samples.append(static_cast<float>(v));
    }
    // A file of comments, or of a header alone, also ends here without failure. The caller checks
    // for an empty list.
    return ReadFailure::None;
}

// For the JSON output, where a missing value has to be the literal null and not an empty field.
QString Number(std::optional<float> v) {
    return v ? ValueToText(*v) : QStringLiteral("null");
}

// Checks the options, collects the samples from the CSV or the test document, feeds them to the
// graph library's array and prints its windows. A document is loaded before the rate and dT are
// checked, because it may supply them. Apart from the help text, standard output is written only
// once everything has succeeded, so a failed run leaves no partial table there.
int RunTrumpet(const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Trumpet-curve analysis of flow samples: for every observation window the smallest and the largest\n"
        "mean flow over the window, as percentage error of the set rate."));
    AddHelpOption(parser);
    parser.setApplicationDescription(parser.applicationDescription() + QStringLiteral("\n\n") +
                                     ExitCodeTable());
    const QCommandLineOption samplesOpt(
        QStringLiteral("samples"),
        QStringLiteral("CSV of flow values in ml/h: one per line, or the last column (separated by tab, "
                       "';' or ','; a decimal comma beside tab or ';'). Lines starting with # are comments. "
                       "Or a test document (.xml): the samples of its flow test, whose set rate and dT are "
                       "taken unless --rate and --dt are given."),
        QStringLiteral("file"));
    const QCommandLineOption rateOpt(QStringLiteral("rate"), QStringLiteral("Set flow rate in ml/h."),
                                     QStringLiteral("R"));
    const QCommandLineOption dtOpt(
        QStringLiteral("dt"), QStringLiteral("Sampling interval in whole seconds."), QStringLiteral("S"));
    const QCommandLineOption spansOpt(QStringLiteral("spans"),
                                      QStringLiteral("Time spans, e.g. \"1,2,5-10\" or \"00:02,00:05\"."),
                                      QStringLiteral("text"));
    const QCommandLineOption unitOpt(
        QStringLiteral("unit"),
        QStringLiteral("Unit of the spans: dT (multiples of the sampling interval, the "
                       "default), minutes or hh:mm."),
        QStringLiteral("unit"), QStringLiteral("dT"));
    const QCommandLineOption rangeOpt(QStringLiteral("range"),
                                      QStringLiteral("Analysis range, e.g. \"60-120\" or \"01:00-02:00\"."),
                                      QStringLiteral("text"));
    const QCommandLineOption rangeUnitOpt(QStringLiteral("range-unit"),
                                          QStringLiteral("Unit of the range (default: the spans' unit)."),
                                          QStringLiteral("unit"));
    const QCommandLineOption iecOpt(
        QStringLiteral("iec"),
        QStringLiteral(
            "Windows of 2, 5, 11, 19 and 31 minutes over the second hour (the whole recording when it\n"
            "ends before two hours)."));
    const QCommandLineOption sourceOpt(
        QStringLiteral("source"),
        QStringLiteral(
            "What the windows average: flow (the instantaneous flow of each sample, the default) or\n"
            "volume (the volume delivered in each interval over its duration: the CSV's values are\n"
            "then cumulative volumes in ml from the start of measurement; a test document's are\n"
            "those stored with its samples)."),
        QStringLiteral("source"), QStringLiteral("flow"));
    const QCommandLineOption elementOpt(
        QStringLiteral("element"),
        QStringLiteral("With a test document: the Nth flow test in it (default 1)."), QStringLiteral("N"));
    const QCommandLineOption jsonOpt(QStringLiteral("json"), QStringLiteral("One JSON object."));
    const QCommandLineOption csvOpt(QStringLiteral("csv"), QStringLiteral("CSV table."));
    parser.addOptions({samplesOpt, rateOpt, dtOpt, spansOpt, unitOpt, rangeOpt, rangeUnitOpt, iecOpt,
                       sourceOpt, elementOpt, jsonOpt, csvOpt});

    QTextStream err(stderr);
    QTextStream out(stdout);
    // Prints the message and gives back the exit code, so that a failed check is one return
    // statement.
    const auto usage = [&](const QString& message) {
        err << "tavra trumpet: " << message << "\n";
        return ExitUsage;
    };
    // parse() reports an error to the caller, where process() would end the program. It expects a
    // program name as the first entry, which `args` does not hold.
    if (!parser.parse(QStringList{QStringLiteral("tavra trumpet")} + args)) return usage(parser.errorText());
    // Tested before the required options, so that --help works on its own.
    if (parser.isSet(QStringLiteral("help"))) {
        out << CommandHelp(parser, QStringLiteral("tavra trumpet"));
        return ExitOk;
    }
    if (!parser.positionalArguments().isEmpty()) return usage(QStringLiteral("unexpected argument"));
    const auto source = SourceFromText(parser.value(sourceOpt));
    if (!source) return usage(QStringLiteral("--source must be flow or volume"));
    const bool fromVolume = *source == dravo::etsDeliveredVolume;
    // Only the file name decides, in upper or lower case; the content is not looked at.
    const bool fromDocument = parser.value(samplesOpt).endsWith(QLatin1String(".xml"), Qt::CaseInsensitive);
    if (!parser.isSet(samplesOpt) || (!fromDocument && (!parser.isSet(rateOpt) || !parser.isSet(dtOpt)))) {
        return usage(
            QStringLiteral("--samples, --rate and --dt are required (--rate and --dt come from a test "
                           "document given as --samples)"));
    }
    // The samples of a stored flow test, with their cumulative volumes, its set rate and dT.
    QVector<float> stored;
    QVector<float> storedVolumes;
    double storedRate = 0;
    int storedDt = 0;
    if (fromDocument) {
        bool numberOk = true;
        // Without --element the first flow test is taken. "2.5" and "0" are both refused, as the
        // number has to be whole and the count starts at 1.
        const int wanted = parser.isSet(elementOpt) ? parser.value(elementOpt).toInt(&numberOk) : 1;
        if (!numberOk || wanted < 1) return usage(QStringLiteral("--element must be a whole number from 1"));
        HostDocument document;
        HostLog log;
        try {
            document.Load(parser.value(samplesOpt), log);
        } catch (const std::exception& e) {
            // A HostError carries its own detail text; any other exception has only what().
            const auto* h = dynamic_cast<const HostError*>(&e);
            err << "tavra trumpet: " << (h ? h->detail() : QString::fromUtf8(e.what())) << "\n";
            return ExitDocument;
        }
        int seen = 0;
        std::shared_ptr<dravo::CDynamicArray> data;
        for (const auto& element : document.Elements()) {
            const auto result = std::dynamic_pointer_cast<dravo::CResultFlow>(element->Result());
            // The count goes up only when the cast succeeds, because || stops at the first true
            // operand. In a document of occlusion, flow, flow, --element 2 therefore picks the
            // third element. A flow test without a result is counted too, and is then reported as
            // having no samples.
            if (!std::dynamic_pointer_cast<dravo::CTestFlow>(element) || ++seen != wanted) continue;
            data = result ? result->FlowData() : nullptr;
            break;
        }
        if (!data || data->Count() == 0) {
            err << "tavra trumpet: " << parser.value(samplesOpt) << " holds no flow test " << wanted
                << " with samples\n";
            return ExitDocument;
        }
        // Refused here, before any analysis, since the volumes cannot be derived from the stored
        // flows by this command.
        if (fromVolume && data->VolumeCount() == 0) {
            err << "tavra trumpet: " << parser.value(samplesOpt) << ": flow test " << wanted
                << " was stored without cumulative volumes: no trumpet curve from delivered volume\n";
            return ExitDocument;
        }
        // Count() is the number of samples recorded, so only that many entries are copied.
        for (float v : data->Samples().first(static_cast<size_t>(data->Count())))
            stored << v;
        for (float v : data->Volumes().first(static_cast<size_t>(data->Count())))
            storedVolumes << v;
        storedRate = data->SetRate();
        storedDt = data->dT();
    }
    if (parser.isSet(jsonOpt) && parser.isSet(csvOpt))
        return usage(QStringLiteral("--json or --csv, not both"));
    const bool iec = parser.isSet(iecOpt);
    // Equal means both were given or neither was; exactly one of them has to define the windows.
    if (iec == parser.isSet(spansOpt)) return usage(QStringLiteral("give either --spans or --iec"));
    // isSet is false when only the option's default applies, so the default dT does not trip this
    // check.
    if (iec && parser.isSet(unitOpt)) return usage(QStringLiteral("--iec sets the unit itself"));

    bool ok = true;
    const double rate = parser.isSet(rateOpt) ? parser.value(rateOpt).toDouble(&ok) : storedRate;
    // Written as !(rate > 0) so that not a number is refused as well, which rate <= 0 would let
    // through. The upper bound is there because the array takes the rate as a float. A rate stored
    // in a document passes the same check.
    if (!ok || !(rate > 0) || rate > std::numeric_limits<float>::max()) {
        return usage(QStringLiteral("--rate must be a positive number"));
    }
    ok = true;
    const int dt = parser.isSet(dtOpt) ? parser.value(dtOpt).toInt(&ok) : storedDt;
    // The array takes dT as a 16-bit integer, hence the limit of 32767.
    if (!ok || dt < 1 || dt > std::numeric_limits<std::int16_t>::max()) {
        return usage(QStringLiteral("--dt must be a whole number of seconds from 1 to 32767"));
    }
    const auto unit = iec ? std::optional(dravo::etu_Minutes) : UnitFromText(parser.value(unitOpt));
    if (!unit) return usage(QStringLiteral("--unit must be dT, minutes or hh:mm"));
    // Falls back to the spans' unit, which is minutes with --iec.
    auto rangeUnit = unit;
    if (parser.isSet(rangeUnitOpt)) {
        rangeUnit = UnitFromText(parser.value(rangeUnitOpt));
        if (!rangeUnit) return usage(QStringLiteral("--range-unit must be dT, minutes or hh:mm"));
    }

    auto setting = std::make_shared<dravo::CTrumpetCurveSetting>();
    setting->SetUnit(*unit);
    setting->SetSource(*source);
    const QString spans = iec ? QStringLiteral("2,5,11,19,31") : parser.value(spansOpt);
    // The list is parsed as a whole first. Only after a failure are the parts tried one by one, to
    // give a more exact message.
    if (const auto status = setting->Parse(spans); status != dravo::epsSuccess) {
        // Name the part that is wrong: the first one that does not parse on its own.
        const QStringList parts = spans.split(QLatin1Char(','));
        // A list of one part is left out, as the general message below already quotes it. That
        // message also covers a list whose parts each parse alone but not together.
        for (int i = 0; i < parts.size() && parts.size() > 1; ++i) {
            if (parts[i].trimmed().isEmpty()) continue;  // a missing part is the list's syntax error
            // A new setting for each part, in the same unit, so that an earlier part cannot affect
            // the verdict on this one.
            dravo::CTrumpetCurveSetting single;
            single.SetUnit(*unit);
            if (const auto partStatus = single.Parse(parts[i]); partStatus != dravo::epsSuccess)
                return usage(QStringLiteral("--spans: part %1 of %2, \"%3\": %4")
                                 .arg(i + 1)
                                 .arg(parts.size())
                                 .arg(parts[i].trimmed(), dravo::ParseStatusMessage(partStatus)));
        }
        return usage(QStringLiteral("--spans \"%1\": %2").arg(spans, dravo::ParseStatusMessage(status)));
    }

    // Empty unless a document was loaded; ReadSamples then appends to it.
    QVector<float> samples = stored;
    QString error;
    if (const ReadFailure failure = fromDocument
                                        ? ReadFailure::None
                                        : ReadSamples(parser.value(samplesOpt), samples, error,
                                                      fromVolume ? QStringLiteral("cumulative volume")
                                                                 : QStringLiteral("flow value"));
        failure != ReadFailure::None) {
        err << "tavra trumpet: " << error << "\n";
        // An ambiguous line is for the user to rewrite, so it exits like a wrong option;
        // unreadable data exits like a bad document.
        return failure == ReadFailure::Ambiguous ? ExitUsage : ExitDocument;
    }
    if (samples.isEmpty()) {
        err << "tavra trumpet: no " << (fromVolume ? "cumulative volumes" : "flow values") << " in "
            << parser.value(samplesOpt) << "\n";
        return ExitDocument;
    }

    dravo::CDynamicArray array;
    // Multiplied in 64 bits and then capped: 100000 samples at 32767 s make 3276700000 s, more
    // than the 2147483647 a 32-bit integer holds.
    const auto duration = static_cast<std::int32_t>(std::min<qint64>(qint64{samples.size()} * dt, INT32_MAX));
    array.Initialize(static_cast<float>(rate), static_cast<std::int16_t>(dt), duration, setting);
    dravo::CTrumpetCurve& curve = *array.Curve();
    QString rangeText = parser.value(rangeOpt);
    // 7200 s is the end of the second hour. At dT 30 s, 240 samples reach it and the range is set;
    // 239 samples give 7170 s and the text stays empty. A --range given by the user takes
    // precedence.
    if (iec && !parser.isSet(rangeOpt) && qint64{samples.size()} * dt >= 7200)
        rangeText = QStringLiteral("60-120");
    // The range is set before the first sample is added, and the same range decides below which
    // flows count towards the overall error. Without --range the text is empty and is parsed all
    // the same.
    if (const auto status = curve.Range().Parse(*rangeUnit, rangeText); status != dravo::epsSuccess) {
        return usage(dravo::ParseStatusMessage(status));
    }
    for (qsizetype i = 0; i < samples.size(); ++i) {
        if (fromDocument) {
            // A sample without a stored volume gets not a number in its place, so that flows and
            // volumes stay paired by index.
            array.Add(samples[i], storedVolumes.value(i, std::numeric_limits<float>::quiet_NaN()));
        } else if (fromVolume) {
            array.AddUnavailable(samples[i]);  // a CSV of volumes holds no instantaneous flow
        } else {
            array.Add(samples[i]);
        }
    }

    // The overall error of the flows the windows average, inside the analysis range.
    const std::span<const float> flows = array.CurveInput();
    double sum = 0;
    std::int64_t inRange = 0;
    for (std::int32_t i = 0; i < array.Count(); ++i) {
        const float v = flows[static_cast<std::size_t>(i)];
        // A gap is left out of both the sum and the count. Flows of 10, a gap and 20 give a mean
        // of 15; counted as zero, the gap would pull it down to 10.
        if (curve.Range().IsApplicable(i, dt) && !dravo::CDynamicArray::IsUnavailable(v)) {
            sum += v;
            ++inRange;
        }
    }
    std::optional<float> overall;
    // With no usable flow the mean would be 0 divided by 0. `overall` then stays unset and appears
    // as null in JSON, an empty CSV field or a dash in the table.
    if (inRange > 0) {
        // The array gets the mean flow and gives back the percentage error, so the update has to
        // come before the read.
        array.UpdateOverallError(static_cast<float>(sum / static_cast<double>(inRange)));
        overall = array.OverallPctError();
    }

    QList<WindowResult> windows;
    // The curve numbers its windows from 1 to WindowCount() inclusive.
    for (std::int32_t i = 1; i <= curve.WindowCount(); ++i) {
        const dravo::CObservationWindow& w = curve.Window(i);
        WindowResult r;
        r.length = w.Length();
        r.count = w.Count();
        // A window counts as filled only if the range holds at least as many usable flows as the
        // window needs. A window of 31 samples over a range with 20 usable flows is not filled.
        r.filled = w.Count() > 0 && w.Count() <= inRange && w.HasExtremes();
        try {
            r.min = w.Min();
            r.max = w.Max();
        } catch (const std::exception&) {
            // If Max() throws after Min() has succeeded, the minimum is already stored. Both are
            // cleared so that the pair is either complete or absent.
            r.min.reset();
            r.max.reset();
        }
        windows.append(r);
    }

    // The JSON is written by hand. The source needs no escaping, since it has been checked to be
    // one of two plain words.
    if (parser.isSet(jsonOpt)) {
        out << "{\"source\":\"" << parser.value(sourceOpt) << "\",\"overall\":" << Number(overall)
            << ",\"windows\":[";
        for (qsizetype i = 0; i < windows.size(); ++i) {
            const WindowResult& w = windows[i];
            out << (i ? "," : "") << "{\"length\":" << w.length << ",\"count\":" << w.count
                << ",\"min\":" << Number(w.min) << ",\"max\":" << Number(w.max)
                << ",\"filled\":" << (w.filled ? "true" : "false") << "}";
        }
        out << "]}\n";
    } else if (parser.isSet(csvOpt)) {
        out << "length,hms,count,min,max,filled,overall,source\n";
        // The overall error and the source belong to the whole run and are repeated on each row,
        // so that every row can be read on its own. Missing values are empty fields.
        const QString overallText = overall ? ValueToText(*overall) : QString();
        for (const WindowResult& w : windows) {
            out << w.length << ',' << dravo::FormatHMS(w.length) << ',' << w.count << ','
                << (w.min ? ValueToText(*w.min) : QString()) << ','
                << (w.max ? ValueToText(*w.max) : QString()) << ',' << (w.filled ? "true" : "false") << ','
                << overallText << ',' << parser.value(sourceOpt) << "\n";
        }
    } else {
        const QString range = curve.Range().RangeString();
        out << (fromVolume ? "Trumpet curve from delivered volume" : "Trumpet curve from instantaneous flow")
            << "\n";
        // The first number counts gaps, the second does not: 120 samples with 3 gaps, all inside
        // the range, print as 120 and 117.
        out << "Samples: " << samples.size() << " at dT " << dt << " s, " << inRange
            << " in the analysis range" << (range.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(range))
            << "\n";
        out << "Overall percentage error: "
            << (overall ? FormatPattern(*overall, QStringLiteral("0.00")) + QStringLiteral(" %")
                        : QStringLiteral("-"))
            << "\n\n";
        // The field widths 10, 9, 8, 9 and 9 are repeated in the rows below and have to be changed
        // in both places. Positive widths align to the right.
        out << QStringLiteral("%1  %2  %3  %4  %5\n")
                   .arg(QStringLiteral("Window [s]"), 10)
                   .arg(QStringLiteral("hh:mm:ss"), 9)
                   .arg(QStringLiteral("Samples"), 8)
                   .arg(QStringLiteral("Min [%]"), 9)
                   .arg(QStringLiteral("Max [%]"), 9);
        for (const WindowResult& w : windows) {
            // Extremes of a window that is not filled are hidden here, as they would cover only
            // part of its length; the row is marked at its end instead.
            const auto cell = [&](std::optional<float> v) {
                return w.filled && v ? FormatPattern(*v, QStringLiteral("0.00")) : QStringLiteral("-");
            };
            out << QStringLiteral("%1  %2  %3  %4  %5%6\n")
                       .arg(w.length, 10)
                       .arg(dravo::FormatHMS(w.length), 9)
                       .arg(w.count, 8)
                       .arg(cell(w.min), 9)
                       .arg(cell(w.max), 9)
                       .arg(w.filled ? QString() : QStringLiteral("  not filled"));
        }
    }
    // Windows that were not filled do not make the run fail; they are visible only in the output.
    return ExitOk;
}

// RunTrumpet has internal linkage, so the command is reachable only through this object, whose
// construction hands over the name, the summary and the function.
const CommandRegistration trumpetCommand({QStringLiteral("trumpet"),
                                          QStringLiteral("trumpet-curve analysis of flow samples (CSV)"),
                                          [](const QStringList& args) { return RunTrumpet(args); }});

}  // namespace

}  // namespace tavra::app
