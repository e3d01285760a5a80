#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QRect>
#include <QScreen>
#include <QString>
#include <QWidget>

#include <cmath>

// Layout helpers shared by the plug-in's controls: their geometry is given in twips and their
// texts in the layout font.
namespace dravo::MControlLayout {

// Twips to pixels until the host's converter is in this tree: 15 twips per pixel at 96 dpi,
// scaled by the logical dpi of the widget's screen.
inline double LocalDpi(const QWidget* widget) {
    if (widget) return widget->logicalDpiX();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) return screen->logicalDotsPerInchX();
    return 96.0;
}
inline int Px(int twips, const QWidget* widget) {
    return static_cast<int>(std::lround(twips * LocalDpi(widget) / 1440.0));
}
inline int Twips(int pixels, const QWidget* widget) {
    return static_cast<int>(std::lround(pixels * 1440.0 / LocalDpi(widget)));
}

inline QRect TwipsRect(const QWidget* widget, int left, int top, int width, int height) {
    return {Px(left, widget), Px(top, widget), Px(width, widget), Px(height, widget)};
}

// The layout font (a metric-compatible stand-in for the design font) in points.
inline QFont LayoutFont(double points, bool bold) {
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// Sets a label's text in the layout font; a text too wide for the label at the design size (a
// long translation, a four-digit value) is set smaller rather than clipped.
// `room` narrows the space when another text shares the label's box.
inline void SetFittedText(QLabel* label, const QString& text, double points, bool bold = true,
                          int room = -1) {
    QFont font = LayoutFont(points, bold);
    if (room < 0) room = label->contentsRect().width() - 2 * label->margin();
    for (double size = points; size > 6.0; size -= 0.25) {
        font.setPointSizeF(size);
        if (QFontMetrics(font).horizontalAdvance(text) <= room) break;
    }
    label->setFont(font);
    label->setText(text);
}

// A label that keeps its design font size, so that every new text is fitted from that size.
inline void SetDesignFont(QLabel* label, double points, bool bold) {
    label->setProperty("designPoints", points);
    label->setFont(LayoutFont(points, bold));
}
// A value label is announced by its caption and the value it shows now ("Mean flow: 12.50").
inline void SpeakValue(QLabel* label) {
    const QString caption = label->property("spokenCaption").toString();
    if (caption.isEmpty()) return;
    const QString value = label->text().trimmed();
    label->setAccessibleName(value.isEmpty() ? caption : caption + QStringLiteral(": ") + value);
}
inline void SpeakAs(QLabel* label, const QString& caption) {
    label->setProperty("spokenCaption", caption);
    SpeakValue(label);
}
inline void SetText(QLabel* label, const QString& text, int room = -1) {
    const QVariant points = label->property("designPoints");
    if (!points.isValid()) {
        label->setText(text);
    } else {
        SetFittedText(label, text, points.toDouble(), label->font().bold(), room);
    }
    SpeakValue(label);
}

}  // namespace dravo::MControlLayout
