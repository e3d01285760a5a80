/*
 * Edits which serial device and analyser model belong to each port number, with three cell editors
 * per row. The constructor fills the rows from the host's port table and notes in loaded_ which
 * ports were there; from then on the editors hold the state, and PortOf, PathOf and ModelOf read
 * it back by row. Detect lends each row's path to the host's port table, asks for the analyser and
 * puts the earlier entry back. OK runs accept, which refuses double port numbers before it calls
 * Store; Cancel skips Store.
 */
#include "PortsDialog.h"

#include "WindowText.h"

#include "tavra/DeviceAccess.h"
#include "tavra/Host.h"
#include "tavra/HostError.h"
#include "tavra/ITavraMLCQuery.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <memory>

namespace tavra::window {

namespace {
enum Column { colPort, colDevice, colModel };
// The position here is also the index in the analyser combo box. The entry for none follows the
// models, at index 2, which is kModels.size().
const QStringList kModels{QStringLiteral("Dravo"), QStringLiteral("mirel")};
}  // namespace

// Lists USB adapters before built-in ports, because the patterns are searched in that order and
// only the names within one pattern are sorted.
QStringList PortsDialog::SerialDevices() {
    QStringList devices;
    const QDir dev(QStringLiteral("/dev"));
    for (const QString& pattern :
         {QStringLiteral("ttyUSB*"), QStringLiteral("ttyACM*"), QStringLiteral("ttyS*")}) {
        // Devices this user may not open are listed too: the dialog says which group opens them.
        QStringList found = dev.entryList({pattern}, QDir::System | QDir::Files);
        // Shorter names first, so that numbers come in their natural order: ttyS2 (5 characters)
        // stands before ttyS10 (6), which plain text order would turn round.
        std::sort(found.begin(), found.end(), [](const QString& a, const QString& b) {
            return a.size() != b.size() ? a.size() < b.size() : a < b;
        });
        for (const QString& name : found)
            devices << dev.filePath(name);
    }
    return devices;
}

PortsDialog::PortsDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(Plain(Tr("W2030::&Ports…")).remove(QStringLiteral("…")));
    setAccessibleName(windowTitle());
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(Tr("W2420::&Analyser ports:"), this);
    table_ = new QTableWidget(0, 3, this);
    table_->setAccessibleName(Plain(label->text()));
    label->setBuddy(table_);
    table_->setHorizontalHeaderLabels({Tr("W2421::Port"), Tr("W2422::Device"), Tr("W2423::Analyser")});
    table_->verticalHeader()->setVisible(false);
    table_->horizontalHeader()->setSectionResizeMode(colDevice, QHeaderView::Stretch);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Tab would otherwise step from cell to cell and hold the keyboard focus inside the table.
    table_->setTabKeyNavigation(false);
    layout->addWidget(label);
    layout->addWidget(table_, 1);
    access_ = new QLabel(this);
    access_->setObjectName(QStringLiteral("access"));
    access_->setWordWrap(true);
    access_->setTextFormat(Qt::PlainText);
    access_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    access_->setAccessibleName(Tr("W2855::Access to the devices"));
    access_->setVisible(false);
    layout->addWidget(access_);
    detected_ = new QLabel(this);
    detected_->setObjectName(QStringLiteral("detected"));
    detected_->setWordWrap(true);
    detected_->setTextFormat(Qt::PlainText);
    detected_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    detected_->setAccessibleName(Tr("W2957::What Detect found"));
    detected_->setVisible(false);
    layout->addWidget(detected_);

    auto* row = new QHBoxLayout;
    auto* add = new QPushButton(Tr("W2424::A&dd port"), this);
    auto* remove = new QPushButton(Tr("W2425::&Remove port"), this);
    auto* detect = new QPushButton(Tr("W2426::De&tect"), this);
    for (QPushButton* b : {add, remove, detect}) {
        b->setAccessibleName(Plain(b->text()));
        // Push buttons in a dialog are auto-default, and Enter could then press one of these in
        // place of OK.
        b->setAutoDefault(false);
        row->addWidget(b);
    }
    row->addStretch(1);
    layout->addLayout(row);
    connect(add, &QPushButton::clicked, this, [this] {
        const int r = AddPort();
        table_->setCurrentCell(r, colDevice);
        if (QWidget* w = table_->cellWidget(r, colDevice)) w->setFocus();
    });
    connect(remove, &QPushButton::clicked, this, [this] {
        if (table_->currentRow() >= 0) table_->removeRow(table_->currentRow());
        // Removing a row changes no device text, so nothing else would take its line out of the
        // access label.
        ShowAccess();
    });
    connect(detect, &QPushButton::clicked, this, &PortsDialog::Detect);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(Tr("W2411::OK"));
    buttons->button(QDialogButtonBox::Ok)->setAccessibleName(Tr("W2411::OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(Tr("W2404::Cancel"));
    buttons->button(QDialogButtonBox::Cancel)->setAccessibleName(Tr("W2404::Cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &PortsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Rows are added only now because AddPort ends in ShowAccess, which writes to the access_
    // label created above.
    PortTable& ports = host().ports();
    loaded_ = ports.configuredPorts();
    for (int port : loaded_) {
        const PortInformation info = ports.information(port);
        AddPort(port, info.path, info.deviceName);
    }
    // With no port configured the table still opens with one row to fill in, port 1 with the path
    // the host gives for it.
    if (table_->rowCount() == 0) AddPort(1, ports.devicePath(1), {});
    resize(640, 320);
}

// Appends a row and builds its three editors. A port of 0 or less asks for a number, one above the
// highest in the table: rows 1 and 4 give 5, so gaps are not filled. An empty path is replaced by
// a default made from the number.
int PortsDialog::AddPort(int port, const QString& path, const QString& model) {
    if (port <= 0) {
        port = 1;
        for (int r = 0; r < table_->rowCount(); ++r)
            port = std::max(port, PortOf(r) + 1);
    }
    const int r = table_->rowCount();
    table_->insertRow(r);
    auto* number = new QSpinBox(table_);
    number->setRange(1, 255);
    number->setValue(port);
    auto* device = new QComboBox(table_);
    device->setEditable(true);
    device->addItems(SerialDevices());
    // Serial devices count from 0 and ports from 1, so port 3 defaults to /dev/ttyS2. The box is
    // editable, so a path that is not among the devices found is shown as well.
    device->setCurrentText(path.isEmpty() ? QStringLiteral("/dev/ttyS%1").arg(port - 1) : path);
    auto* analyser = new QComboBox(table_);
    // Must keep the order of kModels, since SetModel and ModelOf go by index and not by the text,
    // which is translated for none.
    analyser->addItems({kModels[0], kModels[1], Tr("W2427::none")});
    table_->setCellWidget(r, colPort, number);
    table_->setCellWidget(r, colDevice, device);
    table_->setCellWidget(r, colModel, analyser);
    // Comes after setCellWidget, because SetModel looks the combo box up in the table.
    SetModel(r, model);
    // Each field says which port it belongs to, and so does each cell, with what it holds: a
    // screen reader walking the table finds the editors by them.
    const auto name = [this, number, device, analyser] {
        const QString n = QString::number(number->value());
        number->setAccessibleName(Tr("W2428::Port number"));
        device->setAccessibleName(Tr("W2429::Port %%1 device", {n}));
        analyser->setAccessibleName(Tr("W2430::Port %%1 analyser", {n}));
        for (int row = 0; row < table_->rowCount(); ++row) {
            // The row is searched for by its spin box and not remembered: removing a row above
            // moves this one up.
            if (table_->cellWidget(row, colPort) != number) continue;
            const std::pair<int, QString> cells[] = {
                {colPort, number->accessibleName() + QStringLiteral(": ") + n},
                {colDevice, device->accessibleName() + QStringLiteral(": ") + device->currentText()},
                {colModel, analyser->accessibleName() + QStringLiteral(": ") + analyser->currentText()}};
            for (const auto& [column, text] : cells) {
                QTableWidgetItem* item = table_->item(row, column);
                if (!item) {
                    item = new QTableWidgetItem;
                    // Enabled only, without the editable flag, so the item behind the editor
                    // cannot be edited itself.
                    item->setFlags(Qt::ItemIsEnabled);
                    table_->setItem(row, column, item);
                }
                item->setData(Qt::AccessibleTextRole, text);
            }
        }
    };
    // Called once by hand, since the editors got their values before the signals were connected.
    name();
    connect(number, &QSpinBox::valueChanged, this, name);
    connect(device, &QComboBox::currentTextChanged, this, name);
    connect(analyser, &QComboBox::currentTextChanged, this, name);
    connect(device, &QComboBox::currentTextChanged, this, &PortsDialog::ShowAccess);
    ShowAccess();
    return r;
}

QString PortsDialog::AccessText() const {
    QStringList lines;
    for (int r = 0; r < table_->rowCount(); ++r) {
        // An empty text means there is nothing to report for this device, and the row adds no
        // line.
        const QString refused = DeviceAccessText(CheckDeviceAccess(PathOf(r)));
        if (!refused.isEmpty()) lines << Tr("W2854::Port %%1: %%2", {QString::number(PortOf(r)), refused});
    }
    return lines.join(QLatin1Char('\n'));
}

void PortsDialog::ShowAccess() {
    const QString text = AccessText();
    access_->setText(text);
    access_->setAccessibleDescription(text);
    access_->setVisible(!text.isEmpty());
}

// Gives 0 for a row without a spin box. The editor's range starts at 1, so 0 cannot be mistaken
// for a port, and Store skips it.
int PortsDialog::PortOf(int row) const {
    auto* spin = qobject_cast<QSpinBox*>(table_->cellWidget(row, colPort));
    return spin ? spin->value() : 0;
}

QString PortsDialog::PathOf(int row) const {
    auto* combo = qobject_cast<QComboBox*>(table_->cellWidget(row, colDevice));
    return combo ? combo->currentText().trimmed() : QString();
}

// Empty for none: index 2 lies past the two models. A missing combo box counts as index -1 and
// gives the same.
QString PortsDialog::ModelOf(int row) const {
    auto* combo = qobject_cast<QComboBox*>(table_->cellWidget(row, colModel));
    const int i = combo ? combo->currentIndex() : -1;
    return i >= 0 && i < kModels.size() ? kModels[i] : QString();
}

// The reverse of ModelOf: "mirel" selects index 1, while an empty or unknown name selects none at
// index 2, which ModelOf then reads back as empty.
void PortsDialog::SetModel(int row, const QString& model) {
    auto* combo = qobject_cast<QComboBox*>(table_->cellWidget(row, colModel));
    if (!combo) return;
    const qsizetype i = kModels.indexOf(model);
    combo->setCurrentIndex(i >= 0 ? int(i) : int(kModels.size()));
}

// Goes through the rows one after another and sets each probed row's model to what answered, or to
// none if nothing did. Rows without a path, and those after a cancel, keep the model they had.
bool PortsDialog::Detect() {
    QProgressDialog progress(Tr("W2431::Asking the devices which analyser answers…"), Tr("W2404::Cancel"), 0,
                             table_->rowCount(), this);
    progress.setWindowTitle(windowTitle());
    progress.setAccessibleName(Plain(Tr("W2426::De&tect")));
    progress.setWindowModality(Qt::WindowModal);
    // Shows the progress at once instead of after Qt's usual delay.
    progress.setMinimumDuration(0);
    bool complete = true;
    // Whatever answered is reported even after a cancel; only when this list is empty does
    // complete decide between the two other messages.
    QStringList answered;
    for (int r = 0; r < table_->rowCount(); ++r) {
        progress.setValue(r);
        progress.setLabelText(Tr("W2432::Port %%1 (%%2)…", {QString::number(PortOf(r)), PathOf(r)}));
        // Lets a click on Cancel arrive. It is looked at between probes only, so a probe that has
        // begun runs to its end.
        QApplication::processEvents();
        if (progress.wasCanceled()) {
            complete = false;
            break;
        }
        const int port = PortOf(r);
        const QString path = PathOf(r);
        if (path.isEmpty()) continue;
        // The probe opens the port by number: the path is lent to it for this run only.
        PortTable& ports = host().ports();
        // Both are read before assign overwrites the entry; they are what the port is put back to
        // afterwards.
        const bool had = ports.configuredPorts().contains(port);
        const PortInformation before = ports.information(port);
        ports.assign(port, path, QString(), false);
        QString found;
        // A failing probe must not leave the function, or the lent path would stay in the port
        // table. It leaves found empty, just like a device that does not answer.
        IgnoreErrors([&] {
            std::unique_ptr<QObject> object(host().classes().create(QStringLiteral("DravoVTI.CDravoVTI")));
            if (auto* query = dynamic_cast<ITavraMLCQuery*>(object.get()))
                found = query->QueryMTI(port).deviceName;
        });
        if (had) {
            ports.assign(port, before.path, before.deviceName, false);
        } else {
            // The port was not configured before, so putting back means removing it.
            ports.remove(port);
        }
        SetModel(r, found);
        if (!found.isEmpty())
            answered << Tr("W2958::%%1 on port %%2 (%%3)", {found, QString::number(port), path});
    }
    // Reaching the maximum closes the progress dialog, after a cancelled run too.
    progress.setValue(table_->rowCount());
    // clang-format off
    detected_->setText(!answered.isEmpty() ? Tr("W2959::Found: %%1.", {answered.join(QStringLiteral("; "))})
                       : complete          ? Tr("W2960::No analyser answered on the ports listed. Is it switched on and its cable plugged in?")
                                           : Tr("W2961::Detect was cancelled before every port was asked."));
    // clang-format on
    detected_->setVisible(true);
    ShowAccess();
    return complete;
}

// Assigns each row's port, then removes those that were loaded but are no longer listed: with 1
// and 2 loaded and rows 1 and 3 now, 1 and 3 are assigned and 2 is removed. Renumbering a row
// therefore leaves no old entry behind. If a number occurs twice, the first row counts.
void PortsDialog::Store() {
    PortTable& ports = host().ports();
    QList<int> kept;
    for (int r = 0; r < table_->rowCount(); ++r) {
        const int port = PortOf(r);
        if (port <= 0 || kept.contains(port)) continue;
        kept << port;
        ports.assign(port, PathOf(r), ModelOf(r), true);
    }
    for (int port : loaded_)
        if (!kept.contains(port)) ports.remove(port);
}

void PortsDialog::accept() {
    // Two rows for one port would leave which device serves it to chance.
    QList<int> seen;
    // All rows are checked before Store runs, so a refusal has written nothing, and the dialog
    // stays open for the correction.
    for (int r = 0; r < table_->rowCount(); ++r) {
        if (seen.contains(PortOf(r))) {
            host().messages().show(Tr("W2433::Port %%1 is listed twice.", {QString::number(PortOf(r))}),
                                   windowTitle(), mb::OkOnly | mb::Exclamation);
            return;
        }
        seen << PortOf(r);
    }
    Store();
    QDialog::accept();
}

}  // namespace tavra::window
