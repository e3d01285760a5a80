#pragma once

#include <QMetaType>
#include <QVariant>
#include <QVariantList>

#include <memory>

class QWidget;

namespace tavra {

class CallBack;
class IConfigData;
class ILimitData;
class IResultData;
class ISetup;

// A user control the host can dock through a dialog. Its events reach the host through the
// call-back object ("Change" after each accepted edit).
class ICustomControl {
public:
    virtual ~ICustomControl() = default;

    [[nodiscard]] virtual std::shared_ptr<tavra::CallBack> CallBack() const = 0;
    virtual void SetCallBack(const std::shared_ptr<tavra::CallBack>& callBack) = 0;
    // The control's own widget (its window).
    [[nodiscard]] virtual QWidget* hWnd() = 0;
    [[nodiscard]] virtual bool Visible() const = 0;
    virtual void SetVisible(bool visible) = 0;
    [[nodiscard]] virtual bool Locked() const = 0;
    virtual void SetLocked(bool locked) = 0;
    // `data` holds the object the control edits or shows (a std::shared_ptr of one of the host's
    // data interfaces, as its owner passed itself).
    virtual void Initialize(const QVariant& data) = 0;
    virtual void Refresh() = 0;
    virtual void SetFocus() = 0;
};

// Raises the host's "Change" event through `callBack`, if there is one; `params` names what was
// edited where the listener needs to know (the limit view passes the limit).
void NotifyChange(const std::shared_ptr<tavra::CallBack>& callBack, const QVariantList& params = {});

}  // namespace tavra

Q_DECLARE_METATYPE(std::shared_ptr<tavra::IConfigData>)
Q_DECLARE_METATYPE(std::shared_ptr<tavra::ILimitData>)
Q_DECLARE_METATYPE(std::shared_ptr<tavra::IResultData>)
Q_DECLARE_METATYPE(std::shared_ptr<tavra::ISetup>)
