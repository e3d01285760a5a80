/*
 * Builds the commands of a document window once and shares each action between menu bar, tool bar
 * and list, so that enabling or disabling it shows everywhere at once. The constructor runs from
 * the File menu to the tool bar, and the tool bar comes last because it reuses actions made for
 * the menus. Apart from the test kinds and the language choices, nothing is connected here; the
 * window does that through the public members. Keys of the list work on two paths: as shortcuts
 * while the list has focus, and through TriggerListKey from other controls.
 */
#include "WindowActions.h"

#include "FittingToolBar.h"
#include "RecentMenu.h"
#include "WindowMenu.h"
#include "WindowText.h"

#include "tavra/IPlugInTypes.h"
#include "tavra/TestObjects.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QActionGroup>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTextEdit>
#include <QToolButton>

namespace tavra::window {

namespace {
// The dynamic property through which Make and OpensModalWindow share the flag.
const char* const kOpensModal = "opensModalWindow";

// A test kind's name as a menu entry: its first letter that no entry before it has taken is the
// access key (kept in `taken`); an "&" of the name is shown as it is.
QString WithAccessKey(const QString& name, QString& taken) {
    // Doubled before the search, so that the marker inserted below is not doubled with them.
    QString text = QString(name).replace(QLatin1Char('&'), QStringLiteral("&&"));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i).toLower();
        if (!c.isLetterOrNumber() || taken.contains(c)) continue;
        // Stored in lower case, so "F" and "f" are one key. After "Flow" has become "&Flow", "Flow
        // rate" becomes "F&low rate"; a name whose letters and digits are all taken gets no access
        // key.
        taken += c;
        return text.insert(i, QLatin1Char('&'));
    }
    return text;
}
}  // namespace

// The action is a child of the window, which deletes it. `text` goes through Tr, while
// `objectName` stays the same in every language.
QAction* WindowActions::Make(const char* objectName, const char* text, const QKeySequence& shortcut,
                             Opens opens) {
    auto* action = new QAction(Tr(text), window_);
    action->setObjectName(QLatin1String(objectName));
    if (!shortcut.isEmpty()) action->setShortcut(shortcut);
    action->setProperty(kOpensModal, opens == Opens::ModalWindow);
    return action;
}

// An action not made by Make has no such property and counts as opening no modal window.
bool WindowActions::OpensModalWindow(const QAction* action) {
    return action->property(kOpensModal).toBool();
}

// Text fields and spin boxes are left out first because Delete, Insert and the like edit their
// contents; there the key must not remove or add a test.
bool WindowActions::TriggerListKey(QKeyEvent* event, QWidget* focus) const {
    if (qobject_cast<QLineEdit*>(focus) || qobject_cast<QAbstractSpinBox*>(focus) ||
        qobject_cast<QPlainTextEdit*>(focus) || qobject_cast<QTextEdit*>(focus))
        return false;
    const QKeySequence pressed(event->keyCombination());
    for (QAction* a : listActions) {
        // A disabled action is passed over: Delete with nothing to remove leaves the event
        // unaccepted and returns false, and the caller can treat the key in its usual way.
        if (a->isEnabled() && a->shortcut() == pressed) {
            event->accept();
            a->trigger();
            return true;
        }
    }
    return false;
}

WindowActions::WindowActions(QMainWindow* window, const std::shared_ptr<IPlugIn>& plugIn,
                             const std::function<void(int)>& add, QWidget* list)
    : window_(window) {
    const auto icon = [window](QStyle::StandardPixmap p) { return window->style()->standardIcon(p); };
    const auto keys = [](const char* k) { return QKeySequence(QLatin1String(k)); };
    constexpr Opens modal = Opens::ModalWindow;

    newDocument = Make("New", "W2010::&New", QKeySequence::New);
    newDocument->setIcon(icon(QStyle::SP_FileIcon));
    newFromTemplate = Make("NewFromTemplate", "W2011::New from &template…", {}, modal);
    open = Make("Open", "W2012::&Open…", QKeySequence::Open, modal);
    open->setIcon(icon(QStyle::SP_DialogOpenButton));
    recent = new RecentMenu(window);
    save = Make("Save", "W2014::&Save", QKeySequence::Save);
    save->setIcon(icon(QStyle::SP_DialogSaveButton));
    saveAs = Make("SaveAs", "W2015::Save &as…", keys("Ctrl+Shift+S"), modal);
    print = Make("Print", "W2016::&Print to PDF…", QKeySequence::Print, modal);
    saveAsTemplate = Make("SaveAsTemplate", "W2635::Save as te&mplate…");
    newWindow = Make("NewWindow", "W2018::New &window", keys("Ctrl+Shift+N"));
    closeWindow = Make("CloseWindow", "W2019::&Close window", keys("Ctrl+W"));
    quit = Make("Quit", "W2017::&Quit", keys("Ctrl+Q"));
    QMenu* file = window->menuBar()->addMenu(Tr("W2001::&File"));
    file->addActions({newDocument, newWindow, newFromTemplate, open});
    file->addMenu(recent);
    file->addSeparator();
    file->addActions({save, saveAs, saveAsTemplate});
    file->addSeparator();
    file->addAction(print);
    file->addSeparator();
    // The windows open in this process, beside the entries that open and close them.
    windowMenu = new WindowMenu(window);
    file->addMenu(windowMenu);
    file->addActions({closeWindow, quit});

    undo = Make("Undo", "W2651::&Undo", QKeySequence::Undo);
    redo = Make("Redo", "W2652::&Redo");
    // Made without a shortcut because redo has two; setShortcuts replaces the whole list, and the
    // first one is the one menus show.
    redo->setShortcuts({keys("Ctrl+Shift+Z"), keys("Ctrl+Y")});
    window->menuBar()->addMenu(Tr("W2006::&Edit"))->addActions({undo, redo});

    addMenu = new QMenu(Tr("W2020::&Add test"), window);
    // Without a plug-in the menu exists but stays empty, so addTest can be given it in any case.
    if (plugIn) {
        IgnoreErrors([&] {
            const auto kinds = plugIn->Tests();
            QString taken;
            // The collection counts from 1, and a null one ends the loop at once. `taken` lives
            // outside the loop because access keys must differ across all entries.
            for (int i = 1; kinds && i <= kinds->Count(); ++i) {
                const auto kind = kinds->Item(i);
                if (!kind) continue;
                const int testID = kind->TestID();
                QAction* entry =
                    addMenu->addAction(QIcon(QPixmap::fromImage(plugIn->Icon(testID, isSmall, {}))),
                                       WithAccessKey(kind->Info()->Name(), taken));
                // `add` is copied into the connection, since the reference parameter is gone when
                // the entry is chosen. The test's ID is passed on, not its place in the menu,
                // which shifts when a null kind is skipped.
                QObject::connect(entry, &QAction::triggered, window, [add, testID] { add(testID); });
            }
        });
    }
    addTest = Make("AddTest", "W2020::&Add test", QKeySequence(Qt::Key_Insert));
    // With a menu attached, the entry in the Test menu opens the kinds as a submenu, while Insert
    // still triggers the action itself.
    addTest->setMenu(addMenu);
    addTest->setIcon(icon(QStyle::SP_FileDialogNewFolder));
    duplicate = Make("DuplicateTest", "W2021::&Duplicate test", keys("Ctrl+D"));
    duplicate->setIcon(icon(QStyle::SP_FileDialogContentsView));
    remove = Make("RemoveTest", "W2022::Re&move test", QKeySequence::Delete);
    remove->setIcon(icon(QStyle::SP_TrashIcon));
    moveUp = Make("MoveUp", "W2023::Move &up", keys("Alt+Up"));
    moveUp->setIcon(icon(QStyle::SP_ArrowUp));
    moveDown = Make("MoveDown", "W2024::Move do&wn", keys("Alt+Down"));
    moveDown->setIcon(icon(QStyle::SP_ArrowDown));
    rename = Make("RenameTest", "W2025::Re&name test", QKeySequence(Qt::Key_F2));
    perform = Make("Perform", "W2026::&Perform", QKeySequence(Qt::Key_F5), modal);
    perform->setIcon(icon(QStyle::SP_MediaPlay));
    performAll = Make("PerformAll", "W2027::Perform a&ll", keys("Shift+F5"), modal);
    performAll->setIcon(icon(QStyle::SP_MediaSeekForward));
    // From elsewhere in the window these reach the list when the control in focus has no use for
    // them (MainWindow::keyPressEvent).
    listActions = {addTest, remove, moveUp, moveDown, rename};
    // With the default context these keys would work in the whole window and be taken from its
    // text fields. WidgetShortcut limits them to a focused widget that holds the action, hence the
    // addAction on the list.
    for (QAction* a : listActions) {
        a->setShortcutContext(Qt::WidgetShortcut);
        list->addAction(a);
    }
    QMenu* test = window->menuBar()->addMenu(Tr("W2002::&Test"));
    test->addActions({addTest, duplicate, remove, moveUp, moveDown, rename});
    test->addSeparator();
    test->addActions({perform, performAll});

    ports = Make("Ports", "W2030::&Ports…", {}, modal);
    analysers = Make("Analysers", "W2039::&Analysers…", {}, modal);
    preferences = Make("Preferences", "W2031::Pr&eferences…", {}, modal);
    recoveryFiles = Make("RecoveryFiles", "W2035::&Recovery files…", {}, modal);
    history = Make("History", "W2036::&History…", {}, modal);
    QMenu* tools = window->menuBar()->addMenu(Tr("W2003::T&ools"));
    tools->addActions({ports, analysers, preferences, recoveryFiles, history});
    QMenu* language = tools->addMenu(Tr("W2032::&Language"));
    auto* group = new QActionGroup(window);
    const QString current = host().language().language();
    // The first of each pair is the value compared and stored, the second only the caption. Each
    // language is named in itself, so it is not translated and can be found by someone who cannot
    // read the current one.
    for (const auto& [name, caption] : {std::pair{QStringLiteral("English"), QStringLiteral("&English")},
                                        std::pair{QStringLiteral("Deutsch"), QStringLiteral("&Deutsch")}}) {
        QAction* choice = language->addAction(caption);
        choice->setCheckable(true);
        choice->setChecked(current == name);
        group->addAction(choice);
        // `name` refers to a pair that ends with the loop, so the connection takes a copy.
        QObject::connect(choice, &QAction::triggered, window, [chosen = name] {
            host().setSetting(QStringLiteral("GUI"), chosen);
            host().messages().show(Tr("W2034::The language changes when tavra is started again."),
                                   QStringLiteral("tavra"), mb::OkOnly | mb::Information);
        });
    }
    language->addSeparator();
    // A note inside the menu, not a command: disabled, it cannot be chosen.
    language->addAction(Tr("W2033::Takes effect at the next start"))->setEnabled(false);

    help = Make("Help", "W2040::&Help on this test", QKeySequence::HelpContents, modal);
    about = Make("About", "W2041::&About tavra", {}, modal);
    window->menuBar()->addMenu(Tr("W2004::&Help"))->addActions({help, about});

    toolBar = new FittingToolBar(Tr("W2005::Tool bar"), window);
    window->addToolBar(toolBar);
    toolBar->setObjectName(QStringLiteral("ToolBar"));
    toolBar->setMovable(false);
    toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolBar->addActions({newDocument, open, save});
    toolBar->addSeparator();
    toolBar->addActions({addTest, duplicate, remove, moveUp, moveDown});
    toolBar->addSeparator();
    toolBar->addActions({perform, performAll});
    // A tool button is announced by its action's caption, without the access key's marker.
    for (QAction* a : toolBar->actions()) {
        // Needs the buttons, which exist only once the actions have been added. An action without
        // a widget is passed over.
        if (QWidget* button = toolBar->widgetForAction(a)) button->setAccessibleName(Plain(a->text()));
    }
    // The button is split: its main part triggers addTest, the arrow beside it opens the menu of
    // kinds.
    if (auto* addButton = qobject_cast<QToolButton*>(toolBar->widgetForAction(addTest)))
        addButton->setPopupMode(QToolButton::MenuButtonPopup);
    // What does not fit goes behind this button.
    if (auto* more = toolBar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button")))
        more->setAccessibleName(Tr("W2661::More tools"));
    toolBar->KeepText({addTest, perform, performAll});
}

}  // namespace tavra::window
