#pragma once

#include "tavra/IPlugInTypes.h"

#include <QWidget>

#include <memory>

class QTreeWidget;

namespace dravo {

// The result list of an occlusion test: per measurement the current, maximum and average value,
// the unit and the high and low limits of the selected standard.
class XResultOcclusion : public QWidget {
    Q_OBJECT
public:
    explicit XResultOcclusion(QWidget* parent = nullptr);

    void Initialize(const std::shared_ptr<tavra::ITestElement>& element);
    void ClearValues();
    void SelectStandard(const QString& first, const QString& second, bool flag);
    void ShowTestResult(const std::shared_ptr<tavra::IResultData>& result);
    void HideLimitCols();

    [[nodiscard]] int RowOf(const QString& key) const;
    [[nodiscard]] int RowCount() const;
    // Column keys "cur", "max", "avg", "uni", "hi", "lo"; empty key: the description.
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
    std::shared_ptr<tavra::IResultData> result_;
};

}  // namespace dravo
