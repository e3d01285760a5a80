#include "MKeyFilter.h"

#include "MUtils.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

namespace dravo {

MKeyFilter::MKeyFilter(QString allowed, QObject* parent) : QObject(parent), allowed_(std::move(allowed)) {}

void MKeyFilter::Install(QLineEdit* box, const QString& allowed) {
    box->installEventFilter(new MKeyFilter(allowed, box));
}

bool MKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        // Only typed characters are filtered; editing and navigation keys pass.
        const bool typed =
            !text.isEmpty() && text.at(0).isPrint() && !(key->modifiers() & Qt::ControlModifier);
        if (!typed) return QObject::eventFilter(watched, event);
        // An Alt+key that reaches the box is no access key of the dialog (those are taken before
        // the box sees the key): it types nothing.
        if (key->modifiers() & Qt::AltModifier) return true;
        if (MUtils::FilterKey(text.at(0).unicode(), allowed_) == 0) return true;
    } else if (event->type() == QEvent::FocusIn) {
        if (auto* box = qobject_cast<QLineEdit*>(watched)) {
            // After the click that gave the focus has placed the cursor.
            QTimer::singleShot(0, box, [box] { MUtils::SelectAllText(box); });
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace dravo
