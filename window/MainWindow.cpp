/*
 * Runs the main window, which holds one document: it turns menu actions, list events and header
 * edits into calls on the session and the test sequence, then brings the view up to date. The
 * selected test is found by row number, so the list must follow the order of the document's
 * elements. Docked pages edit the document's objects and are unloaded before these are replaced.
 * Calls that replace the document do not ask about unsaved work themselves, NewDocument excepted;
 * callers ask with MaySetAside or use a window that holds nothing.
 */
#include "MainWindow.h"

#include "AnalysersDialog.h"
#include "ChannelStatus.h"
#include "DockedDialog.h"
#include "DocumentFileDialog.h"
#include "DocumentHeader.h"
#include "EditHistory.h"
#include "FittingToolBar.h"
#include "HelpDialog.h"
#include "HistoryDialog.h"
#include "IdentifyDialog.h"
#include "NewDocumentDialog.h"
#include "PlugInLoader.h"
#include "PortsDialog.h"
#include "PreferencesDialog.h"
#include "PrintDialog.h"
#include "Questions.h"
#include "RecentMenu.h"
#include "Recovery.h"
#include "RecoveryFilesDialog.h"
#include "ReportNotice.h"
#include "ResultSummary.h"
#include "SaveCheck.h"
#include "SelectedTestView.h"
#include "SequenceList.h"
#include "StatusLook.h"
#include "Templates.h"
#include "TestSequence.h"
#include "UnwatchedNotice.h"
#include "WindowActions.h"
#include "WindowLayout.h"
#include "WindowStatus.h"
#include "WindowText.h"

#include "Archive.h"

#include "tavra/FileWrite.h"
#include "tavra/Host.h"
#include "tavra/HostDocument.h"
#include "tavra/HostError.h"
#include "tavra/IPlugInTypes.h"
#include "tavra/TestGuide.h"
#include "tavra/TestObjects.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPixmap>
#include <QResizeEvent>
#include <QShortcut>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <functional>

namespace tavra::window {

namespace {

// Shows a message under the application's name and returns the button chosen, for callers that
// asked a question.
int Ask(const QString& text, int style) {
    return host().messages().show(text, QStringLiteral("tavra"), style);
}

// A document as `read` makes it from a file; null, and the reason said, when it cannot be read.
std::unique_ptr<HostDocument> ReadOrSay(const std::function<std::unique_ptr<HostDocument>()>& read) {
    try {
        return read();
    } catch (const std::exception& e) {
        Ask(Tr("W2306::The document cannot be opened:\n%%1", {ErrorText(e)}), mb::OkOnly | mb::Critical);
        return nullptr;
    }
}

}  // namespace

// The order matters: the sequence is made from the session and the plug-in, the menus need the
// list that BuildLayout makes, and ShowDocument writes to the header, the list, the status and the
// actions.
MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("MainWindow"));
    TellWhenTestsEndUnwatched();
    session_ = new DocumentSession(this);
    plugIn_ = LoadPlugIn();
    sequence_ = new TestSequence(*session_, plugIn_, this);
    BuildLayout();
    BuildMenus();
    layout_->Restore();
    connect(session_, &DocumentSession::StateChanged, this, [this] {
        UpdateTitle();
        UpdateStatus();
    });
    connect(session_, &DocumentSession::Notice, this,
            [this](const QString& text) { statusBar()->showMessage(text, 10000); });
    connect(session_, &DocumentSession::ArchiveSaidLater, this, [](const QString& message, bool failed) {
        Ask(message, mb::OkOnly | (failed ? mb::Exclamation : mb::Information));
    });
    // The test guide changes the element's result: the detail view of the old one goes first.
    connect(sequence_, &TestSequence::AboutToPerform, this, [this] {
        view_->Unload();
        // No edit is undone under a running test.
        QTimer::singleShot(0, this, &MainWindow::UpdateActions);
    });
    // ShowPerformed fills the view again, which AboutToPerform had emptied. The actions are
    // updated twice: now for the new result, and from the event loop for undo and redo, which
    // depend on Busy.
    connect(sequence_, &TestSequence::Performed, this, [this](const std::shared_ptr<ITestElement>& element) {
        ShowPerformed(element);
        UpdateActions();
        // The sequence counts the test as running until its Perform has returned.
        QTimer::singleShot(0, this, &MainWindow::UpdateActions);
    });
    connect(sequence_, &TestSequence::AllStopped, this, [this](const std::shared_ptr<ITestElement>& element) {
        // The name is taken at once and kept by value, since the message may be shown later than
        // this signal.
        TestGuideService::WhenSafe(this, [name = element->Info()->Name()] { SayPerformAllStopped(name); });
    });
    connect(sequence_, &TestSequence::StillFinishing, this,
            [](const std::shared_ptr<ITestElement>& element) { SayStillFinishing(element->Info()->Name()); });
    // Started by closeEvent when a close has to wait for a test. It is stopped before close() is
    // called, because that may ask about unsaved work, and a running timer would ask again after a
    // Cancel.
    connect(&closeWhenIdle_, &QTimer::timeout, this, [this] {
        if (sequence_->Busy()) return;
        closeWhenIdle_.stop();
        close();
    });
    ShowDocument();
}

// The docked pages work on objects of the document. Child widgets are deleted only after this body
// has run, so the pages are taken down here while the document is still there.
MainWindow::~MainWindow() {
    view_->Unload();
}

QAction* MainWindow::Action(const QString& objectName) const {
    // Only the window's own actions are searched, so one with the same name inside a docked page
    // is not returned. The result is null when there is none.
    return findChild<QAction*>(objectName, Qt::FindDirectChildrenOnly);
}

void MainWindow::BuildLayout() {
    header_ = new DocumentHeader(this);
    connect(header_, &DocumentHeader::HistoryRequested, this, [this](const QString& search) {
        TestGuideService::WhenSafe(this, [this, search] { ShowHistory(search); });
    });
    connect(header_, &DocumentHeader::Edited, this, [this](QObject* field) {
        // Typing into one field is one edit to undo.
        session_->Edited(Tr("W2646::Edit the document's header"), {}, field);
        UpdateTitle();
    });

    auto* left = new QWidget(this);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(6, 0, 0, 6);
    auto* testsLabel = new QLabel(Tr("W2200::Te&sts"), left);
    tests_ = new SequenceList(left);
    tests_->setAccessibleName(Plain(testsLabel->text()));
    testsLabel->setBuddy(tests_);
    leftLayout->addWidget(testsLabel);
    leftLayout->addWidget(tests_);
    connect(tests_, &QTreeWidget::currentItemChanged, this, [this] {
        // While the list is being filled its current item changes several times. FillTests shows
        // the selection once at its end instead.
        if (!filling_) ShowSelected();
    });
    connect(tests_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        // Qt reports cells written by the program in the same way as a name typed by the user.
        // Without filling_, a refresh of the row would count as a rename; RefreshSelected below
        // writes the row again and relies on this too.
        if (filling_ || column != SequenceList::NameColumn) return;
        const auto element = Selected();
        // Selected() goes by the current row, so a change to another item must not rename the
        // selected test.
        if (!element || tests_->currentItem() != item) return;
        sequence_->Rename(element, item->text(SequenceList::NameColumn));
        RefreshSelected();
    });
    // Enter on a row performs it (while renaming, the editor takes Enter itself).
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        // The shortcut is limited to the list itself: Enter in the header or on a docked page does
        // not start a test. Return and the keypad's Enter are different keys in Qt, hence two
        // shortcuts.
        auto* shortcut = new QShortcut(key, tests_, nullptr, nullptr, Qt::WidgetShortcut);
        connect(shortcut, &QShortcut::activated, this,
                [this] { TestGuideService::WhenSafe(this, [this] { PerformSelected(); }); });
    }

    view_ = new SelectedTestView(this);
    connect(view_, &SelectedTestView::StandardChosen, this, [this](const QString& name) {
        const auto element = Selected();
        if (!element) return;
        // The standard is chosen first because JudgeAgain judges against it; the edit is reported
        // once the choice and the new verdict are both in place.
        session_->ChooseStandard(element, name);
        JudgeAgain(element);
        session_->Edited(Tr("W2650::Choose the limit standard"), element);
        RefreshSelected();
    });
    connect(view_, &SelectedTestView::UnlockRequested, this, &MainWindow::UnlockConfiguration);
    // Edits made on the docked pages arrive here with the number of their tab. The tab decides the
    // name of the undo step, and edits on the limits tab alone lead to a new verdict.
    connect(view_, &SelectedTestView::Changed, this, [this](int tab, QWidget* focus) {
        view_->FillStandards(Selected(), StandardName(Selected()));
        // Limits edited after a result: the result is judged again at once.
        if (tab == SelectedTestView::LimitsTab) JudgeAgain(Selected());
        session_->Edited(tab == SelectedTestView::ConfigurationTab ? Tr("W2647::Change the configuration")
                         : tab == SelectedTestView::LimitsTab      ? Tr("W2648::Change the limits")
                                                                   : Tr("W2649::Choose the graphs to print"),
                         Selected(), focus);
        RefreshSelected();
    });

    layout_ = std::make_unique<WindowLayout>(this, header_, left, view_);

    status_ = std::make_unique<WindowStatus>(statusBar());
}

// Creates the actions and connects them to their methods through a table. It runs after
// BuildLayout because the list is handed to WindowActions, and UpdateActions at the end sets the
// first state.
void MainWindow::BuildMenus() {
    actions_ = std::make_unique<WindowActions>(
        this, plugIn_, [this](int testID) { AddTest(testID); }, tests_);
    const WindowActions& a = *actions_;
    const std::pair<QAction*, void (MainWindow::*)()> handlers[] = {
        {a.newDocument, &MainWindow::OnNew},
        {a.newFromTemplate, &MainWindow::OnNewFromTemplate},
        {a.open, &MainWindow::OnOpen},
        {a.save, &MainWindow::OnSave},
        {a.saveAs, &MainWindow::OnSaveAs},
        {a.saveAsTemplate, &MainWindow::OnSaveAsTemplate},
        {a.print, &MainWindow::OnPrint},
        {a.newWindow, &MainWindow::OnNewWindow},
        {a.undo, &MainWindow::OnUndo},
        {a.redo, &MainWindow::OnRedo},
        {a.addTest, &MainWindow::OnAddTest},
        {a.duplicate, &MainWindow::DuplicateTest},
        {a.remove, &MainWindow::RemoveTest},
        {a.moveUp, &MainWindow::OnMoveUp},
        {a.moveDown, &MainWindow::OnMoveDown},
        {a.rename, &MainWindow::OnRename},
        {a.perform, &MainWindow::OnPerform},
        {a.performAll, &MainWindow::PerformAll},
        {a.ports, &MainWindow::OnPorts},
        {a.analysers, &MainWindow::OnAnalysers},
        {a.preferences, &MainWindow::OnPreferences},
        {a.recoveryFiles, &MainWindow::OnRecoveryFiles},
        {a.history, &MainWindow::OnHistory},
        {a.help, &MainWindow::OnHelp},
        {a.about, &MainWindow::OnAbout},
    };
    for (const auto& [action, slot] : handlers) {
        // The loop's names are structured bindings, which a lambda cannot capture directly before
        // C++20; the copies in the capture list stand in for them. Actions that open a modal
        // window go through WhenSafe, the others run at once.
        connect(action, &QAction::triggered, this, [this, action = action, slot = slot] {
            if (WindowActions::OpensModalWindow(action))
                TestGuideService::WhenSafe(this, [this, slot] { (this->*slot)(); });
            else
                (this->*slot)();
        });
    }
    connect(a.closeWindow, &QAction::triggered, this, &QWidget::close);
    // Every window is asked in turn; one that keeps its document keeps the application running.
    connect(a.quit, &QAction::triggered, this, [] { QApplication::closeAllWindows(); });
    connect(a.recent, &RecentMenu::OpenRequested, this,
            [this](const QString& path) { OpenHereOrBeside(path); });
    // Undo and redo show the name of the next step, so the actions follow each change of the
    // history as well as a replaced document.
    connect(&session_->Edits(), &EditHistory::Changed, this, &MainWindow::UpdateActions);
    connect(session_, &DocumentSession::DocumentReplaced, this, &MainWindow::UpdateActions);
    UpdateActions();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // A resize can arrive before BuildMenus has made the tool bar, so actions_ is tested first.
    if (actions_) actions_->toolBar->Fit(width());
}

void MainWindow::LetGoOfDocument() {
    // The docked dialogs edit objects of the old document: they go first.
    view_->Unload();
    status_->Report()->hide();  // the report printed was the old document's
}

// Replaces the document without asking. The old one's pages go first, then the session takes the
// new one, and only then is the window filled from it. An empty path makes the document untitled,
// so Save asks where to write.
void MainWindow::SetDocument(std::unique_ptr<HostDocument> document, const QString& path, bool modified) {
    LetGoOfDocument();
    session_->Reset(std::move(document), path, modified);
    ShowDocument();
}

void MainWindow::ShowDocument() {
    // Its tests' guides are modal to this window only.
    if (Document()) Document()->Setup()->SetOwnerWindow(this);
    header_->Show(Document());
    FillTests();
    UpdateTitle();
    UpdateStatus();
    UpdateActions();
}

// ---- recovery --------------------------------------------------------------------------------

bool MainWindow::Restore(const recovery::Copy& copy) {
    view_->Unload();
    QString error, aside;
    if (!session_->Restore(copy, &error, &aside)) {
        // A failure without an error text is passed over without a message; the caller still gets
        // false.
        if (!error.isEmpty()) RecoveryOffer::SayUnreadable(copy.file, error, aside);
        ShowDocument();
        return false;
    }
    // A test that was under way when the copy was made may have to be settled. That changes the
    // document, so it is marked as modified.
    if (RecoveryOffer::SettleInterruptedRun(*Document(), copy)) MarkModified();
    ShowDocument();
    return true;
}

void MainWindow::OfferRecovery(const QString& onlyFor) {
    recovery_.Offer(onlyFor, [this](const recovery::Copy& copy) { RestoreHereOrBeside(copy); });
}

void MainWindow::ShowHistory(const QString& search) {
    // Both connections are direct and run while the dialog emits. TestAgain depends on this: the
    // file it is given lies in a scratch folder that the dialog deletes right afterwards.
    HistoryDialog dialog(search, this);
    connect(&dialog, &HistoryDialog::OpenRequested, this,
            [this](const QString& path) { OpenHereOrBeside(path); });
    connect(&dialog, &HistoryDialog::AgainRequested, this,
            [this](const QString& path, const QString& from) { TestAgain(path, from); });
    dialog.exec();
}

void MainWindow::OnRecoveryFiles() {
    RecoveryFilesDialog dialog(this);
    connect(&dialog, &RecoveryFilesDialog::RestoreRequested, this, &MainWindow::RestoreHereOrBeside);
    dialog.exec();
}

void MainWindow::RestoreHereOrBeside(const recovery::Copy& copy) {
    // The document the copy was made of, shown unchanged here: the copy replaces the stale file, so
    // that a save here never writes over what was recovered.
    const bool sameDocument =
        !copy.documentPath.isEmpty() && copy.documentPath == Path() && !IsModified() && !session_->Running();
    // The copy comes here when the window holds nothing, or shows the very file the copy belongs
    // to, unmodified and with no test running. With unsaved edits in that file the copy opens in a
    // second window, and the edits stay.
    if (session_->HoldsNothing() || sameDocument) {
        Restore(copy);
        return;
    }
    // One document per window: a copy that does not go here gets a window of its own.
    MainWindow* other = OpenWindow();
    if (!other->Restore(copy)) other->close();
}

void MainWindow::UpdateTitle() {
    setWindowTitle(WindowStatus::Title(Document(), Path(), IsModified()));
}

QString MainWindow::StatusText() const {
    return status_->Text();
}

void MainWindow::UpdateStatus() {
    status_->Show(Path());
}

// Undo and redo take the same path, with back telling them apart. Busy and the availability of a
// step are tested here as well as in UpdateActions, so a call cannot slip through while the
// actions are not yet up to date.
void MainWindow::StepEdits(bool back) {
    EditHistory& edits = session_->Edits();
    if (sequence_->Busy() || !(back ? edits.CanUndo() : edits.CanRedo())) return;
    // A measured result is never taken out of the document without asking.
    const QStringList lost = back ? edits.ResultsLostByUndo() : edits.ResultsLostByRedo();
    if (!lost.isEmpty() && !MayTakeOutResults(back ? edits.UndoText() : edits.RedoText(), lost)) return;
    // Built before the step is taken: afterwards UndoText and RedoText name the neighbouring steps
    // and no longer this one.
    const QString said =
        back ? Tr("W2656::Undone: %%1", {edits.UndoText()}) : Tr("W2657::Redone: %%1", {edits.RedoText()});
    view_->Unload();
    const std::optional<QString> done = back ? session_->Undo() : session_->Redo();
    // No value means that nothing was changed, and the step's name can still be read from the
    // history. The view was unloaded above, so ShowSelected puts it back before the message
    // appears.
    if (!done) {
        ShowSelected();
        Ask(Tr("W2662::\"%%1\" could not be done: a test of it cannot be read back. The document is as it "
               "was.",
               {back ? edits.UndoText() : edits.RedoText()}),
            mb::OkOnly | mb::Exclamation);
        return;
    }
    // The ID of the test that the step concerned, or empty if it concerned none. The test is
    // looked up by ID among the present elements and selected, so that the technician sees what
    // changed.
    const QString touched = *done;
    header_->Show(Document());
    std::shared_ptr<ITestElement> select;
    for (const auto& element : Document()->Elements())
        if (!touched.isEmpty() && element->ID() == touched) select = element;
    FillTests();
    if (select)
        SelectElement(select);
    else
        ShowSelected();
    UpdateTitle();
    UpdateActions();
    statusBar()->showMessage(said, 5000);
}

void MainWindow::UpdateActions() {
    if (!actions_) return;  // still being built
    const WindowActions& a = *actions_;
    const bool selected = Selected() != nullptr;
    const int row = tests_->CurrentRow();
    const int rows = tests_->topLevelItemCount();
    a.addTest->setEnabled(plugIn_ != nullptr);
    a.preferences->setEnabled(plugIn_ != nullptr);
    for (QAction* action : {a.duplicate, a.remove, a.rename, a.perform, a.help})
        action->setEnabled(selected);
    // A test at either end of the list cannot move beyond it: with three tests, row 0 cannot go up
    // and row 2 cannot go down.
    a.moveUp->setEnabled(selected && row > 0);
    a.moveDown->setEnabled(selected && row + 1 < rows);
    a.performAll->setEnabled(rows > 0);
    // No edit is undone or redone under a running test.
    EditHistory& edits = session_->Edits();
    const bool idle = !sequence_->Busy();
    a.undo->setEnabled(idle && edits.CanUndo());
    a.redo->setEnabled(idle && edits.CanRedo());
    a.undo->setText(edits.CanUndo() ? Tr("W2653::&Undo: %%1", {edits.UndoText()}) : Tr("W2651::&Undo"));
    a.redo->setText(edits.CanRedo() ? Tr("W2654::&Redo: %%1", {edits.RedoText()}) : Tr("W2652::&Redo"));
}

// ---- the sequence of tests ------------------------------------------------------------------

std::shared_ptr<ITestElement> MainWindow::Selected() const {
    QTreeWidgetItem* item = tests_->currentItem();
    if (!item || !Document()) return nullptr;
    const int row = tests_->indexOfTopLevelItem(item);
    const auto elements = Document()->Elements();
    return row >= 0 && row < elements.size() ? elements.at(row) : nullptr;
}

std::shared_ptr<ILimitStandard> MainWindow::StandardOf(const std::shared_ptr<ITestElement>& element) const {
    return session_->StandardOf(element);
}

QString MainWindow::StandardName(const std::shared_ptr<ITestElement>& element) const {
    QString name;
    // Errors thrown on the way to the standard's name are swallowed. A test without a standard, or
    // whose standard fails, gets an empty name, which JudgeAgain shows as "(none)".
    IgnoreErrors([&] {
        if (const auto s = element ? StandardOf(element) : nullptr) name = s->Name();
    });
    return name;
}

void MainWindow::FillRow(QTreeWidgetItem* item, const std::shared_ptr<ITestElement>& element) {
    // The former value is put back instead of false. FillTests calls this in its loop with
    // filling_ already set, and clearing it here would let the rest of the filling count as the
    // user's selections and renames.
    const bool was = std::exchange(filling_, true);
    tests_->FillRow(item, element, StandardName(element), plugIn_);
    filling_ = was;
}

void MainWindow::FillTests() {
    // Read before the list is cleared, but against the elements as they are now. If B was removed
    // from A, B, C, row 1 already means C, and C is kept selected. If the last test was removed,
    // nothing matches and the first row is taken.
    const auto keep = Selected();
    filling_ = true;
    tests_->clear();
    QTreeWidgetItem* current = nullptr;
    for (const auto& element : Document()->Elements()) {
        auto* item = new QTreeWidgetItem(tests_);
        FillRow(item, element);
        if (element == keep) current = item;
    }
    if (!current && tests_->topLevelItemCount() > 0) current = tests_->topLevelItem(0);
    tests_->setCurrentItem(current);
    filling_ = false;
    // The current item was set while filling_ was on and its signal was ignored, so the selection
    // is shown here, once.
    ShowSelected();
}

// Updates the row, the summary and the actions but does not load the docked pages again, unlike
// ShowSelected. It is meant for edits made in place, where the technician goes on working in the
// same field.
void MainWindow::RefreshSelected() {
    if (QTreeWidgetItem* item = tests_->currentItem(); item && Selected()) FillRow(item, Selected());
    Summary()->Show(Selected(), ChannelStatus::AnalyserText(Document(), Selected()));
    UpdateActions();
}

void MainWindow::SelectElement(const std::shared_ptr<ITestElement>& element) {
    const int row = sequence_->IndexOf(element);
    // Refilling shows some selection already. If the wanted row is a different one, setCurrentItem
    // sends the change signal and ShowSelected follows; if it is the same one, no signal comes and
    // none is needed.
    FillTests();
    if (row >= 0 && row < tests_->topLevelItemCount()) tests_->setCurrentItem(tests_->topLevelItem(row));
}

void MainWindow::ShowSelected() {
    const auto element = Selected();
    view_->Show(element, StandardName(element), ChannelStatus::AnalyserText(Document(), element));
    UpdateActions();
}

bool MainWindow::AddTest(int testID) {
    if (!plugIn_ || !Document()) return false;
    // A new test goes directly below the selected one: with row 0 selected it is inserted at 1.
    // Without a selection it goes to the end.
    const int row = tests_->currentItem() ? tests_->indexOfTopLevelItem(tests_->currentItem()) + 1
                                          : tests_->topLevelItemCount();
    std::shared_ptr<ITestElement> element;
    try {
        element = sequence_->Add(testID, row);
    } catch (const std::exception& e) {
        ReportError(e, QStringLiteral("MainWindow"));
        Ask(Tr("W2303::The test could not be created: %%1", {ErrorText(e)}), mb::OkOnly | mb::Critical);
        return false;
    }
    // The sequence may also return no test without an exception; that ends here without a message.
    if (!element) return false;
    SelectElement(element);
    tests_->setFocus();
    return true;
}

void MainWindow::OnAddTest() {
    // From the keyboard (Insert), the list of kinds opens at the selected row.
    QRect at = tests_->currentItem() ? tests_->visualItemRect(tests_->currentItem()) : QRect();
    // visualItemRect is relative to the viewport, so the viewport does the conversion to the
    // screen. Without a valid rectangle the menu opens at the list's upper left corner.
    const QPoint where = tests_->viewport()->mapToGlobal(at.isValid() ? at.bottomLeft() : QPoint(0, 0));
    actions_->addMenu->popup(where);
}

void MainWindow::DuplicateTest() {
    if (const auto copy = sequence_->Duplicate(Selected())) SelectElement(copy);
}

void MainWindow::RemoveTest() {
    const auto element = Selected();
    if (!element) return;
    if (!MayRemove(element)) return;
    // The row has to be noted before FillTests, which chooses a selection of its own.
    const int row = tests_->indexOfTopLevelItem(tests_->currentItem());
    view_->Unload();
    sequence_->Remove(element);
    FillTests();
    // The test that moved up into the gap is selected, or the new last one. After removing row 2
    // of three tests, two remain and min(2, 1) selects row 1.
    if (tests_->topLevelItemCount() > 0)
        tests_->setCurrentItem(tests_->topLevelItem(std::min(row, tests_->topLevelItemCount() - 1)));
}

void MainWindow::MoveTest(int step) {
    const auto element = Selected();
    // The element and not the row is selected afterwards, so the selection travels with the test.
    // A refused move changes nothing.
    if (sequence_->Move(element, step)) SelectElement(element);
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    QWidget* focus = QApplication::focusWidget();
    // Qt passes a key on to the window when the focused widget did not use it, so a text field
    // keeps the keys it needs for itself. A key left over elsewhere in the window is tried as one
    // of the list's keys; with the focus in the list it takes the normal way.
    if (focus != tests_ && isAncestorOf(focus) && actions_->TriggerListKey(event, focus)) return;
    QMainWindow::keyPressEvent(event);
}

void MainWindow::OnRename() {
    if (QTreeWidgetItem* item = tests_->currentItem()) {
        tests_->setFocus();
        tests_->editItem(item, SequenceList::NameColumn);
    }
}

// Judges an existing result against the limits as they are now; a test without a result is left
// alone. The message is put together after the judgement, so it names the new verdict, and its
// wording tells whether the verdict changed.
void MainWindow::JudgeAgain(const std::shared_ptr<ITestElement>& element) {
    if (!element || !element->Result()) return;
    const bool changed = sequence_->JudgeAgain(element);
    const QString standard = StandardName(element);
    const QStringList args = {element->Info()->Name(), standard.isEmpty() ? Tr("W2216::(none)") : standard,
                              LookOf(element).text};
    statusBar()->showMessage(changed ? Tr("W2231::\"%%1\" judged again against \"%%2\": now %%3", args)
                                     : Tr("W2230::\"%%1\" judged again against \"%%2\": %%3", args),
                             15000);
}

// A measured configuration is opened for editing by going on with a version of the test that has
// no result. The technician must first agree to lose the result.
void MainWindow::UnlockConfiguration() {
    const auto element = Selected();
    if (!element || !element->Result()) return;
    if (!MayDiscardResult(element)) return;
    view_->Unload();
    const auto copy = sequence_->WithoutResult(element);
    // If no copy came back, the old test is selected again; this also refills the view that was
    // unloaded above.
    SelectElement(copy ? copy : element);
    Tabs()->setCurrentIndex(SelectedTestView::ConfigurationTab);
}

// ---- performing -----------------------------------------------------------------------------

int MainWindow::PerformSelected() {
    const auto element = Selected();
    if (!element) return -1;
    if (!sequence_->Inside(element) && !MayPerformAgain(element)) return -1;
    if (!sequence_->Inside(element) && !IdentifyBeforeFirstTest()) return -1;
    return sequence_->Perform(element);
}

void MainWindow::PerformAll() {
    // The tests are looked at first, so nobody is asked to identify the pump when there is nothing
    // to perform.
    if (!AnythingToPerform(sequence_->Tests()) || !IdentifyBeforeFirstTest()) return;
    // The callback selects each test as its turn comes, so the list and the view follow the run.
    sequence_->PerformAll([this](const std::shared_ptr<ITestElement>& next) { SelectElement(next); });
}

// Returns true when testing may go on: nothing is missing from the document, a test already has a
// result, nobody can answer, or the dialog was accepted. Only a cancelled dialog gives false, and
// the callers then start no test.
bool MainWindow::IdentifyBeforeFirstTest() {
    HostDocument* document = Document();
    if (!document || document->Unidentified().isEmpty()) return true;
    const auto tests = sequence_->Tests();
    if (std::any_of(tests.begin(), tests.end(), [](const auto& e) { return e->Result() != nullptr; }))
        return true;
    // Nobody there to answer (a scripted run): the certificate says what it lacks instead.
    if (host().messages().mode() != InteractionMode::Gui && !host().dialogs().interactive()) return true;
    IdentifyDialog dialog(document->device.serialNo, document->device.assetNo, document->technician, this);
    if (dialog.exec() != QDialog::Accepted) return false;
    // The values are entered through the header's fields, which are looked up by their visible
    // captions without the "&". The three captions here must therefore stay the same as those in
    // the header.
    header_->Enter({{header_->Field(Plain(Tr("W2106::Pump serial &number:"))), dialog.Serial()},
                    {header_->Field(Plain(Tr("W2107::Pump asset num&ber:"))), dialog.Asset()},
                    {header_->Field(Plain(Tr("W2102::Te&chnician:"))), dialog.Technician()}});
    return true;
}

void MainWindow::ShowPerformed(const std::shared_ptr<ITestElement>& element) {
    // Back to this window, unless another window's test guide is in front now.
    if (!QApplication::activeModalWidget()) activateWindow();
    // The selected test is shown again in full because its pages were unloaded before it ran. For
    // another test its row is enough; if the test is no longer in the list there is no item and
    // the step is skipped.
    if (element == Selected()) {
        SelectElement(element);
    } else if (QTreeWidgetItem* item = tests_->topLevelItem(sequence_->IndexOf(element))) {
        FillRow(item, element);
    }
    header_->RefreshAnalysers();
    UpdateStatus();
}

// ---- documents ------------------------------------------------------------------------------

bool MainWindow::MaySetAside() {
    if (!IsModified()) return true;
    const QString name = Path().isEmpty() ? Tr("W2300::Untitled") : QFileInfo(Path()).fileName();
    switch (AskToSetAside(name)) {
        case SetAside::Save:
            return Save();
        case SetAside::Discard:
            return true;
        case SetAside::Cancel:
            break;
    }
    return false;
}

// Replaces what the window shows without asking, so callers make sure that it holds nothing worth
// keeping. A path with no file behind it starts a new document under that name and still counts as
// a success.
bool MainWindow::OpenDocument(const QString& path) {
    if (path.isEmpty()) return false;
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (!QFileInfo::exists(absolute)) {
        // A new document that Save writes there without asking.
        LetGoOfDocument();
        session_->StartNew(absolute);
        ShowDocument();
        return true;
    }
    auto document = ReadOrSay([&] { return DocumentSession::Read(absolute); });
    if (!document) return false;
    SetDocument(std::move(document), absolute, false);
    RecentMenu::Add(absolute);
    RememberFolder(absolute);
    SayUnknownTests(Document()->UnknownCount());
    // Work on this document that a crash left unsaved is offered here, before anything is changed.
    OfferRecovery(absolute);
    return true;
}

bool MainWindow::NewDocument() {
    if (!MaySetAside()) return false;
    LetGoOfDocument();
    session_->StartNew();
    ShowDocument();
    return true;
}

// The document gets no path, so the first Save asks for a file and does not write over the
// template. Unsaved work has to be dealt with by the caller.
bool MainWindow::NewFromTemplate(const QString& path, bool remember) {
    auto document = ReadOrSay([&] { return DocumentSession::FromTemplate(path); });
    if (!document) return false;
    SetDocument(std::move(document), {}, false);
    if (remember) RememberFolder(path);
    return true;
}

bool MainWindow::Save() {
    if (Path().isEmpty()) {
        const QString path = ChooseFileToSave(ProposedFile(Document(), QStringLiteral(".xml")), this);
        return !path.isEmpty() && SaveAs(path);
    }
    return SaveAs(Path());
}

bool MainWindow::SaveAs(const QString& path) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // The check learns whether another window shows the target, and whether the file was changed
    // on disk. The second matters only when saving to the document's own path, as elsewhere that
    // file is not the one this document came from.
    switch (CheckSave(absolute, Showing(absolute, this), absolute == Path() && session_->ChangedOnDisk())) {
        case SaveCheck::Go:
            break;
        case SaveCheck::Refused:
            return false;
        case SaveCheck::Reload:
            if (auto document = ReadOrSay([&] { return DocumentSession::Read(absolute); }))
                SetDocument(std::move(document), absolute, false);
            // The result is false although the reload may have worked, since nothing was saved.
            // MaySetAside then keeps the window from being closed or its document from being
            // replaced.
            return false;
        case SaveCheck::SaveElsewhere: {
            const QString other = ChooseFileToSave(absolute, this);
            // The other path goes through the same checks from the start; giving up in the file
            // dialog counts as not saved.
            return !other.isEmpty() && SaveAs(other);
        }
    }
    QString error, archiveMessage;
    bool archiveFailed = false;
    // Trouble with the archive does not fail the save: the file is written, the result is true,
    // and SaySaved reports what the archive said.
    if (!session_->SaveTo(path, &error, &archiveMessage, &archiveFailed)) {
        Ask(Tr("W2308::The document could not be saved:\n%%1", {error}), mb::OkOnly | mb::Critical);
        return false;
    }
    RecentMenu::Add(Path());
    RememberFolder(Path());
    SaySaved(archiveMessage, archiveFailed);
    return true;
}

bool MainWindow::PrintToPdf(const QString& path, bool graphs) {
    QStringList problems;
    QString error;
    if (!session_->PrintToPdf(path, graphs, &problems, &error)) {
        Ask(Tr("W2309::The report could not be written:\n%%1", {error}), mb::OkOnly | mb::Critical);
        return false;
    }
    // At this point the report has been written. Problems are told to the technician, but the
    // result stays true.
    SayReportIncomplete(problems);
    return true;
}

void MainWindow::OnNew() {
    TestGuideService::WhenSafe(this, [this] {
        NewDocumentDialog dialog(this);
        // Unsaved work is asked about only after the dialog was accepted, so that cancelling it
        // costs no further question.
        if (dialog.exec() != QDialog::Accepted || !MaySetAside()) return;
        NewForPump(dialog.Manufacturer(), dialog.Model(), dialog.TemplatePath());
    });
}

// Starts a document for the given pump from a template, or an empty one without it. It does not
// ask about the document it replaces; OnNew has done so.
bool MainWindow::NewForPump(const QString& manufacturer, const QString& model, const QString& templatePath) {
    if (!templatePath.isEmpty()) {
        // The documents are kept elsewhere than the templates: the next Save as does not go there.
        if (!NewFromTemplate(templatePath, false)) return false;
    } else {
        LetGoOfDocument();
        session_->StartNew();
        ShowDocument();
    }
    Document()->device.manufacturer = manufacturer;
    Document()->device.model = model;
    // The header was filled before the maker and the model were known, so it is shown again. The
    // history is reset after that, which keeps this preparation from being an edit to undo.
    header_->Show(Document());
    session_->Edits().Reset(true);
    return true;
}

void MainWindow::OnSaveAsTemplate() {
    const QString manufacturer = Document()->device.manufacturer.trimmed();
    const QString model = Document()->device.model.trimmed();
    // The question comes only if the maker and the model are both filled in and a template for
    // them exists. Otherwise Store is called directly.
    if (!manufacturer.isEmpty() && !model.isEmpty() && templates::Find(manufacturer, model) &&
        !MayReplaceTemplate(manufacturer, model))
        return;
    QString path, error;
    if (!templates::Store(*Document(), &path, &error)) {
        Ask(Tr("W2632::The template could not be kept: %%1", {error}), mb::OkOnly | mb::Exclamation);
        return;
    }
    statusBar()->showMessage(Tr("W2633::Template for %%1 %%2 kept in %%3", {manufacturer, model, path}),
                             8000);
}

void MainWindow::TestAgain(const QString& path, const QString& from) {
    // The same pump and tests, a document of its own.
    auto document = ReadOrSay([&] { return DocumentSession::FromTemplate(path, true); });
    if (!document) return;
    MainWindow* target = session_->HoldsNothing() ? this : OpenWindow();
    // Without a path and marked as modified, so that closing the window asks whether to save the
    // new document.
    target->SetDocument(std::move(document), {}, true);
    const QString text = Tr("W2634::A new document for the same pump: its tests are to be performed.");
    target->statusBar()->showMessage(from.isEmpty() ? text : text + QLatin1Char(' ') + from, 8000);
}

void MainWindow::OnOpen() {
    const QString path = ChooseDocumentFile(QStringLiteral("Open"), Tr("W2322::Open a test document"),
                                            LastFolder(), false, this);
    if (!path.isEmpty()) OpenHereOrBeside(path);
}

MainWindow* MainWindow::OpenWindow() {
    auto* other = new MainWindow;
    // The window deletes itself when it is closed. Callers that close it after a failed open or
    // restore must not use the pointer afterwards.
    other->setAttribute(Qt::WA_DeleteOnClose);
    // Beside this one, not on top of it: two pumps are watched at once.
    other->move(pos() + QPoint(40, 40));
    other->show();
    return other;
}

// Finds the window that shows a file. Paths are compared as text, so callers pass the absolute
// form. Untitled documents never match, and a window that is about to save leaves itself out
// through except.
MainWindow* MainWindow::Showing(const QString& absolutePath, const MainWindow* except) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* window = qobject_cast<MainWindow*>(w);
        if (window && window != except && !window->Path().isEmpty() && window->Path() == absolutePath)
            return window;
    }
    return nullptr;
}

// Returns the window that shows the document in the end, or null if it could not be opened. A
// window opened just for it is closed again in that case.
MainWindow* MainWindow::OpenHereOrBeside(const QString& path) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // Shown in a window already: that window comes to the front.
    if (MainWindow* window = Showing(absolute)) {
        window->show();
        window->raise();
        window->activateWindow();
        return window;
    }
    // One pump's document per window: this one holds one already, so another window opens.
    if (session_->HoldsNothing()) return OpenDocument(absolute) ? this : nullptr;
    MainWindow* other = OpenWindow();
    if (other->OpenDocument(absolute)) return other;
    other->close();
    return nullptr;
}

void MainWindow::OnNewFromTemplate() {
    // Asked first here, as NewFromTemplate replaces the document without a question of its own.
    if (!MaySetAside()) return;
    const QString path = ChooseDocumentFile(
        QStringLiteral("Template"), Tr("W2323::New document from a template"), LastFolder(), false, this);
    if (!path.isEmpty()) NewFromTemplate(path);
}

void MainWindow::OnSaveAs() {
    const QString path =
        ChooseFileToSave(Path().isEmpty() ? ProposedFile(Document(), QStringLiteral(".xml")) : Path(), this);
    if (!path.isEmpty()) SaveAs(path);
}

void MainWindow::OnPrint() {
    const QFileInfo document(Path());
    // The report is proposed beside the document: /docs/pump.7.xml gives /docs/pump.7.pdf, since
    // completeBaseName cuts off only the last ending. An untitled document gets a proposed name
    // instead.
    PrintDialog dialog(Path().isEmpty() ? ProposedFile(Document(), QStringLiteral(".pdf"))
                                        : document.path() + QLatin1Char('/') + document.completeBaseName() +
                                              QStringLiteral(".pdf"),
                       this);
    if (dialog.exec() != QDialog::Accepted) return;
    const QString pdf = QFileInfo(dialog.Path()).absoluteFilePath();
    if (!PrintToPdf(pdf, dialog.IncludeGraphs())) return;
    // Where it went, and the way to it: opened only when the technician asks.
    status_->Report()->Show(pdf);
}

// ---- tools and help -------------------------------------------------------------------------

void MainWindow::OnPorts() {
    PortsDialog dialog(this);
    if (dialog.exec() == QDialog::Accepted) UpdateStatus();
}

void MainWindow::OnAnalysers() {
    AnalysersDialog dialog(this);
    dialog.exec();
}

void MainWindow::OnPreferences() {
    if (!plugIn_) return;
    std::shared_ptr<ISetup> setup;
    // The plug-in's errors are swallowed, so setup stays null after one, and no dialog opens.
    IgnoreErrors([&] { setup = plugIn_->Setup(); });
    if (!setup) return;
    PreferencesDialog dialog(setup, this);
    dialog.exec();
}

void MainWindow::OnHelp() {
    const auto element = Selected();
    if (!element) return;
    HelpDialog dialog(element, this);
    // The dialog has to be built to learn whether there is a page; it is shown only if one was
    // found.
    if (!dialog.Found()) {
        Ask(Tr("W2314::There is no help for this test."), mb::OkOnly | mb::Information);
        return;
    }
    dialog.exec();
}

void MainWindow::OnAbout() {
    QString plugIn = Tr("W2317::(not loaded)");
    // "(not loaded)" stays in the text when there is no plug-in or when asking it for its name or
    // version throws.
    IgnoreErrors([&] {
        if (plugIn_) plugIn = QStringLiteral("%1 %2").arg(plugIn_->Name(), plugIn_->Version());
    });
    Ask(Tr("W2318::tavra %%1\nTest plug-in: %%2", {QApplication::applicationVersion(), plugIn}),
        mb::OkOnly | mb::Information);
}

// ---- remembered between sessions ------------------------------------------------------------

void MainWindow::closeEvent(QCloseEvent* event) {
    if (sequence_->Busy()) {
        // A test of this window is open: its own test guide asks whether to cancel it, and the
        // window closes once its Perform has returned (a test of another window may run inside it).
        event->ignore();
        for (QDialog* guide : findChildren<QDialog*>()) {
            if (guide->isVisible() && guide->windowModality() == Qt::WindowModal) guide->reject();
        }
        // Running still true after the guides were asked means that the technician let the test go
        // on, and the close is given up. If only Busy remains, the timer looks every 200 ms and
        // calls close() again, which starts this method from the top.
        if (sequence_->Running()) return;  // not cancelled
        closeWhenIdle_.start(200);
        return;
    }
    if (!MaySetAside()) {
        event->ignore();
        return;
    }
    layout_->Save();
    session_->DropRecovery();  // saved or discarded: the copy has done its work
    // The pages are taken down while the document is still there, before the window goes.
    view_->Unload();
    event->accept();
}

}  // namespace tavra::window
