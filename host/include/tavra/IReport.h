#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace tavra {

// Option flags of a report.
enum ReportOption : int {
    roPrintGraphs = 8,  // the flow result prints its graphs
};

// A font of the report: family, size in points, bold, italic. "Arial" prints as its metric twin
// Liberation Sans.
struct ReportTypeface {
    QString name = QStringLiteral("Arial");
    double size = 10;
    bool bold = false;
    bool italic = false;
};

// The report's drawing surface: free drawing on the current page in page twips (x to the right,
// y downward from the page's top left corner). Graphs are drawn through it.
class IReportDrawing {
public:
    virtual ~IReportDrawing() = default;

    // Fill of boxes: 0 solid, 1 none, 2 horizontal, 3 vertical, 4 and 5 diagonal lines, 6 cross,
    // 7 diagonal cross. Pens: DrawStyle 0 solid, 1 dashed, 2 dotted, 3 dash-dot, 4 dash-dot-dot,
    // 5 no line.
    virtual void SetFillStyle(int style) = 0;
    virtual void SetFillColor(const QColor& color) = 0;
    [[nodiscard]] virtual int DrawStyle() const = 0;
    virtual void SetDrawStyle(int style) = 0;
    // A box with its corners (x1, y1) and (x2, y2), filled as set; `rounding` rounds its corners
    // (twips, 0 square), `border` 0 draws its outline in the draw style, -1 none.
    virtual void Box(int x1, int y1, int x2, int y2, int rounding, int border) = 0;
    virtual void Line(int x1, int y1, int x2, int y2) = 0;
    // Text placed in the rectangle (x, y, width, height), its top at y, across the width as the
    // report's TextAlignment says, in the report's font turned by FontAngle about (x, y).
    // `wrap` -1 keeps the text on one line, 0 wraps it at the width; `color` is the text colour as
    // 0xRRGGBB (0 black); `overflow` 0 drops wrapped lines that would end below the rectangle,
    // -1 prints them all.
    virtual void PrintText(const QString& text, int x, int y, int width, int height, int wrap, int color,
                           int overflow) = 0;
    // Text angle in tenths of degrees, counter-clockwise (900: text running upwards).
    [[nodiscard]] virtual int FontAngle() const = 0;
    virtual void SetFontAngle(int tenths) = 0;
    [[nodiscard]] virtual int CurrentY() const = 0;
    virtual void SetCurrentY(int y) = 0;

    // The report's font and text alignment (0 left, 1 centred, 2 right) and the size of a text in
    // that font, in twips (its height counts its lines).
    [[nodiscard]] virtual ReportTypeface Font() const = 0;
    virtual void SetFont(const ReportTypeface& font) = 0;
    [[nodiscard]] virtual int TextAlignment() const = 0;
    virtual void SetTextAlignment(int alignment) = 0;
    [[nodiscard]] virtual int TextWidth(const QString& text) const = 0;
    [[nodiscard]] virtual int TextHeight(const QString& text) const = 0;
    // Left and right edge of a paragraph style on the page (-1: the selected style).
    [[nodiscard]] virtual int StyleLeft(int style) const = 0;
    [[nodiscard]] virtual int StyleRight(int style) const = 0;
};

// The host's report object as the plug-in sees it: a paged document laid out in twips (1/1440
// inch). Tables are passed as table text:
//   format   cells "|"-separated, ended by ";": each cell an alignment ("<" left, ">" right, "^"
//            centre) and a width in twips, with optional marks "+" and "!" before or after the width
//            ("<+560", "|>+2000", "|^+!1500", "!|<+560").
//   heading  one row of cell texts, printed bold-italic when wrapped in "{\i\b ...}"; repeated at
//            the top of each page the table continues on.
//   rows     rows of cell texts, each row's cells start with "|" and the row ends with ";". The text
//            before a row's first "|" is the first column (mostly an empty margin cell), each "|"
//            starts the next one; missing cells are empty, surplus ones join the last.
//   "!" marks the column that grows or shrinks so that the table fills the style's width (a table
//   never runs off the page: it is scaled down when that column cannot give enough); "+" keeps
//   the cell's text off its left and right edges.
// A text as one table cell shows it: the characters the table text gives a meaning (";" ends a row,
// "|" a cell, braces and "\\" mark faces) stand for themselves. Every text that did not come from
// the table's own markup goes through this, so a name such as "A; B" stays in its cell.
inline QString TableText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == u';' || c == u'|' || c == u'{' || c == u'}' || c == u'\\') out += u'\\';
        out += c;
    }
    return out;
}

class IReport {
public:
    virtual ~IReport() = default;

    // The text of a text reference in the report's language.
    [[nodiscard]] virtual QString GetText(const QString& module, const QString& reference,
                                          const QStringList& args = {}) const = 0;
    // Usable width of a paragraph style, in twips.
    [[nodiscard]] virtual int Width(int style) const = 0;
    virtual void SelectStyle(int style) = 0;
    // The two table preparation calls made before every table: grid lines (0 = none) and whether
    // a table that continues on a new page repeats its heading (1 = repeat).
    virtual void SetTableGrid(std::int16_t grid) = 0;
    virtual void SetTableHeadingRepeat(int repeat) = 0;
    // `flags1` above 1 keeps the rows together on one page in groups of that many (a group taller
    // than a page still breaks); `flags2` and `flags3` are not used.
    virtual void AddTable(const QString& format, const QString& heading, const QString& rows, int flags1,
                          int flags2, int flags3) = 0;
    [[nodiscard]] virtual int Options() const = 0;

    // Print position (twips from the top of the page) and the end of the printable area.
    [[nodiscard]] virtual int CurrentY() const = 0;
    virtual void SetCurrentY(int y) = 0;
    [[nodiscard]] virtual int PageBottom() const = 0;
    virtual void NewPage() = 0;

    // The host's own content: a heading line (level 1 title of a test, 2 a section) and a
    // paragraph of plain text, both in the selected style's margins.
    virtual void AddHeading(const QString& text, int level) = 0;
    virtual void AddParagraph(const QString& text) = 0;

    // The drawing surface, or none where the report cannot draw.
    [[nodiscard]] virtual IReportDrawing* Drawing() { return nullptr; }
};

}  // namespace tavra
