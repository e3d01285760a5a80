#pragma once

#include "Archive.h"

#include <QDialog>
#include <QTimer>

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace tavra::window {

class TrendChart;

// The pumps' history from the archive: search by serial, asset number, model or technician as you
// type; the documents found, newest first; the selected pump's mean-flow error over the years; and
// Open, from the document's file or, when that is gone, from the archive's copy.
class HistoryDialog : public QDialog {
    Q_OBJECT
public:
    explicit HistoryDialog(const QString& search = {}, QWidget* parent = nullptr);
    ~HistoryDialog() override;

    [[nodiscard]] QLineEdit* SearchField() const { return search_; }
    [[nodiscard]] QTableWidget* Results() const { return results_; }
    [[nodiscard]] TrendChart* Trend() const { return trend_; }
    [[nodiscard]] const QList<archive::HistoryEntry>& Found() const { return found_; }
    // What the view says about the archive and the search.
    [[nodiscard]] QString StatusText() const;
    // Runs the search now (typing runs it a moment after the last key).
    void Search();
    // Opens the selected document: its file, or the archive's copy written where the technician says.
    void OpenSelected();
    // Starts a new document from the selected pump's newest document: the same pump and tests,
    // without results.
    void TestAgain();

signals:
    void OpenRequested(const QString& path);
    void AgainRequested(const QString& path);

private:
    void ShowTrend();

    std::unique_ptr<archive::Archive> archive_;
    QString unavailable_;
    QString archiveText_;  // where the archive is, or why there is none
    QLineEdit* search_ = nullptr;
    QTableWidget* results_ = nullptr;
    TrendChart* trend_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* open_ = nullptr;
    QPushButton* again_ = nullptr;
    QTimer typing_;
    QList<archive::HistoryEntry> found_;
};

}  // namespace tavra::window
