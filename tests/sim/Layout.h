#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// Result line layouts as the analyser writes them, restated here rather than taken from the
// simulator so that a change on either side is caught.
namespace mtisim::test {

inline const QStringList kFlowResultMarkers{"N", "F", "FX", "FN", "FA", "V", "P"};
inline const QStringList kFlowIntermediateMarkers{"F", "V", "P"};
inline const QStringList kOcclusionResultMarkers{"N", "P",  "PX", "PA", "T",   "TX", "TA",
                                                 "V", "VX", "VA", "PS", "PSX", "PSA"};
inline const QStringList kOcclusionIntermediateMarkers{"T", "P"};

// Values of `line` when it is exactly `head` (channel digit and code) followed by each marker and a
// plain decimal number; nothing when the layout does not match.
std::optional<QList<double>> fields(const QString& line, const QString& head, const QStringList& markers);

// A line of the stream, by code after the channel digit `prefix`.
bool hasCode(const QString& line, const QString& prefix, const QString& code);

}  // namespace mtisim::test
