#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

namespace tavra {

// Option flags of a report.
enum ReportOption : int {
    roPrintGraphs = 8,  // the flow result prints its graphs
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
};

}  // namespace tavra
