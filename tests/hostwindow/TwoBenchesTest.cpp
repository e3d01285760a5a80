// Two pumps tested at once on the two channels of one analyser, each in its own window, with real
// message boxes: what one test says belongs to its own guide, and the technician at the other
// guide keeps the keyboard.
#include "COcclResultColl.h"
#include "CResultOcclusion.h"
#include "DocumentHeader.h"
#include "HostWindowFixture.h"
#include "TestSequence.h"

#include "tavra/Language.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

namespace {

// The visible message box whose text has `text` in it, or none.
QMessageBox* Box(const QString& text) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible() && box->text().contains(text))
            return box;
    return nullptr;
}

// A key as the keyboard delivers it: to the focus of the active window.
void PressKey(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QWidget* target =
        QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
    if (target) QTest::keyClick(target, key, modifiers);
}

}  // namespace

// The flow test of the first window ends while the technician works the occlusion guide of the
// second: the end message waits over the flow guide alone, names its pump and channel, and Alt+S
// typed in the occlusion guide meanwhile opens its clamp at once, without a question.
TEST_F(HostWindow, AMessageOfOneTestWaitsOverItsOwnGuideWhileTheOtherGuideKeepsTheKeyboard) {
    struct Case {
        const char* language;
        const char* completed;
        const char* expected;
    };
    StartAnalyser(mtisim::Model::Mirel, 20);
    tavra::host().dialogs().setAnswer(QStringLiteral("FSelectChannel"), QStringLiteral("1"));
    for (const Case& c :
         {Case{"English", "Test completed.", "Pump SN-4512, channel 1: Test completed."},
          Case{"Deutsch", "Test abgeschlossen.", "Pumpe SN-4512, Kanal 1: Test abgeschlossen."}}) {
        SCOPED_TRACE(c.language);
        tavra::host().language().setLanguage(QStringLiteral("English"));
        auto first = std::make_unique<MainWindow>();
        auto second = std::make_unique<MainWindow>();
        first->show();
        second->show();
        Add(100, first.get());
        FlowConfig(first.get())->SetInterrogationTime(5);
        FlowConfig(first.get())->SetTestTime(40);
        FlowConfig(first.get())->SetDelayTime(0);
        Type(first->Header()->Field(QStringLiteral("Pump serial number")), QStringLiteral("SN-4512"));
        Type(first->Header()->Field(QStringLiteral("Technician")), QStringLiteral("A. Weber"));
        Add(200, second.get());
        Type(second->Header()->Field(QStringLiteral("Pump serial number")), QStringLiteral("SN-7731"));
        Type(second->Header()->Field(QStringLiteral("Technician")), QStringLiteral("A. Weber"));
        tavra::host().language().setLanguage(QLatin1String(c.language));
        tavra::host().messages().setMode(tavra::InteractionMode::Gui);

        QPointer<dravo::FTestGuide> flow, occlusion;
        QPointer<QMessageBox> box;
        bool overFlowGuide = false;
        Qt::WindowModality boxModality = Qt::NonModal;
        QString boxText;
        bool flowStarted = false, occlusionStarted = false, stopTyped = false, occlusionEndedUnderBox = false,
             questionAsked = false, stoppedAgain = false;
        QElapsedTimer boxClock;
        QTimer bench;
        QObject::connect(&bench, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* g = qobject_cast<dravo::FTestGuide*>(w);
                if (!g || !g->isVisible()) continue;
                if (g->parentWidget() == first.get()) flow = g;
                if (g->parentWidget() == second.get()) occlusion = g;
            }
            if (Box(QStringLiteral("?"))) questionAsked = true;
            if (flow && !flowStarted && flow->Toolbar()->Mode() == tavra::tgmReady) {
                flowStarted = true;
                flow->Toolbar()->Press(tavra::tgbiStart);
                QTimer::singleShot(0, second.get(), [&] {
                    second->Tests()->setCurrentItem(second->Tests()->topLevelItem(0));
                    second->PerformSelected();
                });
            }
            // The technician moves to the second bench and starts its test from the keyboard.
            if (occlusion && !occlusionStarted && occlusion->Toolbar()->Mode() == tavra::tgmReady) {
                occlusionStarted = true;
                occlusion->activateWindow();
                QApplication::setActiveWindow(occlusion);
                PressKey(Qt::Key_S, Qt::AltModifier);
            }
            if (!box && (box = Box(QLatin1String(c.completed)))) {
                overFlowGuide = flow && box->parentWidget() == flow.data();
                boxModality = box->windowModality();
                boxText = box->text();
                boxClock.start();
            }
            if (box && box->isVisible()) {
                // Once the box has come, the next key press is the occlusion's Stop.
                if (!stopTyped && boxClock.elapsed() > 150 && occlusion && occlusion->Running()) {
                    stopTyped = true;
                    PressKey(Qt::Key_S, Qt::AltModifier);
                }
                if (stopTyped && occlusion && !occlusion->Running() &&
                    occlusion->Toolbar()->Mode() == tavra::tgmFinished) {
                    occlusionEndedUnderBox = true;
                    occlusion->Toolbar()->Press(tavra::tgbiAccept);
                }
                // Read at last, as the technician goes back to the first bench.
                if (occlusionEndedUnderBox || boxClock.elapsed() > 15000) {
                    box->activateWindow();
                    QTest::mouseClick(box->buttons().value(0), Qt::LeftButton);
                }
                return;
            }
            // A Stop that was lost is pressed again once the box is gone, so that the bench ends.
            if (stopTyped && !occlusionEndedUnderBox && occlusion && occlusion->Running() && !stoppedAgain) {
                stoppedAgain = true;
                occlusion->Toolbar()->Press(tavra::tgbiStop);
            }
            for (dravo::FTestGuide* g : {flow.data(), occlusion.data()})
                if (g && g->isVisible() && !g->Running() && g->Toolbar()->Mode() == tavra::tgmFinished)
                    g->Toolbar()->Press(tavra::tgbiAccept);
        });
        bench.start(20);
        first->Tests()->setCurrentItem(first->Tests()->topLevelItem(0));
        first->PerformSelected();
        WaitUntil([&] { return !second->Sequence()->Busy(); }, 30000);
        bench.stop();
        tavra::host().messages().setMode(tavra::InteractionMode::Scripted);

        ASSERT_TRUE(flowStarted && occlusionStarted);
        EXPECT_TRUE(box.isNull() || !box->isVisible());
        EXPECT_EQ(boxText, QString::fromUtf8(c.expected));
        // Modal to the guide of its own test, not to the application.
        EXPECT_TRUE(overFlowGuide);
        EXPECT_EQ(boxModality, Qt::WindowModal);
        // The key typed at the second bench stopped its test while the box waited at the first.
        EXPECT_TRUE(stopTyped);
        EXPECT_TRUE(occlusionEndedUnderBox);
        EXPECT_FALSE(questionAsked);
        const auto occlusionResult = std::dynamic_pointer_cast<dravo::CResultOcclusion>(
            second->Document()->Elements().at(0)->Result());
        ASSERT_TRUE(occlusionResult);
        EXPECT_EQ(occlusionResult->PerformedTests()->Count(), 1);
        EXPECT_TRUE(first->Document()->Elements().at(0)->Result());

        for (MainWindow* w : {first.get(), second.get()}) {
            tavra::host().messages().queueAnswer(tavra::mb::AnswerNo);
            w->close();
        }
    }
    tavra::host().language().setLanguage(QStringLiteral("English"));
}
