/*
 * Creates the list that fills the control, looks up its rows and cells by measurement key, and
 * turns mouse presses on it into the MouseDown signal. Columns and rows come from the derived
 * lists.
 */
#include "XResultListBase.h"

#include "MResultList.h"

#include <QMouseEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace dravo {

using namespace MResultList;

XResultListBase::XResultListBase(QWidget* parent) : QWidget(parent), list_(new QTreeWidget(this)) {
    list_->setObjectName(QStringLiteral("lvwResult"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list_);
    // An item view receives its mouse events through the viewport, so a filter on the list itself
    // would miss them.
    list_->viewport()->installEventFilter(this);
}

int XResultListBase::RowOf(const QString& key) const {
    QTreeWidgetItem* row = FindRow(list_, key);
    return row ? list_->indexOfTopLevelItem(row) : -1;
}

int XResultListBase::RowCount() const {
    return list_->topLevelItemCount();
}

QString XResultListBase::Cell(const QString& key, const QString& column) const {
    return CellText(list_, key, column);
}

bool XResultListBase::RowIsFailed(const QString& key) const {
    const QTreeWidgetItem* row = FindRow(list_, key);
    return row && IsFailedStyle(row);
}

bool XResultListBase::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_->viewport() && event->type() == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Header and frame offset the viewport: below a 20 pixel header without a frame, a press
        // at y 5 is reported at y 25.
        const QPointF at = list_->viewport()->mapTo(this, mouse->position());
        emit MouseDown(ButtonCode(mouse), ShiftCode(mouse), static_cast<float>(at.x()),
                       static_cast<float>(at.y()));
    }
    // The press is passed on, so the list still handles it, for example to select the row.
    return QWidget::eventFilter(watched, event);
}

}  // namespace dravo
