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
class ITestElement;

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
Q_DECLARE_METATYPE(std::shared_ptr<tavra::ITestElement>)

#include <QWidget>

namespace tavra {

// The widget side every dockable control shares: it is its own window, keeps the call-back the
// host gives it and a locked flag. Controls add Initialize, SetFocus and what locking means.
class CustomControlWidget : public QWidget, public ICustomControl {
    Q_OBJECT
public:
    using QWidget::QWidget;

    [[nodiscard]] std::shared_ptr<tavra::CallBack> CallBack() const override { return callBack_; }
    void SetCallBack(const std::shared_ptr<tavra::CallBack>& callBack) override { callBack_ = callBack; }
    QWidget* hWnd() override { return this; }
    [[nodiscard]] bool Visible() const override { return isVisible(); }
    void SetVisible(bool visible) override { setVisible(visible); }
    [[nodiscard]] bool Locked() const override { return locked_; }
    void Refresh() override { update(); }

protected:
    // "Change" to the host, if it listens; a failing listener is not the control's concern.
    void Notify();

    std::shared_ptr<tavra::CallBack> callBack_;
    bool locked_ = false;
};

}  // namespace tavra
