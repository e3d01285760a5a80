#pragma once

#include "CliOutput.h"

#include "tavra/HostDocument.h"

#include <QString>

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
};

// Runs one test element through its test guide window as a technician would: Start, Stop or the
// clamp when asked, the next test of an occlusion series, then Accept when the window has finished
// (Abort when the run was stopped early). What was measured stays in the element even when the
// run ends early, as aborted: a test stopped before it ended is never passed. Returns the exit code: 0
// passed, 1 failed or no final result, 3 no analyser, 4 start refused, 5 connection lost, 130 interrupted.
int RunElement(HostDocument& document, const std::shared_ptr<ITestElement>& element, const RunPlan& plan,
               const CliOutput& out);

}  // namespace tavra::app
