#pragma once

#include <QVariant>

#include <memory>

class QWidget;

namespace tavra {

class CallBack;

// A dialog the host docks in one of its windows: the plug-in's wrapper around one user control.
class IDialog {
public:
    virtual ~IDialog() = default;

    [[nodiscard]] virtual std::shared_ptr<tavra::CallBack> CallBack() const = 0;
    virtual void SetCallBack(const std::shared_ptr<tavra::CallBack>& callBack) = 0;
    [[nodiscard]] virtual bool IsDocked() const = 0;
    [[nodiscard]] virtual bool Locked() const = 0;
    virtual void SetLocked(bool locked) = 0;
    virtual void Initialize(const QVariant& data) = 0;
    virtual void Hide() = 0;
    virtual void Show(const QVariant& unused = {}) = 0;
    // `parent` is the host window the control is moved into; nullptr does nothing.
    virtual void Dock(QWidget* parent) = 0;
    virtual void UnDock() = 0;
    virtual void Unload() = 0;
    // Docked: the control's rectangle in the host window; undocked: the form's. In pixels.
    virtual void Move(float left, float top, float width, float height) = 0;
    virtual void Refresh() = 0;
    virtual void SetFocus() = 0;
};

}  // namespace tavra
