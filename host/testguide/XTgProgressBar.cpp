#include "tavra/Host.h"
#include "tavra/TestGuide.h"
#include "tavra/Twips.h"

#include <QPaintEvent>
#include <QPainter>
#include <QTimerEvent>

namespace tavra {

namespace {
constexpr int kFrameMs = 60;
// The moving block covers a quarter of the track and travels it in about 1.9 s (32 frames).
constexpr int kPhases = 32;
}  // namespace

XTgProgressBar::XTgProgressBar(QWidget* parent) : QWidget(parent) {
    setAccessibleName(GetText(QStringLiteral("Tavra"), QStringLiteral("T1928::Progress")));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumHeight(TwipsToPixels(255, this));
    setMinimumWidth(TwipsToPixels(1200, this));
}

void XTgProgressBar::SetRunning(bool running) {
    if (running == running_) return;
    running_ = running;
    if (!running) phase_ = 0;
    UpdateTimer();
    update();
}

bool XTgProgressBar::Running() const {
    return running_;
}

void XTgProgressBar::SetText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    setAccessibleDescription(text);
    setToolTip(text);
    update();
}

QString XTgProgressBar::Text() const {
    return text_;
}

QSize XTgProgressBar::sizeHint() const {
    const int textWidth = fontMetrics().horizontalAdvance(text_) + TwipsToPixels(240, this);
    return {qMax(TwipsToPixels(2400, this), textWidth),
            qMax(TwipsToPixels(255, this), fontMetrics().height() + 4)};
}

// The animation costs a wake-up every frame, so the timer exists only while it can be seen.
void XTgProgressBar::UpdateTimer() {
    const bool wanted = running_ && isVisible();
    if (wanted && !timer_) {
        timer_ = startTimer(kFrameMs);
    } else if (!wanted && timer_) {
        killTimer(timer_);
        timer_ = 0;
    }
}

void XTgProgressBar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    UpdateTimer();
}

void XTgProgressBar::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    UpdateTimer();
}

void XTgProgressBar::timerEvent(QTimerEvent* event) {
    if (event->timerId() != timer_) {
        QWidget::timerEvent(event);
        return;
    }
    phase_ = (phase_ + 1) % kPhases;
    update();
}

void XTgProgressBar::paintEvent(QPaintEvent* /*event*/) {
    QPainter p(this);
    const QPalette& pal = palette();
    const QRect track = rect().adjusted(0, 0, -1, -1);
    p.setPen(pal.color(QPalette::Mid));
    p.setBrush(pal.color(QPalette::Base));
    p.drawRect(track);

    // The block enters from the left and leaves on the right, so it slides in and out smoothly.
    QRect block;
    if (running_) {
        const int inner = track.width() - 1;
        const int width = qMax(4, inner / 4);
        const int x = track.left() + 1 - width + (inner + width) * phase_ / (kPhases - 1);
        block = QRect(x, track.top() + 1, width, track.height() - 1).intersected(track.adjusted(1, 1, 0, 0));
        p.fillRect(block, pal.color(QPalette::Highlight));
    }

    if (text_.isEmpty()) return;
    const QRect textRect = track.adjusted(4, 0, -4, 0);
    const QString shown = fontMetrics().elidedText(text_, Qt::ElideRight, textRect.width());
    // Text over the block takes the highlighted-text colour so it stays readable everywhere.
    p.setPen(pal.color(QPalette::Text));
    p.save();
    p.setClipRegion(QRegion(rect()).subtracted(block));
    p.drawText(textRect, Qt::AlignCenter, shown);
    p.restore();
    if (!block.isEmpty()) {
        p.setClipRect(block);
        p.setPen(pal.color(QPalette::HighlightedText));
        p.drawText(textRect, Qt::AlignCenter, shown);
    }
}

}  // namespace tavra
