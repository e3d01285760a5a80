#pragma once

#include "CliOutput.h"

#include "tavra/HostDocument.h"

#include <QString>

class QCommandLineParser;

#include <memory>

namespace tavra::app {

// How an unattended run operates the test guide window.
struct RunPlan {
    // Occlusion: seconds after the start at which Stop opens the clamp; 0 = when the pressure has
    // built up and stopped rising (the pump has alarmed).
    double openClampAfter = 0;
    // Occlusion without --open-clamp-after: analyser seconds an occlusion may take to alarm; a test
    // that sees no alarm by then is aborted.
    double alarmWithin = 3600;
    // Occlusion: tests in the series.
    int repeat = 1;
    // Press Stop after this many seconds; 0 = no limit.
    double maxSeconds = 0;
    // Text output: print every record the analyser sends, its per-second lines too, instead of the
    // status line (terminal) or one line per interval (elsewhere). JSON always carries every record.
    bool verbose = false;
    // While the test runs, a copy of the document goes here every 5 s when new records arrived
    // (atomically; the running test in it as aborted), so that a run that is killed still leaves
    // what it measured. Empty: none.
    QString partialPath;
    // The channel of a two-channel analyser to take when both are free (1 or 2); 0: as the
    // analyser options say. A busy channel is never taken.
    int channel = 0;
};

// One test element run through its test guide window as a technician would: Start, Stop or the
// clamp when asked, the next test of an occlusion series, then Accept when the window has finished
// (Abort when the run was stopped early). Made before the element's Perform and kept until it
// returned; several may run at once, each test's guide nested in the one before.
class ElementRun {
public:
    ElementRun(HostDocument& document, std::shared_ptr<ITestElement> element, const RunPlan& plan,
               const CliOutput& out);
    ~ElementRun();
    ElementRun(const ElementRun&) = delete;
    ElementRun& operator=(const ElementRun&) = delete;

    // Once the test guide has closed (the Perform may return much later, when a test nested in it
    // has ended): what was measured stays in the element even when the run ended early, as
    // aborted; a test stopped before it ended is never passed. Returns the exit code: 0 passed, 1
    // failed or no final result, 3 no analyser, 4 start refused, 5 connection lost, 130
    // interrupted. Called again, the same code.
    int Finish();

private:
    class Impl;
    std::unique_ptr<Impl> d_;
};

// The options of a run's plan (--open-clamp-after, --alarm-within, --repeat, --max-seconds,
// --verbose); false, said on stderr, when one is out of range.
bool PlanFromOptions(const QCommandLineParser& parser, RunPlan& plan);

// Says on stderr (tagged as `out` tags) why a test ended with exit code `rc` when the code alone
// does not: no analyser on `port`, a refused start, a lost connection.
void ExplainOutcome(int rc, const ITestElement& element, int port, const CliOutput& out);

// Prints the document's PDF report to `path`, its tests judged against the standard named (its own
// when empty). False, said, when it cannot be written; `complete` false, each gap said, when it was
// written with gaps.
bool WriteReport(const HostDocument& document, const QString& standard, bool graphs, const QString& path,
                 const CliOutput& out, bool* complete);

// Runs one test element through its test guide window, as an ElementRun; returns its exit code.
int RunElement(HostDocument& document, const std::shared_ptr<ITestElement>& element, const RunPlan& plan,
               const CliOutput& out);

}  // namespace tavra::app
