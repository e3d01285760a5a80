/*
 * Manages the limit standards of one test element, from creation with default limits to editing,
 * storage, printing and the search for a failed one. The owner element supplies the test kind and
 * the configuration, so SetOwner has to come before CreateDialog and CreateStandard. The
 * collection stays null until a standard is created, copied or loaded, and the other methods treat
 * null as no limits. During an occlusion test, an edit in the dialog also flows back into the
 * owner's configuration as its pressure unit.
 */
#include "CLimitData.h"

#include "CConfigFlow.h"
#include "CConfigOcclusion.h"
#include "FDialogWrapper.h"
#include "MLimitUtils.h"
#include "MUtils.h"
#include "MXmlConstants.h"
#include "tavra/HostError.h"
#include "tavra/Limits.h"
#include "tavra/TestObjects.h"

#include <stdexcept>

namespace dravo {

namespace {
const QString kCLimitDataName = QStringLiteral("CLimitData");
// The host's limit view.
constexpr const char* kLimitViewProgId = "TavraView.XLimitView";
}  // namespace

// Terminate runs behind IgnoreErrors because an exception that leaves a destructor ends the
// program.
CLimitData::~CLimitData() {
    owner_.reset();
    if (standards_) tavra::IgnoreErrors([&] { standards_->Terminate(); });
}

// A null source changes nothing, whereas a source without standards clears those held here. The
// owner is not copied.
void CLimitData::CopyFrom(const tavra::ILimitData* source) {
    if (!source) return;
    const std::shared_ptr<tavra::ILimitStandards> standards = source->Standards();
    standards_ = standards ? standards->Clone() : nullptr;
}

// The clone has no owner yet, so it needs SetOwner before it can open a dialog or create a
// standard.
std::shared_ptr<tavra::ILimitData> CLimitData::Clone() {
    std::shared_ptr<CLimitData> copy;
    try {
        copy = std::make_shared<CLimitData>();
        copy->CopyFrom(this);
    } catch (const std::exception& e) {
        tavra::ReportError(e, kCLimitDataName);
    }
    return copy;
}

// The order matters: the events are connected before the control is created, and the view is set
// up for the test kind before the wrapper is initialised with the limits.
std::shared_ptr<tavra::IDialog> CLimitData::CreateDialog() {
    std::shared_ptr<FDialogWrapper> wrapper;
    try {
        wrapper = std::make_shared<FDialogWrapper>();
        dialog_ = wrapper;
        // The wrapper's events reach this object while it lives; the connections end with the wrapper.
        const std::weak_ptr<CLimitData> self = weak_from_this();
        QObject::connect(wrapper.get(), &FDialogWrapper::ControlEvent, wrapper.get(),
                         [self](const QString& name, const QVariantList& params) {
                             if (const auto limits = self.lock()) limits->ControlEvent(name, params);
                         });
        QObject::connect(wrapper.get(), &FDialogWrapper::Unloading, wrapper.get(), [self] {
            if (const auto limits = self.lock()) limits->Unload();
        });
        QWidget* control = wrapper->CreateSetupCtrl(QLatin1String(kLimitViewProgId));
        if (!control) {
            // The local pointer keeps the wrapper alive through this call, even when its Unloading
            // event clears dialog_ meanwhile.
            wrapper->Unload();
            dialog_.reset();
            return nullptr;
        }
        const std::shared_ptr<tavra::ITestElement> owner = owner_.lock();
        if (!owner) throw std::logic_error("limit data without a test element");
        MLimitUtils::SetupLimitView(control, owner->TestID());
        wrapper->Initialize(QVariant::fromValue(std::shared_ptr<tavra::ILimitData>(shared_from_this())));
        return wrapper;
    } catch (const std::exception& e) {
        tavra::ReportError(e, kCLimitDataName);
    }
    // A dialog that could not be made ready is not left open.
    if (wrapper) tavra::IgnoreErrors([&] { wrapper->Unload(); });
    dialog_.reset();
    return nullptr;
}

// Builds a standard with the default limits of the owner's test kind and adds it to the
// collection. Returns null after a reported error.
std::shared_ptr<tavra::ILimitStandard> CLimitData::CreateStandard(const QVariant& a, const QVariant& b) {
    try {
        const std::shared_ptr<tavra::ITestElement> owner = owner_.lock();
        if (!owner) throw std::logic_error("limit data without a test element");
        const int kind = owner->TestID();
        // Flow and occlusion tests take the unit from their configuration; other kinds pass 0 on
        // to the default limits.
        int unit = 0;
        if (kind == MUtils::kFlowTest) {
            const auto config = std::dynamic_pointer_cast<CConfigFlow>(owner->Configuration());
            if (!config) throw std::logic_error("flow test without a flow configuration");
            unit = config->PressureUnit();
        } else if (kind == MUtils::kOcclusionTest) {
            const auto config = std::dynamic_pointer_cast<CConfigOcclusion>(owner->Configuration());
            if (!config) throw std::logic_error("occlusion test without an occlusion configuration");
            unit = config->PressureUnit();
        }
        auto standard = std::make_shared<tavra::LimitStandard>();
        standard->Initialize(a, b, 1);
        // The limits are filled in before the collection is touched, so a failure here leaves the
        // existing standards as they were.
        MLimitUtils::CreateDefaultLimits(standard, kind, unit);
        // The collection is made with the first standard and tied to the owner before it receives
        // anything.
        if (!standards_) {
            standards_ = std::make_shared<tavra::LimitStandards>();
            standards_->SetElement(owner);
        }
        standards_->Add(standard);
        return standard;
    } catch (const std::exception& e) {
        tavra::ReportError(e, kCLimitDataName);
    }
    return nullptr;
}

// Reacts to a "Change" of the limit with key ALPR in an occlusion test and ignores other events.
void CLimitData::ControlEvent(const QString& name, const QVariantList& arguments) {
    if (name != QLatin1String("Change") || arguments.isEmpty()) return;
    const std::shared_ptr<tavra::ITestElement> owner = owner_.lock();
    if (!owner || owner->TestID() != MUtils::kOcclusionTest) return;
    // The conversion gives a null pointer when the first argument holds another type, which the
    // next check filters out.
    const auto limit = arguments.first().value<std::shared_ptr<tavra::ILimit>>();
    if (!limit || limit->Key() != QLatin1String("ALPR")) return;
    // The unit chosen for the alarm-pressure limit is the unit the test runs in; a name that is
    // no pressure unit leaves the test's unit as it was.
    const int unit = MUtils::PressureUnitFromName(limit->Unit());
    if (unit < 1 || unit > 8) return;
    if (const auto config = std::dynamic_pointer_cast<CConfigOcclusion>(owner->Configuration())) {
        config->SetPressureUnit(unit);
    }
}

void CLimitData::Load(const tavra::XmlElement& element, const std::shared_ptr<tavra::HostLog>& log) {
    // Raised ahead of the try block, so the handler below does not catch it and the caller learns
    // that the element was wrong.
    if (element.isNull() || element.Name() != QLatin1String(MXmlConstants::kExpectedResult)) {
        tavra::RaiseError(QString(), MUtils::edeLimitsWrongElement, kCLimitDataName, 1);
    }
    try {
        // Loading goes into a new collection, and the member is replaced afterwards. If loading
        // throws, the previous standards stay.
        auto standards = std::make_shared<tavra::LimitStandards>();
        standards->SetElement(owner_.lock());
        standards->Load(element, log);
        // An empty collection is dropped, so Save writes no element for it.
        standards_ = standards->Count() > 0 ? standards : nullptr;
    } catch (const std::exception& e) {
        tavra::ReportError(e, kCLimitDataName);
    }
}

tavra::XmlElement CLimitData::Save(tavra::XmlDocument& document) {
    if (!standards_) return {};
    try {
        tavra::XmlElement element = standards_->Save(document);
        // Load accepts no other name than this one, so the element is renamed before it is handed
        // out.
        if (!element.isNull()) element.Rename(QLatin1String(MXmlConstants::kExpectedResult));
        return element;
    } catch (const std::exception& e) {
        tavra::ReportError(e, kCLimitDataName);
    }
    return {};
}

void CLimitData::PrintReport(tavra::IReport* report, tavra::TestSetup* setup) {
    if (!standards_ || standards_->Count() < 1) return;
    try {
        const std::shared_ptr<tavra::ITestElement> owner = owner_.lock();
        const tavra::VariantTable table = MLimitUtils::BuildLimitTable(report, owner.get());
        // Without a setup there is no selected standard, and null is passed in its place.
        standards_->Print(report, setup ? setup->SelectedStandard() : nullptr, table);
    } catch (const std::exception& e) {
        tavra::ReportError(e, kCLimitDataName);
    }
}

// Null can mean that no standard failed, that there are none to test, or that the search ended in
// an error.
std::shared_ptr<tavra::ILimitStandard> CLimitData::FindFailedStandards(
    const std::shared_ptr<tavra::IMeasurement>& measurement,
    const std::shared_ptr<tavra::ILimitStandard>& standard) {
    if (!standards_) return nullptr;
    try {
        return standards_->FindFailed(measurement, standard);
    } catch (const std::exception& e) {
        tavra::ReportError(e, kCLimitDataName);
    }
    return nullptr;
}

}  // namespace dravo
