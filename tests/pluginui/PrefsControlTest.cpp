// The preferences control: the default pressure unit and the library of trumpet-curve settings,
// edited through the dialog the preferences hand to the host.
#include "CPlugInPrefs.h"
#include "CTrumpetCurveSetting.h"
#include "FDialogWrapper.h"
#include "PluginUiTestSupport.h"
#include "XPlugInPrefs.h"

#include "tavra/Messages.h"
#include "tavra/TestGuide.h"
#include "tavra/XHelpText.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

using namespace dravo;
using namespace dravo::test;

namespace {

// Title of the plug-in's own messages while the host speaks English. The German test spells out
// its own title, and delete questions carry a different one.
const char* const kTitle = "tavra Dravo/mirel plug-in";

// The preferences as the plug-in loads them, and the control docked in a wrapper that the host
// listens to before the control fills itself.
struct Editor {
    // Shared, because the wrapper receives the same object as an ISetup pointer. Edits made
    // through the control can therefore be read back here without saving. Declared ahead of
    // wrapper, the preferences and the callback are also destroyed after it.
    std::shared_ptr<CPlugInPrefs> prefs = std::make_shared<CPlugInPrefs>();
    std::shared_ptr<tavra::CallBack> callBack = std::make_shared<tavra::CallBack>();
    FDialogWrapper wrapper;
    // Found through the wrapper and not deleted here. It stays null if the wrapper creates no
    // XPlugInPrefs, and the helpers below use it unchecked, so a test that wants a readable
    // failure asserts it first.
    XPlugInPrefs* control = nullptr;
    // Counts the "Change" events since construction; events with other names add zero.
    int changes = 0;

    // Pass false to keep the preferences as constructed, whatever the registry holds. With true,
    // everything a test wants to find must be stored before the Editor is built.
    explicit Editor(bool load = true) {
        // The lambda captures this, so an Editor has to stay where it was constructed.
        QObject::connect(callBack.get(), &tavra::CallBack::ReceivedEvent,
                         [this](const QString& name, const QVariantList&) { changes += name == "Change"; });
        if (load) prefs->RegLoad(tavra::HKEY_LOCAL_MACHINE, QString());
        control = qobject_cast<XPlugInPrefs*>(wrapper.CreateSetupCtrl("NordalDravo.XPlugInPrefs"));
        if (!control) return;
        // Connecting the callback before Initialize matters: a Change raised while the control
        // fills its boxes is then counted, and the tests that expect zero changes after opening
        // would notice it.
        wrapper.SetCallBack(callBack);
        // The conversion to ISetup comes first because a QVariant remembers the exact type it was
        // given. A variant made straight from prefs would hold a pointer to CPlugInPrefs, which
        // does not read back as a pointer to ISetup.
        wrapper.Initialize(QVariant::fromValue(std::shared_ptr<tavra::ISetup>(prefs)));
    }

    // "order name" of every row, as the list shows them.
    [[nodiscard]] QStringList Rows() const {
        QStringList rows;
        for (int i = 0; i < control->List()->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = control->List()->topLevelItem(i);
            rows << item->text(0) + " " + item->text(1);
        }
        return rows;
    }
    // Names in the order of the preferences' collection, not of the list on screen. Comparing this
    // with Rows() shows whether both were changed together.
    [[nodiscard]] QStringList Library() const {
        QStringList names;
        for (const auto& setting : *prefs->TCSettings())
            names << setting->Name();
        return names;
    }
    // Zero-based, or -1 if no row is current. The number shown in the row is one higher: row 0
    // reads "1 Alpha".
    [[nodiscard]] int Selected() const {
        return control->List()->indexOfTopLevelItem(control->List()->currentItem());
    }
    void Select(int row) const { control->List()->setCurrentItem(control->List()->topLevelItem(row)); }
    [[nodiscard]] bool Enabled(const char* key) const { return control->Button(key)->isEnabled(); }
    // up, down, del as three flags.
    [[nodiscard]] std::string Buttons() const {
        // For example "-DX" on the first of several rows, "UDX" in the middle, "U-X" on the last,
        // "--X" on a sole row and "---" in an empty list.
        return std::string(Enabled("up") ? "U" : "-") + (Enabled("down") ? "D" : "-") +
               (Enabled("del") ? "X" : "-");
    }
    // Picks a unit as a user would, through the menu. The enumerator doubles as the position in
    // the menu, so the menu order [dT], [minutes], [hh:mm] has to match the values of etu_dT,
    // etu_Minutes and etu_HHMM.
    void ChooseUnit(int unit) const {
        control->OpenTimeUnitMenu();
        control->TimeUnitMenu()->actions().at(unit)->trigger();
        // Triggering an action from code does not close its menu, so it is hidden here before the
        // test goes on.
        control->TimeUnitMenu()->hide();
    }
    // Gives the live setting at a zero-based row. A test can hold on to the pointer and see
    // whether a later Apply altered that very object.
    [[nodiscard]] std::shared_ptr<CTrumpetCurveSetting> Setting(int row) const {
        return prefs->TCSettings()->at(row);
    }
};

class PrefsControl : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        // The expected texts in these tests are English unless a test switches the language
        // itself.
        tavra::host().language().setLanguage(QStringLiteral("English"));
    }
    // The host outlives a single test, so the German test must not leave its language behind for
    // tests of other fixtures in the same run.
    void TearDown() override { tavra::host().language().setLanguage(QStringLiteral("English")); }

    // Three settings with three different units, so a title or unit left over from another row
    // shows up. Alpha is stored without a unit and loads as etu_dT. Unit number 4 is shown as kPa.
    // Call this before building an Editor, which reads the registry in its constructor.
    static void StoreThree() {
        StorePressureUnit(4);
        StoreSetting("1", "Alpha", "1,2,5-10");
        StoreSetting("2", "Bravo", "00:30,01:00", etu_HHMM);
        StoreSetting("3", "Charlie", "1,5,15", etu_Minutes);
    }
    // A reference to the host's live list: it grows with the next message and empties on clear().
    // Keep a copy of the size, as the Delete key check does, to compare before and after.
    static const QVector<tavra::MessageRecord>& Shown() { return tavra::host().messages().shown(); }
};

}  // namespace

TEST_F(PrefsControl, ThePreferencesDialogShowsTheUnitAndTheLibraryWithoutRaisingChange) {
    StoreThree();
    Editor e;
    ASSERT_TRUE(e.control);
    EXPECT_EQ(e.Rows(), QStringList({"1 Alpha", "2 Bravo", "3 Charlie"}));
    // The first row is selected by the filling itself; no test step did it.
    EXPECT_EQ(e.Selected(), 0);
    EXPECT_EQ(e.control->NameBox()->text(), "Alpha");
    EXPECT_EQ(e.control->TimeSpansBox()->text(), "1,2,5-10");
    EXPECT_EQ(e.control->TimeSpansTitle()->text(), "Time spans [dT]");
    EXPECT_FALSE(e.control->ApplyButton()->isEnabled());
    EXPECT_EQ(e.Buttons(), "-DX");
    EXPECT_EQ(e.control->PressureUnitBox()->currentText(), "kPa");
    EXPECT_EQ(e.prefs->PressureUnit(), 4);
    EXPECT_EQ(e.changes, 0);

    // Showing another row fills the boxes with it, quietly.
    e.Select(1);
    EXPECT_EQ(e.control->NameBox()->text(), "Bravo");
    EXPECT_EQ(e.control->TimeSpansBox()->text(), "00:30,01:00");
    EXPECT_EQ(e.control->TimeSpansTitle()->text(), "Time spans [hh:mm]");
    EXPECT_EQ(e.control->PendingTimeUnit(), etu_HHMM);
    EXPECT_EQ(e.Buttons(), "UDX");
    EXPECT_FALSE(e.control->ApplyButton()->isEnabled());
    e.Select(2);
    EXPECT_EQ(e.Buttons(), "U-X");
    EXPECT_EQ(e.changes, 0);

    // The preferences' own dialog is this control in the wrapper.
    const auto dialog = std::dynamic_pointer_cast<FDialogWrapper>(e.prefs->CreateDialog());
    ASSERT_TRUE(dialog);
    auto* own = qobject_cast<XPlugInPrefs*>(dialog->Control());
    ASSERT_TRUE(own);
    // The dialog has to edit these very preferences; a copy would lose the edits when the dialog
    // closes.
    EXPECT_EQ(own->Prefs(), e.prefs);
    EXPECT_EQ(own->List()->topLevelItemCount(), 3);
    EXPECT_TRUE(tavra::host().errors().records().isEmpty());
}

TEST_F(PrefsControl, WithoutALibraryThePressureUnitIsStillShownAndEdited) {
    for (const bool loaded : {true, false}) {
        SCOPED_TRACE(loaded ? "loaded, empty library" : "never loaded");
        // Stored anew in each round, because the round before has saved unit 8 over it.
        StorePressureUnit(3);
        Editor e(loaded);
        ASSERT_TRUE(e.control);
        EXPECT_TRUE(e.Rows().isEmpty());
        // Number 3 in the registry reads as mBar. The preferences that were never loaded ignore it
        // and show mmHg, the unit they were constructed with.
        EXPECT_EQ(e.control->PressureUnitBox()->currentText(), loaded ? "mBar" : "mmHg");
        EXPECT_EQ(e.Buttons(), "---");
        EXPECT_TRUE(e.Enabled("add"));
        EXPECT_FALSE(e.control->NameBox()->isEnabled());
        EXPECT_EQ(e.changes, 0);

        // The unit numbers start at 1 and the box at 0, so index 7 becomes unit 8. Unlike the
        // fields of a setting, the unit is taken over at once, without Apply, and raises one
        // Change.
        e.control->PressureUnitBox()->setCurrentIndex(7);
        EXPECT_EQ(e.prefs->PressureUnit(), 8);
        EXPECT_EQ(e.changes, 1);
        e.prefs->RegSave(tavra::HKEY_LOCAL_MACHINE, QString());
        // A fresh object knows just what was written to the registry, so this proves the saving
        // and not the memory of e.prefs.
        CPlugInPrefs reread;
        reread.RegLoad(tavra::HKEY_LOCAL_MACHINE, QString());
        EXPECT_EQ(reread.PressureUnit(), 8);
    }
}

TEST_F(PrefsControl, AddAndDeleteWorkOnTheLibraryAndAskFirst) {
    StoreSetting("1", "Alpha", "1,2");
    Editor e;
    EXPECT_EQ(e.Buttons(), "--X");

    // Adding takes effect without Apply: the setting is in the library at once, at the end, and
    // its row is selected with the name ready to be edited.
    e.control->ButtonClick("add");
    EXPECT_EQ(e.Rows(), QStringList({"1 Alpha", "2 [New]"}));
    EXPECT_EQ(e.Library(), QStringList({"Alpha", "[New]"}));
    EXPECT_EQ(e.Selected(), 1);
    EXPECT_EQ(e.control->NameBox()->text(), "[New]");
    EXPECT_EQ(e.control->TimeSpansBox()->text(), "");
    EXPECT_EQ(e.Buttons(), "U-X");
    EXPECT_EQ(e.changes, 1);

    // Declined: nothing changes.
    tavra::host().messages().queueAnswer(tavra::mb::AnswerNo);
    // The answer has to be queued before the click, since the question is asked and answered while
    // ButtonClick runs.
    e.control->ButtonClick("del");
    ASSERT_EQ(Shown().size(), 1);
    EXPECT_EQ(Shown()[0].text, "Delete '[New]'?");
    EXPECT_EQ(Shown()[0].title, "Please confirm");
    EXPECT_EQ(Shown()[0].style, tavra::mb::YesNo | tavra::mb::Question);
    EXPECT_EQ(e.Rows(), QStringList({"1 Alpha", "2 [New]"}));
    EXPECT_EQ(e.changes, 1);

    // Confirmed: the row and its setting are gone; the list keeps a row selected.
    tavra::host().messages().queueAnswer(tavra::mb::AnswerYes);
    e.control->ButtonClick("del");
    EXPECT_EQ(e.Rows(), QStringList({"1 Alpha"}));
    EXPECT_EQ(e.Library(), QStringList({"Alpha"}));
    EXPECT_EQ(e.Selected(), 0);
    EXPECT_EQ(e.control->NameBox()->text(), "Alpha");
    EXPECT_EQ(e.changes, 2);

    // The keys of the list: Delete asks, Insert adds; Delete in an empty list does nothing.
    tavra::host().messages().queueAnswer(tavra::mb::AnswerYes);
    QTest::keyClick(e.control->List(), Qt::Key_Delete);
    EXPECT_TRUE(e.Rows().isEmpty());
    EXPECT_EQ(e.Buttons(), "---");
    EXPECT_EQ(e.control->NameBox()->text(), "");
    // With no setting to show, the title drops its unit as well.
    EXPECT_EQ(e.control->TimeSpansTitle()->text(), "Time spans");
    EXPECT_EQ(e.changes, 3);
    // No answer is queued for the next key press, and the number of messages must stay the same:
    // an empty list has nothing to ask about.
    const auto asked = Shown().size();
    QTest::keyClick(e.control->List(), Qt::Key_Delete);
    EXPECT_EQ(Shown().size(), asked);
    EXPECT_EQ(e.changes, 3);
    QTest::keyClick(e.control->List(), Qt::Key_Insert);
    EXPECT_EQ(e.Rows(), QStringList({"1 [New]"}));
    EXPECT_EQ(e.Buttons(), "--X");
    EXPECT_EQ(e.changes, 4);

    // A new setting is saved only once it has time spans.
    e.control->TimeSpansBox()->setText("3");
    e.control->ApplyChanges();
    e.prefs->RegSave(tavra::HKEY_LOCAL_MACHINE, QString());
    // Alpha was stored under the same key "1", so the key alone does not tell whose setting it is.
    // The name is checked after reading back.
    EXPECT_EQ(StoredSettingKeys(), QStringList({"1"}));
    CPlugInPrefs reread;
    reread.RegLoad(tavra::HKEY_LOCAL_MACHINE, QString());
    ASSERT_EQ(reread.TCSettings()->size(), 1);
    EXPECT_EQ(reread.TCSettings()->at(0)->Name(), "[New]");
    EXPECT_EQ(reread.TCSettings()->at(0)->TimeSpans(esfString).toString(), "3");
}

TEST_F(PrefsControl, TheOrderSetWithUpAndDownSurvivesApplyDeleteAndSaving) {
    StoreThree();
    Editor e;
    // Row 2 is Charlie, the last one. Two moves up bring it to the top, and one move down puts it
    // back in the middle.
    e.Select(2);
    e.control->ButtonClick("up");
    EXPECT_EQ(e.Rows(), QStringList({"1 Alpha", "2 Charlie", "3 Bravo"}));
    EXPECT_EQ(e.Library(), QStringList({"Alpha", "Charlie", "Bravo"}));
    EXPECT_EQ(e.Selected(), 1);
    EXPECT_EQ(e.control->NameBox()->text(), "Charlie");
    EXPECT_EQ(e.changes, 1);
    e.control->ButtonClick("up");
    EXPECT_EQ(e.Rows(), QStringList({"1 Charlie", "2 Alpha", "3 Bravo"}));
    EXPECT_EQ(e.Buttons(), "-DX");
    e.control->ButtonClick("up");  // already first: the button is disabled
    e.control->ButtonClick("down");
    EXPECT_EQ(e.Rows(), QStringList({"1 Alpha", "2 Charlie", "3 Bravo"}));
    // Two moves up and one down make three; the click on the disabled button raised nothing.
    EXPECT_EQ(e.changes, 3);

    // Apply on the moved row keeps the order.
    e.control->NameBox()->setText("Charlie 2");
    e.control->ApplyChanges();
    EXPECT_EQ(e.Rows(), QStringList({"1 Alpha", "2 Charlie 2", "3 Bravo"}));
    EXPECT_EQ(e.Selected(), 1);
    EXPECT_EQ(e.changes, 4);

    // So does deleting another row.
    e.Select(0);
    tavra::host().messages().queueAnswer(tavra::mb::AnswerYes);
    e.control->ButtonClick("del");
    EXPECT_EQ(e.Rows(), QStringList({"1 Charlie 2", "2 Bravo"}));

    // Saved in that order; the list then shows what was saved, and deleting still reaches it.
    e.prefs->RegSave(tavra::HKEY_LOCAL_MACHINE, QString());
    // The keys are given out anew in library order. Charlie was stored under "3" and now has "1",
    // Bravo keeps "2", and the key freed by deleting Alpha leaves no gap.
    EXPECT_EQ(StoredSettingKeys(), QStringList({"1", "2"}));
    EXPECT_EQ(e.Library(), QStringList({"Charlie 2", "Bravo"}));
    EXPECT_EQ(e.Rows(), QStringList({"1 Charlie 2", "2 Bravo"}));
    e.Select(1);
    tavra::host().messages().queueAnswer(tavra::mb::AnswerYes);
    e.control->ButtonClick("del");
    e.prefs->RegSave(tavra::HKEY_LOCAL_MACHINE, QString());
    EXPECT_EQ(e.Library(), QStringList({"Charlie 2"}));
    EXPECT_EQ(StoredSettingKeys(), QStringList({"1"}));
}

TEST_F(PrefsControl, ApplyStoresTheEditsOnceTheTimeSpansParse) {
    StoreThree();
    Editor e;
    // Typing enables Apply but changes nothing yet.
    e.control->NameBox()->setText("Short windows");
    e.control->DescriptionBox()->setText("first minutes");
    // The stray blanks are deliberate: Apply accepts them, and both the setting and the box then
    // hold the tidied "1,2,5-8".
    e.control->TimeSpansBox()->setText(" 1, 2 ,5-8 ");
    EXPECT_TRUE(e.control->ApplyButton()->isEnabled());
    EXPECT_EQ(e.Setting(0)->Name(), "Alpha");
    EXPECT_EQ(e.changes, 0);

    // A real click, which works only while the button is enabled. Elsewhere ApplyChanges() is
    // called directly.
    e.control->ApplyButton()->click();
    EXPECT_EQ(e.Setting(0)->Name(), "Short windows");
    EXPECT_EQ(e.Setting(0)->Description(), "first minutes");
    EXPECT_EQ(e.Setting(0)->TimeSpans(esfString).toString(), "1,2,5-8");
    EXPECT_EQ(e.Setting(0)->Unit(), etu_dT);
    EXPECT_EQ(e.control->TimeSpansBox()->text(), "1,2,5-8");
    EXPECT_EQ(e.Rows().first(), "1 Short windows");
    EXPECT_FALSE(e.control->ApplyButton()->isEnabled());
    EXPECT_EQ(e.changes, 1);

    // A changed name alone keeps the unit.
    e.Select(1);
    e.control->NameBox()->setText("Half hours");
    e.control->ApplyChanges();
    EXPECT_EQ(e.Setting(1)->Unit(), etu_HHMM);
    EXPECT_EQ(e.Setting(1)->Name(), "Half hours");
    EXPECT_EQ(e.changes, 2);

    // Choosing the unit already shown changes nothing; another one waits for Apply.
    e.Select(2);
    e.ChooseUnit(etu_Minutes);
    EXPECT_FALSE(e.control->ApplyButton()->isEnabled());
    e.ChooseUnit(etu_dT);
    EXPECT_EQ(e.control->TimeSpansTitle()->text(), "Time spans [dT]");
    EXPECT_TRUE(e.control->ApplyButton()->isEnabled());
    EXPECT_EQ(e.Setting(2)->Unit(), etu_Minutes);
    // Back to the setting's own unit: the title and Apply follow what was chosen last.
    e.ChooseUnit(etu_Minutes);
    EXPECT_EQ(e.control->TimeSpansTitle()->text(), "Time spans [minutes]");
    e.ChooseUnit(etu_dT);
    // The check mark follows the pending choice, here [dT], although the setting itself still has
    // minutes until Apply.
    QStringList checked;
    for (QAction* item : e.control->TimeUnitMenu()->actions())
        checked << (item->isChecked() ? "x" : "-");
    EXPECT_EQ(checked, QStringList({"x", "-", "-"}));
    e.control->ApplyChanges();
    EXPECT_EQ(e.Setting(2)->Unit(), etu_dT);
    // Changing the unit keeps the numbers: 1, 5 and 15 minutes become 1, 5 and 15 dT, with no
    // conversion.
    EXPECT_EQ(e.Setting(2)->TimeSpans(esfArray).value<QVector<qint32>>(), QVector<qint32>({1, 5, 15}));
    // One Change for each of the three applied settings; choosing units in the menu added none.
    EXPECT_EQ(e.changes, 3);
    EXPECT_TRUE(Shown().isEmpty());

    // Saved, the library holds the applied settings.
    e.prefs->RegSave(tavra::HKEY_LOCAL_MACHINE, QString());
    CPlugInPrefs reread;
    reread.RegLoad(tavra::HKEY_LOCAL_MACHINE, QString());
    ASSERT_EQ(reread.TCSettings()->size(), 3);
    EXPECT_EQ(reread.TCSettings()->at(0)->Description(), "first minutes");
    EXPECT_EQ(reread.TCSettings()->at(1)->Name(), "Half hours");
    EXPECT_EQ(reread.TCSettings()->at(2)->Unit(), etu_dT);
}

// The curve's source is one more field of a library setting: chosen in its list, applied with the
// others, and saved into the library, which reads it back.
TEST_F(PrefsControl, TheCurveSourceIsAppliedAndSavedWithTheSetting) {
    StoreThree();
    Editor e;
    QComboBox* source = e.control->SourceBox();
    EXPECT_EQ(source->accessibleName(), "Curve source");
    EXPECT_EQ(source->currentText(), "From instantaneous flow");
    e.Select(1);
    // On a closed combo box the Down key moves to the next entry, so the choice arrives the way a
    // keyboard user makes it.
    QTest::keyClick(source, Qt::Key_Down);
    EXPECT_EQ(source->currentText(), "From delivered volume");
    EXPECT_TRUE(e.control->ApplyButton()->isEnabled());
    EXPECT_EQ(e.Setting(1)->Source(), etsInstantFlow);  // not before Apply
    e.control->ApplyButton()->click();
    EXPECT_EQ(e.Setting(1)->Source(), etsDeliveredVolume);

    // Going to another row and back shows that the box is filled from the selected setting and
    // does not keep the last choice.
    e.Select(0);
    EXPECT_EQ(source->currentText(), "From instantaneous flow");
    e.Select(1);
    EXPECT_EQ(source->currentText(), "From delivered volume");
    EXPECT_FALSE(e.control->ApplyButton()->isEnabled());

    e.prefs->RegSave(tavra::HKEY_LOCAL_MACHINE, QString());
    // A second Editor loads from the registry, independent of the first. The outer two settings
    // were never touched and must still have the default source.
    Editor again;
    const QList<ETCSource> sources{again.Setting(0)->Source(), again.Setting(1)->Source(),
                                   again.Setting(2)->Source()};
    EXPECT_EQ(sources, (QList<ETCSource>{etsInstantFlow, etsDeliveredVolume, etsInstantFlow}));
}

TEST_F(PrefsControl, ApplyRefusesTimeSpansThatDoNotParseWithTheirMessage) {
    // Each case is refused for a different reason: a character the unit does not allow, 75 minutes
    // in an hour, two hyphens in one span, no text, and an interval that ends before it starts.
    const struct {
        int unit;
        const char* spans;
        const char* message;
    } cases[] = {
        {etu_dT, "1;2",
         "The time spans string contains invalid characters for the selected unit format. Please correct and "
         "try again."},
        {etu_HHMM, "00:75", "The time spans string contains an invalid time. Please correct and try again."},
        {etu_Minutes, "1-2-3",
         "The time spans string contains a syntax error and/or is not consistent with the selected time "
         "unit.\r\nPlease correct and try again."},
        {etu_HHMM, "", "The time spans string is empty. Please correct and try again."},
        {etu_dT, "10-5", "The time spans string contains an illegal interval. Please correct and try again."},
    };
    StoreThree();
    Editor e;
    // Held across all cases, so the checks look at the same object before and after the refusals
    // and at the final Apply.
    const auto alpha = e.Setting(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spans);
        // Emptied so that the size of 1 below counts this case's message alone.
        tavra::host().messages().clear();
        if (c.unit != alpha->Unit()) e.ChooseUnit(c.unit);
        e.control->NameBox()->setText("Renamed");
        e.control->TimeSpansBox()->setText(c.spans);
        e.control->ApplyChanges();

        ASSERT_EQ(Shown().size(), 1);
        EXPECT_EQ(Shown()[0].text, c.message);
        EXPECT_EQ(Shown()[0].title, kTitle);
        EXPECT_EQ(Shown()[0].style, tavra::mb::Exclamation);
        // The setting is as it was; the boxes keep what was typed, ready to be corrected.
        EXPECT_EQ(alpha->Name(), "Alpha");
        EXPECT_EQ(alpha->Unit(), etu_dT);
        EXPECT_EQ(alpha->TimeSpans(esfString).toString(), "1,2,5-10");
        // The refused text must not leave its error in the setting's status either.
        EXPECT_EQ(alpha->Status(), epsSuccess);
        EXPECT_EQ(e.Rows().first(), "1 Alpha");
        EXPECT_EQ(e.control->TimeSpansBox()->text(), c.spans);
        EXPECT_EQ(e.control->NameBox()->text(), "Renamed");
        EXPECT_TRUE(e.control->ApplyButton()->isEnabled());
        EXPECT_EQ(e.changes, 0);
        // Corrected, the same edit goes through.
        e.ChooseUnit(etu_dT);
    }
    // Just the time spans are corrected. The name box still holds "Renamed" from the last case,
    // which is why the setting gets that name below.
    e.control->TimeSpansBox()->setText("1,2");
    e.control->ApplyChanges();
    EXPECT_EQ(alpha->Name(), "Renamed");
    EXPECT_EQ(alpha->TimeSpans(esfString).toString(), "1,2");
    // Five refusals raised no Change; the one accepted Apply did.
    EXPECT_EQ(e.changes, 1);
}

TEST_F(PrefsControl, SpeaksGermanAndNamesEveryFieldForScreenReaders) {
    // Set before the Editor is built, so the control fills itself with German texts from the
    // start.
    tavra::host().language().setLanguage(QStringLiteral("Deutsch"));
    StoreThree();
    Editor e;
    e.Select(1);
    EXPECT_EQ(e.control->TimeSpansTitle()->text(), "Zeitspannen [hh:mm]");
    EXPECT_EQ(e.control->ApplyButton()->text(), "Änderungen übernehmen");
    EXPECT_EQ(e.control->Button("add")->toolTip(), "Neuen Eintrag anlegen");
    EXPECT_EQ(e.control->Button("down")->toolTip(), "Ausgewählten Eintrag nach unten verschieben");
    EXPECT_EQ(e.control->List()->headerItem()->text(0), "Nr.");
    EXPECT_TRUE(e.control->HelpText()->Text().startsWith("Die Zeitspannen der Trompetenkurve"));
    QStringList menu;
    for (QAction* item : e.control->TimeUnitMenu()->actions())
        menu << item->text().trimmed();
    EXPECT_EQ(menu, QStringList({"[dT]", "[Minuten]", "[hh:mm]"}));

    // An empty text is refused in any unit, so this brings up a translated message without
    // changing Bravo.
    e.control->TimeSpansBox()->setText("");
    e.control->ApplyChanges();
    ASSERT_EQ(Shown().size(), 1);
    EXPECT_EQ(Shown()[0].text,
              "Der Text der Zeitspannen ist leer. Bitte korrigieren Sie ihn und versuchen Sie es erneut.");
    EXPECT_EQ(Shown()[0].title, "tavra Dravo/mirel Plug-in");
    tavra::host().messages().queueAnswer(tavra::mb::AnswerNo);
    e.control->ButtonClick("del");
    // The question is the last message here, as the refused Apply left its own in front of it.
    EXPECT_EQ(Shown().last().text, "Löschen 'Bravo'?");
    EXPECT_EQ(Shown().last().title, "Bitte bestätigen");

    QList<QWidget*> fields = {e.control->PressureUnitBox(), e.control->List(),
                              e.control->NameBox(),         e.control->DescriptionBox(),
                              e.control->TimeSpansBox(),    e.control->TimeUnitButton(),
                              e.control->ApplyButton()};
    // The toolbar's buttons are taken from its actions, so a button added there later is checked
    // for a name without touching this test.
    for (QAction* button : e.control->Toolbar()->actions())
        fields << e.control->Toolbar()->widgetForAction(button);
    for (QWidget* field : fields) {
        ASSERT_TRUE(field);
        EXPECT_FALSE(field->accessibleName().isEmpty()) << field->objectName().toStdString();
    }
    // The box is announced with its title, unit included, so a listener knows the format expected.
    EXPECT_EQ(e.control->TimeSpansBox()->accessibleName(), "Zeitspannen [hh:mm]");
    EXPECT_EQ(e.control->PressureUnitBox()->accessibleName(), "Standard-Druckeinheit");
    SaveScreenshot(e.wrapper, "prefs-control-de");
}
