#pragma once

#include "tavra/IMeasurement.h"
#include "tavra/Judgement.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>

namespace tavra {
class HostLog;
class ILimit;
class ILimitData;
class ILimitStandard;
class IResultData;
class ITestElement;
}  // namespace tavra

namespace dravo {

// One measured quantity of a test result with its limits and evaluation.
class CMeasurement : public tavra::IMeasurement, public tavra::IMeasurement2 {
public:
    // IMeasurement
    [[nodiscard]] QString Description() const override;
    [[nodiscard]] QString Key() const override { return key_; }
    [[nodiscard]] QString LimitKey() const override;
    [[nodiscard]] int Status() const override { return status_; }
    [[nodiscard]] QString Unit() const override { return unit_; }
    // The series average for the occlusion keys, the last value for every other key.
    [[nodiscard]] QVariant Value() const override;
    [[nodiscard]] QVariant PresetValue() const override;
    [[nodiscard]] int ValueType() const override { return valueType_; }
    [[nodiscard]] QString ValueFormat() const override { return valueFormat_; }
    [[nodiscard]] int Flags() const override { return 0; }
    [[nodiscard]] QString ToolTipText() const override { return {}; }
    void Load(const tavra::XmlElement& element, const std::shared_ptr<tavra::HostLog>& log) override;
    tavra::XmlElement Save(tavra::XmlDocument& document) override;

    // IMeasurement2
    QVariant GetLimitValue(const std::shared_ptr<tavra::ILimitStandard>& standard, int kind,
                           std::uint8_t flags) override;
    QVariant GetResultValue(std::uint8_t flags) override;
    bool SupportsLimit(int kind) override;
    float CalculateLimitValue(const std::shared_ptr<tavra::ILimit>& limit, int kind) override;
    std::int16_t ValidateLimits(const std::shared_ptr<tavra::ILimitStandard>& standard) override;

    // Library-internal: the fields themselves.
    void Initialize(const QString& key, const QString& descriptionRef, const QString& unit, int valueType);
    void SetKey(const QString& key) { key_ = key; }
    [[nodiscard]] const QString& DescriptionRef() const { return descriptionRef_; }
    void SetDescriptionRef(const QString& reference) { descriptionRef_ = reference; }
    // The last measured value, whatever the key.
    [[nodiscard]] const QVariant& RawValue() const { return value_; }
    void SetValue(const QVariant& value) { value_ = value; }
    [[nodiscard]] const QVariant& MaxValue() const { return maxValue_; }
    void SetMaxValue(const QVariant& value) { maxValue_ = value; }
    [[nodiscard]] const QVariant& AverageValue() const { return averageValue_; }
    void SetAverageValue(const QVariant& value) { averageValue_ = value; }
    void SetValueType(int valueType) { valueType_ = valueType; }
    void SetStatus(int status) { status_ = status; }
    void SetUnit(const QString& unit) { unit_ = unit; }
    [[nodiscard]] const QString& StatusText() const { return statusText_; }
    void SetStatusText(const QString& text) { statusText_ = text; }
    [[nodiscard]] float Preset() const { return presetValue_; }
    void SetPresetValue(float preset) {
        presetValue_ = preset;
        hasPreset_ = true;
    }
    [[nodiscard]] bool HasPreset() const { return hasPreset_; }
    void SetValueFormat(const QString& format) { valueFormat_ = format; }

    [[nodiscard]] float ValueAsSingle() const;
    // Deviation of the value from the preset in percent, to two decimals; 0 without a preset.
    [[nodiscard]] float ErrorPercent() const;
    // Display text of a number in this measurement's format ("ALTI" as hh:mm:ss); empty for an
    // empty value.
    [[nodiscard]] QString FormatValue(const QVariant& value) const;

private:
    // A value in seconds, printed as a time.
    [[nodiscard]] bool isTime() const;
    [[nodiscard]] bool findLimitValue(int kind, const std::shared_ptr<tavra::ILimitStandard>& standard,
                                      bool relative, float* value);
    [[nodiscard]] std::int16_t evaluateLimit(const std::shared_ptr<tavra::ILimit>& limit) const;

    QString key_;
    QString descriptionRef_;
    QVariant value_;
    QVariant maxValue_;
    QVariant averageValue_;
    int valueType_ = 0;
    int status_ = 0;
    QString unit_;
    QString statusText_;
    float presetValue_ = 0;
    QString valueFormat_;
    bool hasPreset_ = false;
};

// The measurements of a result, in creation order, each under its key.
using MeasurementList = QList<std::shared_ptr<CMeasurement>>;
// The measurement of that key, or null.
std::shared_ptr<CMeasurement> FindMeasurement(const MeasurementList& list, const QString& key);
// By key (text) or 1-based position (number), as the host asks for it; null when there is none.
std::shared_ptr<CMeasurement> MeasurementAt(const MeasurementList& list, const QVariant& keyOrPosition);

// The host's judgement of `result` against `standard` (null: none), with every measurement of
// `list` marked by its own rows: 2 outside a limit, 1 inside, 0 where no limit applied. One
// judgement for the result, its measurements and every view of them.
tavra::Judgement JudgeAndMark(const tavra::IResultData& result, const MeasurementList& list,
                              const std::shared_ptr<tavra::ILimitStandard>& standard);

// The status a result ends with: `status` unchanged without an element, 3 when aborted, otherwise
// that of JudgeAndMark (whose judgement goes to `judged` when given). Without a standard that
// bounds a measured value the result is not judged (0), never passed.
int FinalStatus(tavra::ITestElement* element, const tavra::IResultData& result, const MeasurementList& list,
                const std::shared_ptr<tavra::ILimitStandard>& standard, bool aborted, int status,
                tavra::Judgement* judged = nullptr);

// Loads one stored measurement into the list. One that does not load, or whose key is already
// there, is reported under `className` and left out: the rest of the result still loads.
std::shared_ptr<CMeasurement> LoadMeasurementInto(MeasurementList& list, const tavra::XmlElement& element,
                                                  const std::shared_ptr<tavra::HostLog>& log,
                                                  const QString& className);

// What a flow and an occlusion result share in their stored "ResultItem": the analyser number,
// the status, the comment and the measurements.
struct ResultItemFields {
    int& mtiid;
    int& status;
    QString& comment;
    MeasurementList& measurements;
    QString& standard;  // the limit standard the status was judged against
    QString& started;   // when the test was performed (ISO 8601 with offset)
    QString& ended;
    QString& performer;  // who performed the test (the technician at its start)
    tavra::TestedOn& testedOn;  // the analyser's channel and calibration then
};

// Now, as a result records when it was performed: local time with its offset.
QString PerformedNow();

// The measured value of `key` with its unit as a document's list of tests writes it; "-" when
// there is none.
QString FigureText(const tavra::IResultData& result, const QString& key);

// Reads a "ResultItem" into the fields (the measurements are replaced); every loaded measurement
// goes to `onMeasurement` and every other child element to `onOther`. Raises the wrong-element
// code for another element; other failures are recorded under `className` and end the load.
void LoadResultItem(const tavra::XmlElement& element, const std::shared_ptr<tavra::HostLog>& log,
                    const QString& className, const ResultItemFields& fields,
                    const std::function<void(const std::shared_ptr<CMeasurement>&)>& onMeasurement,
                    const std::function<void(const tavra::XmlElement&)>& onOther);
// Writes the fields as a "ResultItem", then appends what `tail` returns (when not null). Null when
// nothing was written; raises the save-failed code when the element cannot be created.
tavra::XmlElement SaveResultItem(tavra::XmlDocument& document, const QString& className,
                                 const ResultItemFields& fields,
                                 const std::function<QList<tavra::XmlElement>()>& tail);

}  // namespace dravo
