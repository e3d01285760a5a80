// Test elements described for `tavra report` and `tavra run`.
#include "ElementJson.h"

#include "CDynamicArray.h"
#include "CMeasurement.h"
#include "COcclResult.h"
#include "COcclResultColl.h"
#include "CResultFlow.h"
#include "CResultOcclusion.h"

#include "tavra/Judgement.h"
#include "tavra/Platform.h"
#include "tavra/TestObjects.h"

#include <QJsonArray>
#include <QSet>

#include <cmath>

namespace tavra::app {

// Turns a variant into a JSON number, or null where there is none to give: an unset value, text
// that does not parse, NaN or infinity, which JSON cannot express. A float goes through its text
// and comes back in as a double, so the recursion is one level deep. For example, the float 0.1 is
// written as 0.1 and not as 0.10000000149011612.
QJsonValue JsonNumber(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return QJsonValue::Null;
    // A single-precision value as its shortest decimal text reads it, not as its binary widening.
    if (value.typeId() == QMetaType::Float) return JsonNumber(ValueToText(value.toFloat()).toDouble());
    bool ok = false;
    const double v = value.toDouble(&ok);
    return ok && std::isfinite(v) ? QJsonValue(v) : QJsonValue::Null;
}

namespace {
// A verdict as the terminal's lines say it, in the chosen language (the JSON keeps its own words).
QString VerdictWord(Verdict verdict) {
    // Without a default case the compiler can warn when a new verdict has no word here; a value
    // outside the enumeration falls through to the empty string.
    switch (verdict) {
        case Verdict::NotRun:
            return Text("T2031::not run");
        case Verdict::NotMeasured:
            return Text("T2032::not measured");
        case Verdict::NotJudged:
            return Text("T2033::not judged");
        case Verdict::Passed:
            return Text("T2034::passed");
        case Verdict::Failed:
            return Text("T2035::FAILED");
        case Verdict::Aborted:
            return Text("T2036::aborted");
        case Verdict::NotCertifiable:
            return Text("T2037::NOT CERTIFIABLE");
    }
    return {};
}
}  // namespace

// One element as a JSON event and as lines for a reader.
QJsonObject DescribeElement(int index, const std::shared_ptr<ITestElement>& element,
                            const std::shared_ptr<ILimitStandard>& standard, QString& text) {
    // A test not yet run has no result. It still gets a full event, with status and MTIID 0, no
    // measurements and a null sample count, so every use of `result` below must allow for null.
    const auto result = element->Result();
    const int status = result ? result->Status() : 0;
    // The verdict that counts: the stored one, where the document's own limits agree with it.
    const Assessment assessment = Assess(element);
    const Verdict verdict = assessment.Certified();
    QJsonObject event{{"event", "element"},
                      {"index", index},
                      {"TestID", element->TestID()},
                      {"Name", element->Info()->Name()},
                      {"Status", status},
                      {"Verdict", VerdictKey(verdict)},
                      {"MTIID", result ? result->MTIID() : 0}};
    // `text` is assigned here and only appended to afterwards, so whatever the caller passed in is
    // lost.
    text =
        Text("T2038::%%1. %%2 (test %%3): %%4", {QString::number(index), element->Info()->Name(),
                                                 QString::number(element->TestID()), VerdictWord(verdict)});
    if (const QString note = assessment.Note(); !note.isEmpty()) {
        event.insert("Note", note);
        // The hint goes only into the line for a reader; the JSON carries the note alone.
        const QString hint = assessment.Hint();
        text += QStringLiteral(" (%1)").arg(hint.isEmpty() ? note : note + QStringLiteral(": ") + hint);
    }
    // The verdict is named with the standard that produced it; the limits shown are those of
    // `standard`, which is that one whenever it is known.
    const QString judged = result ? result->JudgedStandard() : QString();
    // Three cases: a named standard appears in both outputs; a result without one gives JSON null
    // and the words "not recorded"; with no result the JSON is null and the line says nothing.
    event.insert("Standard", judged.isEmpty() ? QJsonValue() : QJsonValue(judged));
    if (!judged.isEmpty())
        text += Text("T2039::, standard \"%%1\"", {judged});
    else if (result)
        text += Text("T2040::, standard not recorded");
    // Also true when no standard was recorded or the test has not run, since the empty name then
    // differs from the name of the standard whose limits are listed.
    if (standard && standard->Name() != judged)
        text += Text("T2041:: (limits shown: \"%%1\")", {standard->Name()});

    // Stays null for other kinds of result and for a flow result without data, which keeps "no
    // samples apply" apart from a count of 0.
    QJsonValue samples = QJsonValue::Null;
    if (const auto flow = std::dynamic_pointer_cast<dravo::CResultFlow>(result)) {
        if (flow->FlowData()) samples = flow->FlowData()->Count();
    }
    event.insert("Samples", samples);

    // A row is marked failed as the certificate judges it, never by a status stored with it.
    QSet<QString> failing;
    // For an aborted or not certifiable test the set stays empty, so no single row is marked as
    // failed although the judgement may list such rows.
    if (verdict != Verdict::NotCertifiable && verdict != Verdict::Aborted) {
        for (const JudgedRow& row : assessment.judged.rows)
            if (row.outcome == JudgedRow::Failed) failing.insert(row.key);
    }
    QJsonArray measurements;
    const int n = result ? result->MeasurementCount() : 0;
    // Measurements are numbered from 1. Empty places are skipped, so the array can be shorter than
    // the count.
    for (int i = 1; i <= n; ++i) {
        const auto m = result->Measurement(i);
        if (!m) continue;
        // Limits and formatted texts come from one interface, the error percentage from the
        // concrete class. A measurement may lack either, and its fields are then null.
        const auto m2 = std::dynamic_pointer_cast<IMeasurement2>(m);
        const auto cm = std::dynamic_pointer_cast<dravo::CMeasurement>(m);
        QJsonObject o{
            {"Key", m->Key()},
            {"Value", JsonNumber(m->Value())},
            {"Unit", m->Unit()},
            {"Status", m->Status()},
            {"Preset", JsonNumber(m->PresetValue())},
            {"ErrorPercent", cm ? JsonNumber(QVariant(cm->ErrorPercent())) : QJsonValue::Null},
            {"Upper", m2 ? JsonNumber(m2->GetLimitValue(standard, lkUpper, mvfRelative)) : QJsonValue::Null},
            {"Lower", m2 ? JsonNumber(m2->GetLimitValue(standard, lkLower, mvfRelative)) : QJsonValue::Null}};
        measurements.append(o);
        QString line = QStringLiteral("   %1 %2").arg(m->Key(), m->Description());
        if (m2) {
            const QString value = m2->GetResultValue(mvfText | mvfUnit).toString().trimmed();
            line += QStringLiteral(": %1").arg(value.isEmpty() ? QStringLiteral("-") : value);
            const QString lower =
                m2->GetLimitValue(standard, lkLower, mvfRelative | mvfText | mvfUnit).toString();
            const QString upper =
                m2->GetLimitValue(standard, lkUpper, mvfRelative | mvfText | mvfUnit).toString();
            // A limit on one side only is still shown, with a dash for the open side: a lower
            // limit of "-5 %" alone reads "[-5 % .. -]". With neither limit the brackets are left
            // out.
            if (!lower.isEmpty() || !upper.isEmpty())
                line += QStringLiteral("  [%1 .. %2]")
                            .arg(lower.isEmpty() ? QStringLiteral("-") : lower,
                                 upper.isEmpty() ? QStringLiteral("-") : upper);
        }
        if (failing.contains(m->Key())) line += QStringLiteral("  ") + VerdictWord(Verdict::Failed);
        text += QLatin1Char('\n') + line;
    }
    event.insert("Measurements", measurements);

    // The "Tests" key exists only for a series, and is an empty array while there is no occlusion
    // result.
    if (element->IsSeries()) {
        QJsonArray tests;
        if (const auto occl = std::dynamic_pointer_cast<dravo::CResultOcclusion>(result)) {
            if (const auto coll = occl->PerformedTests()) {
                // Judged afresh against `standard`, the one whose limits are shown, whereas the
                // verdict and the failed rows above come from the assessment. The two can differ
                // when the standards do.
                const Judgement judged = Judge(result.get(), standard);
                for (const auto& t : coll->NewEnum()) {
                    // Matched by test number, not by position; a test the judgement does not list
                    // counts as not failed.
                    bool outside = false;
                    for (const auto& [number, out] : judged.series)
                        if (number == t->TestNo()) outside = out;
                    QJsonObject o{{"TestNO", t->TestNo()}, {"Failed", outside}};
                    for (const char* key : {"ALPR", "ALTI", "BOLU", "STPR"}) {
                        // All four keys are written for every test, null where it has no such
                        // measurement, so each object in the array has the same shape.
                        const auto m = t->Item(QLatin1String(key));
                        o.insert(QLatin1String(key), m ? JsonNumber(m->RawValue()) : QJsonValue::Null);
                    }
                    tests.append(o);
                }
            }
        }
        event.insert("Tests", tests);
    }
    return event;
}

}  // namespace tavra::app
