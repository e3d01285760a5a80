/*
 * Runs a row or column of five tool buttons from two pieces of state: the automatic flag, which
 * UpdatePictures turns into icons, and the enabled flags, which LineUp turns into positions and
 * the bar's fixed size. Mouse, keyboard and the public Click all end in Clicked, which flips the
 * mode for the middle button and then raises ScaleAction. A derived class supplies the orientation
 * and the tool tips.
 */
#include "XGraphScale.h"

#include "MGraphUtils.h"
#include "tavra/Host.h"
#include "tavra/Twips.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace dravo {

namespace {

// Side of one button and the room the bar keeps around its buttons.
constexpr int kButtonSide = 270;
constexpr int kBarExtra = 30;

// The colour tells the mode on every button, not just on the toggle: green for automatic, amber
// for manual.
const QColor kAutoGlyph(120, 220, 120);
const QColor kManualGlyph(255, 190, 80);

enum class Glyph { ZoomIn, Back, Toggle, Forward, ZoomOut };

// The buttons' pictures: drawn here, so that they scale with the screen and follow the state.
QIcon Picture(Glyph glyph, Qt::Orientation orientation, bool automatic, int side) {
    const qreal ratio = 2;
    // The pixmap has twice the pixels in each direction, but its device pixel ratio lets the
    // drawing below count from 0 to side. A side of 14 gives 28 by 28 pixels.
    QPixmap pixmap(QSize(side, side) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colour = automatic ? kAutoGlyph : kManualGlyph;
    const qreal s = side;
    const qreal m = s * 0.22;
    p.setPen(QPen(colour, s / 9.0, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(colour);
    switch (glyph) {
        case Glyph::ZoomIn:
            p.drawLine(QPointF(m, s / 2), QPointF(s - m, s / 2));
            p.drawLine(QPointF(s / 2, m), QPointF(s / 2, s - m));
            break;
        case Glyph::ZoomOut:
            p.drawLine(QPointF(m, s / 2), QPointF(s - m, s / 2));
            break;
        case Glyph::Back:
        case Glyph::Forward: {
            // x bar: left and right; y bar: data down and data up.
            QPolygonF arrow;
            const bool back = glyph == Glyph::Back;
            if (orientation == Qt::Horizontal) {
                const qreal tip = back ? m : s - m;
                const qreal base = back ? s - m : m;
                arrow << QPointF(tip, s / 2) << QPointF(base, m) << QPointF(base, s - m);
            } else {
                // Widget coordinates grow downwards, so the arrow for data down has its tip at the
                // larger y. With a side of 14 the margin is 3.08, the tip lies at 10.92 and the
                // base at 3.08.
                const qreal tip = back ? s - m : m;
                const qreal base = back ? m : s - m;
                arrow << QPointF(s / 2, tip) << QPointF(m, base) << QPointF(s - m, base);
            }
            // Without this the thick pen would outline the triangle and make it larger than its
            // margins allow.
            p.setPen(Qt::NoPen);
            p.drawPolygon(arrow);
            break;
        }
        case Glyph::Toggle: {
            QFont font = p.font();
            font.setBold(true);
            font.setPixelSize(static_cast<int>(s * 0.7));
            p.setFont(font);
            p.setPen(colour);
            p.drawText(QRectF(0, 0, s, s), Qt::AlignCenter,
                       automatic ? QStringLiteral("A") : QStringLiteral("M"));
            break;
        }
    }
    // The painter has to let go of the pixmap before the icon takes it over.
    p.end();
    return QIcon(pixmap);
}

}  // namespace

XGraphScale::XGraphScale(Qt::Orientation orientation, const std::array<const char*, kButtons>& toolTips,
                         QWidget* parent)
    : QWidget(parent), orientation_(orientation), toolTips_(toolTips) {
    for (int i = 0; i < kButtons; ++i) {
        auto* button = new QToolButton(this);
        button->setObjectName(QStringLiteral("imgScale%1").arg(i));
        button->setAutoRaise(true);
        // In the tab chain: Space presses a focused button.
        button->setFocusPolicy(Qt::TabFocus);
        const QString tip = tavra::GetText(kPlugInName, QString::fromLatin1(toolTips_[i]));
        button->setToolTip(tip);
        button->setAccessibleName(tip);
        connect(button, &QToolButton::clicked, this, [this, i] { Clicked(i); });
        buttons_[i] = button;
        enabled_[i] = true;
    }
    setAccessibleName(tavra::GetText(kPlugInName, QString::fromLatin1(toolTips_[2])));
    // Both calls go through every button, so they have to follow the loop that creates them.
    UpdatePictures();
    LineUp();
}

void XGraphScale::SetAutoScale(bool on) {
    // Changing the mode from code raises no ScaleAction, so an owner can bring the bar in line
    // with its graph without being called back.
    if (autoScale_ == on) return;
    autoScale_ = on;
    UpdatePictures();
}

void XGraphScale::EnableButton(int button, bool enabled) {
    if (button < 0 || button >= kButtons) return;
    enabled_[button] = enabled;
    LineUp();
}

bool XGraphScale::ButtonEnabled(int button) const {
    return button >= 0 && button < kButtons && enabled_[button];
}

QToolButton* XGraphScale::Button(int button) const {
    return button >= 0 && button < kButtons ? buttons_[button] : nullptr;
}

void XGraphScale::Click(int button) {
    // A hidden button or an index outside 0 to 4 is ignored. Otherwise the press goes through the
    // real button and so comes back to Clicked, with its guard.
    if (ButtonEnabled(button)) buttons_[button]->click();
}

void XGraphScale::Clicked(int button) {
    // A handler may run an event loop or press a button itself; such a nested click is dropped
    // before it can flip the mode or raise a second action.
    if (handling_) return;
    handling_ = true;
    // Released by scope even when a handler throws.
    struct Release {
        bool& flag;
        ~Release() { flag = false; }
    } release{handling_};
    // Flipped before the signal, so that a handler asking for AutoScale gets the new mode.
    if (button == 2) SetAutoScale(!autoScale_);
    emit ScaleAction(button);
}

void XGraphScale::UpdatePictures() {
    const int side = tavra::TwipsToPixels(kButtonSide, this);
    static constexpr Glyph kGlyphs[kButtons] = {Glyph::ZoomIn, Glyph::Back, Glyph::Toggle, Glyph::Forward,
                                                Glyph::ZoomOut};
    for (int i = 0; i < kButtons; ++i) {
        // The icon is 4 pixels smaller than its button: at 96 dpi 270 twips are 18 pixels, which
        // leaves an icon of 14.
        buttons_[i]->setIcon(Picture(kGlyphs[i], orientation_, autoScale_, side - 4));
        buttons_[i]->setIconSize(QSize(side - 4, side - 4));
    }
}

void XGraphScale::LineUp() {
    const int side = tavra::TwipsToPixels(kButtonSide, this);
    const int extra = tavra::TwipsToPixels(kBarExtra, this);
    int at = 0;
    for (int i = 0; i < kButtons; ++i) {
        QToolButton* b = buttons_[i];
        b->setVisible(enabled_[i]);
        // A hidden button does not advance the position, so the next one closes the gap. At 96 dpi
        // a horizontal bar with buttons 1 and 3 hidden puts the others at 0, 18 and 36 and becomes
        // 56 by 20 pixels, 2 of them extra on each axis.
        if (!enabled_[i]) continue;
        if (orientation_ == Qt::Horizontal) {
            b->setGeometry(at, 0, side, side);
        } else {
            b->setGeometry(0, at, side, side);
        }
        at += side;
    }
    if (orientation_ == Qt::Horizontal) {
        setFixedSize(at + extra, side + extra);
    } else {
        setFixedSize(side + extra, at + extra);
    }
}

void XGraphScale::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Pixel sizes were worked out for the former screen, so icons and geometry are both computed
    // again after a move to another one.
    if (event->type() == QEvent::ScreenChangeInternal) {
        UpdatePictures();
        LineUp();
    }
}

}  // namespace dravo
