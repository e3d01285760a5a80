/*
 * Builds an empty table with one column for each header and leaves the rows to the caller; the
 * parent passed in owns the table, as is usual for Qt widgets.
 */
#include "PickTable.h"

#include <QHeaderView>
#include <QTableWidget>

namespace tavra::window {

QTableWidget* PickTable(const QString& name, const QStringList& headers, QWidget* parent) {
    auto* table = new QTableWidget(0, static_cast<int>(headers.size()), parent);
    table->setAccessibleName(name);
    table->setHorizontalHeaderLabels(headers);
    table->verticalHeader()->setVisible(false);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setTabKeyNavigation(false);
    return table;
}

}  // namespace tavra::window
