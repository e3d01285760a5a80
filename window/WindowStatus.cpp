#include "WindowStatus.h"

#include "ChannelStatus.h"
#include "ReportNotice.h"
#include "WindowText.h"

#include "tavra/HostDocument.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QStatusBar>

namespace tavra::window {

WindowStatus::WindowStatus(QStatusBar* bar) {
    port_ = new QLabel(bar);
    path_ = new QLabel(bar);
    channels_ = new ChannelStatus(bar);
    port_->setAccessibleName(Plain(Tr("W2214::Analyser port")));
    path_->setAccessibleName(Plain(Tr("W2215::Document path")));
    // The port and the path give way to what runs on the channels, which is never cut: the whole
    // text of each is in its tool tip.
    for (QLabel* label : {port_, path_})
        label->setMinimumWidth(label->fontMetrics().averageCharWidth() * 8);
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
    port_->setToolTip(port_->text());
    path_->setToolTip(path_->text());
    channels_->Update();
}

QString WindowStatus::Title(const HostDocument* document, const QString& path, bool modified) {
    QStringList parts;
    if (const QString pump = document ? PumpOf(*document) : QString(); !pump.isEmpty()) parts << pump;
    QString name = document ? document->title.trimmed() : QString();
    if (name.isEmpty()) name = path.isEmpty() ? Tr("W2300::Untitled") : QFileInfo(path).fileName();
    parts << name + (modified ? QStringLiteral("*") : QString()) << QStringLiteral("tavra");
    return parts.join(QStringLiteral(" — "));
}

QString WindowStatus::PumpOf(const HostDocument& document) {
    const QString serial = document.device.serialNo.trimmed();
    return serial.isEmpty() ? document.device.assetNo.trimmed() : serial;
}

QString WindowStatus::Text() const {
    return port_->text() + QStringLiteral("  ") + path_->text();
}

}  // namespace tavra::window
