#pragma once

#include <QDialog>

#include <memory>

namespace tavra {
class ITestElement;
}

namespace tavra::window {

// The plug-in's help page of a test's kind, in a window of the host rather than the system's
// browser: it works the same on a bench without a desktop. The page is the plug-in's own viewer,
// created through the class registry, which finds it in the technician's language.
class HelpDialog : public QDialog {
    Q_OBJECT
public:
    HelpDialog(const std::shared_ptr<ITestElement>& element, QWidget* parent = nullptr);

    // Whether the plug-in has a page for the test (the dialog is worth showing).
    [[nodiscard]] bool Found() const { return found_; }
    // The plug-in's viewer; null when it could not be created.
    [[nodiscard]] QWidget* Viewer() const { return viewer_; }

private:
    QWidget* viewer_ = nullptr;
    bool found_ = false;
};

}  // namespace tavra::window
