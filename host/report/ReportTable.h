#pragma once

// The table text the plug-in hands to the report, read into cells, and the word wrap of cell texts.
// Kept apart from the report's painting so that both can be checked without fonts or a PDF.

#include <QString>
#include <QVector>

#include <functional>

namespace tavra::reporttable {

enum class Align { Left, Right, Centre };

// One column of a table format such as "<+560|<2240|>+2280!|<+560;".
//   "<" ">" "^"  left, right, centre alignment of the cell text (left when none is given)
//   digits       the width in twips the plug-in asks for
//   "+"          the cell keeps its text off its left and right edges (inner padding)
//   "!"          the elastic column: it takes up the difference between the sum of the widths and
//                the usable width of the style, so that a table fills the line and never runs off it
// The marks may stand before or after the width; a "!" right before the next "|" still belongs to
// the cell it ends.
struct ColumnFormat {
    Align align = Align::Left;
    int width = 0;
    bool padded = false;
    bool elastic = false;
};

struct TableFormat {
    QVector<ColumnFormat> columns;
    // Index of the first column marked "!", -1 when none is.
    int elastic = -1;
    [[nodiscard]] int totalWidth() const;
};

// Reads a format text. Empty or unreadable cells (no width, unknown characters) are dropped; a
// format without any readable cell raises rpcBadTableFormat.
TableFormat ParseFormat(const QString& text);

// Column widths that fit `available` twips. The elastic column grows or shrinks by the difference,
// but not below kMinElasticWidth (nor below its own width when that is smaller); a table that is
// still too wide is scaled down as a whole. A table narrower than `available` without an elastic
// column keeps its widths.
inline constexpr int kMinElasticWidth = 720;
QVector<int> FitColumns(const TableFormat& format, int available);

// A piece of cell text in one face; "{\b ...}", "{\i ...}" and "{\i\b ...}" switch bold and italic
// on for what they enclose.
struct Run {
    QString text;
    bool bold = false;
    bool italic = false;
    friend bool operator==(const Run&, const Run&) = default;
};
using Cell = QVector<Run>;
using Row = QVector<Cell>;

// The runs of one cell text. "\{", "\}", "\\", "\|" and "\;" stand for the character itself; control words
// other than \b and \i are skipped.
Cell ParseCell(const QString& text);
QString PlainText(const Cell& cell);

// Rows of a heading or rows text: every row ends with ";", each "|" starts the next cell, so the
// text before a row's first "|" is the first column (usually the empty margin cell). A row gets
// exactly `columns` cells: missing ones are empty, the text of cells beyond the last column is
// added to the last one, separated by a space. "|" and ";" inside braces are text.
QVector<Row> ParseRows(const QString& text, int columns);

// Word wrap. `measure` gives the width of a text in a face, in twips.
using Measure = std::function<double(const QString& text, bool bold, bool italic)>;

struct Segment {
    QString text;
    bool bold = false;
    bool italic = false;
    double x = 0;  // from the start of the line
};
struct Line {
    QVector<Segment> segments;
    double width = 0;  // from the start of the line to the end of its last segment
};

// Breaks a cell into lines no wider than `width`: at spaces, at "\n", and inside a word that is
// wider than a whole line. The cell's leading spaces are kept as an indent of every line of it.
QVector<Line> Wrap(const Cell& cell, double width, const Measure& measure);

}  // namespace tavra::reporttable
