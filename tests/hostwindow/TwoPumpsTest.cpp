// A technician testing two pumps in two windows: which window is which pump, what the status bar
// says while a test waits for them, and a window that fits the bench's screen.
#include "HostWindowFixture.h"

#include "ChannelStatus.h"
#include "DocumentFileDialog.h"
#include "DocumentHeader.h"
#include "PortsDialog.h"
#include "WindowMenu.h"
#include "XTempResultsFlow.h"

#include "tavra/AnalyserData.h"
#include "tavra/HostDocument.h"
#include "tavra/IPlugInTypes.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>

namespace {

// The name is the field's English label and must be plain Latin-1 text. The field is looked up
// again at each call, so the helper works for whichever window is passed in.
QLineEdit* HeaderField(MainWindow* window, const char* name) {
    return window->Header()->Field(QLatin1String(name));
}

}  // namespace

// Two checks in one: the geometry the window opens with, before anything resizes it, then the
// channel text measured for each pairing of two languages and two window sizes.
TEST_F(HostWindow, TheWindowOpensWithinTheScreenAndItsChannelTextIsNeverCut) {
    const QRect room = window->screen()->availableGeometry();
    // frameGeometry() counts the title bar and borders, and availableGeometry() leaves out the
    // room the desktop keeps for itself, so a window that fits here can be reached at all its
    // edges.
    EXPECT_TRUE(room.contains(window->frameGeometry())) << window->width() << "x" << window->height();
    // A child's own geometry is relative to its parent; mapping the corner to global coordinates
    // makes it comparable with the screen's rectangle.
    const QRect bar(window->statusBar()->mapToGlobal(QPoint(0, 0)), window->statusBar()->size());
    EXPECT_TRUE(window->statusBar()->isVisible() && room.contains(bar));

    // The text looked for below has an entry for channel 2, so this test asks for a model instead
    // of taking the default one.
    StartAnalyser(mtisim::Model::Mirel);
    tavra::host().dialogs().setAnswer(QStringLiteral("SaveAs"),
                                      Path("a-folder-with-a-rather-long-name/and-another-one-below-it/"
                                           "SN-4512 Annual check of the ward's pump.xml"));
    // The folders have to be there before Save() writes into them, and they must match the ones in
    // the SaveAs answer above.
    QDir(home.path()).mkpath(QStringLiteral("a-folder-with-a-rather-long-name/and-another-one-below-it"));
    Add(100);
    ASSERT_TRUE(window->Save());
    for (const char* language : {"English", "Deutsch"}) {
        SCOPED_TRACE(language);
        tavra::host().language().setLanguage(QLatin1String(language));
        for (const QSize size : {QSize(1024, 700), QSize(800, 600)}) {
            window->resize(size);
            auto* channels =
                window->findChild<tavra::window::ChannelStatus*>(QStringLiteral("ChannelStatus"));
            ASSERT_TRUE(channels);
            // Language and size have both changed since the text was last made. Update() and the
            // short wait let text and layout catch up before they are measured.
            channels->Update();
            Settle(50);
            EXPECT_TRUE(channels->text().contains(QLatin1String(language) == QLatin1String("English")
                                                      ? QStringLiteral("Ch 2: free")
                                                      : QStringLiteral("Kanal 2: frei")))
                << channels->text().toStdString();
            // Neither cut nor pushing the window past the screen's edge.
            EXPECT_LE(window->width(), size.width());
            // The text's width in the label's own font has to fit the area it is drawn in. What
            // does not fit must have been shortened already, with the whole text kept in the tool
            // tip.
            EXPECT_LE(channels->fontMetrics().horizontalAdvance(channels->text()),
                      channels->contentsRect().width())
                << "at " << size.width();
            EXPECT_EQ(channels->toolTip(), channels->WholeText());
            EXPECT_TRUE(window->statusBar()->rect().contains(channels->geometry()));
        }
    }
    // The language belongs to the host, not to this window, so it is put back for what runs
    // afterwards.
    tavra::host().language().setLanguage(QStringLiteral("English"));
}

TEST_F(HostWindow, EachWindowNamesItsPumpAndTheWindowMenuGoesFromOneToTheOther) {
    Type(HeaderField(window.get(), "Title"), QStringLiteral("Annual check"));
    Type(HeaderField(window.get(), "Pump serial number"), QStringLiteral("SN-4512"));
    // The title is built from pump, document title and program name, with the asterisk for unsaved
    // changes. The second window below has no serial number and no title, so its asset number and
    // "Untitled" take their places.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("SN-4512 — Annual check* — tavra"));

    MainWindow* other = window->OpenWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(other));
    Type(HeaderField(other, "Pump asset number"), QStringLiteral("INV-0815"));
    EXPECT_EQ(other->windowTitle(), QStringLiteral("INV-0815 — Untitled* — tavra"));

    // The Window menu lists both, this one checked.
    auto* menu = window->findChild<tavra::window::WindowMenu*>(QStringLiteral("WindowMenu"));
    ASSERT_TRUE(menu);
    // The signal is emitted by hand so that the menu brings its entries up to date without being
    // opened.
    emit menu->aboutToShow();
    QStringList listed;
    // The window entries are the checkable ones; other actions in the menu are passed over.
    for (QAction* entry : menu->actions())
        if (entry->isCheckable())
            listed << entry->text() + (entry->isChecked() ? QStringLiteral(" (here)") : QString());
    EXPECT_EQ(listed, (QStringList{QStringLiteral("&1 SN-4512 — Annual check* — tavra (here)"),
                                   QStringLiteral("&2 INV-0815 — Untitled* — tavra")}));

    // Ctrl+F6 goes to the other pump's window, Ctrl+Shift+F6 back, round the open windows.
    const auto* next = window->Action(QStringLiteral("NextWindow"));
    const auto* previous = window->Action(QStringLiteral("PreviousWindow"));
    ASSERT_TRUE(next && previous);
    EXPECT_EQ(next->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F6));
    EXPECT_EQ(previous->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F6));
    // The shortcuts are compared as bindings, and the stepping is called directly. With two
    // windows, a step forward from the second wraps round to the first, and a step back from the
    // first wraps to the second.
    EXPECT_EQ(tavra::window::WindowMenu::Step(window.get(), +1), other);
    EXPECT_EQ(tavra::window::WindowMenu::Step(other, +1), window.get());
    EXPECT_EQ(tavra::window::WindowMenu::Step(window.get(), -1), other);

    // The typed asset number is unsaved, so the answer must be queued before close() asks about
    // it.
    tavra::host().messages().queueAnswer(tavra::mb::AnswerNo);
    other->close();
}

TEST_F(HostWindow, SaveAsProposesThePumpWithTheTitle) {
    // The serial number wins over the asset number, which is used when the serial is empty. Empty
    // parts leave no stray space, and with nothing filled in the name is "Untitled". Characters
    // unfit for a file name become dashes: "SN/45:12" and "Check?" give "SN-45-12 Check-.xml".
    const struct {
        const char* serial;
        const char* asset;
        const char* title;
        const char* proposed;
    } cases[] = {
        {"SN-4512", "INV-1", "Annual check", "SN-4512 Annual check.xml"},
        {"", "INV-1", "Annual check", "INV-1 Annual check.xml"},
        {"SN-4512", "", "", "SN-4512.xml"},
        {"", "", "", "Untitled.xml"},
        {"SN/45:12", "", "Check?", "SN-45-12 Check-.xml"},
    };
    for (const auto& c : cases) {
        tavra::HostDocument document;
        document.device.serialNo = QLatin1String(c.serial);
        document.device.assetNo = QLatin1String(c.asset);
        document.title = QLatin1String(c.title);
        const QString proposed = tavra::window::ProposedFile(&document, QStringLiteral(".xml"));
        EXPECT_EQ(QFileInfo(proposed).fileName(), QLatin1String(c.proposed)) << c.serial << " " << c.title;
        // absolutePath() drops the file name from the proposal, while absoluteFilePath() keeps the
        // last part of LastFolder(), which is the folder itself; both sides are then absolute
        // folder paths.
        EXPECT_EQ(QFileInfo(proposed).absolutePath(),
                  QFileInfo(tavra::window::LastFolder()).absoluteFilePath());
    }
}

TEST_F(HostWindow, TheTechnicianIsRememberedForTheNextDocument) {
    Type(HeaderField(window.get(), "Technician"), QStringLiteral("A. Weber"));
    Add(100);
    tavra::host().dialogs().setAnswer(QStringLiteral("SaveAs"), Path("first.xml"));
    // Saving first leaves nothing unsaved for NewDocument() to ask about.
    ASSERT_TRUE(window->Save());
    ASSERT_TRUE(window->NewDocument());
    EXPECT_EQ(HeaderField(window.get(), "Technician")->text(), QStringLiteral("A. Weber"));
    // A technician filled in from memory must not count as an edit, or an untouched new document
    // would ask to be saved.
    EXPECT_FALSE(window->IsModified());
    // A new window and a document from a template too.
    MainWindow* other = window->OpenWindow();
    EXPECT_EQ(HeaderField(other, "Technician")->text(), QStringLiteral("A. Weber"));
    ASSERT_TRUE(other->NewFromTemplate(Path("first.xml")));
    EXPECT_EQ(other->Document()->technician, QStringLiteral("A. Weber"));
    other->close();
}

// After Stop the guide waits for the technician: the status bar says so, the time stays where the
// test was stopped, and a re-run that is discarded or cancelled leaves the document as it was.
TEST_F(HostWindow, AStoppedReRunWaitsForAcceptAndADiscardedOneLeavesTheDocumentUnmodified) {
    StartAnalyser();
    sim->setPumpErrorPercent(0);
    Add(100);
    FlowConfig()->SetFlowRate(100);
    FlowConfig()->SetInterrogationTime(1);
    FlowConfig()->SetTestTime(120);
    FlowConfig()->SetDelayTime(0);
    ASSERT_EQ(PerformToTheEnd([&] { window->PerformSelected(); }), 1);
    // Kept to compare by pointer later: the document must still hold this very result object, not
    // an equal copy.
    const auto accepted = window->Selected()->Result();
    ASSERT_TRUE(accepted);
    ASSERT_EQ(accepted->Status(), 1);
    tavra::host().dialogs().setAnswer(QStringLiteral("SaveAs"), Path("rerun.xml"));
    // From this saved state on, any modified flag can come from the re-runs alone.
    ASSERT_TRUE(window->Save());
    ASSERT_FALSE(window->IsModified());

    QString elapsed, english, german;
    bool discarded = false;
    // PerformSelected() comes back after the guide is closed, so the steps inside the guide run
    // from this hook, set beforehand. It stores what it sees in the variables above, and the
    // checks follow after the call.
    dravo::FTestGuide::OnShown() = [&](dravo::FTestGuide* g) {
        dravo::FTestGuide::OnShown() = nullptr;
        g->Toolbar()->Press(tavra::tgbiStart);
        if (WaitUntil([&] { return g->Running(); }, 10000)) {
            Settle(400);
            g->Toolbar()->Press(tavra::tgbiStop);
            // Stopping takes a while: the run has to end and the toolbar has to reach its finished
            // mode before the texts are read.
            WaitUntil([&] { return !g->Running() && g->Toolbar()->Mode() == tavra::tgmFinished; }, 30000);
            elapsed = g->FlowPanel()->ElapsedText();
            // Read in both languages while the guide is still open, since the waiting state ends
            // with Accept or Discard.
            english = tavra::window::ChannelStatus::Text();
            tavra::host().language().setLanguage(QStringLiteral("Deutsch"));
            german = tavra::window::ChannelStatus::Text();
            tavra::host().language().setLanguage(QStringLiteral("English"));
        }
        // Discard is pressed only if offered; otherwise the flag stays false and fails the check
        // after the guide has closed.
        discarded = g->Toolbar()->IsButtonAvailable(tavra::tgbiDiscard);
        if (discarded) g->Toolbar()->Press(tavra::tgbiDiscard);
        // Never left open, whatever went wrong above.
        if (g->isVisible()) QTest::keyClick(g, Qt::Key_Escape);
    };
    tavra::host().messages().queueAnswer(tavra::mb::AnswerYes);  // perform it again
    window->PerformSelected();
    EXPECT_TRUE(discarded);
    // Zero-padded times of equal length sort as text in time order, so this means less than the
    // 120 seconds configured. An empty text would sort lower too; the status bar checks below fail
    // if the test never got running.
    EXPECT_LT(elapsed, QStringLiteral("00:02:00")) << elapsed.toStdString();
    EXPECT_TRUE(english.contains(QStringLiteral("finished — waiting for Accept"))) << english.toStdString();
    EXPECT_FALSE(english.contains(QStringLiteral("running"))) << english.toStdString();
    EXPECT_TRUE(german.contains(QStringLiteral("beendet – wartet auf Übernehmen"))) << german.toStdString();
    EXPECT_EQ(window->Selected()->Result(), accepted);
    EXPECT_FALSE(window->IsModified());

    // Closed before its start.
    dravo::FTestGuide::OnShown() = [&](dravo::FTestGuide* g) {
        dravo::FTestGuide::OnShown() = nullptr;
        QTest::keyClick(g, Qt::Key_Escape);
    };
    tavra::host().messages().queueAnswer(tavra::mb::AnswerYes);  // perform it again
    window->PerformSelected();
    EXPECT_EQ(window->Selected()->Result(), accepted);
    EXPECT_FALSE(window->IsModified());
}

// A test performed again names its analyser in the guide's title only as far as it is known.
TEST_F(HostWindow, TheGuideTitleNamesTheAnalyserOnlyAsFarAsItIsKnown) {
    StartAnalyser();
    Add(100);
    FlowConfig()->SetInterrogationTime(1);
    FlowConfig()->SetTestTime(60);
    FlowConfig()->SetDelayTime(0);
    ASSERT_EQ(PerformToTheEnd([&] { window->PerformSelected(); }), 1);
    const auto element = window->Selected();
    // The title without any analyser is the base the expected titles are built on.
    const QString plain = tavra::TestGuideService::Title(element);
    auto unknown = std::make_shared<tavra::AnalyserData>();
    // A channel number alone does not identify an analyser, so this case expects the plain title
    // and no half-empty brackets.
    unknown->SetDetail(QStringLiteral("ChanNo"), QStringLiteral("1"));
    auto known = std::make_shared<tavra::AnalyserData>();
    // The three values appear as name, serial number and firmware; the title adds the "V" itself,
    // so "2.10" is shown as "V2.10".
    known->SetIdentity(QStringLiteral("Dravo"), QStringLiteral("1234"), QStringLiteral("2.10"));
    known->SetDetail(QStringLiteral("ChanNo"), QStringLiteral("1"));
    const std::pair<std::shared_ptr<tavra::AnalyserData>, QString> cases[] = {
        {nullptr, plain},
        {unknown, plain},
        {known, plain + QStringLiteral(" [Dravo - SN: 1234, Ch#: 1, FW: V2.10]")},
    };
    for (const auto& [analyser, title] : cases) {
        // A new guide for each case, so no caption is left over from the case before.
        dravo::FTestGuide guide(window.get());
        guide.SetCaption(element, analyser);
        EXPECT_EQ(guide.windowTitle(), title);
    }
}

TEST_F(HostWindow, DetectSaysWhatItFoundOrThatNothingAnswered) {
    StartAnalyser();
    // Port 1 is taken out of the host's list first, so that what Detect finds comes from the
    // device typed into the dialog.
    tavra::host().ports().remove(1);
    for (const bool present : {true, false}) {
        tavra::window::PortsDialog dialog(window.get());
        dialog.show();
        // The simulator keeps running in both passes; the second one merely names a device that
        // does not exist.
        const QString path = present ? sim->devicePath() : Path("no-such-device");
        Type(Named<QComboBox>(&dialog, QStringLiteral("Port 1 device")), path);
        // Detect() returns true in both cases, so its result does not tell whether an analyser
        // answered. The label's text does.
        ASSERT_TRUE(dialog.Detect());
        auto* said = Named<QLabel>(&dialog, QStringLiteral("What Detect found"));
        ASSERT_TRUE(said);
        EXPECT_EQ(said->text(), present ? QStringLiteral("Found: Dravo on port 1 (%1).").arg(path)
                                        : QStringLiteral("No analyser answered on the ports listed. Is it "
                                                         "switched on and its cable plugged in?"));
    }
}
