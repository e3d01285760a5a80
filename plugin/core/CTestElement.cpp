#include "CTestElement.h"

#include "CLimitData.h"
#include "MUtils.h"

#include "tavra/Host.h"
#include "tavra/HostError.h"
#include "tavra/VariantTable.h"

namespace dravo {

namespace {
constexpr std::uint32_t kWrongElement = 0x8004A2C8;
constexpr std::uint32_t kNoTestGuide = 0x8004A2C9;
}  // namespace

CTestElement::CTestElement(QString className)
    : base_(std::make_shared<tavra::TestElementBase>()), className_(std::move(className)) {}

CTestElement::~CTestElement() = default;

QString CTestElement::PlugInID() const {
    return QLatin1String(MUtils::kPlugInName);
}

int CTestElement::TestID() const {
    return base_ ? base_->TestID() : 0;
}

QString CTestElement::ID() const {
    return base_ ? base_->ID() : QString();
}

void CTestElement::SetID(const QString& id) {
    if (base_) base_->SetID(id);
}

std::shared_ptr<tavra::ITestElement> CTestElement::Parent() const {
    return base_ ? base_->Parent() : nullptr;
}

void CTestElement::SetParent(const std::shared_ptr<tavra::ITestElement>& parent) {
    if (base_) base_->SetParent(parent);
}

std::shared_ptr<tavra::TestElementInfo> CTestElement::Info() const {
    return base_ ? base_->Info() : nullptr;
}

std::shared_ptr<tavra::TestFilter> CTestElement::Filter() const {
    return base_ ? base_->Filter() : nullptr;
}

std::shared_ptr<tavra::IResultData> CTestElement::Result() const {
    return base_ ? base_->Result() : nullptr;
}

std::shared_ptr<tavra::ILimitData> CTestElement::Limits() const {
    return base_ ? base_->Limits() : nullptr;
}

std::shared_ptr<tavra::IConfigData> CTestElement::Configuration() const {
    return base_ ? base_->Configuration() : nullptr;
}

void CTestElement::ownLimits() {
    if (auto limits = std::dynamic_pointer_cast<CLimitData>(base_->Limits()))
        limits->SetOwner(shared_from_this());
}

void CTestElement::Initialize(const QString& plugInID, int testID, int typeID) {
    base_->Initialize(plugInID, testID, typeID);
    base_->SetConfiguration(CreateConfiguration());
    base_->SetLimits(std::make_shared<CLimitData>());
    ownLimits();
}

std::shared_ptr<tavra::ITestElement> CTestElement::Clone() {
    std::shared_ptr<CTestElement> copy = CreateSame();
    copy->base_->Terminate();
    copy->base_ = base_->Copy();
    copy->ownLimits();
    return copy;
}

void CTestElement::Perform(const std::shared_ptr<tavra::TestSetup>& setup) {
    if (!setup || !setup->MayPerform(shared_from_this())) return;
    run_ = setup;
    PrepareResult(false);
    // Tests run through the test guide window, which this build does not have yet.
    tavra::RaiseError(QLatin1String(MUtils::kPlugInName), kNoTestGuide,
                      QStringLiteral("%1: the test guide window is not available").arg(className_), 8);
}

void CTestElement::Load(const tavra::XmlElement& element, const std::shared_ptr<tavra::HostLog>& log) {
    const QString name = element.isNull() ? QString() : element.Name();
    if (name == QLatin1String("TestElement")) {
        base_->Load(element, log);
    } else if (name == QLatin1String("ResultItem")) {
        PrepareResult(false);
        base_->Load(element, log);
    } else {
        tavra::RaiseError(QLatin1String(MUtils::kPlugInName), kWrongElement, className_, 8);
    }
}

tavra::XmlElement CTestElement::Save(tavra::XmlDocument& document, const QVariant& flags) {
    return base_->Save(document, flags);
}

void CTestElement::PrintReport(tavra::IReport* report, tavra::TestSetup* setup) {
    if (report && base_->Filter()->Print()) base_->Print(report, setup);
}

bool CTestElement::QuerySetParent(const std::shared_ptr<tavra::ITestElement>&) {
    return true;
}

void CTestElement::Terminate() {
    if (base_) base_->Terminate();
    base_.reset();
}

void CTestElement::UpdateReferences() {
    if (const auto limits = Limits()) {
        if (const auto standards = limits->Standards()) standards->SetElement(shared_from_this());
    }
}

void CTestElement::FinishPerform(tavra::TestSetup* setup) {
    if (!setup) return;
    switch (setup->Action()) {
        case 0:
            if (Result()) {
                FinishEvaluation(setup->SelectedStandard(), Result()->Status() == 3);
                setup->ResultUpdate(shared_from_this());
            }
            break;
        case 2:
        case 3:
            base_->SetResult(nullptr);  // the result is discarded
            break;
        case 4:
            if (Result()) {
                FinishEvaluation(nullptr, true);
                setup->ResultUpdate(shared_from_this());
            }
            break;
        default:
            break;
    }
}

QVariant CTestElement::MeasurementList(std::initializer_list<std::pair<const char*, const char*>> rows) {
    tavra::VariantTable table(static_cast<int>(rows.size()), 3);
    int r = 0;
    for (const auto& [key, description] : rows) {
        table.Set(r, 0, QString::fromLatin1(key));
        table.Set(r, 1, tavra::GetText(QLatin1String(MUtils::kPlugInName), QString::fromUtf8(description)));
        table.Set(r, 2, QStringLiteral("1"));
        ++r;
    }
    return QVariant::fromValue(table);
}

void CTestElement::Reevaluate(const std::shared_ptr<tavra::ILimitStandard>& standard) {
    if (!Result()) return;
    const bool aborted = Result()->Status() == 3;
    EvaluateResult(standard);
    FinishEvaluation(standard, aborted);
}

}  // namespace dravo
