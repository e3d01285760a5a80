/*
 * Joins a check box, a caption label and a painted colour key into one row. A left press on the
 * row is passed to the check box, whose clicked signal is wired to Click, so both ways of toggling
 * reach the owner through one signal. The two colours are kept as members: ApplyColors turns them
 * into palettes, and paintEvent fills the key with the unchanged line colour in the space the
 * layout leaves free.
 */
#include "XGraphLegend.h"

#include "tavra/Twips.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace dravo {

namespace {
// The key: a short thick line in the entry's colour, as the line it stands for.
constexpr int kKeyWidth = 300;
constexpr int kKeyHeight = 60;
constexpr int kGap = 60;
}  // namespace

XGraphLegend::XGraphLegend(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("xglLegend"));
    setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(this);
    const int gap = tavra::TwipsToPixels(kGap, this);
    layout->setContentsMargins(0, 0, gap, 0);
    layout->setSpacing(gap);
    check_ = new QCheckBox(this);
    check_->setObjectName(QStringLiteral("chkValue"));
    layout->addWidget(check_);
    // No widget stands here: the spacing keeps room between box and caption for the key that
    // paintEvent draws.
    layout->addSpacing(tavra::TwipsToPixels(kKeyWidth, this));
    caption_ = new QLabel(this);
    caption_->setObjectName(QStringLiteral("lblCaption"));
    layout->addWidget(caption_);
    connect(check_, &QCheckBox::clicked, this, &XGraphLegend::Click);
    ApplyColors();
}

void XGraphLegend::ApplyColors() {
    QPalette p = palette();
    p.setColor(QPalette::Window, backColor_);
    p.setColor(QPalette::WindowText, foreColor_);
    // The check box itself light, so that an unchecked entry is seen on the dark row.
    p.setColor(QPalette::Base, QColor(225, 225, 225));
    p.setColor(QPalette::Text, Qt::black);
    p.setColor(QPalette::Button, backColor_);
    setPalette(p);
    // The caption in the line's colour, lightened where it would vanish in the dark background.
    QColor caption = foreColor_;
    // Each pass adds 0.1 to the lightness and keeps hue and saturation. A dark blue of lightness
    // 0.25 goes through 0.35, 0.45 and 0.55 and stops at 0.65; a white line colour is left as it
    // is.
    while (caption.lightnessF() < 0.6 && caption != Qt::white)
        caption = QColor::fromHslF(caption.hslHueF(), caption.hslSaturationF(),
                                   std::min(1.0F, caption.lightnessF() + 0.1F));
    // Set on the label itself, after the row's palette, so that it wins over the WindowText colour
    // the label would inherit.
    QPalette text = caption_->palette();
    text.setColor(QPalette::WindowText, caption);
    caption_->setPalette(text);
    update();
}

void XGraphLegend::SetBackColor(const QColor& color) {
    backColor_ = color;
    ApplyColors();
}

void XGraphLegend::SetForeColor(const QColor& color) {
    foreColor_ = color;
    ApplyColors();
}

QString XGraphLegend::Caption() const {
    return caption_->text();
}

void XGraphLegend::SetCaption(const QString& caption) {
    caption_->setText(caption);
    setToolTip(caption);
    setAccessibleName(caption);
    check_->setAccessibleName(caption);
    caption_->setAccessibleName(caption);
    adjustSize();
}

std::int16_t XGraphLegend::Value() const {
    return check_->isChecked() ? 1 : 0;
}

void XGraphLegend::SetValue(std::int16_t value) {
    // setChecked does not raise clicked, so setting the value from code does not raise Click. Any
    // value but 0 checks the box, so -1 reads back as 1.
    check_->setChecked(value != 0);
}

void XGraphLegend::SetVisible(bool visible) {
    // Records the flag and leaves the widget as it is; showing or hiding it takes a call of
    // SetShown.
    inUse_ = visible;
}

QSize XGraphLegend::sizeHint() const {
    return layout()->sizeHint();
}

// The caption and the rest of the entry act as the check box.
void XGraphLegend::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // click() both toggles the box and raises its clicked signal; setChecked here would leave
        // the owner uninformed.
        check_->click();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void XGraphLegend::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    QPainter painter(this);
    const int left = check_->geometry().right() + tavra::TwipsToPixels(kGap, this);
    // At 96 dpi the 300 twips reserved are 20 pixels and the gap 4, so the key is 16 wide and 4
    // high.
    const int width = tavra::TwipsToPixels(kKeyWidth, this) - tavra::TwipsToPixels(kGap, this);
    const int height = qMax(2, tavra::TwipsToPixels(kKeyHeight, this));
    const QRect key(left, (this->height() - height) / 2, width, height);
    painter.fillRect(key, foreColor_);
    painter.setPen(backColor_);
    painter.drawRect(key.adjusted(0, 0, -1, -1));
}

}  // namespace dravo
