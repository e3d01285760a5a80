/*
 * Checks how a trumpet curve setting turns typed or stored text into observation window numbers,
 * and how it survives copying, XML and the registry. Typed text goes through Parse, which replaces
 * the spans only when the whole text is valid. Load takes stored XML text as it stands, so limits
 * apply only when TimeSpans expands it, whereas RegLoad checks the text and reports failure. The
 * tests build each object, store it, read it into a second one and compare fields, so a field
 * missing on either side shows up. The store tests also share the host's error records and
 * registry keys.
 */
#include "CTrumpetCurveSetting.h"
#include "GraphTestSupport.h"
#include "MGraphUtils.h"
#include "tavra/RegistryKey.h"
#include "tavra/XmlDocument.h"

namespace dravo {
namespace {

// Expanded form, one number per window. QVariant's value() gives an empty vector when the held
// type cannot be converted, so a changed element type would show here as missing windows.
QVector<std::int32_t> Spans(const CTrumpetCurveSetting& s) {
    return s.TimeSpans(esfArray).value<QVector<std::int32_t>>();
}

// Each case first tries to parse "7", so that a later failure has an earlier text to preserve.
TEST(TrumpetCurveSetting, ParseReportsEveryStatusAndKeepsPreviousSpansOnFailure) {
    struct Case {
        ETCTimeUnit unit;
        const char* text;
        EParseStatus status;
    } cases[] = {
        {etu_dT, " 1, 2 ,5-10 ", epsSuccess},
        {etu_Minutes, "1,2,5-10", epsSuccess},
        {etu_dT, "-5", epsSuccess},  // its first part counts as 0
        {etu_dT, "", epsNoString},
        {etu_dT, "   ", epsNoString},
        {etu_dT, "1;2", epsInvalidChar},
        {etu_Minutes, "1.5", epsInvalidChar},
        {etu_dT, "1,,2", epsSyntaxError},
        {etu_dT, ",1", epsSyntaxError},
        {etu_dT, "1,", epsSyntaxError},
        {etu_dT, "0", epsSyntaxError},
        {etu_dT, "0-5", epsSyntaxError},
        {etu_dT, "1-2-3", epsSyntaxError},
        {etu_dT, "3-3", epsIllegalRange},
        {etu_dT, "10-5", epsIllegalRange},
        {etu_dT, "5-", epsIllegalRange},
        {etu_dT, "5-5,1", epsIllegalRange},  // a later valid item does not clear it
        {etu_dT, "1-1000", epsSuccess},
        {etu_dT, "1-99999999", epsIllegalRange},        // would be a hundred million windows
        {etu_dT, "1-600,601-1000,5", epsIllegalRange},  // 1001 windows in all
        {etu_HHMM, "00:30,01:00", epsSuccess},
        {etu_HHMM, "00:00", epsSuccess},
        {etu_HHMM, "00:30-01:00", epsInvalidChar},
        {etu_HHMM, "1:00", epsSyntaxError},
        {etu_HHMM, "0:05", epsSyntaxError},
        {etu_HHMM, "00:05:00", epsSyntaxError},
        {etu_HHMM, "00:60", epsInvalidTime},
        {etu_HHMM, "00:75,0:05", epsSyntaxError},  // the last failing item decides
        {etu_HHMM, "0:05,00:75", epsInvalidTime},
    };
    // A fresh setting for each case keeps one case's status and spans from reaching the next.
    for (const auto& c : cases) {
        CTrumpetCurveSetting s;
        s.SetUnit(c.unit);
        // In etu_HHMM "7" is itself a syntax error, so those cases start from the text of a
        // setting that has never parsed successfully.
        ASSERT_EQ(s.Parse(QStringLiteral("7")), c.unit == etu_HHMM ? epsSyntaxError : epsSuccess);
        const QString before = s.SpansText();
        EXPECT_EQ(s.Parse(QString::fromLatin1(c.text)), c.status) << c.text;
        EXPECT_EQ(s.Status(), c.status) << c.text;
        // After success the text need not equal the input, because blanks are dropped, so only
        // failures are compared with the earlier text.
        if (c.status != epsSuccess) {
            EXPECT_EQ(s.SpansText(), before) << c.text;
        }
    }
}

// Ranges include both ends: "5-10" gives six windows, which with 1 and 2 makes eight.
TEST(TrumpetCurveSetting, SpansExpandIntoWindowNumbers) {
    CTrumpetCurveSetting s;
    ASSERT_EQ(s.Parse(QStringLiteral(" 1, 2 ,5-10 ")), epsSuccess);
    EXPECT_EQ(s.TimeSpans(esfString).toString(), QStringLiteral("1,2,5-10"));
    EXPECT_EQ(Spans(s), (QVector<std::int32_t>{1, 2, 5, 6, 7, 8, 9, 10}));

    s.SetUnit(etu_HHMM);
    // Hours and minutes become a count of minutes: 01:30 is 1 * 60 + 30 = 90.
    ASSERT_EQ(s.Parse(QStringLiteral("00:05,01:30")), epsSuccess);
    EXPECT_EQ(Spans(s), (QVector<std::int32_t>{5, 90}));

    CTrumpetCurveSetting empty;
    EXPECT_TRUE(Spans(empty).isEmpty());
}

// The lock makes the property setters do nothing, without an error. Parse and CopyFrom still
// change a locked setting, so callers cannot rely on the lock to freeze the spans.
TEST(TrumpetCurveSetting, LockGuardsOnlyThePropertyLets) {
    CTrumpetCurveSetting s;
    s.SetName(QStringLiteral("Mine"));
    // Name and key are set before locking, since SetName would be ignored afterwards.
    s.Initialize(QStringLiteral("3"));
    s.SetLocked(true);
    s.SetName(QStringLiteral("Other"));
    s.SetDescription(QStringLiteral("Other"));
    s.SetUnit(etu_Minutes);
    s.SetSource(etsDeliveredVolume);
    EXPECT_EQ(s.Name(), QStringLiteral("Mine"));
    EXPECT_EQ(s.Unit(), etu_dT);
    EXPECT_EQ(s.Source(), etsInstantFlow);
    EXPECT_EQ(s.Parse(QStringLiteral("4,8")), epsSuccess);
    EXPECT_EQ(s.SpansText(), QStringLiteral("4,8"));

    // A clone takes the key along but starts unlocked, so it can be edited at once.
    const auto copy = s.Clone();
    EXPECT_FALSE(copy->Locked());
    EXPECT_EQ(copy->Name(), QStringLiteral("Mine"));
    EXPECT_EQ(copy->Key(), QStringLiteral("3"));
    EXPECT_EQ(copy->SpansText(), QStringLiteral("4,8"));

    CTrumpetCurveSetting other;
    other.SetName(QStringLiteral("Predefined"));
    other.SetSource(etsDeliveredVolume);
    s.CopyFrom(other);  // into a locked setting, lock kept
    EXPECT_EQ(s.Name(), QStringLiteral("Predefined"));
    EXPECT_EQ(s.Source(), etsDeliveredVolume);
    // Cloned again because the source was still the default in the first clone, which therefore
    // could not show whether Clone copies it.
    EXPECT_EQ(s.Clone()->Source(), etsDeliveredVolume);
    EXPECT_TRUE(s.Locked());
}

// A separate suite name is needed because GoogleTest does not allow TEST and TEST_F to share one.
class TrumpetCurveSettingStore : public test::HostHome {};

TEST_F(TrumpetCurveSettingStore, XmlRoundTripKeepsFieldsButNotStatus) {
    CTrumpetCurveSetting s;
    // The angle brackets here and the ampersand in the description come back intact only if saving
    // escapes them.
    s.SetName(QStringLiteral("IEC <2h>"));
    s.SetDescription(QStringLiteral("a & b"));
    s.SetUnit(etu_HHMM);
    ASSERT_EQ(s.Parse(QStringLiteral("00:02,00:05")), epsSuccess);
    tavra::XmlDocument doc;
    doc.SetDocumentElement(s.Save(doc));
    // Read back from the serialized bytes rather than from the first document, so that escaping
    // and parsing take part.
    tavra::XmlDocument back;
    back.LoadXml(doc.ToXml());
    const tavra::XmlElement e = back.DocumentElement();
    QStringList names;
    for (const auto& c : e.ChildElements())
        names << c.Name();
    // The order of the elements is checked too. No source element appears, since the setting has
    // the default one.
    EXPECT_EQ(names, (QStringList{"Name", "Description", "Unit", "TimeSpans"}));
    EXPECT_EQ(e.FindChildElement(QStringLiteral("Unit")).Text(), QStringLiteral("2"));

    CTrumpetCurveSetting loaded;
    loaded.SetUnit(etu_dT);
    // A failed parse leaves a status that a load could overwrite; finding it unchanged afterwards
    // shows that Load does not touch it.
    ASSERT_EQ(loaded.Parse(QStringLiteral("0")), epsSyntaxError);
    loaded.Load(e);
    EXPECT_EQ(loaded.Name(), s.Name());
    EXPECT_EQ(loaded.Description(), s.Description());
    EXPECT_EQ(loaded.Unit(), etu_HHMM);
    EXPECT_EQ(loaded.SpansText(), QStringLiteral("00:02,00:05"));
    EXPECT_EQ(loaded.Status(), epsSyntaxError);  // not parsed on load
}

// A wrong element name is recorded but does not stop the load. Fields present are taken, and a
// missing description leaves the old one in place.
TEST_F(TrumpetCurveSettingStore, LoadOfAnotherElementRecordsTheErrorAndReadsOn) {
    tavra::XmlDocument doc;
    doc.LoadXml("<PlugInData><Name>N</Name><Unit>1.5</Unit></PlugInData>");
    CTrumpetCurveSetting s;
    s.SetDescription(QStringLiteral("kept"));
    s.Load(doc.DocumentElement());
    // Must hold before the first record is read below.
    ASSERT_EQ(tavra::host().errors().records().size(), 1);
    EXPECT_EQ(tavra::host().errors().records()[0].code, egeWrongSetting);
    EXPECT_EQ(s.Name(), QStringLiteral("N"));
    EXPECT_EQ(s.Unit(), etu_HHMM);  // 1.5 rounds to even
    EXPECT_EQ(s.Description(), QStringLiteral("kept"));
    // A null element has to be accepted without an exception, which would fail the test.
    s.Load(tavra::XmlElement());  // nothing
}

// A text that was stored, not typed, is not parsed. Its expansion stops at the window cap, with
// one recorded error however much lies beyond; an item whose value leaves the 32-bit range is skipped.
TEST_F(TrumpetCurveSettingStore, StoredSpansAreCutAtTheWindowCapAndNeverOverflow) {
    constexpr auto kCap = static_cast<std::int32_t>(CTrumpetCurveSetting::kMaxSpanCount);
    // Both ends are included; when from is greater than to the result is empty.
    const auto run = [](std::int32_t from, std::int32_t to) {
        QVector<std::int32_t> out;
        for (std::int32_t v = from; v <= to; ++v)
            out.append(v);
        return out;
    };
    // In the first case 2 takes one place and 1 to 999 the other 999, so the final 5 is dropped.
    // Repeated numbers are kept and count towards the cap. In the last case 35791394 * 60 + 7 is
    // 2147483647, the largest 32-bit value; one minute more is skipped. Each skipped item records
    // its own error, and the 00:10 after them is still read.
    const struct {
        ETCTimeUnit unit;
        QString text;
        QVector<std::int32_t> spans;
        qsizetype errors;
    } cases[] = {
        {etu_dT, QStringLiteral("2,1-99999999,5"), QVector<std::int32_t>{2} + run(1, kCap - 1), 1},
        {etu_dT, QStringList(1500, QStringLiteral("1")).join(u','), QVector<std::int32_t>(kCap, 1), 1},
        {etu_Minutes, QStringLiteral("1-1000"), run(1, kCap), 0},
        {etu_HHMM,
         QStringLiteral("00:05,35791394:07,35791394:08,99999999:00,00:10"),
         {5, std::numeric_limits<std::int32_t>::max(), 10},
         2},
    };
    for (const auto& c : cases) {
        // The cases share one host, so records of the previous case would be counted again.
        tavra::host().errors().clear();
        tavra::XmlDocument doc;
        // Built by hand because Parse would refuse most of these texts and never let them be
        // saved.
        tavra::XmlElement e = doc.CreateElement(QStringLiteral("TCSettings"));
        e.AddChildElement(QStringLiteral("Unit"), QString::number(c.unit));
        e.AddChildElement(QStringLiteral("TimeSpans"), c.text);
        CTrumpetCurveSetting stored;
        stored.Load(e);
        // The message is cut to 40 characters because one text holds 1500 items.
        EXPECT_EQ(Spans(stored), c.spans) << c.text.left(40).toStdString();
        EXPECT_EQ(tavra::host().errors().records().size(), c.errors) << c.text.left(40).toStdString();
    }
}

TEST_F(TrumpetCurveSettingStore, RegistryRoundTripUnderTheSettingsLibrary) {
    const QString lib = QStringLiteral("Software\\Velmark\\Tavra\\Dravo\\TrumpetCurveSettings");
    CTrumpetCurveSetting s;
    s.SetName(QStringLiteral("Short"));
    s.SetDescription(QStringLiteral("first minutes"));
    s.SetUnit(etu_Minutes);
    ASSERT_EQ(s.Parse(QStringLiteral("1,2,5-8")), epsSuccess);
    s.RegSave(tavra::HKEY_LOCAL_MACHINE, lib + QStringLiteral("\\10"));
    CTrumpetCurveSetting bad;
    bad.SetName(QStringLiteral("Broken"));
    bad.RegSave(tavra::HKEY_LOCAL_MACHINE, lib + QStringLiteral("\\2"));
    tavra::RegistryKey raw;
    ASSERT_TRUE(raw.OpenKey(tavra::HKEY_LOCAL_MACHINE, lib + QStringLiteral("\\2")));
    // Written directly into the key, since Parse would reject the double comma and keep it out of
    // a saved setting.
    raw.WriteText(QStringLiteral("TimeSpans"), QStringLiteral("1, 2,,3"));

    tavra::RegistryKey libKey;
    ASSERT_TRUE(libKey.OpenKey(tavra::HKEY_LOCAL_MACHINE, lib));
    ASSERT_EQ(libKey.SubKeyCount(), 2);
    // Key 2 comes first although it was saved second and plain text order would put "10" before
    // it.
    EXPECT_EQ(libKey.SubKeyName(0), QStringLiteral("2"));

    const tavra::RegistryKey first = libKey.OpenSubKey(0);
    CTrumpetCurveSetting broken;
    // The lock does not hold back RegLoad either: name and spans below are still replaced.
    broken.SetLocked(true);
    EXPECT_FALSE(broken.RegLoad(&first));
    EXPECT_EQ(broken.Name(), QStringLiteral("Broken"));
    // The rejected text is kept exactly as stored, blanks included, so it can be shown and
    // corrected. This differs from Parse, which would leave the earlier text.
    EXPECT_EQ(broken.SpansText(), QStringLiteral("1, 2,,3"));
    EXPECT_EQ(broken.Status(), epsSyntaxError);

    const tavra::RegistryKey second = libKey.OpenSubKey(1);
    EXPECT_EQ(second.ValueNames(), (QStringList{"Description", "Name", "TimeUnit", "TimeSpans"}));
    CTrumpetCurveSetting loaded;
    EXPECT_TRUE(loaded.RegLoad(&second));
    EXPECT_EQ(loaded.Name(), QStringLiteral("Short"));
    EXPECT_EQ(loaded.Description(), QStringLiteral("first minutes"));
    EXPECT_EQ(loaded.Unit(), etu_Minutes);
    EXPECT_EQ(Spans(loaded), (QVector<std::int32_t>{1, 2, 5, 6, 7, 8}));

    // A read that fails stops the load and keeps what was read so far.
    tavra::RegistryKey partial;
    partial.CreateKey(tavra::HKEY_LOCAL_MACHINE, lib + QStringLiteral("\\3"));
    ASSERT_TRUE(partial.OpenKey(tavra::HKEY_LOCAL_MACHINE, lib + QStringLiteral("\\3")));
    // The only value in this key; the others are missing, which makes the load fail after the
    // description was read.
    partial.WriteText(QStringLiteral("Description"), QStringLiteral("only this"));
    CTrumpetCurveSetting some;
    EXPECT_FALSE(some.RegLoad(&partial));
    EXPECT_EQ(some.Description(), QStringLiteral("only this"));
}

// Only a source other than the instantaneous flow is stored: a default setting is written as it
// always was, and one stored without a source (also before there was a choice) is read as the
// instantaneous flow, whatever the setting held before.
TEST_F(TrumpetCurveSettingStore, SourceRoundTripsAndWithoutOneIsTheInstantaneousFlow) {
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and would not
    // compile in a lambda that returns one.
    const auto xmlOf = [](ETCSource source) {
        CTrumpetCurveSetting s;
        s.SetSource(source);
        EXPECT_EQ(s.Parse(QStringLiteral("1,2")), epsSuccess);
        tavra::XmlDocument doc;
        doc.SetDocumentElement(s.Save(doc));
        return doc.ToXml();
    };
    const struct {
        QByteArray xml;
        ETCSource read;
    } xmlCases[] = {
        {xmlOf(etsDeliveredVolume), etsDeliveredVolume},
        {xmlOf(etsInstantFlow), etsInstantFlow},
        {"<TCSettings><Unit>0</Unit><TimeSpans>1</TimeSpans></TCSettings>", etsInstantFlow},
        {"<TCSettings><Source>7</Source></TCSettings>", etsInstantFlow},  // a source unknown here
    };
    for (const auto& c : xmlCases) {
        tavra::XmlDocument doc;
        doc.LoadXml(c.xml);
        // Loading over both sources exposes a Load that merely leaves the old one alone: without a
        // stored source, a setting holding etsDeliveredVolume must change to etsInstantFlow.
        for (ETCSource before : {etsInstantFlow, etsDeliveredVolume}) {
            CTrumpetCurveSetting loaded;
            loaded.SetSource(before);
            loaded.Load(doc.DocumentElement());
            EXPECT_EQ(loaded.Source(), c.read) << c.xml.toStdString() << " over " << before;
        }
    }
    tavra::XmlDocument volume;
    volume.LoadXml(xmlOf(etsDeliveredVolume));
    EXPECT_EQ(volume.DocumentElement().FindChildElement(QStringLiteral("Source")).Text(),
              QStringLiteral("1"));

    // The registry form: written as a value beside the others, removed again for the default.
    const QString key = QStringLiteral("Software\\Velmark\\Tavra\\Dravo\\TrumpetCurveSettings\\1");
    // Takes a starting source that differs from the expected one, and returns the value names as
    // well, so that a leftover value is noticed.
    const auto regLoad = [&](ETCSource before) {
        tavra::RegistryKey k;
        EXPECT_TRUE(k.OpenKey(tavra::HKEY_LOCAL_MACHINE, key));
        CTrumpetCurveSetting loaded;
        loaded.SetSource(before);
        EXPECT_TRUE(loaded.RegLoad(&k));
        return std::pair(loaded.Source(), k.ValueNames());
    };
    CTrumpetCurveSetting s;
    ASSERT_EQ(s.Parse(QStringLiteral("1,2")), epsSuccess);
    s.SetSource(etsDeliveredVolume);
    s.RegSave(tavra::HKEY_LOCAL_MACHINE, key);
    EXPECT_EQ(
        regLoad(etsInstantFlow),
        std::pair(etsDeliveredVolume, QStringList{"Description", "Name", "TimeUnit", "TimeSpans", "Source"}));
    // Saved over the same key on purpose: skipping the default source would not be enough, as the
    // value from the first save has to be deleted.
    s.SetSource(etsInstantFlow);
    s.RegSave(tavra::HKEY_LOCAL_MACHINE, key);
    EXPECT_EQ(regLoad(etsDeliveredVolume),
              std::pair(etsInstantFlow, QStringList{"Description", "Name", "TimeUnit", "TimeSpans"}));
}

TEST(GraphHelpers, FormatHmsAndCaptions) {
    EXPECT_EQ(FormatHMS(3725), QStringLiteral("01:02:05"));
    EXPECT_EQ(FormatHMS(0), QStringLiteral("00:00:00"));
    // The sign is dropped: 75 seconds are 1 minute and 15 seconds.
    EXPECT_EQ(FormatHMS(-75), QStringLiteral("00:01:15"));
    // Hours neither wrap at 24 nor stop at two digits.
    EXPECT_EQ(FormatHMS(360000), QStringLiteral("100:00:00"));
    // The smallest 32-bit value has no positive counterpart in that type, so negating it there
    // would overflow. 2147483648 seconds are 596523 hours and 848 seconds, or 14:08.
    EXPECT_EQ(FormatHMS(-2147483647 - 1), QStringLiteral("596523:14:08"));
    EXPECT_EQ(TimeUnitCaption(etu_Minutes), QStringLiteral("[minutes]"));
    EXPECT_EQ(ParseStatusMessage(epsNoString),
              QStringLiteral("The time spans string is empty. Please correct and try again."));
    // Success has no message.
    EXPECT_TRUE(ParseStatusMessage(epsSuccess).isEmpty());
}

}  // namespace
}  // namespace dravo
