/*
 * Draws a pane with a clickable header above an inner area that holds one child widget. The arrow
 * button and a left click on the header both lead to Toggle, while SetExpanded stores the state,
 * refreshes the button, the child and the painting, and then emits ExpandCollapse. HeaderHeight is
 * worked out afresh on each call and is shared by layout, painting and hit testing, so the three
 * agree on where the header ends.
 */
#include "tavra/XTgDetailsPane.h"
#include "core/HostText.h"

#include "tavra/ClassRegistry.h"
#include "tavra/Host.h"
#include "tavra/Twips.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

namespace tavra {

namespace {

const ClassRegistration registration(QStringLiteral("tavraTGCL2.XTgDetailsPane"),
                                     [] { return new XTgDetailsPane(); });

// Header height and the frame around the inner area, in twips.
constexpr int kHeaderHeight = 300;
constexpr int kFrame = 15;

}  // namespace

XTgDetailsPane::XTgDetailsPane(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("XTgDetailsPane"));
    button_ = new QToolButton(this);
    button_->setObjectName(QStringLiteral("cmdExpandCollapse"));
    button_->setAutoRaise(true);
    button_->setFocusPolicy(Qt::StrongFocus);
    caption_ = new QLabel(this);
    caption_->setObjectName(QStringLiteral("lblCaption"));
    QFont bold = caption_->font();
    bold.setBold(true);
    caption_->setFont(bold);
    // Clicks on the caption text fall through to the pane, where mouseReleaseEvent treats them as
    // header clicks.
    caption_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Needs both child widgets in place, because SetCaption runs resizeEvent, which moves the
    // button and the label.
    SetCaption(Text("T1930::Details"));
    connect(button_, &QToolButton::clicked, this, &XTgDetailsPane::Toggle);
    UpdateButton();
    resize(sizeHint());
}

XTgDetailsPane::~XTgDetailsPane() = default;

void XTgDetailsPane::SetExpanded(bool expanded) {
    if (expanded == expanded_) return;
    expanded_ = expanded;
    UpdateButton();
    PlaceChild();
    update();
    // Sent last, so a slot finds the child already placed and shown or hidden.
    emit ExpandCollapse();
}

int XTgDetailsPane::HeaderHeight() const {
    return qMax(TwipsToPixels(kHeaderHeight, this), caption_->sizeHint().height() + 4);
}

QRect XTgDetailsPane::InnerRect() const {
    const int frame = TwipsToPixels(kFrame, this);
    const int top = HeaderHeight();
    // With a pane of 169 by 217 pixels, a header of 20 and a frame of 1, the area is 167 by 196;
    // the clamps keep a very small pane from giving a negative size.
    return {frame, top, qMax(0, width() - 2 * frame), qMax(0, height() - top - frame)};
}

int XTgDetailsPane::InnerWidth() const {
    return PixelsToTwips(InnerRect().width(), this);
}

int XTgDetailsPane::InnerHeight() const {
    return PixelsToTwips(InnerRect().height(), this);
}

QString XTgDetailsPane::Caption() const {
    return caption_->text();
}

void XTgDetailsPane::SetCaption(const QString& caption) {
    caption_->setText(caption);
    caption_->setToolTip(caption);
    setAccessibleName(caption);
    // A new text can change the header height, so the layout is redone; the handler ignores its
    // argument, which is why null will do.
    resizeEvent(nullptr);
}

void XTgDetailsPane::SetChild(QWidget* child) {
    if (child == child_) return;
    if (child_) {
        child_->hide();
        child_->setParent(parentWidget());
    }
    child_ = child;
    // setParent hides a widget as part of the move, so PlaceChild must follow to show it again in
    // an expanded pane.
    if (child_) child_->setParent(this);
    PlaceChild();
}

QSize XTgDetailsPane::sizeHint() const {
    return {TwipsToPixels(2535, this), TwipsToPixels(3255, this)};
}

void XTgDetailsPane::UpdateButton() {
    button_->setArrowType(expanded_ ? Qt::UpArrow : Qt::DownArrow);
    button_->setToolTip(expanded_ ? Text("T1932::Hide details") : Text("T1931::Show details"));
    button_->setAccessibleName(button_->toolTip());
    setAccessibleDescription(button_->toolTip());
}

void XTgDetailsPane::PlaceChild() {
    if (!child_) return;
    child_->setGeometry(InnerRect());
    child_->setVisible(expanded_);
}

void XTgDetailsPane::resizeEvent(QResizeEvent* /*event*/) {
    const int header = HeaderHeight();
    const int gap = TwipsToPixels(60, this);
    button_->setGeometry(width() - header, 0, header, header);
    caption_->setGeometry(gap, 0, qMax(0, button_->x() - 2 * gap), header);
    PlaceChild();
}

// The header is always drawn; the frame and the inner area only while expanded, so that a
// collapsed pane leaves its owner's background showing below the header.
void XTgDetailsPane::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const QPalette& colours = palette();
    const int header = HeaderHeight();
    if (expanded_) {
        painter.fillRect(rect(), colours.color(QPalette::Window));
        painter.setPen(colours.color(QPalette::Mid));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    const QRect bar(0, 0, width(), header);
    painter.fillRect(bar, colours.color(QPalette::Button));
    painter.setPen(colours.color(QPalette::Mid));
    painter.drawRect(bar.adjusted(0, 0, -1, -1));
}

void XTgDetailsPane::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && event->position().y() < HeaderHeight()) {
        Toggle();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

}  // namespace tavra
