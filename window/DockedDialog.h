#pragma once

#include <QScrollArea>

#include <functional>
#include <memory>

class QLabel;

namespace tavra {
class CallBack;
class IDialog;
}  // namespace tavra

namespace tavra::window {

// One tab page of the selected test: the dialog a plug-in object creates, docked into a scrolling
// page and kept at least its own size; or a line of text when there is nothing to dock.
class DockedDialog : public QScrollArea {
    Q_OBJECT
public:
    explicit DockedDialog(const QString& accessibleName, QWidget* parent = nullptr);
    ~DockedDialog() override;

    // Docks `dialog` (unloading the one docked before); without one, shows `emptyText`.
    void Dock(const std::shared_ptr<IDialog>& dialog, const QString& emptyText = {});
    // Unloads the docked dialog, so that no control outlives the object it edits.
    void Unload();
    [[nodiscard]] const std::shared_ptr<IDialog>& Dialog() const { return dialog_; }
    [[nodiscard]] QWidget* Page() const { return page_; }

signals:
    // An event of the docked control ("Change" after an accepted edit).
    void ControlEvent(const QString& name, const QVariantList& params);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Fit();

    QWidget* page_ = nullptr;
    QLabel* empty_ = nullptr;
    std::shared_ptr<IDialog> dialog_;
    std::shared_ptr<CallBack> callBack_;
    QSize wanted_;
};

}  // namespace tavra::window
