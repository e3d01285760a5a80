#pragma once

#include <QList>
#include <QWidget>

#include <memory>

class QComboBox;
class QTabWidget;

namespace tavra {
class ITestElement;
}

namespace tavra::window {

class DockedDialog;
class ResultSummary;

// The selected test, on the right of the window: the limit standard it is judged against, and
// its configuration, limits and result, each the plug-in's own dialog docked in a tab. A test
// with a result keeps the configuration it was measured with; changing it is asked for first.
class SelectedTestView : public QWidget {
    Q_OBJECT
public:
    enum Tab { ConfigurationTab, LimitsTab, ResultTab };

    explicit SelectedTestView(QWidget* parent = nullptr);

    // Docks the dialogs of `element` (none: null) anew; `standard` is the name of the one it is
    // judged against (empty: none), `analyser` what it was measured on.
    void Show(const std::shared_ptr<ITestElement>& element, const QString& standard, const QString& analyser);
    // The standards of `element` to choose from, `chosen` selected.
    void FillStandards(const std::shared_ptr<ITestElement>& element, const QString& chosen);
    // No docked control may outlive the object it edits: they go before it changes or goes.
    void Unload();

    [[nodiscard]] DockedDialog* Page(int index) const;
    [[nodiscard]] QTabWidget* Tabs() const { return tabs_; }
    [[nodiscard]] QComboBox* Standards() const { return standards_; }
    [[nodiscard]] ResultSummary* Summary() const { return summary_; }

signals:
    void StandardChosen(const QString& name);
    // A docked dialog changed what it edits; `focus` is the control that did.
    void Changed(int tab, QWidget* focus);
    // The technician asks to change the configuration of a test with a result.
    void UnlockRequested();

private:
    QComboBox* standards_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QWidget* configLock_ = nullptr;
    ResultSummary* summary_ = nullptr;
    QList<DockedDialog*> pages_;
};

}  // namespace tavra::window
