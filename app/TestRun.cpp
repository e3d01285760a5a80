#include "TestRun.h"

#include "AlarmWatch.h"
#include "AnalyserOptions.h"
#include "CConfigFlow.h"
#include "CConfigOcclusion.h"
#include "CDravoChannel.h"
#include "CDravoResult.h"
#include "CDravoVTI.h"
#include "COcclResultColl.h"
#include "CResultFlow.h"
#include "CResultOcclusion.h"
#include "CTestElement.h"
#include "Command.h"
#include "FTestGuide.h"
#include "MUtils.h"
#include "Recovery.h"
#include "RunProgress.h"

#include "tavra/HostError.h"
#include "tavra/Judgement.h"
#include "tavra/Report.h"
#include "tavra/TestGuide.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <optional>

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

    // An occlusion's live reading: analyser seconds since the occlusion began, and the pressure in
    // the unit the analyser reports.
    void pressure(double seconds, double value) {
        if (clampAt_ >= 0 || stopAsked_ >= 0) return;
        analyserSeconds_ = seconds;
        int unit = 0;
        if (const auto& vti = element_.Instrument()) unit = vti->MTIInfo().PressureUnit;
        if (AlarmWatch::MmHgPer(unit) <= 0) {
            if (const auto c = std::dynamic_pointer_cast<dravo::CConfigOcclusion>(element_.Configuration()))
                unit = c->PressureUnit();
        }
        watch_.Add(seconds, value, unit);
        if (firstPressureMmHg_ < 0) firstPressureMmHg_ = value * AlarmWatch::MmHgPer(unit);
    }

    void setProgress(RunProgress* progress) { progress_ = progress; }
    [[nodiscard]] bool endedEarly() const { return endedEarly_; }
    [[nodiscard]] bool interrupted() const { return interrupted_; }
    // Ctrl-C came once the test had ended as configured (the final record in, the series done):
    // the test is kept complete.
    [[nodiscard]] bool interruptedAfterTheEnd() const { return interruptedAfterTheEnd_; }
    [[nodiscard]] const std::shared_ptr<IResultData>& lastResult() const { return lastResult_; }

private:
    void press(int id, bool argument = false) {
        if (!guide_) return;
        if (id == tgbiStart && element_.IsSeries()) {
            testClock_.start();
            watch_.Reset();
            analyserSeconds_ = 0;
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

    // Cancel as the window's close box gives it, asked once: the window may stay open a while (it
    // is connecting, or the analyser is still answering), and the question is not asked again.
    void cancel() {
        if (!guide_ || cancelAsked_) return;
        cancelAsked_ = true;
        if (guide_->Running()) out_.say(QStringLiteral("stopping the test"));
        guide_->close();
    }

    // The run ends before the test did (Ctrl-C, --max-seconds, no alarm in time): a flow test is
    // stopped, so that every record up to the stop is kept; an occlusion still building up has no
    // alarm to measure, so it is cancelled rather than clamped into a result.
    void endRun(const QString& why) {
        stopAsked_ = total_.elapsed();
        if (progress_) progress_->Stopping();
        if (!why.isEmpty()) out_.say(why);
        if (!guide_ || !guide_->Running()) return;
        endedEarly_ = true;
        if (element_.IsSeries()) {
            cancel();
        } else {
            press(tgbiStop);
        }
    }

    // The test is over and nothing of it is missing: a flow test's final record is in, or an
    // occlusion series has every test it was to have (the window may still be finishing).
    [[nodiscard]] bool endedAsConfigured(bool occlusion) const {
        const auto result = element_.Result();
        if (stopAsked_ >= 0 || !result || result->Status() == rsAborted || result->PerformedEnd().isEmpty())
            return false;
        if (!occlusion) return true;
        return testsDone_ + 1 >= plan_.repeat && result->Series().size() >= plan_.repeat;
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
        const bool occlusion = element_.IsSeries();
        const bool running = guide_->Running();
        if (Interrupted() && !interrupted_) {
            interrupted_ = true;
            if (endedAsConfigured(occlusion)) {
                interruptedAfterTheEnd_ = true;
                out_.say(QStringLiteral("interrupted after the test had ended: it is kept as it ended"));
            } else {
                endRun(QStringLiteral("interrupted: what was measured is kept as aborted"));
            }
        }
        const bool overTime = plan_.maxSeconds > 0 && total_.elapsed() > plan_.maxSeconds * 1000;
        if (overTime && stopAsked_ < 0)
            endRun(QStringLiteral("stopped after --max-seconds %1: what was measured is kept as aborted")
                       .arg(plan_.maxSeconds));
        if (running) {
            if (!occlusion || stopAsked_ >= 0) {
                // A stop that does not end the test: give up on it.
                if (stopAsked_ >= 0 && total_.elapsed() - stopAsked_ > 20000) finishEarly();
                return;
            }
            // The clamp: after the given time, or when the pump has alarmed.
            const qint64 t = testClock_.elapsed();
            const bool due = plan_.openClampAfter > 0 ? t > plan_.openClampAfter * 1000 : watch_.Alarmed();
            if (clampAt_ < 0 && due) {
                press(tgbiStop);
                return;
            }
            if (clampAt_ < 0 && plan_.openClampAfter <= 0 && analyserSeconds_ > plan_.alarmWithin) {
                endRun(QStringLiteral("no occlusion alarm within %1 s: the test is aborted")
                           .arg(plan_.alarmWithin));
                return;
            }
            // A clamp without an occlusion result: retried once, then given up.
            const bool clampStuck = clampAt_ >= 0 && t - clampAt_ > 20000;
            if (clampStuck && clampRetries_ < 1) {
                ++clampRetries_;
                press(tgbiStop);
            } else if (clampStuck) {
                finishEarly();
            }
            return;
        }
        // Ready or finished.
        if (element_.LastStart() == dravo::CTestElement::esoNoAnalyser ||
            element_.LastStart() == dravo::CTestElement::esoRefused ||
            element_.LastStart() == dravo::CTestElement::esoUnanswered ||
            element_.LastStart() == dravo::CTestElement::esoBusy || element_.EndedUnanswered() ||
            element_.LastStart() == dravo::CTestElement::esoCalibrationDue || element_.LinkLost() ||
            stopAsked_ >= 0) {
            finishEarly();
            return;
        }
        if (occlusion && testsDone_ + 1 < plan_.repeat) {
            // The next test of the series, in the same window, once the line has been relieved.
            if (!relieved()) return;
            ++testsDone_;
            press(tgbiStart);
            return;
        }
        if (available(tgbiAccept)) {
            press(tgbiAccept);
        } else {
            finishEarly();
        }
    }

    // Whether the line pressure has fallen back near where the series started (the live values the
    // analyser keeps sending while the window shows the result); after a bounded wait it counts as
    // relieved, with a message.
    bool relieved() {
        if (!reliefClock_.isValid()) reliefClock_.start();
        const auto& vti = element_.Instrument();
        double pressure = -1;
        if (vti && vti->Channel()) {
            const QString line = vti->Channel()->PeekLast(static_cast<short>(vti->MTIInfo().ActiveChannel),
                                                          QStringLiteral("OT"));
            dravo::CDravoResult record;
            if (!line.isEmpty() && record.Parse(line) && record.Values().size() > dravo::eriOCCL_INT_PRESSURE)
                pressure = record.Values().at(dravo::eriOCCL_INT_PRESSURE) *
                           AlarmWatch::MmHgPer(vti->MTIInfo().PressureUnit);
        }
        const double limit = std::max(firstPressureMmHg_, 0.0) + kReliefMarginMmHg;
        const qint64 waited = reliefClock_.elapsed();
        bool done = pressure >= 0 ? pressure <= limit : waited > kNoLiveValuesMs;
        if (!done && waited > kReliefWaitMs) {
            out_.say(QStringLiteral("the line pressure is still %1 mmHg %2 s after the last test; the next "
                                    "test starts anyway")
                         .arg(pressure, 0, 'f', 1)
                         .arg(kReliefWaitMs / 1000));
            done = true;
        }
        if (done) reliefClock_.invalidate();
        return done;
    }

    static constexpr double kReliefMarginMmHg = 30.0;
    static constexpr qint64 kReliefWaitMs = 60000;
    static constexpr qint64 kNoLiveValuesMs = 2000;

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
    AlarmWatch watch_;
    double analyserSeconds_ = 0;
    double firstPressureMmHg_ = -1;
    QElapsedTimer reliefClock_;
    bool endedEarly_ = false;
    bool interrupted_ = false;
    bool interruptedAfterTheEnd_ = false;
    bool cancelAsked_ = false;
    RunProgress* progress_ = nullptr;
    std::shared_ptr<IResultData> lastResult_;
};

// What was measured stays in the document as an aborted result.
void KeepAsAborted(dravo::CTestElement& element, const std::shared_ptr<IResultData>& result) {
    if (!result) return;
    if (!element.Result()) element.Base()->SetResult(result);
    element.MarkEnded();
    if (auto flow = std::dynamic_pointer_cast<dravo::CResultFlow>(element.Result()))
        flow->SetStatus(rsAborted);
    if (auto occl = std::dynamic_pointer_cast<dravo::CResultOcclusion>(element.Result()))
        occl->SetStatus(rsAborted);
}

}  // namespace

// What one run holds while its test guide is open: the operator pressing its buttons, the progress
// it prints and its partial copy.
class ElementRun::Impl {
public:
    Impl(HostDocument& document, std::shared_ptr<ITestElement> element, const RunPlan& plan,
         const CliOutput& out)
        : document_(document),
          element_(std::move(element)),
          own_(std::dynamic_pointer_cast<dravo::CTestElement>(element_)),
          plan_(plan),
          out_(out),
          op_(*own_, plan_, out_),
          progress_(out_, Describe(*own_, plan_), plan_.verbose) {
        op_.setProgress(&progress_);
        if (plan_.channel > 0) own_->WantChannel(plan_.channel);
        if (!plan_.partialPath.isEmpty()) {
            partial_.setInterval(5000);
            QObject::connect(&partial_, &QTimer::timeout, &partial_, [this] { WritePartial(); });
            partial_.start();
        }
        if (Active().isEmpty()) {
            // Every run's guide and records reach the run they belong to.
            dravo::FTestGuide::OnShown() = [](dravo::FTestGuide* guide) {
                for (Impl* run : Active())
                    if (guide->Element().get() == run->element_.get()) run->op_.attach(guide);
            };
            dravo::CTestElement::OnRecord() = [](const dravo::CTestElement& element,
                                                 const dravo::CDravoResult& record) {
                for (Impl* run : Active())
                    if (&element == run->own_.get()) run->Record(record);
            };
        }
        Active().append(this);
    }

    ~Impl() {
        Active().removeOne(this);
        if (Active().isEmpty()) {
            dravo::FTestGuide::OnShown() = nullptr;
            dravo::CTestElement::OnRecord() = nullptr;
        }
    }

    int Finish() {
        if (rc_) return *rc_;
        partial_.stop();
        progress_.Finish();
        rc_ = Outcome();
        return *rc_;
    }

    const std::shared_ptr<ITestElement>& Element() const { return element_; }

private:
    static QList<Impl*>& Active() {
        static QList<Impl*> runs;
        return runs;
    }

    static RunProgress::Test Describe(const dravo::CTestElement& element, const RunPlan& plan) {
        RunProgress::Test test;
        test.series = element.IsSeries();
        test.repeat = plan.repeat;
        if (const auto flow = std::dynamic_pointer_cast<dravo::CConfigFlow>(element.Configuration())) {
            test.testTime = flow->TestTime();
            test.delay = flow->DelayTime();
            test.interval = flow->InterrogationTime();
            test.pressureUnit = dravo::MUtils::PressureUnitName(flow->PressureUnit());
        }
        if (const auto occl = std::dynamic_pointer_cast<dravo::CConfigOcclusion>(element.Configuration()))
            test.pressureUnit = dravo::MUtils::PressureUnitName(occl->PressureUnit());
        return test;
    }

    void Record(const dravo::CDravoResult& record) {
        progress_.Record(record);
        if (record.ResultType() == dravo::ertOccl_Intermediate && record.Values().size() > 1)
            op_.pressure(record.Values().at(dravo::eriOCCL_INT_TIME),
                         record.Values().at(dravo::eriOCCL_INT_PRESSURE));
    }

    // The partial copy, written from a test guide's own loop only (never inside a wait for the
    // analyser's reply, this test's or another's), and only when it changed.
    void WritePartial() {
        if (!TestGuideService::AtModalLoop()) return;
        try {
            const QByteArray bytes = session::recovery::Partial(document_, element_);
            if (partialLast_.Unchanged(bytes)) return;
            session::recovery::Write(plan_.partialPath, bytes, FileAccess::Shared);
            partialLast_.Written(bytes);
            if (std::exchange(partialFailing_, false))
                out_.say(QStringLiteral("the partial copy %1 is written again").arg(plan_.partialPath));
        } catch (const std::exception& e) {
            // Said once while it lasts: the test goes on, and its last good copy stays.
            if (!std::exchange(partialFailing_, true)) {
                const auto* h = dynamic_cast<const HostError*>(&e);
                out_.say(QStringLiteral("the partial copy cannot be written, the test goes on: %1")
                             .arg(h ? h->detail() : QString::fromUtf8(e.what())));
            }
        }
    }

    int Outcome() {
        dravo::CTestElement& own = *own_;
        const auto started = own.LastStart();
        if (op_.interruptedAfterTheEnd() && !own.LinkLost()) return ExitInterrupted;
        if (op_.interrupted() || own.LinkLost()) {
            KeepAsAborted(own, op_.lastResult());
            return op_.interrupted() ? ExitInterrupted : ExitConnectionLost;
        }
        // Nothing was measured when the analyser was missing or refused the first start; a start
        // refused later in a series keeps the tests completed before it, as aborted.
        const bool measured = op_.lastResult() && HoldsMeasuredValue(*op_.lastResult());
        if (started == dravo::CTestElement::esoNoAnalyser) {
            if (measured) KeepAsAborted(own, op_.lastResult());
            return ExitNoAnalyser;
        }
        if (started == dravo::CTestElement::esoRefused || started == dravo::CTestElement::esoUnanswered ||
            started == dravo::CTestElement::esoBusy || started == dravo::CTestElement::esoCalibrationDue) {
            if (measured) KeepAsAborted(own, op_.lastResult());
            return ExitStartRefused;
        }
        if (op_.endedEarly()) KeepAsAborted(own, op_.lastResult());
        // Passed only as the certificate judges it.
        return Assess(element_).Certified() == Verdict::Passed ? ExitOk : ExitFailure;
    }

    HostDocument& document_;
    std::shared_ptr<ITestElement> element_;
    std::shared_ptr<dravo::CTestElement> own_;
    RunPlan plan_;
    CliOutput out_;
    Operator op_;
    RunProgress progress_;
    QTimer partial_;
    session::recovery::LastCopy partialLast_;
    bool partialFailing_ = false;
    std::optional<int> rc_;
};

ElementRun::ElementRun(HostDocument& document, std::shared_ptr<ITestElement> element, const RunPlan& plan,
                       const CliOutput& out) {
    if (std::dynamic_pointer_cast<dravo::CTestElement>(element))
        d_ = std::make_unique<Impl>(document, std::move(element), plan, out);
}

ElementRun::~ElementRun() = default;

int ElementRun::Finish() {
    return d_ ? d_->Finish() : ExitFailure;
}

bool PlanFromOptions(const QCommandLineParser& parser, RunPlan& plan) {
    constexpr double kDay = 86400;
    bool bad = false;
    const auto clampAfter = NumberOption(parser, "open-clamp-after", 0.1, kDay, "s", bad);
    const auto alarmWithin = NumberOption(parser, "alarm-within", 1, kDay, "s", bad);
    const auto repeat = NumberOption(parser, "repeat", 1, 100, "", bad);
    const auto maxSeconds = NumberOption(parser, "max-seconds", 0.1, 100 * kDay, "s", bad);
    if (repeat && *repeat != std::floor(*repeat)) {
        CliOutput::error(QStringLiteral("--repeat must be a whole number from 1 to 100"));
        bad = true;
    }
    plan.openClampAfter = clampAfter.value_or(0);
    plan.repeat = static_cast<int>(repeat.value_or(1));
    plan.maxSeconds = maxSeconds.value_or(0);
    if (alarmWithin) plan.alarmWithin = *alarmWithin;
    plan.verbose = parser.isSet("verbose");
    return !bad;
}

void ExplainOutcome(int rc, const ITestElement& element, int port, const CliOutput& out) {
    const auto* own = dynamic_cast<const dravo::CTestElement*>(&element);
    const auto started = own ? own->LastStart() : dravo::CTestElement::esoNone;
    switch (rc) {
        case ExitNoAnalyser:
            out.say(WhyNoAnalyser(port, false, false));
            break;
        case ExitStartRefused:
            out.say(started == dravo::CTestElement::esoBusy
                        ? QStringLiteral("every channel of the analyser is busy running a test")
                    : started == dravo::CTestElement::esoCalibrationDue
                        ? QStringLiteral(
                              "--require-calibration: the analyser's calibration is overdue or not recorded "
                              "(tavra analysers list); the test was not started")
                    : started == dravo::CTestElement::esoUnanswered
                        ? QStringLiteral("the analyser did not answer the start; it was told to end the test")
                        : QStringLiteral("the analyser refused to start the test"));
            break;
        case ExitConnectionLost:
            out.say(QStringLiteral(
                "the connection to the analyser was lost; what was measured is kept as aborted"));
            break;
        default:
            break;
    }
}

bool WriteReport(const HostDocument& document, const QString& standard, bool graphs, const QString& path,
                 const CliOutput& out, bool* complete) {
    if (complete) *complete = false;
    try {
        DocumentPdf how;
        how.standard = standard;
        how.graphs = graphs;
        const QStringList problems = PrintToPdf(document, path, how);
        // A report with a gap is not a finished report, even though the file was written.
        for (const QString& problem : problems)
            out.say(QStringLiteral("the report is incomplete: ") + problem);
        if (complete) *complete = problems.isEmpty();
        return true;
    } catch (const std::exception& e) {
        out.say(QStringLiteral("cannot write the report: ") + ErrorText(e));
        return false;
    }
}

int RunElement(HostDocument& document, const std::shared_ptr<ITestElement>& element, const RunPlan& plan,
               const CliOutput& out) {
    ElementRun run(document, element, plan, out);
    document.Setup()->SetPerformer(document.technician);
    IgnoreErrors([&] { element->Perform(document.Setup()); });
    return run.Finish();
}

}  // namespace tavra::app
