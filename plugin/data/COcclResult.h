#pragma once

#include "CMeasurement.h"
#include "CRecordLog.h"

#include <QString>

#include <array>
#include <memory>

namespace dravo {

// One performed occlusion test: its number and its alarm pressure, alarm time, bolus and stop
// pressure.
class COcclResult {
public:
    [[nodiscard]] int TestNo() const { return testNo_; }
    // The measurement of "ALPR", "ALTI", "BOLU" or "STPR"; null for any other key.
    [[nodiscard]] std::shared_ptr<CMeasurement> Item(const QString& key) const;
    void Load(const tavra::XmlElement& element, const std::shared_ptr<tavra::HostLog>& log);
    tavra::XmlElement Save(tavra::XmlDocument& document);
    // Takes the test number and the four measurements of the result's current test, as copies:
    // the next test of the series moves the result's own measurements on, never this test's.
    void Initialize(const MeasurementList& measurements);
    // The analyser's line this test was taken from, as received; empty in files of older versions.
    [[nodiscard]] const ReceivedRecord& Record() const { return record_; }
    void SetRecord(const ReceivedRecord& record) { record_ = record; }

    // The four keys in their stored order.
    static const std::array<const char*, 4>& Keys();

private:
    int testNo_ = 0;
    std::array<std::shared_ptr<CMeasurement>, 4> items_;
    ReceivedRecord record_;
};

}  // namespace dravo
