// Before a document's first test the window asks for what its certificate must name: the pump's
// serial or asset number, and who tests.

#include "DocumentHeader.h"
#include "HostWindowFixture.h"
#include "IdentifyDialog.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

using tavra::window::IdentifyDialog;

namespace {

// Counts what a start leads to: asked goes up when an IdentifyDialog is met, guides when a test
// guide is shown. The fixture closes both itself, so a test replaces answer, presses a key and
// reads the two counters.
class Identify : public HostWindow {
protected:
    void SetUp() override {
        HostWindow::SetUp();
        // Someone is in front of the window: its own dialogs wait for them.
        tavra::host().dialogs().setInteractive(true);
        // This handler stays installed, so each guide shown is counted and cancelled at once; the
        // queued Yes is for the question cancelling may ask. No simulated analyser is started for
        // these tests.
        dravo::FTestGuide::OnShown() = [this](dravo::FTestGuide* g) {
            ++guides;
            tavra::host().messages().queueAnswer(tavra::mb::AnswerYes);
            g->ButtonClicked(tavra::tgbiCancel, false);
        };
        poll.setInterval(10);
        // A timer finds the dialog from inside whichever event loop is running, so the dialog is
        // answered even while the code that opened it has not returned.
        QObject::connect(&poll, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<IdentifyDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            // Stopped before answering, because typing and clicking in answer may run events and a
            // second tick would enter answer again. A test that expects another dialog must start
            // the timer again.
            poll.stop();
            ++asked;
            answer(dialog);
            // An answer that failed half-way still closes it.
            if (dialog->isVisible()) dialog->reject();
        });
        poll.start();
    }

    // Presses a key as the technician does on the list of tests, and waits for what it opens.
    void Press(const QKeySequence& key) {
        QApplication::setActiveWindow(window.get());
        window->Tests()->setFocus();
        QTest::keySequence(window.get(), key);
        Settled();
    }
    void Settled() {
        // The counters must be zero before the key is pressed: a count left from an earlier press
        // would meet this condition before anything has opened.
        EXPECT_TRUE(
            WaitUntil([&] { return !QApplication::activeModalWidget() && guides + asked > 0; }, 5000));
    }

    QString HeaderText(const char* field) const {
        return window->Header()->Field(QLatin1String(field))->text();
    }

    QTimer poll;
    int asked = 0;
    int guides = 0;
    // Does nothing by default, so the poll rejects the dialog, which counts as asked without a
    // start.
    std::function<void(IdentifyDialog*)> answer = [](IdentifyDialog*) {};
};

}  // namespace

TEST_F(Identify, ANewDocumentAsksForThePumpAndTheTechnicianBeforeItsFirstTest) {
    Add(100);
    bool okBefore = true, okWithBlanks = true, okWithoutTechnician = true, okAtLast = false;
    answer = [&](IdentifyDialog* d) {
        okBefore = d->OkButton()->isEnabled();
        Type(Named<QLineEdit>(d, QStringLiteral("Pump serial number")), QStringLiteral("   "));
        okWithBlanks = d->OkButton()->isEnabled();
        // Typed with a space on each side, yet stored below as SN-4711: the number is trimmed. The
        // three blanks typed before it do not count as a number.
        Type(Named<QLineEdit>(d, QStringLiteral("Pump serial number")), QStringLiteral(" SN-4711 "));
        okWithoutTechnician = d->OkButton()->isEnabled();
        Type(Named<QLineEdit>(d, QStringLiteral("Technician")), QStringLiteral("R. Imhof"));
        okAtLast = d->OkButton()->isEnabled();
        QTest::mouseClick(Named<QPushButton>(d, QStringLiteral("OK")), Qt::LeftButton);
    };
    Press(QKeySequence(Qt::Key_F5));
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(okBefore);
    EXPECT_FALSE(okWithBlanks);
    EXPECT_FALSE(okWithoutTechnician);
    EXPECT_TRUE(okAtLast);
    EXPECT_EQ(guides, 1) << "OK starts the test";
    EXPECT_EQ(window->Document()->device.serialNo, QStringLiteral("SN-4711"));
    EXPECT_EQ(window->Document()->technician, QStringLiteral("R. Imhof"));
    EXPECT_EQ(HeaderText("Pump serial number"), QStringLiteral("SN-4711"));
    EXPECT_EQ(HeaderText("Technician"), QStringLiteral("R. Imhof"));
    EXPECT_TRUE(window->IsModified());

    // One edit of the header, undone as one.
    QAction* undo = window->Action(QStringLiteral("Undo"));
    ASSERT_TRUE(undo);
    EXPECT_EQ(Caption("Undo"), QStringLiteral("Undo: Edit the document's header"));
    // The guide is already counted and closed here, but Undo may come back a little later, so it
    // is waited for before the key is sent.
    ASSERT_TRUE(WaitUntil([&] { return undo->isEnabled(); }))
        << "the closed guide leaves Undo to the technician";
    QApplication::setActiveWindow(window.get());
    QTest::keySequence(window.get(), QKeySequence::Undo);
    EXPECT_EQ(window->Document()->device.serialNo, QString());
    EXPECT_EQ(window->Document()->technician, QString());
    EXPECT_EQ(HeaderText("Pump serial number"), QString());
    EXPECT_EQ(HeaderText("Technician"), QString());
}

TEST_F(Identify, CancelStartsNothingAndLeavesTheDocumentAsItWas) {
    Add(100);
    Add(200);
    answer = [&](IdentifyDialog* d) {
        Type(Named<QLineEdit>(d, QStringLiteral("Pump asset number")), QStringLiteral("A-17"));
        QTest::mouseClick(Named<QPushButton>(d, QStringLiteral("Cancel")), Qt::LeftButton);
    };
    // Adding tests has already changed the document, so the flag is compared with its value before
    // the key, not with false.
    const bool modified = window->IsModified();
    Press(QKeySequence(QStringLiteral("Shift+F5")));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(guides, 0);
    EXPECT_EQ(window->Document()->device.assetNo, QString());
    EXPECT_EQ(HeaderText("Pump asset number"), QString());
    EXPECT_EQ(window->IsModified(), modified);
}

// What the header already names is shown in the dialog; a document that names both, or that has a
// test with a result already, is not asked.
TEST_F(Identify, OnlyADocumentWithoutAResultThatLacksThePumpOrTheTechnicianIsAsked) {
    struct Case {
        const char* name;
        QList<std::pair<const char*, const char*>> header;
        bool withResult;
        bool asked;
    };
    const Case cases[] = {
        {"asset number and technician",
         {{"Pump asset number", "A-17"}, {"Technician", "R. Imhof"}},
         false,
         false},
        {"serial number and technician",
         {{"Pump serial number", "SN-1"}, {"Technician", "R. Imhof"}},
         false,
         false},
        {"a test has a result", {}, true, false},
        {"no technician", {{"Pump asset number", "A-17"}}, false, true},
        {"no pump", {{"Technician", "R. Imhof"}}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window->close();
        Open();
        Add(100);
        Add(100);
        if (c.withResult) {
            window->Tests()->setCurrentItem(window->Tests()->topLevelItem(0));
            // The first test gets a result without being run, then the second is selected. The key
            // therefore starts a test without a result, and the result elsewhere in the document
            // is what spares the question.
            std::dynamic_pointer_cast<dravo::CTestElement>(window->Selected())->PrepareResult(false);
            window->Tests()->setCurrentItem(window->Tests()->topLevelItem(1));
        }
        for (const auto& [field, text] : c.header)
            Type(window->Header()->Field(QLatin1String(field)), QLatin1String(text));
        asked = guides = 0;
        QStringList shown;
        answer = [&](IdentifyDialog* d) {
            for (const char* field : {"Pump serial number", "Pump asset number", "Technician"})
                shown << Named<QLineEdit>(d, QLatin1String(field))->text();
        };
        // A case that was asked has stopped the timer; starting one that still runs merely
        // restarts its interval.
        poll.start();
        Press(QKeySequence(Qt::Key_F5));
        EXPECT_EQ(asked, c.asked ? 1 : 0);
        // When the dialog comes up, this answer presses no button, so the fixture rejects it and
        // no guide follows: asked 1 goes with guides 0, and asked 0 with guides 1.
        EXPECT_EQ(guides, c.asked ? 0 : 1);
        if (c.asked) {
            QStringList expected;
            for (const char* field : {"Pump serial number", "Pump asset number", "Technician"})
                expected << HeaderText(field);
            EXPECT_EQ(shown, expected);
        }
    }
}
