/*
 * Lets callers address a tree's cells by row key and column key, with all state kept in the tree's
 * own item data. SetUpColumns comes first: it writes the column keys, alignments and designed
 * widths into the header item, from which AddRow, ColumnOf and FitColumns read them. AddRow ties a
 * measurement to its row, and WriteCell, StyleRow and FillLimits then change what the row shows.
 * None of these refit the columns, so a fitting call follows when texts may have grown.
 */
#include "MResultList.h"

#include "MControlLayout.h"
#include "MUtils.h"
#include "tavra/Host.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QMouseEvent>
#include <QStyle>
#include <QTreeWidget>

#include <algorithm>

namespace dravo::MResultList {

namespace {

// On the header item this role holds each column's key; on a row it holds the row's key, in column
// 0 only.
constexpr int kKeyRole = Qt::UserRole;
constexpr int kTagRole = Qt::UserRole + 1;
constexpr int kDesignWidthRole = Qt::UserRole + 2;
constexpr int kFittedTextRole = Qt::UserRole + 3;  // the widest cell text when the column was fitted

// Measures with each row's own font, since a failed row is bold and therefore wider. A list
// without rows gives 0.
int WidestText(const QTreeWidget* list, int column) {
    int widest = 0;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = list->topLevelItem(i);
        widest = std::max(widest, QFontMetrics(row->font(column)).horizontalAdvance(row->text(column)));
    }
    return widest;
}
const QColor kFailed(128, 0, 0);
const QString kBlank = QStringLiteral(" ");

// Zero is not empty: its text is "0". A value that has no text form counts as empty.
bool IsEmptyValue(const QVariant& value) {
    return !value.isValid() || value.isNull() || value.toString().isEmpty();
}

}  // namespace

void SetUpColumns(QTreeWidget* list, std::initializer_list<Column> columns) {
    // Hidden while the columns change; the list is visible afterwards even if it was hidden before
    // the call.
    list->hide();
    list->setColumnCount(static_cast<int>(columns.size()));
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setIndentation(0);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSortingEnabled(false);
    // Columns keep their designed widths instead of the last one taking the rest.
    list->header()->setStretchLastSection(false);
    list->header()->setSectionsMovable(false);
    QTreeWidgetItem* header = list->headerItem();
    int i = 0;
    for (const Column& c : columns) {
        header->setText(i, tavra::GetText(QLatin1String(MUtils::kPlugInName), QLatin1String(c.header)));
        header->setData(i, kKeyRole, QLatin1String(c.key));
        header->setTextAlignment(i, (c.right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        // Stored in pixels for the list's present dpi: 1500 twips at 96 dpi give 100. FitColumns
        // uses it as the lower bound.
        header->setData(i, kDesignWidthRole, MControlLayout::Px(c.widthTwips, list));
        ++i;
    }
    FitColumns(list);
    list->show();
}

void FitColumns(QTreeWidget* list) {
    QTreeWidgetItem* header = list->headerItem();
    const int margin = 2 * list->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, list->header()) + 4;
    const QAbstractItemView* view = list;  // the tree's own column hint is not public
    for (int i = 0; i < list->columnCount(); ++i) {
        const int heading = list->header()->fontMetrics().horizontalAdvance(header->text(i)) + margin;
        // The largest of the three wins: designed 80, heading 95 and cells 60 give 95. As the
        // designed width is compared anew each time, a column can also shrink back to it.
        list->setColumnWidth(
            i, std::max({header->data(i, kDesignWidthRole).toInt(), heading, view->sizeHintForColumn(i)}));
        header->setData(i, kFittedTextRole, WidestText(list, i));
    }
}

// With a column fitted to a text of 40 pixels, 38 changes nothing and 42 refits the whole list. A
// column without a stored width has never been fitted and also triggers it. Narrower texts alone
// do not shrink a column.
void FitColumnsToNewValues(QTreeWidget* list) {
    const QTreeWidgetItem* header = list->headerItem();
    for (int i = 0; i < list->columnCount(); ++i) {
        const QVariant fitted = header->data(i, kFittedTextRole);
        if (!fitted.isValid() || WidestText(list, i) > fitted.toInt()) {
            FitColumns(list);
            return;
        }
    }
}

// An empty key finds the description column. The -1 for an unknown key can go straight to
// WriteCell, which ignores it.
int ColumnOf(const QTreeWidget* list, const QString& key) {
    const QTreeWidgetItem* header = list->headerItem();
    for (int i = 0; i < list->columnCount(); ++i) {
        if (header->data(i, kKeyRole).toString() == key) return i;
    }
    return -1;
}

QTreeWidgetItem* FindRow(const QTreeWidget* list, const QString& key) {
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = list->topLevelItem(i);
        if (row->data(0, kKeyRole).toString() == key) return row;
    }
    return nullptr;
}

QTreeWidgetItem* AddRow(QTreeWidget* list, const std::shared_ptr<tavra::IMeasurement>& measurement) {
    // Constructing the item with the list appends it and makes the list its owner.
    auto* row = new QTreeWidgetItem(list);
    row->setText(0, measurement->Description());
    row->setData(0, kKeyRole, measurement->Key());
    // The row shares ownership, so the measurement lives at least as long as the row.
    row->setData(0, kTagRole, QVariant::fromValue(measurement));
    const QTreeWidgetItem* header = list->headerItem();
    const QColor text = list->palette().color(QPalette::Text);
    for (int i = 0; i < list->columnCount(); ++i) {
        if (i > 0) row->setText(i, kBlank);
        row->setTextAlignment(i, Qt::Alignment(header->textAlignment(i)));
        // StyleRow and IsFailedStyle read the colour back from the row, so it is set explicitly
        // from the start.
        row->setForeground(i, text);
    }
    return row;
}

std::shared_ptr<tavra::IMeasurement> Tag(const QTreeWidgetItem* row) {
    return row->data(0, kTagRole).value<std::shared_ptr<tavra::IMeasurement>>();
}

void WriteCell(QTreeWidgetItem* row, int column, const QVariant& value, const QString& toolTip) {
    if (column < 0) return;
    row->setText(column, IsEmptyValue(value) ? kBlank : value.toString());
    row->setToolTip(column, toolTip);
}

// A missing row or column gives an empty string, but an existing empty cell gives its single
// blank; trim before testing for emptiness.
QString CellText(const QTreeWidget* list, const QString& key, const QString& column) {
    const QTreeWidgetItem* row = FindRow(list, key);
    const int c = ColumnOf(list, column);
    if (!row || c < 0) return {};
    return row->text(c);
}

void StyleRow(QTreeWidget* list, QTreeWidgetItem* row, int status) {
    const bool failed = status == 2;
    const QColor colour = failed ? kFailed : list->palette().color(QPalette::Text);
    // The colour of column 0 marks the style in force, so an unchanged status costs no repaint.
    if (row->foreground(0).color() == colour) return;
    for (int i = 0; i < list->columnCount(); ++i) {
        row->setForeground(i, colour);
        QFont font = list->font();
        font.setBold(failed);
        row->setFont(i, font);
    }
    list->viewport()->update();
}

bool IsFailedStyle(const QTreeWidgetItem* row) {
    return row->foreground(0).color() == kFailed && row->font(0).bold();
}

void FillLimits(QTreeWidget* list, const std::shared_ptr<tavra::ILimitStandards>& standards,
                const QString& first, const QString& second, std::uint8_t flags) {
    if (!standards) return;
    const std::shared_ptr<tavra::ILimitStandard> standard = standards->Find(0, first, second);
    if (!standard) return;
    // An empty description matches any standard; the tool tip then names the one found.
    const QString toolTip = second.isEmpty() ? standard->Description() : second;
    const int hi = ColumnOf(list, QStringLiteral("hi"));
    const int lo = ColumnOf(list, QStringLiteral("lo"));
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = list->topLevelItem(i);
        // Rows whose measurement offers no limit values keep their cells. A list without a "hi" or
        // "lo" column is allowed too, as WriteCell skips column -1.
        const auto limits = std::dynamic_pointer_cast<tavra::IMeasurement2>(Tag(row));
        if (!limits) continue;
        WriteCell(row, hi, limits->GetLimitValue(standard, tavra::lkUpper, flags), toolTip);
        WriteCell(row, lo, limits->GetLimitValue(standard, tavra::lkLower, flags), toolTip);
    }
}

std::shared_ptr<tavra::ILimitStandards> StandardsOf(const std::shared_ptr<tavra::ITestElement>& element) {
    if (!element) return {};
    const std::shared_ptr<tavra::ILimitData> limits = element->Limits();
    return limits ? limits->Standards() : nullptr;
}

// Reads the button that caused the event, so a plain mouse move gives 0.
int ButtonCode(const QMouseEvent* event) {
    switch (event->button()) {
        case Qt::LeftButton:
            return 1;
        case Qt::RightButton:
            return 2;
        case Qt::MiddleButton:
            return 4;
        default:
            return 0;
    }
}

int ShiftCode(const QMouseEvent* event) {
    const Qt::KeyboardModifiers m = event->modifiers();
    // The codes add up: Shift with Ctrl gives 3, all three keys give 7.
    return (m.testFlag(Qt::ShiftModifier) ? 1 : 0) | (m.testFlag(Qt::ControlModifier) ? 2 : 0) |
           (m.testFlag(Qt::AltModifier) ? 4 : 0);
}

}  // namespace dravo::MResultList
