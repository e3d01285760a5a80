#pragma once

// The interfaces a test plug-in implements, in the host's slot order.

#include "tavra/HostLog.h"
#include "tavra/IDialog.h"
#include "tavra/ILimitStandard.h"
#include "tavra/IMeasurement.h"
#include "tavra/VariantTable.h"
#include "tavra/XmlDocument.h"
#include "tavra/XmlElement.h"

#include <QDate>
#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <memory>

namespace tavra {

class IReport;
class TestElementInfo;
class TestFilter;
class TestList;
class TestSetup;

class IConfigData {
public:
    virtual ~IConfigData() = default;
    virtual bool HasDialog() = 0;
    virtual std::shared_ptr<IConfigData> Clone() = 0;
    virtual std::shared_ptr<IDialog> CreateDialog() = 0;
    virtual void Load(const XmlElement& element, const std::shared_ptr<HostLog>& log) = 0;
    virtual XmlElement Save(XmlDocument& document) = 0;
    virtual void PrintReport(IReport* report) = 0;
};

class ITestElement;

class ILimitData {
public:
    virtual ~ILimitData() = default;
    [[nodiscard]] virtual QString Description() const = 0;
    virtual void SetDescription(const QString& description) = 0;
    virtual bool HasDialog() = 0;
    [[nodiscard]] virtual std::shared_ptr<ILimitStandards> Standards() const = 0;
    [[nodiscard]] virtual std::shared_ptr<ITestElement> Owner() const = 0;
    virtual std::shared_ptr<ILimitData> Clone() = 0;
    virtual std::shared_ptr<IDialog> CreateDialog() = 0;
    virtual std::shared_ptr<ILimitStandard> CreateStandard(const QVariant& a, const QVariant& b) = 0;
    virtual void Load(const XmlElement& element, const std::shared_ptr<HostLog>& log) = 0;
    virtual XmlElement Save(XmlDocument& document) = 0;
    virtual void PrintReport(IReport* report, TestSetup* setup) = 0;
    virtual void UpdateLimits(const QVariant& object) = 0;
    virtual std::shared_ptr<ILimitStandard> FindFailedStandards(
        const std::shared_ptr<IMeasurement>& measurement,
        const std::shared_ptr<ILimitStandard>& standard) = 0;
};

// One performed test of a series: its number and its own values, by measurement key (a value the
// analyser could not give is absent).
struct SeriesTest {
    int number = 0;
    QHash<QString, double> values;
};

// The analyser's channel and calibration as they stood when a test ran; empty where not recorded
// (results stored before they were, a calibration the bench did not know).
struct TestedOn {
    QString channel;
    QDate calibrated, due;
};

// A result's status (IResultData::Status). The archive keeps two more for a test of a document:
// rsNotRun for one without a result, rsNotCertifiable for one the certificate does not certify
// (its figures contradict each other); neither is ever a result's own.
enum ResultStatus : int {
    rsNotRun = -1,
    rsNotEvaluated = 0,
    rsPassed = 1,
    rsFailed = 2,
    rsAborted = 3,
    rsNotCertifiable = 4,
};

class IResultData {
public:
    virtual ~IResultData() = default;
    [[nodiscard]] virtual QString Comment() const = 0;
    virtual void SetComment(const QString& comment) = 0;
    virtual bool HasDialog() = 0;
    [[nodiscard]] virtual int Status() const = 0;
    // By key (text) or 1-based position (number); null when there is none.
    [[nodiscard]] virtual std::shared_ptr<IMeasurement> Measurement(const QVariant& keyOrPosition) const = 0;
    [[nodiscard]] virtual int MeasurementCount() const = 0;
    [[nodiscard]] virtual QVariant ServiceRecord() const = 0;
    [[nodiscard]] virtual int MTIID() const = 0;
    virtual std::shared_ptr<IDialog> CreateDialog() = 0;
    virtual void Load(const XmlElement& element, const std::shared_ptr<HostLog>& log) = 0;
    virtual XmlElement Save(XmlDocument& document) = 0;
    virtual void PrintReport(IReport* report, TestSetup* setup) = 0;
    // The name of the limit standard the status was judged against; empty when that is not known
    // (a result stored before it was recorded, or one judged against every standard).
    [[nodiscard]] virtual QString JudgedStandard() const { return {}; }
    // The tests of a series, each to be judged on its own; empty for a result of one test.
    [[nodiscard]] virtual QList<SeriesTest> Series() const { return {}; }
    // When the test was performed: start and end, local time with its offset (ISO 8601); empty
    // when not recorded (results stored before it was).
    [[nodiscard]] virtual QString PerformedStart() const { return {}; }
    [[nodiscard]] virtual QString PerformedEnd() const { return {}; }
    // Who performed the test; empty when not recorded.
    [[nodiscard]] virtual QString Performer() const { return {}; }
    // The channel and calibration of the analyser (MTIID) this test ran on, as they were then.
    [[nodiscard]] virtual TestedOn AnalyserWhenTested() const { return {}; }
    // The result's key figures on one line, as a document's list of tests states them, in the
    // report's language ("mean flow 99.8 ml/h, overall error -0.2 %"); empty when it has none.
    [[nodiscard]] virtual QString KeyFigures(IReport& report) const {
        (void)report;
        return {};
    }
};

class ITestElement {
public:
    virtual ~ITestElement() = default;
    [[nodiscard]] virtual QString PlugInID() const = 0;
    [[nodiscard]] virtual int TestID() const = 0;
    [[nodiscard]] virtual QString ID() const = 0;
    virtual void SetID(const QString& id) = 0;
    [[nodiscard]] virtual std::shared_ptr<ITestElement> Parent() const = 0;
    virtual void SetParent(const std::shared_ptr<ITestElement>& parent) = 0;
    [[nodiscard]] virtual std::shared_ptr<TestElementInfo> Info() const = 0;
    [[nodiscard]] virtual std::shared_ptr<TestFilter> Filter() const = 0;
    [[nodiscard]] virtual std::shared_ptr<IResultData> Result() const = 0;
    [[nodiscard]] virtual std::shared_ptr<ILimitData> Limits() const = 0;
    [[nodiscard]] virtual std::shared_ptr<IConfigData> Configuration() const = 0;
    virtual void Initialize(const QString& plugInID, int testID, int typeID) = 0;
    virtual std::shared_ptr<ITestElement> Clone() = 0;
    virtual void Perform(const std::shared_ptr<TestSetup>& setup) = 0;
    // A "TestElement" or a "ResultItem".
    virtual void Load(const XmlElement& element, const std::shared_ptr<HostLog>& log) = 0;
    virtual XmlElement Save(XmlDocument& document, const QVariant& flags) = 0;
    virtual void PrintReport(IReport* report, TestSetup* setup) = 0;
    virtual bool QuerySetParent(const std::shared_ptr<ITestElement>& parent) = 0;
    virtual void Terminate() = 0;
    virtual void UpdateReferences() = 0;
    // Rows of measurement key, description and "1", as a VariantTable.
    virtual QVariant GetMeasurementList() = 0;
    // Judges the element's result again against `standard` (after its limits or the standard
    // changed); an aborted result stays aborted. An element that cannot does nothing.
    virtual void JudgeAgain(const std::shared_ptr<ILimitStandard>& standard) { (void)standard; }
    // What in the result's own figures contradicts itself or the test's configuration (a mean
    // outside the smallest and largest value, fewer intervals than the test time calls for, ...),
    // one text each; empty when they agree or there is nothing to check. Such a result is never
    // certified.
    [[nodiscard]] virtual QStringList Contradictions() const { return {}; }
    // This kind of test's word on the command line and in the history's JSON ("flow"); empty for
    // a kind that has none.
    [[nodiscard]] virtual QString KindName() const { return {}; }
    // Whether one Perform runs a series of tests, each judged on its own, rather than one test.
    [[nodiscard]] virtual bool IsSeries() const { return false; }
    // The plug-in's help page on this kind of test, for its help viewer; empty when it has none.
    [[nodiscard]] virtual QString HelpPage() const { return {}; }
};

class ISetup {
public:
    virtual ~ISetup() = default;
    virtual bool HasDialog() = 0;
    [[nodiscard]] virtual QVariant Settings() const = 0;
    virtual void SetSettings(const QVariant& settings) = 0;
    virtual std::shared_ptr<IDialog> CreateDialog() = 0;
    virtual void RegLoad(std::uint32_t root, const QString& key) = 0;
    virtual void RegSave(std::uint32_t root, const QString& key) = 0;
};

// Icon sizes.
enum IconSize : int { isSmall = 0, isWide = 1, isLarge = 2 };

class IPlugIn {
public:
    virtual ~IPlugIn() = default;
    [[nodiscard]] virtual QString ID() const = 0;
    // A null image when there is no icon for the combination.
    [[nodiscard]] virtual QImage Icon(int id, int size, const QVariant& unused) const = 0;
    [[nodiscard]] virtual QString Name() const = 0;
    [[nodiscard]] virtual int Flags() const = 0;
    [[nodiscard]] virtual std::shared_ptr<ISetup> Setup() const = 0;
    [[nodiscard]] virtual QVariant ControlPanel() const = 0;
    [[nodiscard]] virtual std::shared_ptr<TestList> Tests() const = 0;
    [[nodiscard]] virtual QString Version() const = 0;
    [[nodiscard]] virtual QVariant PlugInMenu() const = 0;
    virtual void Initialize(const QVariant& hostObject) = 0;
    virtual std::shared_ptr<ITestElement> CreateTest(int testID) = 0;
    virtual QVariant CreateDUTData() = 0;
};

}  // namespace tavra
