#pragma once

#include "tavra/HostLog.h"
#include "tavra/XmlDocument.h"
#include "tavra/XmlElement.h"

#include <QMetaType>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <memory>

namespace tavra {

class ILimit;
class ILimitStandard;

// Flags of GetLimitValue and GetResultValue.
enum MeasurementValueFlag : std::uint8_t {
    mvfRelative = 1,  // compute the limit around the preset value (GetLimitValue only)
    mvfText = 2,      // a display text instead of a number
    mvfUnit = 4,      // append the unit to the text
};

// Limit kinds.
enum LimitKind : int { lkUpper = 0, lkLower = 1 };

// A measured quantity of a test result, as the host reads it.
class IMeasurement {
public:
    virtual ~IMeasurement() = default;
    [[nodiscard]] virtual QString Description() const = 0;
    [[nodiscard]] virtual QString Key() const = 0;
    [[nodiscard]] virtual QString LimitKey() const = 0;
    [[nodiscard]] virtual int Status() const = 0;
    [[nodiscard]] virtual QString Unit() const = 0;
    [[nodiscard]] virtual QVariant Value() const = 0;
    [[nodiscard]] virtual QVariant PresetValue() const = 0;
    [[nodiscard]] virtual int ValueType() const = 0;
    [[nodiscard]] virtual QString ValueFormat() const = 0;
    [[nodiscard]] virtual int Flags() const = 0;
    [[nodiscard]] virtual QString ToolTipText() const = 0;
    virtual void Load(const XmlElement& element, const std::shared_ptr<HostLog>& log) = 0;
    virtual XmlElement Save(XmlDocument& document) = 0;
};

// Limit values and evaluation of a measurement.
class IMeasurement2 {
public:
    virtual ~IMeasurement2() = default;
    virtual QVariant GetLimitValue(const std::shared_ptr<ILimitStandard>& standard, int kind,
                                   std::uint8_t flags) = 0;
    virtual QVariant GetResultValue(std::uint8_t flags) = 0;
    virtual bool SupportsLimit(int kind) = 0;
    virtual float CalculateLimitValue(const std::shared_ptr<ILimit>& limit, int kind) = 0;
    virtual std::int16_t ValidateLimits(const std::shared_ptr<ILimitStandard>& standard) = 0;
};

}  // namespace tavra

Q_DECLARE_METATYPE(std::shared_ptr<tavra::IMeasurement>)
