/*
 * Reads the text form of tables and breaks cell text into lines. A format string becomes columns,
 * whose widths are fitted to the space at hand; row text is cut into cells, cells into runs of
 * bold and italic, and Wrap turns the runs into positioned lines. Fonts stay outside: Wrap asks
 * the measure passed in for widths. Rows have to be parsed with the column count of the format, so
 * that cells and widths pair up.
 */
#include "ReportTable.h"
#include "core/HostText.h"

#include "tavra/HostError.h"
#include "tavra/Report.h"

#include <QStringList>

#include <algorithm>
#include <numeric>
#include <tuple>

namespace tavra::reporttable {

namespace {

// Wider than any page: a width beyond it is a typing error, not a column.
constexpr int kMaxColumnWidth = 1000000;

// Takes signs and one number in any order: "+>2240" is padded, right-aligned and 2240 wide. Of
// several alignment signs the last counts. A missing or zero width, a second number as in "22 40"
// or an unknown character gives false, and `column` may then be partly filled.
bool ParseColumn(const QString& token, ColumnFormat& column) {
    bool haveWidth = false;
    bool widthDone = false;
    qint64 width = 0;
    for (const QChar ch : token) {
        if (ch.isDigit()) {
            if (widthDone) return false;  // two numbers in one cell
            haveWidth = true;
            width = width * 10 + ch.digitValue();
            // Checked after each digit, so a long run of digits is rejected before it can
            // overflow.
            if (width > kMaxColumnWidth) return false;
            continue;
        }
        if (haveWidth) widthDone = true;
        switch (ch.unicode()) {
            case u'<':
                column.align = Align::Left;
                break;
            case u'>':
                column.align = Align::Right;
                break;
            case u'^':
                column.align = Align::Centre;
                break;
            case u'+':
                column.padded = true;
                break;
            case u'!':
                column.elastic = true;
                break;
            case u' ':
            case u'\t':
            case u'\r':
            case u'\n':
                break;
            default:
                return false;
        }
    }
    column.width = static_cast<int>(width);
    return haveWidth && width > 0;
}

QString Shorten(const QString& text) {
    return text.size() > 80 ? text.left(77) + QStringLiteral("...") : text;
}
}  // namespace

int TableFormat::totalWidth() const {
    return std::accumulate(columns.begin(), columns.end(), 0,
                           [](int sum, const ColumnFormat& c) { return sum + c.width; });
}

TableFormat ParseFormat(const QString& text) {
    // Text from the first ';' on is ignored. Tokens that are no column are skipped, so
    // "2000||3000" gives two columns and a trailing '|' adds none.
    const qsizetype end = text.indexOf(u';');
    const QString body = end >= 0 ? text.left(end) : text;
    TableFormat format;
    for (const QString& token : body.split(u'|')) {
        ColumnFormat column;
        if (!ParseColumn(token, column)) continue;
        // size() is the index this column gets from the push below. The first '!' wins; later ones
        // are treated as fixed columns.
        if (column.elastic && format.elastic < 0) format.elastic = static_cast<int>(format.columns.size());
        format.columns.push_back(column);
    }
    if (format.columns.isEmpty())
        RaiseError(kSource, rpcBadTableFormat, QStringLiteral("table format '%1'").arg(Shorten(text)), 4);
    return format;
}

QVector<int> FitColumns(const TableFormat& format, int available) {
    QVector<int> widths;
    widths.reserve(format.columns.size());
    for (const ColumnFormat& c : format.columns)
        widths.push_back(c.width);
    if (widths.isEmpty() || available <= 0) return widths;
    auto total = [&widths] { return std::accumulate(widths.begin(), widths.end(), qint64{0}); };

    if (format.elastic >= 0 && total() != available) {
        int& elastic = widths[format.elastic];
        const qint64 lowest = std::min(elastic, kMinElasticWidth);
        // With widths 2000, 3000! and 1000 and 9632 available, the elastic column takes the
        // missing 3632 and becomes 6632. When shrinking it stops at kMinElasticWidth, or at its
        // own width if that is smaller already.
        elastic = static_cast<int>(std::max(lowest, elastic + (available - total())));
    }
    const qint64 sum = total();
    if (sum > available) {
        // Still too wide, so the columns shrink in proportion: three of 6000 in 9632 become 3210
        // each, and the 2 left over make the last one 3212. The 64-bit product is needed because a
        // width can reach 1000000. A table that is too narrow and has no elastic column keeps its
        // widths.
        for (int& w : widths)
            w = static_cast<int>(w * qint64{available} / sum);
        // What the rounding down left over goes to the elastic column, else to the last one.
        const int target = format.elastic >= 0 ? format.elastic : static_cast<int>(widths.size()) - 1;
        widths[target] += static_cast<int>(available - total());
    }
    return widths;
}

// Turns the markup of a cell into runs. In "a{\b c}d" the brace saves the plain state, "\b "
// switches bold on and the closing brace restores it, giving "a", bold "c" and "d". Text gathered
// so far must be flushed before a state change, or it would take on the new format.
Cell ParseCell(const QString& text) {
    Cell out;
    QString current;
    bool bold = false;
    bool italic = false;
    QVector<std::pair<bool, bool>> groups;
    auto flush = [&] {
        if (current.isEmpty()) return;
        if (!out.isEmpty() && out.back().bold == bold && out.back().italic == italic) {
            out.back().text += current;
        } else {
            out.push_back(Run{current, bold, italic});
        }
        current.clear();
    };
    const qsizetype n = text.size();
    for (qsizetype k = 0; k < n;) {
        const QChar ch = text[k];
        if (ch == u'{') {
            flush();
            groups.push_back({bold, italic});
            ++k;
        } else if (ch == u'}') {
            flush();
            // A '}' without a partner is dropped and leaves the format as it is.
            if (!groups.isEmpty()) {
                std::tie(bold, italic) = groups.back();
                groups.pop_back();
            }
            ++k;
        } else if (ch == u'\\' && k + 1 < n && QStringView(u"{}\\|;").contains(text[k + 1])) {
            // Takes the escaped character together with its backslash, so it cannot open or close
            // a group.
            current += text[k + 1];
            k += 2;
        } else if (ch == u'\\' && k + 1 < n && text[k + 1].isLetter()) {
            qsizetype j = k + 1;
            while (j < n && text[j].isLetter())
                ++j;
            const QString word = text.mid(k + 1, j - k - 1);
            const qsizetype paramStart = j;
            if (j < n && text[j] == u'-') ++j;
            while (j < n && text[j].isDigit())
                ++j;
            // A control word without a number means on: "\b" sets bold and "\b0" clears it. Words
            // other than b and i are dropped along with their number.
            const bool on = text.mid(paramStart, j - paramStart) != QStringLiteral("0");
            if (j < n && text[j] == u' ') ++j;  // the space that ends a control word is not text
            if (word == QStringLiteral("b") || word == QStringLiteral("i")) {
                flush();
                (word == QStringLiteral("b") ? bold : italic) = on;
            }
            k = j;
        } else {
            current += ch;
            ++k;
        }
    }
    flush();
    return out;
}

QString PlainText(const Cell& cell) {
    QString text;
    for (const Run& r : cell)
        text += r.text;
    return text;
}

// Splits at ';' into rows and at '|' into cells, but not inside braces or after a backslash. The
// result has exactly `columns` cells in each row, at least one, which the layout relies on when
// indexing. A lone ";" gives a row of empty cells.
QVector<Row> ParseRows(const QString& text, int columns) {
    columns = std::max(columns, 1);
    QVector<Row> rows;
    QStringList cells;
    QString current;
    int depth = 0;
    auto finishRow = [&] {
        cells.push_back(current);
        current.clear();
        // Line breaks between rows are layout of the text, not content of the first cell.
        while (!cells[0].isEmpty() && (cells[0][0] == u'\r' || cells[0][0] == u'\n'))
            cells[0].remove(0, 1);
        // Surplus cells are joined to the last column: "a|b|c" for two columns becomes "a" and "b
        // c". Missing cells are filled with empty ones below.
        while (cells.size() > columns)
            cells[columns - 1] += u' ' + cells.takeAt(columns);
        Row row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c)
            row.push_back(c < cells.size() ? ParseCell(cells[c]) : Cell{});
        rows.push_back(row);
        cells.clear();
    };
    const qsizetype n = text.size();
    for (qsizetype k = 0; k < n; ++k) {
        const QChar ch = text[k];
        // Both characters are copied unchanged, because ParseCell decodes the escape later; here
        // the pair just must not act as a separator or brace.
        if (ch == u'\\' && k + 1 < n) {
            current += ch;
            current += text[++k];
        } else if (ch == u'{') {
            ++depth;
            current += ch;
        } else if (ch == u'}') {
            // Held at 0, as a stray '}' would otherwise make depth negative and the separators
            // after it would be read as text.
            depth = std::max(depth - 1, 0);
            current += ch;
        } else if (depth == 0 && ch == u'|') {
            cells.push_back(current);
            current.clear();
        } else if (depth == 0 && ch == u';') {
            finishRow();
        } else {
            current += ch;
        }
    }
    // The last row needs no ';', and blank text after the last ';' does not make a row.
    if (!cells.isEmpty() || !current.trimmed().isEmpty()) finishRow();
    return rows;
}

namespace {
// pieces can hold several runs, so a word whose format changes in the middle is still wrapped as
// one.
struct Word {
    Cell gap;  // the spaces before it
    Cell pieces;
    bool lineBreak = false;  // a "\n", not a word
};

void Append(Cell& cell, QChar ch, const Run& style) {
    if (!cell.isEmpty() && cell.back().bold == style.bold && cell.back().italic == style.italic) {
        cell.back().text += ch;
    } else {
        cell.push_back(Run{QString(ch), style.bold, style.italic});
    }
}
}  // namespace

// First cuts the runs into words with the spaces before them, then fills lines word by word.
// Segment positions and line widths count from the left edge of the text area, indent included. A
// cell that is empty or holds just spaces gives no lines.
QVector<Line> Wrap(const Cell& cell, double width, const Measure& measure) {
    // The leading spaces of the cell become its indent.
    Cell indentRuns;
    QVector<Word> words;
    Word word;
    bool leading = true;
    auto endWord = [&] {
        if (!word.pieces.isEmpty()) {
            words.push_back(word);
            word = Word{};
        }
    };
    for (const Run& run : cell) {
        for (const QChar ch : run.text) {
            if (ch == u'\r') continue;
            if (ch == u'\n') {
                endWord();
                word.gap.clear();
                words.push_back(Word{{}, {}, true});
                leading = false;
            } else if (ch == u' ' || ch == u'\t') {
                // A tab counts as one space. Spaces at the end of the cell stay in a word without
                // pieces, which endWord does not add, so they vanish.
                endWord();
                Append(leading ? indentRuns : word.gap, u' ', run);
            } else {
                leading = false;
                Append(word.pieces, ch, run);
            }
        }
    }
    endWord();

    auto widthOf = [&measure](const Cell& runs) {
        double w = 0;
        for (const Run& r : runs)
            w += measure(r.text, r.bold, r.italic);
        return w;
    };
    // Applies to wrapped lines as well as the first. The limit of half the width leaves room for
    // text behind a deep indent.
    const double indent = std::min(widthOf(indentRuns), width / 2);

    QVector<Line> lines;
    Line line;
    double x = indent;
    bool started = false;  // whether the current line has been begun (a "\n" begins an empty one)
    auto newLine = [&] {
        line.width = line.segments.isEmpty() ? 0 : x;
        lines.push_back(line);
        line = Line{};
        x = indent;
        started = false;
    };
    auto place = [&](const QString& text, bool bold, bool italic, double w) {
        if (text.isEmpty()) return;
        if (!line.segments.isEmpty() && line.segments.back().bold == bold &&
            line.segments.back().italic == italic) {
            line.segments.back().text += text;
        } else {
            line.segments.push_back(Segment{text, bold, italic, x});
        }
        x += w;
        started = true;
    };

    for (const Word& w : words) {
        if (w.lineBreak) {
            newLine();
            // Marks the line after a break as begun even if no text follows: "a\n" gives "a" and
            // an empty line, "a\n\nb" gives three lines.
            started = true;
            continue;
        }
        const double wordWidth = widthOf(w.pieces);
        double gapWidth = line.segments.isEmpty() ? 0 : widthOf(w.gap);
        // With a width of 1000, x at 700, a gap of 50 and a word of 300, the sum of 1050 moves the
        // word to a new line. Its gap is dropped there, so wrapped lines start at the indent.
        if (!line.segments.isEmpty() && x + gapWidth + wordWidth > width) {
            newLine();
            gapWidth = 0;
        }
        if (!line.segments.isEmpty()) {
            for (const Run& g : w.gap)
                place(g.text, g.bold, g.italic, measure(g.text, g.bold, g.italic));
        }
        if (x + wordWidth <= width) {
            for (const Run& p : w.pieces)
                place(p.text, p.bold, p.italic, measure(p.text, p.bold, p.italic));
            continue;
        }
        // A word wider than a whole line is broken between characters (a surrogate pair stays whole).
        for (const Run& p : w.pieces) {
            QString chunk;
            double chunkWidth = 0;
            for (qsizetype k = 0; k < p.text.size(); ++k) {
                QString unit(p.text[k]);
                if (p.text[k].isHighSurrogate() && k + 1 < p.text.size()) unit += p.text[++k];
                const double unitWidth = measure(unit, p.bold, p.italic);
                // The second condition lets a line take at least one character even when that is
                // wider than the line; without it the loop would add empty lines. The rest of the
                // word stays on the current line, where following words can join it.
                if (x + chunkWidth + unitWidth > width && (!chunk.isEmpty() || !line.segments.isEmpty())) {
                    place(chunk, p.bold, p.italic, chunkWidth);
                    newLine();
                    chunk.clear();
                    chunkWidth = 0;
                }
                chunk += unit;
                chunkWidth += unitWidth;
            }
            place(chunk, p.bold, p.italic, chunkWidth);
        }
    }
    if (started || !line.segments.isEmpty()) newLine();
    return lines;
}

}  // namespace tavra::reporttable
