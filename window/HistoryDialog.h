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

class ArchiveWorker;
class TrendChart;

// The pumps' history from the archive: search by serial, asset number, model or technician as you
// type; the documents found, newest first, with the bench each was saved on; the selected pump's
// mean-flow error over the years; and Open, from the document's file when it is still the file
// recorded, otherwise from the archive's copy. The dialog opens at once: every question to the
// archive goes to a thread of its own, and the view fills in when the answer comes or says that
// the archive did not answer.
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
    // Questions to the archive not answered yet.
    [[nodiscard]] int Asking() const;
    // Asks for the search now (typing asks a moment after the last key).
    void Search();
    // Opens the selected document: its file when it is the one recorded, otherwise the archive's
    // copy written where the technician says.
    void OpenSelected();
    // Starts a new document from the selected pump's newest document: the same pump and tests,
    // without results. `from` says whether that was its file or the archive's copy.
    void TestAgain();

signals:
    void OpenRequested(const QString& path);
    void AgainRequested(const QString& path, const QString& from);

private:
    void ShowFound(const QList<archive::HistoryEntry>& found, int total, const QString& error);
    void ShowTrend();
    void Say(const QString& text);
    void Asked();

    ArchiveWorker* worker_ = nullptr;
    static constexpr int kShown = 200;  // documents a search shows at most
    QString where_;                     // where the archive is
    QString archiveText_;  // where the archive is, or why there is none
    QString said_;         // what the view says below the archive
    int searchAsked_ = 0, searchShown_ = 0;
    QString trendPump_;
    bool acting_ = false;  // Open or Test again waits for the archive
    QTimer deadline_;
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
