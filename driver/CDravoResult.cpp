/*
 * Decodes one result line into a list of floats. Parse picks a Layout by the two-letter code, cuts
 * out each value with ExtractField, then rounds the whole-number fields and replaces 9999 flow
 * values. Parse resets what it decoded before, so an object can be reused, but the received time
 * stays until SetReceived changes it.
 */
#include "CDravoResult.h"

#include <QDateTime>

#include "tavra/Platform.h"

namespace dravo {

namespace {
// Markers must stand in line order, since each value ends where the next marker begins; a marker's
// place is also the value's EResultIdx index.
struct Layout {
    const char* code;
    EResultType type;
    QVector<const char*> markers;
};

const QVector<Layout>& Layouts() {
    static const QVector<Layout> layouts = {
        {"FT", ertFlow_Intermediate, {"F", "V", "P"}},
        {"FR", ertFlow, {"N", "F", "FX", "FN", "FA", "V", "P"}},
        {"FF", ertFlow_Final, {"N", "F", "FX", "FN", "FA", "V", "P"}},
        {"OT", ertOccl_Intermediate, {"T", "P"}},
        {"OR", ertOccl, {"N", "P", "PX", "PA", "T", "TX", "TA", "V", "VX", "VA", "PS", "PSX", "PSA"}},
    };
    return layouts;
}
}  // namespace

bool CDravoResult::ExtractField(const QString& text, const QString& startMarker, const QString& endMarker,
                                float* value) {
    // Positions are 1-based as the markers are searched from the start of the whole text.
    const qsizetype start = text.indexOf(startMarker) + 1 + startMarker.size();
    // With "T12P34" and the markers T and P, start is 2 and end is 4, so the piece is "12". A
    // missing end marker gives end 0 and fails below.
    const qsizetype end = endMarker.isEmpty() ? text.size() + 1 : text.indexOf(endMarker) + 1;
    if (end < 1 || end < start) return false;
    QString piece = text.mid(start - 1, end - start);
    piece.remove(QLatin1Char('B'));
    *value = static_cast<float>(tavra::LeadingNumber(piece));
    return true;
}

QString CDravoResult::Now() {
    const QDateTime now = QDateTime::currentDateTime();
    // With a fixed offset the ISO text ends in that offset; plain local time would be written
    // without one.
    return now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

bool CDravoResult::Parse(const QString& results) {
    type_ = ertUndetermined;
    line_ = results;
    values_.clear();
    unavailable_ = 0;
    // A leading digit is skipped: "1FR..." has the code "FR", and its fields begin at the fourth
    // character.
    const bool digit = !results.isEmpty() && results.at(0).isDigit();
    const QString code = results.mid(digit ? 1 : 0, 2);
    const Layout* layout = nullptr;
    for (const Layout& l : Layouts()) {
        if (code == QLatin1String(l.code)) layout = &l;
    }
    if (!layout) return false;
    type_ = layout->type;
    const QString rest = results.mid((digit ? 1 : 0) + 2);
    values_.fill(0.0f, layout->markers.size());
    for (int i = 0; i < layout->markers.size(); ++i) {
        const QString start = QLatin1String(layout->markers[i]);
        const QString end =
            i + 1 < layout->markers.size() ? QLatin1String(layout->markers[i + 1]) : QString();
        float v = 0.0f;
        if (!ExtractField(rest, start, end, &v)) continue;  // the value keeps 0
        values_[i] = v;
    }
    // Whole-number fields, and flow values the analyser marks as unavailable.
    switch (type_) {
        case ertFlow:
        case ertFlow_Final:
            values_[eriFLOW_INTERVALNO] =
                static_cast<float>(tavra::RoundHalfEven(values_[eriFLOW_INTERVALNO]));
            for (int i : {eriFLOW_INSTANTFLOW, eriFLOW_MAXFLOW, eriFLOW_MINFLOW, eriFLOW_MEANFLOW}) {
                // A float holds 9999 exactly, so == is reliable here. The bit lets Unavailable()
                // tell the substituted 0 from a measured one.
                if (values_[i] == 9999.0f) {
                    values_[i] = 0.0f;
                    unavailable_ |= 1u << i;
                }
            }
            break;
        case ertOccl:
            values_[eriOCCL_TESTNO] = static_cast<float>(tavra::RoundHalfEven(values_[eriOCCL_TESTNO]));
            break;
        case ertOccl_Intermediate:
            values_[eriOCCL_INT_TIME] = static_cast<float>(tavra::RoundHalfEven(values_[eriOCCL_INT_TIME]));
            break;
        // FT lines need no rounding, and a 9999 in them stays as it is.
        default:
            break;
    }
    return true;
}

QVector<float> CDravoResult::Values() const {
    return values_;
}

QVariant CDravoResult::Results() const {
    if (type_ == ertUndetermined) return {};
    return QVariant::fromValue(values_);
}

}  // namespace dravo
