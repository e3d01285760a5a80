#pragma once

#include "tavra/IDialog.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace tavra {
class ICustomControl;
}

namespace dravo {

// The one form through which the plug-in hands a user control to the host as a dialog. The host
// docks it into one of its windows; undocked it is an ordinary window showing the control. The
// control's events (through the call-back object) come back out as ControlEvent.
class FDialogWrapper : public QWidget, public tavra::IDialog {
    Q_OBJECT
public:
    explicit FDialogWrapper(QWidget* parent = nullptr);
    ~FDialogWrapper() override;

    // Creates the control of that ProgID inside the form (nullptr for an empty or unknown ProgID).
    QWidget* CreateSetupCtrl(const QString& progId);
    [[nodiscard]] QWidget* Control() const { return control_; }
    [[nodiscard]] tavra::ICustomControl* CustomControl() const;

    // IDialog
    [[nodiscard]] std::shared_ptr<tavra::CallBack> CallBack() const override;
    void SetCallBack(const std::shared_ptr<tavra::CallBack>& callBack) override;
    [[nodiscard]] bool IsDocked() const override { return docked_; }
    [[nodiscard]] bool Locked() const override;
    void SetLocked(bool locked) override;
    void Initialize(const QVariant& data) override;
    void Hide() override;
    void Show(const QVariant& unused = {}) override;
    void Dock(QWidget* parent) override;
    void UnDock() override;
    void Unload() override;
    void Move(float left, float top, float width, float height) override;
    void Refresh() override;
    void SetFocus() override;

    // Creates a wrapper around a new control of `progId`, initialised with `data`, as its owners
    // do; nullptr when the control cannot be created.
    static std::shared_ptr<FDialogWrapper> Create(const QString& progId, const QVariant& data);

signals:
    void Unloading();
    void ControlEvent(const QString& eventName, const QVariantList& params);

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ReParentHome();

    QPointer<QWidget> control_;
    tavra::ICustomControl* custom_ = nullptr;
    std::shared_ptr<tavra::CallBack> callBack_;
    QMetaObject::Connection listening_;
    bool docked_ = false;
};

}  // namespace dravo
