/*
 * Fills the result list of an occlusion test, with separate columns for the current, maximum and
 * average value and for the unit. Initialize has to come first: it empties the list and fetches
 * the standards that SelectStandard takes the limits from. ShowTestResult then matches
 * measurements to rows by key, adds missing rows and rewrites their texts through ValueTexts.
 */
#include "XResultOcclusion.h"
#include "PlugInText.h"

#include "CMeasurement.h"
#include "MLanguageID.h"
#include "MResultList.h"
#include "MUtils.h"
#include "tavra/Host.h"
#include "tavra/Platform.h"

#include <QTreeWidget>

#include <array>

namespace dravo {

namespace {

const tavra::ClassRegistration xResultOcclusionRegistration(QStringLiteral("NordalDravo.XResultOcclusion"),
                                                            [] { return new XResultOcclusion(); });

namespace L = MLanguageID;
using namespace MResultList;

// Current, maximum and average text of a measurement and the unit they are shown in.
std::array<QString, 4> ValueTexts(const std::shared_ptr<tavra::IMeasurement>& m) {
    if (const auto own = std::dynamic_pointer_cast<CMeasurement>(m)) {
        // The alarm time is shown as a time, whatever unit the measurement carries.
        const QString unit = own->Key() == QLatin1String("ALTI") ? QStringLiteral("hh:mm:ss") : own->Unit();
        // The order is fixed: ShowTestResult writes these texts by index into the columns "cur",
        // "max", "avg" and "uni".
        return {own->FormatValue(own->RawValue()), own->FormatValue(own->MaxValue()),
                own->FormatValue(own->AverageValue()), unit};
    }
    // A measurement of another kind only tells its one value.
    const QVariant value = m->Value();
    const bool empty = !value.isValid() || value.isNull() || value.toString().isEmpty();
    return {empty ? QString() : tavra::FormatPattern(value.toDouble(), m->ValueFormat()), QString(),
            QString(), m->Unit()};
}

}  // namespace

XResultOcclusion::XResultOcclusion(QWidget* parent) : XResultListBase(parent) {
    setObjectName(QStringLiteral("XResultOcclusion"));
    SetUpColumns(list_, {{L::kMeasurementColumn, "", 2175, false},
                         {L::kCurColumn, "cur", 960, true},
                         {L::kMaxColumn, "max", 960, true},
                         {L::kAvgColumn, "avg", 960, true},
                         {L::kUnitColumn, "uni", 1020, false},
                         {L::kHighLimit, "hi", 1020, true},
                         {L::kLowLimit, "lo", 1020, true}});
    setAccessibleName(QStringLiteral("Occlusion results"));
    list_->setAccessibleName(accessibleName());
    list_->setAccessibleDescription(
        tavra::GetText(QLatin1String(MUtils::kPlugInName), QLatin1String(L::kOcclusionTest)));
}

void XResultOcclusion::Initialize(const std::shared_ptr<tavra::ITestElement>& element) {
    tavra::IgnoreErrors([&] {
        // The rows go as well as their values; the next ShowTestResult adds them anew.
        list_->clear();
        standards_ = StandardsOf(element);
    });
}

// Empties only the current values; the rows, maxima, averages, units and limits stay.
void XResultOcclusion::ClearValues() {
    tavra::IgnoreErrors([this] {
        const int cur = ColumnOf(list_, QStringLiteral("cur"));
        for (int i = 0; i < list_->topLevelItemCount(); ++i)
            WriteCell(list_->topLevelItem(i), cur, {});
    });
}

void XResultOcclusion::SelectStandard(const QString& first, const QString& second, bool flag) {
    // The flag switches the lowest bit of the mask: 3 with it, 2 without.
    FillLimits(list_, standards_, first, second, static_cast<std::uint8_t>(flag ? 3 : 2));
    FitColumns(list_);
}

void XResultOcclusion::ShowTestResult(const std::shared_ptr<tavra::IResultData>& result) {
    result_ = result;
    // Without a result the rows stay as they are.
    if (!result) return;
    const int count = result->MeasurementCount();
    for (int i = 1; i <= count; ++i) {
        tavra::IgnoreErrors([&] {
            const std::shared_ptr<tavra::IMeasurement> m = result->Measurement(i);
            if (!m) return;
            QTreeWidgetItem* row = FindRow(list_, m->Key());
            if (!row) {
                row = AddRow(list_, m);
                WriteCell(row, ColumnOf(list_, QStringLiteral("uni")), m->Unit());
            }
            const std::array<QString, 4> texts = ValueTexts(m);
            const char* columns[] = {"cur", "max", "avg", "uni"};
            // The unit is rewritten with every result, unlike a text set only on a new row. This
            // also puts "hh:mm:ss" over the measurement's own unit in the ALTI row.
            for (std::size_t c = 0; c < texts.size(); ++c)
                WriteCell(row, ColumnOf(list_, QLatin1String(columns[c])), texts[c]);
            StyleRow(list_, row, m->Status());
        });
    }
    // The columns are fitted once, after all rows have their new texts.
    tavra::IgnoreErrors([this] { FitColumnsToNewValues(list_); });
}

// No method of this class shows the two columns again. They also stay hidden after Initialize,
// because clearing a tree widget removes its rows but keeps its header and column settings.
void XResultOcclusion::HideLimitCols() {
    tavra::IgnoreErrors([this] {
        for (const char* key : {"hi", "lo"})
            list_->setColumnHidden(ColumnOf(list_, QLatin1String(key)), true);
    });
}

}  // namespace dravo
