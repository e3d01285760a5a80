/*
 * Hosts one IDialog at a time inside a scrolling page, or a label with a text when there is none.
 * Dock replaces the current dialog and measures what the new one needs; Fit then sizes the page
 * and its content, and runs again on every resize.
 */
#include "DockedDialog.h"

#include "tavra/HostError.h"
#include "tavra/IDialog.h"
#include "tavra/TestGuide.h"

#include <QLabel>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>

namespace tavra::window {

DockedDialog::DockedDialog(const QString& accessibleName, QWidget* parent) : QScrollArea(parent) {
    setAccessibleName(accessibleName);
    setFrameShape(QFrame::NoFrame);
    // Fit sets the page size itself, so the scroll area must not.
    setWidgetResizable(false);
    page_ = new QWidget;
    page_->setAccessibleName(accessibleName);
    setWidget(page_);
    empty_ = new QLabel(page_);
    empty_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    empty_->setMargin(12);
    empty_->setWordWrap(true);
}

DockedDialog::~DockedDialog() {
    Unload();
}

// Clearing dialog_ first makes a nested call return at once, while the local pointer keeps the
// dialog alive until its Unload ends. Disconnecting comes before that, so late events no longer
// reach this object.
void DockedDialog::Unload() {
    if (!dialog_) return;
    const auto dialog = std::exchange(dialog_, nullptr);
    if (callBack_) callBack_->disconnect(this);
    callBack_.reset();
    IgnoreErrors([&] { dialog->Unload(); });
}

void DockedDialog::Dock(const std::shared_ptr<IDialog>& dialog, const QString& emptyText) {
    Unload();
    dialog_ = dialog;
    empty_->setText(emptyText);
    empty_->setVisible(!dialog_);
    if (dialog_) {
        callBack_ = std::make_shared<CallBack>();
        connect(callBack_.get(), &CallBack::ReceivedEvent, this, &DockedDialog::ControlEvent);
        IgnoreErrors([&] {
            dialog_->SetCallBack(callBack_);
            dialog_->Dock(page_);
            dialog_->Show();
        });
        // The control's own size is what it needs; the page grows with the window beyond it.
        wanted_ = {};
        for (QWidget* child : page_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (child == empty_) continue;
            wanted_ = wanted_.expandedTo(child->sizeHint().expandedTo(child->minimumSizeHint()));
        }
    } else {
        wanted_ = empty_->sizeHint();
    }
    Fit();
}

void DockedDialog::Fit() {
    const QSize area = viewport()->size();
    // The larger value wins on each axis: a viewport of 800x300 and a wanted size of 500x600 give
    // a page of 800x600, which scrolls vertically.
    const QSize size(std::max(area.width(), wanted_.width()), std::max(area.height(), wanted_.height()));
    page_->resize(size);
    if (dialog_) {
        IgnoreErrors([&] {
            dialog_->Move(0, 0, static_cast<float>(size.width()), static_cast<float>(size.height()));
        });
    } else {
        empty_->setGeometry(QRect(QPoint(0, 0), size));
    }
}

void DockedDialog::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    Fit();
}

}  // namespace tavra::window
