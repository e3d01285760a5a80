/*
 * Puts a control made by the host's class registry inside a plain widget and passes the host's
 * dialog calls on to it. CreateSetupCtrl has to succeed first; until then the calls meant for the
 * control find nothing to act on. The control is either a child of this widget or, after Dock, a
 * child of a host window, and docked_ decides whether Hide, Show and Move act on the control or on
 * this window. Unload brings the control home, announces the end and drops it.
 */
#include "FDialogWrapper.h"

#include "tavra/Host.h"
#include "tavra/HostError.h"
#include "tavra/ICustomControl.h"
#include "tavra/TestGuide.h"

#include <QEvent>
#include <QResizeEvent>

#include <cmath>

namespace dravo {

FDialogWrapper::FDialogWrapper(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FDialogWrapper"));
    setWindowTitle(QStringLiteral("Dialog wrapper"));
    setAccessibleName(windowTitle());
}

// QWidget's destructor deletes only children, so a control with another parent needs its own
// delete. If the host window has already destroyed it, the QPointer is null and nothing is deleted
// twice.
FDialogWrapper::~FDialogWrapper() {
    // A control still docked in a host window is ours all the same.
    if (control_ && control_->parent() != this) delete control_.data();
}

std::shared_ptr<FDialogWrapper> FDialogWrapper::Create(const QString& progId, const QVariant& data) {
    auto wrapper = std::make_shared<FDialogWrapper>();
    if (!wrapper->CreateSetupCtrl(progId)) return nullptr;
    wrapper->Initialize(data);
    return wrapper;
}

QWidget* FDialogWrapper::CreateSetupCtrl(const QString& progId) {
    if (progId.isEmpty()) return nullptr;
    QWidget* widget = nullptr;
    tavra::IgnoreErrors([&] {
        QObject* created = tavra::host().classes().create(progId);
        widget = qobject_cast<QWidget*>(created);
        if (!widget) {
            // A registered class need not be a widget; such an object has no owner yet and is
            // deleted here. Deleting null is harmless.
            delete created;
            return;
        }
        widget->setParent(this);
        widget->setObjectName(QStringLiteral("isc"));
        control_ = widget;
        // A widget without this interface is still shown; custom_ is then null and the interface
        // calls skip it.
        custom_ = dynamic_cast<tavra::ICustomControl*>(widget);
        setWindowTitle(widget->accessibleName().isEmpty() ? windowTitle() : widget->accessibleName());
        setAccessibleName(windowTitle());
        resize(widget->sizeHint().expandedTo(widget->minimumSizeHint()));
        // There is no layout, and a hidden window gets its resize event only when shown, so the
        // control is sized by hand here.
        widget->setGeometry(rect());
        widget->show();
    });
    return widget;
}

// custom_ is a raw pointer and would dangle if a host window destroyed the docked control; the
// QPointer tells whether it may still be used.
tavra::ICustomControl* FDialogWrapper::CustomControl() const {
    return control_ ? custom_ : nullptr;
}

std::shared_ptr<tavra::CallBack> FDialogWrapper::CallBack() const {
    std::shared_ptr<tavra::CallBack> cb;
    tavra::IgnoreErrors([&] {
        if (CustomControl()) cb = CustomControl()->CallBack();
    });
    return cb;
}

void FDialogWrapper::SetCallBack(const std::shared_ptr<tavra::CallBack>& callBack) {
    tavra::IgnoreErrors([&] {
        if (CustomControl()) CustomControl()->SetCallBack(callBack);
        // Only the newest call-back is listened to: every event reaches the host once.
        disconnect(listening_);
        // Holding the shared pointer keeps the sender alive as long as its signal is connected. A
        // null call-back just ends the listening.
        callBack_ = callBack;
        if (callBack_) {
            listening_ = connect(callBack_.get(), &tavra::CallBack::ReceivedEvent, this,
                                 [this](const QString& name, const QVariantList& params) {
                                     tavra::IgnoreErrors([&] { emit ControlEvent(name, params); });
                                 });
        }
    });
}

bool FDialogWrapper::Locked() const {
    bool locked = false;
    tavra::IgnoreErrors([&] {
        if (CustomControl()) locked = CustomControl()->Locked();
    });
    return locked;
}

void FDialogWrapper::SetLocked(bool locked) {
    tavra::IgnoreErrors([&] {
        if (CustomControl()) CustomControl()->SetLocked(locked);
    });
}

void FDialogWrapper::Initialize(const QVariant& data) {
    tavra::IgnoreErrors([&] {
        if (!CustomControl()) return;
        CustomControl()->Initialize(data);
        // A control that lays itself out from what it shows knows its size only now.
        if (!docked_ && control_) resize(size().expandedTo(control_->sizeHint()));
    });
}

void FDialogWrapper::Hide() {
    tavra::IgnoreErrors([&] {
        if (docked_) {
            if (control_) control_->setVisible(false);
        } else {
            hide();
        }
    });
}

void FDialogWrapper::Show(const QVariant&) {
    tavra::IgnoreErrors([&] {
        if (docked_ && control_) control_->setVisible(true);
    });
}

// The new parent also becomes the control's Qt owner. Changing the parent hides a widget, hence
// the show() afterwards.
void FDialogWrapper::Dock(QWidget* parent) {
    if (!parent) return;
    tavra::IgnoreErrors([&] {
        if (!control_) return;
        control_->setParent(parent);
        control_->show();
        docked_ = true;
    });
}

void FDialogWrapper::ReParentHome() {
    if (!control_ || control_->parent() == this) return;
    control_->setParent(this);
    control_->setGeometry(rect());
    control_->show();
}

void FDialogWrapper::UnDock() {
    tavra::IgnoreErrors([&] { ReParentHome(); });
}

// The control comes home before Unloading is emitted, so receivers can still reach it through
// Control(). Clearing both pointers turns later calls into no-ops.
void FDialogWrapper::Unload() {
    tavra::IgnoreErrors([&] {
        if (docked_) ReParentHome();
        emit Unloading();
        hide();
        disconnect(listening_);
        // Deferred, because a signal of the control itself may have led here and its code must be
        // able to return.
        if (control_) control_->deleteLater();
        control_ = nullptr;
        custom_ = nullptr;
    });
}

void FDialogWrapper::Move(float left, float top, float width, float height) {
    tavra::IgnoreErrors([&] {
        // Rounds to the nearest pixel, halves away from zero: 10.5 becomes 11.
        const QRect r(static_cast<int>(std::lround(left)), static_cast<int>(std::lround(top)),
                      static_cast<int>(std::lround(width)), static_cast<int>(std::lround(height)));
        if (docked_) {
            if (control_) control_->setGeometry(r);
        } else {
            setGeometry(r);
        }
    });
}

void FDialogWrapper::Refresh() {
    tavra::IgnoreErrors([&] {
        if (CustomControl()) CustomControl()->Refresh();
    });
}

void FDialogWrapper::SetFocus() {
    tavra::IgnoreErrors([&] {
        if (CustomControl()) CustomControl()->SetFocus();
    });
}

void FDialogWrapper::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) SetFocus();
}

void FDialogWrapper::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A docked control is left alone here; its size comes from Move.
    if (control_ && control_->parent() == this) control_->setGeometry(rect());
}

}  // namespace dravo
