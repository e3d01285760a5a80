/*
 * Puts messages to the user, or answers them without a window when the program runs scripted or
 * unattended. show and choose both build a record, get an answer in the way the mode asks for and
 * pass the record to keep, which stores it and tells the listener. Boxes are placed over the
 * window registered for the message's source, if that is visible. Callers wait for the answer,
 * since a box runs its own event loop; EndModalDialogsWhen can end such a wait from a timer.
 */
#include "tavra/Messages.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace tavra {

namespace {
// The answer given when no box is shown. It follows the button a box would have as its default:
// OkCancel gives Ok, and with DefaultSecond it gives Cancel. A lone Ok has no second button and
// falls through to the lower switch.
int DefaultAnswer(int style) {
    if (style & mb::DefaultSecond) {
        switch (style & 7) {
            case mb::OkCancel:
            case mb::RetryCancel:
                return mb::AnswerCancel;
            case mb::AbortRetryIgnore:
                return mb::AnswerRetry;
            case mb::YesNoCancel:
            case mb::YesNo:
                return mb::AnswerNo;
            default:
                break;
        }
    }
    switch (style & 7) {
        case mb::OkCancel:
            return mb::AnswerOk;
        case mb::AbortRetryIgnore:
            return mb::AnswerAbort;
        case mb::YesNoCancel:
        case mb::YesNo:
            return mb::AnswerYes;
        case mb::RetryCancel:
            return mb::AnswerRetry;
        default:
            return mb::AnswerOk;
    }
}

// Hands the keyboard back to the window that had it when the box came up over another window:
// the first activation of the box (its own showing) goes back; the technician's click on it later
// is theirs.
class GiveBackActivation : public QObject {
public:
    // As a child of the box it lives no longer than the box does.
    GiveBackActivation(QWidget* box, QWidget* active) : QObject(box), active_(active) {
        box->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::WindowActivate) {
            // Removed at the first activation, so that a later click on the box keeps the keyboard
            // there.
            watched->removeEventFilter(this);
            if (active_ && active_->isVisible()) {
                QPointer<QWidget> back = active_;
                // Waits for the next turn of the event loop, because the box is still being
                // activated here. The window may close in between: as the timer's context it
                // cancels the call, and the guarded pointer is tested once more.
                QTimer::singleShot(0, active_, [back] {
                    if (back) back->activateWindow();
                });
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> active_;
};

// The box as the message service shows it: over `owner` and modal to that window only, or, for
// a message of no window's test, over the active window. One that comes while the technician
// works in another window shows without taking the keyboard from there.
void Place(QMessageBox& box, QWidget* owner) {
    QWidget* active = QApplication::activeWindow();
    QWidget* parent = owner ? owner : active;
    if (!parent) return;
    // setParent with flags, because without Qt::Dialog the box would become a plain child drawn
    // inside the parent.
    box.setParent(parent, box.windowFlags() | Qt::Dialog);
    box.setWindowModality(Qt::WindowModal);
    // Compares top-level windows, so a message for the window the technician is already working in
    // takes the keyboard as usual.
    if (active && active->window() != parent->window()) {
        box.setAttribute(Qt::WA_ShowWithoutActivating);
        new GiveBackActivation(&box, active);
    }
}

// Wide enough for its title and the frame's buttons beside it: a box with a short text would cut
// the title.
void FitTitle(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid) return;
    const int title = box.fontMetrics().horizontalAdvance(box.windowTitle()) + 120;
    // An empty spacer in a new bottom row across all columns widens the layout itself, because
    // QMessageBox works out its own size and does not keep one set from outside. Call it once the
    // title is set: a title 200 pixels wide asks for 320.
    grid->addItem(new QSpacerItem(title, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0,
                  1, grid->columnCount());
}

// The style is split by masks: 0x70 selects the icon, 7 the set of buttons, and DefaultSecond is
// tested by itself. The table of buttons gives both what the box shows and how the pressed button
// turns into an mb answer.
int ShowBox(const QString& text, const QString& title, int style, QWidget* owner) {
    QMessageBox box;
    Place(box, owner);
    box.setWindowTitle(title);
    box.setText(text);
    switch (style & 0x70) {
        case mb::Critical:
            box.setIcon(QMessageBox::Critical);
            break;
        case mb::Question:
            box.setIcon(QMessageBox::Question);
            break;
        case mb::Exclamation:
            box.setIcon(QMessageBox::Warning);
            break;
        case mb::Information:
            box.setIcon(QMessageBox::Information);
            break;
        default:
            break;
    }
    struct B {
        QMessageBox::StandardButton button;
        int answer;
    };
    QVector<B> buttons;
    switch (style & 7) {
        case mb::OkCancel:
            buttons = {{QMessageBox::Ok, mb::AnswerOk}, {QMessageBox::Cancel, mb::AnswerCancel}};
            break;
        case mb::AbortRetryIgnore:
            buttons = {{QMessageBox::Abort, mb::AnswerAbort},
                       {QMessageBox::Retry, mb::AnswerRetry},
                       {QMessageBox::Ignore, mb::AnswerIgnore}};
            break;
        case mb::YesNoCancel:
            buttons = {{QMessageBox::Yes, mb::AnswerYes},
                       {QMessageBox::No, mb::AnswerNo},
                       {QMessageBox::Cancel, mb::AnswerCancel}};
            break;
        case mb::YesNo:
            buttons = {{QMessageBox::Yes, mb::AnswerYes}, {QMessageBox::No, mb::AnswerNo}};
            break;
        case mb::RetryCancel:
            buttons = {{QMessageBox::Retry, mb::AnswerRetry}, {QMessageBox::Cancel, mb::AnswerCancel}};
            break;
        default:
            buttons = {{QMessageBox::Ok, mb::AnswerOk}};
            break;
    }
    QMessageBox::StandardButtons set;
    for (const B& b : buttons)
        set |= b.button;
    box.setStandardButtons(set);
    // Set after the buttons exist, as the box looks the default up among them. The test of the
    // size keeps a lone Ok valid even with DefaultSecond.
    box.setDefaultButton((style & mb::DefaultSecond) && buttons.size() > 1 ? buttons.at(1).button
                                                                           : buttons.front().button);
    FitTitle(box);
    const int pressed = box.exec();
    for (const B& b : buttons)
        if (pressed == b.button) return b.answer;
    // Closed with the window's close button: the cancelling answer where there is one.
    for (const B& b : buttons)
        if (b.answer == mb::AnswerCancel) return b.answer;
    return buttons.front().answer;
}
}  // namespace

// Gives nullptr for an unknown source and for a window that is gone or hidden; Place then takes
// the active window.
QWidget* MessageService::ownerWindow(const QString& source) const {
    const auto it = owners_.constFind(source);
    if (it == owners_.constEnd() || !it->window || !it->window->isVisible()) return nullptr;
    return it->window;
}

QString MessageService::about(const QString& source) const {
    const auto it = owners_.constFind(source);
    // Asked anew for each message, so the text fits the moment at which the message is raised.
    return it != owners_.constEnd() && it->about ? it->about() : QString();
}

namespace {
QString Shown(const MessageRecord& record) {
    // Both values go in with one arg call, so a "%2" inside the first is not taken for a
    // placeholder. Only the box shows the joined text; the record keeps its two parts apart.
    return record.about.isEmpty() ? record.text : QStringLiteral("%1: %2").arg(record.about, record.text);
}
}  // namespace

// Fills in everything but the answer. An empty title becomes the application's name, and the
// record carries that title too.
MessageRecord MessageService::record(const QString& text, const QString& title, int style) const {
    MessageRecord record;
    record.source = currentSource();
    record.about = about(record.source);
    record.text = text;
    record.title = title.isEmpty() ? QCoreApplication::applicationName() : title;
    record.style = style;
    return record;
}

// Runs once the answer is known, so the listener sees it in the record. A message raised while a
// box is still open is therefore stored before the message of that box.
int MessageService::keep(const MessageRecord& record) {
    shown_.push_back(record);
    if (onMessage) onMessage(record);
    return record.answer;
}

int MessageService::show(const QString& text, const QString& title, int style) {
    MessageRecord record = this->record(text, title, style);
    switch (mode_) {
        case InteractionMode::Gui:
            // Without a QApplication there can be no widgets, so a console run in Gui mode takes
            // the default answer.
            record.answer = qobject_cast<QApplication*>(QCoreApplication::instance())
                                ? ShowBox(Shown(record), record.title, style, ownerWindow(record.source))
                                : DefaultAnswer(style);
            break;
        case InteractionMode::Scripted:
            // Scripted answers are used up in the order of the messages. show and choose draw from
            // the same queue: an mb answer is expected here, a button index in choose. Once the
            // queue is empty, the default answers.
            record.answer = answers_.isEmpty() ? DefaultAnswer(style) : answers_.dequeue();
            break;
        case InteractionMode::Unattended:
            record.answer = DefaultAnswer(style);
            break;
    }
    return keep(record);
}

// Like show, but with the caller's own captions, and the answer is an index into `buttons`.
// Unattended runs, scripted runs without answers left and runs without widgets return
// defaultIndex.
int MessageService::choose(const QString& text, const QString& title, int style, const QStringList& buttons,
                           int defaultIndex, int escapeIndex) {
    MessageRecord record = this->record(text, title, style);
    record.buttons = buttons;
    record.defaultButton = defaultIndex;
    record.answer = defaultIndex;
    if (mode_ == InteractionMode::Scripted && !answers_.isEmpty()) {
        record.answer = answers_.dequeue();
    } else if (mode_ == InteractionMode::Gui && qobject_cast<QApplication*>(QCoreApplication::instance())) {
        QMessageBox box;
        Place(box, ownerWindow(record.source));
        box.setWindowTitle(record.title);
        box.setText(Shown(record));
        box.setIcon((style & 0x70) == mb::Critical      ? QMessageBox::Critical
                    : (style & 0x70) == mb::Exclamation ? QMessageBox::Warning
                    : (style & 0x70) == mb::Question    ? QMessageBox::Question
                                                        : QMessageBox::Information);
        // Filled in the order of the captions, so a button's place in this list is its answer,
        // wherever the platform's style puts it in the box.
        QList<QAbstractButton*> pressed;
        for (const QString& caption : buttons)
            pressed << box.addButton(caption, QMessageBox::ActionRole);
        // An index outside the list, such as -1, leaves the choice of the default button to Qt;
        // the escape button is handled the same way.
        if (defaultIndex >= 0 && defaultIndex < pressed.size())
            box.setDefaultButton(qobject_cast<QPushButton*>(pressed.at(defaultIndex)));
        if (escapeIndex >= 0 && escapeIndex < pressed.size()) box.setEscapeButton(pressed.at(escapeIndex));
        FitTitle(box);
        box.exec();
        const qsizetype at = pressed.indexOf(box.clickedButton());
        // When the box ends without a clicked button, the caller gets escapeIndex just as it was
        // passed in.
        record.answer = at >= 0 ? static_cast<int>(at) : escapeIndex;
    }
    return keep(record);
}

// No value means the script says nothing about this dialog; an empty string is an answer of its
// own.
std::optional<QString> DialogScript::answer(const QString& dialog) const {
    auto it = answers_.constFind(dialog);
    if (it == answers_.constEnd()) return std::nullopt;
    return *it;
}

// Checks five times a second whether modal dialogs should end. Timers still fire inside a dialog's
// own event loop, so this works while the caller is blocked in exec. The timer belongs to owner
// and goes on until owner is destroyed, so whatever stop and spare refer to must last as long.
void EndModalDialogsWhen(QObject* owner, std::function<bool()> stop, std::function<bool(QWidget*)> spare) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    auto* tick = new QTimer(owner);
    tick->setInterval(200);
    QObject::connect(tick, &QTimer::timeout, tick, [stop = std::move(stop), spare = std::move(spare)] {
        if (!stop()) return;
        QWidget* modal = QApplication::activeModalWidget();
        // Only the active modal window is looked at, so nested dialogs end one per tick, innermost
        // first. A spared dialog also protects those beneath it while it is open; an empty spare
        // protects none.
        if (!modal || (spare && spare(modal))) return;
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            // reject makes exec return as if cancelled, so the waiting code goes on; other modal
            // widgets can only be asked to close.
            dialog->reject();
        } else {
            modal->close();
        }
    });
    tick->start();
}

}  // namespace tavra
