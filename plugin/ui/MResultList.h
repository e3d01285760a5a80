#pragma once

#include "tavra/IMeasurement.h"
#include "tavra/IPlugInTypes.h"

#include <QColor>
#include <QString>

#include <cstdint>
#include <initializer_list>
#include <memory>

class QMouseEvent;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

// Row handling shared by the flow and the occlusion result lists: a report-style tree whose
// columns and rows carry keys, and whose empty cells hold a single blank.
namespace dravo::MResultList {

struct Column {
    const char* header;  // text reference
    const char* key;     // empty for the description column
    int widthTwips;
    bool right;
};

// Header texts through the host's language service, widths in twips, one key per column.
void SetUpColumns(QTreeWidget* list, std::initializer_list<Column> columns);
// Columns keep their designed widths, and widen where a translated heading, a long description
// or a bold (failed) value would otherwise be cut off.
void FitColumns(QTreeWidget* list);
// The same, only when a cell's text has grown wider than any its column was fitted to: values that
// change with every analyser line do not lay the list out again each time.
void FitColumnsToNewValues(QTreeWidget* list);
[[nodiscard]] int ColumnOf(const QTreeWidget* list, const QString& key);

[[nodiscard]] QTreeWidgetItem* FindRow(const QTreeWidget* list, const QString& key);
// A new row for the measurement: its description as text, every other cell a blank.
QTreeWidgetItem* AddRow(QTreeWidget* list, const std::shared_ptr<tavra::IMeasurement>& measurement);
[[nodiscard]] std::shared_ptr<tavra::IMeasurement> Tag(const QTreeWidgetItem* row);

// " " for an empty value, else its text; the tool tip is set as well.
void WriteCell(QTreeWidgetItem* row, int column, const QVariant& value, const QString& toolTip = {});
[[nodiscard]] QString CellText(const QTreeWidget* list, const QString& key, const QString& column);

// Failed measurements (status 2) are dark red and bold; every other row is drawn as plain text.
void StyleRow(QTreeWidget* list, QTreeWidgetItem* row, int status);
[[nodiscard]] bool IsFailedStyle(const QTreeWidgetItem* row);

// Fills the "hi" and "lo" cells of every row from the standard found by the two texts; the
// second text becomes the cells' tool tip. Host failures reach the caller.
void FillLimits(QTreeWidget* list, const std::shared_ptr<tavra::ILimitStandards>& standards,
                const QString& first, const QString& second, std::uint8_t flags);

// The standards of the element's limit data, or null.
[[nodiscard]] std::shared_ptr<tavra::ILimitStandards> StandardsOf(
    const std::shared_ptr<tavra::ITestElement>& element);

// Mouse state as the hosts' context-menu handlers read it: button 1 left, 2 right, 4 middle;
// shift 1 Shift, 2 Ctrl, 4 Alt.
[[nodiscard]] int ButtonCode(const QMouseEvent* event);
[[nodiscard]] int ShiftCode(const QMouseEvent* event);

}  // namespace dravo::MResultList
