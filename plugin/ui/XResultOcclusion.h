#pragma once

#include "tavra/IPlugInTypes.h"

#include "XResultListBase.h"

#include <memory>

namespace dravo {

// The result list of an occlusion test: per measurement the current, maximum and average value,
// the unit and the high and low limits of the selected standard.
class XResultOcclusion : public XResultListBase {
    Q_OBJECT
public:
    explicit XResultOcclusion(QWidget* parent = nullptr);

    void Initialize(const std::shared_ptr<tavra::ITestElement>& element);
    void ClearValues();
    void SelectStandard(const QString& first, const QString& second, bool flag);
    void ShowTestResult(const std::shared_ptr<tavra::IResultData>& result);
    void HideLimitCols();

    // Cell column keys: "cur", "max", "avg", "uni", "hi", "lo".

private:
    std::shared_ptr<tavra::ILimitStandards> standards_;
    std::shared_ptr<tavra::IResultData> result_;
};

}  // namespace dravo
