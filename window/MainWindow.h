#pragma once

#include "DocumentSession.h"
#include "Recovery.h"
#include "RecoveryOffer.h"
#include "SelectedTestView.h"
#include "SequenceList.h"

#include <QMainWindow>
#include <QTimer>

#include <memory>

class QAction;
class QComboBox;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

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

class DockedDialog;
class DocumentHeader;
class ResultSummary;
class WindowActions;
class WindowLayout;
class WindowStatus;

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
    [[nodiscard]] QTabWidget* Tabs() const { return view_->Tabs(); }
    [[nodiscard]] DockedDialog* Page(int index) const { return view_->Page(index); }
    [[nodiscard]] DocumentHeader* Header() const { return header_; }
    [[nodiscard]] QComboBox* Standards() const { return view_->Standards(); }
    [[nodiscard]] std::shared_ptr<ITestElement> Selected() const;
    // An action by its object name ("AddTest", "SaveAs", ...), whatever the language.
    [[nodiscard]] QAction* Action(const QString& objectName) const;
    [[nodiscard]] QString StatusText() const;
    [[nodiscard]] ResultSummary* Summary() const { return view_->Summary(); }
    [[nodiscard]] const std::shared_ptr<IPlugIn>& PlugIn() const { return plugIn_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

public:
    // A new document for a pump of this model: from its template when there is one.
    bool NewForPump(const QString& manufacturer, const QString& model, const QString& templatePath);
    // A new document that tests the pump of the document at `path` again; `from` says where that
    // document came from, and is shown with the news.
    void TestAgain(const QString& path, const QString& from = {});
    void OnSaveAsTemplate();

private:
    void OnUndo() { StepEdits(true); }
    void OnRedo() { StepEdits(false); }
    void StepEdits(bool back);
    void BuildMenus();
    void BuildLayout();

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
    // Enables the actions and names Undo and Redo from the session's state, all in this one place.
    void UpdateActions();
    // Asks about unsaved changes: false when the technician cancels (or saving failed).
    bool MaySetAside();
    // Drops what is shown of the document before the session takes another.
    void LetGoOfDocument();

    void FillTests();
    void FillRow(QTreeWidgetItem* item, const std::shared_ptr<ITestElement>& element);
    void RefreshSelected();
    void ShowSelected();
    // The name of the standard the test is judged against in this session; empty when none.
    [[nodiscard]] QString StandardName(const std::shared_ptr<ITestElement>& element) const;
    void SelectElement(const std::shared_ptr<ITestElement>& element);
    // Judges the element's result again against its standard and says so in the status bar.
    void JudgeAgain(const std::shared_ptr<ITestElement>& element);
    // Asks whether to discard the selected test's result so that its configuration can change.
    void UnlockConfiguration();
    [[nodiscard]] std::shared_ptr<ILimitStandard> StandardOf(
        const std::shared_ptr<ITestElement>& element) const;

    void RestoreHereOrBeside(const recovery::Copy& copy);

    // Menu and key handlers.
    void OnNew();
    void OnOpen();
    void OnNewWindow() { OpenWindow(); }
    void OnNewFromTemplate();
    void OnSave() { Save(); }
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
    void OnHistory() { ShowHistory({}); }
    void ShowHistory(const QString& search);
    void OnHelp();
    void OnAbout();

    bool filling_ = false;
    std::shared_ptr<IPlugIn> plugIn_;
    DocumentSession* session_ = nullptr;
    TestSequence* sequence_ = nullptr;

    DocumentHeader* header_ = nullptr;
    SequenceList* tests_ = nullptr;
    SelectedTestView* view_ = nullptr;

    // Each action made once, and the same one in the menu, the tool bar and the list of tests.
    std::unique_ptr<WindowActions> actions_;
    std::unique_ptr<WindowLayout> layout_;
    std::unique_ptr<WindowStatus> status_;

    // Recovery copies, each offered once in this window.
    RecoveryOffer recovery_;
    // Closing asked while a Perform of this window is still open: done once it has returned.
    QTimer closeWhenIdle_;
};

}  // namespace tavra::window
