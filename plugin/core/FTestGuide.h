#pragma once

#include "tavra/IPlugInTypes.h"
#include "tavra/TestObjects.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

namespace tavra {
class AnalyserData;
class XTgContentPane;
class XTgToolbar;
}  // namespace tavra

namespace dravo {

class CDravoResult;
class XHtmlHelp;
class XResultFlow;
class XResultOcclusion;
class XTempResultsFlow;
class XTempResultsOccl;
class XGraph;

// The modal window in which one test runs. It arranges the host's toolbar and content pane, the
// result list, the live panel and the help page, turns toolbar commands into events for its test
// element, runs the result timer, and shows what the element hands it. It never talks to the
// analyser itself.
class FTestGuide : public QDialog {
    Q_OBJECT
public:
    // Buttons the window adds to the toolbar.
    enum ExtraButton : int { ebPrime = 900, ebDrain = 901, ebReset = 902 };

    explicit FTestGuide(QWidget* parent = nullptr);
    ~FTestGuide() override;

    void Initialize(const std::shared_ptr<tavra::ITestElement>& element,
                    const std::shared_ptr<tavra::TestSetup>& setup);
    void SetStatus(const QString& text);
    void ShowReadyState();
    void SetCaption(const std::shared_ptr<tavra::ITestElement>& element,
                    const std::shared_ptr<tavra::AnalyserData>& analyser);
    void InitTimeIndicators(int testTime, int delayTime);
    void ShowIntermediate(const CDravoResult& record);
    void AdjustTime(int seconds);
    void ShowResult(const std::shared_ptr<tavra::IResultData>& result);
    void StartResultTimer(int milliseconds);
    void StopResultTimer();
    [[nodiscard]] bool ResultTimerActive() const { return timer_.isActive(); }
    // Leaves the modal display (the element calls it when the user chose a closing action).
    void Close();

    [[nodiscard]] bool Running() const { return running_; }
    [[nodiscard]] const std::shared_ptr<tavra::ITestElement>& Element() const { return element_; }
    [[nodiscard]] std::shared_ptr<tavra::ILimitStandard> SelectedStandard() const { return standard_; }
    [[nodiscard]] tavra::XTgToolbar* Toolbar() const { return toolbar_; }
    [[nodiscard]] tavra::XTgContentPane* Contents() const { return contents_; }
    [[nodiscard]] XTempResultsFlow* FlowPanel() const { return tempFlow_; }
    [[nodiscard]] XTempResultsOccl* OcclusionPanel() const { return tempOccl_; }
    [[nodiscard]] XResultFlow* FlowResultList() const { return resultFlow_; }
    [[nodiscard]] XResultOcclusion* OcclusionResultList() const { return resultOccl_; }
    [[nodiscard]] XHtmlHelp* Help() const { return help_; }
    // The flow test's graph (flow against time or trumpet curve), null for an occlusion test.
    [[nodiscard]] XGraph* Graph() const { return graph_; }

    // Called whenever a test guide window has been shown (unattended runs and tests drive it).
    static std::function<void(FTestGuide*)>& OnShown();

signals:
    void UserAction(int code);
    void StartTest();
    void StopTest();
    void ResultTimerTick();
    void Reset();
    void PrimeOrDrain(bool prime);

public slots:
    // A toolbar command, as the toolbar raises it.
    void ButtonClicked(int id, bool argument);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void flowLayout();
    void occlusionLayout();
    void addGraphViews();
    void viewRequested(int index);
    void setupToolbar();
    void start(bool argument);
    void stop();
    void askReset();
    void closeWithoutChoice();
    void standardSelected(const QString& name, const QString& description, bool flag);
    void setExtraButtonsEnabled(bool enabled);
    [[nodiscard]] int testId() const;
    void fitScreen();
    void keepOnScreen();

    std::shared_ptr<tavra::ITestElement> element_;
    std::shared_ptr<tavra::TestSetup> setup_;
    std::shared_ptr<tavra::ILimitStandard> standard_;
    bool running_ = false;
    QElapsedTimer runClock_;  // since the running test started
    bool closing_ = false;
    QTimer timer_;
    tavra::XTgToolbar* toolbar_ = nullptr;
    tavra::XTgContentPane* contents_ = nullptr;
    XResultFlow* resultFlow_ = nullptr;
    XResultOcclusion* resultOccl_ = nullptr;
    XTempResultsFlow* tempFlow_ = nullptr;
    XTempResultsOccl* tempOccl_ = nullptr;
    XHtmlHelp* help_ = nullptr;
    XGraph* graph_ = nullptr;
    // Content-pane buttons of the two graph views.
    int flowView_ = -1;
    int trumpetView_ = -1;
};

}  // namespace dravo
