#pragma once

#include "tavra/IPlugInTypes.h"
#include "tavra/TestObjects.h"

#include <QString>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>

namespace dravo {

// What the flow and the occlusion test element share: the ITestElement members they forward to
// the host's test-element base object, loading, the closing action and re-judging a stored result.
// The kinds add their configuration, result and measurement list.
class CTestElement : public tavra::ITestElement, public std::enable_shared_from_this<CTestElement> {
public:
    ~CTestElement() override;

    // ITestElement
    [[nodiscard]] QString PlugInID() const override;
    [[nodiscard]] int TestID() const override;
    [[nodiscard]] QString ID() const override;
    void SetID(const QString& id) override;
    [[nodiscard]] std::shared_ptr<tavra::ITestElement> Parent() const override;
    void SetParent(const std::shared_ptr<tavra::ITestElement>& parent) override;
    [[nodiscard]] std::shared_ptr<tavra::TestElementInfo> Info() const override;
    [[nodiscard]] std::shared_ptr<tavra::TestFilter> Filter() const override;
    [[nodiscard]] std::shared_ptr<tavra::IResultData> Result() const override;
    [[nodiscard]] std::shared_ptr<tavra::ILimitData> Limits() const override;
    [[nodiscard]] std::shared_ptr<tavra::IConfigData> Configuration() const override;
    void Initialize(const QString& plugInID, int testID, int typeID) override;
    std::shared_ptr<tavra::ITestElement> Clone() override;
    void Perform(const std::shared_ptr<tavra::TestSetup>& setup) override;
    void Load(const tavra::XmlElement& element, const std::shared_ptr<tavra::HostLog>& log) override;
    tavra::XmlElement Save(tavra::XmlDocument& document, const QVariant& flags) override;
    void PrintReport(tavra::IReport* report, tavra::TestSetup* setup) override;
    bool QuerySetParent(const std::shared_ptr<tavra::ITestElement>& parent) override;
    void Terminate() override;
    void UpdateReferences() override;

    // Library-internal.
    // The result, created empty when there is none; with `reset` (or when just created) it is
    // started afresh from the configuration.
    virtual void PrepareResult(bool reset) = 0;
    // Settles the result by the setup's closing action.
    void FinishPerform(tavra::TestSetup* setup);
    // Re-judges a stored result against `standard` exactly as the end of a test does.
    void Reevaluate(const std::shared_ptr<tavra::ILimitStandard>& standard);
    [[nodiscard]] std::int16_t ActionCode() const { return actionCode_; }
    void SetActionCode(std::int16_t code) { actionCode_ = code; }
    [[nodiscard]] const std::shared_ptr<tavra::TestElementBase>& Base() const { return base_; }

protected:
    explicit CTestElement(QString className);
    [[nodiscard]] virtual std::shared_ptr<CTestElement> CreateSame() const = 0;
    [[nodiscard]] virtual std::shared_ptr<tavra::IConfigData> CreateConfiguration() const = 0;
    // The result's own evaluation steps.
    virtual void EvaluateResult(const std::shared_ptr<tavra::ILimitStandard>& standard) = 0;
    virtual void FinishEvaluation(const std::shared_ptr<tavra::ILimitStandard>& standard, bool aborted) = 0;
    [[nodiscard]] const QString& ClassName() const { return className_; }
    // Rows of key, looked-up description and "1".
    static QVariant MeasurementList(std::initializer_list<std::pair<const char*, const char*>> rows);

    std::shared_ptr<tavra::TestElementBase> base_;
    std::shared_ptr<tavra::TestSetup> run_;

private:
    void ownLimits();

    QString className_;
    std::int16_t actionCode_ = 0;
};

}  // namespace dravo
