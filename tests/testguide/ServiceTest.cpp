#include "Fakes.h"
#include "HostFixture.h"

#include "tavra/TestGuide.h"
#include "tavra/Twips.h"

#include <QDialog>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <QScreen>
#include <QWidget>

#include <cmath>

using namespace tavra;

class TestGuideServiceTest : public HostFixture {};

TEST_F(TestGuideServiceTest, TitleIsNameAndDescription) {
    EXPECT_EQ(TestGuideService::Title(std::make_shared<FakeElement>("Flow", "Volumetric test")),
              QString::fromUtf8("Flow – Volumetric test"));
    EXPECT_EQ(TestGuideService::Title(std::make_shared<FakeElement>("Occlusion", "")), "Occlusion");
    EXPECT_EQ(TestGuideService::Title(nullptr), "");
}

TEST_F(TestGuideServiceTest, ConfirmCancelAsksYesOrNo) {
    const struct {
        int answer;
        bool confirmed;
    } cases[] = {{mb::AnswerYes, true}, {mb::AnswerNo, false}};
    for (const auto& c : cases) {
        host().messages().clear();
        host().messages().queueAnswer(c.answer);
        EXPECT_EQ(TestGuideService::ConfirmCancel(nullptr), c.confirmed);
        ASSERT_EQ(host().messages().shown().size(), 1);
        const MessageRecord& m = host().messages().shown().front();
        EXPECT_EQ(m.text, "Do you really want to cancel the test?");
        EXPECT_EQ(m.title, "Test guide");
        // No is the default: Enter by habit keeps the test.
        EXPECT_EQ(m.style, mb::YesNo | mb::Question | mb::DefaultSecond);
    }
}

// Stopping a test asks only once it has run a minute; No is the default and keeps it running.
TEST_F(TestGuideServiceTest, StoppingALongTestAsksFirst) {
    const struct {
        qint64 seconds;
        int answer;  // 0: not asked
        bool stops;
    } cases[] = {{59, 0, true}, {60, mb::AnswerNo, false}, {3725, mb::AnswerYes, true}};
    for (const auto& c : cases) {
        host().messages().clear();
        if (c.answer) host().messages().queueAnswer(c.answer);
        EXPECT_EQ(TestGuideService::ConfirmStop(nullptr, c.seconds), c.stops) << c.seconds;
        ASSERT_EQ(host().messages().shown().size(), c.answer ? 1 : 0) << c.seconds;
        if (!c.answer) continue;
        const MessageRecord& m = host().messages().shown().front();
        EXPECT_TRUE(m.style & mb::DefaultSecond);
        if (c.seconds == 3725) {
            EXPECT_TRUE(m.text.contains("01:02:05")) << m.text.toStdString();
        }
    }
    // An unattended run's own stop (Ctrl-C, --max-seconds) after hours: nobody is asked, and the
    // question's default No never keeps the test running.
    host().messages().clear();
    host().messages().setMode(InteractionMode::Unattended);
    EXPECT_TRUE(TestGuideService::ConfirmStop(nullptr, 7200));
    EXPECT_TRUE(host().messages().shown().isEmpty());
    host().messages().setMode(InteractionMode::Scripted);
}

// A second test's window started while the first test waits for the analyser would hold that wait
// until it closed: what opens one waits for the wait to end, and then runs in the test dialog's own
// loop.
TEST_F(TestGuideServiceTest, WorkThatOpensAWindowWaitsUntilNoReplyIsAwaited) {
    QDialog dialog;
    bool ran = false, ranDuringWait = false, atModalLoop = false, inWaitAtModalLoop = true;
    QTimer::singleShot(0, &dialog, [&] {
        // A wait for a reply, nested in the dialog's loop.
        QEventLoop wait;
        TestGuideService::WhenSafe(&dialog, [&] {
            ran = true;
            atModalLoop = TestGuideService::AtModalLoop();
            QTimer::singleShot(0, &dialog, &QDialog::accept);
        });
        QTimer::singleShot(150, &wait, &QEventLoop::quit);
        QTimer::singleShot(50, &wait, [&] { inWaitAtModalLoop = TestGuideService::AtModalLoop(); });
        wait.exec();
        ranDuringWait = ran;
    });
    TestGuideService::ShowModal(&dialog);
    EXPECT_TRUE(ran);
    EXPECT_FALSE(ranDuringWait);
    EXPECT_TRUE(atModalLoop);
    EXPECT_FALSE(inWaitAtModalLoop);
    EXPECT_FALSE(TestGuideService::AtModalLoop());  // no test dialog open
}

TEST_F(TestGuideServiceTest, TwipsFollowTheScreensLogicalDpi) {
    QWidget widget;
    const double dpi = widget.screen()->logicalDotsPerInchX();
    const struct { int twips; } cases[] = {{0}, {15}, {255}, {1440}, {4335}, {-300}};
    for (const auto& c : cases) {
        const int pixels = static_cast<int>(std::lround(c.twips * dpi / 1440.0));
        EXPECT_EQ(TwipsToPixels(c.twips, &widget), pixels) << c.twips;
        EXPECT_EQ(TwipsToPixels(c.twips), pixels) << c.twips;
        EXPECT_NEAR(PixelsToTwips(pixels, &widget), c.twips, 1440.0 / dpi / 2 + 1) << c.twips;
    }
    if (qFuzzyCompare(dpi, 96.0)) {
        EXPECT_EQ(TwipsToPixels(15), 1);
    }
}
