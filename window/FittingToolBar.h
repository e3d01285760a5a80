#pragma once

#include <QList>
#include <QToolBar>

namespace tavra::window {

// A tool bar that keeps every tool in reach on a narrow screen: the tools show their icons only
// (their names stay in the tool tip and for a screen reader), those kept with text last.
class FittingToolBar : public QToolBar {
    Q_OBJECT
public:
    FittingToolBar(const QString& title, QWidget* parent = nullptr);

    // The tools whose captions stay longest.
    void KeepText(const QList<QAction*>& actions) { keepText_ = actions; }
    // Lays the tools out for a window `width` pixels wide.
    void Fit(int width);

private:
    QList<QAction*> keepText_;
};

}  // namespace tavra::window
