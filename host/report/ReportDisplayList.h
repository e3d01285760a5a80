#pragma once

// What one report page shows, kept as a list of drawing items in twips from the page's top left
// corner. Layout fills the lists; the PDF is painted from them only when the document is finished,
// when the page count that every footer shows is known.

#include <QColor>
#include <QLineF>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <variant>
#include <vector>

class QFont;
class QPainter;

namespace tavra {

struct ReportFont {
    QString family = QStringLiteral("Liberation Sans");
    double pointSize = 10;
    bool bold = false;
    bool italic = false;
    friend bool operator==(const ReportFont&, const ReportFont&) = default;
};
QFont ToQFont(const ReportFont& font);

// A pen width of 0 draws no outline.
struct ReportPen {
    double width = 10;
    QColor color = Qt::black;
    Qt::PenStyle style = Qt::SolidLine;
};

// A run of text on one line. `at` is the anchor on the baseline: the start, end or middle of the
// text as `align` says; `angle` turns the text counter-clockwise about it, in degrees.
struct ReportText {
    QPointF at;
    QString text;
    ReportFont font;
    QColor color = Qt::black;
    Qt::Alignment align = Qt::AlignLeft;
    double angle = 0;
};

struct ReportLine {
    QLineF line;
    ReportPen pen;
};

struct ReportBox {
    QRectF rect;
    ReportPen pen;
    QColor fill = Qt::white;
    Qt::BrushStyle fillStyle = Qt::NoBrush;
    double rounding = 0;  // corner radius
};

using ReportItem = std::variant<ReportText, ReportLine, ReportBox>;

struct ReportPage {
    std::vector<ReportItem> items;
};

// Paints the items in order on a painter whose unit is one twip.
void PaintItems(QPainter& painter, const std::vector<ReportItem>& items);

}  // namespace tavra
