/*
 * Holds tavra's number reading, rounding, number writing and pressure-unit lookup to fixed inputs
 * and results. The tests share no state, so they can run in any order. Reading and writing are
 * also checked against each other: what ValueToText writes, LeadingNumber must read back
 * unchanged.
 */
#include "tavra/Platform.h"
#include "tavra/PressureUnit.h"

#include <gtest/gtest.h>

using namespace tavra;

// Blanks are skipped even between digits, so "1 2.5" reads as 12.5, while a comma ends the number.
// An exponent without digits is dropped ("7e" is 7). Text without a number gives 0, the same as a
// written zero.
TEST(LeadingNumber, ReadsTheNumberAtTheStartAndIgnoresTheRest) {
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"12.5", 12.5}, {"  -3.25abc", -3.25}, {"1 2.5", 12.5},   {"abc", 0},     {"", 0},
        {".5", 0.5},    {"1.5E2x", 150},       {"7e", 7},         {"+4", 4},      {"-", 0},
        {"1,5", 1},     {"12:30", 12},         {"0.37P12", 0.37}, {"1.2.3", 1.2},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(LeadingNumber(QString::fromLatin1(c.text)), c.value) << c.text;
}

TEST(RoundHalfEven, TiesGoToTheEvenNeighbour) {
    EXPECT_EQ(RoundHalfEven(2.5), 2);
    EXPECT_EQ(RoundHalfEven(3.5), 4);
    EXPECT_EQ(RoundHalfEven(-2.5), -2);
    EXPECT_EQ(RoundHalfEven(2.51), 3);
    EXPECT_DOUBLE_EQ(Round4(1.23455), 1.2346);  // a decimal tie, seen through the binary value
    // The tie lies between 1.2344 and 1.2345, and the even last digit wins.
    EXPECT_DOUBLE_EQ(Round4(1.23445), 1.2344);
    EXPECT_DOUBLE_EQ(Round4(-0.00004), -0.0);
}

TEST(ValueToText, IsShortestAndLocaleFree) {
    // Widened to double, 2.3f is about 2.29999995, so a float has to be written at its own
    // precision.
    EXPECT_EQ(ValueToText(2.3f), "2.3");
    EXPECT_EQ(ValueToText(0.1), "0.1");
    EXPECT_EQ(ValueToText(100.0), "100");
    EXPECT_EQ(ValueToText(-0.5f), "-0.5");
    EXPECT_EQ(ValueToText(0.0), "0");
    // Compared exactly, so the text must carry enough digits to give back the same double.
    for (double v : {123456.789, 1e-7, 3.141592653589793, -42.0})
        EXPECT_EQ(LeadingNumber(ValueToText(v)), v);
}

TEST(FormatPattern, GroupsThousandsAndPadsDecimals) {
    EXPECT_EQ(FormatPattern(1234.5, "# ##0.00"), "1 234.50");
    EXPECT_EQ(FormatPattern(12.5, "# ##0.00"), "12.50");
    EXPECT_EQ(FormatPattern(0.004, "0.00"), "0.00");
    // The pattern shows one group separator, but grouping repeats for every three digits.
    EXPECT_EQ(FormatPattern(-1234567.125, "# ##0.000"), "-1 234 567.125");
    EXPECT_EQ(FormatPattern(7, "0"), "7");
}

// The analysers' codes, names and mmHg factors, restated: a unit out of its place or a factor
// mistyped changes every stored alarm pressure the archive compares.
TEST(PressureUnit, CodesNamesAndFactorsAgree) {
    const struct {
        int code;
        const char* name;
        double mmHg;
    } units[] = {{1, "mmHg", 1.0},       {2, "cmH2O", 0.735559}, {3, "mBar", 0.750062}, {4, "kPa", 7.50062},
                 {5, "kg/cm2", 735.559}, {6, "inHg", 25.4},      {7, "inH2O", 1.86832}, {8, "PSI", 51.7149}};
    for (const auto& u : units) {
        SCOPED_TRACE(u.name);
        EXPECT_EQ(PressureUnitName(u.code), QLatin1String(u.name));
        EXPECT_EQ(PressureUnitCode(QLatin1String(u.name)), u.code);
        // Exact comparison: a factor rounded to 0.7356 for cmH2O would fail.
        EXPECT_EQ(MmHgPerUnit(u.code), u.mmHg);
        EXPECT_EQ(MmHgPerUnit(QLatin1String(u.name)), u.mmHg);
        // As an analyser or a file may write it.
        EXPECT_EQ(MmHgPerUnit(QStringLiteral(" %1 ").arg(QString::fromLatin1(u.name).toUpper())), u.mmHg);
    }
    // Codes outside 1 to 8 get an empty name and no factor, not a default unit.
    for (int code : {0, 9, -1}) {
        EXPECT_TRUE(PressureUnitName(code).isEmpty()) << code;
        EXPECT_FALSE(MmHgPerUnit(code)) << code;
    }
    // MmHgPerUnit is looser: it accepts " MMHG " above.
    EXPECT_EQ(PressureUnitCode(QStringLiteral("mmhg")), 0) << "a code is read from the exact name";
    EXPECT_FALSE(MmHgPerUnit(QStringLiteral("furlongs")));
    EXPECT_FALSE(MmHgPerUnit(QString()));
}
