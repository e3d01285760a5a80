/*
 * Keeps one test document open in a window and lets the user add, configure, perform, judge, save
 * and print its tests. The row number in the test list is the link to the element in document_, so
 * a change to the document's list is followed by FillTests or SelectElement, which rebuild the
 * rows and dock the selected test's dialogs anew. Smaller edits go through MarkModified and
 * RefreshSelected, which touch the title, one row and the actions. Docked dialogs edit objects of
 * the document and are unloaded before those objects are replaced or removed. Unsaved work is also
 * written to a recovery copy by two timers, and that copy goes when the document is saved,
 * replaced or closed.
 */
#include "MainWindow.h"

#include "AnalysersDialog.h"
#include "DockedDialog.h"
#include "DocumentHeader.h"
#include "HistoryDialog.h"
#include "PortsDialog.h"
#include "PreferencesDialog.h"
#include "PrintDialog.h"
#include "Recovery.h"
#include "RecoveryFilesDialog.h"
#include "WindowText.h"

#include "Archive.h"

#include "tavra/Host.h"
#include "tavra/HostDocument.h"
#include "tavra/HostError.h"
#include "tavra/IPlugInTypes.h"
#include "tavra/Judgement.h"
#include "tavra/Report.h"
#include "tavra/TestObjects.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTextBrowser>
#include <QToolBar>
#include <QToolButton>
#include <QUuid>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace tavra::window {

namespace {

// LoadPlugIn hands this name to the host's class factory, and the message about a missing class
// quotes it.
const QString kPlugInProgID = QStringLiteral("NordalDravo.CPlugInDravo");
// AddRecent cuts the stored list to this length. Up to nine entries, the number FillRecent puts
// before each path is a single digit and works as an access key.
constexpr int kRecentCount = 8;
constexpr int kElementRole = Qt::UserRole + 1;

// The values are the column indexes of the test list, so their order must match the header labels
// set in BuildLayout.
enum Column { colName, colStandard, colStatus };

// A result's status as the list says it: in words, with a colour that only repeats them.
struct StatusLook {
    QString text;
    QColor colour;
};
// Both the list and the recovery prompt take their wording from here, so a test reads the same in
// either place.
StatusLook LookOf(const std::shared_ptr<ITestElement>& element) {
    // The same verdict as the certificate: judged, never taken on trust from a stored status.
    const Assessment a = Assess(element);
    QString suffix;
    // The hint is worked out before the verdict is known, but only "Failed" and "Measured, not
    // judged" show it: a failed result with a conflict reads "Failed (judge again)", while a
    // passed one stays "Passed".
    if (a.Conflict() || a.standardMissing) suffix = QStringLiteral(" ") + Tr("W2227::(judge again)");
    switch (a.Certified()) {
        case Verdict::NotRun:
            return {Tr("W2201::Not run"), QColor(0x60, 0x60, 0x60)};
        case Verdict::Passed:
            return {Tr("W2203::Passed"), QColor(0x1b, 0x7a, 0x2e)};
        case Verdict::Failed:
            return {Tr("W2204::Failed") + suffix, QColor(0xb0, 0x1c, 0x1c)};
        case Verdict::Aborted:
            return {Tr("W2205::Aborted"), QColor(0x9a, 0x5b, 0x00)};
        case Verdict::NotMeasured:
            return {Tr("W2225::Not measured"), QColor(0x60, 0x60, 0x60)};
        case Verdict::NotJudged:
            return {Tr("W2226::Measured, not judged") + suffix, QColor(0x60, 0x60, 0x60)};
    }
    // Reached for a verdict that none of the cases above names.
    return {Tr("W2202::Not evaluated"), QColor(0x60, 0x60, 0x60)};
}

// A HostError may carry a detail text, which is preferred. When that is empty, or the exception is
// of another type, what() is used.
QString ErrorText(const std::exception& e) {
    if (const auto* h = dynamic_cast<const HostError*>(&e))
        return h->detail().isEmpty() ? QString::fromUtf8(e.what()) : h->detail();
    return QString::fromUtf8(e.what());
}

// Messages go through the host instead of straight to QMessageBox, so scripted and unattended runs
// can answer them too. The return value is the host's answer code, such as mb::AnswerYes.
int Ask(const QString& text, int style) {
    return host().messages().show(text, QStringLiteral("tavra"), style);
}

// The help page of a test kind, in the host's language when there is one.
QString HelpPage(const QString& plugInID, int testID) {
    const QString page = testID == 200 ? QStringLiteral("OcclHelp.htm") : QStringLiteral("FlowHelp.htm");
    QString base = host().setting(QStringLiteral("Path"));
    // Without a "Path" setting, the help folder below the resource directory compiled into the
    // program is used.
    if (base.isEmpty()) base = QStringLiteral(TAVRA_RESOURCE_DIR) + QStringLiteral("/help");
    for (const QString& language : {host().language().language(), QStringLiteral("English")}) {
        const QString path = QDir(base).filePath(plugInID + QLatin1Char('/') + language + QLatin1Char('/') + page);
        if (QFileInfo(path).isFile()) return path;
    }
    return {};
}

}  // namespace

// The order of the calls matters: BuildMenus fills the list of test kinds from the plug-in,
// RestoreLayout needs the splitters made by BuildLayout, and SetDocument writes to the widgets and
// actions of both.
MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("MainWindow"));
    // Single shot, and MarkModified starts it again on each change: a burst of edits less than 300
    // ms apart leads to one write, 300 ms after the last of them.
    recoverySoon_.setSingleShot(true);
    recoverySoon_.setInterval(300);
    connect(&recoverySoon_, &QTimer::timeout, this, &MainWindow::WriteRecovery);
    // Inside the modal test guide this timer keeps running: the window's own copy of the test.
    recoveryTick_.setInterval(5000);
    connect(&recoveryTick_, &QTimer::timeout, this, &MainWindow::WriteRecovery);
    LoadPlugIn();
    BuildLayout();
    BuildMenus();
    RestoreLayout();
    SetDocument(std::make_unique<HostDocument>(), {}, false);
    document_->created = QDateTime::currentDateTime().toString(Qt::ISODate);
    // SetDocument showed the header before the creation time was set, so it is shown a second
    // time.
    header_->Show(document_.get());
}

// The body of a destructor runs before the members are destroyed, so the docked dialogs are
// unloaded while document_ and the plug-in still exist.
MainWindow::~MainWindow() {
    for (DockedDialog* page : pages_)
        page->Unload();
}

void MainWindow::LoadPlugIn() {
    try {
        std::shared_ptr<QObject> object(host().classes().create(kPlugInProgID));
        // The factory returns a QObject. The cast finds the plug-in interface on the same object
        // and gives null when the class does not implement it or nothing was created.
        auto* plugIn = dynamic_cast<IPlugIn*>(object.get());
        if (!plugIn) {
            RaiseError(QStringLiteral("Tavra"), hdcNoPlugIn,
                       Tr("W2301::The class %%1 is not available.", {kPlugInProgID}), 8);
        }
        // This handle shares the reference count of object but points to its IPlugIn part, so the
        // one object is deleted once, through the QObject pointer.
        std::shared_ptr<IPlugIn> handle(object, plugIn);
        handle->Initialize(QVariant());
        handle->Tests();  // an initialisation that failed inside says so here
        // The members are set only after Initialize and Tests have returned. After a failure
        // plugIn_ stays null, which BuildMenus, AddTest, FillRow and OnPreferences check for.
        plugInObject_ = std::move(object);
        plugIn_ = std::move(handle);
    } catch (const std::exception& e) {
        ReportError(e, QStringLiteral("MainWindow"));
        Ask(Tr("W2302::The test plug-in could not be loaded: %%1\nDocuments can be read, but no test can be "
               "added.",
               {ErrorText(e)}),
            mb::OkOnly | mb::Critical);
    }
}

// The text has the form "W2010::&New", which Tr turns into the caption. The slot may be null when
// the caller connects the action itself, as for Quit. Every action made here lands in actions_,
// where Action() looks it up.
QAction* MainWindow::MakeAction(const char* text, const QKeySequence& shortcut, void (MainWindow::*slot)()) {
    auto* action = new QAction(Tr(text), this);
    if (!shortcut.isEmpty()) action->setShortcut(shortcut);
    if (slot) connect(action, &QAction::triggered, this, slot);
    actions_.append(action);
    return action;
}

// Finds an action by its translated caption without the access key marker, and returns null when
// none matches. With equal captions, the one made first wins.
QAction* MainWindow::Action(const QString& name) const {
    for (QAction* a : actions_)
        if (Plain(a->text()) == name) return a;
    return nullptr;
}

void MainWindow::BuildLayout() {
    header_ = new DocumentHeader(this);
    connect(header_, &DocumentHeader::HistoryRequested, this, &MainWindow::ShowHistory);
    // Edits in the header change the document without touching any test, so no row of the list has
    // to be refreshed.
    connect(header_, &DocumentHeader::Edited, this, [this] {
        MarkModified();
        UpdateTitle();
    });

    auto* left = new QWidget(this);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(6, 0, 0, 6);
    auto* testsLabel = new QLabel(Tr("W2200::Tests"), left);
    tests_ = new QTreeWidget(left);
    tests_->setObjectName(QStringLiteral("Tests"));
    tests_->setAccessibleName(Plain(testsLabel->text()));
    testsLabel->setBuddy(tests_);
    tests_->setColumnCount(3);
    tests_->setHeaderLabels({Tr("W2206::Test"), Tr("W2207::Limit standard"), Tr("W2208::Status")});
    tests_->setRootIsDecorated(false);
    tests_->setUniformRowHeights(true);
    tests_->setIconSize(QSize(16, 16));
    tests_->setSelectionMode(QAbstractItemView::SingleSelection);
    tests_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tests_->header()->setSectionResizeMode(colName, QHeaderView::Stretch);
    tests_->header()->setSectionResizeMode(colStandard, QHeaderView::ResizeToContents);
    tests_->header()->setSectionResizeMode(colStatus, QHeaderView::ResizeToContents);
    tests_->header()->setStretchLastSection(false);
    leftLayout->addWidget(testsLabel);
    leftLayout->addWidget(tests_);
    // Rebuilding the list changes the current item as well. FillTests sets filling_ meanwhile and
    // calls ShowSelected once itself, so dialogs are not docked for rows that are about to go.
    connect(tests_, &QTreeWidget::currentItemChanged, this, [this] {
        if (!filling_) ShowSelected();
    });
    connect(tests_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        // itemChanged also fires when the code sets text, icon, colour or font. FillRow sets
        // filling_ while it does so, which leaves the user's renaming as what gets past this line.
        if (filling_ || column != colName) return;
        const auto element = Selected();
        // Selected() answers for the current row, so a change to any other row must not rename the
        // selected element.
        if (!element || tests_->currentItem() != item) return;
        const QString name = item->text(colName).trimmed();
        if (name.isEmpty() || name == element->Info()->Name()) {
            // An empty or unchanged name is not stored. Writing the row again replaces what was
            // typed, such as blanks around the old name, with the element's own name.
            RefreshSelected();
            return;
        }
        element->Info()->SetName(name);
        MarkModified();
        RefreshSelected();
    });
    // Enter on a row performs it (while renaming, the editor takes Enter itself).
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        auto* shortcut = new QShortcut(key, tests_, nullptr, nullptr, Qt::WidgetShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] { PerformSelected(); });
    }

    auto* right = new QWidget(this);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 6, 6);
    auto* standardRow = new QHBoxLayout;
    auto* standardLabel = new QLabel(Tr("W2209::Limit standard to jud&ge against:"), right);
    standards_ = new QComboBox(right);
    standards_->setAccessibleName(Plain(standardLabel->text()));
    standards_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    standardLabel->setBuddy(standards_);
    standardRow->addWidget(standardLabel);
    standardRow->addWidget(standards_);
    standardRow->addStretch(1);
    rightLayout->addLayout(standardRow);
    // activated is emitted when the user picks an entry, not when FillStandards refills the box,
    // so showing a test does not judge it again.
    connect(standards_, &QComboBox::activated, this, [this](int index) {
        const auto element = Selected();
        if (!element || index < 0) return;
        // Stored before judging, because JudgeAgain asks StandardOf for the standard, and that
        // reads the choice from this map. The key is the element's ID, so each test remembers its
        // own choice.
        chosenStandard_[element->ID()] = standards_->itemText(index);
        JudgeAgain(element);
        RefreshSelected();
    });

    tabs_ = new QTabWidget(right);
    tabs_->setAccessibleName(Plain(Tr("W2210::Selected test")));
    // A test with a result keeps the configuration it was measured with: changing it asks first.
    configLock_ = new QWidget(right);
    auto* lockRow = new QHBoxLayout(configLock_);
    lockRow->setContentsMargins(0, 0, 0, 0);
    auto* lockText = new QLabel(
        Tr("W2228::This test has a result: its configuration stays as it was measured."), configLock_);
    lockText->setWordWrap(true);
    auto* unlock = new QPushButton(Tr("W2229::Ch&ange configuration…"), configLock_);
    unlock->setAccessibleName(Plain(unlock->text()));
    lockRow->addWidget(lockText, 1);
    lockRow->addWidget(unlock);
    connect(unlock, &QPushButton::clicked, this, [this] { UnlockConfiguration(); });
    // Hidden until ShowSelected finds a test that has a result.
    configLock_->hide();
    rightLayout->addWidget(configLock_);
    // The order fixes the page indexes used elsewhere: 0 is the configuration, 1 the limits, 2 the
    // result. ShowSelected docks by these numbers and UnlockConfiguration goes to tab 0.
    for (const char* caption : {"W2211::&Configuration", "W2212::&Limits", "W2213::Res&ult"}) {
        auto* page = new DockedDialog(Plain(Tr(caption)), tabs_);
        tabs_->addTab(page, Tr(caption));
        // Read before the page is appended, so the size is 0, 1 and 2 in the three rounds and the
        // flag is true for the second page, the limits.
        const bool limitsPage = pages_.size() == 1;
        pages_.append(page);
        connect(page, &DockedDialog::ControlEvent, this,
                [this, limitsPage](const QString& name, const QVariantList&) {
                    // Other control events pass without marking the document as modified.
                    if (name != QLatin1String("Change")) return;
                    MarkModified();
                    // An edit on the limits page can alter the set of standards, so the box is
                    // filled anew from the element before it is judged.
                    FillStandards();
                    // Limits edited after a result: the result is judged again at once.
                    if (limitsPage) JudgeAgain(Selected());
                    // Rewrites the row without docking anything anew: the control that sent this
                    // event is still in use and must not be unloaded from under it.
                    RefreshSelected();
                });
    }
    rightLayout->addWidget(tabs_, 1);

    body_ = new QSplitter(Qt::Horizontal, this);
    body_->setObjectName(QStringLiteral("Body"));
    body_->addWidget(left);
    body_->addWidget(right);
    // When the window grows, the list gets two parts of the extra width and the tabs five.
    body_->setStretchFactor(0, 2);
    body_->setStretchFactor(1, 5);
    body_->setChildrenCollapsible(false);
    main_ = new QSplitter(Qt::Vertical, this);
    main_->setObjectName(QStringLiteral("Main"));
    main_->addWidget(header_);
    main_->addWidget(body_);
    main_->setStretchFactor(1, 1);
    main_->setChildrenCollapsible(false);
    setCentralWidget(main_);

    portStatus_ = new QLabel(this);
    pathStatus_ = new QLabel(this);
    portStatus_->setAccessibleName(Plain(Tr("W2214::Analyser port")));
    pathStatus_->setAccessibleName(Plain(Tr("W2215::Document path")));
    statusBar()->addWidget(portStatus_);
    statusBar()->addWidget(pathStatus_, 1);
    resize(1280, 800);
}

void MainWindow::BuildMenus() {
    const auto icon = [this](QStyle::StandardPixmap p) { return style()->standardIcon(p); };

    QMenu* file = menuBar()->addMenu(Tr("W2001::&File"));
    QAction* newAction = MakeAction("W2010::&New", QKeySequence::New, &MainWindow::OnNew);
    newAction->setIcon(icon(QStyle::SP_FileIcon));
    QAction* templateAction = MakeAction("W2011::New from &template…", {}, &MainWindow::OnNewFromTemplate);
    QAction* openAction = MakeAction("W2012::&Open…", QKeySequence::Open, &MainWindow::OnOpen);
    openAction->setIcon(icon(QStyle::SP_DialogOpenButton));
    recentMenu_ = new QMenu(Tr("W2013::Open &recent"), this);
    // Filled each time it opens, so documents opened or saved in the meantime are in it.
    connect(recentMenu_, &QMenu::aboutToShow, this, &MainWindow::FillRecent);
    QAction* saveAction = MakeAction("W2014::&Save", QKeySequence::Save, &MainWindow::OnSave);
    saveAction->setIcon(icon(QStyle::SP_DialogSaveButton));
    QAction* saveAsAction = MakeAction("W2015::Save &as…", QKeySequence(QStringLiteral("Ctrl+Shift+S")),
                                       &MainWindow::OnSaveAs);
    QAction* printAction = MakeAction("W2016::&Print to PDF…", QKeySequence::Print, &MainWindow::OnPrint);
    // QWidget::close returns bool and does not fit the slot type of MakeAction, so a null slot is
    // passed and the action is connected separately. Closing this way also runs closeEvent with
    // its question about unsaved changes.
    QAction* quitAction = MakeAction("W2017::&Quit", QKeySequence(QStringLiteral("Ctrl+Q")), nullptr);
    connect(quitAction, &QAction::triggered, this, &QWidget::close);
    file->addActions({newAction, templateAction, openAction});
    file->addMenu(recentMenu_);
    file->addSeparator();
    file->addActions({saveAction, saveAsAction});
    file->addSeparator();
    file->addAction(printAction);
    file->addSeparator();
    file->addAction(quitAction);

    QMenu* test = menuBar()->addMenu(Tr("W2002::&Test"));
    addMenu_ = new QMenu(Tr("W2020::&Add test"), this);
    // Without the plug-in the menu stays empty, and UpdateActions disables the action that opens
    // it.
    if (plugIn_) {
        IgnoreErrors([&] {
            const auto list = plugIn_->Tests();
            // The plug-in's collections count from 1: with a Count of 2, the items are 1 and 2. A
            // null list ends the loop at once.
            for (int i = 1; list && i <= list->Count(); ++i) {
                const auto templ = list->Item(i);
                if (!templ) continue;
                const int testID = templ->TestID();
                QAction* kind = addMenu_->addAction(
                    QIcon(QPixmap::fromImage(plugIn_->Icon(testID, isSmall, {}))), templ->Info()->Name());
                // The lambda keeps the ID alone and not the template, so each click has AddTest
                // create a new test.
                connect(kind, &QAction::triggered, this, [this, testID] { AddTest(testID); });
            }
        });
    }
    // Carries the same caption as the submenu above, but the submenu is not in actions_, so
    // Action() finds this one.
    addAction_ = MakeAction("W2020::&Add test", QKeySequence(Qt::Key_Insert), &MainWindow::OnAddTest);
    addAction_->setMenu(addMenu_);
    addAction_->setIcon(icon(QStyle::SP_FileDialogNewFolder));
    QAction* duplicate = MakeAction("W2021::&Duplicate test", QKeySequence(QStringLiteral("Ctrl+D")),
                                    &MainWindow::DuplicateTest);
    duplicate->setIcon(icon(QStyle::SP_FileDialogContentsView));
    QAction* remove = MakeAction("W2022::Re&move test", QKeySequence::Delete, &MainWindow::RemoveTest);
    remove->setIcon(icon(QStyle::SP_TrashIcon));
    QAction* up = MakeAction("W2023::Move &up", QKeySequence(QStringLiteral("Alt+Up")), &MainWindow::OnMoveUp);
    up->setIcon(icon(QStyle::SP_ArrowUp));
    QAction* down =
        MakeAction("W2024::Move do&wn", QKeySequence(QStringLiteral("Alt+Down")), &MainWindow::OnMoveDown);
    down->setIcon(icon(QStyle::SP_ArrowDown));
    QAction* rename = MakeAction("W2025::Re&name test", QKeySequence(Qt::Key_F2), &MainWindow::OnRename);
    QAction* perform = MakeAction("W2026::&Perform", QKeySequence(Qt::Key_F5), &MainWindow::OnPerform);
    perform->setIcon(icon(QStyle::SP_MediaPlay));
    QAction* performAll =
        MakeAction("W2027::Perform a&ll", QKeySequence(QStringLiteral("Shift+F5")), &MainWindow::PerformAll);
    performAll->setIcon(icon(QStyle::SP_MediaSeekForward));
    // Keys that mean something else in a text field act only on the list of tests.
    for (QAction* a : {addAction_, remove, up, down, rename}) {
        a->setShortcutContext(Qt::WidgetShortcut);
        // A shortcut with widget context works while a widget that holds the action has the focus.
        // Without this line, Insert or Delete would do nothing in the list.
        tests_->addAction(a);
    }
    test->addActions({addAction_, duplicate, remove, up, down, rename});
    test->addSeparator();
    test->addActions({perform, performAll});

    QMenu* tools = menuBar()->addMenu(Tr("W2003::T&ools"));
    tools->addAction(MakeAction("W2030::&Ports…", {}, &MainWindow::OnPorts));
    tools->addAction(MakeAction("W2039::&Analysers…", {}, &MainWindow::OnAnalysers));
    tools->addAction(MakeAction("W2031::P&references…", {}, &MainWindow::OnPreferences));
    tools->addAction(MakeAction("W2035::&Recovery files…", {}, &MainWindow::OnRecoveryFiles));
    tools->addAction(MakeAction("W2036::&History…", {}, &MainWindow::OnHistory));
    QMenu* language = tools->addMenu(Tr("W2032::&Language"));
    auto* group = new QActionGroup(this);
    const QString current = host().language().language();
    for (const auto& [name, caption] : {std::pair{QStringLiteral("English"), QStringLiteral("&English")},
                                        std::pair{QStringLiteral("Deutsch"), QStringLiteral("&Deutsch")}}) {
        QAction* choice = language->addAction(caption);
        choice->setCheckable(true);
        choice->setChecked(current == name);
        group->addAction(choice);
        // Only the setting is written. Texts already built stay in the language they were made in,
        // which is what the message tells the user.
        connect(choice, &QAction::triggered, this, [name] {
            host().setSetting(QStringLiteral("GUI"), name);
            Ask(Tr("W2034::The language changes when tavra is started again."), mb::OkOnly | mb::Information);
        });
    }
    language->addSeparator();
    language->addAction(Tr("W2033::Takes effect at the next start"))->setEnabled(false);

    QMenu* help = menuBar()->addMenu(Tr("W2004::&Help"));
    help->addAction(MakeAction("W2040::&Help on this test", QKeySequence::HelpContents, &MainWindow::OnHelp));
    help->addAction(MakeAction("W2041::&About tavra", {}, &MainWindow::OnAbout));

    QToolBar* bar = addToolBar(Tr("W2005::Tool bar"));
    bar->setObjectName(QStringLiteral("ToolBar"));
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->addActions({newAction, openAction, saveAction});
    bar->addSeparator();
    bar->addActions({addAction_, duplicate, remove, up, down});
    bar->addSeparator();
    bar->addActions({perform, performAll});
    // A tool button is announced by its action's caption, without the access key's marker.
    for (QAction* a : bar->actions()) {
        if (QWidget* button = bar->widgetForAction(a)) button->setAccessibleName(Plain(a->text()));
    }
    // The button gets an arrow of its own for the list of kinds, while a click on its main part
    // triggers OnAddTest.
    if (auto* addButton = qobject_cast<QToolButton*>(bar->widgetForAction(addAction_)))
        addButton->setPopupMode(QToolButton::MenuButtonPopup);
}

// Takes over the document and makes it the window's only one. The question about unsaved changes
// belongs before this call, because the old document and its recovery copy are gone afterwards.
void MainWindow::SetDocument(std::unique_ptr<HostDocument> document, const QString& path, bool modified) {
    // The docked dialogs edit objects of the old document: they go first.
    for (DockedDialog* page : pages_)
        page->Unload();
    // Deletes the copy of the old document. Left in place, its file and hash would be taken for
    // those of the new one.
    DropRecovery();
    document_ = std::move(document);
    path_ = path;
    modified_ = modified;
    // The choices are keyed by element IDs of the old document and must not apply to an element of
    // the new one.
    chosenStandard_.clear();
    header_->Show(document_.get());
    // Also docks the dialogs for the new selection, through ShowSelected.
    FillTests();
    UpdateTitle();
    UpdateStatus();
    UpdateActions();
}

// Call this after every change to the document or its tests: it puts the asterisk in the title and
// schedules a recovery copy.
void MainWindow::MarkModified() {
    modified_ = true;
    UpdateTitle();
    recoverySoon_.start();
}

// ---- recovery --------------------------------------------------------------------------------

bool MainWindow::WriteRecovery() {
    // Returns true when an up-to-date copy exists afterwards. Without unsaved changes and without
    // a running test there is nothing to rescue. A running test counts even if the document was
    // unmodified when it started.
    if (!document_ || (!modified_ && !running_)) return false;
    // Never inside a driver exchange: while a test runs, only from the test guide's own loop, not
    // from a wait for the analyser's reply nested in it. The next tick tries again.
    if (running_ && QThread::currentThread()->loopLevel() != performLevel_ + 1) return false;
    QElapsedTimer t;
    t.start();
    try {
        const QByteArray bytes = recovery::Compose(*document_, path_, running_);
        const QByteArray hash = QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
        // The tick comes every 5 seconds while a test runs, so equal content is recognised by its
        // hash and not written again. The file name is checked too, since an equal hash is worth
        // nothing without a copy.
        if (hash == recoveryHash_ && !recoveryFile_.isEmpty()) return true;  // nothing new since the last copy
        QString error;
        if (!claim_.Hold(&error)) RaiseError(QStringLiteral("Tavra"), hdcSaveFailed, error, 4);
        recovery::Write(claim_.File(), bytes);
        // Name and hash are noted after the write has succeeded. A write that throws leaves the
        // old hash in place, so the next attempt is not mistaken for unchanged content.
        recoveryFile_ = claim_.File();
        recoveryHash_ = hash;
        ++recoveryWrites_;
        // Nanoseconds to milliseconds: 2500000 ns becomes 2.5.
        lastRecoveryWriteMs_ = static_cast<double>(t.nsecsElapsed()) / 1e6;
        return true;
    } catch (const std::exception& e) {
        // The document itself is untouched; the next change tries again.
        ReportError(e, QStringLiteral("MainWindow"));
        return false;
    }
}

// Stops the pending write first, then deletes the copy while the claim on its name is still held,
// and releases the claim last. Clearing name and hash makes the next change write a full copy
// again.
void MainWindow::DropRecovery() {
    recoverySoon_.stop();
    if (!recoveryFile_.isEmpty()) QFile::remove(recoveryFile_);
    claim_.Release();
    recoveryFile_.clear();
    recoveryHash_.clear();
}

// True for a window that can take another document without losing anything. Tests of a plug-in the
// host lacks count as content, and so does a path, even when no file exists there yet.
bool MainWindow::HoldsNothing() const {
    return !modified_ && path_.isEmpty() && document_ && document_->Elements().isEmpty() &&
           document_->UnknownCount() == 0;
}

bool MainWindow::Restore(const recovery::Copy& copy) {
    // Held while restoring: no other window takes the same copy meanwhile.
    const int adopted = recovery::Adopt(copy.file);
    if (adopted == -1) return false;  // a live window holds it
    auto document = std::make_unique<HostDocument>();
    HostLog log;
    try {
        // Loaded into a separate document, so an unreadable copy leaves the window's present one
        // as it was.
        document->Load(copy.file, log);
    } catch (const std::exception& e) {
        const QString aside = recovery::SetAside(copy.file);
        recovery::Drop(copy.file, adopted);
        Ask(Tr("W2330::The recovery file %%1 cannot be read: %%2\nIt is kept as %%3.", {copy.file, ErrorText(e), aside}),
            mb::OkOnly | mb::Exclamation);
        return false;
    }
    // Marked as modified although nothing was edited here: the content is not in the document's
    // own file yet. The flag also lets WriteRecovery below do its work instead of returning at its
    // first check.
    SetDocument(std::move(document), copy.documentPath, true);
    // The copy is this window's now: written under its own name; the old one goes only once the new
    // one exists.
    if (WriteRecovery() && recoveryFile_ != copy.file) {
        recovery::Drop(copy.file, adopted);
    } else {
        // Either the new copy could not be written or it has the same file name. In both cases the
        // file is the only copy, so it is unlocked but not deleted.
        recovery::Unlock(adopted);
    }
    return true;
}

// With an empty onlyFor every copy left behind is offered, otherwise those of that one document
// path. OpenDocument passes the absolute path, and the comparison is by plain text.
void MainWindow::OfferRecovery(const QString& onlyFor) {
    for (const recovery::Copy& copy : recovery::Left()) {
        if (!onlyFor.isEmpty() && copy.documentPath != onlyFor) continue;
        if (offered_.contains(copy.file)) continue;
        // Noted before the question is asked: a copy answered with "Later" is not offered again by
        // this window, but its file stays.
        offered_.insert(copy.file);
        // What the copy holds, as the technician knows the document.
        HostDocument probe;
        HostLog log;
        try {
            probe.Load(copy.file, log);
        } catch (const std::exception& e) {
            const QString aside = recovery::SetAside(copy.file);
            Ask(Tr("W2330::The recovery file %%1 cannot be read: %%2\nIt is kept as %%3.",
                   {copy.file, ErrorText(e), aside}),
                mb::OkOnly | mb::Exclamation);
            continue;
        }
        QStringList tests;
        for (const auto& element : probe.Elements())
            tests << QStringLiteral("  %1: %2").arg(element->Info()->Name(), LookOf(element).text);
        const QString name = copy.documentPath.isEmpty() ? Tr("W2300::Untitled") : copy.documentPath;
        const QString text = Tr("W2331::tavra ended without saving \"%%1\".\nLast written: %%2\nTests:\n%%3",
                                {name, host().language().DateText(copy.written),
                                 tests.isEmpty() ? Tr("W2332::  (none)") : tests.join(QLatin1Char('\n'))});
        QString answer;
        // A scripted answer comes first, then the dialog. An answer other than "Restore" or
        // "Discard" leaves the copy untouched.
        if (const auto scripted = host().dialogs().answer(QStringLiteral("Recovery"))) {
            answer = *scripted;
        } else if (host().messages().mode() == InteractionMode::Gui) {
            QMessageBox box(QMessageBox::Question, Tr("W2333::Recover unsaved work"), text, QMessageBox::NoButton, this);
            QPushButton* restore = box.addButton(Tr("W2334::&Restore"), QMessageBox::AcceptRole);
            QPushButton* discard = box.addButton(Tr("W2335::&Discard"), QMessageBox::DestructiveRole);
            QPushButton* later = box.addButton(Tr("W2336::&Later"), QMessageBox::RejectRole);
            box.setDefaultButton(restore);
            box.exec();
            // Closing the box with Escape ends in the last branch, so dismissing the question
            // never deletes anything.
            answer = box.clickedButton() == restore   ? QStringLiteral("Restore")
                     : box.clickedButton() == discard ? QStringLiteral("Discard")
                                                      : QStringLiteral("Later");
            Q_UNUSED(later);
        } else {
            answer = QStringLiteral("Later");  // unattended: nothing is decided for the technician
        }
        if (answer == QLatin1String("Restore")) {
            RestoreHereOrBeside(copy);
        } else if (answer == QLatin1String("Discard")) {
            QFile::remove(copy.file);
        }
    }
}

void MainWindow::ShowHistory(const QString& search) {
    HistoryDialog dialog(search, this);
    connect(&dialog, &HistoryDialog::OpenRequested, this, [this](const QString& path) {
        // If the user cancels or the save fails, the present document stays and the chosen one is
        // not opened.
        if (MaySetAside()) OpenDocument(path);
    });
    dialog.exec();
}

void MainWindow::OnHistory() {
    ShowHistory({});
}

void MainWindow::OnRecoveryFiles() {
    RecoveryFilesDialog dialog(this);
    connect(&dialog, &RecoveryFilesDialog::RestoreRequested, this, &MainWindow::RestoreHereOrBeside);
    dialog.exec();
}

void MainWindow::RestoreHereOrBeside(const recovery::Copy& copy) {
    // The document the copy was made of, shown unchanged here: the copy replaces the stale file, so
    // that a save here never writes over what was recovered.
    const bool sameDocument = !copy.documentPath.isEmpty() && copy.documentPath == path_ && !modified_ && !running_;
    // Any other state, such as a different document or unsaved changes, must not be overwritten
    // and sends the copy to a new window.
    if (HoldsNothing() || sameDocument) {
        Restore(copy);
        return;
    }
    // One document per window: a copy that does not go here gets a window of its own.
    auto* other = new MainWindow;
    // Nobody keeps a pointer to the second window, so it deletes itself when closed. A window that
    // was never shown is not closed either, which is why the failing branch deletes it by hand.
    other->setAttribute(Qt::WA_DeleteOnClose);
    if (other->Restore(copy)) {
        other->show();
    } else {
        delete other;
    }
}

void MainWindow::UpdateTitle() {
    const QString name = path_.isEmpty() ? Tr("W2300::Untitled") : QFileInfo(path_).fileName();
    // Both values are put in by one call, so a file name containing "%2" is not taken for a
    // placeholder. A modified pump.xml reads "pump.xml* — tavra".
    setWindowTitle(QStringLiteral("%1%2 — tavra").arg(name, modified_ ? QStringLiteral("*") : QString()));
}

QString MainWindow::StatusText() const {
    return portStatus_->text() + QStringLiteral("  ") + pathStatus_->text();
}

void MainWindow::UpdateStatus() {
    // A port number of 0 or below is treated as no port assigned.
    const int port = host().ports().findPort(QStringLiteral("Dravo"));
    if (port > 0) {
        const PortInformation info = host().ports().information(port);
        portStatus_->setText(Tr("W2310::Port %%1: %%2 on %%3", {QString::number(port), info.deviceName, info.path}));
    } else {
        portStatus_->setText(Tr("W2311::No analyser port assigned (Tools, Ports…)"));
    }
    pathStatus_->setText(path_.isEmpty() ? Tr("W2312::Not saved yet") : QDir::toNativeSeparators(path_));
}

// Has to run after each change of selection, row count or order. RefreshSelected, ShowSelected and
// SetDocument do so, which covers the edits made through the list.
void MainWindow::UpdateActions() {
    const bool selected = Selected() != nullptr;
    const int row = tests_->currentItem() ? tests_->indexOfTopLevelItem(tests_->currentItem()) : -1;
    const int rows = tests_->topLevelItemCount();
    // The names below must be the same texts BuildMenus gave its actions. A caption changed in
    // just one of the two places finds no action, and the call then does nothing without any
    // message.
    const auto enable = [this](const QString& name, bool on) {
        if (QAction* a = Action(name)) a->setEnabled(on);
    };
    enable(Plain(Tr("W2020::&Add test")), plugIn_ != nullptr);
    enable(Plain(Tr("W2021::&Duplicate test")), selected);
    enable(Plain(Tr("W2022::Re&move test")), selected);
    enable(Plain(Tr("W2023::Move &up")), selected && row > 0);
    // In a list of three, row 0 may move down because 0 + 1 < 3, and row 2 may not because 3 < 3
    // is false.
    enable(Plain(Tr("W2024::Move do&wn")), selected && row + 1 < rows);
    enable(Plain(Tr("W2025::Re&name test")), selected);
    enable(Plain(Tr("W2026::&Perform")), selected);
    enable(Plain(Tr("W2027::Perform a&ll")), rows > 0);
    enable(Plain(Tr("W2040::&Help on this test")), selected);
    enable(Plain(Tr("W2031::P&references…")), plugIn_ != nullptr);
}

// ---- the sequence of tests ------------------------------------------------------------------

DockedDialog* MainWindow::Page(int index) const {
    // An index outside the pages gives null instead of failing.
    return index >= 0 && index < pages_.size() ? pages_.at(index) : nullptr;
}

// Relies on one row per element in the document's order. Between a change to the document's list
// and the next FillTests, the row may already stand for another element, so callers fetch the
// element before they change the list.
std::shared_ptr<ITestElement> MainWindow::Selected() const {
    QTreeWidgetItem* item = tests_->currentItem();
    if (!item || !document_) return nullptr;
    const int row = tests_->indexOfTopLevelItem(item);
    const auto elements = document_->Elements();
    return row >= 0 && row < elements.size() ? elements.at(row) : nullptr;
}

std::shared_ptr<ILimitStandard> MainWindow::StandardOf(const std::shared_ptr<ITestElement>& element) const {
    if (!element) return nullptr;
    std::shared_ptr<ILimitStandard> standard;
    // A test without a stored choice passes an empty name, and HostDocument decides which standard
    // applies. An error leaves the standard null, which the callers show as "(none)".
    IgnoreErrors([&] { standard = HostDocument::StandardFor(element, chosenStandard_.value(element->ID())); });
    return standard;
}

void MainWindow::FillRow(QTreeWidgetItem* item, const std::shared_ptr<ITestElement>& element) {
    // The old value is put back at the end instead of false. FillTests calls this with filling_
    // already set, and clearing it after the first row would let the remaining rows count as edits
    // by the user.
    const bool was = std::exchange(filling_, true);
    QString name, standard;
    QIcon icon;
    IgnoreErrors([&] {
        name = element->Info()->Name();
        if (const auto s = StandardOf(element)) standard = s->Name();
        // The icon is asked for only when the test belongs to the loaded plug-in. A test of
        // another one keeps its name and has no icon.
        if (plugIn_ && plugIn_->ID() == element->PlugInID())
            icon = QIcon(QPixmap::fromImage(plugIn_->Icon(element->TestID(), isSmall, {})));
    });
    const StatusLook look = LookOf(element);
    item->setText(colName, name);
    item->setIcon(colName, icon);
    item->setText(colStandard, standard.isEmpty() ? Tr("W2216::(none)") : standard);
    item->setText(colStatus, look.text);
    item->setForeground(colStatus, look.colour);
    QFont font = item->font(colStatus);
    // Bold marks a test that has a result, whatever the verdict.
    font.setBold(element->Result() != nullptr);
    item->setFont(colStatus, font);
    // Edit triggers are switched off for the list, so this flag does not start an editor by
    // itself. It allows the one that OnRename opens.
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    // What a screen reader says of the row: every column, not the first only.
    item->setData(colName, Qt::AccessibleTextRole,
                  QStringLiteral("%1, %2, %3").arg(name, item->text(colStandard), look.text));
    filling_ = was;
}

void MainWindow::FillTests() {
    // Selected() reads the old row number against the document's current list. After a removal
    // this is the element that moved into the gap, not the one that was selected before.
    const auto keep = Selected();
    filling_ = true;
    tests_->clear();
    QTreeWidgetItem* current = nullptr;
    for (const auto& element : document_->Elements()) {
        auto* item = new QTreeWidgetItem(tests_);
        FillRow(item, element);
        if (element == keep) current = item;
    }
    // When the former element is gone, the first row is selected. In an empty list current stays
    // null and ShowSelected docks the hint on adding a test.
    if (!current && tests_->topLevelItemCount() > 0) current = tests_->topLevelItem(0);
    tests_->setCurrentItem(current);
    // Cleared before ShowSelected, which is called here once in place of the signals held back
    // above.
    filling_ = false;
    ShowSelected();
}

// The light refresh for changes inside the selected test. It leaves the docked dialogs alone, so
// it may run while one of them is reporting a change.
void MainWindow::RefreshSelected() {
    if (QTreeWidgetItem* item = tests_->currentItem(); item && Selected()) FillRow(item, Selected());
    UpdateActions();
}

void MainWindow::SelectElement(const std::shared_ptr<ITestElement>& element) {
    const auto elements = document_->Elements();
    // The row is looked up in the document, since the list does not yet show an element that was
    // just inserted or moved.
    const qsizetype row = elements.indexOf(element);
    FillTests();
    // If FillTests ended on another row, this change of the current item makes ShowSelected run
    // again for the element wanted here.
    if (row >= 0 && row < tests_->topLevelItemCount()) tests_->setCurrentItem(tests_->topLevelItem(int(row)));
}

void MainWindow::FillStandards() {
    const auto element = Selected();
    standards_->clear();
    standards_->setEnabled(false);
    if (!element) return;
    IgnoreErrors([&] {
        // A test without limits gives a null collection, the loop does not run and the box stays
        // empty and disabled.
        const auto standards = element->Limits() ? element->Limits()->Standards() : nullptr;
        for (int i = 1; standards && i <= standards->Count(); ++i)
            if (const auto s = standards->Item(i)) standards_->addItem(s->Name());
    });
    // Selects the entry with this text. It shows the standard that judging would use, not simply
    // the first of the list.
    if (const auto chosen = StandardOf(element)) standards_->setCurrentText(chosen->Name());
    standards_->setEnabled(standards_->count() > 0);
}

void MainWindow::ShowSelected() {
    // No docked control may outlive the object it edits: unload before docking anew.
    for (DockedDialog* page : pages_)
        page->Unload();
    const auto element = Selected();
    FillStandards();
    UpdateActions();
    if (!element) {
        for (DockedDialog* page : pages_)
            page->Dock(nullptr, Tr("W2220::Add a test with Test, Add test (Insert)."));
        // The page may still be disabled from a test that had a result, and the hint would then
        // appear greyed out.
        pages_[0]->setEnabled(true);
        configLock_->hide();
        return;
    }
    // Each dialog is created under its own IgnoreErrors: if one part of the test fails to supply
    // its dialog, the others are still docked and the failing page gets its text instead.
    std::shared_ptr<IDialog> config, limits, result;
    IgnoreErrors([&] {
        if (const auto c = element->Configuration()) config = c->CreateDialog();
    });
    IgnoreErrors([&] {
        if (const auto l = element->Limits()) limits = l->CreateDialog();
    });
    IgnoreErrors([&] {
        if (const auto r = element->Result()) result = r->CreateDialog();
    });
    pages_[0]->Dock(config, Tr("W2221::This test has nothing to configure."));
    const bool locked = element->Result() != nullptr;
    // The page is disabled rather than left out, so the settings behind a result can still be
    // read. The bar with the unlock button appears in the same case.
    pages_[0]->setEnabled(!locked);
    configLock_->setVisible(locked);
    pages_[1]->Dock(limits, Tr("W2222::This test has no limits."));
    pages_[2]->Dock(result, element->Result() ? Tr("W2223::This result has no detail view.")
                                              : Tr("W2224::Not run yet"));
}

bool MainWindow::AddTest(int testID) {
    if (!plugIn_ || !document_) return false;
    std::shared_ptr<ITestElement> element;
    try {
        element = plugIn_->CreateTest(testID);
    } catch (const std::exception& e) {
        ReportError(e, QStringLiteral("MainWindow"));
        Ask(Tr("W2303::The test could not be created: %%1", {ErrorText(e)}), mb::OkOnly | mb::Critical);
        return false;
    }
    if (!element) return false;
    // Judged from the start: the default limits of its kind around its set rate, as an unattended
    // run has them.
    IgnoreErrors([&] {
        const auto limits = element->Limits();
        // Default limits are added only when the test brings none, so standards supplied by the
        // plug-in are not doubled.
        if (limits && (!limits->Standards() || limits->Standards()->Count() == 0)) {
            limits->CreateStandard(QStringLiteral("Default"), QStringLiteral("Default limits"));
            element->UpdateReferences();
        }
    });
    // The new test goes below the selected one: with row 1 selected it becomes row 2. Without a
    // selection it goes to the end.
    const int row = tests_->currentItem() ? tests_->indexOfTopLevelItem(tests_->currentItem()) + 1
                                          : tests_->topLevelItemCount();
    document_->InsertElement(row, element);
    MarkModified();
    SelectElement(element);
    tests_->setFocus();
    return true;
}

void MainWindow::OnAddTest() {
    // From the keyboard (Insert), the list of kinds opens at the selected row.
    QRect at = tests_->currentItem() ? tests_->visualItemRect(tests_->currentItem()) : QRect();
    // visualItemRect answers in viewport coordinates, hence the viewport maps them. With no row,
    // or one without a visible rectangle, the menu opens at the top left corner of the list.
    const QPoint where = tests_->viewport()->mapToGlobal(at.isValid() ? at.bottomLeft() : QPoint(0, 0));
    addMenu_->popup(where);
}

void MainWindow::DuplicateTest() {
    const auto element = Selected();
    if (!element) return;
    std::shared_ptr<ITestElement> copy;
    try {
        // A failing clone is logged and the document stays as it is, since nothing has been
        // inserted yet.
        copy = element->Clone();
    } catch (const std::exception& e) {
        ReportError(e, QStringLiteral("MainWindow"));
    }
    if (!copy) return;
    document_->InsertElement(tests_->indexOfTopLevelItem(tests_->currentItem()) + 1, copy);
    // The choice is stored under the element's ID and the copy has its own, so it has to be
    // carried over by hand.
    if (chosenStandard_.contains(element->ID())) chosenStandard_[copy->ID()] = chosenStandard_[element->ID()];
    MarkModified();
    SelectElement(copy);
}

void MainWindow::RemoveTest() {
    const auto element = Selected();
    if (!element) return;
    // The question comes only when a measurement would be lost. A test without a result goes at
    // once.
    if (element->Result() &&
        Ask(Tr("W2304::\"%%1\" holds a result. Remove the test and its result?", {element->Info()->Name()}),
            mb::YesNo | mb::Question) != mb::AnswerYes) {
        return;
    }
    // Taken before the removal, because the position is needed afterwards to select a neighbour.
    const int row = tests_->indexOfTopLevelItem(tests_->currentItem());
    for (DockedDialog* page : pages_)
        page->Unload();
    document_->RemoveElement(element);
    // Terminated after the document has let it go. The local shared pointer keeps the element
    // alive until here, and an error in it no longer stops the removal.
    IgnoreErrors([&] { element->Terminate(); });
    MarkModified();
    FillTests();
    if (tests_->topLevelItemCount() > 0)
        tests_->setCurrentItem(tests_->topLevelItem(std::min(row, tests_->topLevelItemCount() - 1)));
}

void MainWindow::MoveTest(int step) {
    const auto element = Selected();
    // MoveElement answers false when the test was not moved, and the document is then not marked
    // as modified.
    if (!element || !document_->MoveElement(element, step)) return;
    MarkModified();
    SelectElement(element);
}

void MainWindow::OnRename() {
    if (QTreeWidgetItem* item = tests_->currentItem()) {
        tests_->setFocus();
        // Only opens the editor. The name itself is checked and stored by the itemChanged handler
        // in BuildLayout.
        tests_->editItem(item, colName);
    }
}

// Applies the selected standard to the result already there, without measuring. A test without a
// result is left alone, so callers need not check for one.
void MainWindow::JudgeAgain(const std::shared_ptr<ITestElement>& element) {
    if (!element || !element->Result()) return;
    // Taken before judging, so that the message can say "now" when the verdict has changed.
    const Verdict before = Assess(element).Certified();
    const auto standard = StandardOf(element);
    IgnoreErrors([&] { element->JudgeAgain(standard); });
    const Verdict after = Assess(element).Certified();
    // The document counts as modified even when the verdict comes out the same, since the standard
    // it was judged against may be another.
    MarkModified();
    const QString words = LookOf(element).text;
    statusBar()->showMessage(
        before == after
            ? Tr("W2230::\"%%1\" judged again against \"%%2\": %%3",
                 {element->Info()->Name(), standard ? standard->Name() : Tr("W2216::(none)"), words})
            : Tr("W2231::\"%%1\" judged again against \"%%2\": now %%3",
                 {element->Info()->Name(), standard ? standard->Name() : Tr("W2216::(none)"), words}),
        15000);
}

// A result is not deleted in place. The test is replaced by a clone that takes over its ID, name,
// description and position, and the old element is terminated with its result.
void MainWindow::UnlockConfiguration() {
    const auto element = Selected();
    if (!element || !element->Result()) return;
    const QString text =
        Tr("W2232::\"%%1\" holds a result (%%2). Changing its configuration discards that result.\n\nDiscard "
           "the result and change the configuration? To measure again with other settings and keep this "
           "result, use Test, Duplicate test.",
           {element->Info()->Name(), LookOf(element).text});
    // No is the starting value and the default button, so a quick Enter keeps the result.
    int answer = mb::AnswerNo;
    if (host().messages().mode() == InteractionMode::Gui) {
        QMessageBox box(QMessageBox::Question, QStringLiteral("tavra"), text,
                        QMessageBox::Yes | QMessageBox::No, this);
        box.setDefaultButton(QMessageBox::No);
        box.button(QMessageBox::Yes)->setText(Tr("W2233::&Discard the result"));
        box.button(QMessageBox::No)->setText(Tr("W2234::&Keep the result"));
        answer = box.exec() == QMessageBox::Yes ? mb::AnswerYes : mb::AnswerNo;
    } else {
        answer = Ask(text, mb::YesNo | mb::Question);
    }
    if (answer != mb::AnswerYes) return;
    std::shared_ptr<ITestElement> copy;
    IgnoreErrors([&] { copy = element->Clone(); });
    // Without a clone the old test stays in the document with its result, and its configuration
    // remains locked.
    if (!copy) return;
    // With the same ID, the limit standard chosen for this test in chosenStandard_ still applies
    // to the clone.
    copy->SetID(element->ID());
    copy->Info()->SetName(element->Info()->Name());
    copy->Info()->SetDescription(element->Info()->Description());
    // The pages still show the old element's dialogs, which must be gone before ReplaceElement
    // takes it out of the document.
    for (DockedDialog* page : pages_)
        page->Unload();
    document_->ReplaceElement(element, copy);
    IgnoreErrors([&] { element->Terminate(); });
    MarkModified();
    SelectElement(copy);
    tabs_->setCurrentIndex(0);
}

// ---- performing -----------------------------------------------------------------------------

int MainWindow::PerformSelected() {
    // Returns -1 when nothing is selected, otherwise the action left in the setup by the test.
    // PerformAll reads the value 2 as cancelled.
    const auto element = Selected();
    if (!element) return -1;
    const auto setup = document_->Setup();
    setup->SetSelectedStandard(StandardOf(element));
    // Set beforehand, so a Perform that throws before it reports anything leaves a negative action
    // and not the one of the previous test.
    setup->SetAction(-1);
    // Must be read before Perform, which may replace or remove the result.
    const bool hadResult = element->Result() != nullptr;
    // The test guide changes the element's result: the detail view of the old one goes first.
    for (DockedDialog* page : pages_)
        page->Unload();
    // From here on WriteRecovery also works for an unmodified document and passes this element on
    // to Compose.
    running_ = element;
    // Noted before the guide opens its own event loop, because WriteRecovery compares against this
    // level.
    performLevel_ = QThread::currentThread()->loopLevel();
    recoveryTick_.start();
    IgnoreErrors([&] { element->Perform(setup); });
    recoveryTick_.stop();
    // Cleared before the call to WriteRecovery below: outside the guide's loop, the level check
    // would turn the write away as long as a test counts as running.
    running_.reset();
    activateWindow();
    const int action = setup->Action();
    // A cancelled test (2) changes the document only if it had a result before. Action 2 without
    // an earlier result and action -1 leave it unmodified, while 0 or 1 marks it in either case.
    if (action >= 0 && (action != 2 || hadResult)) MarkModified();
    WriteRecovery();  // after every performed test, not a moment later
    // Selects the test again and docks its dialogs, which were unloaded before the run.
    SelectElement(element);
    header_->RefreshAnalysers();
    UpdateStatus();
    return action;
}

void MainWindow::PerformAll() {
    for (const auto& element : document_->Elements()) {
        // Tests that already have a result are not measured again, so a second call goes on where
        // a cancelled one stopped.
        if (element->Result()) continue;
        SelectElement(element);
        if (PerformSelected() == 2) break;  // the technician cancelled: the rest waits
    }
}

// ---- documents ------------------------------------------------------------------------------

bool MainWindow::MaySetAside() {
    // Asked before the document is replaced or the window closes. True means that the caller may
    // go ahead.
    if (!modified_) return true;
    const QString name = path_.isEmpty() ? Tr("W2300::Untitled") : QFileInfo(path_).fileName();
    const QString text = Tr("W2305::\"%%1\" has unsaved changes. Save them?", {name});
    int answer = 0;
    if (host().messages().mode() == InteractionMode::Gui) {
        QMessageBox box(QMessageBox::Question, QStringLiteral("tavra"), text,
                        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
        box.setDefaultButton(QMessageBox::Save);
        const int pressed = box.exec();
        // A box closed with Escape reports Cancel, and the document then stays.
        answer = pressed == QMessageBox::Save      ? mb::AnswerYes
                 : pressed == QMessageBox::Discard ? mb::AnswerNo
                                                   : mb::AnswerCancel;
    } else {
        // Scripted and unattended answers: Yes saves, No discards.
        answer = Ask(text, mb::YesNoCancel | mb::Question);
    }
    // Yes is not enough by itself: if the file dialog is cancelled or writing fails, Save returns
    // false and the unsaved document is kept.
    if (answer == mb::AnswerYes) return Save();
    return answer == mb::AnswerNo;
}

QString MainWindow::ChoosePath(const QString& dialogName, const QString& caption, const QString& proposal,
                               bool save) {
    // Scripted runs name the file; "cancel" is the cancel button.
    if (const auto answer = host().dialogs().answer(dialogName)) {
        return answer->compare(QLatin1String("cancel"), Qt::CaseInsensitive) == 0 ? QString() : *answer;
    }
    // Unattended and without a scripted answer there is nobody to pick a file, so this counts as
    // cancelled instead of blocking on a dialog.
    if (host().messages().mode() != InteractionMode::Gui) return {};
    QFileDialog dialog(this, caption, proposal, Tr("W2320::Test documents (*.xml);;All files (*)"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // A name typed without an extension is saved as .xml, which the file filter shows again on
    // opening.
    if (save) dialog.setDefaultSuffix(QStringLiteral("xml"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

// Does not ask about unsaved changes: callers run MaySetAside first.
bool MainWindow::OpenDocument(const QString& path) {
    if (path.isEmpty()) return false;
    // Recovery copies and the recent list are matched by comparing path texts, so one spelling of
    // the path is used throughout.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (!QFileInfo::exists(absolute)) {
        // A new document that Save writes there without asking.
        auto document = std::make_unique<HostDocument>();
        document->created = QDateTime::currentDateTime().toString(Qt::ISODate);
        SetDocument(std::move(document), absolute, false);
        return true;
    }
    auto document = std::make_unique<HostDocument>();
    HostLog log;
    try {
        // The present document is replaced only after loading has succeeded, so a file that cannot
        // be read costs the user nothing.
        document->Load(absolute, log);
    } catch (const std::exception& e) {
        Ask(Tr("W2306::The document cannot be opened:\n%%1", {ErrorText(e)}), mb::OkOnly | mb::Critical);
        return false;
    }
    SetDocument(std::move(document), absolute, false);
    AddRecent(absolute);
    RememberFolder(absolute);
    if (document_->UnknownCount() > 0) {
        Ask(Tr("W2307::%%1 test(s) of this document belong to a plug-in this host does not have; they are "
               "kept unchanged.",
               {QString::number(document_->UnknownCount())}),
            mb::OkOnly | mb::Information);
    }
    // Work on this document that a crash left unsaved is offered here, before anything is changed.
    OfferRecovery(absolute);
    return true;
}

bool MainWindow::NewDocument() {
    // Also false when the user cancels, in which case the present document stays as it was.
    if (!MaySetAside()) return false;
    auto document = std::make_unique<HostDocument>();
    document->created = QDateTime::currentDateTime().toString(Qt::ISODate);
    SetDocument(std::move(document), {}, false);
    return true;
}

bool MainWindow::NewFromTemplate(const QString& path) {
    auto document = std::make_unique<HostDocument>();
    HostLog log;
    try {
        document->Load(path, log);
        // Configurations and limits stay; results, the analysers they were measured on and the
        // identity of the tested pump go. The new document is a document of its own.
        document->identity = QUuid::createUuid().toString(QUuid::WithoutBraces);
        for (const auto& element : document->Elements()) {
            // A test without a result has nothing to shed and stays the same object.
            if (!element->Result()) continue;
            // The clone brings configuration and limits without the result. Name and description
            // are set again from the template's element.
            if (const auto copy = element->Clone()) {
                copy->Info()->SetName(element->Info()->Name());
                copy->Info()->SetDescription(element->Info()->Description());
                document->ReplaceElement(element, copy);
            }
        }
    } catch (const std::exception& e) {
        Ask(Tr("W2306::The document cannot be opened:\n%%1", {ErrorText(e)}), mb::OkOnly | mb::Critical);
        return false;
    }
    document->Setup()->Analysers().clear();
    document->device.serialNo.clear();
    document->device.assetNo.clear();
    document->technician.clear();
    document->created = QDateTime::currentDateTime().toString(Qt::ISODate);
    // The empty path makes Save ask for a file name, so the template itself is not overwritten.
    SetDocument(std::move(document), {}, false);
    RememberFolder(path);
    return true;
}

// True means that the document is in its file. A cancelled file dialog and a failed write both
// give false, which MaySetAside relies on.
bool MainWindow::Save() {
    if (path_.isEmpty()) {
        const QString proposal =
            QDir(host().setting(QStringLiteral("LastFolder"), QDir::homePath()))
                .filePath((document_->title.isEmpty() ? Tr("W2300::Untitled") : document_->title) +
                          QStringLiteral(".xml"));
        const QString path = ChoosePath(QStringLiteral("SaveAs"), Tr("W2321::Save the test document"), proposal, true);
        return !path.isEmpty() && SaveAs(path);
    }
    return SaveAs(path_);
}

bool MainWindow::SaveAs(const QString& path) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    try {
        // If this throws, path, modified mark and recovery copy all stay as they were, and the
        // work can still be rescued.
        document_->Save(absolute);
    } catch (const std::exception& e) {
        Ask(Tr("W2308::The document could not be saved:\n%%1", {ErrorText(e)}), mb::OkOnly | mb::Critical);
        return false;
    }
    path_ = absolute;
    modified_ = false;
    // Comes after the file has been written: until then the recovery copy could be the only record
    // of the changes.
    DropRecovery();
    AddRecent(absolute);
    RememberFolder(absolute);
    UpdateTitle();
    UpdateStatus();
    // Into the pump's history, by the archive's own thread: the save is done here. An archive that
    // cannot be reached is said later (once), from that thread.
    const auto recorded = archive::Recorder::RecordSaved(
        *document_, absolute, this,
        [](const archive::Recorder::Result& later) { Ask(later.message, mb::OkOnly | mb::Information); });
    // What the archive reports at once does not change the outcome. The file is saved, so the
    // method returns true even if recording failed.
    if (!recorded.message.isEmpty())
        Ask(recorded.message, mb::OkOnly | (recorded.outcome == archive::Recorder::Outcome::Failed ? mb::Exclamation
                                                                                                   : mb::Information));
    return true;
}

bool MainWindow::PrintToPdf(const QString& path, bool graphs) {
    QStringList problems;
    try {
        Report report;
        report.Describe(*document_);
        report.SetOptions(graphs ? roPrintGraphs : 0);
        // Problems in single parts come back as a list and do not stop the report. Exceptions from
        // any of these steps end in the message below.
        problems = document_->Print(&report, {});
        report.Finish(path);
    } catch (const std::exception& e) {
        Ask(Tr("W2309::The report could not be written:\n%%1", {ErrorText(e)}), mb::OkOnly | mb::Critical);
        return false;
    }
    if (!problems.isEmpty()) {
        // Written, but with a gap: the technician must know before handing it on.
        Ask(Tr("W2313::The report was written, but it is incomplete:\n%%1", {problems.join(QLatin1Char('\n'))}),
            mb::OkOnly | mb::Exclamation);
    }
    // An incomplete report counts as written too, so OnPrint goes on to open it.
    return true;
}

void MainWindow::OnNew() {
    NewDocument();
}

void MainWindow::OnOpen() {
    // Answering No discards nothing yet. The old document goes when OpenDocument replaces it, so
    // cancelling the file dialog afterwards leaves it open and still modified.
    if (!MaySetAside()) return;
    const QString path = ChoosePath(QStringLiteral("Open"), Tr("W2322::Open a test document"),
                                    host().setting(QStringLiteral("LastFolder"), QDir::homePath()), false);
    if (!path.isEmpty()) OpenDocument(path);
}

void MainWindow::OnNewFromTemplate() {
    // Asked before the file dialog, since NewFromTemplate replaces the document without a question
    // of its own.
    if (!MaySetAside()) return;
    const QString path = ChoosePath(QStringLiteral("Template"), Tr("W2323::New document from a template"),
                                    host().setting(QStringLiteral("LastFolder"), QDir::homePath()), false);
    if (!path.isEmpty()) NewFromTemplate(path);
}

void MainWindow::OnSave() {
    Save();
}

void MainWindow::OnSaveAs() {
    // A document that has a file proposes that same file, one without proposes "Untitled.xml" in
    // the folder used last.
    const QString proposal = path_.isEmpty() ? QDir(host().setting(QStringLiteral("LastFolder"), QDir::homePath()))
                                                   .filePath(Tr("W2300::Untitled") + QStringLiteral(".xml"))
                                             : path_;
    const QString path = ChoosePath(QStringLiteral("SaveAs"), Tr("W2321::Save the test document"), proposal, true);
    if (!path.isEmpty()) SaveAs(path);
}

void MainWindow::OnPrint() {
    QString proposal = path_;
    if (proposal.isEmpty()) {
        proposal = QDir(host().setting(QStringLiteral("LastFolder"), QDir::homePath()))
                       .filePath(Tr("W2300::Untitled") + QStringLiteral(".pdf"));
    } else {
        // completeBaseName cuts off the last extension only: pump.v2.xml becomes pump.v2.pdf, in
        // the same folder as the document.
        proposal = QFileInfo(proposal).path() + QLatin1Char('/') + QFileInfo(proposal).completeBaseName() +
                   QStringLiteral(".pdf");
    }
    PrintDialog dialog(proposal, this);
    if (dialog.exec() != QDialog::Accepted) return;
    const QString pdf = QFileInfo(dialog.Path()).absoluteFilePath();
    if (!PrintToPdf(pdf, dialog.IncludeGraphs())) return;
    // The finished file is opened in the system's viewer only when someone works at the screen.
    // Scripted and unattended runs just write it.
    if (host().messages().mode() == InteractionMode::Gui) QDesktopServices::openUrl(QUrl::fromLocalFile(pdf));
}

// ---- tools and help -------------------------------------------------------------------------

void MainWindow::OnPorts() {
    PortsDialog dialog(this);
    // The status bar shows the assigned port, which may have changed in the dialog.
    if (dialog.exec() == QDialog::Accepted) UpdateStatus();
}

void MainWindow::OnAnalysers() {
    AnalysersDialog dialog(this);
    dialog.exec();
}

void MainWindow::OnPreferences() {
    if (!plugIn_) return;
    std::shared_ptr<ISetup> setup;
    // A plug-in that fails to supply its setup is treated like one without any: no dialog opens.
    IgnoreErrors([&] { setup = plugIn_->Setup(); });
    if (!setup) return;
    PreferencesDialog dialog(setup, this);
    dialog.exec();
}

void MainWindow::OnHelp() {
    const auto element = Selected();
    if (!element) return;
    const QString page = HelpPage(element->PlugInID(), element->TestID());
    if (page.isEmpty()) {
        Ask(Tr("W2314::There is no help for this test."), mb::OkOnly | mb::Information);
        return;
    }
    QDialog dialog(this);
    dialog.setWindowTitle(Tr("W2315::Help: %%1", {element->Info()->Name()}));
    dialog.setAccessibleName(dialog.windowTitle());
    auto* layout = new QVBoxLayout(&dialog);
    auto* browser = new QTextBrowser(&dialog);
    browser->setAccessibleName(Plain(Tr("W2316::Help text")));
    browser->setSource(QUrl::fromLocalFile(page));
    layout->addWidget(browser);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    // The Close button has the reject role, so it arrives as rejected and not as accepted.
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog.resize(720, 560);
    dialog.exec();
}

void MainWindow::OnAbout() {
    QString plugIn = Tr("W2317::(not loaded)");
    // If the plug-in throws when asked for its name or version, the text "(not loaded)" stays.
    IgnoreErrors([&] {
        if (plugIn_) plugIn = QStringLiteral("%1 %2").arg(plugIn_->Name(), plugIn_->Version());
    });
    Ask(Tr("W2318::tavra %%1\nTest plug-in: %%2", {QApplication::applicationVersion(), plugIn}),
        mb::OkOnly | mb::Information);
}

// ---- remembered between sessions ------------------------------------------------------------

void MainWindow::AddRecent(const QString& path) {
    // The list is stored as one setting with a line per path, newest first. A path already in
    // third place of eight is taken out and put first, which leaves eight. A new one makes nine,
    // and the oldest is dropped.
    QStringList recent = host().setting(QStringLiteral("RecentDocuments")).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    recent.removeAll(path);
    recent.prepend(path);
    while (recent.size() > kRecentCount)
        recent.removeLast();
    host().setSetting(QStringLiteral("RecentDocuments"), recent.join(QLatin1Char('\n')));
}

void MainWindow::FillRecent() {
    recentMenu_->clear();
    const QStringList recent =
        host().setting(QStringLiteral("RecentDocuments")).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    int n = 0;
    for (const QString& path : recent) {
        ++n;
        // The number becomes the access key, as in "&1 path". The path is put in last, so a
        // percent sign in it is not replaced.
        QAction* a = recentMenu_->addAction(QStringLiteral("&%1 %2").arg(n).arg(QDir::toNativeSeparators(path)));
        connect(a, &QAction::triggered, this, [this, path] {
            if (MaySetAside()) OpenDocument(path);
        });
    }
    // A disabled entry stands in, so the submenu does not open empty.
    if (recent.isEmpty()) recentMenu_->addAction(Tr("W2319::(none)"))->setEnabled(false);
}

void MainWindow::RememberFolder(const QString& path) {
    // The folder serves as the starting point for the open, template, save and print proposals.
    host().setSetting(QStringLiteral("LastFolder"), QFileInfo(path).absolutePath());
}

// Settings are stored as text, so the binary states are written as Base64. RestoreLayout reads the
// same three keys.
void MainWindow::SaveLayout() {
    host().setSetting(QStringLiteral("WindowGeometry"), QString::fromLatin1(saveGeometry().toBase64()));
    host().setSetting(QStringLiteral("MainSplitter"), QString::fromLatin1(main_->saveState().toBase64()));
    host().setSetting(QStringLiteral("BodySplitter"), QString::fromLatin1(body_->saveState().toBase64()));
}

void MainWindow::RestoreLayout() {
    const auto bytes = [](const QString& key) {
        return QByteArray::fromBase64(host().setting(key).toLatin1());
    };
    // A missing setting decodes to an empty array and is skipped, which keeps the size BuildLayout
    // set.
    if (const QByteArray g = bytes(QStringLiteral("WindowGeometry")); !g.isEmpty()) restoreGeometry(g);
    if (const QByteArray s = bytes(QStringLiteral("MainSplitter")); !s.isEmpty()) main_->restoreState(s);
    if (const QByteArray s = bytes(QStringLiteral("BodySplitter")); !s.isEmpty()) {
        body_->restoreState(s);
    } else {
        // The default split for the first start: 460 and 820 add up to 1280, the default window
        // width.
        body_->setSizes({460, 820});
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (!MaySetAside()) {
        // Ignoring the event keeps the window open, with its document and recovery copy untouched.
        event->ignore();
        return;
    }
    SaveLayout();
    DropRecovery();  // saved or discarded: the copy has done its work
    // Closing does not necessarily destroy the window, so the dialogs are released here and not
    // left to the destructor alone.
    for (DockedDialog* page : pages_)
        page->Unload();
    event->accept();
}

}  // namespace tavra::window
