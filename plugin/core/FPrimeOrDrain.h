#pragma once

#include <QDialog>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;

namespace tavra {
class XTgProgressBar;
}

namespace dravo {

class CDravoVTI;

// The small modal dialog that walks the operator through priming (filling the analyser's internal
// volume) or draining it. It uses the test element's instrument when there is one; otherwise it
// connects its own for the time between Start and Stop.
class FPrimeOrDrain : public QDialog {
    Q_OBJECT
public:
    // epsUnconfirmed: a start or stop the analyser never confirmed; what it does is not known.
    enum EStep : int {
        epsReady = 0,
        epsConnecting = 1,
        epsWorking = 2,
        epsStopped = 3,
        epsFailed = 4,
        epsUnconfirmed = 5
    };

    explicit FPrimeOrDrain(QWidget* parent = nullptr);
    ~FPrimeOrDrain() override;

    // Shows the dialog modally over `owner`; returns when it has been closed. The instrument is the
    // caller's (used, never destroyed) or none (the dialog connects its own).
    void Run(bool prime, QWidget* owner, const std::shared_ptr<CDravoVTI>& instrument);

    void SetupPrime();
    void SetupDrain();
    void SetStep(int step);
    void SetStatusImages(const QString& first, const QString& second);
    bool EnsureConnected();
    void StartAction();
    void StopAction();
    void ReleaseInstrument();

    // The buttons, as the operator presses them.
    void ClickStart();
    void ClickStop();
    void ClickClose();

    [[nodiscard]] int Step() const { return step_; }
    [[nodiscard]] bool OwnInstrument() const { return own_; }
    [[nodiscard]] const std::shared_ptr<CDravoVTI>& Instrument() const { return instrument_; }
    [[nodiscard]] QPushButton* StartButton() const { return cmdStart_; }
    [[nodiscard]] QPushButton* StopButton() const { return cmdStop_; }
    [[nodiscard]] QString StatusText() const;
    // The instructions shown: the introduction and both steps.
    [[nodiscard]] QString HelpText() const;
    // Names of the status images shown now ("PROG:CHECK", ...; empty for none).
    [[nodiscard]] QString StatusImage(int line) const;

    // Called whenever the dialog has been shown (tests and unattended runs drive it).
    static std::function<void(FPrimeOrDrain*)>& OnShown();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void FitToTexts();
    // Runs what was pressed while the dialog was busy.
    void afterExchange();
    void setupTexts(const char* caption, const char* help, const char* line1, const char* line2,
                    const char* start);

    bool prime_ = true;
    bool own_ = false;
    bool closing_ = false;
    // A driver exchange is under way (its reply wait lets button presses through): a Stop or Close
    // pressed meanwhile is carried out when the exchange returns, never inside it.
    bool busy_ = false;
    bool stopPending_ = false;
    bool closePending_ = false;
    int step_ = 0;
    const char* unconfirmed_ = "";  // what was not confirmed, while the step says so
    std::shared_ptr<CDravoVTI> instrument_;
    QString images_[2];
    QLabel* imgIcon_ = nullptr;
    QLabel* lblHelpTxt_ = nullptr;
    QLabel* imgStatus_[2] = {nullptr, nullptr};
    QLabel* lblStatus_[2] = {nullptr, nullptr};
    tavra::XTgProgressBar* xpbProgress_ = nullptr;
    QWidget* shpGray_ = nullptr;
    QPushButton* cmdStart_ = nullptr;
    QPushButton* cmdStop_ = nullptr;
    QPushButton* cmdClose_ = nullptr;
};

}  // namespace dravo
