#pragma once

#include "tavra/ICustomControl.h"

#include <memory>

class QFrame;
class QPlainTextEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace dravo {

class CDynamicArray;
class XGraph;

// The detail view of a stored flow result: a menu of its flow graph, trumpet curve and comment on
// the left, the chosen one on the right. A graph entry's check box says whether that graph is
// printed with the result.
class XDetailedResultFlow : public tavra::CustomControlWidget {
    Q_OBJECT
public:
    explicit XDetailedResultFlow(QWidget* parent = nullptr);

    // ICustomControl; the view is never locked.
    void SetCallBack(const std::shared_ptr<tavra::CallBack>& callBack) override;
    [[nodiscard]] bool Locked() const override { return false; }
    void SetLocked(bool) override {}
    void Initialize(const QVariant& data) override;
    void SetFocus() override;

    // The entry of that key ("flc", "trc", "cmt"), or nullptr.
    [[nodiscard]] QTreeWidgetItem* Entry(const QString& key) const;
    void ClickEntry(const QString& key);
    [[nodiscard]] QTreeWidget* Menu() const { return lvwMenu_; }
    [[nodiscard]] XGraph* Graph() const { return xgrGraph_; }
    [[nodiscard]] QPlainTextEdit* Comment() const { return txtComment_; }
    [[nodiscard]] QWidget* FrontView() const { return front_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void AddEntry(const QString& key, const QString& text, bool checked);
    void EntryClicked(QTreeWidgetItem* item);
    void EntryChecked(QTreeWidgetItem* item);
    void HostEvent(const QString& name, const QVariantList& params);
    void BringToFront(QWidget* view);

    std::shared_ptr<CDynamicArray> flowData_;
    bool busy_ = false;
    QMetaObject::Connection listening_;
    QTreeWidget* lvwMenu_ = nullptr;
    QPlainTextEdit* txtComment_ = nullptr;
    XGraph* xgrGraph_ = nullptr;
    QFrame* lnDiv_ = nullptr;
    QWidget* front_ = nullptr;
};

}  // namespace dravo
