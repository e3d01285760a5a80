/*
 * Drives an XTgToolbar through its own calls, its child widgets and simulated key strokes, and
 * checks what a user would see and what the owner is told. Most tests set the toolbar up with
 * Configure, AddButton, SetMode or Initialize, attach a QSignalSpy, act, and compare the recorded
 * signals with an expected list. Taken turns recorded ButtonClicked signals into pairs of
 * identifier and flag, while Window adds the surroundings that the keyboard tests need. Toolbars
 * are built afresh in each test, but the host's language outlives them, so a test that changes it
 * sets English again at its end.
 */
#include "Fakes.h"
#include "HostFixture.h"

#include "tavra/TestGuide.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace tavra;

namespace {

// Identifiers as the test guide window uses them.
constexpr int kCancel = 101, kSkip = 102, kAccept = 103, kStop = 201, kStart = 202, kAbort = 301,
              kDiscard = 302;
// Not standard buttons: a toolbar has these two only after a test has added them with AddButton.
constexpr int kPrime = 900, kDrain = 901;
// Lets a test check the buttons that must not stand as well as those that must. A new standard
// button has to be added here, or nothing notices when it shows in the wrong mode.
const QList<int> kAllIds = {kStart, kStop, kAccept, kDiscard, kAbort, kSkip, kCancel, kPrime, kDrain};

using Clicks = QList<QPair<int, bool>>;

// Empties the spy after copying it, so each call returns just the clicks since the previous one. A
// second check in the same test therefore needs no index into earlier signals.
Clicks Taken(QSignalSpy& spy) {
    Clicks out;
    for (const QList<QVariant>& args : spy)
        out.append({args.at(0).toInt(), args.at(1).toBool()});
    spy.clear();
    return out;
}

// A toolbar in a window of its own, with a line editor and a multi-line editor beside it.
struct Window {
    // Must stay the first member: members are initialised in the order of their declaration, and
    // the three widgets below take its address as parent. As their parent it also deletes them, so
    // Window needs no destructor.
    QDialog dialog;
    XTgToolbar* toolbar = new XTgToolbar(&dialog);
    QLineEdit* line = new QLineEdit(&dialog);
    QPlainTextEdit* notes = new QPlainTextEdit(&dialog);

    Window() {
        auto* layout = new QVBoxLayout(&dialog);
        layout->addWidget(toolbar);
        layout->addWidget(line);
        layout->addWidget(notes);
        toolbar->Configure(3, 7);
        // A child counts as visible in Qt only when its window is shown, and the keyboard tests
        // read the dialog's visibility to learn whether Escape got through to it.
        dialog.show();
    }
};

}  // namespace

class ToolbarTest : public HostFixture {};

TEST_F(ToolbarTest, ModeAndFinishedMaskDecideWhichButtonsStand) {
    // The count carries a mask on top of 4 in the finished mode: 7 is 4 + 3 and brings Accept and
    // Discard, but neither Abort nor Skip. The last row, 2, stays below 4 and gives the same as a
    // bare 4, Start alone. The first two rows show that ready and running ignore the mask, since 7
    // brings no Accept there.
    const struct {
        int mode, count;
        QList<int> standard;  // in their order on the toolbar
    } cases[] = {
        {tgmReady, 7, {kStart, kCancel}},
        {tgmRunning, 7, {kStop, kCancel}},
        {tgmFinished, 4, {kStart}},
        {tgmFinished, 4 + TestGuideSettings::tgbAccept, {kStart, kAccept}},
        {tgmFinished, 4 + TestGuideSettings::tgbRepeat, {kStart, kDiscard}},
        {tgmFinished, 4 + TestGuideSettings::tgbSkip, {kStart, kAbort}},
        {tgmFinished, 4 + TestGuideSettings::tgbNext, {kStart, kSkip}},
        {tgmFinished, 7, {kStart, kAccept, kDiscard}},
        {tgmFinished, 4 + TestGuideSettings::kAllButtons, {kStart, kAccept, kDiscard, kAbort, kSkip}},
        {tgmFinished, 2, {kStart}},
    };
    for (const auto& c : cases) {
        // A new toolbar for each row, so that no button left from the previous mode can make a row
        // pass.
        XTgToolbar toolbar;
        toolbar.Configure(3, c.count);
        toolbar.AddButton(kPrime, "&Prime");
        toolbar.AddButton(kDrain, "&Drain");
        toolbar.SetMode(c.mode);
        // expandedTo takes the larger value in each direction: a hint of 1100 by 40 becomes 1400
        // by 40, and a wider hint is kept.
        toolbar.resize(toolbar.sizeHint().expandedTo({1400, 0}));
        toolbar.show();
        // Added buttons follow the standard ones in each mode, in the order in which they were
        // added.
        const QList<int> expected = c.standard + QList<int>{kPrime, kDrain};
        // Below any position inside the toolbar, so a first button at x = 0 still passes the
        // strict comparison. Two buttons at the same x fail it.
        int lastX = -1;
        for (int id : expected) {
            SCOPED_TRACE(testing::Message() << "mode " << c.mode << " count " << c.count << " id " << id);
            EXPECT_TRUE(toolbar.IsButtonAvailable(id));
            // Asserted rather than expected, because the position of a hidden button says nothing
            // about the order on the toolbar.
            ASSERT_TRUE(toolbar.Button(id)->isVisible());
            EXPECT_GT(toolbar.Button(id)->x(), lastX);
            lastX = toolbar.Button(id)->x();
        }
        // The other half of the check. In the ready row four of the nine identifiers are expected,
        // so the remaining five must be both unavailable and hidden. Button still returns an
        // object for them; hiding does not remove a button.
        for (int id : kAllIds) {
            if (expected.contains(id)) continue;
            SCOPED_TRACE(testing::Message() << "mode " << c.mode << " count " << c.count << " id " << id);
            EXPECT_FALSE(toolbar.IsButtonAvailable(id));
            EXPECT_FALSE(toolbar.Button(id)->isVisible());
        }
    }
}

TEST_F(ToolbarTest, PressRaisesOnlyForAvailableButtonsAndAClickCarriesFalse) {
    XTgToolbar toolbar;
    toolbar.Configure(3, 7);
    // The first call gives a third argument and the second leaves it out; the checks below look at
    // the text, the accessible name and the number of buttons.
    toolbar.AddButton(kPrime, "&Prime", "Fill the set");
    toolbar.AddButton(kPrime, "P&rime again");  // the same identifier updates the button
    toolbar.AddButton(kDrain, "&Drain");
    toolbar.SetButtonEnabled(kDrain, false);
    QSignalSpy clicks(&toolbar, &XTgToolbar::ButtonClicked);

    toolbar.Press(kStop);   // hidden while ready
    toolbar.Press(kDrain);  // disabled
    toolbar.Press(555);     // unknown
    // An unknown identifier must be ignored, not create a button; the null check at the end of the
    // test would show one.
    toolbar.SetButtonEnabled(555, false);
    // Goes past Press to the widget itself, where Qt ignores a click on a disabled button.
    toolbar.Button(kDrain)->click();
    EXPECT_TRUE(Taken(clicks).isEmpty());

    // Press hands its second argument on in the signal and uses false when it is left out. A real
    // click has no such argument and carries false as well.
    toolbar.Press(kStart, true);
    toolbar.Press(kPrime);
    toolbar.Button(kStart)->click();
    EXPECT_EQ(Taken(clicks), (Clicks{{kStart, true}, {kPrime, false}, {kStart, false}}));

    EXPECT_EQ(toolbar.Button(kPrime)->text(), "P&rime again");
    // The ampersand that marks the access key is dropped, so a screen reader gets plain words.
    EXPECT_EQ(toolbar.Button(kPrime)->accessibleName(), "Prime again");
    // Seven standard buttons plus Prime and Drain. Had the repeated identifier made a new button
    // instead of updating the old one, there would be ten.
    EXPECT_EQ(toolbar.findChildren<QToolButton*>().size(), 9);
    EXPECT_EQ(toolbar.Button(555), nullptr);
}

TEST_F(ToolbarTest, EnterAdvancesAndEscapeCancelsFromAnywhereInTheWindow) {
    Window w;
    QSignalSpy clicks(w.toolbar, &XTgToolbar::ButtonClicked);

    // Return on the main keyboard and Enter on the keypad are different key codes in Qt, so both
    // are tried.
    QTest::keyClick(w.line, Qt::Key_Return);
    QTest::keyClick(w.line, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(w.toolbar->Button(kCancel),
                    Qt::Key_Return);  // the focused button is not what Enter means
    QTest::keyClick(w.line, Qt::Key_Escape);
    // The flag tells the receiver where a Start came from: true for the advance key, false for a
    // click on the button. Escape sends Cancel with false, just as a click would.
    EXPECT_EQ(Taken(clicks), (Clicks{{kStart, true}, {kStart, true}, {kStart, true}, {kCancel, false}}));
    EXPECT_TRUE(w.dialog.isVisible()) << "Escape must not close the window past the confirmation";

    // While running, the advance key stops (the window turns 202 with true into a stop).
    w.toolbar->SetMode(tgmRunning);
    QTest::keyClick(w.line, Qt::Key_Return);
    // Start is not available while running, yet its identifier is what the key sends. The key
    // therefore does not depend on the Start button standing, and the receiver has to handle this
    // pair.
    EXPECT_EQ(Taken(clicks), (Clicks{{kStart, true}}));

    // Nothing to advance or cancel with: the keys do nothing (and still do not reach the dialog).
    w.toolbar->SetMode(tgmReady);
    // With both buttons disabled there is nothing to send, but the dialog must still be open
    // afterwards: the toolbar has to swallow Escape, or QDialog would close on it.
    w.toolbar->SetButtonEnabled(kStart, false);
    w.toolbar->SetButtonEnabled(kCancel, false);
    QTest::keyClick(w.line, Qt::Key_Return);
    QTest::keyClick(w.line, Qt::Key_Escape);
    EXPECT_TRUE(Taken(clicks).isEmpty());
    EXPECT_TRUE(w.dialog.isVisible());

    // A finished test offers no Cancel: Escape never presses the hidden one, it closes the window
    // (which then does what its close box does).
    w.toolbar->SetButtonEnabled(kCancel, true);
    // Cancel was enabled again just before, so only its absence in the finished mode can explain
    // that no click comes.
    w.toolbar->SetMode(tgmFinished);
    QTest::keyClick(w.line, Qt::Key_Escape);
    EXPECT_TRUE(Taken(clicks).isEmpty());
    EXPECT_FALSE(w.dialog.isVisible());
}

TEST_F(ToolbarTest, KeysThatMeanSomethingElseAreLeftAlone) {
    Window w;
    QSignalSpy clicks(w.toolbar, &XTgToolbar::ButtonClicked);

    QTest::keyClick(w.notes, Qt::Key_Return);  // a line break in the notes
    QTest::keyClick(w.line, Qt::Key_Return, Qt::ControlModifier);
    // Built by hand because the last argument marks the event as an auto-repeat, as sent while a
    // key is held down. Holding Return must not advance again and again.
    QKeyEvent held(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(w.line, &held);
    EXPECT_TRUE(Taken(clicks).isEmpty());
    // Exactly one line break: the key reached the editor and was not taken by the toolbar on the
    // way.
    EXPECT_EQ(w.notes->toPlainText(), "\n");

    // A hidden toolbar does not own the window's keys.
    w.toolbar->hide();
    QTest::keyClick(w.line, Qt::Key_Escape);
    EXPECT_TRUE(Taken(clicks).isEmpty());
}

TEST_F(ToolbarTest, PopupMenuOffersTheAvailableButtons) {
    XTgToolbar toolbar;
    toolbar.Configure(3, 7);
    toolbar.AddButton(kPrime, "&Prime");
    toolbar.AddButton(kDrain, "&Drain");
    toolbar.SetButtonEnabled(kPrime, false);
    QSignalSpy clicks(&toolbar, &XTgToolbar::ButtonClicked);

    // The test reads the menu right after this call, so PopupMenu must return while the menu is
    // open and not wait for a choice.
    toolbar.PopupMenu({10, 10});
    ASSERT_NE(toolbar.Menu(), nullptr);
    QList<int> offered;
    for (QAction* a : toolbar.Menu()->actions())
        offered.append(a->data().toInt());
    // Prime is left out because it is disabled, Stop because it is hidden. The rest keep the
    // toolbar's order, and each action carries its button's identifier as data.
    EXPECT_EQ(offered, (QList<int>{kStart, kCancel, kDrain}));
    // Index 1 is Cancel in the list just checked. Choosing it must arrive as the same signal a
    // click gives.
    toolbar.Menu()->actions().at(1)->trigger();
    EXPECT_EQ(Taken(clicks), (Clicks{{kCancel, false}}));

    toolbar.SetMode(tgmRunning);
    // The entries must follow the mode at the time of the call, so the menu is fetched again
    // instead of reusing the earlier pointer.
    toolbar.PopupMenu({10, 10});
    offered.clear();
    for (QAction* a : toolbar.Menu()->actions())
        offered.append(a->data().toInt());
    EXPECT_EQ(offered, (QList<int>{kStop, kCancel, kDrain}));
    toolbar.Menu()->close();
}

TEST_F(ToolbarTest, StatusPanelShowsTheVerdictOfEachState) {
    const struct {
        int state;
        const char* verdict;  // null: none shown
    } cases[] = {{1, "PASSED"}, {2, "FAILED"}, {3, "ABORTED"}, {4, "NOT JUDGED"}, {0, nullptr}, {7, nullptr}};
    XTgToolbar toolbar;
    // Without this the label would count as hidden in each row, and the two rows without a verdict
    // would pass whatever the panel did.
    toolbar.show();
    auto* verdict = toolbar.findChild<QLabel*>("statusVerdict");
    ASSERT_NE(verdict, nullptr);
    for (const auto& c : cases) {
        toolbar.SetStatusState(c.state);
        // A state without a verdict, such as 7, is still stored and returned as given.
        EXPECT_EQ(toolbar.StatusState(), c.state);
        EXPECT_EQ(verdict->isVisible(), c.verdict != nullptr) << c.state;
        if (c.verdict) {
            EXPECT_EQ(verdict->text(), c.verdict);
        }
    }
    // 44 characters plus 30 times 12 make 404, far more than a status line is likely to show.
    // StatusText must return all of it, and the tooltip keeps it readable in full.
    const QString text =
        "Test running, press Stop to open the clamp. " + QString("More words. ").repeated(30);
    toolbar.SetStatusText(text);
    EXPECT_EQ(toolbar.StatusText(), text);
    EXPECT_EQ(toolbar.findChild<QLabel*>("statusText")->toolTip(), text);
}

TEST_F(ToolbarTest, RunningStateShowsTheAnimationOnlyWhileRunning) {
    XTgToolbar toolbar;
    toolbar.show();
    auto* progress = toolbar.findChild<XTgProgressBar*>();
    ASSERT_NE(progress, nullptr);
    EXPECT_FALSE(progress->isVisible());

    toolbar.SetRunningState(true, true, "Waiting for results");
    EXPECT_TRUE(toolbar.IsRunning());
    EXPECT_TRUE(progress->isVisible());
    EXPECT_TRUE(progress->Animating());
    EXPECT_EQ(progress->Text(), "Waiting for results");

    // The first argument decides whether the bar shows, the second whether it moves: a running
    // test without animation keeps a still bar.
    toolbar.SetRunningState(true, false, {});
    EXPECT_TRUE(progress->isVisible());
    EXPECT_FALSE(progress->Animating());

    toolbar.SetRunningState(false, false, {});
    EXPECT_FALSE(toolbar.IsRunning());
    EXPECT_FALSE(progress->isVisible());
    EXPECT_FALSE(progress->Animating());
}

TEST_F(ToolbarTest, InitializeSelectsTheSetupsStandardOrTheFirst) {
    const auto element = ElementWithStandards();
    const auto standards = element->Limits()->Standards();
    // Comparing pointers would not find this one in the element's list, so the match has to be
    // made by content. The setup must then end up with the element's own third standard in place
    // of the copy.
    const auto copied = standards->Item(3)->Clone();  // same texts, another object
    const struct {
        std::shared_ptr<ILimitStandard> preset;
        int expected;  // 1-based
    } cases[] = {{nullptr, 1}, {standards->Item(2), 2}, {copied, 3}};
    for (const auto& c : cases) {
        auto setup = std::make_shared<TestSetup>();
        setup->SetSelectedStandard(c.preset);
        XTgToolbar toolbar;
        // Attached before Initialize, because the signal under test is raised during that call.
        QSignalSpy selected(&toolbar, &XTgToolbar::StandardSelected);
        toolbar.Initialize(element, setup);
        const auto want = standards->Item(c.expected);
        EXPECT_EQ(setup->SelectedStandard(), want) << c.expected;
        EXPECT_EQ(toolbar.SelectedStandardName(), want->Name());
        // One signal in each case: selecting a later standard must not first announce the first
        // one.
        ASSERT_EQ(selected.size(), 1);
        EXPECT_EQ(selected[0], (QList<QVariant>{want->Name(), want->Description(), true}));
    }
}

TEST_F(ToolbarTest, ChoosingAStandardSetsItOnTheSetup) {
    const auto element = ElementWithStandards();
    const auto standards = element->Limits()->Standards();
    auto setup = std::make_shared<TestSetup>();
    XTgToolbar toolbar;
    toolbar.Initialize(element, setup);
    toolbar.show();
    // Attached after Initialize, so the initial selection is not counted and the two signals
    // expected below are the key stroke and "House".
    QSignalSpy selected(&toolbar, &XTgToolbar::StandardSelected);
    auto* box = toolbar.findChild<QComboBox*>("standardSelector");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->count(), 3);
    EXPECT_EQ(box->itemData(1, Qt::ToolTipRole).toString(), "about ISO B");

    // Moves the box from row 0 to row 1. Rows count from 0 and Item from 1, so this is Item(2).
    QTest::keyClick(box, Qt::Key_Down);  // as the user does it
    EXPECT_EQ(setup->SelectedStandard(), standards->Item(2));
    EXPECT_TRUE(toolbar.SelectStandard("House"));
    EXPECT_EQ(setup->SelectedStandard(), standards->Item(3));
    // An unknown name returns false, leaves the setup's standard as it was and raises no signal.
    EXPECT_FALSE(toolbar.SelectStandard("Nowhere"));
    EXPECT_EQ(setup->SelectedStandard(), standards->Item(3));
    ASSERT_EQ(selected.size(), 2);
    EXPECT_EQ(selected[0], (QList<QVariant>{"ISO B", "about ISO B", true}));
    EXPECT_EQ(selected[1], (QList<QVariant>{"House", "about House", true}));
}

TEST_F(ToolbarTest, ElementWithoutStandardsLeavesTheSelectorEmptyAndDisabled) {
    const auto withStandards = ElementWithStandards();
    const auto bare = std::make_shared<FakeElement>("Occlusion", "");
    // Two cases: an element without standards and no element at all. Both are written as the same
    // pointer type because a braced list in a range loop needs a single one.
    for (const auto& element : {std::shared_ptr<ITestElement>(bare), std::shared_ptr<ITestElement>()}) {
        auto setup = std::make_shared<TestSetup>();
        XTgToolbar toolbar;
        toolbar.Initialize(withStandards, setup);  // a second Initialize replaces the first
        // The first Initialize put a standard on the setup. Clearing it lets the last check show
        // that the second Initialize does not choose one.
        setup->SetSelectedStandard(nullptr);
        QSignalSpy selected(&toolbar, &XTgToolbar::StandardSelected);
        toolbar.Initialize(element, setup);
        auto* box = toolbar.findChild<QComboBox*>("standardSelector");
        EXPECT_FALSE(box->isEnabled());
        EXPECT_EQ(box->count(), 0);
        EXPECT_TRUE(toolbar.SelectedStandardName().isEmpty());
        EXPECT_FALSE(toolbar.SelectStandard("ISO A"));
        EXPECT_TRUE(selected.isEmpty());
        EXPECT_EQ(setup->SelectedStandard(), nullptr);
    }
}

// Start and Stop stand in one place, one after the other, and answer to one access key.
TEST_F(ToolbarTest, CaptionsComeFromTheCatalogue) {
    const struct {
        int id;
        const char* english;
        const char* german;
    } cases[] = {{kStart, "&Start", "&Starten"},       {kStop, "&Stop", "&Stopp"},
                 {kCancel, "&Cancel", "&Abbrechen"},   {kAccept, "&Accept", "Über&nehmen"},
                 {kDiscard, "&Discard", "&Verwerfen"}, {kAbort, "A&bort", "&Beenden"},
                 {kSkip, "S&kip", "Überspr&ingen"}};
    for (const char* language : {"English", "Deutsch"}) {
        host().language().setLanguage(language);
        // Built after the language is set, so this checks the captions a new toolbar gets, not a
        // change of language on an existing one. Configure is not needed, as Button also finds
        // hidden buttons.
        XTgToolbar toolbar;
        for (const auto& c : cases) {
            // The comparison goes through QString because two plain character pointers would
            // compare addresses, not text. fromUtf8 keeps the umlauts of the German captions
            // intact.
            const QString want = QString::fromUtf8(language == QString("English") ? c.english : c.german);
            EXPECT_EQ(toolbar.Button(c.id)->text(), want) << language;
        }
    }
    // Other tests expect English captions, such as "Start" as an accessible name.
    host().language().setLanguage("English");
}

TEST_F(ToolbarTest, EveryControlHasAnAccessibleName) {
    XTgToolbar toolbar;
    toolbar.Configure(3, 4 + TestGuideSettings::kAllButtons);
    toolbar.AddButton(kPrime, "&Prime");
    toolbar.Initialize(ElementWithStandards(), std::make_shared<TestSetup>());
    EXPECT_FALSE(toolbar.accessibleName().isEmpty());
    for (QWidget* w : toolbar.findChildren<QWidget*>()) {
        // Skips widgets that cannot take the focus, such as plain labels, but keeps buttons and
        // the progress bar in the check whatever their focus policy. Hidden widgets are found too,
        // so the mode does not matter here.
        if (w->focusPolicy() == Qt::NoFocus && !qobject_cast<QAbstractButton*>(w) &&
            !qobject_cast<XTgProgressBar*>(w))
            continue;
        EXPECT_FALSE(w->accessibleName().isEmpty()) << w->metaObject()->className();
    }
    EXPECT_EQ(toolbar.Button(kStart)->accessibleName(), "Start");
    EXPECT_EQ(toolbar.findChild<QComboBox*>("standardSelector")->accessibleName(), "Limit standard");
}

// Also leaves pictures of every mode for a look by eye (PictureFile).
TEST_F(ToolbarTest, NothingOverlapsOrIsCutOffInAnyModeOrWidth) {
    const struct {
        const char* name;
        int mode;
        int state;
        bool running;
    } cases[] = {{"ready", tgmReady, 0, false},
                 {"running", tgmRunning, 0, true},
                 {"passed", tgmFinished, 1, false},
                 {"failed", tgmFinished, 2, false},
                 {"aborted", tgmFinished, 3, false}};
    for (const char* language : {"English", "Deutsch"}) {
        host().language().setLanguage(language);
        for (const auto& c : cases) {
            // Two languages, five states and two widths make 20 toolbars, each with a picture of
            // its own, named for instance tg-toolbar-English-ready-1600.png.
            for (int width : {1600, 900}) {
                XTgToolbar toolbar;
                toolbar.Configure(3, 4 + TestGuideSettings::kAllButtons);
                toolbar.AddButton(kPrime, "&Prime");
                toolbar.AddButton(kDrain, "&Drain");
                toolbar.AddButton(902, "Reset test results");
                toolbar.Initialize(ElementWithStandards(), std::make_shared<TestSetup>());
                toolbar.SetMode(c.mode);
                toolbar.SetStatusState(c.state);
                toolbar.SetRunningState(c.running, c.running, c.running ? "Waiting for test results..." : "");
                toolbar.SetStatusText(
                    "Test running, press Stop to open the clamp. The analyser reports every "
                    "interval; the final result follows when the test time has passed.");
                toolbar.resize(width, toolbar.sizeHint().height());
                toolbar.show();
                // Lets pending show and layout events run, so that the geometry read below is the
                // final one.
                QApplication::processEvents();
                toolbar.grab().save(
                    PictureFile(QString("tg-toolbar-%1-%2-%3.png").arg(language, c.name).arg(width)));

                SCOPED_TRACE(testing::Message() << language << " " << c.name << " " << width);
                // Without captions the toolbar fits a window on a 1024-pixel screen.
                EXPECT_LE(toolbar.minimumSizeHint().width(), 900);
                // At 1600 no mode may be compact. At 900 only the finished mode is held to it, as
                // it has the most buttons: five standard and three added, against two and three
                // otherwise. Whether the other modes turn compact at 900 is left open.
                if (width == 1600 || c.mode == tgmFinished) {
                    EXPECT_EQ(toolbar.IsCompact(), width < 1600);
                }
                QList<QWidget*> shown;
                // Direct children only, because geometry() is relative to the parent: a nested
                // widget's rectangle could not be compared with the toolbar's or with its
                // siblings'.
                for (QWidget* w : toolbar.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                    if (w->isVisible()) shown.append(w);
                for (QWidget* a : shown) {
                    SCOPED_TRACE(testing::Message()
                                 << a->metaObject()->className() << " " << a->accessibleName().toStdString());
                    EXPECT_TRUE(toolbar.rect().contains(a->geometry())) << "cut off";
                    EXPECT_GE(a->width(), a->minimumSizeHint().width()) << "squeezed";
                    for (QWidget* b : shown) {
                        // A widget always intersects itself, so it is left out. Neighbours that
                        // just touch pass: one at x = 0 with width 10 covers 0 to 9, and the next
                        // may begin at 10.
                        if (a != b) {
                            EXPECT_FALSE(a->geometry().intersects(b->geometry())) << "overlaps";
                        }
                    }
                }
            }
        }
    }
    host().language().setLanguage("English");
}
