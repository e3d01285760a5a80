/*
 * Supplies the limits of the two test kinds in three forms: the default limits of a new standard,
 * the rows of the host's limit view, and the table a standard prints. Each form branches on the
 * test kind by itself and names the same row keys in the same order, so a key added or renamed in
 * one must be changed in the others too. A test kind that is neither flow nor occlusion raises no
 * error here: it adds no limits, offers no rows and leaves the table blank.
 */
#include "MLimitUtils.h"

#include "MLanguageID.h"
#include "MUtils.h"
#include "tavra/Host.h"
#include "tavra/IMeasurement.h"
#include "tavra/IPlugInTypes.h"
#include "tavra/IReport.h"
#include "tavra/Limits.h"

#include <QMetaObject>
#include <QObject>
#include <QStringList>

#include <stdexcept>
#include <vector>

namespace dravo::MLimitUtils {

namespace L = MLanguageID;

// The optionals are tested for presence, not for their value, so a bound of 0 is still set. One
// formula serves both bounds.
void AddLimit(const std::shared_ptr<tavra::ILimitStandard>& standard, const QString& key, const QString& unit,
              std::optional<float> upper, std::optional<float> lower, const QString& formula) {
    auto limit = std::make_shared<tavra::Limit>();
    limit->Initialize(key, unit, QString(), QString());
    if (upper) limit->SetValue(tavra::lkUpper, *upper);
    if (lower) limit->SetValue(tavra::lkLower, *lower);
    limit->SetFormula(formula);
    standard->AddLimit(limit);
}

// Under the percent formula the entered value is added to the preset, which is why lower bounds
// are passed as negative numbers: with a preset of 100 ml/h, 5 and -5 give 105 and 95.
void CreateDefaultLimits(const std::shared_ptr<tavra::ILimitStandard>& standard, int testKind,
                         int pressureUnit) {
    const QString percent = QLatin1String(kFormulaPercent);
    if (testKind == MUtils::kFlowTest) {
        // The mean flow may deviate by 5 % and the instant flow by 25 % from the set rate.
        AddLimit(standard, QStringLiteral("MEFR"), QStringLiteral("ml/h"), 5.0f, -5.0f, percent);
        AddLimit(standard, QStringLiteral("INFR"), QStringLiteral("ml/h"), 25.0f, -25.0f, percent);
    } else if (testKind == MUtils::kOcclusionTest) {
        // Neither bound is given, so the limit exists in the standard with its unit but without a
        // value. A pressure unit code outside 1 to 8 leaves the unit text empty.
        AddLimit(standard, QStringLiteral("ALPR"), MUtils::PressureUnitName(pressureUnit), std::nullopt,
                 std::nullopt, QString());
        // Only an upper bound is set; 3600 seconds reads as 01:00:00.
        AddLimit(standard, QStringLiteral("ALTI"), QStringLiteral("hh:mm:ss"), 3600.0f, std::nullopt,
                 QString());
        AddLimit(standard, QStringLiteral("BOLU"), QStringLiteral("ml"), std::nullopt, std::nullopt,
                 QString());
    }
}

// The semicolon separates the choices, so a formula must not contain one itself.
QString FormulaOptionText() {
    return QStringLiteral("<op>") + QLatin1String(kFormulaValue) + QLatin1Char(';') +
           QLatin1String(kFormulaOffset) + QLatin1Char(';') + QLatin1String(kFormulaPercent) +
           QStringLiteral("</op>");
}

QString TimeOptionText() {
    return QStringLiteral("<datatype>") + QStringLiteral("4") + QStringLiteral("</datatype>");
}

void SetupLimitView(QObject* control, int testKind) {
    if (!control) throw std::invalid_argument("no limit view");
    struct Row {
        const char* key;
        const char* description;
        QString units;
        QString options;
    };
    std::vector<Row> rows;
    if (testKind == MUtils::kFlowTest) {
        rows = {{"MEFR", L::kMeanFlow, QStringLiteral("ml/h"), FormulaOptionText()},
                {"INFR", L::kInstantFlow, QStringLiteral("ml/h"), FormulaOptionText()}};
    } else if (testKind == MUtils::kOcclusionTest) {
        rows = {{"ALPR", L::kAlarmPressure, PressureUnitList(), QString()},
                {"ALTI", L::kAlarmTime, QStringLiteral("hh:mm:ss"), TimeOptionText()},
                {"BOLU", L::kBolus, QStringLiteral("ml"), QString()}};
    }
    const QString module = QLatin1String(MUtils::kPlugInName);
    // Rows are added one at a time, so those already added stay in the view if a later call fails.
    // With an unknown test kind the loop does not run and a control without AddRow goes unnoticed.
    for (const Row& row : rows) {
        // The view is the host's: it is reached by the method's name, not through its class.
        const bool called = QMetaObject::invokeMethod(
            control, "AddRow", Qt::DirectConnection, Q_ARG(QString, QString::fromLatin1(row.key)),
            Q_ARG(QString, tavra::GetText(module, QString::fromUtf8(row.description))),
            Q_ARG(QString, row.units), Q_ARG(QString, row.options));
        if (!called) throw std::runtime_error("the limit view does not take rows");
    }
}

tavra::VariantTable BuildLimitTable(tavra::IReport* report, tavra::ITestElement* element) {
    struct Row {
        const char* key;
        const char* description;
        const char* format;
        const char* measurement;
    };
    static const Row kFlowRows[] = {
        {"MEFR", L::kMeanFlow, "# ##0.00", "MEFR"},
        // The instant-flow limit is shown against the smallest instant flow.
        {"INFR", L::kInstantFlow, "# ##0.00", "MIFR"},
    };
    static const Row kOcclusionRows[] = {
        {"ALPR", L::kAlarmPressure, "# ##0.00", "ALPR"},
        {"ALTI", L::kAlarmTime, "# ##0", "ALTI"},
        {"BOLU", L::kBolus, "0.00", "BOLU"},
    };

    // The size is fixed at three rows for the larger kind; a flow test fills two and leaves the
    // last one blank.
    tavra::VariantTable table(3, 4);
    if (!element) return table;
    const int kind = element->TestID();
    const Row* rows = nullptr;
    int count = 0;
    if (kind == MUtils::kFlowTest) {
        rows = kFlowRows;
        // Must match the number of entries in the row array, since the loop below indexes it
        // unchecked.
        count = 2;
    } else if (kind == MUtils::kOcclusionTest) {
        rows = kOcclusionRows;
        count = 3;
    }
    // A test that never ran has no result: its limits print without measured values.
    const std::shared_ptr<tavra::IResultData> result = element->Result();
    const QString module = QLatin1String(MUtils::kPlugInName);
    for (int i = 0; i < count; ++i) {
        const Row& row = rows[i];
        table.Set(i, 0, QString::fromLatin1(row.key));
        table.Set(i, 1, report ? report->GetText(module, QString::fromUtf8(row.description)) : QString());
        table.Set(i, 2, QString::fromLatin1(row.format));
        if (result) {
            const std::shared_ptr<tavra::IMeasurement> m =
                result->Measurement(QString::fromLatin1(row.measurement));
            // A measurement the result does not hold leaves this cell unset, while the rest of the
            // row still prints.
            if (m) table.Set(i, 3, QVariant::fromValue(m));
        }
    }
    return table;
}

// The order follows the unit codes, so the first name belongs to code 1 and the eighth to code 8.
QString PressureUnitList() {
    QStringList names;
    for (int code = 1; code <= 8; ++code)
        names << MUtils::PressureUnitName(code);
    return names.join(QLatin1Char(';'));
}

}  // namespace dravo::MLimitUtils
