#pragma once

#include <QHash>
#include <QPointer>
#include <QQueue>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <optional>

class QObject;
class QWidget;

namespace tavra {

// Message box styles and answers, numbered as the host's message-box service numbers them.
namespace mb {
inline constexpr int OkOnly = 0, OkCancel = 1, AbortRetryIgnore = 2, YesNoCancel = 3, YesNo = 4,
                     RetryCancel = 5;
inline constexpr int Critical = 16, Question = 32, Exclamation = 48, Information = 64;
// The second button is the default one (No of Yes/No): for a question whose Yes loses something.
inline constexpr int DefaultSecond = 256;
inline constexpr int AnswerOk = 1, AnswerCancel = 2, AnswerAbort = 3, AnswerRetry = 4, AnswerIgnore = 5,
                     AnswerYes = 6, AnswerNo = 7;
}  // namespace mb

struct MessageRecord {
    QString text;
    QString title;
    int style = 0;
    int answer = 0;
    // The test the message is about (its element's ID), when one was at work; empty otherwise.
    QString source;
    // How the box names that test ("Pump SN-4512, channel 1"), shown before the text; empty when
    // no window owns the test.
    QString about;
    // A question with buttons of its own (choose): their captions and the default one.
    QStringList buttons;
    int defaultButton = -1;
};

// How modal questions are answered: by the user (GUI), automatically with the default button
// (unattended command line), or from a script (tests).
enum class InteractionMode { Gui, Unattended, Scripted };

class MessageService {
public:
    void setMode(InteractionMode mode) { mode_ = mode; }
    [[nodiscard]] InteractionMode mode() const { return mode_; }

    // Shows a modal message box and returns the button pressed. An empty title means the
    // application's default title.
    int show(const QString& text, const QString& title, int style);
    // A question answered by one of `buttons` (captions, in order): the index of the one pressed.
    // Enter and unattended runs press `defaultIndex`; closing the box answers `escapeIndex`.
    // Scripted answers are indexes here. `style` gives the icon only.
    int choose(const QString& text, const QString& title, int style, const QStringList& buttons,
               int defaultIndex, int escapeIndex);

    // Scripted answers, taken in order; without one the default (first) button is pressed.
    void queueAnswer(int answer) { answers_.enqueue(answer); }
    [[nodiscard]] const QVector<MessageRecord>& shown() const { return shown_; }
    void clear() {
        shown_.clear();
        answers_.clear();
    }

    // Every message shown also goes here (the command line prints it).
    std::function<void(const MessageRecord&)> onMessage;

    // The test at work while a message may come (innermost first): a run of two documents at once
    // says whose a message is.
    void pushSource(const QString& source) { sources_.push_back(source); }
    void popSource() {
        if (!sources_.isEmpty()) sources_.pop_back();
    }
    [[nodiscard]] QString currentSource() const { return sources_.isEmpty() ? QString() : sources_.last(); }

    // The window a test's messages belong to while it is open (its test guide), and how they name
    // the test, asked when a message comes: the box is modal to that window only, and never takes
    // the keyboard from another window the technician is working in.
    struct Owner {
        QPointer<QWidget> window;
        std::function<QString()> about;
    };
    void setOwner(const QString& source, Owner owner) { owners_.insert(source, std::move(owner)); }
    void removeOwner(const QString& source) { owners_.remove(source); }

private:
    // The window a box of `source` is shown over, and the words that name its test.
    [[nodiscard]] QWidget* ownerWindow(const QString& source) const;
    [[nodiscard]] QString about(const QString& source) const;
    // A box about to be shown: its text, title and style, and the test it belongs to.
    [[nodiscard]] MessageRecord record(const QString& text, const QString& title, int style) const;
    // The box as shown: kept, and told to whoever listens.
    int keep(const MessageRecord& record);

    InteractionMode mode_ = InteractionMode::Unattended;
    QQueue<int> answers_;
    QVector<MessageRecord> shown_;
    QVector<QString> sources_;
    QHash<QString, Owner> owners_;
};

// Answers for the host's own modal dialogs in unattended and scripted runs: the dialog's name
// maps to the caption of the button to press, or to "close" for its close button.
class DialogScript {
public:
    void setAnswer(const QString& dialog, const QString& answer) { answers_[dialog] = answer; }
    void clearAnswer(const QString& dialog) { answers_.remove(dialog); }
    [[nodiscard]] std::optional<QString> answer(const QString& dialog) const;
    void clear() {
        answers_.clear();
        interactive_ = false;
    }
    // Whether a dialog without a scripted answer waits for a user (a display is there and someone
    // may be in front of it); otherwise it counts as closed with its close button.
    void setInteractive(bool interactive) { interactive_ = interactive; }
    [[nodiscard]] bool interactive() const { return interactive_; }

private:
    QHash<QString, QString> answers_;
    bool interactive_ = false;
};

// Ends every modal dialog shown while `stop` says so (checked a few times a second), except those
// `spare` keeps: a run interrupted by Ctrl-C never waits on a dialog nobody will answer. Lives as
// long as `owner`.
void EndModalDialogsWhen(QObject* owner, std::function<bool()> stop, std::function<bool(QWidget*)> spare);

}  // namespace tavra
