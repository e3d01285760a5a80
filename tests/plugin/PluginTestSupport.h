/*
 * Shared helpers for the plugin tests. A recording report and a fake test element stand in for the
 * host's own objects, and small builders make analyser records, limits and standards.
 * StoreAndReread sends what an object saves through real XML text, and LocaleScope lets that run
 * under different default locales. The last functions write and list registry settings under the
 * keys the plugin names in MUtils. Helpers that use ASSERT return void, because gtest allows it
 * only there.
 */
#pragma once

#include "CDravoResult.h"
#include "HostErrorCode.h"
#include "HostFixture.h"
#include "MUtils.h"
#include "tavra/ILimit.h"
#include "tavra/IPlugInTypes.h"
#include "tavra/IReport.h"
#include "tavra/Limits.h"
#include "tavra/RegistryKey.h"
#include "tavra/XmlDocument.h"

#include <QLocale>
#include <QMap>
#include <QStringList>
#include <QVector>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace dravo::test {

// A report that keeps every call, so that tests can read the exact table texts.
class RecordingReport : public tavra::IReport {
public:
    // The style is the one selected when the table was added, so a later SelectStyle does not
    // change tables already recorded.
    struct Table {
        int style = 0;
        QString format, heading, rows;
        int flags1 = 0, flags2 = 0, flags3 = 0;
    };

    // Maps a style number to its width. Styles not listed here report a width of 0.
    QMap<int, int> widths{{7, 9000}, {10, 10561}};
    int options = 0;
    QStringList calls;
    QVector<Table> tables;
    // Mutable because GetText is const in the interface but still notes each module it is asked
    // for.
    mutable QStringList modules;

    // The text comes from the host's language object, so recorded tables hold the same wording
    // that object supplies.
    [[nodiscard]] QString GetText(const QString& module, const QString& reference,
                                  const QStringList& args = {}) const override {
        modules.append(module);
        return tavra::host().language().GetText(module, reference, args);
    }
    [[nodiscard]] int Width(int style) const override { return widths.value(style, 0); }
    void SelectStyle(int style) override {
        calls << QStringLiteral("SelectStyle(%1)").arg(style);
        style_ = style;
    }
    void SetTableGrid(std::int16_t grid) override { calls << QStringLiteral("SetTableGrid(%1)").arg(grid); }
    void SetTableHeadingRepeat(int repeat) override {
        calls << QStringLiteral("SetTableHeadingRepeat(%1)").arg(repeat);
    }
    void AddTable(const QString& format, const QString& heading, const QString& rows, int flags1, int flags2,
                  int flags3) override {
        // Only the name goes into the call list, to show the order; the contents are in tables,
        // where the nth entry belongs to the nth "AddTable".
        calls << QStringLiteral("AddTable");
        tables.append({style_, format, heading, rows, flags1, flags2, flags3});
    }
    [[nodiscard]] int Options() const override { return options; }
    // The position stays at 0 whatever is printed or set, so code that compares it with
    // PageBottom() finds the whole 16000 free each time.
    [[nodiscard]] int CurrentY() const override { return 0; }
    void SetCurrentY(int) override {}
    [[nodiscard]] int PageBottom() const override { return 16000; }
    void NewPage() override { calls << QStringLiteral("NewPage"); }
    void AddHeading(const QString& text, int level) override {
        calls << QStringLiteral("AddHeading(%1,%2)").arg(text).arg(level);
    }
    void AddParagraph(const QString& text) override { calls << QStringLiteral("AddParagraph(%1)").arg(text); }

private:
    int style_ = 0;
};

// The rows of a table text, each without its closing ";".
inline QStringList Rows(const QString& rows) {
    QStringList list = rows.split(QLatin1Char(';'));
    if (!list.isEmpty() && list.last().isEmpty()) list.removeLast();
    return list;
}

// A test element that only hands out what it is given.
class FakeElement : public tavra::ITestElement {
public:
    // Tests fill these fields directly, since Initialize and Load do nothing here. A pointer left
    // null is handed out as null; a null result is how a test that has not run is represented.
    int testID = 0;
    std::shared_ptr<tavra::IConfigData> config;
    std::shared_ptr<tavra::ILimitData> limits;
    std::shared_ptr<tavra::IResultData> result;

    [[nodiscard]] QString PlugInID() const override { return QStringLiteral("Dravo"); }
    [[nodiscard]] int TestID() const override { return testID; }
    [[nodiscard]] QString ID() const override { return {}; }
    void SetID(const QString&) override {}
    [[nodiscard]] std::shared_ptr<tavra::ITestElement> Parent() const override { return nullptr; }
    void SetParent(const std::shared_ptr<tavra::ITestElement>&) override {}
    [[nodiscard]] std::shared_ptr<tavra::TestElementInfo> Info() const override { return nullptr; }
    [[nodiscard]] std::shared_ptr<tavra::TestFilter> Filter() const override { return nullptr; }
    [[nodiscard]] std::shared_ptr<tavra::IResultData> Result() const override { return result; }
    [[nodiscard]] std::shared_ptr<tavra::ILimitData> Limits() const override { return limits; }
    [[nodiscard]] std::shared_ptr<tavra::IConfigData> Configuration() const override { return config; }
    void Initialize(const QString&, int, int) override {}
    // There is no copy to be had from this fake: Clone returns null, just as Parent, Info and
    // Filter do.
    std::shared_ptr<tavra::ITestElement> Clone() override { return nullptr; }
    void Perform(const std::shared_ptr<tavra::TestSetup>&) override {}
    void Load(const tavra::XmlElement&, const std::shared_ptr<tavra::HostLog>&) override {}
    tavra::XmlElement Save(tavra::XmlDocument&, const QVariant&) override { return {}; }
    void PrintReport(tavra::IReport*, tavra::TestSetup*) override {}
    bool QuerySetParent(const std::shared_ptr<tavra::ITestElement>&) override { return false; }
    void Terminate() override {}
    void UpdateReferences() override {}
    QVariant GetMeasurementList() override { return {}; }
};

// One analyser line decoded as the driver decodes it.
inline CDravoResult Record(const char* line) {
    CDravoResult record;
    EXPECT_TRUE(record.Parse(QString::fromLatin1(line))) << line;
    return record;
}

// A limit of the host's kind.
inline std::shared_ptr<tavra::ILimit> MakeLimit(const char* key, std::optional<float> upper,
                                                std::optional<float> lower, const char* formula = "Y",
                                                const char* unit = "") {
    auto limit = std::make_shared<tavra::Limit>();
    limit->Initialize(QString::fromLatin1(key), QString::fromLatin1(unit), {}, {});
    if (upper) limit->SetValue(tavra::lkUpper, *upper);
    if (lower) limit->SetValue(tavra::lkLower, *lower);
    limit->SetFormula(QString::fromLatin1(formula));
    return limit;
}

// Limits are added in the order given, and a key may appear more than once, which the test of the
// narrower bounds needs.
inline std::shared_ptr<tavra::ILimitStandard> MakeStandard(
    std::initializer_list<std::shared_ptr<tavra::ILimit>> limits) {
    auto standard = std::make_shared<tavra::LimitStandard>();
    standard->Initialize(QStringLiteral("Standard"), QString(), 1);
    for (const auto& limit : limits)
        standard->AddLimit(limit);
    return standard;
}

// What an object saves, written out as text and read back into a new document.
struct Stored {
    // The text is for checks on the exact stored form, the element for loading into a second
    // object.
    QByteArray xml;
    tavra::XmlElement element;
};
inline Stored StoreAndReread(const std::function<tavra::XmlElement(tavra::XmlDocument&)>& save) {
    tavra::XmlDocument document;
    const tavra::XmlElement element = save(document);
    // An object with nothing to save gives a Stored with empty text and a null element, so callers
    // check isNull() before they use it.
    if (element.isNull()) return {};
    document.SetDocumentElement(element);
    Stored stored;
    stored.xml = document.ToXml();
    tavra::XmlDocument reread;
    reread.LoadXml(stored.xml);
    // Taken from the second document, so anything lost on the way through the text is missing here
    // too. Callers use the element after both local documents are gone.
    stored.element = reread.DocumentElement();
    return stored;
}

// An element parsed from text.
inline tavra::XmlElement Parse(const char* xml) {
    tavra::XmlDocument document;
    document.LoadXml(QByteArray(xml));
    return document.DocumentElement();
}

// Switches the default locale for one scope (numbers shown with a decimal comma).
class LocaleScope {
public:
    // The old default is copied in the initialiser list, before the body replaces it; the other
    // way round the destructor would restore the new locale.
    explicit LocaleScope(const QLocale& locale) : previous_(QLocale()) { QLocale::setDefault(locale); }
    ~LocaleScope() { QLocale::setDefault(previous_); }
    // A copy would restore the old locale a second time, possibly in the middle of another scope.
    LocaleScope(const LocaleScope&) = delete;
    LocaleScope& operator=(const LocaleScope&) = delete;

private:
    QLocale previous_;
};

// The locales every stored-form test runs under.
inline QVector<QLocale> StorageLocales() {
    // One locale writes a decimal point and the other a comma, so a stored number that depends on
    // the locale shows up in one of the two runs.
    return {QLocale::c(), QLocale(QLocale::German)};
}

// Registry content as the preferences editor leaves it.
inline void StorePressureUnit(int unit) {
    tavra::RegistryKey key;
    key.CreateKey(tavra::HKEY_LOCAL_MACHINE, QLatin1String(MUtils::kSettingsKey));
    // The key is created first so that opening it also works on an empty registry. If it still
    // fails, only this helper returns and nothing is written.
    ASSERT_TRUE(key.OpenKey(tavra::HKEY_LOCAL_MACHINE, QLatin1String(MUtils::kSettingsKey)));
    key.WriteValue32(QStringLiteral("PressureUnit"), unit);
}

// Each setting lives in a subkey of its own below the trumpet curve key. The spans are written
// exactly as given, so a test can also store text that is not well formed.
inline void StoreSetting(const QString& subkey, const QString& name, const QString& spans, int unit = 0) {
    const QString path = QLatin1String(MUtils::kTrumpetCurveSettingsKey) + QLatin1Char('\\') + subkey;
    tavra::RegistryKey key;
    key.CreateKey(tavra::HKEY_LOCAL_MACHINE, path);
    ASSERT_TRUE(key.OpenKey(tavra::HKEY_LOCAL_MACHINE, path));
    key.WriteText(QStringLiteral("Name"), name);
    key.WriteText(QStringLiteral("Description"), QString());
    key.WriteValue32(QStringLiteral("TimeUnit"), unit);
    key.WriteText(QStringLiteral("TimeSpans"), spans);
}

inline QStringList StoredSettingKeys() {
    tavra::RegistryKey key;
    QStringList names;
    // If the key does not exist, no settings are stored, and the result is an empty list and not a
    // failure.
    if (!key.OpenKey(tavra::HKEY_LOCAL_MACHINE, QLatin1String(MUtils::kTrumpetCurveSettingsKey)))
        return names;
    for (int i = 0; i < key.SubKeyCount(); ++i)
        names << key.SubKeyName(i);
    return names;
}

}  // namespace dravo::test
