/*
 * Collects report content as drawing items on pages measured in twips, and paints them to a PDF at
 * the end. Two kinds of content share the pages: headings, paragraphs and tables flow down from
 * the print position and start new pages by themselves, while boxes, lines and placed text go
 * where the caller says and leave that position alone. Both add to the last page. Painting waits
 * until the content is complete, because each footer names the total number of pages. Text is
 * measured on a PDF device of the painter's resolution, so line breaks match the output.
 */
#include "tavra/Report.h"
#include "core/HostText.h"
#include "tavra/FileWrite.h"

#include <QLocale>
#include "tavra/HostDocument.h"
#include "tavra/Language.h"

#include "ReportDisplayList.h"
#include "ReportTable.h"

#include "tavra/Host.h"
#include "tavra/HostError.h"
#include "tavra/StoredTime.h"

#include <QBuffer>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace tavra {

namespace {

// Page geometry in twips, A4 portrait as Qt measures it.
constexpr int kPageWidth = 11900;
constexpr int kPageHeight = 16840;
constexpr int kMarginLeft = 1134;  // 2 cm
constexpr int kMarginRight = 1134;
constexpr int kContentWidth = kPageWidth - kMarginLeft - kMarginRight;  // 9632
constexpr int kHeaderTop = 794;                                         // 1.4 cm
constexpr int kContentTop = 1418;                                       // 2.5 cm
constexpr int kFooterRule = kPageHeight - 1134;                         // 2 cm above the bottom edge
// 15706 - 170 = 15536, which leaves 14118 twips of content height on a page.
constexpr int kPageBottom = kFooterRule - 170;
constexpr double kHeaderPointSize = 8;
constexpr double kThinPen = 10;  // half a point

// Tables: cell text is kept this far off the top and bottom of its row, and off the sides of a
// cell marked "+"; a table ends with a small gap.
constexpr int kCellPadX = 60;
// With grid lines even a cell without padding keeps its text off the lines.
constexpr int kGridInset = 25;
// Counts twice for each drawn piece of a row. RowHeight(), AddRow() and the room sum in AddTable()
// have to use it alike, or rows would run over the page bottom.
constexpr int kCellPadY = 30;
constexpr int kTableGap = 120;
// A heading needs room for itself and this many lines of what follows, or it moves to the next page.
constexpr int kLinesKeptWithHeading = 3;

struct Style {
    double pointSize;
    int leftIndent;
    int rightIndent;
};

// 0 is the body text (10 pt over the full width) and what an unknown style number falls back to;
// 7 and 10 are the two table styles of the plug-in's results: 8 pt over the full width, the size at
// which its longest labels ("      Interrogation time (dT):") fit the 2240 twips it gives them.
Style StyleFor(int number) {
    switch (number) {
        case 7:
        case 10:
            return {8, 0, 0};
        default:
            return {10, 0, 0};
    }
}

// Drawn lines of graphs: thin enough for a dense curve, thick enough to read.
constexpr double kDrawPen = 12;

// The layout fonts as the plug-in names them, and the installed faces with the same metrics.
QString FamilyFor(const QString& name) {
    // Names are compared trimmed and in lower case; one that matches nothing is returned exactly
    // as given.
    const QString n = name.trimmed().toLower();
    if (n.isEmpty() || n == QLatin1String("arial") || n == QLatin1String("helvetica") ||
        n == QLatin1String("ms sans serif"))
        return QStringLiteral("Liberation Sans");
    if (n == QLatin1String("times new roman") || n == QLatin1String("times"))
        return QStringLiteral("Liberation Serif");
    if (n == QLatin1String("courier new") || n == QLatin1String("courier"))
        return QStringLiteral("Liberation Mono");
    return name;
}

// 5 draws no line, and Line() leaves such lines out altogether. 0 and unknown numbers give a solid
// line.
Qt::PenStyle PenStyleFor(int drawStyle) {
    switch (drawStyle) {
        case 1:
            return Qt::DashLine;
        case 2:
            return Qt::DotLine;
        case 3:
            return Qt::DashDotLine;
        case 4:
            return Qt::DashDotDotLine;
        case 5:
            return Qt::NoPen;
        default:
            return Qt::SolidLine;
    }
}

// 1 and unknown numbers leave the shape unfilled; since 1 is the starting fill style, boxes are
// empty until a caller picks another.
Qt::BrushStyle BrushStyleFor(int fillStyle) {
    switch (fillStyle) {
        case 0:
            return Qt::SolidPattern;
        case 2:
            return Qt::HorPattern;
        case 3:
            return Qt::VerPattern;
        case 4:
            return Qt::FDiagPattern;
        case 5:
            return Qt::BDiagPattern;
        case 6:
            return Qt::CrossPattern;
        case 7:
            return Qt::DiagCrossPattern;
        default:
            return Qt::NoBrush;
    }
}
}  // namespace

struct Report::Impl {
    QString title;
    QString testDate;
    QString pump;  // "S/N …, asset no. …" of the pump under test
    QString stamp;  // printed under the header of every page
    int options = 0;
    int style = 0;
    bool grid = false;
    bool repeatHeading = false;
    // One page exists from the start, so pages.back() is valid before any content is added.
    std::vector<ReportPage> pages = std::vector<ReportPage>(1);
    int y = kContentTop;

    // Drawing state.
    ReportTypeface font;
    int alignment = 0;
    int fillStyle = 1;
    QColor fillColor = Qt::black;
    int drawStyle = 0;
    int fontAngle = 0;

    [[nodiscard]] ReportFont DrawingFont() const {
        ReportFont f;
        f.family = FamilyFor(font.name);
        f.pointSize = font.size > 0 ? font.size : 10;
        f.bold = font.bold;
        f.italic = font.italic;
        return f;
    }
    [[nodiscard]] ReportPen DrawingPen() const {
        ReportPen pen;
        pen.width = kDrawPen;
        pen.style = PenStyleFor(drawStyle);
        return pen;
    }

    // Metrics come from a PDF device of the same resolution as the one painted on, never from the screen.
    QBuffer metricBuffer;
    // Declared after the buffer it writes to, so that the buffer is built first and destroyed
    // last.
    QPdfWriter metricDevice{&metricBuffer};
    // A std::map keeps its entries in place, so references handed out by Metrics() survive later
    // additions.
    std::map<std::tuple<QString, double, bool, bool>, QFontMetricsF> metrics;

    // One device unit is then one twip, and font metrics can be added to page positions as they
    // are. This has to be set before the first metrics are made.
    Impl() { metricDevice.setResolution(1440); }

    const QFontMetricsF& Metrics(const ReportFont& font) {
        const auto key = std::make_tuple(font.family, font.pointSize, font.bold, font.italic);
        auto it = metrics.find(key);
        if (it == metrics.end()) it = metrics.emplace(key, QFontMetricsF(ToQFont(font), &metricDevice)).first;
        return it->second;
    }
    double TextWidth(const QString& text, const ReportFont& font) {
        return Metrics(font).horizontalAdvance(text);
    }
    // Rounded up to a whole twip, so the casts to int in the print position lose nothing.
    double LineHeight(const ReportFont& font) { return std::ceil(Metrics(font).lineSpacing()); }

    reporttable::Measure MeasureIn(const ReportFont& base) {
        // Holds a copy of the base font but a plain pointer to this Impl, so it must not outlive
        // the report.
        return [this, base](const QString& text, bool bold, bool italic) {
            ReportFont f = base;
            f.bold = bold;
            f.italic = italic;
            return TextWidth(text, f);
        };
    }

    [[nodiscard]] Style CurrentStyle() const { return StyleFor(style); }
    [[nodiscard]] ReportFont BodyFont() const {
        ReportFont f;
        f.pointSize = CurrentStyle().pointSize;
        return f;
    }
    [[nodiscard]] int Left() const { return kMarginLeft + CurrentStyle().leftIndent; }
    [[nodiscard]] int Width() const {
        const Style s = CurrentStyle();
        return kContentWidth - s.leftIndent - s.rightIndent;
    }

    void Add(ReportItem item) { pages.back().items.push_back(std::move(item)); }
    // Only the print position starts afresh; style, grid and drawing settings carry over.
    void NewPage() {
        pages.emplace_back();
        y = kContentTop;
    }
    // Starts a new page unless `height` still fits below the print position or the page is empty.
    void EnsureRoom(double height) {
        // An exact fit stays: at y = 15400 a height of 136 ends on 15536 and is kept, 137 moves
        // on. Without the second condition, content taller than a page would leave an empty page
        // before it.
        if (y + height > kPageBottom && y > kContentTop) NewPage();
    }

    // Adds the segments of one wrapped line, its start at `x`, its top at `top`.
    void AddLine(const reporttable::Line& line, double x, double top, const ReportFont& base) {
        const double baseline = top + Metrics(base).ascent();
        for (const reporttable::Segment& s : line.segments) {
            ReportText t;
            t.at = QPointF(x + s.x, baseline);
            t.text = s.text;
            t.font = base;
            t.font.bold = s.bold;
            t.font.italic = s.italic;
            Add(t);
        }
    }

    // Plain lines in the style's margins, each moved to the next page when it does not fit.
    void AddLines(const QVector<reporttable::Line>& lines, const ReportFont& font) {
        const double lh = LineHeight(font);
        for (const reporttable::Line& line : lines) {
            EnsureRoom(lh);
            AddLine(line, Left(), y, font);
            y += static_cast<int>(lh);
        }
    }

    [[nodiscard]] double PadX(const reporttable::ColumnFormat& column) const {
        // A padded column keeps its 60 twips with or without a grid; the 25 are for unpadded
        // columns with grid lines.
        return column.padded ? kCellPadX : grid ? kGridInset : 0;
    }

    // One wrapped cell. `left` counts from the sheet's edge, and `width` still includes the
    // padding.
    struct LaidCell {
        QVector<reporttable::Line> lines;
        double left = 0;
        double width = 0;
        reporttable::ColumnFormat format;
    };
    struct LaidRow {
        QVector<LaidCell> cells;
        // Starts at 1, so a row of empty cells keeps the height of one line.
        int lines = 1;
    };

    LaidRow LayOut(const reporttable::Row& row, const reporttable::TableFormat& format,
                   const QVector<int>& widths, const ReportFont& font) {
        LaidRow out;
        double x = Left();
        const auto measure = MeasureIn(font);
        for (int c = 0; c < widths.size(); ++c) {
            LaidCell cell;
            cell.left = x;
            cell.width = widths[c];
            cell.format = format.columns[c];
            const double pad = PadX(cell.format);
            // The floor of 1 keeps the wrap width positive: a 100-twip column padded by 60 on each
            // side would come to -20.
            cell.lines = reporttable::Wrap(row[c], std::max(cell.width - 2 * pad, 1.0), measure);
            out.lines = std::max(out.lines, static_cast<int>(cell.lines.size()));
            out.cells.push_back(cell);
            x += widths[c];
        }
        return out;
    }

    // Adds lines [first, first + count) of a row at the print position and moves below them.
    void AddRow(const LaidRow& row, int first, int count, const ReportFont& font) {
        const double lh = LineHeight(font);
        const double height = count * lh + 2 * kCellPadY;
        for (const LaidCell& cell : row.cells) {
            const double pad = PadX(cell.format);
            const double inner = cell.width - 2 * pad;
            // A cell with fewer lines than the row simply stops; its frame below still gets the
            // full height of the piece.
            for (int i = first; i < first + count && i < cell.lines.size(); ++i) {
                const reporttable::Line& line = cell.lines[i];
                double x = cell.left + pad;
                if (cell.format.align == reporttable::Align::Right) x += inner - line.width;
                if (cell.format.align == reporttable::Align::Centre) x += (inner - line.width) / 2;
                AddLine(line, x, y + kCellPadY + (i - first) * lh, font);
            }
            // A row split over pages gets a closed frame around each piece.
            if (grid) {
                ReportBox box;
                box.rect = QRectF(cell.left, y, cell.width, height);
                box.pen.width = kThinPen;
                Add(box);
            }
        }
        y += static_cast<int>(std::ceil(height));
    }
    // Has to equal what AddRow() moves down for a whole row: with lines of 184 twips, two lines
    // take 2 * 184 + 60 = 428.
    [[nodiscard]] int RowHeight(const LaidRow& row, const ReportFont& font) {
        return static_cast<int>(std::ceil(row.lines * LineHeight(font) + 2 * kCellPadY));
    }
};

Report::Report() : d_(std::make_unique<Impl>()) {}
// Defined where Impl is complete, which the unique_ptr needs to delete it.
Report::~Report() = default;

// Fills in what the page header shows. A missing serial or asset number is left out with its
// label, and `pump` stays empty when both are missing. Stamp and options are untouched.
void Report::Describe(const HostDocument& document) {
    SetTitle(document.title);
    SetTestDate(document.created);
    QStringList pump;
    if (!document.device.serialNo.isEmpty())
        pump << GetText(kSource, QStringLiteral("T9003::S/N %%1"), {document.device.serialNo});
    if (!document.device.assetNo.isEmpty())
        pump << GetText(kSource, QStringLiteral("T9004::asset no. %%1"), {document.device.assetNo});
    d_->pump = pump.join(QStringLiteral(", "));
}

void Report::SetTitle(const QString& title) {
    d_->title = title;
}
void Report::SetStamp(const QString& stamp) {
    d_->stamp = stamp;
}
void Report::SetTestDate(const QString& text) {
    // Turned into display form here, so a language change after this call no longer affects it;
    // the footer labels are looked up only at painting time.
    d_->testDate = DateText(text);
}

QString Report::DateText(const QString& stored) {
    return host().language().DateText(stored);
}
void Report::SetOptions(int options) {
    d_->options = options;
}
int Report::Options() const {
    return d_->options;
}
int Report::PageCount() const {
    return static_cast<int>(d_->pages.size());
}

QString Report::GetText(const QString& module, const QString& reference, const QStringList& args) const {
    return host().language().GetText(module, reference, args);
}

// Needs no selected style, so callers can work out columns beforehand; for style 7 it is 9632.
int Report::Width(int style) const {
    const Style s = StyleFor(style);
    return kContentWidth - s.leftIndent - s.rightIndent;
}
void Report::SelectStyle(int style) {
    d_->style = style;
}
void Report::SetTableGrid(std::int16_t grid) {
    d_->grid = grid != 0;
}
void Report::SetTableHeadingRepeat(int repeat) {
    d_->repeatHeading = repeat == 1;
}

int Report::CurrentY() const {
    return d_->y;
}
// Kept between the top of the content and the bottom of the sheet: content never covers the
// header, and a position past the page bottom sends the next content to a new page.
void Report::SetCurrentY(int y) {
    d_->y = std::clamp(y, kContentTop, kPageHeight);
}
int Report::PageBottom() const {
    return kPageBottom;
}
void Report::NewPage() {
    d_->NewPage();
}

// All cells are wrapped before the first is placed, because page breaks depend on the heights of
// the heading and of whole groups. Grid, heading repetition and style are those set at the time of
// the call.
void Report::AddTable(const QString& format, const QString& heading, const QString& rows, int flags1,
                      int /*flags2*/, int /*flags3*/) {
    Impl& d = *d_;
    const reporttable::TableFormat table = reporttable::ParseFormat(format);
    const QVector<int> widths = reporttable::FitColumns(table, d.Width());
    const int columns = static_cast<int>(widths.size());
    const ReportFont font = d.BodyFont();
    const double lh = d.LineHeight(font);

    QVector<Impl::LaidRow> head;
    int headHeight = 0;
    for (const reporttable::Row& r : reporttable::ParseRows(heading, columns)) {
        head.push_back(d.LayOut(r, table, widths, font));
        headHeight += d.RowHeight(head.back(), font);
    }
    QVector<Impl::LaidRow> body;
    for (const reporttable::Row& r : reporttable::ParseRows(rows, columns))
        body.push_back(d.LayOut(r, table, widths, font));

    auto addHeading = [&] {
        for (const Impl::LaidRow& h : head)
            d.AddRow(h, 0, h.lines, font);
    };
    // Rows kept together: a group that does not fit on what is left of the page starts the next
    // one, unless it is taller than a page anyway.
    const int group = std::max(flags1, 1);
    const auto groupHeight = [&](qsizetype first) {
        int h = 0;
        for (qsizetype i = first; i < std::min<qsizetype>(first + group, body.size()); ++i)
            h += d.RowHeight(body[i], font);
        return h;
    };
    // The heading stays with the first row (the first group).
    d.EnsureRoom(headHeight + (body.isEmpty() ? 0 : groupHeight(0)));
    addHeading();
    // The heading does not count as a row, so the check below never parts the first row from it.
    int rowsOnPage = 0;
    for (qsizetype index = 0; index < body.size(); ++index) {
        const Impl::LaidRow& row = body[index];
        const int rowHeight = d.RowHeight(row, font);
        int needed = rowHeight;
        // Room for a group is asked once, at its first row. With groups of 3, rows 0, 3 and 6 ask
        // for the whole group; the rows between ask for themselves.
        if (group > 1 && index % group == 0) {
            // A group taller than a page falls back to breaking between its rows.
            const int whole = groupHeight(index);
            if (whole <= kPageBottom - kContentTop - headHeight) needed = whole;
        }
        if (d.y + needed > kPageBottom && rowsOnPage > 0) {
            d.NewPage();
            if (d.repeatHeading) addHeading();
            rowsOnPage = 0;
        }
        // Only a row taller than a whole page is split, between its lines.
        int first = 0;
        while (first < row.lines) {
            // Whole lines that fit with both paddings: at y = 1418 and 184 twips a line, 14058 /
            // 184 gives 76, so without a repeated heading a row of 100 lines is split into 76 and
            // 24.
            const int room = static_cast<int>((kPageBottom - d.y - 2 * kCellPadY) / lh);
            // `room` can be zero or negative near the foot of a page; taking at least one line
            // keeps the loop moving. Inside the loop the upper bound is at least 1, as clamp
            // needs.
            const int count = std::clamp(room, 1, row.lines - first);
            d.AddRow(row, first, count, font);
            first += count;
            if (first < row.lines) {
                d.NewPage();
                if (d.repeatHeading) addHeading();
            }
        }
        ++rowsOnPage;
    }
    // May pass the page bottom; the next flowing content then starts a new page.
    d.y += kTableGap;
}

void Report::AddHeading(const QString& text, int level) {
    Impl& d = *d_;
    ReportFont font = d.BodyFont();
    font.bold = true;
    font.pointSize = level <= 1 ? 14 : level == 2 ? 11 : font.pointSize;
    const QVector<reporttable::Line> lines =
        reporttable::Wrap(reporttable::Cell{{text, true, false}}, d.Width(), d.MeasureIn(font));
    const double lh = d.LineHeight(font);
    const int before = d.y > kContentTop ? (level <= 1 ? 240 : 160) : 0;
    const double after = 80;
    // Never left alone at the foot of a page.
    d.EnsureRoom(before + lines.size() * lh + after + kLinesKeptWithHeading * d.LineHeight(d.BodyFont()));
    // Tested again because EnsureRoom() may have started a page, where the space above the heading
    // falls away.
    if (d.y > kContentTop) d.y += before;
    d.AddLines(lines, font);
    d.y += static_cast<int>(after);
}

void Report::AddParagraph(const QString& text) {
    Impl& d = *d_;
    const ReportFont font = d.BodyFont();
    d.AddLines(reporttable::Wrap(reporttable::Cell{{text, false, false}}, d.Width(), d.MeasureIn(font)),
               font);
    d.y += static_cast<int>(d.LineHeight(font) / 2);
}

std::size_t Report::ItemCount() const {
    std::size_t n = 0;
    for (const ReportPage& page : d_->pages)
        n += page.items.size();
    return n;
}

void Report::SetFillStyle(int style) {
    d_->fillStyle = style;
}
void Report::SetFillColor(const QColor& color) {
    d_->fillColor = color;
}
int Report::DrawStyle() const {
    return d_->drawStyle;
}
void Report::SetDrawStyle(int style) {
    d_->drawStyle = style;
}
int Report::FontAngle() const {
    return d_->fontAngle;
}
// Tenths of a degree, counter-clockwise: 900 makes text run up the page.
void Report::SetFontAngle(int tenths) {
    d_->fontAngle = tenths;
}
ReportTypeface Report::Font() const {
    return d_->font;
}
void Report::SetFont(const ReportTypeface& font) {
    d_->font = font;
}
int Report::TextAlignment() const {
    return d_->alignment;
}
void Report::SetTextAlignment(int alignment) {
    d_->alignment = alignment;
}
int Report::StyleLeft(int style) const {
    // A negative number stands for the selected style, here and in StyleRight().
    const Style s = StyleFor(style < 0 ? d_->style : style);
    return kMarginLeft + s.leftIndent;
}
int Report::StyleRight(int style) const {
    const Style s = StyleFor(style < 0 ? d_->style : style);
    return kPageWidth - kMarginRight - s.rightIndent;
}

// Measures the text unwrapped, in the drawing font and not the body font; a newline starts a new
// line and the widest one counts.
int Report::TextWidth(const QString& text) const {
    const ReportFont f = d_->DrawingFont();
    double widest = 0;
    for (const QString& line : text.split(u'\n'))
        widest = std::max(widest, d_->TextWidth(line, f));
    return static_cast<int>(std::ceil(widest));
}
int Report::TextHeight(const QString& text) const {
    // One more line than there are newlines: a text with one newline counts two lines, and an
    // empty text one.
    return static_cast<int>(text.count(u'\n') + 1) * static_cast<int>(d_->LineHeight(d_->DrawingFont()));
}

// The corners may come in either order. Room on the page is for the caller to see to, with
// PageBottom() and NewPage().
void Report::Box(int x1, int y1, int x2, int y2, int rounding, int border) {
    ReportBox box;
    box.rect = QRectF(QPointF(x1, y1), QPointF(x2, y2)).normalized();
    box.pen = d_->DrawingPen();
    if (border != 0) box.pen.width = 0;
    box.fill = d_->fillColor;
    box.fillStyle = BrushStyleFor(d_->fillStyle);
    box.rounding = std::max(rounding, 0);
    d_->Add(box);
}

void Report::Line(int x1, int y1, int x2, int y2) {
    if (d_->drawStyle == 5) return;
    d_->Add(ReportLine{QLineF(x1, y1, x2, y2), d_->DrawingPen()});
}

void Report::PrintText(const QString& text, int x, int y, int width, int height, int wrap, int color,
                       int overflow) {
    Impl& d = *d_;
    const ReportFont font = d.DrawingFont();
    QVector<reporttable::Line> lines;
    // Wrapping is switched on by 0. With another number, or without a positive width, lines break
    // only at newlines.
    if (wrap == 0 && width > 0) {
        lines =
            reporttable::Wrap(reporttable::Cell{{text, font.bold, font.italic}}, width, d.MeasureIn(font));
    } else {
        for (const QString& part : text.split(u'\n')) {
            reporttable::Line line;
            line.segments.push_back({part, font.bold, font.italic, 0});
            line.width = d.TextWidth(part, font);
            lines.push_back(line);
        }
    }
    const double lh = d.LineHeight(font);
    const double ascent = d.Metrics(font).ascent();
    // Local text coordinates (along the run, down from the top) turned onto the page.
    const double angle = d.fontAngle / 10.0;
    const double rad = angle * M_PI / 180.0;
    // Page y grows downwards, hence the minus. At 0 degrees run is (1, 0) and down is (0, 1); at
    // 90 they are (0, -1) and (1, 0), so the text climbs and further lines stand to its right.
    const QPointF run(std::cos(rad), -std::sin(rad));
    const QPointF down(std::sin(rad), std::cos(rad));
    // Red is in the high byte of the low 24 bits; anything above them is cut off.
    const QColor ink = QColor::fromRgb(static_cast<QRgb>(color) & 0xFFFFFFu);
    for (int i = 0; i < lines.size(); ++i) {
        // With lines of 200 and a height of 500, the third would end at 600 and is left out. The
        // first is drawn whatever the height.
        if (overflow == 0 && i > 0 && (i + 1) * lh > height) break;
        const reporttable::Line& line = lines[i];
        double lx = 0;
        // With a width of 0 the shift goes negative: centred text straddles x and right-set text
        // ends there.
        if (d.alignment == 1) lx = (width - line.width) / 2;
        if (d.alignment == 2) lx = width - line.width;
        for (const reporttable::Segment& s : line.segments) {
            ReportText t;
            t.at = QPointF(x, y) + run * (lx + s.x) + down * (i * lh + ascent);
            t.text = s.text;
            t.font = font;
            t.font.bold = s.bold;
            t.font.italic = s.italic;
            t.color = ink;
            t.angle = angle;
            d.Add(t);
        }
    }
}

void Report::Finish(const QString& pdfPath) {
    // The code after each call counts on not being reached, so RaiseError() has to leave by
    // throwing.
    auto fail = [&pdfPath](const QString& reason) {
        RaiseError(kSource, rpcWriteFailed, QStringLiteral("%1: %2").arg(pdfPath, reason), 4);
    };
    // QSaveFile writes beside the target, which stays as it was until the commit.
    QSaveFile file(pdfPath);
    if (!file.open(QIODevice::WriteOnly)) fail(file.errorString());
    if (!paint(file)) {
        file.cancelWriting();
        fail(QStringLiteral("the PDF could not be started"));
    }
    QString error;
    if (!CommitWhole(file, &error)) RaiseError(kSource, rpcWriteFailed, error, 4);
}

QByteArray Report::FinishInMemory() {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (!paint(buffer))
        RaiseError(kSource, rpcWriteFailed, QStringLiteral("the PDF could not be started"), 4);
    return buffer.data();
}

// Draws the stored pages without changing them. False means that the painter could not start.
bool Report::paint(QIODevice& file) {
    Impl& d = *d_;

    const int total = static_cast<int>(d.pages.size());
    const QString printed = DateText(StoredTimeNow());
    ReportFont small;
    small.pointSize = kHeaderPointSize;
    const QFontMetricsF& fm = d.Metrics(small);
    const QColor ink(0x30, 0x30, 0x30);
    auto text = [&](double x, double baseline, const QString& s, Qt::Alignment align) {
        ReportText t;
        t.at = QPointF(x, baseline);
        t.text = s;
        t.font = small;
        t.color = ink;
        t.align = align;
        return t;
    };
    ReportPen rule;
    rule.width = kThinPen;
    rule.color = ink;
    constexpr int right = kPageWidth - kMarginRight;
    // A long title gives way to the pump and the test date, which every page must name.
    const QString pumpAndDate = d.pump.isEmpty() ? d.testDate : d.pump + QStringLiteral(" · ") + d.testDate;
    // A pump and date text 4000 wide leaves 9632 - 4000 - 400 = 5232 for the title. Below zero the
    // room counts as none.
    const double titleRoom = kContentWidth - fm.horizontalAdvance(pumpAndDate) - 400;
    const QString title = fm.elidedText(d.title, Qt::ElideRight, std::max(titleRoom, 0.0));
    const QString program = QStringLiteral("tavra ") + QStringLiteral(TAVRA_VERSION);
    const double headerBaseline = kHeaderTop + fm.ascent();
    const double headerRule = kHeaderTop + std::ceil(fm.lineSpacing()) + 60;
    const double footerBaseline = kFooterRule + 60 + fm.ascent();

    {
        // The inner block destroys the writer before the method returns true, so the PDF is
        // complete by the time the caller commits or reads it.
        QPdfWriter writer(&file);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageOrientation(QPageLayout::Portrait);
        // No device margins, so positions count from the sheet's corner; the page margins are
        // already in them.
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        // Has to be that of metricDevice, or measured widths would not match the print.
        writer.setResolution(1440);
        writer.setTitle(d.title);
        writer.setCreator(QStringLiteral("tavra"));
        QPainter painter;
        if (!painter.begin(&writer)) return false;
        for (int i = 0; i < total; ++i) {
            // The writer opens with its first page; asking for one before page one would give a
            // blank sheet.
            if (i > 0) writer.newPage();
            // Built per page for the page number, and painted first, so page content lies over it.
            const std::vector<ReportItem> frame{
                text(kMarginLeft, headerBaseline, title, Qt::AlignLeft),
                text(right, headerBaseline, pumpAndDate, Qt::AlignRight),
                ReportLine{QLineF(kMarginLeft, headerRule, right, headerRule), rule},
                ReportLine{QLineF(kMarginLeft, kFooterRule, right, kFooterRule), rule},
                text(kMarginLeft, footerBaseline,
                     GetText(kSource, QStringLiteral("T9002::Printed %%1"), {printed}), Qt::AlignLeft),
                text(kPageWidth / 2, footerBaseline, program, Qt::AlignHCenter),
                text(right, footerBaseline,
                     GetText(kSource, QStringLiteral("T9001::Page %%1 of %%2"),
                             {QString::number(i + 1), QString::number(total)}),
                     Qt::AlignRight),
            };
            PaintItems(painter, frame);
            if (!d.stamp.isEmpty()) {
                ReportText t = text(kPageWidth / 2, headerRule + 60 + fm.ascent(), d.stamp, Qt::AlignHCenter);
                t.font.bold = true;
                t.color = QColor(0xb0, 0x1c, 0x1c);
                PaintItems(painter, {t});
            }
            PaintItems(painter, d.pages[static_cast<std::size_t>(i)].items);
        }
        painter.end();
    }
    return true;
}

// A gap does not stop the file: it is written, and the gaps are returned for the caller to tell.
// When writing fails, the error is raised and no list comes back. Options have to be set before
// Print(), which copies them to its trial report.
QStringList PrintToPdf(const HostDocument& document, const QString& path, const DocumentPdf& how) {
    Report report;
    report.Describe(document);
    report.SetOptions(how.graphs ? roPrintGraphs : 0);
    if (!how.stamp.isEmpty()) report.SetStamp(how.stamp);
    const QStringList gaps = document.Print(&report, how.standard, how.forDisplay);
    report.Finish(path);
    return gaps;
}

}  // namespace tavra
