#pragma once

#include <QWidget>

class QTreeWidget;

namespace dravo {

// What the two result lists share: the list of measurement rows, its row and cell access, and the
// mouse presses on it that the window turns into its pop-up menu.
class XResultListBase : public QWidget {
    Q_OBJECT
public:
    // Row and cell access for the window and for tests: -1 when there is no row of that key.
    [[nodiscard]] int RowOf(const QString& key) const;
    [[nodiscard]] int RowCount() const;
    // The text of a cell by column key (empty key: the description).
    [[nodiscard]] QString Cell(const QString& key, const QString& column) const;
    [[nodiscard]] bool RowIsFailed(const QString& key) const;
    [[nodiscard]] QTreeWidget* List() const { return list_; }

signals:
    // A mouse press on the list: button 1 left, 2 right, 4 middle; shift 1 Shift, 2 Ctrl, 4 Alt;
    // the position in pixels in this control's coordinates (for a context menu).
    void MouseDown(int button, int shift, float x, float y);

protected:
    // Creates the list (filling the control) and watches its mouse presses.
    explicit XResultListBase(QWidget* parent);
    bool eventFilter(QObject* watched, QEvent* event) override;

    QTreeWidget* list_ = nullptr;
};

}  // namespace dravo
