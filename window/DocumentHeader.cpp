/*
 * Ties a row of line edits straight to the strings of a HostDocument and lists its analysers in a
 * table. AddField stores each edit together with a function that finds its string in a given
 * document; Show fills the edits through these functions, and typing writes back through them.
 * Enter does the same for texts that come from code. The document is only pointed to, so call Show
 * with another one or with null before it is destroyed.
 */
#include "DocumentHeader.h"

#include "WindowText.h"

#include "Archive.h"

#include "tavra/HostDocument.h"
#include "tavra/Report.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

namespace tavra::window {

DocumentHeader::DocumentHeader(QWidget* parent) : QWidget(parent) {
    setAccessibleName(Plain(Tr("W2100::Document")));
    // Must be installed before the first AddField, which fetches it through layout().
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 6, 6, 6);
    // Reading order: the document, then the pump, then the analysers.
    AddField("W2101::T&itle:", 0, 0, [](HostDocument* d) { return &d->title; });
    AddField("W2102::Te&chnician:", 1, 0, [](HostDocument* d) { return &d->technician; });
    auto* createdLabel = new QLabel(Tr("W2103::Created:"), this);
    created_ = new QLineEdit(this);
    created_->setReadOnly(true);
    created_->setAccessibleName(Plain(createdLabel->text()));
    createdLabel->setBuddy(created_);
    grid->addWidget(createdLabel, 2, 0);
    grid->addWidget(created_, 2, 1);
    AddField("W2104::Pump &manufacturer:", 0, 2, [](HostDocument* d) { return &d->device.manufacturer; });
    AddField("W2105::&Pump model:", 1, 2, [](HostDocument* d) { return &d->device.model; });
    // Kept because the History button reads this field when it is clicked.
    QLineEdit* serial =
        AddField("W2106::Pump serial &number:", 2, 2, [](HostDocument* d) { return &d->device.serialNo; });
    AddField("W2107::Pump asset num&ber:", 3, 2, [](HostDocument* d) { return &d->device.assetNo; });

    auto* history = new QPushButton(Tr("W2037::Histo&ry"), this);
    history->setAccessibleName(Plain(history->text()));
    history->setToolTip(Tr("W2038::Every test this pump had, from the archive"));
    grid->addWidget(history, 2, 4);
    connect(history, &QPushButton::clicked, this, [this, serial] {
        // A serial number that is empty or only blanks gives way to the asset number; with no
        // document either, the signal carries an empty text.
        const QString asset = document_ ? document_->device.assetNo : QString();
        emit HistoryRequested(serial->text().trimmed().isEmpty() ? asset : serial->text().trimmed());
    });

    auto* analysersLabel = new QLabel(Tr("W2108::Anal&ysers:"), this);
    analysers_ = new QTableWidget(0, 4, this);
    analysers_->setAccessibleName(Plain(analysersLabel->text()));
    analysersLabel->setBuddy(analysers_);
    analysers_->setHorizontalHeaderLabels(
        {Tr("W2109::Model"), Tr("W2110::Serial number"), Tr("W2111::Firmware"), Tr("W2112::Channel")});
    analysers_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    analysers_->setSelectionMode(QAbstractItemView::NoSelection);
    analysers_->verticalHeader()->setVisible(false);
    // Each column as wide as its heading and cells; on a narrow screen the table scrolls.
    analysers_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    analysers_->horizontalHeader()->setStretchLastSection(true);
    analysers_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    analysers_->setMaximumHeight(110);
    grid->addWidget(analysersLabel, 0, 5, Qt::AlignTop);
    grid->addWidget(analysers_, 0, 6, 4, 1);
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(3, 2);
    grid->setColumnStretch(6, 4);
}

// The function returns an address inside the document it is given, so one edit serves whichever
// document is shown at the time.
QLineEdit* DocumentHeader::AddField(const char* caption, int row, int column,
                                    QString* (*field)(HostDocument*)) {
    auto* grid = static_cast<QGridLayout*>(layout());
    auto* label = new QLabel(Tr(caption), this);
    auto* edit = new QLineEdit(this);
    label->setBuddy(edit);
    edit->setAccessibleName(Plain(label->text()));
    grid->addWidget(label, row, column);
    grid->addWidget(edit, row, column + 1);
    // fields_ and targets_ run in parallel: the same index gives an edit and its string, so add to
    // both together.
    fields_.append(edit);
    targets_.append(field);
    // textEdited comes from the user's typing and not from setText. The document is looked up at
    // that moment, not when the field is made.
    connect(edit, &QLineEdit::textEdited, this, [this, edit, field](const QString& text) {
        if (showing_ || !document_) return;
        *field(document_) = text;
        emit Edited(edit);
    });
    return edit;
}

QLineEdit* DocumentHeader::Field(const QString& accessibleName) const {
    for (QLineEdit* edit : fields_)
        if (edit->accessibleName() == accessibleName) return edit;
    // The creation date is read-only and not in fields_, so it is compared separately.
    return created_->accessibleName() == accessibleName ? created_ : nullptr;
}

void DocumentHeader::Enter(const QList<std::pair<QLineEdit*, QString>>& texts) {
    if (!document_) return;
    bool changed = false;
    for (const auto& [edit, text] : texts) {
        const qsizetype i = fields_.indexOf(edit);
        // Skips edits that AddField did not make, such as the creation date, and texts that are
        // already there. If all are skipped, Edited is not raised.
        if (i < 0 || *targets_[i](document_) == text) continue;
        *targets_[i](document_) = text;
        // Marks the text as set by code, so that the handler in AddField would ignore it.
        showing_ = true;
        edit->setText(text);
        edit->setCursorPosition(0);
        showing_ = false;
        changed = true;
    }
    // Raised once, after all the strings are written, so a listener sees the finished state.
    if (changed) emit Edited(nullptr);
}

void DocumentHeader::Show(HostDocument* document) {
    document_ = document;
    showing_ = true;
    for (qsizetype i = 0; i < fields_.size(); ++i) {
        // Without a document the fields are emptied and disabled, so nothing can be typed that has
        // nowhere to go.
        fields_[i]->setText(document ? *targets_[i](document) : QString());
        fields_[i]->setEnabled(document != nullptr);
        // Shows the beginning of a text too long for its field; setText leaves the cursor at the
        // end.
        fields_[i]->setCursorPosition(0);
    }
    created_->setText(document ? Report::DateText(document->created) : QString());
    showing_ = false;
    RefreshAnalysers();
}

void DocumentHeader::RefreshAnalysers() {
    // The table is rebuilt from nothing each time, and stays empty without a document.
    analysers_->setRowCount(0);
    if (!document_) return;
    for (const auto& a : document_->Setup()->Analysers()) {
        const archive::AnalyserRow identity = archive::AnalyserRow::Of(*a);
        QString channel;
        // Matches part of the name in any case, so ChanNo is found; if several details match, the
        // last one counts.
        for (const auto& [name, value] : a->Details())
            if (name.contains(QLatin1String("Chan"), Qt::CaseInsensitive)) channel = value;
        const int row = analysers_->rowCount();
        analysers_->insertRow(row);
        // The order must match the headings set in the constructor. The table takes ownership of
        // the items made from these.
        const QStringList cells{identity.model, identity.serial, identity.firmware, channel};
        for (int c = 0; c < cells.size(); ++c)
            analysers_->setItem(row, c, new QTableWidgetItem(cells[c]));
    }
}

}  // namespace tavra::window
