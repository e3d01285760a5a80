/*
 * Checks how the pressure unit and the library of trumpet curve settings travel between the
 * registry and CPlugInPrefs. The tests seed the registry through the support helpers, run RegLoad
 * or RegSave, and compare the object with what the registry then holds. The library does not exist
 * in a new object; a load or a save builds it. Rows handed to Initialize stand for the editor's
 * list and are written out by RegSave.
 */
#include "CPlugInPrefs.h"
#include "CTrumpetCurveSetting.h"
#include "PluginTestSupport.h"

using namespace dravo;
using namespace dravo::test;

namespace {

QStringList Names(const CPlugInPrefs& prefs) {
    QStringList names;
    // A missing library and an empty one both give an empty list, so tests that must tell them
    // apart ask TCSettings itself.
    if (!prefs.TCSettings()) return names;
    for (const auto& setting : *prefs.TCSettings())
        names << setting->Name();
    return names;
}

int StoredPressureUnitValue() {
    tavra::RegistryKey key;
    // -1 marks a key that cannot be opened; it matches neither 6 nor 2, the units the save tests
    // expect.
    if (!key.OpenKey(tavra::HKEY_LOCAL_MACHINE, QLatin1String(MUtils::kSettingsKey))) return -1;
    return key.ReadValue32(QStringLiteral("PressureUnit"));
}

std::shared_ptr<CTrumpetCurveSetting> Setting(const char* name, const char* spans) {
    auto setting = std::make_shared<CTrumpetCurveSetting>();
    setting->SetName(QLatin1String(name));
    // A failed parse is reported but does not stop the helper, so the caller still gets a setting.
    EXPECT_EQ(setting->Parse(QLatin1String(spans)), epsSuccess);
    return setting;
}

}  // namespace

class Prefs : public HostFixture {};

TEST_F(Prefs, LoadTakesAValidUnitAndEverySettingThatParses) {
    const struct {
        int stored;
        int expected;
    } units[] = {{5, 5}, {0, 1}, {12, 1}, {8, 8}};
    // 5 and 8 are kept, while 0 and 12 both fall back to 1. A new object for each value keeps one
    // load from colouring the next.
    for (const auto& u : units) {
        StorePressureUnit(u.stored);
        CPlugInPrefs prefs;
        prefs.RegLoad(tavra::HKEY_LOCAL_MACHINE, QString());
        EXPECT_EQ(prefs.PressureUnit(), u.expected) << u.stored;
    }

    StoreSetting(QStringLiteral("1"), QStringLiteral("First"), QStringLiteral("1,2"));
    // The span 9-3 runs backwards, so this setting fails to parse. It is left out, and the one
    // after it still loads.
    StoreSetting(QStringLiteral("2"), QStringLiteral("Broken"), QStringLiteral("9-3"));
    StoreSetting(QStringLiteral("10"), QStringLiteral("Third"), QStringLiteral("01:00"), etu_HHMM);
    CPlugInPrefs prefs;
    EXPECT_FALSE(prefs.TCSettings());
    prefs.RegLoad(tavra::HKEY_LOCAL_MACHINE, QString());
    EXPECT_EQ(Names(prefs), QStringList({"First", "Third"}));
    EXPECT_NE(prefs.TCSettings()->at(0)->Key(), prefs.TCSettings()->at(1)->Key());
}

TEST_F(Prefs, SaveRewritesTheLibraryInTheEditorsOrder) {
    StoreSetting(QStringLiteral("1"), QStringLiteral("Old one"), QStringLiteral("1"));
    StoreSetting(QStringLiteral("4"), QStringLiteral("Old four"), QStringLiteral("4"));
    StoreSetting(QStringLiteral("7"), QStringLiteral("Old seven"), QStringLiteral("7"));

    CPlugInPrefs prefs;
    prefs.RegLoad(tavra::HKEY_LOCAL_MACHINE, QString());
    prefs.SetPressureUnit(6);
    // The list stays shared with prefs after Initialize: the later edits to rows reach the second
    // RegSave without another Initialize.
    auto rows = std::make_shared<PrefsListItems>();
    rows->append({QStringLiteral("1"), Setting("Gamma", "3")});
    rows->append({QStringLiteral("2"), Setting("Alpha", "1-2")});
    rows->append({QStringLiteral("3"), Setting("Beta", "2")});
    prefs.Initialize(rows);
    int saved = 0;
    QObject::connect(&prefs, &CPlugInPrefs::AfterRegSave, [&] { ++saved; });

    prefs.RegSave(tavra::HKEY_LOCAL_MACHINE, QString());
    // The old keys 4 and 7 are gone and the rows' own 1, 2, 3 take their place, so a save replaces
    // the library and does not merge into it.
    EXPECT_EQ(StoredSettingKeys(), QStringList({"1", "2", "3"}));
    EXPECT_EQ(Names(prefs), QStringList({"Gamma", "Alpha", "Beta"}));
    EXPECT_EQ(StoredPressureUnitValue(), 6);
    EXPECT_EQ(saved, 1);
    EXPECT_TRUE(tavra::host().errors().records().isEmpty());

    // A row deleted in the editor is gone from the registry.
    rows->removeAt(1);
    // Removing the middle row leaves the texts 1 and 3; renumbering the last one closes the gap.
    rows->last().text = QStringLiteral("2");
    prefs.RegSave(tavra::HKEY_LOCAL_MACHINE, QString());
    EXPECT_EQ(StoredSettingKeys(), QStringList({"1", "2"}));
    EXPECT_EQ(Names(prefs), QStringList({"Gamma", "Beta"}));
}

TEST_F(Prefs, SaveWithoutEditorRowsKeepsTheLibrary) {
    StoreSetting(QStringLiteral("1"), QStringLiteral("Kept"), QStringLiteral("1"));
    StoreSetting(QStringLiteral("2"), QStringLiteral("Also kept"), QStringLiteral("2"));
    CPlugInPrefs prefs;
    // Neither RegLoad nor Initialize has run, so the save must not take the absent rows for an
    // empty library.
    prefs.SetPressureUnit(2);
    prefs.RegSave(tavra::HKEY_LOCAL_MACHINE, QString());
    EXPECT_EQ(StoredSettingKeys(), QStringList({"1", "2"}));
    // The names are readable although RegLoad was not called here: the save itself leaves the
    // library filled.
    EXPECT_EQ(Names(prefs), QStringList({"Kept", "Also kept"}));
    EXPECT_EQ(StoredPressureUnitValue(), 2);
}

TEST_F(Prefs, NewItemsGetTheirOwnKeysAndAreStoredOnceThereIsALibrary) {
    CPlugInPrefs prefs;
    // Without a library the item still gets a name and a key, but creating it does not bring a
    // library into being.
    const auto early = prefs.CreateNewItem();
    EXPECT_EQ(early->Name(), "[New]");
    EXPECT_FALSE(prefs.TCSettings());

    StoreSetting(QStringLiteral("1"), QStringLiteral("Stored"), QStringLiteral("1"));
    prefs.RegLoad(tavra::HKEY_LOCAL_MACHINE, QString());
    const auto a = prefs.CreateNewItem();
    const auto b = prefs.CreateNewItem();
    EXPECT_EQ(a->Name(), "[New]");
    EXPECT_EQ(b->Name(), "[New]");
    QStringList keys{early->Key()};
    for (const auto& setting : *prefs.TCSettings())
        keys << setting->Key();
    EXPECT_EQ(keys.size(), 4);
    // The set drops duplicates, so a size of 4 proves that the early item, the stored one and the
    // two new ones all have different keys.
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), 4) << keys.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(Names(prefs), QStringList({"Stored", "[New]", "[New]"}));
}
