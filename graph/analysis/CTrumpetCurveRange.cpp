/*
 * Converts an analysis range between typed text, an XML element and zero-based sample indexes. The
 * ends are kept in the unit they were entered in and become indexes only on request, when the
 * caller supplies the sampling interval. Two zeros stand for no range: they print as empty text,
 * and empty text parses back to them.
 */
#include "CTrumpetCurveRange.h"

#include "CTrumpetCurveSetting.h"
#include "MGraphUtils.h"
#include "tavra/HostError.h"
#include "tavra/Platform.h"
#include "tavra/XmlDocument.h"

#include <QStringList>

#include <algorithm>
#include <stdexcept>

namespace dravo {

namespace {
const QString kCTrumpetCurveRangeName = QStringLiteral("CTrumpetCurveRange");

void RequirePositive(std::int32_t idT) {
    if (idT <= 0) throw std::domain_error("sampling interval must be positive");
}
}  // namespace

// In the minute units the range starts with the first sample taken at or after its first minute,
// so that the window sums begin exactly where IsApplicable admits samples (also when dT does not
// divide 60). A negative start, only possible from an edited file, starts at the first sample.
std::int32_t CTrumpetCurveRange::StartDT(std::int32_t idT) const {
    // In etu_dT the ends are sample numbers counted from 1, so number 1 gives index 0 and the
    // interval is not needed.
    if (unit_ == etu_dT) return start_ >= 1 ? start_ - 1 : 0;
    RequirePositive(idT);
    const std::int64_t seconds = std::int64_t{start_} * 60;
    if (seconds <= 0) return 0;
    // Rounds up: for minute 1 and an interval of 7 s, (60 + 6) / 7 gives index 9, at 63 s; index
    // 8, at 56 s, would be too early.
    return static_cast<std::int32_t>((seconds + idT - 1) / idT);
}

std::int32_t CTrumpetCurveRange::EndDT(std::int32_t idT) const {
    if (unit_ == etu_dT) return end_ >= 1 ? end_ - 1 : 0;
    RequirePositive(idT);
    // Rounds down, so that the last sample does not lie past the end: minute 2 at 7 s gives index
    // 17, at 119 s.
    return static_cast<std::int32_t>(std::int64_t{end_} * 60 / idT);
}

QString CTrumpetCurveRange::RangeString() const {
    if (start_ == 0 && end_ == 0) return {};
    if (unit_ == etu_HHMM) {
        const auto hhmm = [](std::int32_t minutes) {
            return FormatHMS(static_cast<std::int32_t>(std::int64_t{minutes} * 60)).left(5);
        };
        return hhmm(start_) + QStringLiteral(" - ") + hhmm(end_);
    }
    return QString::number(start_) + QStringLiteral(" - ") + QString::number(end_);
}

EParseStatus CTrumpetCurveRange::Parse(ETCTimeUnit eunUnit, const QString& sRange) {
    if (sRange.isEmpty()) {
        start_ = 0;
        end_ = 0;
        unit_ = eunUnit;
        return epsSuccess;
    }
    const QStringList parts = sRange.split(u'-');
    // A minus sign splits the text as well, so "5 - -10" yields three parts and is refused.
    if (parts.size() != 2) return epsIllegalRange;
    std::int32_t ends[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        // Each end goes through the parser of the window spans and so follows the same notation;
        // if it yields several values, the first one counts.
        CTrumpetCurveSetting scratch;
        scratch.SetUnit(eunUnit);
        const EParseStatus status = scratch.Parse(parts[i]);
        if (status != epsSuccess) return status;
        const QVector<std::int32_t> values = scratch.SpanList();
        if (values.isEmpty()) return epsSyntaxError;
        ends[i] = values.first();
    }
    // Equal ends are refused too, so "5 - 5" is no range.
    if (ends[1] <= ends[0]) return epsIllegalRange;
    // The fields change only after both ends have passed, so a rejected text leaves the earlier
    // range in place.
    start_ = ends[0];
    end_ = ends[1];
    unit_ = eunUnit;
    return epsSuccess;
}

void CTrumpetCurveRange::LoadXML(const tavra::XmlElement& ixeIn) {
    if (ixeIn.Name() != QLatin1String("Range"))
        tavra::RaiseError(kPlugInName, egeWrongElement, kCTrumpetCurveRangeName, 4);
    start_ = 0;
    end_ = 0;
    unit_ = etu_HHMM;
    start_ = RoundToInt32(tavra::LeadingNumber(ixeIn.GetAttribute(QStringLiteral("Min"))));
    end_ = RoundToInt32(tavra::LeadingNumber(ixeIn.GetAttribute(QStringLiteral("Max"))));
    unit_ = RoundToInt32(tavra::LeadingNumber(ixeIn.GetAttribute(QStringLiteral("Unit"))));
}

tavra::XmlElement CTrumpetCurveRange::SaveXML(tavra::XmlDocument& ixdOwner) const {
    tavra::XmlElement e;
    try {
        e = ixdOwner.CreateElement(QStringLiteral("Range"));
    } catch (const tavra::HostError&) {
    }
    if (e.isNull()) tavra::RaiseError(kPlugInName, egeSaveFailed, kCTrumpetCurveRangeName, 4);
    // Ends of 0 or below are not written; an empty range is saved as its unit alone.
    if (start_ > 0) e.SetAttribute(QStringLiteral("Min"), tavra::ValueToText(start_));
    if (end_ > 0) e.SetAttribute(QStringLiteral("Max"), tavra::ValueToText(end_));
    e.SetAttribute(QStringLiteral("Unit"), tavra::ValueToText(unit_));
    return e;
}

}  // namespace dravo
