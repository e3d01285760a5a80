#include "WindowLayout.h"

#include "WindowText.h"

#include <QSplitter>

namespace tavra::window {

void SaveLayout(const QWidget& window, const QSplitter& main, const QSplitter& body) {
    host().setSetting(QStringLiteral("WindowGeometry"),
                      QString::fromLatin1(window.saveGeometry().toBase64()));
    host().setSetting(QStringLiteral("MainSplitter"), QString::fromLatin1(main.saveState().toBase64()));
    host().setSetting(QStringLiteral("BodySplitter"), QString::fromLatin1(body.saveState().toBase64()));
}

void RestoreLayout(QWidget& window, QSplitter& main, QSplitter& body) {
    const auto bytes = [](const QString& key) {
        return QByteArray::fromBase64(host().setting(key).toLatin1());
    };
    if (const QByteArray g = bytes(QStringLiteral("WindowGeometry")); !g.isEmpty()) window.restoreGeometry(g);
    if (const QByteArray s = bytes(QStringLiteral("MainSplitter")); !s.isEmpty()) main.restoreState(s);
    if (const QByteArray s = bytes(QStringLiteral("BodySplitter")); !s.isEmpty()) {
        body.restoreState(s);
    } else {
        body.setSizes({460, 820});
    }
}

}  // namespace tavra::window
