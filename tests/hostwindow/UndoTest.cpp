// Undo and redo as a technician reaches them: Ctrl+Z and Ctrl+Shift+Z from the list of tests, over
// header fields, the sequence, configurations, limits, and a test performed in between.

#include "DocumentHeader.h"
#include "DocumentSession.h"
#include "Fakes.h"
#include "HostWindowFixture.h"

#include "tavra/HostDocument.h"

#include <QLineEdit>
#include <QMenuBar>
#include <QStatusBar>
#include <QTabWidget>

namespace {

class Undo : public HostWindow {
protected:
    // Shortcuts reach the window in front: after a test guide closed, the window is again.
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
        if (QApplication::activeWindow() != window.get()) {
            QApplication::setActiveWindow(window.get());
            ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        }
        window->Tests()->setFocus();
        QTest::keyClick(window->Tests(), key, modifiers);
        QCoreApplication::processEvents();
    }
    void UndoKey() { Key(Qt::Key_Z); }
    void RedoKey() { Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); }
    float FlowRate(int row) const {
        const auto config =
            std::dynamic_pointer_cast<dravo::CConfigFlow>(window->Document()->Elements().at(row)->Configuration());
        return config ? config->FlowRate() : -1.f;
    }
};

}  // namespace

TEST_F(Undo, EveryEditOfTheDocumentIsUndoneAndRedoneFromTheKeyboard) {
    // A field typed into is one edit.
    Type(window->Header()->Field(QStringLiteral("Title")), QStringLiteral("Ward 4B"));
    Add(100);
    Add(200);
    window->Tests()->setCurrentItem(window->Tests()->topLevelItem(0));
    window->Tabs()->setCurrentIndex(0);
    const float rateBefore = FlowRate(0);
    Type(Named<QLineEdit>(window.get(), QStringLiteral("Pump flow rate [ml/h]")), QStringLiteral("12,5"));
    ASSERT_FLOAT_EQ(FlowRate(0), 12.5f);
    Key(Qt::Key_Down, Qt::AltModifier);  // the flow test below the occlusion test
    ASSERT_EQ(Rows(), (QStringList{"Occlusion test|Not run", "Volumetric / flow test|Not run"}));
    tavra::host().messages().queueAnswer(tavra::mb::AnswerYes);
    Key(Qt::Key_Delete, Qt::NoModifier);
    ASSERT_EQ(Rows(), (QStringList{"Occlusion test|Not run"}));
    ASSERT_EQ(Caption("Undo"), QStringLiteral("Undo: Remove test"));
    ASSERT_TRUE(window->Action(QStringLiteral("Undo"))->isEnabled());

    // Back, step by step: the removed test returns with what was typed into it.
    UndoKey();
    EXPECT_EQ(Rows(), (QStringList{"Occlusion test|Not run", "Volumetric / flow test|Not run"}));
    EXPECT_FLOAT_EQ(FlowRate(1), 12.5f);
    EXPECT_EQ(window->Selected()->Info()->Name(), QStringLiteral("Volumetric / flow test"));
    EXPECT_TRUE(window->statusBar()->currentMessage().contains(QStringLiteral("Remove test")));
    UndoKey();
    EXPECT_EQ(Rows(), (QStringList{"Volumetric / flow test|Not run", "Occlusion test|Not run"}));
    UndoKey();
    EXPECT_FLOAT_EQ(FlowRate(0), rateBefore) << "the configuration as it was before the typing";
    UndoKey();
    UndoKey();
    EXPECT_EQ(Rows(), QStringList{});
    EXPECT_EQ(window->Header()->Field(QStringLiteral("Title"))->text(), QStringLiteral("Ward 4B"));
    UndoKey();
    EXPECT_EQ(window->Header()->Field(QStringLiteral("Title"))->text(), QString());
    EXPECT_FALSE(window->IsModified()) << "back where the document started";
    EXPECT_FALSE(window->Action(QStringLiteral("Undo"))->isEnabled());

    // And forward again to the end.
    for (int i = 0; i < 6; ++i)
        RedoKey();
    EXPECT_EQ(window->Header()->Field(QStringLiteral("Title"))->text(), QStringLiteral("Ward 4B"));
    EXPECT_EQ(Rows(), (QStringList{"Occlusion test|Not run"}));
    EXPECT_FALSE(window->Action(QStringLiteral("Redo"))->isEnabled());
    UndoKey();
    EXPECT_FLOAT_EQ(FlowRate(1), 12.5f);

    // A new edit after undoing drops what was undone.
    window->Tests()->setCurrentItem(window->Tests()->topLevelItem(0));
    window->Tabs()->setCurrentIndex(0);
    Type(window->Header()->Field(QStringLiteral("Technician")), QStringLiteral("A. Keller"));
    EXPECT_FALSE(window->Action(QStringLiteral("Redo"))->isEnabled());
}

// Performing is no edit: it is not undone, and it takes away nothing the technician can still undo;
// undoing an edit never takes a measured result out of the document without asking.
TEST_F(Undo, APerformedTestKeepsItsResultThroughUndo) {
    StartAnalyser();
    Type(window->Header()->Field(QStringLiteral("Title")), QStringLiteral("Annual check"));
    Add(100);
    FlowConfig()->SetInterrogationTime(1);
    FlowConfig()->SetTestTime(20);
    FlowConfig()->SetDelayTime(0);
    window->Tabs()->setCurrentIndex(0);
    Type(Named<QLineEdit>(window.get(), QStringLiteral("Pump flow rate [ml/h]")), QStringLiteral("20"));
    ASSERT_EQ(PerformToTheEnd([&] { window->PerformSelected(); }), 1);
    ASSERT_TRUE(window->Selected()->Result());

    // The limits typed after the result: undone with the verdict they gave.
    const QString verdict = Rows().at(0);
    window->Tabs()->setCurrentIndex(1);
    Type(Named<QLineEdit>(window.get(), QStringLiteral("Mean flow: lower limit")), QStringLiteral("-60"));
    Type(Named<QLineEdit>(window.get(), QStringLiteral("Mean flow: upper limit")), QStringLiteral("-50"));
    ASSERT_EQ(Rows().at(0), QStringLiteral("Volumetric / flow test|Failed"));
    UndoKey();
    UndoKey();
    EXPECT_EQ(Rows().at(0), verdict);
    ASSERT_TRUE(window->Selected()->Result()) << "the result stays";
    EXPECT_FLOAT_EQ(FlowRate(0), 20.f) << "the configuration it was measured with stays";

    // The header typed before the test is still undone; adding the measured test is undone only
    // when the technician says so, No the default.
    EXPECT_EQ(Caption("Undo"), QStringLiteral("Undo: Add test"));
    ASSERT_TRUE(window->Action(QStringLiteral("Undo"))->isEnabled())
        << window->Session()->Edits().UndoText().toStdString();
    tavra::host().messages().clear();
    tavra::host().messages().queueAnswer(tavra::mb::AnswerNo);
    UndoKey();
    ASSERT_EQ(tavra::host().messages().shown().size(), 1);
    EXPECT_TRUE(tavra::host().messages().shown().at(0).style & tavra::mb::DefaultSecond);
    EXPECT_EQ(Rows().size(), 1);
    tavra::host().messages().queueAnswer(tavra::mb::AnswerYes);
    UndoKey();
    EXPECT_EQ(Rows(), QStringList{});
    RedoKey();
    ASSERT_EQ(Rows().size(), 1);
    EXPECT_TRUE(window->Document()->Elements().at(0)->Result()) << "redone with its result";
    tavra::host().messages().queueAnswer(tavra::mb::AnswerNo);
    UndoKey();  // asked again
    EXPECT_EQ(Rows().size(), 1);
    tavra::host().messages().queueAnswer(tavra::mb::AnswerYes);
    UndoKey();
    UndoKey();
    EXPECT_EQ(window->Header()->Field(QStringLiteral("Title"))->text(), QString());
}

// A test that cannot be read back (here one that writes nothing) is never dropped by an undo: the
// document stays as it is and the technician is told.
TEST_F(Undo, AnUndoThatCannotBeDoneLeavesTheDocumentAsItIs) {
    auto unreadable = std::make_shared<FakeElement>("Foreign test", "");
    window->Document()->InsertElement(0, unreadable);
    window->Session()->Edited(QStringLiteral("Add test"), unreadable);
    Add(100);
    ASSERT_EQ(window->Tests()->topLevelItemCount(), 2);
    const auto rows = window->Tests()->findItems(QStringLiteral("Foreign test"), Qt::MatchExactly);
    ASSERT_EQ(rows.size(), 1);
    window->Tests()->setCurrentItem(rows.first());
    tavra::host().messages().queueAnswer(tavra::mb::AnswerYes);
    Key(Qt::Key_Delete, Qt::NoModifier);  // the foreign test goes
    ASSERT_EQ(window->Document()->Elements().size(), 1);
    const auto flow = window->Document()->Elements().at(0);
    tavra::host().messages().clear();
    UndoKey();
    // Bringing it back means reading it back, which cannot be done: nothing is done.
    EXPECT_EQ(window->Document()->Elements(), (QList<std::shared_ptr<tavra::ITestElement>>{flow}));
    ASSERT_EQ(tavra::host().messages().shown().size(), 1);
    EXPECT_TRUE(tavra::host().messages().shown().at(0).text.contains(QStringLiteral("cannot be read back")));
    EXPECT_EQ(window->Session()->Edits().UndoText(), QStringLiteral("Remove test")) << "still there to undo";
    EXPECT_EQ(Rows(), (QStringList{"Volumetric / flow test|Not run"}));
}

TEST_F(Undo, TheEditMenuNamesWhatItUndoesInBothLanguages) {
    for (const char* language : {"English", "Deutsch"}) {
        SCOPED_TRACE(language);
        window->close();
        tavra::host().language().setLanguage(QLatin1String(language));
        Open();
        const bool german = QLatin1String(language) == QLatin1String("Deutsch");
        QAction* add = window->Action(QStringLiteral("AddTest"));
        ASSERT_TRUE(add && add->menu());
        EXPECT_EQ(Caption("AddTest"), german ? QStringLiteral("Test hinzufügen") : QStringLiteral("Add test"));
        add->menu()->actions().first()->trigger();
        QAction* undo = window->Action(QStringLiteral("Undo"));
        ASSERT_TRUE(undo);
        EXPECT_EQ(Caption("Undo"), german ? QStringLiteral("Rückgängig: Test hinzufügen")
                                          : QStringLiteral("Undo: Add test"));
        EXPECT_EQ(undo->shortcut(), QKeySequence(QKeySequence::Undo));
        QStringList menus;
        for (QAction* menu : window->menuBar()->actions())
            menus << menu->text();
        EXPECT_EQ(menus.at(1), german ? QStringLiteral("&Bearbeiten") : QStringLiteral("&Edit"));
        tavra::host().messages().queueAnswer(tavra::mb::AnswerNo);
        window->close();
        window.reset();
        Open();
    }
    tavra::host().language().setLanguage(QStringLiteral("English"));
}
