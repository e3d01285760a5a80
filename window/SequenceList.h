#pragma once

#include <QTreeWidget>

#include <memory>

namespace tavra {
class IPlugIn;
class ITestElement;
}  // namespace tavra

namespace tavra::window {

// The document's sequence of tests, one row each: the plug-in's icon and the test's name, the
// limit standard it is judged against and its status in words. Renaming edits the name in place.
class SequenceList : public QTreeWidget {
    Q_OBJECT
public:
    enum Column { NameColumn, StandardColumn, StatusColumn };

    explicit SequenceList(QWidget* parent = nullptr);

    // Fills a row; `standard` is the name of the standard the test is judged against (empty: none).
    void FillRow(QTreeWidgetItem* item, const std::shared_ptr<ITestElement>& element, const QString& standard,
                 const std::shared_ptr<IPlugIn>& plugIn);
    // The current row; -1 when there is none.
    [[nodiscard]] int CurrentRow() const { return currentItem() ? indexOfTopLevelItem(currentItem()) : -1; }
};

}  // namespace tavra::window
