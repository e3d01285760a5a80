// The virtual instrument against the simulated analyser on a real pseudo-terminal.
#include "CDravoVTI.h"
#include "DriverTestSupport.h"
#include "FSelectChannel.h"
#include "HostFixture.h"
#include "MtiSimulator.h"
#include "SettingsBlock.h"
#include "Wire.h"

#include "tavra/DeviceAccess.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPushButton>
#include <QRegularExpression>

#include <grp.h>
#include <sys/stat.h>

using namespace dravo;

namespace {
// Both texts are compared word for word with what the driver shows. COM2 is in the first because
// Start assigns the simulator to port 2.
const char* kBusyText =
    "The Infusion Pump Tester connected to COM2 is currently busy running tests. This test cannot be "
    "started.";
const char* kNotFoundText =
    "No MTI was found connected. Check that your device is connected and that it has been powered on.";
}  // namespace

// Start may be called again within a test: it replaces the simulator, whose command log begins
// empty, and points port 2 at the new device path. sim is a fixture member, so it outlives the
// instruments, which are locals of the test body.
class Vti : public HostFixture {
protected:
    void Start(mtisim::Model model) {
        sim = std::make_unique<mtisim::Simulator>(model);
        QString error;
        ASSERT_TRUE(sim->start(&error)) << error.toStdString();
        tavra::host().ports().assign(2, sim->devicePath(), model == mtisim::Model::Mirel ? "mirel" : "Dravo",
                                     false);
    }
    // Commands the analyser received, without the identification exchange.
    QStringList SentAfter(int skip) const { return sim->receivedCommands().mid(skip); }
    std::unique_ptr<mtisim::Simulator> sim;
};

TEST_F(Vti, SingleChannelAnalyserConnectsWithoutAskingAndSendsBareCommands) {
    Start(mtisim::Model::Dravo);
    CDravoVTI vti;
    // InitVTI returns the port number on success and 0 on failure, so 2 is the port Start
    // assigned.
    ASSERT_EQ(vti.InitVTI(false), 2);
    const TMTIInfo info = vti.MTIInfo();
    // -1 means that no channel is selected, and commands then go out without a channel digit, as
    // SP and EP show below.
    EXPECT_EQ(info.ActiveChannel, -1);
    EXPECT_EQ(info.Name, "Dravo");
    EXPECT_EQ(info.ChannelCount, 1);
    EXPECT_FALSE(info.SerialNo.isEmpty());
    EXPECT_FALSE(info.FWVersion.isEmpty());
    EXPECT_EQ(info.PressureUnit, sim->pressureUnit());
    EXPECT_EQ(vti.MTIData()->Details().value(0).second, "1");
    EXPECT_EQ(vti.MTIData()->Owner(), "Dravo");
    EXPECT_TRUE(tavra::host().messages().shown().isEmpty());
    ASSERT_GE(sim->receivedCommands().size(), 3);
    // The opening exchange has a fixed order: GS for the state, GM for the settings, then IQ,
    // which carries the settings block back.
    EXPECT_EQ(sim->receivedCommands().mid(0, 2), (QStringList{"GS", "GM"}));
    EXPECT_TRUE(sim->receivedCommands()[2].startsWith("IQ"));

    const int before = static_cast<int>(sim->receivedCommands().size());
    vti.Prime();
    vti.StopPrime();
    EXPECT_EQ(SentAfter(before), (QStringList{"SP", "EP"}));
    EXPECT_EQ(tavra::host().ports().dataLinkCount(), 1);
    vti.DestroyVTI();
    EXPECT_EQ(tavra::host().ports().dataLinkCount(), 0);
}

TEST_F(Vti, TwoChannelAnalyserChoosesItsChannelFromTheStates) {
    const struct {
        int s1, s2;
        const char* answer;  // what the user does in the channel dialog
        int channel;
        const char* chanNo;
    } cases[] = {
        {0, 0, "close", -1, "1"}, {0, 0, "1", 0, "1"}, {0, 0, "2", 1, "2"},
        {0, 3, "2", 0, "1"},      {3, 1, "1", 1, "2"},
    };
    // States 0 and 1 count as free here and 3 as taken. With exactly one channel free the prepared
    // answer has no effect: for {0, 3} with answer "2" the instrument still gets channel 0.
    // Closing the dialog is no failure: the connection stands, without a channel.
    for (const auto& c : cases) {
        Start(mtisim::Model::Mirel);
        sim->setChannelState(0, c.s1);
        sim->setChannelState(1, c.s2);
        tavra::host().dialogs().setAnswer("FSelectChannel", c.answer);
        CDravoVTI vti;
        ASSERT_EQ(vti.InitVTI(false), 2) << c.s1 << c.s2 << c.answer;
        EXPECT_EQ(vti.MTIInfo().ActiveChannel, c.channel) << c.s1 << c.s2 << c.answer;
        EXPECT_EQ(vti.MTIInfo().Name, "mirel");
        // The number shown in the details counts from 1, ActiveChannel and the command prefix from
        // 0: answer "2" gives channel 1, the detail "2" and the command "1SP". With no channel the
        // detail reads "1" and the command is plain "SP".
        EXPECT_EQ(vti.MTIData()->Details().value(0).second, c.chanNo);
        const int before = static_cast<int>(sim->receivedCommands().size());
        vti.Prime();
        const QString expected = c.channel >= 0 ? QString::number(c.channel) + "SP" : QString("SP");
        EXPECT_EQ(SentAfter(before).value(0), expected);
        vti.DestroyVTI();
    }
}

TEST_F(Vti, ConnectFailuresShowTheirMessageAndReleaseThePort) {
    const struct {
        mtisim::Model model;
        int s1, s2;
        bool silent;
        const char* text;
    } cases[] = {
        {mtisim::Model::Mirel, 3, 3, false, kBusyText},
        {mtisim::Model::Dravo, 4, -1, false, kBusyText},
        {mtisim::Model::Dravo, 0, -1, true, kNotFoundText},
    };
    for (const auto& c : cases) {
        tavra::host().messages().clear();
        Start(c.model);
        sim->setChannelState(0, c.s1);
        if (c.s2 >= 0) sim->setChannelState(1, c.s2);
        sim->setSilent("GS", c.silent);
        CDravoVTI vti;
        EXPECT_EQ(vti.InitVTI(false), 0);
        ASSERT_EQ(tavra::host().messages().shown().size(), 1);
        EXPECT_EQ(tavra::host().messages().shown()[0].text, c.text);
        EXPECT_EQ(tavra::host().messages().shown()[0].style, 48);
        // A failed connect releases the channel and the data link by itself; both are checked
        // before DestroyVTI, which is then called on an instrument that holds nothing.
        EXPECT_EQ(vti.Channel(), nullptr);
        EXPECT_EQ(tavra::host().ports().dataLinkCount(), 0);
        vti.DestroyVTI();
    }
}

TEST_F(Vti, ErrorReplyToTheStatusQueryIsRetriedOnce) {
    Start(mtisim::Model::Dravo);
    // One error reply costs one extra GS and the exchange goes on with GM. Two in a row end the
    // attempt after the second GS, with the same message as for an analyser that is not there.
    sim->setErrorReplies("GS", 1);
    CDravoVTI once;
    EXPECT_EQ(once.InitVTI(false), 2);
    EXPECT_EQ(sim->receivedCommands().mid(0, 3), (QStringList{"GS", "GS", "GM"}));
    once.DestroyVTI();

    Start(mtisim::Model::Dravo);
    sim->setErrorReplies("GS", 2);
    CDravoVTI twice;
    EXPECT_EQ(twice.InitVTI(false), 0);
    EXPECT_EQ(sim->receivedCommands(), (QStringList{"GS", "GS"}));
    ASSERT_EQ(tavra::host().messages().shown().size(), 1);
    EXPECT_EQ(tavra::host().messages().shown()[0].text, kNotFoundText);
}

// A port this user may not open (not in its group): the technician is told which group to ask for,
// not that the port is in use or that no analyser is there, and nothing is sent.
TEST_F(Vti, APortTheUserMayNotOpenNamesTheGroupToAskFor) {
    Start(mtisim::Model::Dravo);
    const QByteArray tty = QFile::encodeName(sim->devicePath());
    // Mode 0660 leaves no access to users who are neither the owner nor in the group.
    ASSERT_EQ(::chmod(tty.constData(), 0660), 0);
    struct stat st {};
    ASSERT_EQ(::stat(tty.constData(), &st), 0);
    // getgrgid returns null for a group without an entry; the message is then expected to give the
    // number instead of a name.
    const group* gr = getgrgid(st.st_gid);
    const QString groupName = gr ? QString::fromLocal8Bit(gr->gr_name) : QString::number(st.st_gid);
    // Makes the access check decide as a user who is not the owner, the uid being shifted by 4242,
    // and who is in no group. The destructor restores the real identity even when an ASSERT leaves
    // the test early; otherwise later tests would be judged as this stranger.
    struct Stranger {
        explicit Stranger(uid_t owner) {
            tavra::ProcessIdentity::DecideAs(tavra::ProcessIdentity{owner + 4242, {}});
        }
        ~Stranger() { tavra::ProcessIdentity::DecideAs(std::nullopt); }
    } stranger(st.st_uid);
    CDravoVTI vti;
    EXPECT_EQ(vti.InitVTI(false), 0);
    ASSERT_EQ(tavra::host().messages().shown().size(), 1);
    EXPECT_EQ(tavra::host().messages().shown()[0].text,
              sim->devicePath() + " belongs to the group " + groupName +
                  ", which you are not in: ask for it, then log in again");
    Settle(200);
    EXPECT_TRUE(sim->receivedCommands().isEmpty());
}

TEST_F(Vti, WithoutAnAssignedPortNothingIsTouched) {
    CDravoVTI vti;
    // Start is not called, so no port has been assigned. Returning 0 without a message, and false
    // from the commands, is the whole reaction expected.
    EXPECT_EQ(vti.InitVTI(false), 0);
    EXPECT_TRUE(tavra::host().messages().shown().isEmpty());
    EXPECT_FALSE(vti.StopTest());
    EXPECT_FALSE(vti.OpenClamp());
}

// A test is never recorded against a made-up analyser: a lost answer is asked again, and an
// analyser that never tells who it is refuses the connection with the reason.
TEST_F(Vti, AMissedIdentityIsAskedAgainOrTheConnectionIsRefused) {
    const struct {
        const char* code;
        bool always;  // never answered, or only once lost
    } cases[] = {{"GM", false}, {"IQ", false}, {"GM", true}, {"IQ", true}};
    for (const auto& c : cases) {
        Start(mtisim::Model::Dravo);
        tavra::host().messages().clear();
        if (c.always)
            sim->setSilent(c.code, true);
        else
            sim->dropReplyOnce(c.code);
        CDravoVTI vti;
        const int port = vti.InitVTI(false);
        // The pattern is anchored at the start because IQ is followed by the settings block. Two
        // requests are expected in both kinds of case: the lost one and its repeat, after which
        // the driver either has its answer or gives up.
        const int asked = static_cast<int>(
            sim->receivedCommands().filter(QRegularExpression(QStringLiteral("^") + c.code)).size());
        EXPECT_EQ(asked, 2) << c.code;
        if (c.always) {
            EXPECT_EQ(port, 0) << c.code;
            ASSERT_EQ(tavra::host().messages().shown().size(), 1) << c.code;
            EXPECT_TRUE(tavra::host().messages().shown()[0].text.contains("did not give its identity"))
                << c.code;
        } else {
            EXPECT_EQ(port, 2) << c.code;
            EXPECT_EQ(vti.MTIInfo().SerialNo, "DR10452730") << c.code;
            EXPECT_TRUE(tavra::host().messages().shown().isEmpty()) << c.code;
        }
        vti.DestroyVTI();
    }
}

// Two instruments on one link, the second connecting while the first waits for an analyser-wide
// reply: neither takes the other's answer, since such replies carry no channel.
TEST_F(Vti, NestedConnectionsOnOneLinkEachGetTheirOwnAnalyserWideReplies) {
    Start(mtisim::Model::Mirel);
    // The first instrument waits 200 ms for each reply while the event loop keeps running, and the
    // timer starts the second connection inside that wait, at 100 ms.
    sim->setReplyDelayMs(200);
    CDravoVTI first;
    CDravoVTI second;
    first.WantChannel(1);
    second.WantChannel(2);
    int secondPort = -1;
    QTimer::singleShot(100, [&] { secondPort = second.InitVTI(false); });
    ASSERT_EQ(first.InitVTI(false), 2);
    ASSERT_TRUE(WaitUntil([&] { return secondPort >= 0; }, 10000));
    EXPECT_EQ(secondPort, 2);
    const QString serial = QStringLiteral("MR20471882");
    for (const CDravoVTI* vti : {&first, &second}) {
        EXPECT_EQ(vti->MTIInfo().Name, "mirel");
        EXPECT_EQ(vti->MTIInfo().ChannelCount, 2);
        EXPECT_EQ(vti->MTIInfo().SerialNo, serial);
    }
    // WantChannel counts from 1 and ActiveChannel from 0. Both instruments share a single channel
    // object, so a reply handed to the wrong one would show up as a missing name or serial number.
    EXPECT_EQ(first.MTIInfo().ActiveChannel, 0);
    EXPECT_EQ(second.MTIInfo().ActiveChannel, 1);
    EXPECT_EQ(first.Channel(), second.Channel());
    EXPECT_TRUE(tavra::host().messages().shown().isEmpty());
    second.DestroyVTI();
    first.DestroyVTI();
}

TEST_F(Vti, SecondInstanceSharesTheTwoChannelPort) {
    Start(mtisim::Model::Mirel);
    tavra::host().dialogs().setAnswer("FSelectChannel", "1");
    CDravoVTI first;
    ASSERT_EQ(first.InitVTI(false), 2);
    CTestParams p;
    p.SetFlowTestParams(100, 0, 5, 3600, 0);
    ASSERT_TRUE(first.StartTest(p));

    CDravoVTI second;  // channel 0 is now busy: the second instance gets channel 1 without asking
    ASSERT_EQ(second.InitVTI(false), 2);
    EXPECT_EQ(second.MTIInfo().ActiveChannel, 1);
    EXPECT_EQ(second.Channel(), first.Channel());
    // Each instrument on the port holds one count. Closing the second lowers it to 1 and leaves
    // the port open for the first; closing the first takes the data link away.
    EXPECT_EQ(first.Channel()->RefCount(), 2);

    second.DestroyVTI();
    EXPECT_EQ(first.Channel()->RefCount(), 1);
    EXPECT_EQ(first.Channel()->Port(), 2);
    EXPECT_EQ(tavra::host().ports().dataLinkCount(), 1);
    first.DestroyVTI();
    EXPECT_EQ(tavra::host().ports().dataLinkCount(), 0);
    // StopTest was not called: closing the instrument has ended its test on the analyser.
    EXPECT_FALSE(sim->testRunning(0));
}

TEST_F(Vti, FlowTestRunsFromStartToFinalRecordAndStops) {
    Start(mtisim::Model::Dravo);
    sim->setTimeScale(50);
    CDravoVTI vti;
    ASSERT_EQ(vti.InitVTI(false), 2);
    CTestParams p;
    p.SetFlowTestParams(100, 0, 5, 30, 0);
    ASSERT_TRUE(vti.StartTest(p));
    EXPECT_EQ(vti.TestIDRunning(), 100);
    // The parameters are written into fixed-width fields padded with zeros: flow 100 as 0100.00,
    // interval 5 as 005, test time 30 as 000030.
    EXPECT_TRUE(sim->receivedCommands().contains("SFF0100.00P+0000000.00I005T000030D000000"));

    int intervals = 0;
    bool final = false;
    ASSERT_TRUE(WaitUntil(
        [&] {
            while (auto r = vti.GetResult()) {
                if (r->ResultType() == ertFlow) ++intervals;
                if (r->ResultType() == ertFlow_Final) final = true;
                if (r->ResultType() == ertFlow || r->ResultType() == ertFlow_Final) {
                    const auto v = r->Values();
                    EXPECT_NEAR(v[eriFLOW_MEANFLOW], 100, 20);
                }
            }
            return final;
        },
        10000));
    EXPECT_GE(intervals, 4);
    EXPECT_TRUE(vti.StopTest());
    EXPECT_EQ(vti.TestIDRunning(), -1);
    vti.DestroyVTI();
}

TEST_F(Vti, StopConsumesPendingMessagesUpToTheEndCode) {
    for (auto model : {mtisim::Model::Dravo, mtisim::Model::Mirel}) {
        Start(model);
        // Answer "2" selects channel index 1 on the two-channel model, hence the index in the
        // check below; the single-channel model does not ask and runs its test on index 0.
        tavra::host().dialogs().setAnswer("FSelectChannel", "2");
        CDravoVTI vti;
        ASSERT_EQ(vti.InitVTI(false), 2);
        CTestParams flow;
        flow.SetFlowTestParams(50, 0, 1, 3600, 0);
        ASSERT_TRUE(vti.StartTest(flow));
        EXPECT_TRUE(vti.StopTest());
        EXPECT_FALSE(sim->testRunning(model == mtisim::Model::Mirel ? 1 : 0));
        EXPECT_EQ(vti.GetResult(), nullptr);  // nothing of the stopped test is left for the poller

        // An occlusion test follows on the same connection: leftovers of the flow test could
        // otherwise be taken for the reply to its start.
        CTestParams occl;
        occl.SetOcclTestParams(25, 0);
        ASSERT_TRUE(vti.StartTest(occl));
        EXPECT_TRUE(vti.StopTest());
        EXPECT_EQ(vti.GetResult(), nullptr);
        vti.DestroyVTI();
    }
}

TEST_F(Vti, UnansweredCommandsTimeOutAndLateRepliesStayQueued) {
    Start(mtisim::Model::Dravo);
    CDravoVTI vti;
    ASSERT_EQ(vti.InitVTI(false), 2);
    EXPECT_FALSE(CDravoVTI().StopTest());  // fresh object: nothing sent, false

    CTestParams p;
    p.SetFlowTestParams(100, 0, 5, 3600, 0);
    // The reply comes after 1600 ms, the time-out after less than 1500. Prime thus fails first,
    // and the upper bound on the clock shows it did not simply wait for the late reply.
    sim->setReplyDelayMs(1600);
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(vti.Prime());
    EXPECT_GE(clock.elapsed(), 850);
    EXPECT_LT(clock.elapsed(), 1500);
    ASSERT_TRUE(WaitUntil([&] { return vti.Channel()->MsgCount() == 1; }));
    // Reading the line also removes it, so that it cannot answer one of the commands below.
    EXPECT_EQ(vti.Channel()->RetrieveMsg(-1), "PS");  // the late reply was not taken as an answer
    sim->setReplyDelayMs(0);

    // A start whose answer is lost may have started the test all the same: it is ended at once.
    sim->dropReplyOnce("SF");
    int before = static_cast<int>(sim->receivedCommands().size());
    EXPECT_FALSE(vti.StartTest(p));
    EXPECT_TRUE(vti.StartUnanswered());
    EXPECT_EQ(vti.TestIDRunning(), -1);
    // No StopTest is called here: EF comes from StartTest itself, directly after the start command
    // that ToString builds.
    EXPECT_EQ(SentAfter(before), (QStringList{p.ToString(), "EF"}));
    EXPECT_FALSE(sim->testRunning(0));
    // A refusal is an answer.
    sim->setErrorReplies("SF", 1);
    // Both failures return false, and StartUnanswered tells them apart: true after the lost answer
    // above, false after an error reply.
    EXPECT_FALSE(vti.StartTest(p));
    EXPECT_FALSE(vti.StartUnanswered());

    vti.DestroyVTI();

    Start(mtisim::Model::Dravo);
    CDravoVTI running;
    ASSERT_EQ(running.InitVTI(false), 2);
    ASSERT_TRUE(running.StartTest(p));
    sim->setSilent("EF", true);
    clock.restart();
    EXPECT_TRUE(running.StopTest());  // no answer at all: true after one time-out
    // 850 ms is the same lower bound as for Prime, so StopTest waited for the end reply before it
    // gave up and still reported success.
    EXPECT_GE(clock.elapsed(), 850);
    running.DestroyVTI();
}

TEST_F(Vti, StartAndClampRepliesAreCheckedAsTheProtocolSays) {
    Start(mtisim::Model::Mirel);
    tavra::host().dialogs().setAnswer("FSelectChannel", "2");
    CDravoVTI vti;
    ASSERT_EQ(vti.InitVTI(false), 2);
    CTestParams p;
    p.SetOcclTestParams(25, 0);
    // A start reply counts by how it begins, so extra text after OS is accepted. The clamp reply
    // must match as a whole: CO is accepted, CO X is not.
    sim->setReplyOverride("SO", "OS and more");  // the simulator puts the channel digit first
    EXPECT_TRUE(vti.StartTest(p));
    sim->setReplyOverride("CO", "CO");
    EXPECT_TRUE(vti.OpenClamp());
    sim->setReplyOverride("CO", "CO X");
    EXPECT_FALSE(vti.OpenClamp());
    EXPECT_TRUE(vti.StopTest());
    sim->setReplyOverride("SO", "FX");
    EXPECT_FALSE(vti.StartTest(p));
    EXPECT_EQ(vti.TestIDRunning(), -1);
    vti.DestroyVTI();
}

TEST_F(Vti, ResultPollingTakesOnlyItsOwnChannelAndDropsUnknownLines) {
    Start(mtisim::Model::Mirel);
    tavra::host().dialogs().setAnswer("FSelectChannel", "1");
    CDravoVTI vti;
    ASSERT_EQ(vti.InitVTI(false), 2);
    // The line starts with 1, the other channel's digit, while this instrument holds channel 0. It
    // stays in the queue for the rest of the test, which explains the counts of 4 and 3 below.
    sim->sendRaw("1FTF1V1P1\r\n");
    ASSERT_TRUE(WaitUntil([&] { return vti.Channel()->MsgCount() == 1; }));
    EXPECT_EQ(vti.GetResult(), nullptr);
    EXPECT_EQ(vti.Channel()->MsgCount(), 1);  // the other channel's line stays queued

    sim->sendRaw("0FA\r\n0FRN1F2FX2FN2FA2V1P0\r\n0FFN2F2FX2FN2FA2V2P0\r\n");
    ASSERT_TRUE(WaitUntil([&] { return vti.Channel()->MsgCount() == 4; }));
    // A null result does not mean that the queue is empty: FA was removed although it yields
    // nothing, and the next two calls deliver the two results behind it.
    EXPECT_EQ(vti.GetResult(), nullptr);  // FA consumed
    EXPECT_EQ(vti.Channel()->MsgCount(), 3);
    auto fr = vti.GetResult();
    ASSERT_NE(fr, nullptr);
    EXPECT_EQ(fr->ResultType(), ertFlow);
    auto ff = vti.GetResult();  // arrived in the same read as the interval result
    ASSERT_NE(ff, nullptr);
    EXPECT_EQ(ff->ResultType(), ertFlow_Final);
    vti.DestroyVTI();
}

TEST_F(Vti, PressureUnitChangesOnlyWhenTheAnalyserConfirms) {
    Start(mtisim::Model::Dravo);
    CDravoVTI vti;
    ASSERT_EQ(vti.InitVTI(false), 2);
    const int unit = vti.MTIInfo().PressureUnit;
    int before = static_cast<int>(sim->receivedCommands().size());
    vti.SetPressureUnit(unit);
    EXPECT_EQ(sim->receivedCommands().size(), before);  // same unit: nothing sent

    const int other = unit == 4 ? 3 : 4;
    sim->setSilent("IQ", true);
    vti.SetPressureUnit(other);
    // Without an answer to IQ the change is unconfirmed, so the driver goes on reporting the old
    // unit.
    EXPECT_EQ(vti.MTIInfo().PressureUnit, unit);

    sim->setSilent("IQ", false);
    // Counted again, because the unconfirmed attempt also sent commands. A change takes two: GM
    // reads the current block and IQ writes it back with the new unit digit, found at index 93
    // counted from zero.
    before = static_cast<int>(sim->receivedCommands().size());
    vti.SetPressureUnit(other);
    EXPECT_EQ(vti.MTIInfo().PressureUnit, other);
    EXPECT_EQ(sim->pressureUnit(), other);
    const QStringList sent = SentAfter(before);
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[1].mid(93, 1), QString::number(other));
    vti.DestroyVTI();
}

// A settings block too short to hold the unit digit is not written back, and a QI line that happens
// to arrive does not make the unit count as changed.
TEST_F(Vti, PressureUnitChangeNeedsABlockThatCarriesTheUnit) {
    namespace wire = mtisim::wire;
    const QString full =
        mtisim::SettingsBlock(mtisim::Model::Dravo).settingsReply(QDateTime::currentDateTime());
    const QString trailer = full.right(wire::kTrailerWidth);
    const QString identity = mtisim::SettingsBlock(mtisim::Model::Dravo).identityReply();
    // One length ends just before the unit digit, the other just includes it; positions in wire
    // count from 1.
    for (const int blockLength : {wire::kUnitPos - 1, wire::kUnitPos}) {
        Start(mtisim::Model::Dravo);
        CDravoVTI vti;
        ASSERT_EQ(vti.InitVTI(false), 2);
        const int unit = vti.MTIInfo().PressureUnit;
        const int other = unit == 4 ? 3 : 4;
        // The trailer follows the shortened block directly. In the short case it stands where the
        // unit digit would be, and a driver that merely checked the length of the whole line would
        // overwrite it.
        const QString mg = full.left(blockLength) + trailer;
        sim->setReplyOverride("GM", mg);
        sim->setReplyOverride("IQ", identity);

        const int before = static_cast<int>(sim->receivedCommands().size());
        vti.SetPressureUnit(other);
        ASSERT_TRUE(WaitUntil([&] { return SentAfter(before).contains("GM"); }));
        Settle(50);  // whatever else was sent has arrived by now
        const QStringList sent = SentAfter(before);
        if (blockLength < wire::kUnitPos) {
            EXPECT_EQ(vti.MTIInfo().PressureUnit, unit) << blockLength;
            EXPECT_EQ(sent, QStringList{"GM"}) << blockLength;
        } else {
            EXPECT_EQ(vti.MTIInfo().PressureUnit, other) << blockLength;
            ASSERT_EQ(sent.size(), 2);
            // The block goes back as it came: IQ takes the place of the two letters MG, the
            // trailer is cut off, and the unit digit alone is replaced. Positions count from 1 and
            // string indexes from 0, hence the - 1.
            QString expected = "IQ" + mg.mid(2, blockLength - 2);
            expected[wire::kUnitPos - 1] = QChar(u'0' + other);
            EXPECT_EQ(sent[1], expected);
        }
        vti.DestroyVTI();
    }
}

// The identity the driver keeps and the settings block it writes back are exactly the analyser's:
// fields are cut at the analyser's own positions and compared unchanged.
TEST_F(Vti, IdentityAndSettingsWriteBackAreTheAnalysersOwn) {
    namespace wire = mtisim::wire;
    const auto field = [](const QString& line, int pos, int width) { return line.mid(pos - 1, width); };
    for (const auto model : {mtisim::Model::Dravo, mtisim::Model::Mirel}) {
        Start(model);
        // Set before connecting, so the 6 expected below has to come from the analyser's reply.
        sim->setPressureUnit(6);
        tavra::host().dialogs().setAnswer("FSelectChannel", "1");
        QStringList replies;
        // Connected before InitVTI, since the replies to be compared are sent while it runs.
        QObject::connect(sim.get(), &mtisim::Simulator::lineSent, [&](const QString& l) { replies << l; });
        CDravoVTI vti;
        ASSERT_EQ(vti.InitVTI(false), 2);
        const QStringList mgs = replies.filter(QRegularExpression("^MG"));
        const QStringList qis = replies.filter(QRegularExpression("^QI"));
        ASSERT_EQ(mgs.size(), 1);
        ASSERT_EQ(qis.size(), 1);
        const QString mg = mgs[0];
        const QString qi = qis[0];

        const mtisim::SettingsBlock own(model);
        EXPECT_EQ(qi, own.identityReply());
        const TMTIInfo info = vti.MTIInfo();
        const bool dravo = model == mtisim::Model::Dravo;
        EXPECT_EQ(info.Operator, "Service");
        EXPECT_EQ(info.Establishment, "Biomedical Engineering");
        EXPECT_EQ(info.Date, field(mg, wire::kDatePos, 8));
        EXPECT_EQ(info.Time, field(mg, wire::kTimePos, 8));
        EXPECT_EQ(info.PressureUnit, 6);
        EXPECT_EQ(info.Name, dravo ? "Dravo" : "mirel");
        EXPECT_EQ(info.ChannelCount, sim->channelCount());
        EXPECT_EQ(info.SerialNo, dravo ? "DR10452730" : "MR20471882");
        EXPECT_EQ(info.FWVersion, "V3.02.17");
        EXPECT_EQ(info.SerialNo, field(qi, wire::kSerialPos, wire::kSerialWidth));
        EXPECT_EQ(info.FWVersion, field(qi, wire::kFirmwarePos, wire::kFirmwareWidth));

        // Written back: the block as read, every field in place, without the trailer.
        const QStringList iqs = sim->receivedCommands().filter(QRegularExpression("^IQ"));
        ASSERT_EQ(iqs.size(), 1);
        // mid(2, ...) skips the letters MG, and the length leaves out those two characters and the
        // trailer.
        EXPECT_EQ(iqs[0], "IQ" + mg.mid(2, mg.size() - 2 - wire::kTrailerWidth));
        EXPECT_EQ(sim->pressureUnit(), 6);
        vti.DestroyVTI();
    }
}

// Probing a port whose two-channel analyser another instrument is using goes through that
// instrument's open channel: the port is neither reopened nor closed, and the user's lines stay.
TEST_F(Vti, ProbingAPortInUseBorrowsItsChannel) {
    Start(mtisim::Model::Mirel);
    tavra::host().dialogs().setAnswer("FSelectChannel", "1");
    CDravoVTI user;
    ASSERT_EQ(user.InitVTI(false), 2);
    ASSERT_EQ(user.MTIInfo().ActiveChannel, 0);
    sim->setChannelState(0, 3);  // as while its test runs
    // RefCount counts the users of the port and not the shared pointers: it stays 1 below although
    // the test holds this pointer beside the instrument's own.
    const std::shared_ptr<CDravoChannel> channel = user.Channel();
    sim->sendRaw("0FTF1V1P1\r\n");
    ASSERT_TRUE(WaitUntil([&] { return channel->MsgCount() == 1; }));

    for (const int state : {0, 3}) {  // the other channel free, then busy as well
        sim->setChannelState(1, state);
        const int before = static_cast<int>(sim->receivedCommands().size());
        CDravoVTI probe;
        const tavra::MLCQueryRecord r = probe.QueryMTI(2);
        EXPECT_EQ(r.deviceName, "mirel") << state;
        // Status is 1 while a channel is free and 0 when both are taken. The probe learns this
        // from one GS and sends nothing else, so the settings of the analyser in use are left
        // alone.
        EXPECT_EQ(r.status, state == 0 ? 1 : 0) << state;
        EXPECT_EQ(SentAfter(before), QStringList{"GS"}) << state;
        EXPECT_EQ(channel->RefCount(), 1) << state;
        EXPECT_EQ(channel->Port(), 2) << state;
        EXPECT_EQ(tavra::host().ports().dataLink(2), channel) << state;
    }
    EXPECT_EQ(channel->MsgCount(), 1);  // the running test's line was left for its owner
    auto line = user.GetResult();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->ResultType(), ertFlow_Intermediate);
    user.DestroyVTI();
    EXPECT_EQ(tavra::host().ports().dataLinkCount(), 0);
}

TEST_F(Vti, LosingTheAnalyserEndsEveryExchangeAtOnce) {
    Start(mtisim::Model::Dravo);
    CDravoVTI vti;
    ASSERT_EQ(vti.InitVTI(false), 2);
    CTestParams p;
    p.SetFlowTestParams(100, 0, 5, 3600, 0);
    ASSERT_TRUE(vti.StartTest(p));
    bool lost = false;
    QObject::connect(&vti, &CDravoVTI::ConnectionLost, [&] { lost = true; });
    sim->hangUp();
    ASSERT_TRUE(WaitUntil([&] { return lost; }));
    EXPECT_TRUE(vti.IsConnectionLost());
    // Started after the loss, so it measures StopTest and DestroyVTI alone. A command without an
    // answer takes at least 850 ms to time out; less than 500 ms for both shows that neither
    // waited for a reply.
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(vti.StopTest());
    vti.DestroyVTI();
    EXPECT_LT(clock.elapsed(), 500);
    EXPECT_EQ(tavra::host().ports().dataLinkCount(), 0);
}

TEST_F(Vti, ProbingTellsWhichAnalyserAnswers) {
    const struct {
        mtisim::Model model;
        int s1, s2;
        const char* device;
        int status;
    } cases[] = {
        {mtisim::Model::Dravo, 0, -1, "Dravo", 1},
        {mtisim::Model::Dravo, 3, -1, "Dravo", 0},
        {mtisim::Model::Mirel, 0, 3, "mirel", 1},
        {mtisim::Model::Mirel, 3, 3, "mirel", 0},
    };
    for (const auto& c : cases) {
        Start(c.model);
        sim->setChannelState(0, c.s1);
        if (c.s2 >= 0) sim->setChannelState(1, c.s2);
        CDravoVTI vti;
        const tavra::MLCQueryRecord r = vti.QueryMTI(2);
        EXPECT_EQ(r.deviceName, c.device);
        EXPECT_EQ(r.status, c.status);
    }
    // The port is still assigned, but nothing answers on it any more: the device name is then
    // empty. Port 0 yields status 0.
    sim->hangUp();
    CDravoVTI nobody;
    EXPECT_EQ(nobody.QueryMTI(2).deviceName, "");
    EXPECT_EQ(nobody.QueryMTI(0).status, 0);
}

TEST_F(Vti, DriverClassesAreCreatableByProgId) {
    // create hands over a plain QObject pointer; the unique_ptr takes ownership, and the cast
    // confirms the class behind the name. An unknown name gives null.
    std::unique_ptr<QObject> vti(tavra::host().classes().create("DravoVTI.CDravoVTI"));
    EXPECT_NE(qobject_cast<CDravoVTI*>(vti.get()), nullptr);
    std::unique_ptr<QObject> channel(tavra::host().classes().create("DravoVTI.CDravoChannel"));
    EXPECT_NE(qobject_cast<CDravoChannel*>(channel.get()), nullptr);
    EXPECT_EQ(tavra::host().classes().create("DravoVTI.Nothing"), nullptr);
}

TEST_F(Vti, MessagesAppearInTheHostLanguage) {
    tavra::host().setSetting("Language", "Deutsch");
    tavra::host().setHome(home.path());
    Start(mtisim::Model::Mirel);
    sim->setChannelState(0, 3);
    sim->setChannelState(1, 3);
    CDravoVTI vti;
    EXPECT_EQ(vti.InitVTI(false), 0);
    ASSERT_EQ(tavra::host().messages().shown().size(), 1);
    EXPECT_EQ(tavra::host().messages().shown()[0].text,
              "Das Infusionspumpen-Prüfgerät an COM2 führt gerade Tests aus. Dieser Test kann nicht "
              "gestartet werden.");
    // The host is reached through a global function, so the language is put back for tests that
    // compare English texts.
    tavra::host().language().setLanguage("English");
}

class SelectChannelDialog : public HostFixture {};

TEST_F(SelectChannelDialog, KeysAndButtonsChooseTheChannel) {
    tavra::host().dialogs().setInteractive(true);  // a user is there: nothing answers for them
    // SelectChannel returns an index counted from 0: key 1 gives 0, key 2 and the second button
    // give 1. Closing the dialog gives -1.
    const struct {
        std::function<void(FSelectChannel&)> act;
        int channel;
    } cases[] = {
        {[](FSelectChannel& d) {
             QKeyEvent key(QEvent::KeyPress, Qt::Key_2, Qt::NoModifier, "2");
             QCoreApplication::sendEvent(&d, &key);
         },
         1},
        {[](FSelectChannel& d) {
             QKeyEvent key(QEvent::KeyPress, Qt::Key_1, Qt::NoModifier, "1");
             QCoreApplication::sendEvent(&d, &key);
         },
         0},
        {[](FSelectChannel& d) { d.cmdSecond->click(); }, 1},
        {[](FSelectChannel& d) {
             QKeyEvent key(QEvent::KeyPress, Qt::Key_3, Qt::NoModifier, "3");
             QCoreApplication::sendEvent(&d, &key);  // not a channel: the question stays
             d.close();
         },
         -1},
    };
    for (const auto& c : cases) {
        FSelectChannel dialog;
        EXPECT_EQ(dialog.windowTitle(), "tavra Dravo/mirel plug-in");
        // SelectChannel blocks in its own event loop until the user acts, so the action is queued
        // beforehand and runs once that loop is going. With the dialog as context the timer cannot
        // fire after it is destroyed.
        QTimer::singleShot(0, &dialog, [&] {
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
            c.act(dialog);
        });
        EXPECT_EQ(dialog.SelectChannel(), c.channel);
    }
}
