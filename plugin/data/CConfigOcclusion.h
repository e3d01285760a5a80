#pragma once

#include "tavra/IPlugInTypes.h"

#include <memory>

namespace tavra {
class TestGuideSettings;
}  // namespace tavra

namespace dravo {

// The settings of one occlusion test. No range checks: the analyser takes what the pump needs.
class CConfigOcclusion : public tavra::IConfigData, public std::enable_shared_from_this<CConfigOcclusion> {
public:
    CConfigOcclusion();
    ~CConfigOcclusion() override;

    // What the editor allows, and what a stored configuration must hold.
    static constexpr double kMinFlowRate = 0.1, kMaxFlowRate = 1000;
    static constexpr int kMinReverseDelay = 0, kMaxReverseDelay = 999;
    [[nodiscard]] float FlowRate() const { return flowRate_; }
    void SetFlowRate(float rate) { flowRate_ = rate; }
    [[nodiscard]] bool ReversingPump() const { return reversingPump_; }
    void SetReversingPump(bool reversing) { reversingPump_ = reversing; }
    [[nodiscard]] int ReverseDelay() const { return reverseDelay_; }
    void SetReverseDelay(int seconds) { reverseDelay_ = seconds; }
    // The unit the analyser reports pressures in (and the alarm-pressure limit is set in).
    [[nodiscard]] int PressureUnit() const { return pressureUnit_; }
    void SetPressureUnit(int unit) { pressureUnit_ = unit; }
    [[nodiscard]] std::shared_ptr<tavra::TestGuideSettings> TestGuideSettings() const { return guide_; }
    void CopyFrom(const CConfigOcclusion& source);

    // IConfigData
    bool HasDialog() override { return true; }
    std::shared_ptr<tavra::IConfigData> Clone() override;
    std::shared_ptr<tavra::IDialog> CreateDialog() override;
    void Load(const tavra::XmlElement& element, const std::shared_ptr<tavra::HostLog>& log) override;
    tavra::XmlElement Save(tavra::XmlDocument& document) override;
    void PrintReport(tavra::IReport* report) override;

private:
    float flowRate_ = 100;
    bool reversingPump_ = false;
    int reverseDelay_ = 3;
    int pressureUnit_ = 1;
    std::shared_ptr<tavra::TestGuideSettings> guide_;
};

}  // namespace dravo
