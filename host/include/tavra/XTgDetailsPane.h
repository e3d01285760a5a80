#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QToolButton;

namespace tavra {

// The collapsible details pane of the test guide ("tavraTGCL2.XTgDetailsPane"): a header with a
// caption and an expand/collapse button over an inner area that holds one child widget. The
// pane keeps the place its owner gives it; collapsed, only the header is shown and the child is
// hidden. Every change of the expanded state raises ExpandCollapse, after which the owner may lay
// itself out again.
class XTgDetailsPane : public QWidget {
    Q_OBJECT
public:
    explicit XTgDetailsPane(QWidget* parent = nullptr);
    ~XTgDetailsPane() override;

    // Collapsed at creation.
    [[nodiscard]] bool Expanded() const { return expanded_; }
    void SetExpanded(bool expanded);

    // The inner area below the header, in twips.
    [[nodiscard]] int InnerWidth() const;
    [[nodiscard]] int InnerHeight() const;
    // The inner area in the pane's own pixels.
    [[nodiscard]] QRect InnerRect() const;

    [[nodiscard]] QString Caption() const;
    void SetCaption(const QString& caption);

    // Puts a widget into the inner area (the pane becomes its parent and sizes it); it is shown
    // exactly while the pane is expanded. A previous child is handed back to the pane's parent.
    void SetChild(QWidget* child);
    [[nodiscard]] QWidget* Child() const { return child_; }

    // Toggles as a click on the header does.
    void Toggle() { SetExpanded(!expanded_); }

    [[nodiscard]] QSize sizeHint() const override;

signals:
    void ExpandCollapse();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    [[nodiscard]] int HeaderHeight() const;
    void UpdateButton();
    void PlaceChild();

    QToolButton* button_ = nullptr;
    QLabel* caption_ = nullptr;
    QPointer<QWidget> child_;
    bool expanded_ = false;
};

}  // namespace tavra
