/*
 * Tries three layouts in turn, from all captions to none, and stops at the first that fits the
 * width.
 */
#include "FittingToolBar.h"

#include "WindowText.h"

#include <QLayout>
#include <QToolButton>

namespace tavra::window {

FittingToolBar::FittingToolBar(const QString& title, QWidget* parent) : QToolBar(title, parent) {}

void FittingToolBar::Fit(int width) {
    const auto styleAll = [this](bool compact, bool all) {
        for (QAction* a : actions()) {
            auto* button = qobject_cast<QToolButton*>(widgetForAction(a));
            // Actions shown by something other than a tool button, such as separators, keep their
            // look.
            if (!button) continue;
            const bool iconOnly = compact && (all || !keepText_.contains(a));
            button->setToolButtonStyle(iconOnly ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
            button->setToolTip(Plain(a->text()));
        }
    };
    const auto fits = [this, width] {
        int needed = 0;
        for (QAction* a : actions()) {
            if (QWidget* w = widgetForAction(a)) needed += w->sizeHint().width() + layout()->spacing();
        }
        // Holds 24 pixels in reserve: tools needing 780 fit from a width of 804.
        return needed + 24 <= width;
    };
    // Starts from full captions each time, so they return when the window widens. Styles are set
    // before measuring because the size hints depend on them.
    styleAll(false, false);
    if (fits()) return;
    styleAll(true, false);
    if (fits()) return;
    styleAll(true, true);
}

}  // namespace tavra::window
