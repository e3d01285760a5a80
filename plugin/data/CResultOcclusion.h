#pragma once

#include "CMeasurement.h"
#include "tavra/IPlugInTypes.h"

#include <QString>

#include <memory>
#include <optional>

namespace dravo {

class CConfigOcclusion;
class CDravoResult;
class COcclResultColl;

// The result of an occlusion test element: the latest alarm pressure, alarm time, bolus and stop
// pressure with their maxima and means over the series, and the list of performed tests.
class CResultOcclusion : public tavra::IResultData, public std::enable_shared_from_this<CResultOcclusion> {
public:
    CResultOcclusion();
    ~CResultOcclusion() override;

    // New measurements in the configuration's pressure unit; the performed tests are kept.
    void InitMeasurements(const CConfigOcclusion* config);
    void ResetResult(const CConfigOcclusion* config) { InitMeasurements(config); }
    // Takes an occlusion result record and adds it as a performed test; test number 1 starts a
    // new series.
    void ApplyRecord(const CDravoResult& record);
    // Takes an occlusion result as test `testNo` of this series, whatever number the analyser gave
    // it. For an analyser whose counters hold tests of another series.
    void ApplyRecordAsTest(const CDravoResult& record, int testNo);
    // Each test keeps its own values and the record it came from; the series' maxima and means are
    // computed from its tests.
    struct SeriesFigures {
        double lowest = 0, highest = 0, mean = 0;
        double rounding = 0;  // of the values as received: how far each may be from what was measured
        int count = 0;
    };
    [[nodiscard]] std::optional<SeriesFigures> FiguresOf(const QString& key) const;
    // Where the analyser's own running maximum or mean (after the last test) disagrees with the
    // figures of the series' tests, beyond the analyser's rounding: one text per quantity.
    [[nodiscard]] QStringList AnalyserDifferences() const;
    void EvaluateAgainst(const std::shared_ptr<tavra::ILimitData>& limits,
                         const std::shared_ptr<tavra::ILimitStandard>& standard);
    void FinishEvaluation(tavra::ITestElement* element,
                          const std::shared_ptr<tavra::ILimitStandard>& standard, bool aborted);
    void ClearTests();
    void SetStatus(int status) { status_ = status; }
    void SetMTIID(int number) { mtiid_ = number; }
    [[nodiscard]] std::shared_ptr<COcclResultColl> PerformedTests() const { return tests_; }
    [[nodiscard]] const MeasurementList& Measurements() const { return measurements_; }

    // IResultData
    [[nodiscard]] QString Comment() const override { return comment_; }
    void SetComment(const QString& comment) override { comment_ = comment; }
    bool HasDialog() override { return !comment_.isEmpty() || status_ == 1 || status_ == 2; }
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
    [[nodiscard]] QList<tavra::SeriesTest> Series() const override;
    // Marks every performed test's measurements by the judgement of the series.
    void MarkTests(const tavra::Judgement& judged);
    [[nodiscard]] std::shared_ptr<tavra::IMeasurement> Measurement(
        const QVariant& keyOrPosition) const override;
    [[nodiscard]] int MeasurementCount() const override { return static_cast<int>(measurements_.size()); }
    [[nodiscard]] QVariant ServiceRecord() const override { return {}; }
    [[nodiscard]] int MTIID() const override { return mtiid_; }
    std::shared_ptr<tavra::IDialog> CreateDialog() override;
    void Load(const tavra::XmlElement& element, const std::shared_ptr<tavra::HostLog>& log) override;
    tavra::XmlElement Save(tavra::XmlDocument& document) override;
    void PrintReport(tavra::IReport* report, tavra::TestSetup* setup) override;
    [[nodiscard]] QString KeyFigures(tavra::IReport& report) const override;

private:
    void takeRecord(const CDravoResult& record, int testNo);
    void UpdateSeriesFigures();
    static int ActualIndex(const char* key);

    int status_ = 0;
    QString standard_;
    QString started_, ended_;
    QString performer_;
    tavra::TestedOn testedOn_;
    MeasurementList measurements_;
    std::shared_ptr<COcclResultColl> tests_;
    int mtiid_ = 0;
    QString comment_;
};

}  // namespace dravo
