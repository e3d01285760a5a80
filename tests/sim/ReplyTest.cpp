// Replies to single commands: their layouts at fixed positions and their channel digits.
#include <gtest/gtest.h>
#include <QRegularExpression>

#include "SimRig.h"

using mtisim::Model;
using mtisim::test::SimRig;

namespace {

// 1-based positions, as the layouts are counted on the wire.
QString at(const QString& text, int pos, int width = 1) {
    // Positions count from 1 and mid() counts from 0, so at(mg, 94) reads index 93. Past the end
    // it returns an empty or shorter string, so a reply that is too short fails the comparison.
    return text.mid(pos - 1, width);
}

// The same text is compared with the model field of the settings block, so the upper and lower
// case here matters.
QString modelName(Model m) {
    return m == Model::Dravo ? QStringLiteral("Dravo") : QStringLiteral("mirel");
}

TEST(SimReplies, StatusReportsOneStatePerChannelAndBusyChannels) {
    struct Case {
        Model model;
        int channel;  // channel to set, -1 = none
        int state;
        const char* expected;
    };
    const Case cases[] = {
        {Model::Dravo, -1, 0, "ST 0"},  {Model::Dravo, 0, 3, "ST 3"},   {Model::Mirel, -1, 0, "ST 0 0"},
        {Model::Mirel, 1, 4, "ST 0 4"}, {Model::Mirel, 0, 2, "ST 2 0"},
    };
    for (const Case& c : cases) {
        SimRig rig(c.model);
        ASSERT_TRUE(rig.ok());
        // A channel of -1 leaves the fresh simulator as it is, which must read as state 0. Setting
        // channel 1 of the two-channel model to 4 gives "ST 0 4".
        if (c.channel >= 0) rig.sim.setChannelState(c.channel, c.state);
        EXPECT_EQ(rig.client.ask("GS"), c.expected) << modelName(c.model).toStdString() << " " << c.channel;
    }
}

TEST(SimReplies, SettingsBlockKeepsEveryFieldAtItsPosition) {
    for (Model model : {Model::Dravo, Model::Mirel}) {
        SCOPED_TRACE(modelName(model).toStdString());
        SimRig rig(model);
        ASSERT_TRUE(rig.ok());
        const QString mg = rig.client.ask("GM");
        // The fixed part ends at position 103 and nine more characters follow it. Stopping here on
        // a wrong length keeps the position checks below meaningful.
        ASSERT_EQ(mg.size(), 103 + 9) << mg.toStdString();
        EXPECT_EQ(at(mg, 1, 2), "MG");
        EXPECT_FALSE(at(mg, 4, 30).trimmed().isEmpty());
        EXPECT_FALSE(at(mg, 35, 40).trimmed().isEmpty());
        EXPECT_TRUE(QRegularExpression("^\\d\\d/\\d\\d/\\d\\d$").match(at(mg, 76, 8)).hasMatch());
        EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d$").match(at(mg, 85, 8)).hasMatch());
        EXPECT_EQ(at(mg, 94), "1");
        EXPECT_EQ(at(mg, 96, 6), modelName(model).leftJustified(6));
        EXPECT_EQ(at(mg, 103), model == Model::Dravo ? "1" : "2");
        // These are the gaps between the fields: the one starting at 4 is 30 wide and ends at 33,
        // so 34 is blank, and 35 + 40 gives 75.
        for (int separator : {3, 34, 75, 84, 93, 95, 102})
            EXPECT_EQ(at(mg, separator), " ") << separator;
    }
}

TEST(SimReplies, WritingTheBlockBackSetsTheUnitAndAnswersWithTheIdentity) {
    SimRig rig(Model::Mirel);
    ASSERT_TRUE(rig.ok());
    const QString mg = rig.client.ask("GM");
    // The nine trailing characters are left out: of 112 characters, 101 are kept after the
    // two-letter code, which makes 103. "IQ" is as long as "MG", so every field keeps its
    // position.
    QString iq = "IQ" + mg.mid(2, mg.size() - 2 - 9);
    ASSERT_EQ(at(iq, 94), "1");
    // Index 93 is position 94, the unit.
    iq[93] = u'7';

    const QString qi = rig.client.ask(iq);
    EXPECT_EQ(at(qi, 1, 2), "QI");
    EXPECT_EQ(at(qi, 4, 10).trimmed().size(), 10) << qi.toStdString();
    EXPECT_FALSE(at(qi, 16, 8).trimmed().isEmpty()) << qi.toStdString();
    EXPECT_EQ(rig.sim.pressureUnit(), 7);
    EXPECT_EQ(at(rig.client.ask("GM"), 94), "7");

    // A block cut short or carrying no valid unit is refused and changes nothing.
    EXPECT_EQ(rig.client.ask(iq.left(60)), "ER001");
    iq[93] = u'9';
    EXPECT_EQ(rig.client.ask(iq), "ER001");
    EXPECT_EQ(rig.sim.pressureUnit(), 7);
}

TEST(SimReplies, AddressedCommandsAreAnsweredWithTheirChannelDigit) {
    struct Case {
        Model model;
        const char* command;
        const char* reply;
    };
    // The reply repeats the digit only if the command had one, and errors do so too. Status is the
    // exception: "0GS" gets a reply without a digit.
    const Case cases[] = {
        {Model::Mirel, "1SP", "1PS"},
        {Model::Mirel, "0EP", "0PF"},
        {Model::Mirel, "SD", "DS"},
        {Model::Mirel, "1ED", "1DF"},
        {Model::Mirel, "1CO", "1CO"},
        {Model::Mirel, "0NO", "0NO"},
        {Model::Mirel, "0GS", "ST 0 0"},
        {Model::Mirel, "1XY", "1ER001"},
        {Model::Dravo, "CO", "CO"},
        {Model::Dravo, "0SP", "0PS"},
        {Model::Dravo, "1SP", "1ER001"},
        {Model::Dravo, "XY", "ER001"},
        {Model::Dravo, "SP1", "ER001"},
        {Model::Dravo, "SFF0100.00P+0000000.00I005T003600", "ER001"},
        {Model::Dravo, "SOF0025.00P+0000000.00R0D5", "ER001"},
    };
    // Both rigs serve all their cases in turn, so a command meets whatever state the earlier ones
    // left.
    SimRig dravo(Model::Dravo);
    SimRig mirel(Model::Mirel);
    ASSERT_TRUE(dravo.ok() && mirel.ok());
    for (const Case& c : cases) {
        SimRig& rig = c.model == Model::Dravo ? dravo : mirel;
        EXPECT_EQ(rig.client.ask(c.command), c.reply) << c.command;
    }
}

TEST(SimReplies, CommandsMayArriveInPiecesAndSeveralAtOnce) {
    SimRig rig(Model::Dravo);
    ASSERT_TRUE(rig.ok());
    // The cuts fall inside the command and between CR and LF, so the simulator has to keep a
    // partial line between reads.
    rig.client.send("G");
    rig.client.send("S\r");
    rig.client.send("\nGM\r\nSP\n");  // the last one ends with a bare LF
    EXPECT_EQ(rig.client.nextLine(), "ST 0");
    EXPECT_TRUE(rig.client.nextLine().startsWith("MG "));
    EXPECT_EQ(rig.client.nextLine(), "PS");
    EXPECT_EQ(rig.sim.receivedCommands(), QStringList({"GS", "GM", "SP"}));
}

TEST(SimReplies, ClientMayCloseAndReopenTheDevice) {
    SimRig rig(Model::Dravo);
    ASSERT_TRUE(rig.ok());
    EXPECT_EQ(rig.client.ask("GS"), "ST 0");
    rig.client.close();
    // The simulator is not restarted, so the path must still be valid and answering after the
    // first client has gone.
    ASSERT_TRUE(rig.client.open(rig.sim.devicePath()));
    EXPECT_EQ(rig.client.ask("SP"), "PS");
}

}  // namespace
