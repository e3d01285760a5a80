#pragma once

#include <QString>
#include <QStringList>

class QTableWidget;
class QWidget;

namespace tavra::window {

// A table the technician reads and picks one row from: announced by `name`, no row numbers, whole
// rows selected one at a time, nothing edited in place; the arrow keys move within it and Tab
// leaves it.
QTableWidget* PickTable(const QString& name, const QStringList& headers, QWidget* parent);

}  // namespace tavra::window
