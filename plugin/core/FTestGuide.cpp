#include "FTestGuide.h"
#include "PlugInText.h"

#include "CConfigFlow.h"
#include "CConfigOcclusion.h"
#include "CDravoResult.h"
#include "CDynamicArray.h"
#include "CResultFlow.h"
#include "MLanguageID.h"
#include "MUtils.h"
#include "XGraph.h"
#include "XHtmlHelp.h"
#include "XResultFlow.h"
#include "XResultOcclusion.h"
#include "XTempResultsFlow.h"
#include "XTempResultsOccl.h"

#include "tavra/AnalyserData.h"
#include "tavra/Host.h"
#include "tavra/HostError.h"
#include "tavra/Judgement.h"
#include "tavra/Messages.h"
#include "tavra/TestGuide.h"
#include "tavra/Twips.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QKeySequence>
#include <QScreen>
#include <QVBoxLayout>

namespace dravo {

namespace {
const QString kFTestGuideName = QStringLiteral("FTestGuide");

// Steps of the window run with errors suppressed: a failing host call skips the step.
void Step(const std::function<void()>& step) {
    // What a step did before its failure stays done, and only its remainder is lost. Calls that
    // must not depend on each other therefore go into separate steps.
    tavra::IgnoreErrors(step);
}
}  // namespace

// One hook is shared by all windows of this class. It is returned by reference so that a caller
// can assign it, and it starts out empty, which showEvent takes as nothing to run.
std::function<void(FTestGuide*)>& FTestGuide::OnShown() {
    static std::function<void(FTestGuide*)> hook;
    return hook;
}

FTestGuide::FTestGuide(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FTestGuide"));
    setModal(true);
    setSizeGripEnabled(true);
    setWindowIcon(QIcon(QStringLiteral(":/dravo/bitmaps/MIREL(32X32)")));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    toolbar_ = new tavra::XTgToolbar(this);
    contents_ = new tavra::XTgContentPane(this);
    layout->addWidget(toolbar_);
    layout->addWidget(contents_, 1);
    // Room for the finished state's captions in every language, within the screen's free area.
    resize(tavra::TwipsToPixels(19200, this), tavra::TwipsToPixels(10200, this));
    fitScreen();
    timer_.setInterval(500);
    connect(&timer_, &QTimer::timeout, this, &FTestGuide::ResultTimerTick);
    connect(toolbar_, &tavra::XTgToolbar::ButtonClicked, this, &FTestGuide::ButtonClicked);
    connect(toolbar_, &tavra::XTgToolbar::StandardSelected, this, &FTestGuide::standardSelected);
}

FTestGuide::~FTestGuide() {
    timer_.stop();
    // The pane is emptied while the panels it shows still exist. Qt deletes child widgets later,
    // in the base class destructor.
    Step([&] { contents_->Clear(); });
}

// Within the free area of the screen its window is on (panels and task bars take from it), title
// bar and frame included: a small screen shows the whole window, never its bottom or right edge
// past the screen's.
void FTestGuide::fitScreen() {
    QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    QScreen* on = owner ? owner->screen() : screen();
    if (!on) return;
    const QRect area = on->availableGeometry();
    // The frame of a window not shown yet is not known: the owner's tells what the desktop adds.
    QSize frame(0, 0);
    if (owner && owner->isVisible()) frame = owner->frameGeometry().size() - owner->geometry().size();
    resize(qMin(width(), area.width() - frame.width()), qMin(height(), area.height() - frame.height()));
}

// Placed over its window, but never across the free area's edge: made smaller and moved back
// inside it.
void FTestGuide::keepOnScreen() {
    QScreen* on = screen();
    if (!on) return;
    const QRect area = on->availableGeometry();
    // The frame is known now: what it adds beyond the area is taken from the window.
    QRect frame = frameGeometry();
    if (frame.width() > area.width() || frame.height() > area.height()) {
        resize(width() - qMax(0, frame.width() - area.width()),
               height() - qMax(0, frame.height() - area.height()));
        frame = frameGeometry();
    }
    QRect inside = frame;
    if (inside.right() > area.right()) inside.moveRight(area.right());
    if (inside.bottom() > area.bottom()) inside.moveBottom(area.bottom());
    if (inside.left() < area.left()) inside.moveLeft(area.left());
    if (inside.top() < area.top()) inside.moveTop(area.top());
    if (inside.topLeft() != frame.topLeft()) move(pos() + (inside.topLeft() - frame.topLeft()));
}

// Gives 0 while there is no element, so callers can compare the id without a null check of their
// own.
int FTestGuide::testId() const {
    return element_ ? element_->TestID() : 0;
}

// Call it once per window, because each call creates the panels and connects them anew. The
// toolbar is set up before ShowReadyState, which enables buttons that exist only after
// setupToolbar. Without an element nothing is built.
void FTestGuide::Initialize(const std::shared_ptr<tavra::ITestElement>& element,
                            const std::shared_ptr<tavra::TestSetup>& setup) {
    element_ = element;
    setup_ = setup;
    if (!element_) return;
    std::shared_ptr<tavra::AnalyserData> analyser;
    // The analyser is looked up by plug-in name and the result's MTIID. If there is no result or
    // setup, or the lookup fails, it stays null and the caption is the title alone.
    Step([&] {
        if (const auto result = element_->Result(); result && setup_)
            analyser = setup_->FindAnalyser(QLatin1String(MUtils::kPlugInName), result->MTIID());
    });
    SetCaption(element_, analyser);
    if (testId() == MUtils::kFlowTest) flowLayout();
    if (testId() == MUtils::kOcclusionTest) occlusionLayout();
    setupToolbar();
    ShowReadyState();
}

void FTestGuide::flowLayout() {
    resultFlow_ = new XResultFlow(this);
    tempFlow_ = new XTempResultsFlow(this);
    help_ = new XHtmlHelp(this);
    Step([&] {
        contents_->Setup(element_, setup_);
        contents_->SetResultList(resultFlow_);
        contents_->SetLivePanel(tempFlow_);
        if (help_->Initialize(QStringLiteral("FlowHelp.htm"))) contents_->SetHelp(help_);
    });
    addGraphViews();
    // A configuration of another type casts to null. The panel is then set up with pressure unit 0
    // and the time indicators are left as they are.
    Step([&] {
        const auto config = std::dynamic_pointer_cast<CConfigFlow>(element_->Configuration());
        tempFlow_->Initialize(MUtils::PressureUnitName(config ? config->PressureUnit() : 0));
        if (config) tempFlow_->InitTimeIndicators(config->TestTime(), config->DelayTime());
        tempFlow_->setVisible(true);
    });
    // The element's present result is shown at once, so a test that already has values opens with
    // them.
    Step([&] {
        resultFlow_->Initialize(element_);
        resultFlow_->ShowTestResult(element_->Result());
        resultFlow_->setVisible(true);
    });
    connect(resultFlow_, &XResultFlow::MouseDown, this, [this](int button, int, float, float) {
        if (button == Qt::RightButton) toolbar_->PopupMenu(QCursor::pos());
    });
}

// The flow against time and the trumpet curves of the running or finished test, one graph
// control for both, initialised when its view is asked for.
void FTestGuide::addGraphViews() {
    // The graph stays hidden and without data until viewRequested initialises it. If adding a
    // button fails, its index keeps the value -1.
    graph_ = new XGraph(this);
    graph_->setObjectName(QStringLiteral("xgrGraph"));
    graph_->hide();
    Step([&] {
        flowView_ = contents_->AddGraphButton(QIcon(QStringLiteral(":/dravo/bitmaps/GRAPH_FLOW_NORMAL")),
                                              QIcon(QStringLiteral(":/dravo/bitmaps/GRAPH_FLOW_SELECTED")),
                                              Text("20323::Display flow graph"));
    });
    Step([&] {
        trumpetView_ =
            contents_->AddGraphButton(QIcon(QStringLiteral(":/dravo/bitmaps/GRAPH_TRUMPET_NORMAL")),
                                      QIcon(QStringLiteral(":/dravo/bitmaps/GRAPH_TRUMPET_SELECTED")),
                                      Text("20324::Display trumpet curve"));
    });
    connect(contents_, &tavra::XTgContentPane::ViewRequested, this, &FTestGuide::viewRequested);
}

// Switches the one graph between its two views. For the trumpet curve, for example, the graph is
// initialised with egtTrumpetCurve, flowView_ is given a null widget, and trumpetView_ then
// receives the graph. Indexes of other views are ignored.
void FTestGuide::viewRequested(int index) {
    if (!graph_ || (index != flowView_ && index != trumpetView_)) return;
    const auto result = std::dynamic_pointer_cast<CResultFlow>(element_ ? element_->Result() : nullptr);
    // Data may be null when there is no flow result yet; the graph is initialised with that all
    // the same.
    const std::shared_ptr<CDynamicArray> data = result ? result->FlowData() : nullptr;
    if (index == flowView_) {
        Step([&] { graph_->Initialize(egtFlowTime, data); });
        // The limits come from the standard chosen last, which may have been selected before this
        // view was opened.
        Step([&] {
            if (result) result->UpdatePeakLimits(standard_);
        });
    } else {
        Step([&] { graph_->Initialize(egtTrumpetCurve, data); });
    }
    // One control serves both views: the other view gives it up first.
    Step([&] { contents_->ShowView(index == flowView_ ? trumpetView_ : flowView_, nullptr); });
    Step([&] { contents_->ShowView(index, graph_); });
}

// Follows the same order as flowLayout, but adds no graph views and sets no time indicators, so
// graph_ and tempFlow_ stay null. Other methods rely on those null pointers to tell the two
// layouts apart.
void FTestGuide::occlusionLayout() {
    resultOccl_ = new XResultOcclusion(this);
    tempOccl_ = new XTempResultsOccl(this);
    help_ = new XHtmlHelp(this);
    Step([&] {
        contents_->Setup(element_, setup_);
        contents_->SetResultList(resultOccl_);
        contents_->SetLivePanel(tempOccl_);
        if (help_->Initialize(QStringLiteral("OcclHelp.htm"))) contents_->SetHelp(help_);
    });
    Step([&] {
        const auto config = std::dynamic_pointer_cast<CConfigOcclusion>(element_->Configuration());
        tempOccl_->Initialize(MUtils::PressureUnitName(config ? config->PressureUnit() : 0));
        tempOccl_->setVisible(true);
    });
    Step([&] {
        resultOccl_->Initialize(element_);
        resultOccl_->ShowTestResult(element_->Result());
        resultOccl_->setVisible(true);
    });
    connect(resultOccl_, &XResultOcclusion::MouseDown, this, [this](int button, int, float, float) {
        if (button == Qt::RightButton) toolbar_->PopupMenu(QCursor::pos());
    });
}

void FTestGuide::setupToolbar() {
    Step([&] {
        int count = 7;
        if (const auto flow = std::dynamic_pointer_cast<CConfigFlow>(element_->Configuration()))
            count = flow->TestGuideSettings()->Buttons() + 4;
        if (const auto occl = std::dynamic_pointer_cast<CConfigOcclusion>(element_->Configuration()))
            count = occl->TestGuideSettings()->Buttons() + 4;
        toolbar_->Configure(3, count);
    });
    Step([&] {
        // The window's own captions carry the letter E before the identifier.
        toolbar_->AddButton(ebPrime, Text("E20240::&Prime"));
        toolbar_->AddButton(ebDrain, Text("E20241::D&rain"));
        if (testId() == MUtils::kOcclusionTest)
            toolbar_->AddButton(ebReset, Text(MLanguageID::kResetTestResults));
    });
    // An occlusion test's Stop opens the clamp and is named so; it keeps Start's access key, as the
    // two stand in one place.
    if (testId() == MUtils::kOcclusionTest) {
        Step([&] {
            QAbstractButton* start = toolbar_->Button(tavra::tgbiStart);
            const QKeySequence key = start ? start->shortcut() : QKeySequence();
            const QString caption = Text("T2203::Open clamp");
            toolbar_->AddButton(
                tavra::tgbiStop, caption,
                key.isEmpty() ? QString()
                              : Text("T2204::%%1 (%%2)", {caption, key.toString(QKeySequence::NativeText)}));
            if (QAbstractButton* stop = toolbar_->Button(tavra::tgbiStop)) stop->setShortcut(key);
        });
    }
    Step([&] { toolbar_->Initialize(element_, setup_); });
}

void FTestGuide::SetStatus(const QString& text) {
    Step([&] { toolbar_->SetStatusText(text); });
}

// Each button has a step of its own, because a flow window has no ebReset. Should the toolbar
// raise an error for one id, the others are still handled.
void FTestGuide::setExtraButtonsEnabled(bool enabled) {
    for (int id : {ebPrime, ebDrain, ebReset})
        Step([&] { toolbar_->SetButtonEnabled(id, enabled); });
}

// Shows the finished state as well as the ready one, depending on the result. Status 0 without a
// measured value gives ready with state 0, status 0 with a measured value gives finished with
// state 4, and status 2 gives finished with state 2.
void FTestGuide::ShowReadyState() {
    Step([&] {
        toolbar_->SetRunningState(false, false, QString());
        const auto result = element_ ? element_->Result() : nullptr;
        const int status = result ? result->Status() : 0;
        // Measured but judged against nothing is finished too, and says so.
        const bool measured = result && tavra::HoldsMeasuredValue(*result);
        toolbar_->SetMode(status != 0 || measured ? tavra::tgmFinished : tavra::tgmReady);
        toolbar_->SetStatusState(status == 0 && measured ? 4 : status);
    });
    setExtraButtonsEnabled(true);
    // Cleared outside the step, so a toolbar error cannot leave the window marked as running.
    running_ = false;
}

void FTestGuide::SetCaption(const std::shared_ptr<tavra::ITestElement>& element,
                            const std::shared_ptr<tavra::AnalyserData>& analyser) {
    Step([&] {
        QString caption = tavra::TestGuideService::Title(element);
        if (caption.isEmpty()) caption = QStringLiteral("TEST GUIDE");
        // The analyser as far as it is known: an entry without its name and serial number (a test
        // performed again, before its start) names none.
        const QString name = analyser ? analyser->Name().trimmed() : QString();
        const QString serial = analyser ? analyser->SerialNo().trimmed() : QString();
        if (element && element->Result() && (!name.isEmpty() || !serial.isEmpty())) {
            const QString channel =
                analyser->Details().isEmpty() ? QString() : analyser->Details().first().second.trimmed();
            // The firmware as the analyser names it, with its "V" once.
            QString firmware = analyser->FWVersion().trimmed();
            if (!firmware.isEmpty() && !firmware.startsWith(QLatin1Char('V'), Qt::CaseInsensitive))
                firmware.prepend(QLatin1Char('V'));
            QStringList known;
            if (!serial.isEmpty()) known << QStringLiteral("SN: ") + serial;
            if (!channel.isEmpty()) known << QStringLiteral("Ch#: ") + channel;
            if (!firmware.isEmpty()) known << QStringLiteral("FW: ") + firmware;
            QString identity = name;
            if (!known.isEmpty())
                identity +=
                    (name.isEmpty() ? QString() : QStringLiteral(" - ")) + known.join(QStringLiteral(", "));
            caption += QStringLiteral(" [%1]").arg(identity);
        }
        setWindowTitle(caption);
        setAccessibleName(caption);
    });
}

void FTestGuide::InitTimeIndicators(int testTime, int delayTime) {
    if (testId() == MUtils::kFlowTest && tempFlow_)
        Step([&] { tempFlow_->InitTimeIndicators(testTime, delayTime); });
}

// Routes a record by its type, not by the test id; a record whose panel was not created is
// dropped. The live occlusion panel also takes the final ertOccl record, whereas the flow panel
// takes intermediate ones only.
void FTestGuide::ShowIntermediate(const CDravoResult& record) {
    Step([&] {
        if (record.ResultType() == ertFlow_Intermediate && tempFlow_) tempFlow_->DisplayResults(record);
        if ((record.ResultType() == ertOccl || record.ResultType() == ertOccl_Intermediate) && tempOccl_)
            tempOccl_->DisplayResults(record);
    });
}

void FTestGuide::AdjustTime(int seconds) {
    if (tempFlow_) Step([&] { tempFlow_->AdjustTime(seconds); });
}

void FTestGuide::ShowResult(const std::shared_ptr<tavra::IResultData>& result) {
    Step([&] {
        if (testId() == MUtils::kFlowTest && resultFlow_) resultFlow_->ShowTestResult(result);
        if (testId() == MUtils::kOcclusionTest && resultOccl_) resultOccl_->ShowTestResult(result);
    });
}

// Starting a QTimer that is already active restarts it, so the new interval counts from this call.
void FTestGuide::StartResultTimer(int milliseconds) {
    timer_.setInterval(milliseconds);
    timer_.start();
}

void FTestGuide::StopResultTimer() {
    timer_.stop();
}

// The flag is set before done, so that closeEvent and reject let the dialog go instead of treating
// this as a cancel by the user. The dialog code is Accepted whatever was chosen; the choice itself
// travels in UserAction.
void FTestGuide::Close() {
    closing_ = true;
    timer_.stop();
    done(QDialog::Accepted);
}

void FTestGuide::ButtonClicked(int id, bool argument) {
    switch (id) {
        case tavra::tgbiCancel:
            if (!tavra::TestGuideService::ConfirmCancel(this)) return;
            if (running_) stop();
            timer_.stop();
            emit UserAction(2);
            break;
        case tavra::tgbiSkip:
            emit UserAction(1);
            break;
        case tavra::tgbiAccept:
            emit UserAction(0);
            break;
        case tavra::tgbiStop:
            // A long measurement is not ended by a slip of the hand. An occlusion test's Stop is
            // its normal step (it opens the clamp) and is never asked about.
            if (testId() != MUtils::kOcclusionTest && running_ && runClock_.isValid() &&
                !tavra::TestGuideService::ConfirmStop(this, runClock_.elapsed() / 1000))
                return;
            stop();
            break;
        case tavra::tgbiStart:
            start(argument);
            break;
        case tavra::tgbiAbort:
            emit UserAction(4);
            break;
        case tavra::tgbiDiscard:
            emit UserAction(3);
            break;
        case ebPrime:
            emit PrimeOrDrain(true);
            break;
        case ebDrain:
            emit PrimeOrDrain(false);
            break;
        case ebReset:
            if (testId() == MUtils::kOcclusionTest) askReset();
            break;
        default:
            break;
    }
}

// With argument set, the command depends on the state: it stops a running test, accepts a finished
// one and otherwise starts. Without it, a test is started in any state.
void FTestGuide::start(bool argument) {
    if (argument && running_) {
        stop();
        return;
    }
    // This is the same condition by which ShowReadyState chooses the finished mode, so the two
    // must be changed together.
    if (argument && element_ && element_->Result() &&
        (element_->Result()->Status() != 0 || tavra::HoldsMeasuredValue(*element_->Result()))) {
        emit UserAction(0);
        return;
    }
    Step([&] {
        toolbar_->SetMode(tavra::tgmRunning);
        toolbar_->SetRunningState(true, true, QString());
        toolbar_->SetStatusState(0);
    });
    setExtraButtonsEnabled(false);
    if (resultFlow_) Step([&] { resultFlow_->ClearValues(); });
    if (resultOccl_) Step([&] { resultOccl_->ClearValues(); });
    // All running state is in place before StartTest is emitted. A directly connected slot runs
    // inside the emit and may already call ShowReadyState; setting the flag afterwards would undo
    // that.
    running_ = true;
    runClock_.start();
    emit StartTest();
    // A new test gives the samples a new trumpet curve, and a test run again measures into a result
    // of its own: a graph already shown follows the samples now measured, so that it draws them and
    // its settings panel edits the curve that is being computed.
    if (graph_ && graph_->DataStream()) {
        const auto result = std::dynamic_pointer_cast<CResultFlow>(element_ ? element_->Result() : nullptr);
        // If the new result has no flow data, the graph keeps the stream it already has. Its graph
        // type is kept in both cases.
        const std::shared_ptr<CDynamicArray> data =
            result && result->FlowData() ? result->FlowData() : graph_->DataStream();
        Step([&] { graph_->Initialize(graph_->GraphType(), data); });
    }
}

// StopTest is emitted first, so that ShowReadyState sees the result as directly connected slots
// have left it. For an occlusion test running_ stays true until ShowReadyState is called.
void FTestGuide::stop() {
    emit StopTest();
    // An occlusion test stays running after Stop: Stop opens the clamp, and the test ends with the
    // analyser's occlusion result (or a lost link).
    if (testId() != MUtils::kOcclusionTest) ShowReadyState();
}

void FTestGuide::askReset() {
    const int answer =
        tavra::host().messages().show(Text(MLanguageID::kConfirmReset), Text(MLanguageID::kMessageTitle),
                                      tavra::mb::YesNo | tavra::mb::Question);
    if (answer != tavra::mb::AnswerYes) return;
    // Qt stacks override cursors, so this call needs exactly one matching restore after the
    // signal.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Disabled before the signal so that a reset cannot be asked for twice. The button comes back
    // with the next ShowReadyState.
    Step([&] { toolbar_->SetButtonEnabled(ebReset, false); });
    emit Reset();
    QApplication::restoreOverrideCursor();
}

void FTestGuide::standardSelected(const QString& name, const QString& description, bool flag) {
    // The result lists are given copies, so the lookup further down uses the texts exactly as the
    // toolbar sent them.
    QString first = name;
    QString second = description;
    if (resultFlow_) Step([&] { resultFlow_->SelectStandard(first, second, flag); });
    if (resultOccl_) Step([&] { resultOccl_->SelectStandard(first, second, flag); });
    // Only a flow test keeps the selected standard; for an occlusion test standard_ stays null.
    if (testId() != MUtils::kFlowTest) return;
    Step([&] {
        const auto limits = element_->Limits();
        const auto standards = limits ? limits->Standards() : nullptr;
        // If no standard matches, null is stored and also passed to UpdatePeakLimits, so the
        // previous choice does not linger.
        standard_ = standards ? standards->Find(0, name, description) : nullptr;
        if (const auto result = std::dynamic_pointer_cast<CResultFlow>(element_->Result()))
            result->UpdatePeakLimits(standard_);
    });
}

void FTestGuide::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    keepOnScreen();
    Step([&] { toolbar_->setFocus(); });
    // A copy of the hook runs, so that the hook may replace itself while it runs.
    if (const auto hook = OnShown()) {
        QPointer<FTestGuide> self(this);
        QTimer::singleShot(0, this, [self, hook] {
            if (self) hook(self);
        });
    }
}

void FTestGuide::closeEvent(QCloseEvent* event) {
    if (closing_) {
        QDialog::closeEvent(event);
        return;
    }
    // The window stays open whatever the user answers; it goes away only when Close is called in
    // response to the action.
    event->ignore();
    closeWithoutChoice();
}

// Escape arrives here without a close event, so the check made in closeEvent is needed again.
void FTestGuide::reject() {
    if (closing_) {
        QDialog::reject();
        return;
    }
    closeWithoutChoice();
}

// Closing the window (close box, Escape) without pressing one of its buttons. A finished test keeps
// its result: as Accept does when the window offers it, else as Skip; it is never discarded. Before
// that (ready or running) it is a cancel, with its confirmation.
void FTestGuide::closeWithoutChoice() {
    if (!running_ && toolbar_ && toolbar_->Mode() == tavra::tgmFinished) {
        emit UserAction(toolbar_->IsButtonAvailable(tavra::tgbiAccept) ? 0 : 1);
        return;
    }
    // Going through the cancel command keeps its question, and a refusal there leaves window and
    // test untouched.
    ButtonClicked(tavra::tgbiCancel, false);
}

}  // namespace dravo
