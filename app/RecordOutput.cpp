/*
 * Turns an analyser record into a JSON event and a text line that carry the same fields. The
 * record's type selects both the short code and the list of field names, and PrintRecord pairs
 * those names with the values by position. Nothing is kept from one record to the next.
 */
#include "RecordOutput.h"

#include "tavra/Platform.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

namespace tavra::app {

namespace {

const char* CodeOf(int type) {
    switch (type) {
        case dravo::ertFlow:
            return "FR";
        case dravo::ertFlow_Intermediate:
            return "FT";
        case dravo::ertFlow_Final:
            return "FF";
        case dravo::ertOccl:
            return "OR";
        case dravo::ertOccl_Intermediate:
            return "OT";
        default:
            return "??";
    }
}

// The order is binding: names are matched to Values() by index, so moving an entry relabels the
// numbers in the output.
QStringList FieldNames(int type) {
    switch (type) {
        case dravo::ertFlow:
        case dravo::ertFlow_Final:
            return {"interval", "instant", "max", "min", "mean", "volume", "pressure"};
        case dravo::ertFlow_Intermediate:
            return {"mean", "volume", "pressure"};
        case dravo::ertOccl:
            return {"test",  "alarmP",   "alarmPmax", "alarmPmean", "alarmT",   "alarmTmax", "alarmTmean",
                    "bolus", "bolusMax", "bolusMean", "stopP",      "stopPmax", "stopPmean"};
        case dravo::ertOccl_Intermediate:
            return {"time", "pressure"};
        default:
            return {};
    }
}

}  // namespace

QString RecordCode(const dravo::CDravoResult& record) {
    return QLatin1String(CodeOf(record.ResultType()));
}

void PrintRecord(const CliOutput& out, const dravo::CDravoResult& r) {
    const QVector<float> values = r.Values();
    QJsonObject event{{"event", "record"}, {"type", r.ResultType()}, {"code", CodeOf(r.ResultType())}};
    QStringList parts;
    const QStringList names = FieldNames(r.ResultType());
    for (int i = 0; i < values.size(); ++i) {
        // The shortest text of the single-precision value, not its widened binary expansion.
        const QString text = ValueToText(values[i]);
        // Values beyond the list are still printed, under their index: a fourth value in an
        // intermediate flow record becomes value3.
        const QString name = i < names.size() ? names[i] : QStringLiteral("value%1").arg(i);
        // Converted back from the text, so 0.1f is written as 0.1 and not as 0.10000000149.
        event.insert(name, text.toDouble());
        parts << QStringLiteral("%1=%2").arg(name, text);
    }
    out.emitEvent(event, QStringLiteral("%1 %2").arg(QLatin1String(CodeOf(r.ResultType())), parts.join(' ')));
}

}  // namespace tavra::app
