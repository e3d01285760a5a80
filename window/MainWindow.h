#pragma once

#include "DocumentSession.h"
#include "Recovery.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QSplitter;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

class QToolBar;

namespace tavra {
class HostDocument;
class IPlugIn;
class ITestElement;
class ILimitStandard;
}  // namespace tavra

namespace tavra::session {
class TestSequence;
}  // namespace tavra::session

namespace tavra::window {

// The window shows a session: its document logic lives in session/.
using session::DocumentSession;
using session::EditHistory;
using session::TestSequence;
namespace recovery = session::recovery;

class ResultSummary;

class DockedDialog;
class DocumentHeader;

// The host's window: one document, the technician's session for one pump. The header names the
// pump, the list on the left holds the sequence of tests, and the selected test's configuration,
// limits and result are the plug-in's own dialogs, docked on the right.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Opens a document; a path that does not exist starts a new document that Save writes there.
    // A file that cannot be read is refused with its reason, and the window keeps what it had.
    bool OpenDocument(const QString& path);
    // Opens a document in this window when it holds nothing yet, else in a window of its own (or
    // brings the window that shows it already to the front). The window that shows it, or null.
    MainWindow* OpenHereOrBeside(const QString& path);
    // Another document window in this process, shown.
    MainWindow* OpenWindow();
    // The window of this process that shows the document at `absolutePath`, other than `except`;
    // null when there is none.
    static MainWindow* Showing(const QString& absolutePath, const MainWindow* except = nullptr);
    // Starts an empty, untitled document (after asking about unsaved changes).
    bool NewDocument();
    // A copy of a stored document without results, the pump's identity and a path.
    // `remember`: the template's folder becomes the one the next file dialog opens in.
    bool NewFromTemplate(const QString& path, bool remember = true);
    bool Save();
    bool SaveAs(const QString& path);
    // Prints the document into a PDF; false with a message when it cannot be written.
    bool PrintToPdf(const QString& path, bool graphs);

    // Adds a test of the plug-in's kind `testID` after the selected one and selects it.
    bool AddTest(int testID);
    void DuplicateTest();
    void RemoveTest();
    void MoveTest(int step);
    // Performs the selected test; returns the closing action (-1 when it did not run).
    int PerformSelected();
    // Performs every test that has not run, in order, until the technician cancels one.
    void PerformAll();

    // Offers back what windows that ended without saving left (a crash, a killed process): for each
    // copy, Restore, Discard or Later. Restored copies open here when this window holds nothing yet
    // or shows, unchanged, the document the copy was made of; otherwise each in a window of its own.
    // With `onlyFor`, the copies of that document only. A copy is asked about once per window.
    void OfferRecovery(const QString& onlyFor = {});
    // Opens a copy as the modified document it was, bound to its own path.
    bool Restore(const recovery::Copy& copy);
    // Writes the recovery copy now when the document differs from the last copy written; false
    // when it could not be written.
    bool WriteRecovery() { return session_->WriteRecovery(); }
    [[nodiscard]] const QString& RecoveryFile() const { return session_->RecoveryFile(); }
    [[nodiscard]] int RecoveryWrites() const { return session_->RecoveryWrites(); }
    [[nodiscard]] double LastRecoveryWriteMs() const { return session_->LastRecoveryWriteMs(); }
    [[nodiscard]] double LastRecoveryDiskMs() const { return session_->LastRecoveryDiskMs(); }

    // The document and its tests, as the window shows them.
    [[nodiscard]] DocumentSession* Session() const { return session_; }
    [[nodiscard]] TestSequence* Sequence() const { return sequence_; }
    [[nodiscard]] HostDocument* Document() const { return session_->Document(); }
    [[nodiscard]] const QString& Path() const { return session_->Path(); }
    [[nodiscard]] bool IsModified() const { return session_->IsModified(); }
    [[nodiscard]] QTreeWidget* Tests() const { return tests_; }
    [[nodiscard]] QTabWidget* Tabs() const { return tabs_; }
    [[nodiscard]] DockedDialog* Page(int index) const;
    [[nodiscard]] DocumentHeader* Header() const { return header_; }
    [[nodiscard]] QComboBox* Standards() const { return standards_; }
    [[nodiscard]] std::shared_ptr<ITestElement> Selected() const;
    // An action by its accessible name ("Add test", "Save as…", ...).
    [[nodiscard]] QAction* Action(const QString& name) const;
    [[nodiscard]] QString StatusText() const;
    // The analyser's channels and what runs on each, in every window of this process
    // ("Ch 1: pump SN-1, Volumetric / flow test, running 00:12:30 · Ch 2: free").
    [[nodiscard]] static QString ChannelsText();
    [[nodiscard]] ResultSummary* Summary() const { return summary_; }
    [[nodiscard]] QString ChannelStatus() const;
    [[nodiscard]] const std::shared_ptr<IPlugIn>& PlugIn() const { return plugIn_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

public:
    // A new document for a pump of this model: from its template when there is one.
    bool NewForPump(const QString& manufacturer, const QString& model, const QString& templatePath);
    // A new document that tests the pump of the document at `path` again.
    void TestAgain(const QString& path);
    void OnSaveAsTemplate();

private:
    void FitToolBar();
    void UpdateUndo();
    void OnUndo();
    void OnRedo();
    void StepEdits(bool back);
    [[nodiscard]] QString AnalyserText(const std::shared_ptr<ITestElement>& element) const;
    void BuildMenus();
    void BuildLayout();
    void LoadPlugIn();
    QAction* MakeAction(const char* text, const QKeySequence& shortcut, void (MainWindow::*slot)());

    void SetDocument(std::unique_ptr<HostDocument> document, const QString& path, bool modified);
    // Before the document's first test, asks for what its certificate must name and it does not:
    // the pump's serial or asset number, who tests. False when the technician cancels.
    bool IdentifyBeforeFirstTest();
    // A test's guide closed: its row, the analysers and the status bar show the outcome.
    void ShowPerformed(const std::shared_ptr<ITestElement>& element);
    void MarkModified() { session_->MarkModified(); }
    // The document was replaced in the session: everything shown of the old one goes.
    void ShowDocument();
    void UpdateTitle();
    void UpdateStatus();
    void UpdateActions();
    void UpdateChannels();
    // Asks about unsaved changes: false when the technician cancels (or saving failed).
    bool MaySetAside();
    QString ChoosePath(const QString& dialogName, const QString& caption, const QString& proposal, bool save);

    void FillTests();
    void FillRow(QTreeWidgetItem* item, const std::shared_ptr<ITestElement>& element);
    void RefreshSelected();
    void ShowSelected();
    void FillStandards();
    void SelectElement(const std::shared_ptr<ITestElement>& element);
    // Judges the element's result again against its standard and says so in the status bar.
    void JudgeAgain(const std::shared_ptr<ITestElement>& element);
    // Asks whether to discard the selected test's result so that its configuration can change.
    void UnlockConfiguration();
    [[nodiscard]] std::shared_ptr<ILimitStandard> StandardOf(
        const std::shared_ptr<ITestElement>& element) const;

    void RestoreHereOrBeside(const recovery::Copy& copy);

    void AddRecent(const QString& path);
    void FillRecent();
    void RememberFolder(const QString& path);
    void SaveLayout();
    void RestoreLayout();

    // Menu and key handlers.
    void OnNew();
    void OnOpen();
    void OnNewWindow();
    void OnNewFromTemplate();
    void OnSave();
    void OnSaveAs();
    void OnPrint();
    void OnAddTest();
    void OnRename();
    void OnMoveUp() { MoveTest(-1); }
    void OnMoveDown() { MoveTest(+1); }
    void OnPerform() { PerformSelected(); }
    void OnPorts();
    void OnAnalysers();
    void OnPreferences();
    void OnRecoveryFiles();
    void OnHistory();
    void ShowHistory(const QString& search);
    void OnHelp();
    void OnAbout();

    bool filling_ = false;
    std::shared_ptr<QObject> plugInObject_;
    std::shared_ptr<IPlugIn> plugIn_;
    DocumentSession* session_ = nullptr;
    TestSequence* sequence_ = nullptr;

    DocumentHeader* header_ = nullptr;
    QTreeWidget* tests_ = nullptr;
    QComboBox* standards_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    ResultSummary* summary_ = nullptr;
    QAction* undo_ = nullptr;
    QList<QAction*> listActions_;
    QToolBar* toolBar_ = nullptr;
    QList<QAction*> keepTextOnBar_;
    QAction* redo_ = nullptr;
    QWidget* configLock_ = nullptr;
    QList<DockedDialog*> pages_;
    QSplitter* main_ = nullptr;
    QSplitter* body_ = nullptr;
    QLabel* portStatus_ = nullptr;
    QLabel* pathStatus_ = nullptr;
    QLabel* channelStatus_ = nullptr;
    // The report just printed, with Open and Show in folder.
    QWidget* reportStatus_ = nullptr;
    QLabel* reportText_ = nullptr;
    QString reportPath_;
    QTimer channelTick_;
    QMenu* addMenu_ = nullptr;
    QMenu* recentMenu_ = nullptr;
    QList<QAction*> actions_;
    QAction* addAction_ = nullptr;

    // Recovery copies already offered in this window.
    QSet<QString> offered_;
    // Closing asked while a Perform of this window is still open: done once it has returned.
    QTimer closeWhenIdle_;
};

}  // namespace tavra::window
