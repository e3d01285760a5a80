#pragma once

#include "tavra/ILimit.h"
#include "tavra/IPlugInTypes.h"

#include <QString>
#include <QVariantList>

#include <memory>

namespace dravo {

// The limit standards of one test element: created with the default limits of the element's test
// kind, edited in the host's limit view, stored as "ExpectedResult".
class CLimitData : public tavra::ILimitData, public std::enable_shared_from_this<CLimitData> {
public:
    CLimitData() = default;
    // Ending terminates the standards, so no two objects may share them.
    CLimitData(const CLimitData&) = delete;
    CLimitData& operator=(const CLimitData&) = delete;
    ~CLimitData() override;

    // The element that owns these limits; held weakly, as it holds this object.
    void SetOwner(const std::shared_ptr<tavra::ITestElement>& owner) { owner_ = owner; }
    // Replaces the standards by a copy of the source's (none when it has none).
    void CopyFrom(const tavra::ILimitData* source);

    // Events of the limit dialog.
    void ControlEvent(const QString& name, const QVariantList& arguments);
    void Unload() { dialog_.reset(); }
    // The open limit dialog, or null.
    [[nodiscard]] const std::shared_ptr<tavra::IDialog>& Dialog() const { return dialog_; }

    // ILimitData
    [[nodiscard]] QString Description() const override { return {}; }
    void SetDescription(const QString&) override {}
    bool HasDialog() override { return true; }
    [[nodiscard]] std::shared_ptr<tavra::ILimitStandards> Standards() const override { return standards_; }
    [[nodiscard]] std::shared_ptr<tavra::ITestElement> Owner() const override { return owner_.lock(); }
    std::shared_ptr<tavra::ILimitData> Clone() override;
    std::shared_ptr<tavra::IDialog> CreateDialog() override;
    std::shared_ptr<tavra::ILimitStandard> CreateStandard(const QVariant& a, const QVariant& b) override;
    void Load(const tavra::XmlElement& element, const std::shared_ptr<tavra::HostLog>& log) override;
    tavra::XmlElement Save(tavra::XmlDocument& document) override;
    void PrintReport(tavra::IReport* report, tavra::TestSetup* setup) override;
    void UpdateLimits(const QVariant&) override {}
    std::shared_ptr<tavra::ILimitStandard> FindFailedStandards(
        const std::shared_ptr<tavra::IMeasurement>& measurement,
        const std::shared_ptr<tavra::ILimitStandard>& standard) override;

private:
    std::shared_ptr<tavra::ILimitStandards> standards_;
    std::weak_ptr<tavra::ITestElement> owner_;
    std::shared_ptr<tavra::IDialog> dialog_;
};

}  // namespace dravo
