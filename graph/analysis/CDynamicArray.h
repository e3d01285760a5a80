#pragma once

#include <QByteArray>
#include <QVariant>

#include <cstdint>

#include <memory>
#include <span>
#include <vector>

namespace tavra {
class ILimit;
class ILimitStandard;
class IReport;
class TestSetup;
class XmlDocument;
class XmlElement;
}  // namespace tavra

namespace dravo {

class CGraphSettings;
class CTrumpetCurve;
class CTrumpetCurveSetting;
class IGraphPipeline;

// The flow samples of one flow test (ml/h, one every dT seconds) in a growable array of 32-bit
// floats. Feeds every new sample to its trumpet curve and to an attached graph pipeline, and
// saves and loads itself as "WaveformData".
class CDynamicArray {
public:
    CDynamicArray();
    ~CDynamicArray();

    [[nodiscard]] std::int32_t Count() const { return lastIndex_ + 1; }
    // A copy of the samples as QVector<float> (empty for an empty array).
    [[nodiscard]] QVariant Elements() const;
    [[nodiscard]] std::int32_t dT() const { return dT_; }
    [[nodiscard]] bool FlowCurveOnReport() const { return flowOnReport_; }
    void SetFlowCurveOnReport(bool fPrint) { flowOnReport_ = fPrint; }
    [[nodiscard]] bool TrumpetCurveOnReport() const { return trumpetOnReport_; }
    void SetTrumpetCurveOnReport(bool fPrint) { trumpetOnReport_ = fPrint; }

    void Initialize(float rSetRate, std::int16_t idT, std::int32_t iDuration,
                    std::shared_ptr<CTrumpetCurveSetting> ctsCurveSetting);
    void Add(float rVal);
    // With the cumulative volume (ml) the analyser reported with the sample, counted from the
    // start of measurement: the volume delivered in each interval feeds a curve of that source.
    void Add(float rVal, float rCumulativeVolume);
    // A reading the analyser could not make: kept in its place as NaN, so that the time axis
    // holds, but no measured flow. Graphs leave a gap there and the trumpet windows skip it.
    void AddUnavailable();
    void AddUnavailable(float rCumulativeVolume);
    [[nodiscard]] static bool IsUnavailable(float sample) { return sample != sample; }
    [[nodiscard]] std::int32_t UnavailableCount() const;
    void UpdateOverallError(float rMeanFlow);
    void UpdatePeakLimits(const std::shared_ptr<tavra::ILimitStandard>& istSelected);
    void Clear();
    void Load(const tavra::XmlElement& ixeIn);
    // Null element when there are no samples.
    [[nodiscard]] tavra::XmlElement Save(tavra::XmlDocument& ixdOwner) const;
    void Trunc();
    void CreateGraphSettings();
    // Prints the flow graph and the trumpet curves that are marked for the report.
    void PrintReport(tavra::IReport* report, tavra::TestSetup* setup);

    // Library-internal.
    [[nodiscard]] const std::shared_ptr<CTrumpetCurve>& Curve() const { return curve_; }
    [[nodiscard]] float OverallPctError() const { return overallError_; }
    [[nodiscard]] float SetRate() const { return setRate_; }
    [[nodiscard]] const std::shared_ptr<CGraphSettings>& GraphSettings() const { return graphSettings_; }
    [[nodiscard]] const std::shared_ptr<tavra::ILimit>& FlowLimit() const { return flowLimit_; }
    [[nodiscard]] std::int32_t Duration() const { return duration_; }
    // The allocated size of the sample array, in samples.
    [[nodiscard]] std::int32_t Capacity() const { return static_cast<std::int32_t>(samples_.size()); }
    [[nodiscard]] std::span<const float> Samples() const { return samples_; }
    // The cumulative volume of each sample (NaN where none was given: samples stored before
    // volumes were kept), and the flow of the volume delivered in each interval (ml/h; NaN where
    // that volume or the one before is missing). Both run parallel to Samples.
    [[nodiscard]] std::span<const float> Volumes() const { return volumes_; }
    [[nodiscard]] std::span<const float> DeliveredFlows() const { return deliveredFlows_; }
    [[nodiscard]] std::int32_t VolumeCount() const { return volumeCount_; }
    // What the curve's windows are fed: the samples, or the delivered flows for a curve of that
    // source.
    [[nodiscard]] std::span<const float> CurveInput() const;
    // A curve from delivered volume over samples that hold no volume at all: there is none to show.
    [[nodiscard]] bool CurveLacksVolumes() const;
    void AttachPipeline(const std::shared_ptr<IGraphPipeline>& pipeline);
    void DetachPipeline();
    // Recomputes the curve over the stored samples; with a setting, the windows are rebuilt first.
    void Recalculate(const std::shared_ptr<CTrumpetCurveSetting>& setting);

private:
    void reset();
    void append(float rVal, float volume);
    [[nodiscard]] float deliveredFlow(std::int32_t index) const;
    void parseValues(const QByteArray& text, const std::vector<bool>& unavailable,
                     const std::vector<float>& volumes);

    std::vector<float> samples_;
    std::int32_t lastIndex_ = -1;
    // The samples' text as last saved (or as read, when it was plain numbers), extended by what was
    // added since: a document saved again and again (its recovery copy, every few seconds while a
    // test runs) formats each sample once. Samples are only ever added after the ones saved, or all
    // cleared.
    mutable QByteArray valuesText_;
    mutable std::int32_t textCount_ = 0;
    std::vector<float> volumes_;
    std::vector<float> deliveredFlows_;
    std::int32_t volumeCount_ = 0;
    // As valuesText_, for the volumes.
    mutable QByteArray volumesText_;
    mutable std::int32_t volumesTextCount_ = 0;
    std::weak_ptr<IGraphPipeline> pipeline_;
    std::shared_ptr<CGraphSettings> graphSettings_;
    std::shared_ptr<CTrumpetCurve> curve_;
    std::shared_ptr<tavra::ILimit> flowLimit_;
    std::int16_t dT_ = 0;
    std::int32_t duration_ = 0;
    float setRate_ = 0;
    float overallError_ = 0;
    bool flowOnReport_ = true;
    bool trumpetOnReport_ = true;
    bool recalculating_ = false;
};

}  // namespace dravo
