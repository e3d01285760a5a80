#pragma once

#include "tavra/ILimitStandard.h"
#include "tavra/IPlugInTypes.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVariant>

#include <memory>

namespace tavra::app {

// A number for JSON; null for an empty or non-finite value. A single-precision value is given as
// its shortest decimal text reads it, not as its binary widening.
QJsonValue JsonNumber(const QVariant& value);
// One test element as the JSON event "element" (index, TestID, Name, Status, MTIID, Samples,
// Measurements with limits of `standard`, Tests of an occlusion series) and as lines for a reader.
QJsonObject DescribeElement(int index, const std::shared_ptr<ITestElement>& element,
                            const std::shared_ptr<ILimitStandard>& standard, QString& text);

}  // namespace tavra::app
