/*
 * Builds a small modal question with two buttons and returns the chosen channel as a zero-based
 * index. Button clicks and the keys 1 and 2 all end in Choose, which stores the index and closes
 * the dialog; every other way out leaves -1. SelectChannel runs the dialog and can also feed it a
 * prepared answer from the host, which takes the same path as a real click.
 */
#include "FSelectChannel.h"

#include "CVTIError.h"
#include "DriverTypes.h"
#include "tavra/Host.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace dravo {

FSelectChannel::FSelectChannel(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FSelectChannel"));
    setWindowTitle(tavra::GetText(QLatin1String(kModule), QLatin1String(text::PluginTitle)));
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    auto* message =
        new QLabel(tavra::GetText(QLatin1String(kModule), QLatin1String(text::SelectChannel)), this);
    message->setObjectName(QStringLiteral("lblMessage"));
    message->setWordWrap(true);
    message->setMinimumWidth(260);
    cmdFirst = new QPushButton(QStringLiteral("1"), this);
    cmdFirst->setObjectName(QStringLiteral("cmdFirst"));
    cmdSecond = new QPushButton(QStringLiteral("2"), this);
    cmdSecond->setObjectName(QStringLiteral("cmdSecond"));
    // QDialog lets Enter press an auto-default button; with this off, Enter cannot pick a channel
    // by accident.
    cmdFirst->setAutoDefault(false);
    cmdSecond->setAutoDefault(false);
    // The captions count from 1 but the result counts from 0, matching elcFirst and elcSecond.
    connect(cmdFirst, &QPushButton::clicked, this, [this] { Choose(0); });
    connect(cmdSecond, &QPushButton::clicked, this, [this] { Choose(1); });

    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addWidget(message, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdFirst);
    buttons->addWidget(cmdSecond);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
    setModal(true);
}

void FSelectChannel::Choose(int channel) {
    // Stored before accept(), which ends the exec() that SelectChannel is waiting in.
    selection_ = channel;
    accept();
}

void FSelectChannel::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_1) {
        Choose(0);
    } else if (event->key() == Qt::Key_2) {
        Choose(1);
    } else {
        // The base class still handles Escape, which rejects the dialog and leaves the selection
        // at -1.
        QDialog::keyPressEvent(event);
    }
}

int FSelectChannel::SelectChannel() {
    // Clears the choice of an earlier run, so closing a reused dialog cannot return it.
    selection_ = -1;
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // Unattended and scripted runs answer the dialog as a user would: pressing a button (or the
    // close button). Nothing waits for input that cannot come.
    auto& host = tavra::host();
    std::optional<QString> answer = host.dialogs().answer(objectName());
    if (!answer && !host.dialogs().interactive()) answer = QStringLiteral("close");
    if (answer) {
        const QString a = *answer;
        // The zero timer fires only once exec() runs its event loop. Clicking right here would
        // close the dialog before it opened, and exec() would then wait for input.
        QTimer::singleShot(0, this, [this, a] {
            if (a == QLatin1String("1")) {
                cmdFirst->click();
            } else if (a == QLatin1String("2")) {
                cmdSecond->click();
            } else {
                // Any answer other than 1 or 2 counts as closing, so the result is -1.
                reject();
            }
        });
    }
    exec();
    return selection_;
}

}  // namespace dravo
