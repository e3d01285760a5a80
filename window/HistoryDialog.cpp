#include "HistoryDialog.h"

#include "PickTable.h"
#include "TrendChart.h"
#include "WindowText.h"

#include "tavra/FileWrite.h"
#include "tavra/Host.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSaveFile>
#include <QSplitter>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace tavra::window {

namespace {
QString Verdict(int status) {
    switch (status) {
        case 1:
            return Tr("W2203::Passed");
        case 2:
            return Tr("W2204::Failed");
        case 3:
            return Tr("W2205::Aborted");
        case 4:
            return Tr("W2700::Not certifiable");
        case 0:
            return Tr("W2235::Not judged");
        default:
            return Tr("W2201::Not run");
    }
}
}  // namespace

HistoryDialog::HistoryDialog(const QString& search, QWidget* parent) : QDialog(parent) {
    setWindowTitle(Plain(Tr("W2036::&History…")).remove(QStringLiteral("…")));
    setAccessibleName(windowTitle());
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(Tr("W2510::&Search (serial, asset number, model, technician):"), this);
    search_ = new QLineEdit(search, this);
    search_->setAccessibleName(Plain(label->text()));
    search_->setClearButtonEnabled(true);
    label->setBuddy(search_);
    row->addWidget(label);
    row->addWidget(search_, 1);
    layout->addLayout(row);

    auto* split = new QSplitter(Qt::Vertical, this);
    results_ = PickTable(Plain(Tr("W2511::Documents found")),
                         {Tr("W2512::Date"), Tr("W2513::Pump"), Tr("W2514::Technician"), Tr("W2515::Tests and verdicts")},
                         split);
    results_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    results_->horizontalHeader()->setStretchLastSection(true);
    trend_ = new TrendChart(split);
    split->addWidget(results_);
    split->addWidget(trend_);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    layout->addWidget(split, 1);
    status_ = new QLabel(this);
    status_->setWordWrap(true);  // the archive, and on a second line what to search for
    status_->setAccessibleName(Plain(Tr("W2516::Archive")));
    layout->addWidget(status_);

    auto* buttons = new QDialogButtonBox(this);
    open_ = buttons->addButton(Tr("W2517::&Open document"), QDialogButtonBox::ActionRole);
    again_ = buttons->addButton(Tr("W2636::Test this pump &again"), QDialogButtonBox::ActionRole);
    QPushButton* close = buttons->addButton(Tr("W2344::&Close"), QDialogButtonBox::RejectRole);
    for (QPushButton* b : {open_, again_, close})
        b->setAccessibleName(Plain(b->text()));
    open_->setEnabled(false);
    again_->setEnabled(false);
    layout->addWidget(buttons);
    connect(open_, &QPushButton::clicked, this, &HistoryDialog::OpenSelected);
    connect(again_, &QPushButton::clicked, this, &HistoryDialog::TestAgain);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(results_, &QTableWidget::itemSelectionChanged, this, &HistoryDialog::ShowTrend);
    connect(results_, &QTableWidget::cellActivated, this, [this] { OpenSelected(); });

    typing_.setSingleShot(true);
    typing_.setInterval(200);
    connect(&typing_, &QTimer::timeout, this, &HistoryDialog::Search);
    connect(search_, &QLineEdit::textChanged, this, [this] { typing_.start(); });

    QString error;
    if (const auto location = archive::Location::Configured(&error);
        location && location->kind != archive::Location::Kind::Off) {
        archive_ = std::make_unique<archive::Archive>(*location);
        if (!archive_->Open(&error)) archive_.reset();
        status_->setText(archive_ ? Tr("W2518::Archive: %%1", {location->Describe()}) : error);
    } else {
        status_->setText(location ? Tr("W2519::The archive is off.") : error);
    }
    unavailable_ = archive_ ? QString() : status_->text();
    archiveText_ = status_->text();
    resize(1000, 680);
    Search();
}

HistoryDialog::~HistoryDialog() = default;

QString HistoryDialog::StatusText() const {
    return status_->text();
}

void HistoryDialog::Search() {
    typing_.stop();
    found_.clear();
    QString error;
    if (archive_) found_ = archive_->Search(search_->text(), 200, &error);
    if (!error.isEmpty()) {
        status_->setText(error);
    } else if (found_.isEmpty() && archive_) {
        // Nothing to show: what would find something.
        status_->setText(archiveText_ + QLatin1Char('\n') +
                         (search_->text().trimmed().isEmpty()
                             ? Tr("W2533::No pump has a history yet. A document is recorded here when it is saved; then type its pump's serial number, asset number or model, or a technician.")
                             : Tr("W2534::Nothing found for \"%%1\". Type part of a serial number, asset number or model, or a technician.",
                                  {search_->text().trimmed()})));
    } else {
        status_->setText(archiveText_);
    }
    results_->setRowCount(0);
    for (const auto& e : found_) {
        const int row = results_->rowCount();
        results_->insertRow(row);
        const QDateTime when = QDateTime::fromString(e.created, Qt::ISODate);
        QStringList tests;
        for (const auto& t : e.tests)
            tests << QStringLiteral("%1: %2").arg(t.name, Verdict(t.status));
        // The pump as far as it is known: no empty part leaves a separator behind.
        QStringList numbers;
        for (const QString& n : {e.serial.trimmed(), e.asset.trimmed()})
            if (!n.isEmpty()) numbers << n;
        QString pump = QStringLiteral("%1 %2").arg(e.manufacturer.trimmed(), e.model.trimmed()).trimmed();
        if (!numbers.isEmpty()) pump += (pump.isEmpty() ? QString() : QStringLiteral(", ")) + numbers.join(QStringLiteral(" / "));
        const QStringList cells{when.isValid() ? host().language().DayText(when.date()) : e.created, pump,
                                e.technician, tests.join(QStringLiteral("; "))};
        for (int c = 0; c < cells.size(); ++c)
            results_->setItem(row, c, new QTableWidgetItem(cells[c]));
    }
    if (!found_.isEmpty()) {
        results_->selectRow(0);
    } else {
        trend_->Show({});
        open_->setEnabled(false);
        again_->setEnabled(false);
    }
}

void HistoryDialog::ShowTrend() {
    const int row = results_->currentRow();
    open_->setEnabled(row >= 0 && row < found_.size());
    again_->setEnabled(open_->isEnabled());
    if (row < 0 || row >= found_.size() || !archive_) return;
    const auto& e = found_.at(row);
    trend_->Show(archive_->History(e.serial.isEmpty() ? e.asset : e.serial));
}

void HistoryDialog::TestAgain() {
    const int row = results_->currentRow();
    if (row < 0 || row >= found_.size() || !archive_) return;
    // The pump's newest document is the one to start from, whichever of its rows is selected.
    const auto& picked = found_.at(row);
    const QString pump = picked.serial.isEmpty() ? picked.asset : picked.serial;
    archive::HistoryEntry newest = picked;
    if (!pump.isEmpty()) {
        const auto history = archive_->History(pump);
        if (!history.isEmpty()) newest = history.constFirst();
    }
    if (QFileInfo::exists(newest.path)) {
        emit AgainRequested(newest.path);
        accept();
        return;
    }
    // Its file is gone: the archive's copy serves.
    QString error;
    const QByteArray xml = archive_->DocumentXml(newest.id, &error);
    QTemporaryDir scratch;
    const QString copy = scratch.filePath(QStringLiteral("last.xml"));
    if (xml.isEmpty() || !WriteWhole(copy, xml, &error)) {
        host().messages().show(Tr("W2637::The pump's last document cannot be read: %%1", {error}), windowTitle(),
                               mb::OkOnly | mb::Exclamation);
        return;
    }
    emit AgainRequested(copy);
    accept();
}

void HistoryDialog::OpenSelected() {
    const int row = results_->currentRow();
    if (row < 0 || row >= found_.size() || !archive_) return;
    const auto& e = found_.at(row);
    if (QFileInfo::exists(e.path)) {
        emit OpenRequested(e.path);
        accept();
        return;
    }
    // The file is gone: the archive's copy, written where the technician says.
    const QString text = Tr("W2530::%%1 is no longer there. Restore it from the archive's copy?", {e.path});
    if (host().messages().show(text, windowTitle(), mb::YesNo | mb::Question) != mb::AnswerYes) return;
    QString target;
    if (const auto answer = host().dialogs().answer(QStringLiteral("RestoreFromArchive"))) {
        target = *answer;
    } else if (host().messages().mode() == InteractionMode::Gui) {
        QFileDialog dialog(this, Tr("W2531::Where the restored document goes"), e.path,
                           Tr("W2320::Test documents (*.xml);;All files (*)"));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("xml"));
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            target = dialog.selectedFiles().constFirst();
    }
    if (target.isEmpty()) return;
    QString error;
    const QByteArray xml = archive_->DocumentXml(e.id, &error);
    if (xml.isEmpty() || !MakeFolder(QFileInfo(target).absolutePath(), &error) ||
        !WriteWhole(target, xml, &error)) {
        host().messages().show(Tr("W2532::The document could not be restored to %%1: %%2", {target, error}),
                               windowTitle(), mb::OkOnly | mb::Exclamation);
        return;
    }
    emit OpenRequested(QFileInfo(target).absoluteFilePath());
    accept();
}

}  // namespace tavra::window
