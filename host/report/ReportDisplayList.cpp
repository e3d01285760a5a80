/*
 * Turns a page's drawing items into QPainter calls, in list order, so later items cover earlier
 * ones. The visitor has one overload per item kind, and a new kind will not compile without one.
 * The layout measures with the same ToQFont, which keeps measured and painted widths equal.
 */
#include "ReportDisplayList.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

namespace tavra {

namespace {
QPen ToQPen(const ReportPen& pen) {
    // Qt draws a pen of width 0 as a hairline, so "no outline" has to become NoPen.
    if (pen.width <= 0 || pen.style == Qt::NoPen) return Qt::NoPen;
    QPen out(pen.color);
    out.setWidthF(pen.width);
    out.setStyle(pen.style);
    // Square ends close the corners where grid lines meet.
    out.setCapStyle(Qt::SquareCap);
    out.setJoinStyle(Qt::MiterJoin);
    return out;
}

struct Painter {
    QPainter& p;

    void operator()(const ReportText& t) const {
        p.save();
        p.setFont(ToQFont(t.font));
        p.setPen(t.color);
        p.translate(t.at);
        // QPainter turns clockwise for positive angles, hence the minus. save and restore keep the
        // shift and turn from the next item.
        if (t.angle != 0) p.rotate(-t.angle);
        double dx = 0;
        if (t.align & (Qt::AlignRight | Qt::AlignHCenter)) {
            const double w = QFontMetricsF(p.font(), p.device()).horizontalAdvance(t.text);
            dx = (t.align & Qt::AlignRight) ? -w : -w / 2;
        }
        p.drawText(QPointF(dx, 0), t.text);
        p.restore();
    }
    void operator()(const ReportLine& l) const {
        p.setPen(ToQPen(l.pen));
        p.drawLine(l.line);
    }
    void operator()(const ReportBox& b) const {
        p.setPen(ToQPen(b.pen));
        p.setBrush(QBrush(b.fill, b.fillStyle));
        if (b.rounding > 0) {
            p.drawRoundedRect(b.rect, b.rounding, b.rounding);
        } else {
            p.drawRect(b.rect);
        }
        p.setBrush(Qt::NoBrush);
    }
};
}  // namespace

QFont ToQFont(const ReportFont& font) {
    QFont out(font.family);
    out.setPointSizeF(font.pointSize);
    out.setBold(font.bold);
    out.setItalic(font.italic);
    // Widths measured at layout time must be the widths painted: no hinting to the device grid.
    out.setHintingPreference(QFont::PreferNoHinting);
    return out;
}

void PaintItems(QPainter& painter, const std::vector<ReportItem>& items) {
    for (const ReportItem& item : items)
        std::visit(Painter{painter}, item);
}

}  // namespace tavra
