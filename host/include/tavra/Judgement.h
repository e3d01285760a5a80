#pragma once

#include "tavra/IPlugInTypes.h"

#include <QList>
#include <QString>

#include <memory>

namespace tavra {

class ILimit;
class ILimitStandard;
class IMeasurement;

// A verdict as every view says it: the row, the test guide, the summary page, the JSON and the exit
// code read the same one.
enum class Verdict {
    NotRun,          // no result
    NotMeasured,     // a result without a single measured value
    NotJudged,       // measured, but no applied standard bounds any measured value
    Passed,          // every bounded value inside its limits, and at least one bounded
    Failed,          // a bounded value (of any test of a series) outside its limits
    Aborted,         // the test (or series) did not end as configured
    NotCertifiable,  // its own figures contradict each other (or the pump is not identified)
};

// Whether a result holds any measured value (a finished test, even one not judged).
bool HoldsMeasuredValue(const IResultData& result);

// The stored result status that stands for a verdict (ResultStatus): a result that is not judged
// is stored as "not evaluated"; a verdict the certificate does not certify as rsNotCertifiable,
// which only the archive keeps.
int StatusOf(Verdict verdict);
// The verdict a result's stored status stands for; "not evaluated" is "not judged" when something
// was measured, otherwise "not measured".
Verdict VerdictOfStatus(int status, bool measured);
// The verdict a test's status in the archive stands for: rsNotRun (and any status not known) is
// "not run", "not evaluated" is "not judged", and rsNotCertifiable is "not certifiable".
Verdict VerdictOfRecord(int status);
// "passed", "failed", "not judged", ... (the JSON's words; never translated).
QString VerdictKey(Verdict verdict);
// The verdict as the report prints it, in the report's language: "PASSED", "NOT JUDGED", ...
QString VerdictText(Verdict verdict);

// A value of this measurement as the certificate writes it (hh:mm:ss for times), with or without
// its unit.
QString MeasuredText(const IMeasurement& m, double value, bool unit = true);

// One limit applied to one measurement: its bounds, the value judged and that limit's own verdict.
struct JudgedRow {
    enum Outcome { NoLimit, NotMeasured, NotJudged, Passed, Failed };
    QString label;                   // the measurement's description
    QString key;                     // the measurement's key
    QString lower, upper, measured;  // display texts with unit; empty where a side does not apply
    Outcome outcome = NoLimit;
    QList<int> failingTests;  // of a series: the numbers of the tests outside this limit
};

// One limit's verdict in words ("passed", "failed: test 2", "no limit", ...), as the report and
// the window write it.
QString OutcomeText(const JudgedRow& row);

// The judgement of one result against one standard. Every test of a series is judged on its own;
// the worst value decides.
struct Judgement {
    Verdict verdict = Verdict::NotRun;
    QString standard;  // the name of the standard applied; empty: none
    QList<JudgedRow> rows;
    // Per test of a series, in order: its number and whether it is outside a limit.
    QList<std::pair<int, bool>> series;
};

// The contradictions of an element's result: its own (ITestElement::Contradictions) and those any
// result can have (an end before its start).
QStringList ContradictionsOf(const ITestElement* element, const IResultData* result);

// Judges `result` against `standard` (null: no standard applied). A result stored as aborted stays
// aborted; its rows carry no verdict.
Judgement Judge(const IResultData* result, const std::shared_ptr<ILimitStandard>& standard);

// A test element as a certificate states it: the judgement of its result against the standard its
// verdict was stored with, and whether the stored verdict agrees.
struct Assessment {
    Judgement judged;
    Verdict stored = Verdict::NotRun;
    QString storedStandard;        // recorded with the result; empty: not recorded
    bool standardMissing = false;  // recorded against a standard the document does not contain
    QStringList contradictions;    // what in the result's figures disagrees (none: they agree)
    // The verdict that counts: the judgement when it agrees with the stored one; a result whose
    // stored verdict the document's limits contradict, or whose standard is missing, is not passed.
    [[nodiscard]] Verdict Certified() const;
    [[nodiscard]] bool Conflict() const;
    // Why the stored verdict does not stand (empty when it does), in the report's language, in
    // words for the certificate's reader.
    [[nodiscard]] QString Note() const;
    // What a technician at the terminal does about it ("judge again with --evaluate"); empty when
    // there is nothing to do.
    [[nodiscard]] QString Hint() const;
};

// The standard an element's stored verdict was judged against: the recorded one, or (for results
// stored before one was recorded) the element's first. Null when there is none; `missing` tells
// when the recorded one is not in the element's standards.
std::shared_ptr<ILimitStandard> StoredStandard(const IResultData* result,
                                               const std::shared_ptr<ILimitData>& limits, bool* missing);
Assessment Assess(const IResultData* result, const std::shared_ptr<ILimitData>& limits);
Assessment Assess(const std::shared_ptr<ITestElement>& element);

}  // namespace tavra
