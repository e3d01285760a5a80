#include "TestRun.h"

#include "CDravoResult.h"
#include "COcclResultColl.h"
#include "CResultFlow.h"
#include "CResultOcclusion.h"
#include "CTestElement.h"
#include "Command.h"
#include "FTestGuide.h"
#include "RecordOutput.h"

#include "tavra/HostError.h"
#include "tavra/TestGuide.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace tavra::app {

namespace {

// Presses the window's buttons the way a technician at the bench would.
class Operator : public QObject {
public:
    Operator(dravo::CTestElement& element, const RunPlan& plan, const CliOutput& out)
        : element_(element), plan_(plan), out_(out) {
        poll_.setInterval(100);
        QObject::connect(&poll_, &QTimer::timeout, this, [this] { step(); });
    }

    void attach(dravo::FTestGuide* guide) {
        guide_ = guide;
        total_.start();
        poll_.start();
        press(tgbiStart);
    }

    // An occlusion's live pressure: the pump has alarmed once the pressure, having built up, stops
    // rising. What is left of the last occlusion falls at the start and is no alarm.
    void pressure(float value) {
        if (value > last_ + 0.05f) {
            ++rises_;
            flat_ = 0;
        } else if (rises_ >= 5) {
            ++flat_;
        }
        last_ = value;
    }

    [[nodiscard]] bool endedEarly() const { return endedEarly_; }
    [[nodiscard]] bool interrupted() const { return interrupted_; }
    [[nodiscard]] const std::shared_ptr<IResultData>& lastResult() const { return lastResult_; }

private:
    void press(int id, bool argument = false) {
        if (!guide_) return;
        if (id == tgbiStart && element_.TestID() == 200) {
            testClock_.start();
            last_ = 0;
            rises_ = 0;
            flat_ = 0;
            clampAt_ = -1;
        }
        if (id == tgbiStop) clampAt_ = testClock_.isValid() ? testClock_.elapsed() : 0;
        guide_->Toolbar()->Press(id, argument);
    }

    bool available(int id) const { return guide_ && guide_->Toolbar()->IsButtonAvailable(id); }

    // Ends the window keeping what was measured: Abort when the result can be kept as aborted,
    // else Cancel (the run restores the result afterwards).
    void finishEarly() {
        endedEarly_ = true;
        if (available(tgbiAbort)) {
            press(tgbiAbort);
        } else {
            cancel();
        }
    }

    // Cancel as the window's close box gives it, whatever buttons the mode shows.
    void cancel() {
        if (guide_) guide_->close();
    }

    void step() {
        if (!guide_ || guide_->isHidden()) {
            poll_.stop();
            return;
        }
        if (element_.Result()) lastResult_ = element_.Result();
        // What the window tells the operator goes to the output as well.
        const QString status = guide_->Toolbar()->StatusText();
        if (status != lastStatus_) {
            lastStatus_ = status;
            if (!status.isEmpty())
                out_.emitEvent(QJsonObject{{"event", "status"}, {"text", status}},
                               QStringLiteral("status: ") + status);
        }
        const bool occlusion = element_.TestID() == 200;
        const bool running = guide_->Running();
        const bool overTime = plan_.maxSeconds > 0 && total_.elapsed() > plan_.maxSeconds * 1000;
        if (Interrupted() && !interrupted_) {
            interrupted_ = true;
            stopAsked_ = total_.elapsed();
            if (running) press(tgbiStop);
        }
        if (overTime && stopAsked_ < 0) {
            stopAsked_ = total_.elapsed();
            if (running) press(tgbiStop);
        }
        if (running) {
            if (!occlusion) return;
            // The clamp: after the given time, or when the pump has alarmed.
            const qint64 t = testClock_.elapsed();
            const bool due = plan_.openClampAfter > 0 ? t > plan_.openClampAfter * 1000 : flat_ >= 3;
            if (clampAt_ < 0 && due && stopAsked_ < 0) press(tgbiStop);
            // A clamp without an occlusion result, or a stop that does not end the test: give up.
            const bool clampStuck = clampAt_ >= 0 && t - clampAt_ > 20000;
            const bool stopStuck = stopAsked_ >= 0 && total_.elapsed() - stopAsked_ > 20000;
            if (clampStuck && clampAt_ >= 0 && stopAsked_ < 0 && clampRetries_ < 1) {
                ++clampRetries_;
                press(tgbiStop);  // the clamp may be retried once
            } else if (clampStuck || stopStuck) {
                finishEarly();
            }
            return;
        }
        // Ready or finished.
        if (element_.LastStart() == dravo::CTestElement::esoNoAnalyser ||
            element_.LastStart() == dravo::CTestElement::esoRefused) {
            cancel();
            return;
        }
        if (element_.LinkLost() || interrupted_ || stopAsked_ >= 0) {
            if (occlusion && !element_.LinkLost() && available(tgbiAccept)) {
                // The tests performed before the stop are complete results.
                press(tgbiAccept);
                return;
            }
            finishEarly();
            return;
        }
        if (occlusion && ++testsDone_ < plan_.repeat) {
            press(tgbiStart);  // the next test of the series, in the same window
            return;
        }
        if (available(tgbiAccept)) {
            press(tgbiAccept);
        } else {
            finishEarly();
        }
    }

    dravo::CTestElement& element_;
    RunPlan plan_;
    const CliOutput& out_;
    QString lastStatus_;
    QPointer<dravo::FTestGuide> guide_;
    QTimer poll_;
    QElapsedTimer total_, testClock_;
    qint64 stopAsked_ = -1;
    qint64 clampAt_ = -1;
    int clampRetries_ = 0;
    int testsDone_ = 0;
    float last_ = 0;
    int rises_ = 0;
    int flat_ = 0;
    bool endedEarly_ = false;
    bool interrupted_ = false;
    std::shared_ptr<IResultData> lastResult_;
};

// What was measured stays in the document as an aborted result.
void KeepAsAborted(dravo::CTestElement& element, const std::shared_ptr<IResultData>& result) {
    if (!result) return;
    if (!element.Result()) element.Base()->SetResult(result);
    if (auto flow = std::dynamic_pointer_cast<dravo::CResultFlow>(element.Result())) flow->SetStatus(3);
    if (auto occl = std::dynamic_pointer_cast<dravo::CResultOcclusion>(element.Result())) {
        // Performed tests are complete results; only an empty series counts as aborted.
        if (occl->PerformedTests() && occl->PerformedTests()->Count() > 0 && occl->Status() != 0) return;
        occl->SetStatus(3);
    }
}

}  // namespace

int RunElement(HostDocument& document, const std::shared_ptr<ITestElement>& element, const RunPlan& plan,
               const CliOutput& out) {
    const auto own = std::dynamic_pointer_cast<dravo::CTestElement>(element);
    if (!own) return ExitFailure;
    Operator op(*own, plan, out);
    dravo::FTestGuide::OnShown() = [&op](dravo::FTestGuide* guide) { op.attach(guide); };
    dravo::CTestElement::OnRecord() = [&](const dravo::CDravoResult& record) {
        const bool intermediate = record.ResultType() == dravo::ertFlow_Intermediate ||
                                  record.ResultType() == dravo::ertOccl_Intermediate;
        if (out.json() || plan.printIntermediate || !intermediate) PrintRecord(out, record);
        if (record.ResultType() == dravo::ertOccl_Intermediate && record.Values().size() > 1)
            op.pressure(record.Values().at(dravo::eriOCCL_INT_PRESSURE));
    };
    IgnoreErrors([&] { element->Perform(document.Setup()); });
    dravo::FTestGuide::OnShown() = nullptr;
    dravo::CTestElement::OnRecord() = nullptr;

    if (op.endedEarly() || op.interrupted() || own->LinkLost()) KeepAsAborted(*own, op.lastResult());
    if (op.interrupted()) return 130;
    const auto started = own->LastStart();
    const int status = element->Result() ? element->Result()->Status() : 0;
    if (own->LinkLost()) return ExitConnectionLost;
    if (started == dravo::CTestElement::esoNoAnalyser && status == 0) return ExitNoAnalyser;
    if (started == dravo::CTestElement::esoRefused && status == 0) return ExitStartRefused;
    return status == 1 ? ExitOk : ExitFailure;
}

}  // namespace tavra::app
