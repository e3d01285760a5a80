/*
 * Builds a modal-style form over CalibrationBook, which holds the data; the widgets only mirror
 * it. The constructor lays out the widgets and connects the signals, then calls Fill, which
 * rebuilds the table from the book. Making a row current is what drives the rest: the table's
 * signal passes the serial number to ShowHistory and copies the row into the edit fields. Record
 * goes the other way, checking the fields, writing them to the book and calling Fill again, so a
 * successful entry comes back through the same signal.
 */
#include "AnalysersDialog.h"

#include "PickTable.h"
#include "WindowText.h"

#include "tavra/Calibrations.h"
#include "tavra/Host.h"
#include "tavra/HostError.h"

#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tavra::window {

AnalysersDialog::AnalysersDialog(QWidget* parent) : QDialog(parent) {
    // Set before anything else because the accessible name and the message boxes borrow this
    // title, including one that Fill may show while the constructor is still running.
    setWindowTitle(Plain(Tr("W2039::&Analysers…")).remove(QStringLiteral("…")));
    setAccessibleName(windowTitle());
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(Tr("W2350::Calibration of the &analysers:"), this);
    table_ = PickTable(Plain(label->text()),
                       {Tr("W2351::Serial number"), Tr("W2352::Calibrated"), Tr("W2353::Due"), Tr("W2354::State")}, this);
    label->setBuddy(table_);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(label);
    // Stretch 2 here against 1 for the history: of 300 spare pixels the table gets about 200.
    layout->addWidget(table_, 2);

    // Every calibration of the analyser chosen above, oldest first.
    auto* historyLabel = new QLabel(Tr("W2390::&History of the selected analyser:"), this);
    history_ = new QListWidget(this);
    history_->setAccessibleName(Plain(historyLabel->text()));
    historyLabel->setBuddy(history_);
    layout->addWidget(historyLabel);
    layout->addWidget(history_, 1);

    auto* form = new QFormLayout;
    serial_ = new QLineEdit(this);
    calibrated_ = new QDateEdit(QDate::currentDate(), this);
    // From 29 February, addYears gives 28 February of the next year.
    due_ = new QDateEdit(QDate::currentDate().addYears(1), this);
    // Four-digit years, as the language writes its dates.
    const QString format = host().language().language() == QLatin1String("Deutsch")
                               ? QStringLiteral("dd.MM.yyyy")
                               : QStringLiteral("dd/MM/yyyy");
    for (QDateEdit* edit : {calibrated_, due_}) {
        edit->setDisplayFormat(format);
        edit->setCalendarPopup(true);
    }
    // The fields must exist before this array copies their pointers. As buddies, they take the
    // focus when the letter marked in their caption is pressed with Alt.
    const std::pair<const char*, QWidget*> rows[] = {{"W2355::&Serial number:", serial_},
                                                     {"W2356::Ca&librated on:", calibrated_},
                                                     {"W2357::&Due on:", due_}};
    for (const auto& [caption, field] : rows) {
        auto* rowLabel = new QLabel(Tr(caption), this);
        rowLabel->setBuddy(field);
        field->setAccessibleName(Plain(rowLabel->text()));
        form->addRow(rowLabel, field);
    }
    layout->addLayout(form);
    // Choosing another row overwrites whatever was typed but not yet recorded.
    connect(table_, &QTableWidget::currentCellChanged, this, [this](int row) {
        // The row is -1 when no cell is current, as after the table is emptied, and a freshly
        // inserted row has no items yet.
        if (row < 0 || !table_->item(row, 0)) return;
        ShowHistory(table_->item(row, 0)->text());
        serial_->setText(table_->item(row, 0)->text());
        calibrated_->setDate(table_->item(row, 1)->data(Qt::UserRole).toDate());
        due_->setDate(table_->item(row, 2)->data(Qt::UserRole).toDate());
    });

    auto* buttons = new QDialogButtonBox(this);
    // ActionRole leaves the dialog open, so several analysers can be recorded in turn; the button
    // needs its own clicked connection below.
    QPushButton* record = buttons->addButton(Tr("W2358::&Record"), QDialogButtonBox::ActionRole);
    QPushButton* close = buttons->addButton(Tr("W2344::&Close"), QDialogButtonBox::RejectRole);
    for (QPushButton* b : {record, close})
        b->setAccessibleName(Plain(b->text()));
    connect(record, &QPushButton::clicked, this, [this] { Record(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    Fill();
    resize(560, 480);
}

void AnalysersDialog::ShowHistory(const QString& serial) {
    history_->clear();
    for (const Calibration& c : CalibrationBook::History(serial))
        history_->addItem(Tr("W2391::Calibrated %%1, due %%2",
                             {host().language().DayText(c.calibrated), host().language().DayText(c.due)}));
}

void AnalysersDialog::Fill(const QString& select) {
    // Emptied before loading, so a failed load leaves no outdated rows behind. The history needs
    // its own clear, since the table's handler returns early when no row is current.
    table_->setRowCount(0);
    history_->clear();
    QMap<QString, Calibration> book;
    try {
        book = CalibrationBook::Load();
    } catch (const std::exception& e) {
        host().messages().show(ErrorText(e), windowTitle(), mb::OkOnly | mb::Critical);
        return;
    }
    const QDate today = QDate::currentDate();
    // QMap iterates in key order, and the keys are text: serial number "10" comes before "9".
    for (auto it = book.cbegin(); it != book.cend(); ++it) {
        const int row = table_->rowCount();
        table_->insertRow(row);
        auto* calibrated = new QTableWidgetItem(host().language().DayText(it->calibrated));
        // The cell shows text in the current language, while the QDate itself travels under
        // UserRole, so the row handler reads it back without parsing.
        calibrated->setData(Qt::UserRole, it->calibrated);
        auto* due = new QTableWidgetItem(host().language().DayText(it->due));
        due->setData(Qt::UserRole, it->due);
        table_->setItem(row, 0, new QTableWidgetItem(it.key()));
        table_->setItem(row, 1, calibrated);
        table_->setItem(row, 2, due);
        // Strictly before today: an analyser due on 10 March still reads as calibrated that day
        // and as overdue from 11 March.
        table_->setItem(
            row, 3, new QTableWidgetItem(it->due < today ? Tr("W2359::Overdue") : Tr("W2360::Calibrated")));
    }
    // A second pass, because setCurrentCell fires the row handler at once and that reads the items
    // of columns 0 to 2. The match is exact, case included; with no match, no row is chosen.
    for (int row = 0; row < table_->rowCount(); ++row)
        if (!select.isEmpty() && table_->item(row, 0)->text() == select) table_->setCurrentCell(row, 0);
}

bool AnalysersDialog::Record() {
    // Typing " A17 " records "A17", and spaces alone count as empty.
    const QString serial = serial_->text().trimmed();
    QString problem;
    // Only the first problem found is reported, and the dates are not checked until there is a
    // serial number. An empty problem text afterwards means that recording may go ahead.
    if (serial.isEmpty())
        problem = Tr("W2361::Type the analyser's serial number.");
    else if (const CalibrationFault fault = CalibrationBook::Check({calibrated_->date(), due_->date()});
             fault == CalibrationFault::CalibratedInFuture)
        problem = Tr("W2392::The calibration date is in the future.");
    else if (fault == CalibrationFault::DueBeforeCalibration)
        problem = Tr("W2362::The due date is before the calibration.");
    if (!problem.isEmpty()) {
        host().messages().show(problem, windowTitle(), mb::OkOnly | mb::Exclamation);
        return false;
    }
    // If Set throws, the table is not refilled and the fields keep what was typed, ready for
    // another try.
    try {
        CalibrationBook::Set(serial, {calibrated_->date(), due_->date()});
    } catch (const std::exception& e) {
        host().messages().show(ErrorText(e), windowTitle(), mb::OkOnly | mb::Critical);
        return false;
    }
    // The analyser just recorded stays chosen, its history showing the new calibration.
    Fill(serial);
    return true;
}

}  // namespace tavra::window
