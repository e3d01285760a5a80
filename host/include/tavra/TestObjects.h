#pragma once

// The host's bookkeeping objects around test elements: information, filter, list, test-guide
// settings, test setup and the test-element base object.

#include "tavra/AnalyserData.h"
#include "tavra/HostLog.h"
#include "tavra/IPlugInTypes.h"
#include "tavra/XmlDocument.h"
#include "tavra/XmlElement.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class QWidget;

namespace tavra {

// When a test was performed, as a report prints it, each time with its own offset:
// "28.03.2027 01:30:00 (UTC+01:00) – 03:30:00 (UTC+02:00)"; `notRecorded` when the start is not
// known.
QString PerformedText(const QString& start, const QString& end, const QString& notRecorded);

// What the host shows of a test element: its name and description.
class TestElementInfo {
public:
    void SetTexts(const QString& name, const QString& description) {
        name_ = name;
        description_ = description;
    }
    [[nodiscard]] const QString& Name() const { return name_; }
    void SetName(const QString& name) { name_ = name; }
    [[nodiscard]] const QString& Description() const { return description_; }
    void SetDescription(const QString& description) { description_ = description; }
    // The short caption of lists; the name unless set otherwise.
    [[nodiscard]] QString Caption() const { return caption_.isEmpty() ? name_ : caption_; }
    void SetCaption(const QString& caption) { caption_ = caption; }

private:
    QString name_, description_, caption_;
};

// Which parts of the document include a test element.
class TestFilter {
public:
    [[nodiscard]] bool Print() const { return print_; }
    void SetPrint(bool print) { print_ = print; }

private:
    bool print_ = true;
};

// The test elements a plug-in offers.
class TestList {
public:
    void Add(const std::shared_ptr<ITestElement>& element, const QString& reference = {}, int value = 1);
    [[nodiscard]] int Count() const { return static_cast<int>(items_.size()); }
    // 1-based.
    [[nodiscard]] std::shared_ptr<ITestElement> Item(int index) const;
    // The first element of that kind, or null.
    [[nodiscard]] std::shared_ptr<ITestElement> FindByTestID(int testID) const;
    // The kind whose word is `name` (ITestElement::KindName); null when none is.
    [[nodiscard]] std::shared_ptr<ITestElement> FindByKindName(const QString& name) const;
    void Clear();

private:
    struct Item_ {
        std::shared_ptr<ITestElement> element;
        QString reference;
        int value = 1;
    };
    QList<Item_> items_;
};

// Which buttons the test guide offers when a test has finished.
class TestGuideSettings {
public:
    enum Button : int { tgbRepeat = 1, tgbAccept = 2, tgbNext = 4, tgbSkip = 8, tgbCancel = 16 };
    static constexpr int kAllButtons = tgbRepeat | tgbAccept | tgbNext | tgbSkip | tgbCancel;

    [[nodiscard]] int Buttons() const { return buttons_; }
    void SetButtons(int buttons) { buttons_ = buttons & kAllButtons; }
    [[nodiscard]] std::shared_ptr<TestGuideSettings> Clone() const;
    // `<TestGuideSettings Buttons="N"/>`.
    [[nodiscard]] XmlElement Save(XmlDocument& document) const;
    void Load(const XmlElement& element, const std::shared_ptr<HostLog>& log);

private:
    int buttons_ = kAllButtons;
};

// How the technician closed a test guide (TestSetup::Action); None while no guide has closed.
enum ClosingAction : int { caNone = -1, caAccept = 0, caSkip = 1, caCancel = 2, caDiscard = 3, caAbort = 4 };

// One run of tests: the selected limit standard, the user's closing action, the analysers used.
class TestSetup {
public:
    [[nodiscard]] std::shared_ptr<ILimitStandard> SelectedStandard() const { return selected_; }
    void SetSelectedStandard(const std::shared_ptr<ILimitStandard>& standard) { selected_ = standard; }

    [[nodiscard]] int Action() const { return action_; }
    void SetAction(int action) { action_ = action; }

    // Who performs the tests of this run (the document's technician when the test starts).
    [[nodiscard]] const QString& Performer() const { return performer_; }
    void SetPerformer(const QString& performer) { performer_ = performer.trimmed(); }

    // The pump under test as the messages about this run's tests name it (its serial or asset
    // number); empty when the document names none.
    [[nodiscard]] const QString& Pump() const { return pump_; }
    void SetPump(const QString& pump) { pump_ = pump.trimmed(); }

    // Whether the element may run now; true unless the host says otherwise.
    [[nodiscard]] bool MayPerform(const std::shared_ptr<ITestElement>& element) const;
    std::function<bool(const std::shared_ptr<ITestElement>&)> mayPerform;

    // The element's result changed and is final for this run.
    void ResultUpdate(const std::shared_ptr<ITestElement>& element);
    std::function<void(const std::shared_ptr<ITestElement>&)> onResultUpdate;
    [[nodiscard]] int ResultUpdateCount() const { return resultUpdates_; }

    // The element's Perform has ended for the user (its window closed), with this action; what the
    // host does at the end of a test follows this, not Perform's return, which waits while another
    // window's Perform runs nested inside it.
    void PerformEnded(const std::shared_ptr<ITestElement>& element, int action);
    std::function<void(const std::shared_ptr<ITestElement>&, int)> onPerformEnded;

    // Analysers used in this run, each with its owner and number.
    [[nodiscard]] QList<std::shared_ptr<AnalyserData>>& Analysers() { return analysers_; }
    [[nodiscard]] const QList<std::shared_ptr<AnalyserData>>& Analysers() const { return analysers_; }
    void AddAnalyser(const std::shared_ptr<AnalyserData>& analyser) { analysers_.append(analyser); }
    [[nodiscard]] std::shared_ptr<AnalyserData> FindAnalyser(const QString& owner, int number) const;

    // The window a test of this setup is performed from: its test guide is modal to that window
    // only. None: the window active at the time.
    void SetOwnerWindow(QWidget* window);
    [[nodiscard]] QWidget* OwnerWindow() const;

private:
    QPointer<QObject> owner_;
    std::shared_ptr<ILimitStandard> selected_;
    int action_ = 0;
    QString performer_;
    QString pump_;
    int resultUpdates_ = 0;
    QList<std::shared_ptr<AnalyserData>> analysers_;
};

// The general state of a test element, kept for the plug-in by the host. The element forwards its
// ITestElement members here and adds what is particular to its kind.
class TestElementBase {
public:
    TestElementBase();

    void Initialize(const QString& plugInID, int testID, int typeID);
    [[nodiscard]] const QString& PlugInID() const { return plugInID_; }
    [[nodiscard]] int TestID() const { return testID_; }
    [[nodiscard]] int TypeID() const { return typeID_; }
    [[nodiscard]] const QString& ID() const { return id_; }
    void SetID(const QString& id) { id_ = id; }
    [[nodiscard]] std::shared_ptr<ITestElement> Parent() const { return parent_.lock(); }
    void SetParent(const std::shared_ptr<ITestElement>& parent) { parent_ = parent; }
    [[nodiscard]] const std::shared_ptr<TestElementInfo>& Info() const { return info_; }
    [[nodiscard]] const std::shared_ptr<TestFilter>& Filter() const { return filter_; }

    [[nodiscard]] const std::shared_ptr<IConfigData>& Configuration() const { return config_; }
    void SetConfiguration(const std::shared_ptr<IConfigData>& config) { config_ = config; }
    [[nodiscard]] const std::shared_ptr<ILimitData>& Limits() const { return limits_; }
    void SetLimits(const std::shared_ptr<ILimitData>& limits) { limits_ = limits; }
    [[nodiscard]] const std::shared_ptr<IResultData>& Result() const { return result_; }
    void SetResult(const std::shared_ptr<IResultData>& result) { result_ = result; }

    // A deep copy: texts, filter, configuration and limits cloned; no result, a new identifier.
    [[nodiscard]] std::shared_ptr<TestElementBase> Copy() const;

    // "TestElement": identifier, texts and print flag from its attributes, the configuration from
    // "PlugInData", the limits from "ExpectedResult" ("ResultItem" children are left to the
    // caller, who loads them through the element). "ResultItem": the result loads itself.
    void Load(const XmlElement& element, const std::shared_ptr<HostLog>& log);
    // "TestElement" with the attributes PlugInID, TestID, ID, Name, Description, Print and the
    // elements of configuration, limits and result.
    [[nodiscard]] XmlElement Save(XmlDocument& document, const QVariant& flags) const;
    // Title, configuration, limits and result.
    void Print(IReport* report, TestSetup* setup) const;
    void Terminate();

private:
    QString plugInID_;
    int testID_ = 0;
    int typeID_ = 0;
    QString id_;
    std::weak_ptr<ITestElement> parent_;
    std::shared_ptr<TestElementInfo> info_;
    std::shared_ptr<TestFilter> filter_;
    std::shared_ptr<IConfigData> config_;
    std::shared_ptr<ILimitData> limits_;
    std::shared_ptr<IResultData> result_;
};

}  // namespace tavra
