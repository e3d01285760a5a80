#pragma once

#include "TrumpetTypes.h"

#include <QString>

#include <cstdint>

namespace tavra {
class XmlDocument;
class XmlElement;
}  // namespace tavra

namespace dravo {

// The analysis range of a trumpet curve: only samples inside it feed the windows. In etu_dT the
// ends are 1-based sample numbers, otherwise minutes. End not after start means "everything".
class CTrumpetCurveRange {
public:
    [[nodiscard]] std::int32_t StartTime() const { return start_; }
    [[nodiscard]] std::int32_t EndTime() const { return end_; }
    [[nodiscard]] std::int32_t Unit() const { return unit_; }
    // Index of the first and of the last sample of the range.
    [[nodiscard]] std::int32_t StartDT(std::int32_t idT) const;
    [[nodiscard]] std::int32_t EndDT(std::int32_t idT) const;
    [[nodiscard]] QString RangeString() const;
    [[nodiscard]] bool IsApplicable(std::int32_t iSampleIdx, std::int32_t idT) const {
        if (end_ <= start_) return true;
        const std::int64_t t =
            unit_ == etu_dT ? std::int64_t{iSampleIdx} + 1 : std::int64_t{iSampleIdx} * idT / 60;
        return start_ <= t && t <= end_;
    }
    void LoadXML(const tavra::XmlElement& ixeIn);
    [[nodiscard]] tavra::XmlElement SaveXML(tavra::XmlDocument& ixdOwner) const;
    EParseStatus Parse(ETCTimeUnit eunUnit, const QString& sRange);

    [[nodiscard]] bool IsEmpty() const { return end_ <= start_; }

private:
    std::int32_t start_ = 0;
    std::int32_t end_ = 0;
    std::int32_t unit_ = etu_HHMM;
};

}  // namespace dravo
