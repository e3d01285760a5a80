/*
 * Declares the configuration of a flow test: its numbers, the limits they must keep, and the guide
 * and curve settings it holds through shared pointers. The getters return those pointers
 * themselves, so a caller works on the live objects until Load or CopyFrom puts others in their
 * place.
 */
#pragma once

#include "tavra/IPlugInTypes.h"

#include <memory>

namespace tavra {
class TestGuideSettings;
}  // namespace tavra

namespace dravo {

class CTrumpetCurveSetting;

// The settings of one flow test. A new configuration starts with the stored default pressure
// unit and the first stored trumpet-curve setting.
class CConfigFlow : public tavra::IConfigData, public std::enable_shared_from_this<CConfigFlow> {
public:
    CConfigFlow();
    ~CConfigFlow() override;

    [[nodiscard]] std::shared_ptr<CTrumpetCurveSetting> TrumpetCurveSetting() const { return setting_; }
    // Shares the caller's object without cloning it, so later changes to it show here. Null is
    // accepted.
    void SetTrumpetCurveSetting(const std::shared_ptr<CTrumpetCurveSetting>& setting) { setting_ = setting; }
    // The setters keep the values in these ranges; Load refuses a stored value outside them.
    static constexpr double kMinFlowRate = 0.1, kMaxFlowRate = 1000;
    static constexpr double kMinBackPressure = -200, kMaxBackPressure = 600;
    static constexpr int kMinInterrogationTime = 1, kMaxInterrogationTime = 999;
    // The upper limit of 359999 s is 99 h 59 min 59 s.
    static constexpr int kMinTestTime = 30, kMaxTestTime = 359999;
    static constexpr int kMinDelayTime = 0, kMaxDelayTime = 359999;
    [[nodiscard]] int InterrogationTime() const { return interrogationTime_; }
    void SetInterrogationTime(int seconds);
    [[nodiscard]] int TestTime() const { return testTime_; }
    void SetTestTime(int seconds);
    [[nodiscard]] int DelayTime() const { return delayTime_; }
    void SetDelayTime(int seconds);
    [[nodiscard]] float FlowRate() const { return flowRate_; }
    void SetFlowRate(float rate);
    [[nodiscard]] float BackPressure() const { return backPressure_; }
    void SetBackPressure(float pressure);
    [[nodiscard]] int PressureUnit() const { return pressureUnit_; }
    // Not clamped, unlike the other numbers. Load accepts only 1 to 8, so a unit outside that
    // range would be saved but refused when read back.
    void SetPressureUnit(int unit) { pressureUnit_ = unit; }
    // Within the class the plain name means this method, so the type needs its namespace.
    [[nodiscard]] std::shared_ptr<tavra::TestGuideSettings> TestGuideSettings() const { return guide_; }
    void CopyFrom(const CConfigFlow& source);

    // IConfigData
    bool HasDialog() override { return true; }
    std::shared_ptr<tavra::IConfigData> Clone() override;
    std::shared_ptr<tavra::IDialog> CreateDialog() override;
    void Load(const tavra::XmlElement& element, const std::shared_ptr<tavra::HostLog>& log) override;
    tavra::XmlElement Save(tavra::XmlDocument& document) override;
    void PrintReport(tavra::IReport* report) override;

private:
    void loadDefaultSetting();

    // The initial values have to lie within the limits above: no setter checks them, and Save
    // would write values that Load refuses.
    int interrogationTime_ = 30;
    int testTime_ = 3600;
    int delayTime_ = 10;
    float flowRate_ = 10;
    float backPressure_ = 0;
    int pressureUnit_ = 1;
    std::shared_ptr<CTrumpetCurveSetting> setting_;
    std::shared_ptr<tavra::TestGuideSettings> guide_;
};

}  // namespace dravo
