#pragma once

#include "CMeasurement.h"
#include "CRecordLog.h"
#include "tavra/IPlugInTypes.h"

#include <QList>
#include <QString>

#include <memory>

namespace dravo {

class CDravoResult;
class CDynamicArray;

// The result of one flow test: mean, smallest and largest instant flow, cumulative volume and
// overall error, and the instant-flow samples with their graphs.
class CResultFlow : public tavra::IResultData, public std::enable_shared_from_this<CResultFlow> {
public:
    CResultFlow();
    ~CResultFlow() override;

    // A new test: empties the samples and creates the measurements, the flow ones around the set rate.
    void ResetResult(float setFlowRate);
    // Takes an interval or final record of the analyser; other records change nothing.
    void ApplyRecord(const CDravoResult& record);
    // Judges the measurements while the test runs.
    void EvaluateAgainst(const std::shared_ptr<tavra::ILimitData>& limits,
                         const std::shared_ptr<tavra::ILimitStandard>& standard);
    // The final status: aborted, or judged against the element's limits (all passed without any).
    void FinishEvaluation(tavra::ITestElement* element,
                          const std::shared_ptr<tavra::ILimitStandard>& standard, bool aborted);
    void UpdatePeakLimits(const std::shared_ptr<tavra::ILimitStandard>& standard);
    void SetStatus(int status) { status_ = status; }
    void SetMTIID(int number) { mtiid_ = number; }
    [[nodiscard]] std::shared_ptr<CDynamicArray> FlowData() const { return flowData_; }
    [[nodiscard]] const MeasurementList& Measurements() const { return measurements_; }

    // IResultData
    [[nodiscard]] QString Comment() const override { return comment_; }
    void SetComment(const QString& comment) override { comment_ = comment; }
    bool HasDialog() override;
    [[nodiscard]] int Status() const override { return status_; }
    [[nodiscard]] QString JudgedStandard() const override { return standard_; }
    [[nodiscard]] QString PerformedStart() const override { return started_; }
    [[nodiscard]] QString PerformedEnd() const override { return ended_; }
    [[nodiscard]] tavra::TestedOn AnalyserWhenTested() const override { return testedOn_; }
    void SetAnalyserWhenTested(const tavra::TestedOn& testedOn) { testedOn_ = testedOn; }
    // Records when the test started on the analyser, and when it ended (or was stopped).
    void MarkStarted() {
        started_ = PerformedNow();
        ended_.clear();
    }
    void MarkEnded() { ended_ = PerformedNow(); }
    [[nodiscard]] QString Performer() const override { return performer_; }
    void SetPerformer(const QString& performer) { performer_ = performer; }
    // The interval and final records of the test, as received.
    [[nodiscard]] const CRecordLog& Records() const { return records_; }
    [[nodiscard]] std::shared_ptr<tavra::IMeasurement> Measurement(
        const QVariant& keyOrPosition) const override;
    [[nodiscard]] int MeasurementCount() const override { return static_cast<int>(measurements_.size()); }
    [[nodiscard]] QVariant ServiceRecord() const override { return {}; }
    [[nodiscard]] int MTIID() const override { return mtiid_; }
    std::shared_ptr<tavra::IDialog> CreateDialog() override;
    // The highest interval number taken since the test started (-1 before the first).
    [[nodiscard]] int LastInterval() const { return lastInterval_; }
    // Intervals the analyser never reported; their samples are kept as unavailable.
    [[nodiscard]] const QList<int>& MissingIntervals() const { return missing_; }
    // "2 intervals missing: 4, 9"; empty when none is.
    [[nodiscard]] QString MissingIntervalsText(const tavra::IReport* report = nullptr) const;
    void Load(const tavra::XmlElement& element, const std::shared_ptr<tavra::HostLog>& log) override;
    tavra::XmlElement Save(tavra::XmlDocument& document) override;
    void PrintReport(tavra::IReport* report, tavra::TestSetup* setup) override;
    [[nodiscard]] QString KeyFigures(tavra::IReport& report) const override;

private:
    QString comment_;
    int status_ = 0;
    QString standard_;
    QString started_, ended_;
    QString performer_;
    tavra::TestedOn testedOn_;
    MeasurementList measurements_;
    std::shared_ptr<CDynamicArray> flowData_;
    CRecordLog records_;
    int mtiid_ = 0;
    QList<int> missing_;
    int lastInterval_ = -1;  // the highest interval number taken since the test started
};

}  // namespace dravo
