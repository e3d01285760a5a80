/*
 * Supplies a test element and its limit data that hold texts and limit standards but do no
 * measuring, loading, saving or printing. FakeElement passes identity, texts and data objects
 * through to a TestElementBase, while FakeLimits owns the list of standards. ElementWithStandards
 * joins the two, and a FakeElement built directly is given no limits. The remaining overrides do
 * nothing or return empty values, so code that needs a real clone, dialog or saved element cannot
 * be tested with these.
 */
#pragma once

#include "tavra/Limits.h"
#include "tavra/TestObjects.h"

#include <memory>

// Just enough of a test element for the test-guide controls: texts and limit standards.
class FakeLimits : public tavra::ILimitData {
public:
    // Standards() hands out this same object, so a standard added later is also seen by whoever
    // already holds the list.
    std::shared_ptr<tavra::LimitStandards> standards = std::make_shared<tavra::LimitStandards>();

    QString Description() const override { return {}; }
    void SetDescription(const QString&) override {}
    bool HasDialog() override { return false; }
    std::shared_ptr<tavra::ILimitStandards> Standards() const override { return standards; }
    std::shared_ptr<tavra::ITestElement> Owner() const override { return {}; }
    // Gives a null pointer, so a caller must not use the result as a copy.
    std::shared_ptr<tavra::ILimitData> Clone() override { return {}; }
    std::shared_ptr<tavra::IDialog> CreateDialog() override { return {}; }
    std::shared_ptr<tavra::ILimitStandard> CreateStandard(const QVariant&, const QVariant&) override {
        return {};
    }
    void Load(const tavra::XmlElement&, const std::shared_ptr<tavra::HostLog>&) override {}
    tavra::XmlElement Save(tavra::XmlDocument&) override { return {}; }
    void PrintReport(tavra::IReport*, tavra::TestSetup*) override {}
    void UpdateLimits(const QVariant&) override {}
    std::shared_ptr<tavra::ILimitStandard> FindFailedStandards(
        const std::shared_ptr<tavra::IMeasurement>&, const std::shared_ptr<tavra::ILimitStandard>&) override {
        return {};
    }

    // The texts are set before the standard joins the list, so no reader of the list meets an
    // unnamed one. Names are not compared here with those already added.
    void AddStandard(const QString& name, const QString& description) {
        auto s = std::make_shared<tavra::LimitStandard>();
        s->Initialize(name, description, 0);
        standards->Add(s);
    }
};

// Wraps the base instead of deriving from it. The member is public so that a test can reach
// setters this class does not forward, such as SetLimits.
class FakeElement : public tavra::ITestElement {
public:
    tavra::TestElementBase base;

    FakeElement(const QString& name, const QString& description) { base.Info()->SetTexts(name, description); }

    QString PlugInID() const override { return base.PlugInID(); }
    int TestID() const override { return base.TestID(); }
    QString ID() const override { return base.ID(); }
    void SetID(const QString& id) override { base.SetID(id); }
    std::shared_ptr<tavra::ITestElement> Parent() const override { return base.Parent(); }
    void SetParent(const std::shared_ptr<tavra::ITestElement>& parent) override { base.SetParent(parent); }
    std::shared_ptr<tavra::TestElementInfo> Info() const override { return base.Info(); }
    std::shared_ptr<tavra::TestFilter> Filter() const override { return base.Filter(); }
    std::shared_ptr<tavra::IResultData> Result() const override { return base.Result(); }
    std::shared_ptr<tavra::ILimitData> Limits() const override { return base.Limits(); }
    std::shared_ptr<tavra::IConfigData> Configuration() const override { return base.Configuration(); }
    void Initialize(const QString& plugInID, int testID, int typeID) override {
        base.Initialize(plugInID, testID, typeID);
    }
    std::shared_ptr<tavra::ITestElement> Clone() override { return {}; }
    // Returns at once and leaves the setup untouched, so no result ever comes from it.
    void Perform(const std::shared_ptr<tavra::TestSetup>&) override {}
    void Load(const tavra::XmlElement&, const std::shared_ptr<tavra::HostLog>&) override {}
    tavra::XmlElement Save(tavra::XmlDocument&, const QVariant&) override { return {}; }
    void PrintReport(tavra::IReport*, tavra::TestSetup*) override {}
    // Accepts any parent, null included.
    bool QuerySetParent(const std::shared_ptr<tavra::ITestElement>&) override { return true; }
    void Terminate() override {}
    void UpdateReferences() override {}
    QVariant GetMeasurementList() override { return {}; }
};

// An element with the standards "ISO A", "ISO B" and "House" (descriptions "about <name>").
inline std::shared_ptr<FakeElement> ElementWithStandards() {
    // Stays typed as FakeElement, because the base member is not part of the ITestElement
    // interface.
    auto element = std::make_shared<FakeElement>("Flow", "Volumetric test");
    auto limits = std::make_shared<FakeLimits>();
    // The order counts: tests address the standards by 1-based position, so "ISO B" is Item(2) and
    // "House" is Item(3).
    for (const char* name : {"ISO A", "ISO B", "House"})
        limits->AddStandard(name, QStringLiteral("about ") + name);
    element->base.SetLimits(limits);
    return element;
}
