/*
 * Drives an XTrumpetCurveSettings control through simulated keys and clicks and checks the edited
 * setting, the child widgets and the raised signals against each other. The fixture first writes a
 * small library of stored settings; a test then builds an Editor, which shows the control and
 * attaches the spies, and hands a setting to Initialize. The control edits that shared object in
 * place, so the tests read results straight from their own pointer. Spy counts add up from the
 * moment an Editor is built, which is why some tests clear them between two phases. The library
 * has to be in the registry before the control loads it.
 */
#include "GraphUiTestSupport.h"
#include "XTrumpetCurveSettings.h"
#include "tavra/Host.h"
#include "tavra/Twips.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace dravo;
using namespace dravo::test;

namespace {

// A reference is a number, "::" and the English text. Where this constant is compared whole, the
// signal must carry the English form even though the tooltip is translated.
const char* const kInvalidChars =
    "20319::The time spans string contains invalid characters. Please correct and try again.";

// A control on screen with spies on its three events.
struct Editor {
    // Must stay the first member: the initializers below run in declaration order and take the
    // control's address or search its children. It is also destroyed last, after the spies
    // attached to it.
    XTrumpetCurveSettings control;
    QSignalSpy change{&control, &XTrumpetCurveSettings::Change};
    QSignalSpy status{&control, &XTrumpetCurveSettings::ParseStatus};
    QSignalSpy refresh{&control, &XTrumpetCurveSettings::ObsWndChange};
    QComboBox* combo = Child<QComboBox>(control, "cboTimeSpan");
    QLineEdit* spans = Child<QLineEdit>(control, "txtTimeSpan");
    QPlainTextEdit* description = Child<QPlainTextEdit>(control, "txtDescription");
    QLabel* caption = Child<QLabel>(control, "lblSpan");
    QLabel* picture = Child<QLabel>(control, "imgPopup");
    QToolButton* button = Child<QToolButton>(control, "cmdRefresh");

    // The control has to be on screen, because tests ask the unit menu for isVisible() and move
    // the keyboard focus between its fields.
    Editor() { control.show(); }
    void ClearSpies() {
        change.clear();
        status.clear();
        refresh.clear();
    }
    // Reads the text colour from the field's palette, so a control that marked errors through a
    // style sheet instead would not be noticed here.
    [[nodiscard]] bool Red() const { return spans->palette().color(QPalette::Text) == QColor(255, 0, 0); }
    // The unit menu opened by a click on the caption, with the item of `unit` chosen.
    void ChooseUnit(ETCTimeUnit unit) {
        QTest::mouseClick(caption, Qt::LeftButton);
        ASSERT_TRUE(control.UnitMenu()->isVisible());
        // The enum value serves as position in the menu, so the order of the actions must match
        // ETCTimeUnit. The ASSERT above leaves just this helper on failure; the calling test runs
        // on.
        control.UnitMenu()->actions().at(unit)->trigger();
        control.UnitMenu()->close();
    }
};

}  // namespace

class TrumpetCurveSettingsTest : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        // Captions and accessible names are compared with English text, so the language is fixed
        // before a control is built. One test switches it to German afterwards.
        tavra::host().language().setLanguage(QStringLiteral("English"));
        // "A" and "C" can be loaded; "B" has an empty element between its commas and is there to
        // be dropped. Tests that count entries or step through the list depend on this order.
        WriteLibrary({{"1", "A", etu_dT, "1,2,5-10", "first"},
                      {"2", "B", etu_dT, "1,,2", "does not parse"},
                      {"3", "C", etu_Minutes, "2,4", "third"}});
    }
};

TEST_F(TrumpetCurveSettingsTest, LibraryLeavesOutAnUnreadableEntryAndPickingLoadsTheSetting) {
    Editor e;
    auto own = OwnSetting("Mine", etu_dT, "3,4", "own");
    e.control.Initialize(own);

    // B does not parse: the list and the keys close up behind it.
    ASSERT_EQ(e.combo->count(), 2);
    EXPECT_EQ(e.combo->itemText(0), "A");
    EXPECT_EQ(e.combo->itemText(1), "C");
    ASSERT_EQ(e.control.Library().size(), 2u);
    EXPECT_EQ(e.control.Library()[0]->Key(), "K0");
    // Keys count the loaded settings, not the registry subkeys: C is stored under "3" but becomes
    // K1, because B was skipped.
    EXPECT_EQ(e.control.Library()[1]->Key(), "K1");
    // A setting of one's own is shown as it is, editable, and filling told nobody anything.
    EXPECT_EQ(e.combo->currentText(), "Mine");
    EXPECT_EQ(e.spans->text(), "3,4");
    EXPECT_EQ(e.description->toPlainText(), "own");
    EXPECT_FALSE(e.spans->isReadOnly());
    EXPECT_EQ(e.change.count(), 0);
    EXPECT_EQ(e.status.count(), 0);

    // The operator steps the list to C.
    e.combo->setCurrentIndex(0);
    // Moving the index from code loads nothing; the key press does. It steps from index 0 to 1,
    // and the single Change counted below covers both actions.
    QTest::keyClick(e.combo, Qt::Key_Down);
    EXPECT_EQ(own->Name(), "C");
    EXPECT_EQ(own->Unit(), etu_Minutes);
    EXPECT_EQ(own->SpansText(), "2,4");
    EXPECT_EQ(own->Description(), "third");
    EXPECT_EQ(own->Key(), "K1");
    EXPECT_TRUE(own->Locked());
    EXPECT_EQ(e.spans->text(), "2,4");
    EXPECT_EQ(e.caption->text(), "Time spans [minutes]");
    EXPECT_TRUE(e.spans->isReadOnly());
    EXPECT_TRUE(e.description->isReadOnly());
    EXPECT_EQ(e.change.count(), 1);
    // The values came from the library and were not typed, so no ParseStatus is raised although
    // the text field changed.
    EXPECT_EQ(e.status.count(), 0);
}

TEST_F(TrumpetCurveSettingsTest, ASettingNamedLikeALibrarySettingTakesOverItsValues) {
    Editor e;
    auto own = OwnSetting("A", etu_Minutes, "30", "old");
    // The name alone decides: "30" minutes is replaced by A's "1,2,5-10" in dT, and the setting
    // becomes locked. Unlike a setting with a name of its own, this raises Change during
    // Initialize.
    e.control.Initialize(own);

    EXPECT_EQ(e.combo->currentIndex(), 0);
    EXPECT_EQ(own->SpansText(), "1,2,5-10");
    EXPECT_EQ(own->Unit(), etu_dT);
    EXPECT_EQ(own->Description(), "first");
    EXPECT_TRUE(own->Locked());
    EXPECT_TRUE(e.spans->isReadOnly());
    EXPECT_EQ(e.change.count(), 1);
    EXPECT_EQ(e.status.count(), 0);

    // One character typed into the name makes it the operator's own setting, values kept.
    e.ClearSpies();
    // End puts the cursor behind the "A", so that the "2" is appended and gives "A2", a name the
    // library does not have.
    QTest::keyClick(e.combo->lineEdit(), Qt::Key_End);
    QTest::keyClicks(e.combo->lineEdit(), "2");
    EXPECT_FALSE(own->Locked());
    EXPECT_EQ(own->Name(), "A2");
    EXPECT_EQ(own->SpansText(), "1,2,5-10");
    EXPECT_FALSE(e.spans->isReadOnly());
    EXPECT_EQ(e.change.count(), 1);
}

TEST_F(TrumpetCurveSettingsTest, TypedTimeSpansAreWrittenIntoTheSettingOnlyWhenTheyParse) {
    const struct {
        ETCTimeUnit unit;
        const char* typed;
        EParseStatus status;
        const char* reference;
    } cases[] = {
        {etu_dT, "1, 2 ,5-10", epsSuccess, ""},        {etu_dT, "1,2,x", epsInvalidChar, kInvalidChars},
        {etu_dT, "10-5", epsIllegalRange, "20321::"},  {etu_dT, "", epsNoString, "20322::"},
        {etu_HHMM, "00:30,01:00", epsSuccess, ""},     {etu_HHMM, "00:75", epsInvalidTime, "20320::"},
        {etu_Minutes, "0", epsSyntaxError, "20318::"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Editor e;
        e.control.SetShowRefreshButton(true);
        // The starting text must itself parse under the case's unit, since OwnSetting expects
        // success: "3" would not do for hh:mm.
        auto own = OwnSetting("Mine", c.unit, c.unit == etu_HHMM ? "00:05" : "3");
        const QString before = own->SpansText();
        e.control.Initialize(own);
        // Setting the text from code is checked just like typing, as one step with one
        // ParseStatus, whereas keyClicks gives one per character.
        e.spans->setText(QLatin1String(c.typed));

        ASSERT_EQ(e.status.count(), 1);
        EXPECT_EQ(e.status.at(0).at(0).value<EParseStatus>(), c.status);
        const QString reference = e.status.at(0).at(1).toString();
        // Compares as many characters as the table gives. For an empty entry that is zero
        // characters and proves nothing, hence the separate isEmpty() check in the success branch.
        EXPECT_EQ(reference.left(qstrlen(c.reference)), QLatin1String(c.reference));
        if (c.status == epsSuccess) {
            EXPECT_TRUE(reference.isEmpty());
            // The setting stores the text without blanks: "1, 2 ,5-10" becomes "1,2,5-10".
            EXPECT_EQ(own->SpansText(), QString::fromLatin1(c.typed).remove(u' '));
            EXPECT_EQ(e.change.count(), 1);
            EXPECT_FALSE(e.Red());
            EXPECT_TRUE(e.spans->toolTip().isEmpty());
            EXPECT_TRUE(e.button->isEnabled());
        } else {
            EXPECT_EQ(own->SpansText(), before);
            EXPECT_EQ(e.change.count(), 0);
            EXPECT_TRUE(e.Red());
            EXPECT_EQ(e.spans->toolTip(), tavra::GetText(QStringLiteral("Dravo"), reference));
            EXPECT_FALSE(e.button->isEnabled());
        }
    }
}

// Typed key by key, each keystroke is checked; taking the bad characters back restores the look.
TEST_F(TrumpetCurveSettingsTest, EveryKeystrokeIsCheckedAndAFixedTextIsAcceptedAgain) {
    tavra::host().language().setLanguage(QStringLiteral("Deutsch"));
    Editor e;
    auto own = OwnSetting("Mine", etu_dT, "3");
    e.control.Initialize(own);
    e.spans->selectAll();
    QTest::keyClicks(e.spans, "1,2,x");
    // One status per key: "1" parses, "1," fails, "1,2" parses, "1,2," fails and "1,2,x" has an
    // invalid character. The third key left "1,2" in the setting, and the later failures do not
    // touch it.
    EXPECT_EQ(e.status.count(), 5);
    EXPECT_EQ(e.status.last().at(0).value<EParseStatus>(), epsInvalidChar);
    EXPECT_EQ(e.status.last().at(1).toString(), kInvalidChars);
    EXPECT_EQ(e.spans->toolTip(),
              "Der Text der Zeitspannen enthält Zeichen, die für das gewählte Einheitenformat ungültig sind. "
              "Bitte korrigieren Sie ihn und versuchen Sie es erneut.");
    EXPECT_EQ(own->SpansText(), "1,2");
    EXPECT_TRUE(e.Red());

    e.ClearSpies();
    QTest::keyClick(e.spans, Qt::Key_Backspace);
    QTest::keyClick(e.spans, Qt::Key_Backspace);
    // The setting has held "1,2" since before the backspaces, so the one Change counted below
    // comes from a successful parse, not from a different stored text.
    EXPECT_EQ(own->SpansText(), "1,2");
    EXPECT_FALSE(e.Red());
    EXPECT_TRUE(e.spans->toolTip().isEmpty());
    ASSERT_EQ(e.status.count(), 2);
    EXPECT_EQ(e.status.last().at(0).value<EParseStatus>(), epsSuccess);
    EXPECT_TRUE(e.status.last().at(1).toString().isEmpty());
    // "1,2," does not parse; "1,2" does.
    EXPECT_EQ(e.change.count(), 1);
}

TEST_F(TrumpetCurveSettingsTest, TheUnitMenuChecksTheSameTextAgainUnderTheNewUnit) {
    Editor e;
    auto own = OwnSetting("Mine", etu_dT, "1-10");
    e.control.Initialize(own);

    QTest::mouseClick(e.caption, Qt::LeftButton);
    ASSERT_TRUE(e.control.UnitMenu()->isVisible());
    const QList<QAction*> items = e.control.UnitMenu()->actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_TRUE(items[0]->isChecked());
    EXPECT_FALSE(items[2]->isChecked());
    items[etu_HHMM]->trigger();
    e.control.UnitMenu()->close();

    // A "-" is not allowed in a time list.
    EXPECT_EQ(own->Unit(), etu_HHMM);
    EXPECT_EQ(e.caption->text(), "Time spans [hh:mm]");
    ASSERT_EQ(e.status.count(), 1);
    EXPECT_EQ(e.status.at(0).at(0).value<EParseStatus>(), epsInvalidChar);
    EXPECT_TRUE(e.Red());
    // The unit is taken over even when the text fails under it; the stored spans keep their last
    // accepted text. Until the text parses again, the two need not match.
    EXPECT_EQ(own->SpansText(), "1-10");

    // Back to minutes: the text is a valid number list again and is taken.
    e.ClearSpies();
    e.ChooseUnit(etu_Minutes);
    EXPECT_EQ(own->Unit(), etu_Minutes);
    EXPECT_EQ(e.status.at(0).at(0).value<EParseStatus>(), epsSuccess);
    EXPECT_EQ(e.change.count(), 1);
    EXPECT_FALSE(e.Red());

    // The picture after the caption follows it.
    EXPECT_EQ(e.picture->x(), e.caption->x() + e.caption->width() + tavra::TwipsToPixels(15, &e.control));
}

TEST_F(TrumpetCurveSettingsTest, LockingBlocksInputWithoutChangingTheSetting) {
    Editor e;
    auto own = OwnSetting("Mine", etu_dT, "3,4");
    e.control.Initialize(own);
    e.control.SetLocked(true);

    EXPECT_FALSE(e.picture->isVisibleTo(&e.control));
    EXPECT_TRUE(e.spans->isReadOnly());
    EXPECT_TRUE(e.combo->lineEdit()->isReadOnly());
    QTest::mouseClick(e.caption, Qt::LeftButton);
    EXPECT_FALSE(e.control.UnitMenu()->isVisible());
    // On an unlocked control this key would load a library setting, as in the first test. The
    // control's lock is separate from the setting's own Locked(), which stays false.
    QTest::keyClick(e.combo, Qt::Key_Down);
    EXPECT_EQ(own->Name(), "Mine");
    EXPECT_FALSE(own->Locked());
    EXPECT_EQ(e.change.count(), 0);

    e.control.SetLocked(false);
    EXPECT_TRUE(e.picture->isVisibleTo(&e.control));
    EXPECT_FALSE(e.spans->isReadOnly());

    // A library setting cannot be given another unit: the menu offers no item.
    e.combo->setCurrentIndex(0);
    QTest::keyClick(e.combo, Qt::Key_Down);
    ASSERT_TRUE(own->Locked());
    // The picture opens the menu like the caption does. With a locked setting the menu still
    // opens, its items disabled; with a locked control it does not open at all.
    QTest::mouseClick(e.picture, Qt::LeftButton);
    ASSERT_TRUE(e.control.UnitMenu()->isVisible());
    for (QAction* item : e.control.UnitMenu()->actions())
        EXPECT_FALSE(item->isEnabled());
    e.control.UnitMenu()->close();
}

// What the curve is computed from is chosen from a list that Tab reaches after the time spans and
// their unit; a library setting shows its own source and keeps it until the name is retyped.
TEST_F(TrumpetCurveSettingsTest, TheCurveSourceIsChosenByKeyboardAndALibrarySettingKeepsItsOwn) {
    // Added to the three entries of SetUp, so the list reads A, C, Balance. Stepping down from
    // index 1 below therefore lands on Balance at index 2.
    WriteLibrary({{"4", "Balance", etu_dT, "1,2", "by weight", etsDeliveredVolume}});
    Editor e;
    QComboBox* source = Child<QComboBox>(e.control, "cboSource");
    auto own = OwnSetting("Mine", etu_dT, "3,4");
    e.control.Initialize(own);
    EXPECT_EQ(source->currentText(), "From instantaneous flow");
    EXPECT_EQ(source->accessibleName(), "Trumpet Curve Time Spans: Curve source");
    EXPECT_EQ(e.change.count(), 0);

    e.control.activateWindow();
    // Qt reports a focus widget only for the active window, so the Tab steps would fail without
    // this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&e.control));
    e.spans->setFocus();
    QTest::keyClick(e.spans, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), e.picture);
    QTest::keyClick(e.picture, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), source);
    QTest::keyClick(source, Qt::Key_Down);
    EXPECT_EQ(own->Source(), etsDeliveredVolume);
    EXPECT_EQ(e.change.count(), 1);
    QTest::keyClick(source, Qt::Key_Up);
    EXPECT_EQ(own->Source(), etsInstantFlow);
    EXPECT_EQ(e.change.count(), 2);

    // The library setting's source comes with it; its list is locked.
    e.ClearSpies();
    e.combo->setCurrentIndex(1);
    QTest::keyClick(e.combo, Qt::Key_Down);
    ASSERT_EQ(own->Name(), "Balance");
    EXPECT_EQ(own->Source(), etsDeliveredVolume);
    EXPECT_EQ(source->currentText(), "From delivered volume");
    QTest::keyClick(source, Qt::Key_Up);
    // Both entries begin with "From", so in an open list either Up or a typed "F" could move the
    // selection to the first one.
    QTest::keyClicks(source, "F");
    EXPECT_EQ(own->Source(), etsDeliveredVolume);
    EXPECT_EQ(source->currentIndex(), 1);
    EXPECT_EQ(e.change.count(), 1);  // the library setting's loading alone

    // Retyped, it is the operator's own: the source can be changed again.
    QTest::keyClick(e.combo->lineEdit(), Qt::Key_End);
    QTest::keyClicks(e.combo->lineEdit(), "2");
    QTest::keyClick(source, Qt::Key_Up);
    EXPECT_EQ(own->Source(), etsInstantFlow);

    // Locking the control blocks the choice without touching the setting.
    e.control.SetLocked(true);
    QTest::keyClick(source, Qt::Key_Down);
    EXPECT_EQ(own->Source(), etsInstantFlow);
    EXPECT_EQ(source->currentIndex(), 0);
}

TEST_F(TrumpetCurveSettingsTest, TheRefreshButtonHandsOverTheEditedSettingItself) {
    Editor e;
    auto own = OwnSetting("Mine", etu_dT, "3,4");
    e.control.Initialize(own);
    // Without the button the name spans the whole width.
    EXPECT_FALSE(e.button->isVisibleTo(&e.control));
    EXPECT_EQ(e.combo->width(), e.control.width());

    e.control.SetShowRefreshButton(true);
    EXPECT_TRUE(e.button->isVisibleTo(&e.control));
    // QRect::right() is x + width - 1, so the added 1 gives the first pixel beyond the box: name
    // and button touch without gap or overlap.
    EXPECT_EQ(e.combo->geometry().right() + 1, e.button->x());
    EXPECT_EQ(e.button->geometry().right() + 1, e.control.width());

    e.description->setPlainText(QStringLiteral("edited"));
    EXPECT_EQ(own->Description(), "edited");
    QTest::mouseClick(e.button, Qt::LeftButton);
    ASSERT_EQ(e.refresh.count(), 1);
    // Comparing shared pointers compares addresses, so a copy with equal values would fail here.
    EXPECT_EQ(e.refresh.at(0).at(0).value<std::shared_ptr<CTrumpetCurveSetting>>(), own);
}

TEST_F(TrumpetCurveSettingsTest, WithoutASettingNothingIsWrittenOrRaised) {
    Editor e;
    e.control.SetShowRefreshButton(true);
    e.control.Initialize(nullptr);
    // The library list is filled even without a setting to edit.
    EXPECT_EQ(e.combo->count(), 2);
    e.spans->setText(QStringLiteral("1,2"));
    QTest::keyClicks(e.combo->lineEdit(), "x");
    QTest::mouseClick(e.caption, Qt::LeftButton);
    QTest::mouseClick(e.button, Qt::LeftButton);
    EXPECT_FALSE(e.control.UnitMenu()->isVisible());
    // Counts cannot be negative, so a sum of zero means that none of the three signals was raised.
    EXPECT_EQ(e.change.count() + e.status.count() + e.refresh.count(), 0);
}

TEST_F(TrumpetCurveSettingsTest, AMissingLibraryGivesAnEmptyList) {
    tavra::RegistryKey key;
    ASSERT_TRUE(key.OpenKey(tavra::HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Velmark\\Tavra\\Dravo")));
    key.DeleteSubKey(QStringLiteral("TrumpetCurveSettings"));
    Editor e;
    // "A" would match a library setting and take over its spans if the library were there; here
    // the "7" must survive.
    auto own = OwnSetting("A", etu_dT, "7");
    e.control.Initialize(own);
    EXPECT_EQ(e.combo->count(), 0);
    EXPECT_EQ(e.combo->currentText(), "A");
    EXPECT_EQ(own->SpansText(), "7");
    EXPECT_EQ(e.change.count(), 0);
}

TEST_F(TrumpetCurveSettingsTest, PersistedPropertiesReadBackWithTheirDefaults) {
    Editor e;
    QSignalSpy marked(&e.control, &XTrumpetCurveSettings::PropertyChanged);
    e.control.SetBackColor(0x00F7DFD6);
    e.control.SetShowRefreshButton(true);
    e.control.SetFont(QFont(QStringLiteral("Liberation Sans"), 14));
    e.control.SetLocked(true);
    // Four setters were called but three marks are expected, so one of them does not report a
    // change.
    EXPECT_EQ(marked.count(), 3);

    QVariantMap bag = e.control.WriteProperties();
    EXPECT_EQ(bag.value(QStringLiteral("BackColor")).toUInt(), 0x00F7DFD6u);
    XTrumpetCurveSettings other;
    other.ReadProperties(bag);
    EXPECT_EQ(other.BackColor(), 0x00F7DFD6u);
    EXPECT_TRUE(other.ShowRefreshButton());
    // However small the caption had to be set, the property keeps the size given.
    EXPECT_EQ(other.Font().pointSizeF(), 14.0);
    // The colour number holds blue, green and red from high to low byte: 0x00F7DFD6 is red D6,
    // green DF, blue F7, the reverse of QColor's argument order.
    EXPECT_EQ(Child<QLineEdit>(other, "txtTimeSpan")->palette().color(QPalette::Base),
              QColor(0xD6, 0xDF, 0xF7));

    // An empty bag resets to the defaults instead of keeping what is there: the back colour and
    // the button flag were set just before.
    other.ReadProperties({});
    EXPECT_EQ(other.BackColor(), 0x8000000Fu);
    EXPECT_EQ(other.ForeColor(), 0x80000008u);
    EXPECT_FALSE(other.ShowRefreshButton());
}
