/*
 * Fills the result list of a flow test from the measurements of a result. Initialize empties the
 * list and fetches the limit standards from the test element, so it has to run before
 * SelectStandard, which takes the limits from them. ShowTestResult finds each measurement's row by
 * its key or adds it, then refreshes value and style. ClearValues empties the value cells but
 * keeps the rows with their presets and limits.
 */
#include "XResultFlow.h"
#include "PlugInText.h"

#include "CMeasurement.h"
#include "MLanguageID.h"
#include "MResultList.h"
#include "MUtils.h"
#include "tavra/Host.h"
#include "tavra/Platform.h"

#include <QTreeWidget>

namespace dravo {

namespace {

const tavra::ClassRegistration xResultFlowRegistration(QStringLiteral("NordalDravo.XResultFlow"),
                                                       [] { return new XResultFlow(); });

namespace L = MLanguageID;
using namespace MResultList;

// Gives the text of a value without its unit. A CMeasurement formats itself; for other kinds an
// invalid, null or empty value gives an empty string, while text that is not a number would be
// formatted as 0. The measurement must not be null.
QString Formatted(const std::shared_ptr<tavra::IMeasurement>& m, const QVariant& value) {
    if (const auto own = std::dynamic_pointer_cast<CMeasurement>(m)) return own->FormatValue(value);
    if (!value.isValid() || value.isNull() || value.toString().isEmpty()) return {};
    return tavra::FormatPattern(value.toDouble(), m->ValueFormat());
}

}  // namespace

XResultFlow::XResultFlow(QWidget* parent) : XResultListBase(parent) {
    setObjectName(QStringLiteral("XResultFlow"));
    SetUpColumns(list_, {{L::kMeasurementColumn, "", 2295, false},
                         {L::kPresetValueColumn, "pre", 1440, true},
                         {L::kValue, "val", 1440, true},
                         {L::kHighLimit, "hi", 1440, true},
                         {L::kLowLimit, "lo", 1440, true}});
    setAccessibleName(QStringLiteral("Flow results"));
    list_->setAccessibleName(accessibleName());
    list_->setAccessibleDescription(
        tavra::GetText(QLatin1String(MUtils::kPlugInName), QLatin1String(L::kFlowTest)));
}

void XResultFlow::ClearValues() {
    tavra::IgnoreErrors([this] {
        const int val = ColumnOf(list_, QStringLiteral("val"));
        for (int i = 0; i < list_->topLevelItemCount(); ++i)
            WriteCell(list_->topLevelItem(i), val, {});
    });
}

void XResultFlow::Initialize(const std::shared_ptr<tavra::ITestElement>& element) {
    tavra::IgnoreErrors([&] {
        list_->clear();
        standards_ = StandardsOf(element);
    });
}

void XResultFlow::SelectStandard(const QString& first, const QString& second, bool flag) {
    // The masks 7 and 6 differ only in the lowest bit, which the flag switches.
    FillLimits(list_, standards_, first, second, static_cast<std::uint8_t>(flag ? 7 : 6));
    FitColumns(list_);
}

void XResultFlow::ShowTestResult(const std::shared_ptr<tavra::IResultData>& result) {
    if (!result) return;
    const int count = result->MeasurementCount();
    for (int i = 1; i <= count; ++i) {
        // Measurements count from 1. Each has its own IgnoreErrors call, so a return in here skips
        // one measurement and the loop goes on.
        tavra::IgnoreErrors([&] {
            const std::shared_ptr<tavra::IMeasurement> m = result->Measurement(i);
            if (!m) return;
            QTreeWidgetItem* row = FindRow(list_, m->Key());
            if (!row) {
                row = AddRow(list_, m);
                // The preset is written only when the row is added; later results with the same
                // key leave it alone. A preset formatted as 5.00 with the unit ml/h becomes "5.00
                // ml/h", while an empty one leaves the cell blank instead of showing a bare unit.
                const QString preset = Formatted(m, m->PresetValue());
                WriteCell(row, ColumnOf(list_, QStringLiteral("pre")),
                          preset.isEmpty() ? QString() : preset + QLatin1Char(' ') + m->Unit());
            }
            const QString value = Formatted(m, m->Value());
            WriteCell(row, ColumnOf(list_, QStringLiteral("val")),
                      value.isEmpty() ? QString() : value + QLatin1Char(' ') + m->Unit());
            StyleRow(list_, row, m->Status());
        });
    }
    tavra::IgnoreErrors([this] { FitColumnsToNewValues(list_); });
}

}  // namespace dravo
