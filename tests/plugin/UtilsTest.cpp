/*
 * Pins down the plug-in's helper functions for pressure units, times, keys, clamping, messages,
 * analyser numbers and text selection. The message test runs on HostFixture because it reads back
 * what the host recorded. The numbering test registers into one setup step by step, so each
 * expected number depends on the calls before it.
 */
#include "HostFixture.h"
#include "MUtils.h"
#include "tavra/AnalyserData.h"
#include "tavra/TestObjects.h"

#include <QLineEdit>

using namespace dravo::MUtils;

TEST(PressureUnits, NamesAndCodesInTheirFixedOrder) {
    EXPECT_EQ(PressureUnitName(1), "mmHg");
    EXPECT_EQ(PressureUnitName(6), "inHg");
    EXPECT_EQ(PressureUnitName(7), "inH2O");
    EXPECT_EQ(PressureUnitName(8), "PSI");
    EXPECT_EQ(PressureUnitName(0), "");
    EXPECT_EQ(PressureUnitName(9), "");
    EXPECT_EQ(PressureUnitFromName("kg/cm2"), 5);
    // Names match by exact case, and an unknown one gives 0, a code without a name.
    EXPECT_EQ(PressureUnitFromName("mmhg"), 0);
}

TEST(TimeTexts, SecondsAndTextsConvertBothWays) {
    EXPECT_EQ(FormatSeconds(0), "00:00:00");
    EXPECT_EQ(FormatSeconds(-1), "-00:00:01");
    EXPECT_EQ(FormatSeconds(-75), "-00:01:15");
    EXPECT_EQ(FormatSeconds(359999), "99:59:59");
    // Hours are neither wrapped at a day nor cut to two digits: one second past 99:59:59 widens
    // the text.
    EXPECT_EQ(FormatSeconds(360000), "100:00:00");
    // "1:2:3" adds up as 1*3600 + 2*60 + 3 = 3723. Fields that are no numbers count as 0, so
    // "a:b:c" gives 0.
    const struct {
        const char* text;
        int seconds;
    } cases[] = {{"01:30:00", 5400}, {"-01:30:00", -5400},    {"1:2:3", 3723},    {"90", -1},  {"-5", 1},
                 {"00:00", -1},      {" 1 : 00 : 00 ", 3600}, {"-00:00:30", -30}, {"a:b:c", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(ParseTimeText(c.text), c.seconds) << c.text;
}

TEST(Keys, OnlyAllowedCharactersPass) {
    EXPECT_EQ(FilterKey('5', "0123456789"), '5');
    EXPECT_EQ(FilterKey('a', "0123456789"), 0);
    // Backspace (8) passes only when the caller lists it among the allowed characters; a refused
    // key becomes 0.
    EXPECT_EQ(FilterKey(8, "0123456789"), 0);
    EXPECT_EQ(FilterKey(8, QString("0123456789") + QChar(8)), 8);
}

TEST(Clamp, ComparesAsNumbers) {
    EXPECT_EQ(ClampValue(0.05, 0.1, 1000.0).toDouble(), 0.1);
    EXPECT_EQ(ClampValue(500, 0.1, 1000.0).toDouble(), 500);
    EXPECT_EQ(ClampValue(5000.0, 0.1, 1000.0).toDouble(), 1000);
}

class PluginMessages : public HostFixture {};

TEST_F(PluginMessages, ShowMessageUsesThePluginTitle) {
    ShowMessage("20999::Something went wrong", 48);
    ASSERT_EQ(tavra::host().messages().shown().size(), 1);
    EXPECT_EQ(tavra::host().messages().shown()[0].title, "tavra Dravo/mirel plug-in");
    EXPECT_EQ(tavra::host().messages().shown()[0].text, "Something went wrong");
    EXPECT_EQ(tavra::host().messages().shown()[0].style, 48);
}

namespace {
std::shared_ptr<tavra::AnalyserData> Analyser(const char* serial, const char* channel = "1") {
    auto a = std::make_shared<tavra::AnalyserData>();
    a->SetIdentity(QStringLiteral("mirel"), QLatin1String(serial), QStringLiteral("2.1"));
    a->AddDetail(QStringLiteral("Channel"), QLatin1String(channel));
    return a;
}
}  // namespace

TEST(Instruments, EachAnalyserKeepsItsNumberAndANewOneGetsTheNextFree) {
    tavra::TestSetup setup;
    // Another plug-in's analyser with a high number does not count.
    auto foreign = Analyser("X1");
    // Were this 9 counted, the first registration below would return 10 and not 1.
    foreign->SetOwner(QStringLiteral("Other"), 9);
    setup.AddAnalyser(foreign);

    EXPECT_EQ(RegisterInstrument(&setup, Analyser("100")), 1);
    EXPECT_EQ(RegisterInstrument(&setup, Analyser("200")), 2);
    // Same serial, other channel: still analyser 1, and the list stays at three entries.
    EXPECT_EQ(RegisterInstrument(&setup, Analyser("100", "2")), 1);
    ASSERT_EQ(setup.Analysers().size(), 3);
    EXPECT_EQ(setup.Analysers()[1]->Details().first().second, "2");  // the channel in use now
    EXPECT_EQ(setup.Analysers()[1]->Owner(), "Dravo");

    // Numbers already in use from an earlier run: the next one goes above the highest.
    auto kept = Analyser("300");
    kept->SetOwner(QStringLiteral("Dravo"), 5);
    setup.AddAnalyser(kept);
    // The plug-in's own numbers are now 1, 2 and 5, so the next is 6; the gap at 3 is not filled.
    EXPECT_EQ(RegisterInstrument(&setup, Analyser("400")), 6);
    EXPECT_EQ(RegisterInstrument(&setup, Analyser("300")), 5);
    EXPECT_EQ(setup.Analysers().size(), 5);

    // Without a setup or an analyser the result is 0, and the count below shows that nothing was
    // added.
    EXPECT_EQ(RegisterInstrument(nullptr, Analyser("500")), 0);
    EXPECT_EQ(RegisterInstrument(&setup, nullptr), 0);
    EXPECT_EQ(setup.Analysers().size(), 5);
}

TEST(TextBoxes, SelectAllTextSelectsTheWholeText) {
    QLineEdit box;
    box.setText(QStringLiteral("01:30:00"));
    // A cursor in the middle shows that the selection does not start from it.
    box.setCursorPosition(3);
    SelectAllText(&box);
    EXPECT_EQ(box.selectionStart(), 0);
    EXPECT_EQ(box.selectedText(), "01:30:00");
    SelectAllText(nullptr);
}
