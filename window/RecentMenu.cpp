/*
 * Keeps the recently used document paths as one newline-separated host setting. The menu holds no
 * list of its own: its entries are built from the setting whenever it is about to show, so an
 * added path appears at the next opening.
 */
#include "RecentMenu.h"

#include "WindowText.h"

#include <QDir>

namespace tavra::window {

namespace {

constexpr int kRecentCount = 8;

QStringList Recent() {
    return host().setting(QStringLiteral("RecentDocuments")).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

}  // namespace

RecentMenu::RecentMenu(QWidget* parent) : QMenu(Tr("W2013::Open &recent"), parent) {
    connect(this, &QMenu::aboutToShow, this, &RecentMenu::Fill);
}

void RecentMenu::Add(const QString& path) {
    QStringList recent = Recent();
    // Taking the path out first moves a reopened document to the front instead of listing it
    // twice; the match is on the exact string.
    recent.removeAll(path);
    recent.prepend(path);
    while (recent.size() > kRecentCount)
        recent.removeLast();
    host().setSetting(QStringLiteral("RecentDocuments"), recent.join(QLatin1Char('\n')));
}

void RecentMenu::Fill() {
    clear();
    const QStringList recent = Recent();
    int n = 0;
    for (const QString& path : recent) {
        QAction* a = addAction(QStringLiteral("&%1 %2").arg(++n).arg(QDir::toNativeSeparators(path)));
        connect(a, &QAction::triggered, this, [this, path] { emit OpenRequested(path); });
    }
    // A disabled entry keeps an empty list from opening as a blank menu.
    if (recent.isEmpty()) addAction(Tr("W2319::(none)"))->setEnabled(false);
}

}  // namespace tavra::window
