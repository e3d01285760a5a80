/*
 * Stacks two arrow buttons and passes their clicks on as Up and Down, holding no value of its own.
 */
#include "XUpDown.h"

#include "MLanguageID.h"
#include "MUtils.h"

#include "tavra/Host.h"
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
    down_ = new QToolButton(this);
    down_->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {up_, down_}) {
        b->setFixedSize(tavra::TwipsToPixels(255, this), tavra::TwipsToPixels(165, this));
        // Holding a button down makes it click repeatedly, so Up or Down is emitted again and
        // again until it is released.
        b->setAutoRepeat(true);
        // A click must leave the focus in the text field, since XTimeBox steps the field that last
        // had it.
        b->setFocusPolicy(Qt::NoFocus);
        column->addWidget(b);
    }
    connect(up_, &QToolButton::clicked, this, &XUpDown::Up);
    connect(down_, &QToolButton::clicked, this, &XUpDown::Down);
    SetAccessibleCaption(accessibleName);
}

// Can be called again at any time: it replaces the names of the pair and both buttons.
void XUpDown::SetAccessibleCaption(const QString& caption) {
    const QString module = QLatin1String(MUtils::kPlugInName);
    setAccessibleName(caption);
    up_->setAccessibleName(tavra::GetText(module, QLatin1String(MLanguageID::kStepUp), {caption}));
    down_->setAccessibleName(tavra::GetText(module, QLatin1String(MLanguageID::kStepDown), {caption}));
}

}  // namespace dravo
