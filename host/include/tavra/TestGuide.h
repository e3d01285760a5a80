#pragma once

// The host's test-guide service and the controls a test guide window is built from: the toolbar
// (standard buttons by mode, added buttons, running state, status panel, limit-standard selector),
// the content pane (result list, live panel, help and graph slots), the progress bar and the
// call-back object.

#include "tavra/IPlugInTypes.h"
#include "tavra/TestObjects.h"

#include <QIcon>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QWidget>

#include <functional>
#include <memory>

class QAbstractButton;
class QDialog;
class QComboBox;
class QLabel;
class QMenu;
class QStackedWidget;
class QToolButton;

namespace tavra {

// Standard buttons of the test guide toolbar.
enum TgButtonId : int {
    tgbiCancel = 101,  // ends the window: user action 2
    tgbiSkip = 102,    // user action 1: leave the result as it is
    tgbiAccept = 103,  // user action 0: accept and evaluate
    tgbiStop = 201,
    tgbiStart = 202,    // also "advance" (Enter)
    tgbiAbort = 301,    // user action 4: keep the result as aborted
    tgbiDiscard = 302,  // user action 3: discard the result
};

// Toolbar modes.
enum TgMode : int { tgmReady = 0, tgmRunning = 1, tgmFinished = 2 };

// The host's test-guide service.
class TestGuideService {
public:
    // The title of a test guide window for an element: its name (and description when it has one).
    static QString Title(const std::shared_ptr<ITestElement>& element);
    // Asks the user to confirm that the test is to be cancelled (a yes/no message box through the
    // host's message service); true when confirmed.
    static bool ConfirmCancel(QWidget* parent);
    // Stopping a test that has run for a minute or more is asked first, No the default; true when
    // it is to stop. An unattended run is never asked.
    static bool ConfirmStop(QWidget* parent, qint64 runningSeconds);
    // Shows a test guide (or another dialog of a test) modally over the window that owns it only,
    // so that other document windows stay usable; without an owner, over the whole application.
    // Returns the dialog's result.
    static int ShowModal(QDialog* dialog);
    // Whether the event loop running now is the innermost modal test dialog's own one, not a wait
    // nested in it (for the analyser's reply, a question). Work that reads a running test's
    // document (a recovery or partial copy) runs only there: whichever test's dialog is innermost,
    // every test in the process is then between two steps.
    [[nodiscard]] static bool AtModalLoop();
    // Runs `work` from the event loop once no wait is open inside a modal test dialog: from the
    // innermost one's own loop, or outside every one. Whatever opens a modal window of its own (a
    // test guide of another document, a dialog) starts there, so that it never holds up a wait of
    // a running test for the analyser's reply until it closes. Not when `context` is gone by then.
    static void WhenSafe(QObject* context, std::function<void()> work);
};

// The call-back object: controls raise named events through it and the host receives them.
class CallBack : public QObject {
    Q_OBJECT
public:
    void RaiseEvent(const QString& name, const QVariantList& params) { emit ReceivedEvent(name, params); }
signals:
    void ReceivedEvent(const QString& name, const QVariantList& params);
};

// A busy indicator with a status text: while running, a moving bar; otherwise it stands still.
class XTgProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit XTgProgressBar(QWidget* parent = nullptr);
    void SetRunning(bool running);
    [[nodiscard]] bool Running() const;
    void SetText(const QString& text);
    [[nodiscard]] QString Text() const;
    // Whether the animation timer is running: only while running and visible.
    [[nodiscard]] bool Animating() const { return timer_ != 0; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void UpdateTimer();

    QString text_;
    int timer_ = 0;
    int phase_ = 0;
    bool running_ = false;
};

// The toolbar of a test guide window.
//  - Standard buttons by mode: ready {202 Start, 101 Cancel}; running {201 Stop, 101 Cancel};
//    finished {202 Start, 103 Accept, 302 Discard, 301 Abort, 102 Skip}, of which 103, 302, 301 and
//    102 show only as the count given to Configure allows (count - 4 is a mask of
//    TestGuideSettings buttons: tgbAccept 103, tgbRepeat 302, tgbSkip 301, tgbNext 102).
//  - Buttons added with AddButton stand after the standard ones, in every mode.
//  - A mouse click raises ButtonClicked(id, false); Enter raises ButtonClicked(202, true) whatever
//    has the focus inside the window (the single "advance" key: when 202 is available, and while
//    running when 201 is, since the window stops on it); Escape raises ButtonClicked(101, false)
//    unless 101 is disabled. Both keys are consumed, so a dialog never acts on them itself.
//  - Running state: a busy animation with a text beside the buttons.
//  - Status panel: a state (0 none, 1 passed, 2 failed, 3 aborted; shown as a coloured verdict)
//    and a text.
//  - Limit-standard selector: lists the standards of the element's limits; choosing one sets the
//    test setup's selected standard and raises StandardSelected(name, description, true).
class XTgToolbar : public QWidget {
    Q_OBJECT
public:
    explicit XTgToolbar(QWidget* parent = nullptr);
    ~XTgToolbar() override;

    void Configure(int style, int count);
    // Adds a button with a caption (a display text, "&" marks the access key).
    void AddButton(int id, const QString& caption, const QString& toolTip = {});
    // The button with that identifier, or null.
    [[nodiscard]] QAbstractButton* Button(int id) const;
    void SetButtonEnabled(int id, bool enabled);
    // Whether a button is shown and enabled now.
    [[nodiscard]] bool IsButtonAvailable(int id) const;

    // Fills the standard selector from the element's limits and selects the setup's selected
    // standard (else the first, which then becomes the setup's selected standard).
    void Initialize(const std::shared_ptr<ITestElement>& element, const std::shared_ptr<TestSetup>& setup);

    void SetMode(int mode);
    [[nodiscard]] int Mode() const { return mode_; }
    // Told whenever a toolbar leaves the running mode (the test ended, stopped or lost its analyser).
    static std::function<void(XTgToolbar*)>& OnTestEnded();
    void SetRunningState(bool running, bool animate, const QString& text);
    [[nodiscard]] bool IsRunning() const { return running_; }
    void SetStatusState(int state);
    [[nodiscard]] int StatusState() const { return statusState_; }
    void SetStatusText(const QString& text);
    [[nodiscard]] QString StatusText() const;
    // The selector's current standard (name, description), empty without one.
    [[nodiscard]] QString SelectedStandardName() const;
    // Selects a standard by name as the user would; false when there is none of that name.
    bool SelectStandard(const QString& name);

    // Opens the pop-up menu (the buttons available now) at a global position.
    void PopupMenu(const QPoint& globalPos);
    // The pop-up menu as last opened, or null before the first.
    [[nodiscard]] QMenu* Menu() const;
    // Presses a button as a mouse click would (argument false), or with the argument given; does
    // nothing for a button that is hidden or disabled.
    void Press(int id, bool argument = false);
    // Whether the window is too narrow for the captions of the buttons with an icon.
    [[nodiscard]] bool IsCompact() const;
    [[nodiscard]] QSize minimumSizeHint() const override;

signals:
    void ButtonClicked(int id, bool argument);
    void StandardSelected(const QString& name, const QString& description, bool flag);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void UpdateCompact();
    [[nodiscard]] int CaptionWidth() const;
    void SetUpButton(int id, QToolButton* button, const QString& caption, const QString& toolTip);
    void ApplyMode();
    void ApplyStandard(int index);
    void Advance();

    struct Impl;
    std::unique_ptr<Impl> d_;
    int mode_ = tgmReady;
    bool running_ = false;
    int statusState_ = 0;
};

// The content pane below the toolbar: the result list (left, top), the live panel (right) and,
// below the result list, the help page and the graph views (tabs: "Help" and one per graph
// button). A widget put into a slot is re-parented into the pane's layout.
class XTgContentPane : public QWidget {
    Q_OBJECT
public:
    explicit XTgContentPane(QWidget* parent = nullptr);
    ~XTgContentPane() override;

    void Setup(const std::shared_ptr<ITestElement>& element, const std::shared_ptr<TestSetup>& setup);
    void SetResultList(QWidget* widget);
    void SetLivePanel(QWidget* widget);
    void SetHelp(QWidget* widget);
    [[nodiscard]] QWidget* ResultList() const;
    [[nodiscard]] QWidget* LivePanel() const;
    [[nodiscard]] QWidget* Help() const;
    // Adds a graph button; returns its index (0, 1, ...). Pressing it raises ViewRequested(index)
    // and the handler answers with ShowView.
    int AddGraphButton(const QIcon& normal, const QIcon& selected, const QString& toolTip);
    [[nodiscard]] int GraphButtonCount() const;
    void ShowView(int index, QWidget* view);
    // Empties every slot (the widgets are hidden and handed back to the pane's parent widget, so
    // their owner decides when they go) and forgets element and setup.
    void Clear();
    // The element and setup given to Setup, while they live.
    [[nodiscard]] std::shared_ptr<ITestElement> Element() const;
    [[nodiscard]] std::shared_ptr<TestSetup> CurrentSetup() const;

signals:
    void ViewRequested(int index);

private:
    void HandBack(QPointer<QWidget>& slot);
    void PutInto(QPointer<QWidget>& slot, QWidget* box, QWidget* widget, int position);
    void Forget(QObject* gone);
    void RequestView(int index);
    void TabChanged();
    void SyncGraphButtons();
    void UpdateLayout();

    struct Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace tavra
