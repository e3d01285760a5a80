#pragma once

#include <QDialog>

#include <memory>

namespace tavra {
class ISetup;
}

namespace tavra::window {

class DockedDialog;

// The plug-in's preferences, its own control docked with OK, Cancel and Apply. OK and Apply store
// them through the registry; Cancel takes back what was not applied.
class PreferencesDialog : public QDialog {
    Q_OBJECT
public:
    PreferencesDialog(const std::shared_ptr<ISetup>& setup, QWidget* parent = nullptr);
    ~PreferencesDialog() override;
    void Apply();

    void done(int result) override;

private:
    std::shared_ptr<ISetup> setup_;
    DockedDialog* page_ = nullptr;
};

}  // namespace tavra::window
