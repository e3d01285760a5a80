/*
 * Checks how a range typed as interval numbers, minutes or hh:mm selects the samples a curve may
 * use. Parse turns the text into a start, an end and a unit; StartDT, EndDT and IsApplicable then
 * convert these into zero-based sample indexes. The interval in seconds is passed with each query,
 * not at parsing. Further tests cover the empty range, refused texts and the way through XML and
 * back.
 */
#include "CTrumpetCurveRange.h"
#include "GraphTestSupport.h"
#include "MGraphUtils.h"
#include "tavra/XmlDocument.h"

#include <stdexcept>

namespace dravo {
namespace {

// EXPECT_EQ is used because GoogleTest's ASSERT macros need a function returning void. After a
// failed parse the range is still returned and the calling test goes on with it.
CTrumpetCurveRange Range(ETCTimeUnit unit, const char* text) {
    CTrumpetCurveRange r;
    EXPECT_EQ(r.Parse(unit, QString::fromLatin1(text)), epsSuccess) << text;
    return r;
}

// Interval numbers count from 1, so 5-20 becomes indexes 4 to 19. In time units the last minute
// counts in full: 10-30 at 5 s starts at 600 / 5 = 120 and EndDT gives 1800 / 5 = 360, yet samples
// are accepted up to 371, the last before minute 31. With 7 s the start rounds up and the end
// rounds down (120 / 7 gives 17).
TEST(TrumpetCurveRange, SampleIndexesOfTheRangeInEveryUnit) {
    struct Case {
        ETCTimeUnit unit;
        const char* text;
        int dT;
        int startDT, endDT;
        std::vector<std::pair<int, bool>> applicable;
    } cases[] = {
        {etu_dT, "5-20", 2, 4, 19, {{3, false}, {4, true}, {19, true}, {20, false}}},
        {etu_Minutes, "10-30", 5, 120, 360, {{119, false}, {120, true}, {371, true}, {372, false}}},
        {etu_HHMM, "00:10-00:30", 5, 120, 360, {{119, false}, {120, true}, {371, true}, {372, false}}},
        {etu_HHMM, "00:00-00:01", 1, 0, 60, {{0, true}, {119, true}, {120, false}}},
        // dT 7 does not divide a minute: the first sample at or after minute 1 is index 9 (63 s).
        {etu_Minutes, "1-2", 7, 9, 17, {{8, false}, {9, true}, {17, true}, {25, true}, {26, false}}},
    };
    for (const auto& c : cases) {
        const CTrumpetCurveRange r = Range(c.unit, c.text);
        EXPECT_EQ(r.StartDT(c.dT), c.startDT) << c.text;
        EXPECT_EQ(r.EndDT(c.dT), c.endDT) << c.text;
        for (const auto& [index, inside] : c.applicable) {
            EXPECT_EQ(r.IsApplicable(index, c.dT), inside) << c.text << " index " << index;
        }
    }
}

// Without limits no index is refused. Parsing an empty text succeeds and still takes over the
// unit.
TEST(TrumpetCurveRange, EmptyRangeAcceptsEverySample) {
    CTrumpetCurveRange r;
    EXPECT_EQ(r.Unit(), etu_HHMM);
    EXPECT_TRUE(r.IsApplicable(0, 1));
    EXPECT_TRUE(r.IsApplicable(1000000, 5));
    EXPECT_EQ(r.RangeString(), QString());
    EXPECT_EQ(r.Parse(etu_Minutes, QString()), epsSuccess);
    EXPECT_EQ(r.Unit(), etu_Minutes);
}

TEST(TrumpetCurveRange, MinuteUnitsRefuseAnIntervalOfZeroInsteadOfDividingByIt) {
    // Parsing succeeds because it needs no interval; the zero matters only once minutes are
    // converted into indexes.
    const CTrumpetCurveRange r = Range(etu_Minutes, "1-2");
    EXPECT_THROW((void)r.StartDT(0), std::domain_error);
    EXPECT_THROW((void)r.EndDT(0), std::domain_error);
}

TEST(TrumpetCurveRange, ParseAndRangeString) {
    struct Case {
        ETCTimeUnit unit;
        const char* text;
        EParseStatus status;
        int start, end;
        const char* shown;
    } cases[] = {
        {etu_HHMM, "00:10 - 01:30", epsSuccess, 10, 90, "00:10 - 01:30"},
        {etu_HHMM, "00:00-00:30", epsSuccess, 0, 30, "00:00 - 00:30"},
        {etu_dT, "5 - 20", epsSuccess, 5, 20, "5 - 20"},
        {etu_Minutes, "60-120", epsSuccess, 60, 120, "60 - 120"},
        {etu_Minutes, "0-20", epsSyntaxError, 0, 0, ""},
        {etu_dT, "20-5", epsIllegalRange, 0, 0, ""},
        {etu_dT, "5-5", epsIllegalRange, 0, 0, ""},
        {etu_dT, "5", epsIllegalRange, 0, 0, ""},
        {etu_dT, "1-2-3", epsIllegalRange, 0, 0, ""},
        {etu_dT, "a-5", epsInvalidChar, 0, 0, ""},
        {etu_HHMM, "00:10-00:61", epsInvalidTime, 0, 0, ""},
    };
    for (const auto& c : cases) {
        // A fresh range per case, so a refused text must leave start and end at 0 and the shown
        // text empty.
        CTrumpetCurveRange r;
        EXPECT_EQ(r.Parse(c.unit, QString::fromLatin1(c.text)), c.status) << c.text;
        EXPECT_EQ(r.StartTime(), c.start) << c.text;
        EXPECT_EQ(r.EndTime(), c.end) << c.text;
        EXPECT_EQ(r.RangeString(), QString::fromLatin1(c.shown)) << c.text;
        // The shown text must be valid input again, with the same limits, although its blanks may
        // differ from what was typed.
        if (c.status == epsSuccess) {
            CTrumpetCurveRange again;
            EXPECT_EQ(again.Parse(c.unit, r.RangeString()), epsSuccess) << c.text;
            EXPECT_EQ(again.StartTime(), c.start);
            EXPECT_EQ(again.EndTime(), c.end);
        }
    }
}

TEST(TrumpetCurveRange, XmlRoundTripAndEmptyRangeWritesOnlyTheUnit) {
    tavra::XmlDocument doc;
    const CTrumpetCurveRange empty;
    tavra::XmlElement e = empty.SaveXML(doc);
    EXPECT_EQ(e.Name(), QStringLiteral("Range"));
    EXPECT_FALSE(e.HasAttribute(QStringLiteral("Min")));
    EXPECT_FALSE(e.HasAttribute(QStringLiteral("Max")));
    EXPECT_EQ(e.GetAttribute(QStringLiteral("Unit")), QStringLiteral("2"));

    const CTrumpetCurveRange r = Range(etu_dT, "5-20");
    CTrumpetCurveRange back;
    back.LoadXML(r.SaveXML(doc));
    EXPECT_EQ(back.StartTime(), 5);
    EXPECT_EQ(back.EndTime(), 20);
    EXPECT_EQ(back.Unit(), etu_dT);

    // Numbers are read leniently: "7.5x" counts as 7.5 despite its tail and then rounds to the
    // even 8.
    tavra::XmlDocument odd;
    odd.LoadXml("<Range Min=\"2.5\" Max=\"7.5x\"/>");
    back.LoadXML(odd.DocumentElement());
    EXPECT_EQ(back.StartTime(), 2);  // halves to even
    EXPECT_EQ(back.EndTime(), 8);
    EXPECT_EQ(back.Unit(), etu_dT);  // a missing attribute reads as 0

    EXPECT_EQ(HostErrorCode([&] { back.LoadXML(doc.CreateElement(QStringLiteral("Ranges"))); }),
              egeWrongElement);
}

}  // namespace
}  // namespace dravo
