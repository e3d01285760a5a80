/*
 * Turns stored layout values (colours, twips, point sizes) into Qt colours, rectangles and fonts,
 * and paints two small pictures in code. The label functions share a dynamic property,
 * "designPoints": SetDesignFont records the intended size there, and AutoSize starts from it on
 * each call, so repeated sizing never shrinks a caption step by step. Call SetDesignFont first;
 * without it AutoSize takes the label's present size as the intended one. MakeKeyboardPopup adds
 * key handling to an ordinary label from outside, through an event filter that the label owns.
 */
#include "MPanelUtils.h"

#include <QEvent>
#include <QKeyEvent>

#include "tavra/Twips.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QWidget>

#include <algorithm>

namespace dravo::MPanelUtils {

// The top bit decides the reading: 0x80000005 looks up its low byte, 0x05, in the palette, while
// 0x000000FF is plain red because red is the lowest byte. The palette is read at the call, so the
// returned colour does not follow a later palette change.
QColor OleColor(std::uint32_t colour) {
    if (colour & 0x80000000u) {
        const QPalette palette = QApplication::palette();
        switch (colour & 0xFFu) {
            case 0x05:  // window
                return palette.color(QPalette::Base);
            case 0x06:  // window frame
                return palette.color(QPalette::Shadow);
            case 0x07:  // menu text
            case 0x08:  // window text
                return palette.color(QPalette::Text);
            case 0x0C:  // application workspace
                return palette.color(QPalette::Dark);
            case 0x0D:  // highlight
                return palette.color(QPalette::Highlight);
            case 0x0E:  // highlighted text
                return palette.color(QPalette::HighlightedText);
            case 0x10:  // button shadow
                return palette.color(QPalette::Mid);
            case 0x11:  // grey text
                return palette.color(QPalette::Disabled, QPalette::Text);
            case 0x12:  // button text
                return palette.color(QPalette::ButtonText);
            default:  // button face and the rest of the system colours
                return palette.color(QPalette::Window);
        }
    }
    return QColor(static_cast<int>(colour & 0xFFu), static_cast<int>((colour >> 8) & 0xFFu),
                  static_cast<int>((colour >> 16) & 0xFFu));
}

QFont DesignFont(double points, bool bold) {
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

QPixmap DownArrowPicture() {
    QPixmap picture(9, 5);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    // Without a pen drawRect covers exactly its width and height; an outline would make the rows a
    // pixel wider and taller.
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    // Rows of 9, 7, 5, 3 and 1 pixels: a solid triangle pointing down.
    for (int row = 0; row < 5; ++row)
        painter.drawRect(row, row, 9 - 2 * row, 1);
    return picture;
}

// Arc angles count in sixteenths of a degree, anticlockwise from three o'clock. The arc starts at
// 100° and runs 300° to end at 40°, which leaves a 60° gap at the top for the arrow head.
QPixmap RefreshPicture() {
    QPixmap picture(13, 15);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0, 110, 0), 1.6));
    painter.setBrush(Qt::NoBrush);
    // An open circle with an arrow head at its upper end: "draw again".
    painter.drawArc(QRectF(1.5, 3.5, 10, 10), 100 * 16, 300 * 16);
    QPainterPath head;
    head.moveTo(6.5, 0.5);
    head.lineTo(10.5, 3.5);
    head.lineTo(6.5, 6.5);
    head.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 110, 0));
    painter.drawPath(head);
    return picture;
}

// Negative sizes become 0, but a negative left or top is kept as an offset.
QRect TwipsRect(const QWidget* widget, int left, int top, int width, int height) {
    return {tavra::TwipsToPixels(left, widget), tavra::TwipsToPixels(top, widget),
            std::max(0, tavra::TwipsToPixels(width, widget)),
            std::max(0, tavra::TwipsToPixels(height, widget))};
}

int Twips(const QWidget* widget, int pixels) {
    return tavra::PixelsToTwips(pixels, widget);
}

// The font must be sized in points: Qt reports -1 as the point size of a font set in pixels, which
// gives AutoSize nothing to start from.
void SetDesignFont(QLabel* label, const QFont& font) {
    label->setFont(font);
    label->setProperty("designPoints", font.pointSizeF());
}

// Shrinks in quarter points while the next size is still at least kSmallestPoints: a design size
// of 8 tries 7.75, 7.5, 7.25 and 7, then wraps. A `maxWidth` of 0 or less means no limit, so the
// caption keeps its design size on one line.
void AutoSize(QLabel* label, int maxWidth) {
    QVariant design = label->property("designPoints");
    if (!design.isValid()) {
        design = label->font().pointSizeF();
        label->setProperty("designPoints", design);
    }
    const QMargins margins = label->contentsMargins();
    const int extra = margins.left() + margins.right() + 2 * label->margin() + 1;
    QFont font = label->font();
    font.setPointSizeF(design.toDouble());
    // A long translation is first set a little smaller, then wrapped.
    while (maxWidth > 0 && font.pointSizeF() - 0.25 >= kSmallestPoints &&
           QFontMetrics(font).horizontalAdvance(label->text()) + extra > maxWidth)
        font.setPointSizeF(font.pointSizeF() - 0.25);
    if (label->font() != font) label->setFont(font);
    const QFontMetrics metrics(font);
    const int needed = metrics.horizontalAdvance(label->text()) + extra;
    if (maxWidth <= 0 || needed <= maxWidth) {
        label->setWordWrap(false);
        label->resize(needed, metrics.height() + margins.top() + margins.bottom() + 2 * label->margin());
        return;
    }
    // Word wrap goes on first, because heightForWidth counts wrapped lines only when it is set.
    label->setWordWrap(true);
    label->resize(maxWidth, label->heightForWidth(maxWidth));
}

// Both roles are set because labels draw with WindowText and entry fields with Text.
void SetTextColour(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

void SetBackColour(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    palette.setColor(QPalette::Base, colour);
    widget->setPalette(palette);
}

namespace {
// The picture is this filter's parent, so both are destroyed together.
class PopupKeys : public QObject {
public:
    PopupKeys(QLabel* picture, std::function<void()> open) : QObject(picture), open_(std::move(open)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The cast is unchecked: install this filter on a QLabel only.
        auto* picture = static_cast<QLabel*>(watched);
        switch (event->type()) {
            case QEvent::KeyPress: {
                const auto* key = static_cast<QKeyEvent*>(event);
                const bool opens = key->key() == Qt::Key_Space || key->key() == Qt::Key_Return ||
                                   key->key() == Qt::Key_Enter || key->key() == Qt::Key_F4 ||
                                   (key->key() == Qt::Key_Down && (key->modifiers() & Qt::AltModifier));
                if (opens) {
                    open_();
                    // Returning true consumes the key; other keys go on to the label.
                    return true;
                }
                break;
            }
            case QEvent::FocusIn:
                picture->setFrameStyle(QFrame::Box | QFrame::Plain);
                break;
            case QEvent::FocusOut:
                picture->setFrameStyle(QFrame::NoFrame);
                break;
            default:
                break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> open_;
};
}  // namespace

// Only keys call `open`, not mouse clicks. A second call adds another filter, which sees the keys
// first and consumes the opening ones, so the newest function wins.
void MakeKeyboardPopup(QLabel* picture, std::function<void()> open) {
    picture->setFocusPolicy(Qt::StrongFocus);
    picture->installEventFilter(new PopupKeys(picture, std::move(open)));
}

}  // namespace dravo::MPanelUtils
