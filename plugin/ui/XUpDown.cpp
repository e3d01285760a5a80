#include "XUpDown.h"

#include "tavra/Twips.h"

#include <QToolButton>
#include <QVBoxLayout>

namespace dravo {

XUpDown::XUpDown(const QString& accessibleName, QWidget* parent) : QWidget(parent) {
    setAccessibleName(accessibleName);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    up_ = new QToolButton(this);
    up_->setArrowType(Qt::UpArrow);
    up_->setAccessibleName(accessibleName + QStringLiteral(" +"));
    down_ = new QToolButton(this);
    down_->setArrowType(Qt::DownArrow);
    down_->setAccessibleName(accessibleName + QStringLiteral(" -"));
    for (QToolButton* b : {up_, down_}) {
        b->setFixedSize(tavra::TwipsToPixels(255, this), tavra::TwipsToPixels(165, this));
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
        column->addWidget(b);
    }
    connect(up_, &QToolButton::clicked, this, &XUpDown::Up);
    connect(down_, &QToolButton::clicked, this, &XUpDown::Down);
}

}  // namespace dravo
