/*
 * Checks how limits are calculated, searched, copied and stored, and how values, statuses and
 * limit times are turned into text and back. MakeLimit() builds single limits, which the tests
 * group into LimitStandard objects and those into a LimitStandards collection. Saving goes through
 * an XmlDocument, whose text is compared before it is loaded into a second collection. Standards
 * and limits are addressed from 1 throughout.
 */
#include "HostErrorCode.h"
#include "HostFixture.h"

#include "tavra/IMeasurement.h"
#include "tavra/Limits.h"
#include "tavra/XmlValue.h"

#include <optional>

using namespace tavra;

namespace {

// A bound passed as nullopt is never set, so it stays disabled; that differs from a bound of 0.
std::shared_ptr<Limit> MakeLimit(const QString& key, const QString& formula, std::optional<float> upper,
                                 std::optional<float> lower) {
    auto l = std::make_shared<Limit>();
    l->Initialize(key, "ml/h", {}, {});
    l->SetFormula(formula);
    if (upper) l->SetValue(lkUpper, *upper);
    if (lower) l->SetValue(lkLower, *lower);
    return l;
}

// A measurement whose verdict against a standard is fixed by the standard's name.
class Verdict : public IMeasurement, public IMeasurement2 {
public:
    QString Description() const override { return {}; }
    QString Key() const override { return "MEFR"; }
    QString LimitKey() const override { return "MEFR"; }
    int Status() const override { return 0; }
    QString Unit() const override { return {}; }
    QVariant Value() const override { return 1.0; }
    QVariant PresetValue() const override { return {}; }
    int ValueType() const override { return 1; }
    QString ValueFormat() const override { return {}; }
    int Flags() const override { return 0; }
    QString ToolTipText() const override { return {}; }
    void Load(const XmlElement&, const std::shared_ptr<HostLog>&) override {}
    XmlElement Save(XmlDocument&) override { return {}; }
    QVariant GetLimitValue(const std::shared_ptr<ILimitStandard>&, int, std::uint8_t) override { return {}; }
    QVariant GetResultValue(std::uint8_t) override { return {}; }
    bool SupportsLimit(int) override { return true; }
    float CalculateLimitValue(const std::shared_ptr<ILimit>&, int) override { return 0; }
    // A result other than 0 counts as failed for FindFailed(). Only the standard's name decides
    // it, so the search can be tested without real measured values.
    std::int16_t ValidateLimits(const std::shared_ptr<ILimitStandard>& s) override {
        return s->Name().startsWith("fail") ? 2 : 0;
    }
};

}  // namespace

TEST(Limits, RelativeValuesFollowTheFormula) {
    // X is the nominal value and Y the bound. For 10 and 5, the percent formula gives 10 + 10 * 5
    // / 100 = 10.5 and the sum gives 15. Y alone and an empty formula both return the bound
    // itself. With a nominal value of 0 the percent formula shrinks both limits to 0.
    const struct {
        const char* formula;
        float nominal, upper, lower;
    } cases[] = {{"X+(X*Y%)", 10, 10.5f, 9.5f},
                 {"X+Y", 10, 15, 5},
                 {"Y", 10, 5, -5},
                 {"", 10, 5, -5},
                 {"X+(X*Y%)", 0, 0, 0}};
    for (const auto& c : cases) {
        const auto l = MakeLimit("MEFR", c.formula, 5, -5);
        EXPECT_FLOAT_EQ(l->RelativeValue(lkUpper, c.nominal), c.upper) << c.formula << " " << c.nominal;
        EXPECT_FLOAT_EQ(l->RelativeValue(lkLower, c.nominal), c.lower) << c.formula << " " << c.nominal;
    }
    const auto only = MakeLimit("ALTI", "", 3600, std::nullopt);
    EXPECT_TRUE(only->Enabled(lkUpper));
    EXPECT_FALSE(only->Enabled(lkLower));
}

TEST(Limits, CollectionClonesDeeplyAndFindsStandards) {
    LimitStandards all;
    for (const char* name : {"pass", "fail A", "fail B"}) {
        auto s = std::make_shared<LimitStandard>();
        s->Initialize(QString(name), QString("about ") + name, 1);
        s->AddLimit(MakeLimit("MEFR", "Y", 1, -1));
        all.Add(s);
    }
    const auto clone = all.Clone();
    // Changing a limit two levels down in the copy shows that standards and limits are both
    // duplicated; a shared limit would turn the original's 1 into 99.
    clone->Item(1)->Limit(1)->SetValue(lkUpper, 99);
    EXPECT_FLOAT_EQ(all.Item(1)->Limit(1)->Value(lkUpper), 1);

    const auto m = std::make_shared<Verdict>();
    // With a standard given, only that one is checked: the first passes, so the result is null
    // although the other two would fail.
    EXPECT_EQ(all.FindFailed(m, all.Item(1)), nullptr);
    EXPECT_EQ(all.FindFailed(m, all.Item(3)), all.Item(3));
    EXPECT_EQ(all.FindFailed(m, nullptr), all.Item(2));  // no standard: every one is checked

    // Position 0 searches by name, and a third argument that does not match rules out a standard
    // whose name does. A position above 0 selects directly.
    EXPECT_EQ(all.Find(0, "fail B", {}), all.Item(3));
    EXPECT_EQ(all.Find(0, "fail B", "other"), nullptr);
    EXPECT_EQ(all.Find(2, {}, {}), all.Item(2));
    // Find() answers an unknown position with null, while Item() raises an error for one.
    EXPECT_EQ(all.Find(7, {}, {}), nullptr);
    EXPECT_EQ(HostErrorCode([&] { all.Item(4); }), lscNoSuchItem);
}

TEST(Limits, StoredFormatAndRoundTrip) {
    LimitStandards all;
    auto s = std::make_shared<LimitStandard>();
    s->Initialize(QString("Default"), QString("Flow limits"), 1);
    s->AddLimit(MakeLimit("MEFR", "X+(X*Y%)", 5, -5));
    s->AddLimit(MakeLimit("ALTI", "", 3600, std::nullopt));
    all.Add(s);
    XmlDocument doc;
    XmlElement e = all.Save(doc);
    // The stored name of the root is set by the caller, and Load() below reads the standards from
    // the renamed element.
    e.Rename("ExpectedResult");
    doc.SetDocumentElement(e);
    // simplified() folds line breaks and indentation into single spaces, so only content and
    // attribute order are compared. The second limit has no Lower attribute, which is how a
    // disabled bound is stored.
    EXPECT_EQ(
        QString::fromUtf8(doc.ToXml()).simplified(),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <ExpectedResult> <Standard Name=\"Default\" "
        "Description=\"Flow limits\"> <Limit Key=\"MEFR\" Unit=\"ml/h\" Formula=\"X+(X*Y%)\" Upper=\"5\" "
        "Lower=\"-5\" /> <Limit Key=\"ALTI\" Unit=\"ml/h\" Formula=\"\" Upper=\"3600\" /> </Standard> "
        "</ExpectedResult>");

    LimitStandards back;
    back.Load(doc.DocumentElement(), nullptr);
    ASSERT_EQ(back.Count(), 1);
    EXPECT_EQ(back.Item(1)->Description(), "Flow limits");
    ASSERT_EQ(back.Item(1)->LimitCount(), 2);
    const auto alti = back.Item(1)->Limit(2);
    EXPECT_TRUE(alti->Enabled(lkUpper));
    // The missing attribute must come back as a disabled bound, not as an enabled limit of 0.
    EXPECT_FALSE(alti->Enabled(lkLower));
    EXPECT_FLOAT_EQ(alti->Value(lkUpper), 3600);
}

TEST(Limits, AnUnreadableBoundRefusesTheStandardsAndKeepsTheOldOnes) {
    LimitStandards all;
    auto s = std::make_shared<LimitStandard>();
    s->Initialize(QString("Kept"), QString(), 1);
    all.Add(s);
    // The three texts fail differently: one is no number, one lies beyond the range of a double,
    // and one names a value that is not a number and could not be compared with a measurement.
    for (const char* bad : {"abc", "1e400", "nan"}) {
        XmlDocument doc;
        doc.LoadXml(QByteArray("<ExpectedResult><Standard Name=\"New\"><Limit Key=\"MEFR\" Upper=\"") + bad +
                    "\"/></Standard></ExpectedResult>");
        EXPECT_EQ(HostErrorCode([&] { all.Load(doc.DocumentElement(), nullptr); }), lscBadLimitValue) << bad;
    }
    // Loading must be all or nothing: the new standard is not added and the old one is not cleared
    // when a bound is refused.
    ASSERT_EQ(all.Count(), 1);
    EXPECT_EQ(all.Item(1)->Name(), "Kept");
}

TEST(XmlValueHelper, ValuesAndStatusesInTheirStoredForm) {
    XmlDocument doc;
    XmlElement root = doc.CreateElement("R");
    doc.SetDocumentElement(root);
    // An invalid value gives a null element, so there is nothing to append.
    EXPECT_TRUE(WriteValue(doc, QVariant(), 1).isNull());
    root.AppendChild(WriteValue(doc, QVariant(10.5f), 1));
    root.AppendChild(WriteValue(doc, QVariant(74.5), 4));
    root.AppendChild(WriteStatus(doc, 2, "over limit"));
    // An empty text leaves the Text attribute out instead of writing it empty.
    root.AppendChild(WriteStatus(doc, 1, {}));
    EXPECT_EQ(QString::fromUtf8(doc.ToXml()).simplified(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <R> <Value Type=\"1\">10.5</Value> <Value "
              "Type=\"4\">74.5</Value> <Status Text=\"over limit\">2</Status> <Status>1</Status> </R>");
    const auto children = root.ChildElements();
    QVariant v;
    int type = 0;
    // Child elements are counted from 0: index 1 is the second value and index 2 the first status.
    ReadValue(children[1], v, type);
    EXPECT_EQ(type, 4);
    EXPECT_DOUBLE_EQ(v.toDouble(), 74.5);
    int status = 0;
    QString text;
    ReadStatus(children[2], status, text);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(text, "over limit");
    XmlElement empty = doc.CreateElement("Value");
    // v still holds 74.5 from the earlier read, so this shows that an empty element resets it to
    // invalid.
    ReadValue(empty, v, type);
    EXPECT_FALSE(v.isValid());
}

TEST(LimitTimes, AreShownAsHoursMinutesSecondsAndReadOnlyInThatForm) {
    const struct {
        double seconds;
        const char* shown;
    } shown[] = {{0, "00:00:00"},      {3600, "01:00:00"},    {2730.4, "00:45:30"},
                 {359999, "99:59:59"}, {360000, "100:00:00"}, {-90, "-00:01:30"}};
    // Fractions of a second are not shown: 2730.4 becomes 45 minutes 30 seconds. Hours are padded
    // to two digits but may grow beyond them, and a minus sign stands before the whole time.
    for (const auto& c : shown)
        EXPECT_EQ(LimitTimeText(c.seconds), c.shown) << c.seconds;

    const struct {
        const char* text;
        std::optional<double> seconds;
    } read[] = {{"01:00:00", 3600},
                {"0:45:30", 2730},
                {" 100:0:5 ", 360005},
                {"9999:59:59", 35999999},
                {"1:60:00", std::nullopt},
                {"1:00:60", std::nullopt},
                {"1:2", std::nullopt},
                {"3600", std::nullopt},
                {"1::00", std::nullopt},
                {"-1:00:00", std::nullopt},
                {"10000:00:00", std::nullopt},
                {"1:000:00", std::nullopt},
                {"", std::nullopt},
                {"\u0661:00:00", std::nullopt}};
    // Reading is stricter than showing. Hours take up to four digits, minutes and seconds one or
    // two and at most 59, and outer spaces are ignored: " 100:0:5 " is 360000 + 5 seconds.
    // Negative times are refused although they can be shown, and so are digits outside ASCII, as
    // in the last case.
    for (const auto& c : read)
        EXPECT_EQ(ParseLimitTimeText(QString::fromUtf8(c.text)), c.seconds) << c.text;
}
