/*
 * Sets up the three-column list of tests and writes a test into a row: its name and icon, the
 * limit standard and the status. The status text and colour come from LookOf. FillRow works on an
 * item it is given, so it can also refresh an existing row.
 */
#include "SequenceList.h"

#include "StatusLook.h"
#include "WindowText.h"

#include "tavra/IPlugInTypes.h"
#include "tavra/TestObjects.h"

#include <QHeaderView>

namespace tavra::window {

SequenceList::SequenceList(QWidget* parent) : QTreeWidget(parent) {
    setObjectName(QStringLiteral("Tests"));
    setColumnCount(3);
    setHeaderLabels({Tr("W2206::Test"), Tr("W2207::Limit standard"), Tr("W2208::Status")});
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setIconSize(QSize(16, 16));
    setSelectionMode(QAbstractItemView::SingleSelection);
    // No click or key starts an edit by itself. Since FillRow makes the items editable, code can
    // still open an editor on one.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    header()->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
    header()->setSectionResizeMode(StandardColumn, QHeaderView::ResizeToContents);
    header()->setSectionResizeMode(StatusColumn, QHeaderView::ResizeToContents);
    // Otherwise the status column would also stretch and take room meant for the name.
    header()->setStretchLastSection(false);
}

void SequenceList::FillRow(QTreeWidgetItem* item, const std::shared_ptr<ITestElement>& element,
                           const QString& standard, const std::shared_ptr<IPlugIn>& plugIn) {
    QString name;
    QIcon icon;
    IgnoreErrors([&] {
        // The name is read before the icon, so a plug-in that fails to deliver its picture still
        // leaves the row with a name.
        name = element->Info()->Name();
        // The icon is asked of the plug-in the test belongs to; with none given, or another one,
        // the row has no icon.
        if (plugIn && plugIn->ID() == element->PlugInID())
            icon = QIcon(QPixmap::fromImage(plugIn->Icon(element->TestID(), isSmall, {})));
    });
    const StatusLook look = LookOf(element);
    item->setText(NameColumn, name);
    item->setIcon(NameColumn, icon);
    item->setText(StandardColumn, standard.isEmpty() ? Tr("W2216::(none)") : standard);
    item->setText(StatusColumn, look.text);
    item->setForeground(StatusColumn, look.colour);
    QFont font = item->font(StatusColumn);
    // Bold marks a test that has a result, whatever its verdict.
    font.setBold(element->Result() != nullptr);
    item->setFont(StatusColumn, font);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    // What a screen reader says of the row: every column, not the first only.
    item->setData(NameColumn, Qt::AccessibleTextRole,
                  QStringLiteral("%1, %2, %3").arg(name, item->text(StandardColumn), look.text));
}

}  // namespace tavra::window
