#include "WindowStatus.h"

#include "ChannelStatus.h"
#include "ReportNotice.h"
#include "WindowText.h"

#include <QDir>
#include <QLabel>
#include <QStatusBar>

namespace tavra::window {

WindowStatus::WindowStatus(QStatusBar* bar) {
    port_ = new QLabel(bar);
    path_ = new QLabel(bar);
    channels_ = new ChannelStatus(bar);
    port_->setAccessibleName(Plain(Tr("W2214::Analyser port")));
    path_->setAccessibleName(Plain(Tr("W2215::Document path")));
    bar->addWidget(port_);
    bar->addPermanentWidget(channels_);
    bar->addWidget(path_, 1);
    report_ = new ReportNotice(bar);
    bar->addWidget(report_);
}

void WindowStatus::Show(const QString& path) {
    const int port = host().ports().findPort(QStringLiteral("Dravo"));
    if (port > 0) {
        const PortInformation info = host().ports().information(port);
        port_->setText(
            Tr("W2310::Port %%1: %%2 on %%3", {QString::number(port), info.deviceName, info.path}));
    } else {
        port_->setText(Tr("W2311::No analyser port assigned (Tools, Ports…)"));
    }
    path_->setText(path.isEmpty() ? Tr("W2312::Not saved yet") : QDir::toNativeSeparators(path));
    channels_->Update();
}

QString WindowStatus::Text() const {
    return port_->text() + QStringLiteral("  ") + path_->text();
}

}  // namespace tavra::window
