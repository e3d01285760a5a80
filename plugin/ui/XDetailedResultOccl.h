#pragma once

#include "tavra/ICustomControl.h"

#include <QWidget>

class QGroupBox;
class QPlainTextEdit;

namespace dravo {

class XResultOcclusion;

// The detail view of a stored occlusion result: the result list above a framed, read-only comment.
class XDetailedResultOccl : public QWidget, public tavra::ICustomControl {
    Q_OBJECT
public:
    explicit XDetailedResultOccl(QWidget* parent = nullptr);

    // ICustomControl; the view is read-only and keeps no call-back.
    [[nodiscard]] std::shared_ptr<tavra::CallBack> CallBack() const override { return nullptr; }
    void SetCallBack(const std::shared_ptr<tavra::CallBack>&) override {}
    QWidget* hWnd() override { return this; }
    [[nodiscard]] bool Visible() const override { return isVisible(); }
    void SetVisible(bool visible) override { setVisible(visible); }
    [[nodiscard]] bool Locked() const override { return false; }
    void SetLocked(bool) override {}
    void Initialize(const QVariant& data) override;
    void Refresh() override { update(); }
    void SetFocus() override;

    [[nodiscard]] XResultOcclusion* ResultList() const { return xroResult_; }
    [[nodiscard]] QPlainTextEdit* Comment() const { return txtComment_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    XResultOcclusion* xroResult_ = nullptr;
    QGroupBox* fraComment_ = nullptr;
    QPlainTextEdit* txtComment_ = nullptr;
};

}  // namespace dravo
