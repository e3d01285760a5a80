#pragma once

#include "tavra/IPlugInTypes.h"
#include "tavra/TestObjects.h"

#include <QObject>

#include <memory>

namespace dravo {

class CPlugInPrefs;

// The object the host creates when it loads the plug-in: who the plug-in is, which tests it offers
// (one template of each kind) and new test elements on request.
class CPlugInDravo : public QObject, public tavra::IPlugIn {
    Q_OBJECT
public:
    CPlugInDravo();
    ~CPlugInDravo() override;

    [[nodiscard]] QString ID() const override;
    [[nodiscard]] QImage Icon(int id, int size, const QVariant& unused) const override;
    [[nodiscard]] QString Name() const override;
    [[nodiscard]] int Flags() const override { return 0; }
    [[nodiscard]] std::shared_ptr<tavra::ISetup> Setup() const override;
    [[nodiscard]] QVariant ControlPanel() const override { return {}; }
    [[nodiscard]] std::shared_ptr<tavra::TestList> Tests() const override;
    [[nodiscard]] QString Version() const override;
    [[nodiscard]] QVariant PlugInMenu() const override { return {}; }
    void Initialize(const QVariant& hostObject) override;
    std::shared_ptr<tavra::ITestElement> CreateTest(int testID) override;
    QVariant CreateDUTData() override { return {}; }

private:
    std::shared_ptr<tavra::TestList> tests_;
    std::shared_ptr<CPlugInPrefs> setup_;
    bool initialised_ = false;
};

}  // namespace dravo
