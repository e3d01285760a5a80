#pragma once

#include <QString>
#include <QVariant>
#include <QVector>

#include <cstdint>

namespace dravo {

enum EResultType {
    ertUndetermined = -1,
    ertFlow = 0,
    ertFlow_Intermediate = 1,
    ertFlow_Final = 2,
    ertOccl = 3,
    ertOccl_Intermediate = 4
};

// Indexes into Results, per result type.
enum EResultIdx {
    eriFLOW_INTERVALNO = 0,
    eriFLOW_INSTANTFLOW = 1,
    eriFLOW_MAXFLOW = 2,
    eriFLOW_MINFLOW = 3,
    eriFLOW_MEANFLOW = 4,
    eriFLOW_CUMULATIVEVOL = 5,
    eriFLOW_PRESSURE = 6,

    eriFLOW_INT_MEANFLOW = 0,
    eriFLOW_INT_CUMULATIVEVOL = 1,
    eriFLOW_INT_PRESSURE = 2,

    eriOCCL_TESTNO = 0,
    eriOCCL_ALARMPRESSURE_ACTUAL = 1,
    eriOCCL_ALARMPRESSURE_MAX = 2,
    eriOCCL_ALARMPRESSURE_MEAN = 3,
    eriOCCL_ALARMTIME_ACTUAL = 4,
    eriOCCL_ALARMTIME_MAX = 5,
    eriOCCL_ALARMTIME_MEAN = 6,
    eriOCCL_BOLUS_ACTUAL = 7,
    eriOCCL_BOLUS_MAX = 8,
    eriOCCL_BOLUS_MEAN = 9,
    eriOCCL_STOPPRESSURE_ACTUAL = 10,
    eriOCCL_STOPPRESSURE_MAX = 11,
    eriOCCL_STOPPRESSURE_MEAN = 12,

    eriOCCL_INT_TIME = 0,
    eriOCCL_INT_PRESSURE = 1
};

// One result line of the analyser, decoded.
class CDravoResult {
public:
    [[nodiscard]] EResultType ResultType() const { return type_; }
    // The values as a QVector<float> in index order; an empty variant for an unrecognised line.
    [[nodiscard]] QVariant Results() const;
    // Convenience for C++ callers: the same values as a plain vector.
    [[nodiscard]] QVector<float> Values() const;
    bool Parse(const QString& results);
    // The line as the analyser sent it (what Parse was given).
    [[nodiscard]] const QString& Line() const { return line_; }
    // When the line was taken from the analyser (ISO 8601 with its UTC offset); empty when not known.
    [[nodiscard]] const QString& Received() const { return received_; }
    void SetReceived(const QString& when) { received_ = when; }
    // Now, as a received time.
    static QString Now();
    // True when the analyser sent 9999 for this flow value of an FR or FF line: it could not
    // measure. Results holds 0 in its place, as it always has.
    [[nodiscard]] bool Unavailable(int index) const {
        return index >= 0 && index < 32 && (unavailable_ & (1u << index)) != 0;
    }

    // The value between two markers; the end marker empty means "to the end of the text".
    // Returns false when the cut is impossible (end marker missing or before the start).
    static bool ExtractField(const QString& text, const QString& startMarker, const QString& endMarker,
                             float* value);

private:
    EResultType type_ = ertUndetermined;
    QString line_;
    QString received_;
    QVector<float> values_;
    std::uint32_t unavailable_ = 0;
};

}  // namespace dravo
