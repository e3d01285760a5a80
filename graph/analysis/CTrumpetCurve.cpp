/*
 * Turns a setting's time spans into observation windows and empties those windows for a new run;
 * the feeding itself is done inline by AddSample.
 */
#include "CTrumpetCurve.h"

#include "CTrumpetCurveSetting.h"

#include <limits>
#include <stdexcept>

namespace dravo {

void CTrumpetCurve::NoSuchWindow() {
    throw std::out_of_range("no such observation window");
}

void CTrumpetCurve::Initialize(float setRate, std::int16_t dT,
                               std::shared_ptr<CTrumpetCurveSetting> setting) {
    setting_ = std::move(setting);
    dT_ = dT;
    gapsFed_ = false;
    try {
        if (!setting_) throw std::invalid_argument("no trumpet-curve setting");
        source_ = setting_->Source();
        const QVector<std::int32_t> spans = setting_->SpanList();
        // Seconds per unit of span: with a dT of 10, a span of 3 becomes 30 s (3 samples) in
        // etu_dT, but 180 s (18 samples) when spans are minutes.
        const std::int64_t factor = setting_->Unit() == etu_dT ? dT : 60;
        windows_.assign(static_cast<std::size_t>(spans.size()), CObservationWindow());
        for (qsizetype i = 0; i < spans.size(); ++i) {
            const std::int64_t length = spans[i] * factor;
            if (length > std::numeric_limits<std::int32_t>::max())
                throw std::overflow_error("window too long");
            windows_[static_cast<std::size_t>(i)].Setup(static_cast<std::int32_t>(length), dT, setRate);
        }
        if (!windows_.empty()) lastWindowLength_ = windows_.back().Length();
    } catch (const std::exception&) {
        // Ends quietly, keeping what was built.
    }
}

void CTrumpetCurve::Reset() {
    // Cleared together with the windows' own gap counts: AddSample takes the path without gap
    // checks only while this is false.
    gapsFed_ = false;
    for (CObservationWindow& w : windows_)
        w.Reset();
}

}  // namespace dravo
