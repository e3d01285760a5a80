/*
 * A row of a label and two buttons that stays hidden until Show is given the path of a report.
 * Both buttons read path_ when they are clicked, so a later Show redirects them without new
 * connections.
 */
#include "ReportNotice.h"

#include "WindowText.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

namespace tavra::window {

ReportNotice::ReportNotice(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    text_ = new QLabel(this);
    text_->setAccessibleName(Plain(Tr("W2376::Report")));
    auto* open = new QPushButton(Tr("W2377::Open"), this);
    auto* show = new QPushButton(Tr("W2378::Show in folder"), this);
    open->setAccessibleName(Plain(Tr("W2379::Open the report")));
    show->setAccessibleName(Plain(Tr("W2380::Show the report in its folder")));
    connect(open, &QPushButton::clicked, this,
            [this] { QDesktopServices::openUrl(QUrl::fromLocalFile(path_)); });
    // Opens the folder that holds the report; the file itself is not selected there.
    connect(show, &QPushButton::clicked, this,
            [this] { QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path_).absolutePath())); });
    row->addWidget(text_);
    row->addWidget(open);
    row->addWidget(show);
    // path_ is still empty at this point, so the buttons stay out of reach until there is a report
    // to open.
    hide();
}

void ReportNotice::Show(const QString& path) {
    path_ = path;
    text_->setText(Tr("W2375::Report written: %%1", {QDir::toNativeSeparators(path)}));
    show();
}

}  // namespace tavra::window
