/*
 * Compares the measured values of a test result with the limits of a standard and turns the
 * outcome into rows, a verdict and display texts. Judge works from the values and limits alone;
 * Assess adds what was stored with the result: its status, the standard it was judged by and any
 * contradictions in its figures. The resulting Assessment holds both verdicts side by side, and
 * Certified, Note and Hint derive their answers from it without changing it.
 */
#include "tavra/Judgement.h"
#include "core/HostText.h"

#include "tavra/Host.h"
#include "tavra/ILimit.h"
#include "tavra/ILimitStandard.h"
#include "tavra/IMeasurement.h"
#include "tavra/Limits.h"
#include "tavra/Platform.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <optional>

namespace tavra {

namespace {

bool Empty(const QVariant& v) {
    return !v.isValid() || v.isNull();
}

// How a value of this measurement is written, with `extra` decimals more than its format shows.
QString ValueText(const IMeasurement& m, double x, int extra, bool unit = true) {
    QString text;
    if (m.Key() == QLatin1String("ALTI") || m.ValueType() == 4) {
        // With extra decimals the seconds are cut, not rounded, because the fraction is appended
        // below: 75.75 becomes 00:01:15 and then .75, where rounding first would give 00:01:16.75.
        text = LimitTimeText(extra > 0 ? std::trunc(x) : x);
        if (extra > 0) {
            const double fraction = std::fabs(x - std::trunc(x));
            QString digits = QString::number(fraction, 'f', extra).mid(2);
            text += QLocale().decimalPoint() + digits;
        }
    } else {
        QString format = m.ValueFormat().isEmpty() ? QStringLiteral("0.##") : m.ValueFormat();
        if (extra > 0) {
            // Without the point, "0" with two extra decimals would become "000" instead of "0.00".
            if (!format.contains(QLatin1Char('.'))) format += QLatin1Char('.');
            format += QString(extra, QLatin1Char('0'));
        }
        text = FormatPattern(x, format);
    }
    return !unit || m.Unit().isEmpty() ? text : text + QLatin1Char(' ') + m.Unit();
}

// The extra decimals needed so that a value outside a bound does not print as equal to it.
int ExtraDigits(const IMeasurement& m, double value, std::optional<float> bound) {
    if (!bound) return 0;
    for (int extra = 0; extra <= 6; ++extra) {
        if (ValueText(m, value, extra) != ValueText(m, *bound, extra)) return extra;
    }
    return 6;
}

}  // namespace

QString MeasuredText(const IMeasurement& m, double value, bool unit) {
    return ValueText(m, value, 0, unit);
}

// Judge records a single value as test 0, so only numbers above 0 are listed: a failed series
// names its tests, a failed single value just says failed.
QString OutcomeText(const JudgedRow& row) {
    switch (row.outcome) {
        case JudgedRow::NoLimit:
            return Text("T1763::no limit");
        case JudgedRow::NotMeasured:
            return Text("T1764::not measured");
        case JudgedRow::NotJudged:
            return Text("T1728::not judged");
        case JudgedRow::Passed:
            return Text("T1726::passed");
        case JudgedRow::Failed: {
            QStringList tests;
            for (int n : row.failingTests)
                if (n > 0) tests << QString::number(n);
            return tests.isEmpty() ? Text("T1725::failed")
                                   : Text("T1774::failed: test %%1", {tests.join(QStringLiteral(", "))});
        }
    }
    return {};
}

// One value is enough, and a measured zero counts as one. Measurements are numbered from 1.
bool HoldsMeasuredValue(const IResultData& result) {
    for (int i = 1; i <= result.MeasurementCount(); ++i) {
        const auto m = result.Measurement(i);
        if (m && !Empty(m->Value())) return true;
    }
    return false;
}

// NotRun, NotMeasured and NotJudged all become rsNotEvaluated, so the status alone cannot bring
// them back; VerdictOfStatus needs its second argument for that reason.
int StatusOf(Verdict verdict) {
    switch (verdict) {
        case Verdict::Passed:
            return rsPassed;
        case Verdict::Failed:
            return rsFailed;
        case Verdict::Aborted:
            return rsAborted;
        case Verdict::NotCertifiable:
            return rsNotCertifiable;  // a certificate's verdict, never a result's own status
        default:
            return rsNotEvaluated;
    }
}

Verdict VerdictOfStatus(int status, bool measured) {
    switch (status) {
        case rsPassed:
            return Verdict::Passed;
        case rsFailed:
            return Verdict::Failed;
        case rsAborted:
            return Verdict::Aborted;
        default:
            return measured ? Verdict::NotJudged : Verdict::NotMeasured;
    }
}

// The range test relies on rsNotEvaluated being the lowest status and rsNotCertifiable the
// highest. rsNotCertifiable is taken first because VerdictOfStatus would turn it into NotJudged. A
// bare status offers no measurements to look at, so it counts as measured.
Verdict VerdictOfRecord(int status) {
    if (status == rsNotCertifiable) return Verdict::NotCertifiable;
    if (status < rsNotEvaluated || status > rsNotCertifiable) return Verdict::NotRun;
    return VerdictOfStatus(status, true);
}

QString VerdictKey(Verdict verdict) {
    switch (verdict) {
        case Verdict::NotRun:
            return QStringLiteral("not run");
        case Verdict::NotMeasured:
            return QStringLiteral("not measured");
        case Verdict::NotJudged:
            return QStringLiteral("not judged");
        case Verdict::Passed:
            return QStringLiteral("passed");
        case Verdict::Failed:
            return QStringLiteral("failed");
        case Verdict::Aborted:
            return QStringLiteral("aborted");
        case Verdict::NotCertifiable:
            return QStringLiteral("not certifiable");
    }
    return {};
}

QString VerdictText(Verdict verdict) {
    switch (verdict) {
        case Verdict::NotRun:
            return Text("T1762::NOT RUN");
        case Verdict::NotMeasured:
            return Text("T1761::NOT MEASURED");
        case Verdict::NotJudged:
            return Text("T1760::NOT JUDGED");
        case Verdict::Passed:
            return Text("T1711::PASSED");
        case Verdict::Failed:
            return Text("T1712::FAILED");
        case Verdict::Aborted:
            return Text("T1713::ABORTED");
        case Verdict::NotCertifiable:
            return Text("T2011::NOT CERTIFIABLE");
    }
    return {};
}

// Takes each limit in turn, finds the measurements with its LimitKey, appends a row for each one
// it can evaluate, and derives the verdict at the end. Of the stored status only rsAborted
// matters. Without a standard there are no rows, and the verdict can only be Aborted, NotMeasured
// or NotJudged.
Judgement Judge(const IResultData* result, const std::shared_ptr<ILimitStandard>& standard) {
    Judgement j;
    if (!result) return j;
    j.standard = standard ? standard->Name() : QString();

    QList<std::shared_ptr<IMeasurement>> measurements;
    for (int i = 1; i <= result->MeasurementCount(); ++i) {
        if (const auto m = result->Measurement(i)) measurements << m;
    }
    const bool measured = HoldsMeasuredValue(*result);
    const QList<SeriesTest> series = result->Series();
    for (const SeriesTest& t : series)
        j.series.append({t.number, false});
    const bool aborted = result->Status() == rsAborted;

    bool bounded = false, failed = false;
    for (int i = 1; standard && i <= standard->LimitCount(); ++i) {
        const auto limit = standard->Limit(i);
        if (!limit) continue;
        const bool anySide = limit->Enabled(lkUpper) || limit->Enabled(lkLower);
        // A limit on a quantity this result does not hold: shown as entered, nothing judged by it.
        if (std::none_of(measurements.begin(), measurements.end(),
                         [&](const auto& m) { return m->LimitKey() == limit->Key(); })) {
            JudgedRow row;
            row.label = row.key = limit->Key();
            row.lower = EnteredLimitText(*limit, lkLower);
            row.upper = EnteredLimitText(*limit, lkUpper);
            // With neither side enabled there is nothing to miss, so the row is NoLimit although
            // the quantity is absent.
            row.outcome = anySide ? JudgedRow::NotMeasured : JudgedRow::NoLimit;
            j.rows.append(row);
            continue;
        }
        for (const auto& m : measurements) {
            if (m->LimitKey() != limit->Key()) continue;
            const auto evaluator = std::dynamic_pointer_cast<IMeasurement2>(m);
            if (!evaluator) continue;
            JudgedRow row;
            row.label = m->Description();
            row.key = m->Key();
            // Only the sides applied to this measurement (the smallest instant flow against the
            // lower bound, the largest against the upper).
            std::optional<float> upper, lower;
            if (limit->Enabled(lkUpper) && evaluator->SupportsLimit(lkUpper))
                upper = evaluator->CalculateLimitValue(limit, lkUpper);
            if (limit->Enabled(lkLower) && evaluator->SupportsLimit(lkLower))
                lower = evaluator->CalculateLimitValue(limit, lkLower);
            // A limit with no side enabled gets past this line and still has its figures shown,
            // with the outcome NoLimit.
            if (anySide && !upper && !lower) continue;  // a bound on the other side only

            // The values judged: every test of a series, or the single value.
            QList<std::pair<int, double>> values;  // test number (0: single), value
            bool fromSeries = false;
            for (const SeriesTest& t : series) {
                if (const auto it = t.values.constFind(m->Key()); it != t.values.constEnd()) {
                    values.append({t.number, *it});
                    fromSeries = true;
                }
            }
            const QVariant single = m->Value();
            // The measurement's own value counts only when no test of the series holds its key;
            // otherwise it would be judged on top of the tests.
            if (!fromSeries && !Empty(single)) values.append({0, single.toDouble()});

            // Each value is judged at its own precision against the bound computed from decimals; the
            // bound printed is the one it was judged against.
            const int shown = m->ValueType() == 4 ? 0 : FormatDecimals(m->ValueFormat());
            // decimals grows to the most precise value and sets how the bounds are rounded for
            // printing; extra grows until each failing value looks different from its bound.
            int extra = 0, decimals = shown;
            std::optional<double> worstHigh, worstLow;
            double sum = 0;
            for (const auto& [number, x] : values) {
                const float v = static_cast<float>(x);
                // A value written more finely than its format is judged at its own decimals: with
                // one decimal shown, 10.26 is compared at two.
                const int own = std::max(shown, DecimalsOf(v));
                decimals = std::max(decimals, own);
                const bool high = upper && Beyond(v, DecimalOf(*upper), lkUpper, shown);
                const bool low = lower && Beyond(v, DecimalOf(*lower), lkLower, shown);
                if (high || low) {
                    row.failingTests.append(number);
                    // Rounded to the decimals of this value, so that the texts compared are those
                    // of the numbers that decided. If a value breaks both bounds, the upper one is
                    // used.
                    const std::optional<float> bound =
                        static_cast<float>(BoundAt(DecimalOf(high ? *upper : *lower), own));
                    extra = std::max(extra, ExtraDigits(*m, x, bound));
                    for (auto& s : j.series)
                        if (s.first == number) s.second = true;
                }
                worstHigh = worstHigh ? std::max(*worstHigh, x) : x;
                worstLow = worstLow ? std::min(*worstLow, x) : x;
                sum += x;
            }
            if (upper) row.upper = ValueText(*m, BoundAt(DecimalOf(*upper), decimals), extra);
            if (lower) row.lower = ValueText(*m, BoundAt(DecimalOf(*lower), decimals), extra);
            if (fromSeries && !values.isEmpty()) {
                // The series' figures are those of its tests: lowest <= mean <= highest.
                const QString mean = ValueText(*m, sum / static_cast<double>(values.size()), extra);
                // Each bound is shown with the figure that could break it: the lowest for a lower
                // bound, the highest for an upper one. A series without bounds takes the last
                // branch.
                if (upper && lower)
                    row.measured = Text("T1767::lowest %%1, highest %%2, mean %%3",
                                        {ValueText(*m, *worstLow, extra, false),
                                         ValueText(*m, *worstHigh, extra, false), mean});
                else if (lower)
                    row.measured =
                        Text("T1766::lowest %%1, mean %%2", {ValueText(*m, *worstLow, extra, false), mean});
                else
                    row.measured =
                        Text("T1765::highest %%1, mean %%2", {ValueText(*m, *worstHigh, extra, false), mean});
            } else if (!values.isEmpty()) {
                row.measured = ValueText(*m, values.first().second, extra);
            }

            // The order matters: an aborted result is neither passed nor failed, although its
            // failing tests were recorded above. Only a row that reaches the last branch counts as
            // bounded.
            if (!anySide) {
                row.outcome = JudgedRow::NoLimit;
            } else if (values.isEmpty()) {
                row.outcome = JudgedRow::NotMeasured;
            } else if (aborted) {
                row.outcome = JudgedRow::NotJudged;
            } else {
                bounded = true;
                row.outcome = row.failingTests.isEmpty() ? JudgedRow::Passed : JudgedRow::Failed;
                failed = failed || !row.failingTests.isEmpty();
            }
            j.rows.append(row);
        }
    }

    // Aborted outranks everything, and one failed row outweighs all passed ones. Passed needs at
    // least one value judged against a bound. A row without a value does not change the verdict:
    // one limit passed and one not measured give Passed.
    if (aborted) {
        j.verdict = Verdict::Aborted;
    } else if (!measured) {
        j.verdict = Verdict::NotMeasured;
    } else if (failed) {
        j.verdict = Verdict::Failed;
    } else if (!bounded) {
        j.verdict = Verdict::NotJudged;
    } else {
        j.verdict = Verdict::Passed;
    }
    return j;
}

// A recorded name that cannot be found yields null and sets missing; falling back to another
// standard would judge the result by bounds it was not tested against. Only a result without a
// recorded name takes the first standard.
std::shared_ptr<ILimitStandard> StoredStandard(const IResultData* result,
                                               const std::shared_ptr<ILimitData>& limits, bool* missing) {
    if (missing) *missing = false;
    const auto standards = limits ? limits->Standards() : nullptr;
    const QString recorded = result ? result->JudgedStandard() : QString();
    if (!recorded.isEmpty()) {
        const auto found = standards ? standards->Find(0, recorded, {}) : nullptr;
        if (!found && missing) *missing = true;
        return found;
    }
    // Item raises an error for an index out of range, so an empty list has to be caught here.
    if (!standards || standards->Count() == 0) return {};
    return standards->Item(1);
}

// An aborted or unmeasured result yields an empty list without the element being asked. Otherwise
// the element's own findings come first, then the check of the times.
QStringList ContradictionsOf(const ITestElement* element, const IResultData* result) {
    QStringList found;
    if (!result || result->Status() == rsAborted || !HoldsMeasuredValue(*result)) return found;
    if (element) found = element->Contradictions();
    // Tries the stamp with milliseconds, then without. A text that fits neither stays invalid, and
    // the comparison below is skipped instead of reporting a contradiction.
    const auto stamp = [](const QString& text) {
        QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!t.isValid()) t = QDateTime::fromString(text, Qt::ISODate);
        return t;
    };
    const QDateTime start = stamp(result->PerformedStart()), end = stamp(result->PerformedEnd());
    if (start.isValid() && end.isValid() && end < start)
        found << Text("T2006::the test ends (%%1) before it starts (%%2)",
                      {result->PerformedEnd(), result->PerformedStart()});
    return found;
}

namespace {
// Both Assess overloads end here. The standard is looked up first because Judge needs it. The
// verdict from the limits and the one from the stored status are kept apart so that Conflict can
// compare them.
Assessment AssessWith(const ITestElement* element, const IResultData* result,
                      const std::shared_ptr<ILimitData>& limits) {
    Assessment a;
    if (!result) return a;
    const auto standard = StoredStandard(result, limits, &a.standardMissing);
    a.judged = Judge(result, standard);
    a.storedStandard = result->JudgedStandard();
    a.stored = VerdictOfStatus(result->Status(), HoldsMeasuredValue(*result));
    a.contradictions = ContradictionsOf(element, result);
    return a;
}
}  // namespace

Assessment Assess(const IResultData* result, const std::shared_ptr<ILimitData>& limits) {
    const auto owner = limits ? limits->Owner() : nullptr;
    // The element is used only if its result is this very object, so findings about one result are
    // not charged to another.
    return AssessWith(owner && owner->Result().get() == result ? owner.get() : nullptr, result, limits);
}

Assessment Assess(const std::shared_ptr<ITestElement>& element) {
    if (!element) return {};
    return AssessWith(element.get(), element->Result().get(), element->Limits());
}

// Only Passed, Failed and NotJudged can disagree. A stored Passed without any values is judged
// NotMeasured and is no conflict, while a stored NotJudged that the limits pass is one.
bool Assessment::Conflict() const {
    const auto judgedKind = [](Verdict v) {
        return v == Verdict::Passed || v == Verdict::Failed || v == Verdict::NotJudged;
    };
    return judgedKind(stored) && judgedKind(judged.verdict) && stored != judged.verdict;
}

// The first matching check answers. In a conflict the cautious reading wins: stored Passed and
// judged Failed gives Failed, stored Failed and judged Passed gives NotJudged.
Verdict Assessment::Certified() const {
    if (stored == Verdict::NotRun) return Verdict::NotRun;
    // Figures that contradict each other certify nothing, whatever the limits say of them.
    if (!contradictions.isEmpty() && stored != Verdict::Aborted) return Verdict::NotCertifiable;
    if (standardMissing && (stored == Verdict::Passed || stored == Verdict::Failed))
        return Verdict::NotJudged;
    if (Conflict()) return judged.verdict == Verdict::Failed ? Verdict::Failed : Verdict::NotJudged;
    return judged.verdict;
}

// Tests the same conditions in the same order as Certified, so that the text explains the verdict
// it stands beside. A change to one needs the same change in the other.
QString Assessment::Note() const {
    if (!contradictions.isEmpty() && stored != Verdict::Aborted)
        return contradictions.join(QStringLiteral("; "));  // beside "NOT CERTIFIABLE"
    if (standardMissing && (stored == Verdict::Passed || stored == Verdict::Failed))
        return Text(
            "T1771::stored %%1 against limit standard \"%%2\", which this document does not contain: "
            "not judged",
            {VerdictText(stored), storedStandard});
    if (!Conflict()) return {};
    switch (judged.verdict) {
        case Verdict::Failed:
            return Text(
                "T2051::stored %%1; the limits in this document fail it; the stored verdict does not stand",
                {VerdictText(stored)});
        case Verdict::Passed:
            return Text(
                "T2052::stored %%1; the limits in this document pass it; the stored verdict does not stand",
                {VerdictText(stored)});
        default:
            return Text("T1770::stored %%1, the limits in this document bound none of its values: not judged",
                        {VerdictText(stored)});
    }
}

// Judging again cannot remove a contradiction in the figures, so there is no hint then. A measured
// result stored as Passed whose standard is missing is judged NotJudged, which is a conflict, and
// so gets the hint too.
QString Assessment::Hint() const {
    if (Conflict() && contradictions.isEmpty()) return Text("T2053::judge again with --evaluate");
    return {};
}

}  // namespace tavra
