#pragma once

#include "tavra/IPlugInTypes.h"

#include "XResultListBase.h"

#include <memory>

class QTreeWidgetItem;

namespace dravo {

// The result list of a flow test: one row per measurement with its preset, value and the high
// and low limits of the selected standard; a failed measurement's row is dark red and bold.
class XResultFlow : public XResultListBase {
    Q_OBJECT
public:
    explicit XResultFlow(QWidget* parent = nullptr);

    void ClearValues();
    void Initialize(const std::shared_ptr<tavra::ITestElement>& element);
    void SelectStandard(const QString& first, const QString& second, bool flag);
    void ShowTestResult(const std::shared_ptr<tavra::IResultData>& result);
    // Cell column keys: "pre", "val", "hi", "lo".

private:
    std::shared_ptr<tavra::ILimitStandards> standards_;
};

}  // namespace dravo
