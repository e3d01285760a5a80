// The ways the simulator can be told to misbehave, as a driver on the other end sees them.
#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QSignalSpy>

#include "Layout.h"
#include "SimRig.h"

using mtisim::Model;
using mtisim::test::SimRig;

namespace {

// Written without a channel digit: the Dravo tests send it as it stands and the Mirel tests put
// "0" or "1" in front. Its code is SF, the key the simulator's switches are given.
constexpr char kFlowStart[] = "SFF0100.00P+0000000.00I001T003600D000000";

// The status answer carries no channel digit on either model, so a test can send GS last and read
// up to this line: what the earlier commands were answered is then in the list, without waiting
// for a time-out.
bool isStatus(const QString& line) {
    return line.startsWith("ST");
}

// Silence is shown by sending a second command: the first line to arrive must be that one's
// answer. With GS silenced, GS then SP must yield "PS", not "ST 0".
TEST(SimMisbehaviour, SilencedCommandsGetNoAnswer) {
    struct Case {
        const char* silenced;
        QStringList commands;  // the last one is answered
        const char* firstAnswer;
    };
    const Case cases[] = {
        {"GS", {"GS", "SP"}, "PS"},
        {"GM", {"GM", "GS"}, "ST 0"},
        {"SF", {kFlowStart, "GS"}, "ST 0"},  // a lost start starts nothing
        {"CO", {"CO", "NO"}, "NO"},
    };
    for (const Case& c : cases) {
        SimRig rig(Model::Dravo);
        ASSERT_TRUE(rig.ok());
        rig.sim.setSilent(c.silenced, true);
        for (const QString& command : c.commands)
            rig.client.sendLine(command);
        EXPECT_EQ(rig.client.nextLine(), c.firstAnswer) << c.silenced;
        // Silencing concerns the answer, not the reception: the silenced command is still in the
        // list of received ones.
        EXPECT_EQ(rig.sim.receivedCommands(), c.commands);
        rig.sim.setSilent(c.silenced, false);
        EXPECT_FALSE(rig.client.ask(c.commands.first()).isEmpty()) << c.silenced;
    }
}

// The GS after the stop marks the end of what the stop could have produced: no "1FF" line may come
// before it, and "ST 0 0" shows that the test is over all the same.
TEST(SimMisbehaviour, SilencedStopEndsTheTestWithoutItsSequence) {
    SimRig rig(Model::Mirel, 20.0);
    ASSERT_TRUE(rig.ok());
    rig.sim.setSilent("EF", true);
    ASSERT_EQ(rig.client.ask(QString("1") + kFlowStart), "1FS");
    rig.client.sendLine("1EF");
    rig.client.sendLine("GS");
    const QStringList lines = rig.client.linesUntil(isStatus);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.last(), "ST 0 0");
    for (const QString& line : lines)
        EXPECT_FALSE(line.startsWith("1FF")) << line.toStdString();
    EXPECT_FALSE(rig.sim.testRunning(1));
}

// Each code has its own count, so the SP error in between does not use up one of the two for GS.
// The error takes the channel digit of the command it answers: "ER001" for GS, "1ER001" for 1SP.
TEST(SimMisbehaviour, ErrorRepliesAnswerTheNextCommandsOfTheirCode) {
    SimRig rig(Model::Mirel);
    ASSERT_TRUE(rig.ok());
    rig.sim.setErrorReplies("GS", 2);
    rig.sim.setErrorReplies("SP", 1);
    EXPECT_EQ(rig.client.ask("GS"), "ER001");
    EXPECT_EQ(rig.client.ask("1SP"), "1ER001");
    EXPECT_EQ(rig.client.ask("GS"), "ER001");
    EXPECT_EQ(rig.client.ask("GS"), "ST 0 0");
    EXPECT_EQ(rig.client.ask("1SP"), "1PS");
}

TEST(SimMisbehaviour, OverriddenRepliesReplaceTheNormalOne) {
    struct Case {
        Model model;
        const char* code;
        const char* override;
        QString command;
        const char* reply;
        // Whether a test runs after the overridden answer: "FX" in place of the start's reply
        // leaves none running, while "FS 12" leaves the started test going.
        bool running;
    };
    const Case cases[] = {
        {Model::Dravo, "SF", "FX", kFlowStart, "FX", false},
        {Model::Dravo, "SF", "FS 12", kFlowStart, "FS 12", true},
        {Model::Mirel, "CO", "CO X", "1CO", "1CO X", false},
        {Model::Mirel, "GS", "ST 9", "GS", "ST 9", false},
    };
    for (const Case& c : cases) {
        SimRig rig(c.model);
        ASSERT_TRUE(rig.ok());
        rig.sim.setReplyOverride(c.code, c.override);
        EXPECT_EQ(rig.client.ask(c.command), c.reply) << c.code;
        EXPECT_EQ(rig.sim.testRunning(0), c.running) << c.code;
        rig.sim.setReplyOverride(c.code, QString());
        // Where a test is running, a second start would meet it in progress, so only the other
        // cases check that the override is gone.
        if (!c.running) {
            EXPECT_NE(rig.client.ask(c.command), c.reply) << c.code;
        }
    }
}

// One channel hangs while the other's test and the analyser-wide commands go on.
TEST(SimMisbehaviour, OneChannelFallsSilentWhileTheOtherGoesOn) {
    SimRig rig(Model::Mirel, 50.0);
    ASSERT_TRUE(rig.ok());
    rig.sim.setSilentAfter(2.0);
    rig.sim.setSilentChannel(0);
    rig.client.sendLine(QString("0") + kFlowStart);
    rig.client.sendLine(QString("1") + kFlowStart);
    int onOne = 0;
    int onZeroLate = 0;
    rig.client.linesUntil([&](const QString& line) {
        if (line.startsWith("1FR")) ++onOne;
        // Lines of channel digit 0 count as late only after more than five records of the other
        // channel, which leaves room for what was sent before the silence set at 2.0.
        if (line.startsWith('0') && onOne > 5) ++onZeroLate;
        return onOne >= 20;  // 20 s of channel 2, well after channel 1 hung
    });
    EXPECT_EQ(onOne, 20);
    EXPECT_EQ(onZeroLate, 0);
    rig.client.sendLine("0EP");
    rig.client.sendLine("1EP");
    rig.client.sendLine("GS");
    const QStringList answers = rig.client.linesUntil([](const QString& line) { return isStatus(line); });
    EXPECT_TRUE(answers.contains("1PF"));
    EXPECT_FALSE(answers.contains("0PF"));
    ASSERT_FALSE(answers.isEmpty());
    // The hung channel shows the same 3 as the other: its test is still there, and only its lines
    // are withheld.
    EXPECT_EQ(answers.last(), "ST 3 3");
}

// A lost reply: the command is carried out all the same; an ignored one is not, on its channel only.
TEST(SimMisbehaviour, ALostReplyStillActsAndAnIgnoredCommandDoesNot) {
    SimRig rig(Model::Mirel);
    ASSERT_TRUE(rig.ok());
    rig.sim.dropReplyOnce("SF");
    // The two switches differ in reach: the dropped reply is keyed by code alone and used once,
    // the ignored command by code and channel, so 0CO is still answered while 1CO is not.
    rig.sim.setIgnoredOnChannel("CO", 1);
    rig.client.sendLine(QString("0") + kFlowStart);
    rig.client.sendLine("1CO");
    rig.client.sendLine("0CO");
    rig.client.sendLine("GS");
    const QStringList lines = rig.client.linesUntil([](const QString& line) { return isStatus(line); });
    EXPECT_FALSE(lines.contains("0FS"));
    EXPECT_FALSE(lines.contains("1CO"));
    EXPECT_TRUE(lines.contains("0CO"));
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.last(), "ST 3 0");  // the unanswered start runs
}

TEST(SimMisbehaviour, LateRepliesKeepTheirOrder) {
    SimRig rig(Model::Dravo);
    ASSERT_TRUE(rig.ok());
    rig.sim.setReplyDelayMs(150);
    QSignalSpy received(&rig.sim, &mtisim::Simulator::commandReceived);
    QElapsedTimer elapsed;
    elapsed.start();
    rig.client.send("GS\r\nSP\r\n");
    EXPECT_EQ(rig.client.nextLine(), "ST 0");
    EXPECT_GE(elapsed.elapsed(), 150);
    EXPECT_EQ(received.count(), 2);  // taken at once, answered late
    EXPECT_EQ(rig.client.nextLine(), "PS");
}

TEST(SimMisbehaviour, SplitWritesDeliverEachLineInPieces) {
    SimRig rig(Model::Mirel);
    ASSERT_TRUE(rig.ok());
    rig.sim.setSplitWrites(true);
    QSignalSpy chunks(&rig.sim, &mtisim::Simulator::chunkWritten);
    const QString mg = rig.client.ask("GM");
    EXPECT_EQ(mg.size(), 112);
    ASSERT_GE(chunks.count(), 2);
    // The client sees one whole line either way, so the split shows only in the chunks; joined,
    // they must give back the line and its CR LF.
    QByteArray joined;
    for (const auto& args : chunks)
        joined += args.at(0).toByteArray();
    EXPECT_EQ(joined, mg.toLatin1() + "\r\n");

    // Raw bytes go out as they are, in one piece.
    chunks.clear();
    // Split writes are still on here, so the single chunk shows that raw bytes bypass the
    // splitting.
    rig.sim.sendRaw("1FTF1.0V2.0P3.0\r\n");
    EXPECT_EQ(rig.client.nextLine(), "1FTF1.0V2.0P3.0");
    ASSERT_EQ(chunks.count(), 1);
}

TEST(SimMisbehaviour, MergedWritesSendLinesProducedTogetherAtOnce) {
    SimRig rig(Model::Dravo);
    ASSERT_TRUE(rig.ok());
    rig.sim.setMergeWrites(true);
    QSignalSpy chunks(&rig.sim, &mtisim::Simulator::chunkWritten);
    // Both commands go out in one write so that their answers are produced together; sent apart,
    // they could be answered in two chunks.
    rig.client.send("GS\r\nSP\r\n");
    EXPECT_EQ(rig.client.nextLine(), "ST 0");
    EXPECT_EQ(rig.client.nextLine(), "PS");
    ASSERT_EQ(chunks.count(), 1);
    EXPECT_EQ(chunks.at(0).at(0).toByteArray(), "ST 0\r\nPS\r\n");
}

TEST(SimMisbehaviour, JunkLineFollowsEveryNResultLines) {
    SimRig rig(Model::Mirel, 50.0);
    ASSERT_TRUE(rig.ok());
    rig.sim.setGarbageEveryNLines(3);
    ASSERT_EQ(rig.client.ask("0SFF0100.00P+0000000.00I002T000006D000000"), "0FS");
    const QStringList lines = rig.client.linesUntil([](const QString& l) { return l.startsWith("0FF"); });
    ASSERT_FALSE(lines.isEmpty());
    int results = 0;
    for (const QString& line : lines) {
        const bool result = line.startsWith("0FT") || line.startsWith("0FR") || line.startsWith("0FF");
        if (result) {
            ++results;
            continue;
        }
        // Junk: after exactly every third result line, and never readable as a message.
        EXPECT_EQ(results % 3, 0) << line.toStdString();
        ASSERT_GE(line.size(), 2);
        EXPECT_TRUE(line.startsWith('0'));
        EXPECT_FALSE(line.at(1).isLetterOrNumber()) << line.toStdString();
    }
    // Ten result lines put junk after the third, sixth and ninth, so the list holds 13. The answer
    // "0FS" is not among them, as ask() has already taken it.
    EXPECT_EQ(results, 6 + 3 + 1);
    EXPECT_EQ(lines.size(), results + 3);
}

TEST(SimMisbehaviour, HangUpGivesTheClientEndOfFile) {
    SimRig rig(Model::Dravo, 20.0);
    ASSERT_TRUE(rig.ok());
    ASSERT_EQ(rig.client.ask(kFlowStart), "FS");
    rig.sim.hangUp();
    EXPECT_TRUE(rig.client.waitClosed());
    EXPECT_FALSE(rig.sim.testRunning(0));
    rig.client.sendLine("GS");
    EXPECT_EQ(rig.sim.receivedCommands(), QStringList{kFlowStart});
}

}  // namespace
