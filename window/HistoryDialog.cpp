/*
 * Searches the archive of saved documents, shows the selected pump's trend and hands a picked
 * document on by signal. A question goes to ArchiveWorker as a function that works with the
 * archive and returns a second function, which updates the view. Search and trend answers carry
 * what they were asked for, a number or a pump, and are dropped when the view has moved on. Table
 * rows and found_ run in step: a row number is an index into found_. Open and Test again share
 * acting_, so one cannot start while the other waits.
 */
#include "HistoryDialog.h"

#include "ArchiveWorker.h"

#include "PickTable.h"
#include "TrendChart.h"
#include "WindowText.h"

#include "tavra/FileWrite.h"
#include "tavra/Host.h"
#include "tavra/Judgement.h"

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
// A record holds its verdict as a number, which VerdictOfRecord turns into the enum first. A
// verdict without a case of its own here reads as not run.
QString Verdict(int status) {
    switch (VerdictOfRecord(status)) {
        case tavra::Verdict::Passed:
            return Tr("W2203::Passed");
        case tavra::Verdict::Failed:
            return Tr("W2204::Failed");
        case tavra::Verdict::Aborted:
            return Tr("W2205::Aborted");
        case tavra::Verdict::NotCertifiable:
            return Tr("W2700::Not certifiable");
        case tavra::Verdict::NotJudged:
            return Tr("W2235::Not judged");
        default:
            return Tr("W2201::Not run");
    }
}

// Why the file at a record's path is not the document recorded (one sentence).
QString NotTheFile(const archive::FileCheck& check, const QString& path) {
    using State = archive::FileCheck::State;
    // There is no default label, so a compiler that checks enum switches can point out a state
    // added later; the return below serves a value outside the enum. Same gives an empty text, so
    // the callers test for Same before they build a message on this one.
    switch (check.state) {
        case State::Same:
            return {};
        case State::Gone:
            return Tr("W2564::%%1 is no longer there.", {path});
        case State::Unreadable:
            return Tr("W2565::%%1 cannot be read (%%2).", {path, check.detail});
        case State::NotRegular:
            return Tr("W2566::%%1 is not a document file but a folder, a device or a pipe; it is not read.",
                      {path});
        case State::TooLarge:
            // The limit is told in whole megabytes by integer division: 20971520 bytes would read
            // as 20, and a remainder is cut off.
            return Tr("W2567::%%1 is larger than %%2 MB, which no test document is; it is not read.",
                      {path, QString::number(archive::Archive::kMaxDocumentBytes / (1024 * 1024))});
        case State::Other:
            return Tr("W2568::%%1 is now another document, not the one recorded.", {path});
        case State::Changed:
            return Tr("W2569::%%1 has been changed since this record was saved.", {path});
    }
    return {};
}

// What an Open or Test again found: the file, or the archive's copy and why.
struct Fetched {
    // The record that was looked up. For Test again it may be a newer one than the row picked.
    archive::HistoryEntry entry;
    // The result of the check together with the bytes that were checked, so a caller need not read
    // the file a second time.
    archive::FileCheck file;
    QByteArray copy;  // the archive's copy when the file is not the document recorded
    QString error;    // why there is no copy
};

// The file is checked first and the archive is asked for its copy only when the file is not the
// one recorded. After Same, copy and error are both empty. Otherwise the caller looks at copy:
// when that is empty, error holds the reason, which is openError if there was no archive to ask.
// It is called from the archive's part of a question and touches no widget.
Fetched Fetch(archive::Archive* archive, const QString& openError, const archive::HistoryEntry& entry) {
    Fetched f{entry, archive::CheckFile(entry), {}, {}};
    if (f.file.Same()) return f;
    if (!archive) {
        f.error = openError;
        return f;
    }
    f.copy = archive->DocumentXml(entry.id, &f.error);
    return f;
}
}  // namespace

// Builds the view, connects it, then finds the archive and asks the first search. That search
// comes last because its answer writes to the table, the trend, the status line and the buttons.
HistoryDialog::HistoryDialog(const QString& search, QWidget* parent) : QDialog(parent) {
    setWindowTitle(Plain(Tr("W2036::&History…")).remove(QStringLiteral("…")));
    setAccessibleName(windowTitle());
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(Tr("W2510::&Search (serial, asset number, model, technician):"), this);
    // The initial text goes in before textChanged is connected further down, so it does not start
    // the typing timer; the Search at the end of the constructor asks for it.
    search_ = new QLineEdit(search, this);
    search_->setAccessibleName(Plain(label->text()));
    search_->setClearButtonEnabled(true);
    label->setBuddy(search_);
    row->addWidget(label);
    row->addWidget(search_, 1);
    layout->addLayout(row);

    auto* split = new QSplitter(Qt::Vertical, this);
    results_ = PickTable(Plain(Tr("W2511::Documents found")),
                         {Tr("W2512::Date"), Tr("W2513::Pump"), Tr("W2514::Technician"),
                          Tr("W2515::Tests and verdicts"), Tr("W2563::Saved on bench")},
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
    // The action role keeps a click on these two from closing the dialog by itself. It closes once
    // the archive has answered and the document has been handed on.
    open_ = buttons->addButton(Tr("W2517::&Open document"), QDialogButtonBox::ActionRole);
    again_ = buttons->addButton(Tr("W2636::Test this pump &again"), QDialogButtonBox::ActionRole);
    QPushButton* close = buttons->addButton(Tr("W2344::&Close"), QDialogButtonBox::RejectRole);
    for (QPushButton* b : {open_, again_, close})
        b->setAccessibleName(Plain(b->text()));
    // Both stay off until a row is selected; ShowTrend switches them on.
    open_->setEnabled(false);
    again_->setEnabled(false);
    layout->addWidget(buttons);
    connect(open_, &QPushButton::clicked, this, &HistoryDialog::OpenSelected);
    connect(again_, &QPushButton::clicked, this, &HistoryDialog::TestAgain);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(results_, &QTableWidget::itemSelectionChanged, this, &HistoryDialog::ShowTrend);
    connect(results_, &QTableWidget::cellActivated, this, [this] { OpenSelected(); });

    typing_.setSingleShot(true);
    // Each change of the text starts the 200 ms anew. Three keys typed 100 ms apart lead to one
    // search, 200 ms after the third, and not to three.
    typing_.setInterval(200);
    connect(&typing_, &QTimer::timeout, this, &HistoryDialog::Search);
    connect(search_, &QLineEdit::textChanged, this, [this] { typing_.start(); });
    // The archive's own limits end every question; this says so when they have not yet.
    deadline_.setSingleShot(true);
    deadline_.setInterval(archive::Archive::kTimeoutSeconds * 1000);
    connect(&deadline_, &QTimer::timeout, this, [this] {
        // The timer is not stopped when an answer arrives, so it may run out with nothing
        // outstanding. The count of waiting questions decides whether there is anything to say.
        if (Asking() > 0)
            Say(Tr("W2561::The archive did not answer in %%1 s; what it finds is shown when it answers.",
                   {QString::number(archive::Archive::kTimeoutSeconds)}));
    });

    QString error;
    // Three outcomes: a location in use gives a worker; a location of kind Off gives none and says
    // so; no location gives none and shows the error. Without a worker the dialog still opens,
    // with an empty list, and the methods that ask the archive test worker_ first.
    if (const auto location = archive::Location::Configured(&error);
        location && location->kind != archive::Location::Kind::Off) {
        worker_ = new ArchiveWorker(*location, this);
        where_ = Tr("W2518::Archive: %%1", {location->Describe()});
        archiveText_ = where_;
    } else {
        archiveText_ = location ? Tr("W2519::The archive is off.") : error;
    }
    status_->setText(archiveText_);
    resize(1000, 680);
    Search();
}

HistoryDialog::~HistoryDialog() = default;

QString HistoryDialog::StatusText() const {
    return status_->text();
}

int HistoryDialog::Asking() const {
    return worker_ ? worker_->Waiting() : 0;
}

// The first line of the status is about the archive and the optional second one about the last
// action. archiveText_ is read here, so a caller that changes both has to set it before it calls
// Say.
void HistoryDialog::Say(const QString& text) {
    said_ = text;
    status_->setText(said_.isEmpty() ? archiveText_ : archiveText_ + QLatin1Char('\n') + said_);
}

// Called after a question is put. One deadline serves all the questions, and the newest one starts
// it again.
void HistoryDialog::Asked() {
    deadline_.start();
    Say(Tr("W2560::Asking the archive…"));
}

// Runs from the typing timer or directly. Stopping the timer first keeps a direct call from being
// followed by the same search again.
void HistoryDialog::Search() {
    typing_.stop();
    if (!worker_) {
        ShowFound({}, 0, {});
        return;
    }
    const QString text = search_->text();
    // Numbers the search so that its answer can be recognised. If search 2 is asked before search
    // 1 is answered, the answer to 1 finds searchAsked_ at 2 and is dropped, and older results
    // never replace newer ones.
    const int asked = ++searchAsked_;
    worker_->Ask(
        QStringLiteral("search"), [this, text, asked](archive::Archive* archive, const QString& openError) {
            QList<archive::HistoryEntry> found;
            QString error = openError;
            int total = 0;
            if (archive) {
                // With 37 documents found the total is 37 and no count is asked for. With kShown
                // found, 200, SearchCount gives the total, and 512 would then be told as 200 of
                // 512.
                found = archive->Search(text, kShown, &error);
                // Only when the list stops at its end is it worth counting the rest.
                total = found.size() < kShown || !error.isEmpty() ? int(found.size())
                                                                  : archive->SearchCount(text, &error);
            }
            return [this, found, total, error, asked, openError] {
                if (asked != searchAsked_) return;  // a newer search is on its way
                // An error in opening the archive takes the place of its location on the first
                // line. It is therefore not passed to ShowFound as well, which would repeat it on
                // the second.
                archiveText_ = openError.isEmpty() ? where_ : openError;
                ShowFound(found, total, openError.isEmpty() ? error : QString());
            };
        });
    Asked();
}

// Takes over a search's answer: first the status text, then the rows, then the selection. found_
// is replaced before the table changes, because a change of selection runs ShowTrend, which reads
// found_ by row number.
void HistoryDialog::ShowFound(const QList<archive::HistoryEntry>& found, int total, const QString& error) {
    searchShown_ = searchAsked_;
    found_ = found;
    if (!error.isEmpty()) {
        Say(error);
    } else if (found_.isEmpty() && worker_ && archiveText_ == where_) {
        // Nothing to show: what would find something.
        // clang-format off
        Say(search_->text().trimmed().isEmpty()
                ? Tr("W2533::No pump has a history yet. A document is recorded here when it is saved; then type its pump's serial number, asset number or model, or a technician.")
                : Tr("W2534::Nothing found for \"%%1\". Type part of a serial number, asset number or model, or a technician.",
                     {search_->text().trimmed()}));
        // clang-format on
    } else if (total > found_.size()) {
        Say(Tr("W2562::Showing %%1 of %%2 documents found; type more to narrow the search.",
               {UiLocale().toString(found_.size()), UiLocale().toString(total)}));
    } else {
        Say({});
    }
    results_->setRowCount(0);
    for (const auto& e : found_) {
        const int row = results_->rowCount();
        results_->insertRow(row);
        // A date that cannot be parsed is shown as the record has it instead of leaving the cell
        // empty.
        const QDateTime when = QDateTime::fromString(e.created, Qt::ISODate);
        QStringList tests;
        for (const auto& t : e.tests)
            tests << QStringLiteral("%1: %2").arg(t.name, Verdict(t.status));
        // The pump as far as it is known: no empty part leaves a separator behind.
        QStringList numbers;
        for (const QString& n : {e.serial.trimmed(), e.asset.trimmed()})
            if (!n.isEmpty()) numbers << n;
        // Trimming the joined text removes the blank left by a missing maker or model. With model
        // M2, serial 4711 and asset A-17 the cell reads "M2, 4711 / A-17"; without a maker and a
        // model it is just "4711 / A-17".
        QString pump = QStringLiteral("%1 %2").arg(e.manufacturer.trimmed(), e.model.trimmed()).trimmed();
        if (!numbers.isEmpty()) pump += (pump.isEmpty() ? QString() : QStringLiteral(", ")) + numbers.join(QStringLiteral(" / "));
        const QStringList cells{when.isValid() ? host().language().DayText(when.date()) : e.created, pump,
                                e.technician, tests.join(QStringLiteral("; ")), e.bench};
        for (int c = 0; c < cells.size(); ++c)
            results_->setItem(row, c, new QTableWidgetItem(cells[c]));
    }
    // Selecting the first row runs ShowTrend through itemSelectionChanged, which enables the
    // buttons and asks for the trend. An empty list selects nothing, so the other branch resets
    // these itself; with trendPump_ cleared, a trend still on its way no longer matches and is not
    // drawn.
    if (!found_.isEmpty()) {
        results_->selectRow(0);
    } else {
        trendPump_.clear();
        trend_->Show({});
        open_->setEnabled(false);
        again_->setEnabled(false);
    }
}

// Brings the buttons and the chart in line with the selected row. It also runs whenever acting_
// changes: the pump is then usually the same, and the test against trendPump_ returns before a
// second question is asked.
void HistoryDialog::ShowTrend() {
    const int row = results_->currentRow();
    open_->setEnabled(!acting_ && row >= 0 && row < found_.size());
    again_->setEnabled(open_->isEnabled());
    if (row < 0 || row >= found_.size() || !worker_) return;
    const auto& e = found_.at(row);
    // The serial number stands for the pump, and the asset number only where there is no serial
    // number. TestAgain chooses in the same way, so the trend and the new document concern the
    // same pump.
    const QString pump = e.serial.isEmpty() ? e.asset : e.serial;
    if (pump == trendPump_) return;
    trendPump_ = pump;
    trend_->Show({});  // never another pump's trend while this one's is asked for
    worker_->Ask(QStringLiteral("trend"), [this, pump](archive::Archive* archive, const QString&) {
        const QList<archive::HistoryEntry> history =
            archive ? archive->History(pump) : QList<archive::HistoryEntry>();
        return [this, pump, history] {
            // By the time the history is here another row may be selected; a pump that no longer
            // matches leaves the chart alone.
            if (pump == trendPump_) trend_->Show(history);
        };
    });
    // The deadline starts without Asked, so the result of the search stays readable in the status
    // line while the trend is fetched.
    deadline_.start();
}

void HistoryDialog::TestAgain() {
    const int row = results_->currentRow();
    if (acting_ || row < 0 || row >= found_.size() || !worker_) return;
    // Set before ShowTrend, which reads it to switch both buttons off. The answer clears it and
    // calls ShowTrend again to switch them back on.
    acting_ = true;
    ShowTrend();
    // A copy, because a search answered in the meantime replaces found_ and with it the row's
    // entry.
    const archive::HistoryEntry picked = found_.at(row);
    worker_->Ask(QStringLiteral("again"), [this, picked](archive::Archive* archive,
                                                         const QString& openError) {
        // The pump's newest document is the one to start from, whichever of its rows is selected.
        archive::HistoryEntry newest = picked;
        const QString pump = picked.serial.isEmpty() ? picked.asset : picked.serial;
        if (archive && !pump.isEmpty()) {
            const auto history = archive->History(pump);
            // The history comes newest first, so its first entry is the one wanted. With an empty
            // history, or a pump without either number, the picked record itself is used.
            if (!history.isEmpty()) newest = history.constFirst();
        }
        const Fetched f = Fetch(archive, openError, newest);
        return [this, f] {
            acting_ = false;
            ShowTrend();
            Say({});
            const QByteArray& xml = f.file.Same() ? f.file.bytes : f.copy;
            // clang-format off
            const QString from = f.file.Same() ? Tr("W2571::Made from its file %%1, the document recorded.", {f.entry.path})
                                               : Tr("W2572::Made from the archive's copy: %%1", {NotTheFile(f.file, f.entry.path)});
            // clang-format on
            // The bytes checked are the ones used: a scratch copy of them, whichever they are.
            QString error = f.error;
            // The scratch folder is deleted when this function returns. A receiver of
            // AgainRequested must therefore read the file while the signal is being delivered; a
            // queued connection would find it gone.
            QTemporaryDir scratch;
            const QString copy = scratch.filePath(QStringLiteral("last.xml"));
            if (xml.isEmpty() || !WriteWhole(copy, xml, &error)) {
                host().messages().show(
                    Tr("W2637::The pump's last document cannot be read: %%1",
                       {f.file.Same() ? error : NotTheFile(f.file, f.entry.path) + QLatin1Char(' ') + error}),
                    windowTitle(), mb::OkOnly | mb::Exclamation);
                return;
            }
            emit AgainRequested(copy, from);
            accept();
        };
    });
    Asked();
}

// An unchanged file is opened where it lies. Otherwise the archive's copy is offered, written to a
// file of the technician's choice, and that file is opened. Wherever this is declined or fails the
// dialog stays open, so that another row can be picked.
void HistoryDialog::OpenSelected() {
    const int row = results_->currentRow();
    if (acting_ || row < 0 || row >= found_.size() || !worker_) return;
    acting_ = true;
    ShowTrend();
    // Copied for the same reason as in TestAgain: found_ may be another list when the answer
    // comes.
    const archive::HistoryEntry entry = found_.at(row);
    worker_->Ask(QStringLiteral("open"), [this, entry](archive::Archive* archive, const QString& openError) {
        const Fetched f = Fetch(archive, openError, entry);
        return [this, f] {
            acting_ = false;
            ShowTrend();
            Say({});
            const archive::HistoryEntry& e = f.entry;
            if (f.file.Same()) {
                emit OpenRequested(e.path);
                accept();
                return;
            }
            // Not the document recorded: the archive's copy, written where the technician says.
            const QString why = NotTheFile(f.file, e.path);
            if (f.copy.isEmpty()) {
                host().messages().show(
                    Tr("W2573::%%1 The archive's copy cannot be read either: %%2", {why, f.error}),
                    windowTitle(), mb::OkOnly | mb::Exclamation);
                return;
            }
            const QString text =
                f.file.state == archive::FileCheck::State::Gone
                    ? Tr("W2530::%%1 is no longer there. Restore it from the archive's copy?", {e.path})
                    : Tr("W2570::%%1 Restore the recorded document from the archive's copy?", {why});
            if (host().messages().show(text, windowTitle(), mb::YesNo | mb::Question) != mb::AnswerYes)
                return;
            QString target;
            // A prepared answer comes before the file dialog, which opens only in Gui mode. With
            // neither, target stays empty and nothing is written.
            if (const auto answer = host().dialogs().answer(QStringLiteral("RestoreFromArchive"))) {
                target = *answer;
            } else if (host().messages().mode() == InteractionMode::Gui) {
                QFileDialog dialog(this, Tr("W2531::Where the restored document goes"), e.path,
                                   Tr("W2320::Test documents (*.xml);;All files (*)"));
                dialog.setOption(QFileDialog::DontUseNativeDialog);
                dialog.setAcceptMode(QFileDialog::AcceptSave);
                // A name typed without an ending gets one: "pump7" becomes "pump7.xml".
                dialog.setDefaultSuffix(QStringLiteral("xml"));
                if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
                    target = dialog.selectedFiles().constFirst();
            }
            if (target.isEmpty()) return;
            QString error;
            // The folder is made first, as the recorded one may have gone together with the file.
            // If that fails, no write is tried and error holds the reason.
            if (!MakeFolder(QFileInfo(target).absolutePath(), &error) ||
                !WriteWhole(target, f.copy, &error)) {
                host().messages().show(
                    Tr("W2532::The document could not be restored to %%1: %%2", {target, error}),
                    windowTitle(), mb::OkOnly | mb::Exclamation);
                return;
            }
            emit OpenRequested(QFileInfo(target).absoluteFilePath());
            accept();
        };
    });
    Asked();
}

}  // namespace tavra::window
