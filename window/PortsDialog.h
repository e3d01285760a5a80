#pragma once

#include <QDialog>

class QLabel;
class QTableWidget;

namespace tavra::window {

// Which analyser is on which port: one row per port number with its device (a serial port present
// or any path typed in) and the analyser model. Detect asks each device what answers on it. Below
// the table: each device this user may not open, and which group opens it. OK writes host.ini.
class PortsDialog : public QDialog {
    Q_OBJECT
public:
    explicit PortsDialog(QWidget* parent = nullptr);

    [[nodiscard]] QTableWidget* Table() const { return table_; }
    // Adds a row for the next free port number; returns its row.
    int AddPort(int port = 0, const QString& path = {}, const QString& model = {});
    // Probes every row's device; false when cancelled.
    bool Detect();
    // Writes the table into host.ini.
    void Store();

    // For each row whose device this user may not open: the port, and which group to ask for.
    [[nodiscard]] QString AccessText() const;

    // The serial devices of this machine, for the device combo.
    static QStringList SerialDevices();

    void accept() override;

private:
    [[nodiscard]] int PortOf(int row) const;
    [[nodiscard]] QString PathOf(int row) const;
    [[nodiscard]] QString ModelOf(int row) const;
    void SetModel(int row, const QString& model);
    void ShowAccess();

    QTableWidget* table_ = nullptr;
    QLabel* access_ = nullptr;
    QLabel* detected_ = nullptr;  // what the last Detect found
    QList<int> loaded_;
};

}  // namespace tavra::window
