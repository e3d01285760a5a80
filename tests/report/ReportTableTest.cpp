#include "HostErrorCode.h"
#include "ReportTable.h"

#include "tavra/Report.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace tavra;
using namespace tavra::reporttable;

namespace {
// The three formats the plug-in's result tables use.
const QString kConfigFormat = QStringLiteral("<+560|<2240|<+1120|<+2240|<+1120|>+2280!|<+560;");
const QString kLimitFormat = QStringLiteral("<+560|<2240|>+1000|^+1000|<+!1000|<+560;");
const QString kTrumpetFormat = QStringLiteral("<+560|<2240|>+800|>+800|>+800|^+!800|<+560;");

// "<+560" style shorthand of an expected column, to keep the cases readable.
QString Describe(const ColumnFormat& c) {
    const char* align = c.align == Align::Left ? "<" : c.align == Align::Right ? ">" : "^";
    return QString::fromLatin1(align) + (c.padded ? "+" : "") + (c.elastic ? "!" : "") +
           QString::number(c.width);
}
QStringList Describe(const TableFormat& f) {
    QStringList out;
    for (const ColumnFormat& c : f.columns)
        out << Describe(c);
    return out;
}

QStringList Texts(const Row& row) {
    QStringList out;
    for (const Cell& c : row)
        out << PlainText(c);
    return out;
}
}  // namespace

TEST(ReportTableFormat, ReadsAlignmentsWidthsAndMarksWhereverTheyStand) {
    struct Case {
        QString format;
        QStringList columns;
        int elastic;
    };
    const Case cases[] = {
        {kConfigFormat, {"<+560", "<2240", "<+1120", "<+2240", "<+1120", ">+!2280", "<+560"}, 5},
        {kLimitFormat, {"<+560", "<2240", ">+1000", "^+1000", "<+!1000", "<+560"}, 4},
        {kTrumpetFormat, {"<+560", "<2240", ">+800", ">+800", ">+800", "^+!800", "<+560"}, 5},
        // Marks before the alignment, "!" right before "|", no alignment at all, no final ";".
        {"+!>700|<300!|450", {">+!700", "<!300", "<450"}, 0},
        // Empty and unreadable cells are dropped; what follows ";" is not part of the format.
        {"<560||x|<7 00|<+700|;>999", {"<560", "<+700"}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format.toStdString());
        const TableFormat f = ParseFormat(c.format);
        EXPECT_EQ(Describe(f), c.columns);
        EXPECT_EQ(f.elastic, c.elastic);
    }
}

TEST(ReportTableFormat, AFormatWithoutAReadableCellIsRefused) {
    for (const QString& bad :
         {QString(), QStringLiteral(";"), QStringLiteral("<+|>!;"), QStringLiteral("abc|def;"),
          QStringLiteral("<0|>0;"), QStringLiteral("<99999999999;")}) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_EQ(HostErrorCode([&] { (void)ParseFormat(bad); }), rpcBadTableFormat);
    }
}

TEST(ReportTableFormat, ColumnsFitTheUsableWidth) {
    struct Case {
        QString format;
        int available;
        QVector<int> widths;
    };
    const Case cases[] = {
        // Wider than the line by 488: the elastic column gives it up.
        {kConfigFormat, 9632, {560, 2240, 1120, 2240, 1120, 1792, 560}},
        // Narrower: the elastic column takes up the rest.
        {kLimitFormat, 9632, {560, 2240, 1000, 1000, 4272, 560}},
        // No elastic column: a narrow table keeps its widths, a wide one is scaled down.
        {"<1000|<2000;", 9632, {1000, 2000}},
        {"<3000|>3000|<3000|>3000;", 9000, {2250, 2250, 2250, 2250}},
        // The elastic column stops at its minimum; the rest is scaled, the rounding goes to it.
        {"<4000|<+!1000|>5000;", 6000, {2469, 445, 3086}},
        // An elastic column narrower than the minimum does not shrink at all before scaling.
        {"<6000|<!500|>6000;", 6000, {2880, 240, 2880}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format.toStdString());
        const QVector<int> widths = FitColumns(ParseFormat(c.format), c.available);
        EXPECT_EQ(widths, c.widths);
        EXPECT_LE(std::accumulate(widths.begin(), widths.end(), 0), c.available);
    }
}

TEST(ReportTableRows, EachBarStartsTheNextColumn) {
    const auto rows = ParseRows(
        "|      Pump flow rate:|10.00 ml/h|      Test time:|01:00:00;"
        "|      Back pressure:|0 mmHg|      Delay time:|00:00:10;"
        "|||      Interrogation time (dT):|00:00:30;",
        7);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(Texts(rows[0]), QStringList({"", "      Pump flow rate:", "10.00 ml/h",
                                           "      Test time:", "01:00:00", "", ""}));
    EXPECT_EQ(Texts(rows[1]),
              QStringList({"", "      Back pressure:", "0 mmHg", "      Delay time:", "00:00:10", "", ""}));
    // The label lands in the second label column (2240 wide), the time beside it.
    EXPECT_EQ(Texts(rows[2]),
              QStringList({"", "", "", "      Interrogation time (dT):", "00:00:30", "", ""}));
}

TEST(ReportTableRows, RowsOfAnyLengthFitTheFormat) {
    struct Case {
        QString text;
        int columns;
        QList<QStringList> rows;
    };
    const Case cases[] = {
        {"|a|b;|c;", 3, {{"", "a", "b"}, {"", "c", ""}}},
        // Cells beyond the last column go into the last one.
        {"|a|b|c|d;", 3, {{"", "a", "b c d"}}},
        // Line breaks between rows, a last row without ";", an empty row, nothing after the last ";".
        {"|a;\r\n|b;\n;\n|c", 2, {{"", "a"}, {"", "b"}, {"", ""}, {"", "c"}}},
        {"|a;\n", 2, {{"", "a"}}},
        // Bars and semicolons inside braces or escaped are text.
        {"|{\\b a|b;c}|x\\;y;", 3, {{"", "a|b;c", "x;y"}}},
        {"", 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const auto rows = ParseRows(c.text, c.columns);
        QList<QStringList> texts;
        for (const Row& r : rows)
            texts << Texts(r);
        EXPECT_EQ(texts, c.rows);
    }
}

TEST(ReportTableCells, BracesSwitchBoldAndItalicForWhatTheyEnclose) {
    struct Case {
        QString text;
        Cell runs;
    };
    const Case cases[] = {
        {"{\\i\\b Configuration:}", {{"Configuration:", true, true}}},
        {"{\\b\\i x}", {{"x", true, true}}},
        {"Rate {\\b 10.00} ml/h", {{"Rate ", false, false}, {"10.00", true, false}, {" ml/h", false, false}}},
        {"{\\i a {\\b b} c}d",
         {{"a ", false, true}, {"b", true, true}, {" c", false, true}, {"d", false, false}}},
        {"{\\b on \\b0 off}", {{"on ", true, false}, {"off", false, false}}},
        // Escaped braces and backslash, an unknown control word, a stray closing brace.
        {"\\{x\\} \\\\ {\\ul y}}z", {{"{x} \\ yz", false, false}}},
        {"      Pump flow rate:", {{"      Pump flow rate:", false, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(ParseCell(c.text), c.runs);
    }
}

namespace {
// Every character 100 twips wide, bold ones 120: widths that can be worked out by hand.
double FakeWidth(const QString& text, bool bold, bool /*italic*/) {
    return text.size() * (bold ? 120.0 : 100.0);
}

QStringList LineTexts(const QVector<Line>& lines) {
    QStringList out;
    for (const Line& l : lines) {
        QString s;
        for (const Segment& seg : l.segments)
            s += seg.text;
        out << s;
    }
    return out;
}
}  // namespace

TEST(ReportTableWrap, BreaksAtSpacesLineBreaksAndInsideOverlongWords) {
    struct Case {
        QString text;
        double width;
        QStringList lines;
    };
    const Case cases[] = {
        {"alpha beta gamma", 1000, {"alpha beta", "gamma"}},
        {"alpha beta gamma", 2000, {"alpha beta gamma"}},
        {"abcdefghij", 400, {"abcd", "efgh", "ij"}},
        {"ab abcdefghij", 400, {"ab", "abcd", "efgh", "ij"}},
        {"one\ntwo three\n\nfour", 2000, {"one", "two three", "", "four"}},
        // Spaces at a break are dropped; inner runs of spaces are kept.
        {"a  b      c", 400, {"a  b", "c"}},
        // A word running across a change of face stays one word.
        {"x {\\b 10}ml", 500, {"x", "10ml"}},
        {"", 1000, {}},
        {"   ", 1000, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const QVector<Line> lines = Wrap(ParseCell(c.text), c.width, FakeWidth);
        EXPECT_EQ(LineTexts(lines), c.lines);
        for (const Line& l : lines)
            EXPECT_LE(l.width, c.width);
    }
}

TEST(ReportTableWrap, LeadingSpacesIndentEveryLineAndFacesKeepTheirPlaces) {
    const QVector<Line> lines = Wrap(ParseCell("   one two {\\b six}"), 800, FakeWidth);
    ASSERT_EQ(LineTexts(lines), QStringList({"one", "two", "six"}));
    for (const Line& l : lines)
        EXPECT_EQ(l.segments.front().x, 300);
    EXPECT_TRUE(lines[2].segments.front().bold);
    EXPECT_EQ(lines[2].width, 300 + 360);

    const QVector<Line> mixed = Wrap(ParseCell("ab {\\b cd}ef"), 2000, FakeWidth);
    ASSERT_EQ(mixed.size(), 1);
    ASSERT_EQ(mixed[0].segments.size(), 3);
    EXPECT_EQ(mixed[0].segments[1].text, "cd");
    EXPECT_EQ(mixed[0].segments[1].x, 300);
    EXPECT_EQ(mixed[0].segments[2].x, 540);
    EXPECT_EQ(mixed[0].width, 740);
}
