// `tavra mti` as a technician runs it, against `mti-sim` in its own process.
#include "E2eSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using e2e::CliRun;
using e2e::SimProcess;

// Runs the `tavra` command against a simulated analyser and checks what a caller sees of it: the
// exit code, the JSON events and the text on stderr. Each test starts a SimProcess, asserts that
// it has a path, and then points the command at it. A callback handed to `tavra` acts while the
// command is still running, which is how a test unplugs the analyser or interrupts a run. Commands
// within one test share a temporary home folder, so a port assigned by one is found by the next.
class MtiCommand : public ::testing::Test {
protected:
    // `during` receives the live process, so a test can read its output, signal it or change its
    // surroundings before it ends; by default nothing happens during the run.
    CliRun tavra(const QStringList& args, const std::function<void(QProcess&)>& during = {}) {
        return e2e::RunTavra(home.path(), args, during, 60000);
    }
    // googletest builds a new fixture for each test, so this folder starts empty and nothing
    // stored by one test reaches another.
    QTemporaryDir home;
};

TEST_F(MtiCommand, FlowTestPrintsEveryRecordUpToTheFinalOne) {
    SimProcess sim({"--model", "Dravo", "--speed", "20"});
    ASSERT_FALSE(sim.path.isEmpty());
    // The simulator's clock runs 20 times as fast, so the 30 s of test time take about 1.5 s.
    const CliRun run = tavra({"mti", "--json", "flow", "--device", sim.path, "--model", "Dravo", "--rate",
                              "100", "--back-pressure", "0", "--interval", "5", "--test-time", "30",
                              "--delay", "0", "--unit", "3"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // ASSERT rather than EXPECT before indexing: reading element 0 of an empty list would abort
    // the whole test program.
    ASSERT_EQ(run.of("start").size(), 1);
    EXPECT_TRUE(run.of("start")[0].value("ok").toBool());
    ASSERT_EQ(run.of("unit").size(), 1);
    EXPECT_EQ(run.of("unit")[0].value("PressureUnit").toInt(), 3);
    const auto records = run.of("record");
    ASSERT_FALSE(records.isEmpty());
    EXPECT_EQ(records.last().value("type").toInt(), 2);  // the final record ends the run
    int intervals = 0;
    // Type 0 marks an interval record, type 2 the final one.
    for (const auto& r : records)
        intervals += r.value("type").toInt() == 0 ? 1 : 0;
    // 30 s at one record every 5 s make six intervals; five are enough, so the test does not
    // depend on the last one arriving apart from the final record.
    EXPECT_GE(intervals, 5);
    for (const char* field : {"interval", "instant", "max", "min", "mean", "volume", "pressure"})
        EXPECT_TRUE(records.last().contains(field)) << field;
    ASSERT_EQ(run.of("stop").size(), 1);
    EXPECT_TRUE(run.of("stop")[0].value("ok").toBool());
}

TEST_F(MtiCommand, IdentifyOnATwoChannelAnalyserAnswersTheChannelQuestion) {
    SimProcess sim({"--model", "mirel"});
    ASSERT_FALSE(sim.path.isEmpty());
    // `--json` is accepted after the subcommand here and before it in the second run below.
    const CliRun chosen =
        tavra({"mti", "identify", "--device", sim.path, "--model", "mirel", "--channel", "2", "--json"});
    EXPECT_EQ(chosen.exitCode, 0) << chosen.err.toStdString();
    ASSERT_EQ(chosen.of("identify").size(), 1);
    const QJsonObject id = chosen.of("identify")[0];
    EXPECT_EQ(id.value("Name").toString(), "mirel");
    EXPECT_EQ(id.value("ChannelCount").toInt(), 2);
    // ActiveChannel counts from zero while `--channel` counts from one: channel 2 reads 1 here,
    // and the default channel 1 reads 0 below.
    EXPECT_EQ(id.value("ActiveChannel").toInt(), 1);
    EXPECT_EQ(id.value("port").toInt(), 1);
    EXPECT_FALSE(id.value("SerialNo").toString().isEmpty());

    // Without --channel an unattended command never asks: channel 1, and it says so.
    const CliRun first = tavra({"mti", "--json", "identify", "--device", sim.path, "--model", "mirel"});
    EXPECT_EQ(first.exitCode, 0);
    ASSERT_EQ(first.of("identify").size(), 1);
    EXPECT_EQ(first.of("identify")[0].value("ActiveChannel").toInt(), 0);
    EXPECT_TRUE(first.err.contains("the test runs on channel 1")) << first.err.toStdString();
}

// A relative device is a path from the working folder, as every path on the command line: never
// one below /dev, and "./tty" in two folders are two ports, each with its own lock.
TEST_F(MtiCommand, ARelativeDeviceIsTakenFromTheWorkingFolder) {
    // Two simulators are needed: with one device behind both links, the second command could not
    // be told apart from one that opens a port already held.
    SimProcess first({"--model", "Dravo", "--speed", "20"});
    SimProcess second({"--model", "Dravo", "--speed", "20"});
    ASSERT_FALSE(first.path.isEmpty());
    ASSERT_FALSE(second.path.isEmpty());
    QTemporaryDir dir;
    const QDir root(dir.path());
    ASSERT_TRUE(root.mkpath("a/x") && root.mkpath("b"));
    // The links give both devices the same relative name, `./tty`, so that only the working folder
    // tells them apart.
    ASSERT_TRUE(QFile::link(first.path, root.filePath("a/x/tty")));
    ASSERT_TRUE(QFile::link(first.path, root.filePath("a/tty")));
    ASSERT_TRUE(QFile::link(second.path, root.filePath("b/tty")));

    // `x/tty` has no leading `./`, the form most easily mistaken for a name below /dev. It
    // resolves only because the command runs in folder `a`.
    const CliRun below =
        e2e::RunTavra(home.path(), {"mti", "identify", "--device", "x/tty", "--model", "Dravo"}, {}, 60000, 0,
                      root.filePath("a"));
    EXPECT_EQ(below.exitCode, 0) << below.err.toStdString();

    // Declared outside the callback so that its result outlives it and can be checked once the
    // first command has ended as well.
    CliRun other;
    // 600 s of test time at speed 20 last about 30 s, which leaves the first command busy while
    // the second one runs.
    const CliRun holding = e2e::RunTavra(
        home.path(),
        {"mti", "--json", "flow", "--device", "./tty", "--model", "Dravo", "--rate", "100", "--interval", "5",
         "--test-time", "600", "--delay", "0"},
        [&](QProcess& p) {
            // While this one holds its port, the other folder's ./tty opens.
            QByteArray seen;
            // A record proves that the port is open and the test is running. The chunks are
            // collected in `seen` because a read may end in the middle of the word. The loop also
            // ends when 10 s pass without new output or the process exits.
            while (!seen.contains("\"record\"") && p.waitForReadyRead(10000))
                seen += p.readAllStandardOutput();
            other = e2e::RunTavra(home.path(), {"mti", "identify", "--device", "./tty", "--model", "Dravo"},
                                  {}, 60000, 0, root.filePath("b"));
            // Sent only after the second command has returned, so the two really did overlap.
            e2e::Interrupt(p);
        },
        60000, 0, root.filePath("a"));
    EXPECT_EQ(other.exitCode, 0) << other.err.toStdString();
    EXPECT_FALSE(other.err.contains("in use")) << other.err.toStdString();
    // Exit code 3 is what a device that cannot be found gives, so the holding run must not have
    // ended that way. Its other codes are left open, as it was interrupted.
    EXPECT_NE(holding.exitCode, 3) << holding.err.toStdString();
}

TEST_F(MtiCommand, FailuresEndWithTheirExitCodes) {
    SimProcess refusing({"--model", "Dravo", "--er001", "SF:5"});
    ASSERT_FALSE(refusing.path.isEmpty());
    // A start the analyser turns down is still reported as a `start` event, with `ok` false. Exit
    // code 4 keeps it apart from an analyser that was not found (3) and one that was lost (5).
    const CliRun refused =
        tavra({"mti", "flow", "--device", refusing.path, "--model", "Dravo", "--rate", "10", "--json"});
    EXPECT_EQ(refused.exitCode, 4);
    ASSERT_EQ(refused.of("start").size(), 1);
    EXPECT_FALSE(refused.of("start")[0].value("ok").toBool());

    // The path lies in the test's own empty home folder, so no such device can exist there.
    const CliRun nothing =
        tavra({"mti", "identify", "--device", home.filePath("no-such-tty"), "--model", "Dravo", "--json"});
    EXPECT_EQ(nothing.exitCode, 3);
    ASSERT_EQ(nothing.of("message").size(), 1);  // the message box text, also on stderr
    EXPECT_TRUE(nothing.of("message")[0].value("text").toString().startsWith("No MTI was found connected."));
    EXPECT_TRUE(nothing.err.contains("No MTI was found connected."));

    // Mistakes on the command line give 2: a number that cannot be parsed, an unknown subcommand,
    // and a device given without its model.
    EXPECT_EQ(tavra({"mti", "flow", "--rate", "abc"}).exitCode, 2);
    EXPECT_EQ(tavra({"mti", "teleport"}).exitCode, 2);
    EXPECT_EQ(tavra({"mti", "identify", "--device", "/dev/null"}).exitCode, 2);  // --model missing
}

TEST_F(MtiCommand, UnpluggingTheAnalyserMidTestExitsWithConnectionLost) {
    // Held by pointer so that the callback can destroy the simulator in the middle of the run; a
    // plain local would live until the test returns.
    auto sim = std::make_unique<SimProcess>(QStringList{"--model", "Dravo"});
    ASSERT_FALSE(sim->path.isEmpty());
    const CliRun run = tavra({"mti", "flow", "--device", sim->path, "--model", "Dravo", "--rate", "50",
                              "--interval", "5", "--test-time", "3600", "--json"},
                             [&](QProcess& p) {
                                 // Once the test runs, take the analyser away.
                                 while (p.state() == QProcess::Running && !p.canReadLine())
                                     p.waitForReadyRead(200);
                                 // The first complete output line shows that the command is under
                                 // way. The state check in the loop keeps it from spinning forever
                                 // if the command exits before printing one.
                                 sim.reset();
                             });
    EXPECT_EQ(run.exitCode, 5) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("connection lost"));
}

TEST_F(MtiCommand, PortsAreAssignedListedAndDetected) {
    SimProcess sim({"--model", "mirel"});
    ASSERT_FALSE(sim.path.isEmpty());
    // `detect` leaves the model to be found out from the analyser itself, so the list below must
    // show "mirel" although the name was never given to the command.
    const CliRun assign = tavra({"ports", "assign", "3", sim.path, "--model", "detect", "--json"});
    EXPECT_EQ(assign.exitCode, 0) << assign.err.toStdString();
    // A separate process reads the assignment back, so it must have been stored in the home folder
    // and not just held in memory.
    const CliRun list = tavra({"ports", "list", "--json"});
    ASSERT_EQ(list.of("port").size(), 1);
    EXPECT_EQ(list.of("port")[0].value("port").toInt(), 3);
    EXPECT_EQ(list.of("port")[0].value("device").toString(), "mirel");
    EXPECT_EQ(list.of("port")[0].value("path").toString(), sim.path);

    // The stored assignment is what `tavra mti` uses from now on.
    const CliRun probe = tavra({"mti", "probe", "--port", "3", "--json"});
    ASSERT_EQ(probe.of("probe").size(), 1);
    EXPECT_EQ(probe.of("probe")[0].value("device").toString(), "mirel");
    EXPECT_EQ(probe.of("probe")[0].value("status").toInt(), 1);
}

}  // namespace

namespace {

TEST_F(MtiCommand, OcclusionTestEndsAfterTheClampIsOpenedAndItsResultArrives) {
    SimProcess sim({"--model", "Dravo", "--speed", "20"});
    ASSERT_FALSE(sim.path.isEmpty());
    const CliRun run = tavra({"mti", "occlusion", "--device", sim.path, "--model", "Dravo", "--rate", "25",
                              "--open-clamp-after", "2", "--max-seconds", "30", "--json"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The clamp's reply shares the channel with the streamed pressure lines, so one of those may
    // arrive first and leave the opening unconfirmed; the result that follows shows it opened.
    ASSERT_EQ(run.of("clamp").size(), 1);
    // Streamed records come in the same list, so the results have to be picked out by their type,
    // 3, before they are counted.
    QList<QJsonObject> results;
    for (const auto& r : run.of("record"))
        if (r.value("type").toInt() == 3) results << r;
    ASSERT_EQ(results.size(), 1);  // the run ends with the first occlusion result
    EXPECT_EQ(results[0].value("test").toInt(), 1);
    for (const char* field : {"alarmP", "alarmPmax", "alarmPmean", "alarmT", "bolus", "stopP", "stopPmean"})
        EXPECT_TRUE(results[0].contains(field)) << field;

    // Uses the simulator of the occlusion test again, so that run must have released the port. The
    // fraction checks that `--seconds` is not limited to whole numbers.
    const CliRun prime =
        tavra({"mti", "prime", "--seconds", "0.3", "--device", sim.path, "--model", "Dravo", "--json"});
    EXPECT_EQ(prime.exitCode, 0);
    EXPECT_EQ(prime.of("prime").size(), 2);
}

TEST_F(MtiCommand, InterruptingAFlowTestStopsItCleanly) {
    SimProcess sim({"--model", "Dravo"});
    ASSERT_FALSE(sim.path.isEmpty());
    // An hour of test time cannot run out within this test, so only the signal can end the run.
    const CliRun run = tavra({"mti", "flow", "--device", sim.path, "--model", "Dravo", "--rate", "50",
                              "--interval", "5", "--test-time", "3600", "--json"},
                             [](QProcess& p) {
                                 // canReadLine() only looks at the buffer and takes nothing out,
                                 // so the lines printed so far are still there to be collected
                                 // after the callback.
                                 while (p.state() == QProcess::Running && !p.canReadLine())
                                     p.waitForReadyRead(200);
                                 // On Unix this sends SIGTERM, which would kill the process at
                                 // once if it were not handled. The exit code 130 and the `stop`
                                 // event below show that the command stopped the analyser first.
                                 p.terminate();
                             });
    EXPECT_EQ(run.exitCode, 130) << run.err.toStdString();
    ASSERT_EQ(run.of("stop").size(), 1);
    EXPECT_TRUE(run.of("stop")[0].value("ok").toBool());
}

TEST_F(MtiCommand, AFlowTestWhoseFinalResultNeverComesEndsAfterTheTestTime) {
    // At a twentieth of real speed the final result would come only after 40 s.
    SimProcess sim({"--model", "Dravo", "--speed", "0.05"});
    ASSERT_FALSE(sim.path.isEmpty());
    const CliRun run = tavra({"mti", "flow", "--device", sim.path, "--model", "Dravo", "--rate", "50",
                              "--interval", "1", "--test-time", "2", "--json"});
    // The analyser is still answering, only too slowly, so this is 1 and not the 5 of a lost
    // connection.
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("no final result")) << run.err.toStdString();
    // Giving up must still send the stop, or the analyser would be left measuring.
    ASSERT_EQ(run.of("stop").size(), 1);
}

// The same rules as `tavra run`: every number range-checked before anything is sent, and an
// analyser that falls silent is a lost connection within two intervals (15 s at least).
TEST_F(MtiCommand, NumbersAreCheckedFirstAndASilentAnalyserIsALostConnection) {
    // Keep the faulty option and its value as the last two entries of each row: the check on
    // stderr takes the option's name from the second to last place.
    const QStringList bad[] = {
        {"flow", "--rate", "nan"},          {"flow", "--rate", "inf"},
        {"flow", "--rate", "1e300"},        {"flow", "--rate", "10", "--interval", "-5"},
        {"flow", "--rate", "10", "--test-time", "inf"}, {"flow", "--rate", "10", "--delay", "nan"},
        {"occlusion", "--rate", "10", "--max-seconds", "-5"},
    };
    for (const QStringList& args : bad) {
        SCOPED_TRACE(args.join(' ').toStdString());
        // The device does not exist, so opening it first would give exit code 3. Getting 2 proves
        // that the number was refused before the port was touched.
        const CliRun run = tavra(QStringList{"mti"} + args + QStringList{"--device", "/dev/no-such-tty", "--model", "Dravo"});
        EXPECT_EQ(run.exitCode, 2) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(args.at(args.size() - 2))) << run.err.toStdString();
    }

    SimProcess sim({"--model", "Dravo", "--speed", "1", "--silent-after", "2"});
    ASSERT_FALSE(sim.path.isEmpty());
    QElapsedTimer took;
    took.start();
    const CliRun silent = tavra({"mti", "occlusion", "--device", sim.path, "--model", "Dravo", "--rate", "25"});
    EXPECT_EQ(silent.exitCode, 5) << silent.err.toStdString();
    // The 15 s minimum plus the start of the run have to fit; the bound of 40 s catches a command
    // that waits much longer for the silent analyser.
    EXPECT_LT(took.elapsed(), 40000);
    EXPECT_TRUE(silent.err.contains("counts as lost")) << silent.err.toStdString();
}

}  // namespace
