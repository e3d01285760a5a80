#pragma once

#include "tavra/IPlugInTypes.h"

#include <QWidget>

#include <memory>

class QTreeWidget;
class QTreeWidgetItem;

namespace dravo {

// The result list of a flow test: one row per measurement with its preset, value and the high
// and low limits of the selected standard; a failed measurement's row is dark red and bold.
class XResultFlow : public QWidget {
    Q_OBJECT
public:
    explicit XResultFlow(QWidget* parent = nullptr);

    void ClearValues();
    void Initialize(const std::shared_ptr<tavra::ITestElement>& element);
    void SelectStandard(const QString& first, const QString& second, bool flag);
    void ShowTestResult(const std::shared_ptr<tavra::IResultData>& result);

    // Row and cell access for the window and for tests: -1 when there is no row of that key.
    [[nodiscard]] int RowOf(const QString& key) const;
    [[nodiscard]] int RowCount() const;
    // The text of a cell by column key ("pre", "val", "hi", "lo"; empty key: the description).
    [[nodiscard]] QString Cell(const QString& key, const QString& column) const;
    [[nodiscard]] bool RowIsFailed(const QString& key) const;
    [[nodiscard]] QTreeWidget* List() const { return list_; }

signals:
    // A mouse press on the list: button 1 left, 2 right, 4 middle; shift 1 Shift, 2 Ctrl, 4 Alt;
    // the position in pixels in this control's coordinates (for a context menu).
    void MouseDown(int button, int shift, float x, float y);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTreeWidget* list_ = nullptr;
    std::shared_ptr<tavra::ILimitStandards> standards_;
};

}  // namespace dravo
