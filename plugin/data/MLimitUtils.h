#pragma once

#include "tavra/VariantTable.h"

#include <QString>

#include <memory>
#include <optional>

class QObject;

namespace tavra {
class ILimitStandard;
class IReport;
class ITestElement;
}  // namespace tavra

// Limit helpers shared by the limit data and the test elements.
namespace dravo::MLimitUtils {

// The formulas a limit value can be entered with; X is the measurement's preset value.
inline constexpr const char* kFormulaValue = "Y";
inline constexpr const char* kFormulaOffset = "X+Y";
inline constexpr const char* kFormulaPercent = "X+(X*Y%)";

// The limits a new standard of a test kind starts with.
void CreateDefaultLimits(const std::shared_ptr<tavra::ILimitStandard>& standard, int testKind,
                         int pressureUnit);

// Adds a new limit; a kind without a value is left untouched (not enabled).
void AddLimit(const std::shared_ptr<tavra::ILimitStandard>& standard, const QString& key, const QString& unit,
              std::optional<float> upper, std::optional<float> lower, const QString& formula);

// Tells the host's limit view which measurements of a test kind it offers, one row each, through
// its late-bound AddRow(key, description, unit text, option text). Throws when the control has no
// such method.
void SetupLimitView(QObject* control, int testKind);

// The option text of the formulas a limit may be entered with.
QString FormulaOptionText();
// The option text of a value entered as a time ("hh:mm:ss").
QString TimeOptionText();

// Rows of key, description (in the report's language), value format and the element's measurement
// of that row (empty when the element has no result), as the standards print them.
tavra::VariantTable BuildLimitTable(tavra::IReport* report, tavra::ITestElement* element);

// The eight pressure-unit names in their order, joined by ";".
QString PressureUnitList();

}  // namespace dravo::MLimitUtils
