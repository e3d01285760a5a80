// The `tavra` command as someone reads it from its help alone: one table of exit codes for every
// command, help and version, messages that point the right way, and the port set-up.
#include "E2eSupport.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csignal>

#include <fcntl.h>
#include <grp.h>
#include <pty.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using e2e::CliRun;
using e2e::SimProcess;

// GoogleTest builds a new fixture for each test, so each test starts with an empty home and an
// empty folder, and QTemporaryDir deletes both at its end. Tests therefore cannot see each other's
// ports or calibrations.
class Cli : public ::testing::Test {
protected:
    // Each call within a test passes the same home, so what one command saves is there for the
    // next: a port assigned by one run can be listed, used or removed by later ones. The optional
    // callback gets the live process, for a test that must act on it before it ends.
    CliRun tavra(const QStringList& args, const std::function<void(QProcess&)>& during = {}) {
        return e2e::RunTavra(home.path(), args, during, 60000);
    }
    QString file(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir home, dir;
};

// Every command keeps to the one table: 0 done, 2 usage, 3 no analyser, 6 a file, ...
TEST_F(Cli, EveryCommandKeepsToOneTableOfExitCodes) {
    // Three plain numbers, one to a line: enough for `trumpet` to read as samples, and also a file
    // that `report` must turn down because it is no test document.
    QFile csv(file("flow.csv"));
    ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
    csv.write("10\n10.5\n9.5\n");
    csv.close();
    QFile notXml(file("pump.pdf"));
    ASSERT_TRUE(notXml.open(QIODevice::WriteOnly));
    notXml.write("%PDF-1.4\n");
    notXml.close();
    // Nothing creates this path in the new folder, so the device is missing on any bench, whatever
    // is really plugged in.
    const QString missingTty = file("ttyUSB7");
    struct Case {
        QStringList args;
        int exitCode;
        const char* says;  // in stdout or stderr
    };
    // All rows run against one home, in order. The `ports` rows expect that no port is assigned,
    // so a row that assigns one would have to go into another test. The row with the unit "bars"
    // also fixes an order of checks: its device is missing too, yet the bad argument wins with 2,
    // where `identify` on the same path ends with 3.
    const Case cases[] = {
        {{}, 2, "usage: tavra <command>"},
        {{file("pump-17.xml")}, 2, "no display to open the window on"},
        {{"help"}, 0, "130  interrupted"},
        {{"--help"}, 0, "exit codes (every command)"},
        {{"--version"}, 0, "test plug-in (Dravo/mirel)"},
        {{"teleport"}, 2, "unknown command 'teleport'"},
        {{"--language", "fr", "help"}, 2, "--language must be en or de"},
        {{"help", "run"}, 0, "tavra run [options] flow|occlusion"},
        {{"run", "flow", "--port", "7"}, 2, "port 7 is not assigned"},
        {{"run", "flow", "--device", missingTty, "--model", "dravo"}, 3, "does not exist"},
        {{"mti", "identify", "--device", missingTty, "--model", "MIREL"}, 3, "does not exist"},
        {{"mti", "set-unit", "bars", "--device", missingTty, "--model", "Dravo"},
         2,
         "a code 1 to 8 or a name"},
        {{"mti", "probe", "--device", missingTty, "--model", "Dravo"}, 3, "no analyser"},
        {{"ports", "list"}, 0, "no port is assigned"},
        {{"ports", "detect"}, 3, "no port is assigned"},
        {{"ports", "remove", "4"}, 2, "port 4 is not assigned"},
        {{"trumpet", "--samples", file("none.csv"), "--rate", "10", "--dt", "1", "--spans", "1"},
         6,
         "none.csv"},
        {{"trumpet", "--samples", file("flow.csv"), "--rate", "10", "--dt", "1", "--spans", "1"}, 0, ""},
        {{"trumpet", "--help"}, 0, "dT (multiples of the sampling"},
        {{"trumpet", "--samples", file("flow.csv"), "--rate", "10", "--dt", "1", "--spans", "1,2,5-x"},
         2,
         "part 3 of 3, \"5-x\""},
        {{"trumpet", "--samples", TAVRA_SOURCE_DIR "/resources/examples/pump-check.xml", "--iec"},
         0,
         "Samples: 60 at dT 30 s"},
        {{"report", file("none.xml")}, 6, "none.xml"},
        {{"report", file("pump.pdf")}, 6, "is not a test document"},
        {{"report", file("flow.csv")}, 6, "is not a test document"},
        {{"report", TAVRA_SOURCE_DIR "/resources/examples/pump-check.xml", "--standard", "Missing",
          "--evaluate"},
         2,
         "no test in"},
    };
    // The checks in the loop are EXPECTs, so one wrong row does not hide the rows after it; the
    // trace puts the row's arguments into the failure message.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const CliRun run = tavra(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        EXPECT_TRUE((run.out + run.err).contains(QLatin1String(c.says))) << (run.out + run.err).toStdString();
        // QCommandLineParser's standard help offers --help-all by itself; this keeps that option
        // out of what the user is shown.
        EXPECT_FALSE(run.out.contains("--help-all"));
    }
}

TEST_F(Cli, PortsAreAssignedInAnyCaseAndRemoved) {
    SimProcess sim({"--model", "mirel"});
    ASSERT_FALSE(sim.path.isEmpty());
    // The model is to be found by asking the device, so the simulator must be up before this call.
    // The next command has to list "mirel", the model it was started with, and not the word
    // DETECT.
    EXPECT_EQ(tavra({"ports", "assign", "2", sim.path, "--model", "DETECT"}).exitCode, 0);
    const CliRun listed = tavra({"ports", "list", "--json"});
    ASSERT_EQ(listed.of("port").size(), 1);
    EXPECT_EQ(listed.of("port")[0].value("device").toString(), "mirel");
    // Only the port number is given here, so the device and model come from the assignment saved
    // above.
    const CliRun unit = tavra({"mti", "set-unit", "kPa", "--port", "2", "--channel", "1", "--json"});
    EXPECT_EQ(unit.exitCode, 0) << unit.err.toStdString();
    // This must stop the test when there is no record, since last() may not be called on an empty
    // list.
    ASSERT_FALSE(unit.of("unit").isEmpty());
    // The name kPa has to arrive at the analyser as its code: 4, within the 1 to 8 that `set-unit`
    // takes. The last record is read, as it holds the final state.
    EXPECT_EQ(unit.of("unit").last().value("PressureUnit").toInt(), 4);
    EXPECT_EQ(tavra({"ports", "remove", "2"}).exitCode, 0);
    EXPECT_TRUE(tavra({"ports", "list"}).out.contains("no port is assigned"));
}

// A home made open to all (0755, its host.ini 0644) on a bench that names no archive file of its
// own: once the commands have written there, the home is its user's only, and so is each file
// written, the administrator's comments kept.
TEST_F(Cli, TheHomeAndEveryFileWrittenThereAreTheUsersOnlyWhicheverArchiveIsSet) {
    // A new QFileInfo for each call reads the permissions from disk; one kept from before the
    // commands ran could answer from its cache.
    const auto mode = [](const QString& path) { return static_cast<int>(QFileInfo(path).permissions()); };
    const QString ini = QDir(home.path()).filePath("host.ini");
    QFile settings(ini);
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("; bench 3, ward 3\n[Settings]\narchive=off\n");
    settings.close();
    // Qt reports the file's owner and the current user as separate bits, so both sets are needed
    // for the exact comparison below. Together these make 0644, and the execute bits added for the
    // folder make it 0755.
    const auto open = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser |
                      QFile::ReadGroup | QFile::ReadOther;
    ASSERT_TRUE(QFile::setPermissions(ini, open));
    ASSERT_TRUE(QFile::setPermissions(
        home.path(), open | QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther));
    EXPECT_EQ(tavra({"ports", "assign", "3", "/dev/ttyUSB3", "--model", "Dravo"}).exitCode, 0);
    EXPECT_EQ(tavra({"analysers", "set", "DR10452730", "--calibrated", "2026-01-05", "--due", "2027-01-05"})
                  .exitCode,
              0);
    // The same pairs without group and others: 0600 for a file, and 0700 for the home once the
    // execute bits are added. The modes are compared whole, so a single bit left for the group
    // fails the test.
    const auto own = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
    EXPECT_EQ(mode(home.path()), static_cast<int>(own | QFile::ExeOwner | QFile::ExeUser));
    EXPECT_EQ(mode(ini), static_cast<int>(own));
    EXPECT_EQ(mode(QDir(home.path()).filePath("analysers.json")), static_cast<int>(own));
    // Only the start of the file is compared, which leaves room for what the commands add after
    // it; the comment line, the section and the archive setting must come through byte for byte.
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    EXPECT_TRUE(settings.readAll().startsWith("; bench 3, ward 3\n[Settings]\narchive=off\n"));
}

// A bench's file from before the history was kept still reads; every calibration recorded after
// it is listed with it, oldest first, and one that cannot have happened is refused unwritten.
TEST_F(Cli, AnAnalysersCalibrationsAreKeptAsAHistoryAndImpossibleOnesAreRefused) {
    const QString book = QDir(home.path()).filePath("analysers.json");
    QFile old(book);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // In the older layout the serial number leads straight to one pair of dates, not to a list.
    // The `set` that follows must keep this pair as the first entry of the history.
    old.write(R"({"DR10452730": {"calibrated": "2024-01-10", "due": "2025-01-10"}})");
    old.close();
    ASSERT_EQ(tavra({"analysers", "set", "DR10452730", "--calibrated", "2025-01-08", "--due", "2026-01-08"})
                  .exitCode,
              0);
    const CliRun history = tavra({"analysers", "history", "DR10452730"});
    EXPECT_EQ(history.exitCode, 0) << history.err.toStdString();
    // The whole output is compared, so the order, the number of lines and the final line break all
    // count. `list`, further down, shows the newest entry alone.
    EXPECT_EQ(history.out,
              "DR10452730: calibrated 2024-01-10, due 2025-01-10\n"
              "DR10452730: calibrated 2025-01-08, due 2026-01-08\n");
    const CliRun json = tavra({"analysers", "history", "DR10452730", "--json"});
    ASSERT_EQ(json.of("calibration").size(), 2);
    EXPECT_EQ(json.of("calibration")[0].value("calibrated").toString(), "2024-01-10");
    EXPECT_EQ(json.of("calibration")[1].value("due").toString(), "2026-01-08");
    EXPECT_TRUE(
        tavra({"analysers", "list"}).out.contains("DR10452730: calibrated 2025-01-08, due 2026-01-08"));

    const CliRun unknown = tavra({"analysers", "history", "M2-99"});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_TRUE(unknown.err.contains("no calibration of the analyser M2-99 is recorded"))
        << unknown.err.toStdString();

    // The bytes are kept after the valid entry was written, so each refused call can be checked
    // against them.
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    const QByteArray before = old.readAll();
    old.close();
    // Taken from the clock, since a fixed date would sooner or later stop being in the future.
    const QString tomorrow = QDate::currentDate().addDays(1).toString(Qt::ISODate);
    // Each row breaks one rule: a calibration after today, a due date one day before its
    // calibration, and a date that has the right shape but is not in the calendar, as February has
    // no 30th.
    const struct {
        QString calibrated, due;
        QString says;
    } refused[] = {
        {tomorrow, "2030-01-01", "the calibration date " + tomorrow + " is in the future"},
        {"2025-06-01", "2025-05-31", "the due date 2025-05-31 is before the calibration on 2025-06-01"},
        {"2025-02-30", "2026-02-28", "must both be dates written YYYY-MM-DD"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.calibrated.toStdString());
        const CliRun run =
            tavra({"analysers", "set", "DR10452730", "--calibrated", r.calibrated, "--due", r.due});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.err.contains(r.says)) << run.err.toStdString();
        // The file is opened anew for each row, so the comparison also sees a file that was
        // replaced rather than written in place.
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), before);
        old.close();
    }
}

TEST_F(Cli, CtrlCEndsADiagnosticTestWith130) {
    SimProcess sim({"--model", "Dravo"});
    const CliRun run = tavra({"mti", "flow", "--device", sim.path, "--model", "Dravo", "--rate", "100",
                              "--interval", "5", "--test-time", "600", "--json"},
                             [](QProcess& p) {
                                 // This serves as a pause that ends early if the process stops by
                                 // itself. With a test time of 600 the run is still going after
                                 // 2.5 seconds, so the interrupt meets a running test. The
                                 // expected 130 follows the shell's custom of 128 plus the signal
                                 // number, 2 for SIGINT.
                                 p.waitForFinished(2500);
                                 e2e::Interrupt(p);
                             });
    EXPECT_EQ(run.exitCode, 130) << run.err.toStdString();
}

// A user who is not in the serial port's group, as on a fresh bench: the run says which group to
// ask for and ends as "no analyser connected". Run for real as an ordinary user, since the
// superuser opens anything.
TEST_F(Cli, ARunOnAPortTheUserMayNotOpenNamesTheGroupToAskFor) {
    const passwd* nobody = getpwnam("nobody");
    const group* dialout = getgrnam("dialout");
    // Changing the port's owner and becoming another user both need the superuser. Where a
    // condition is not met the test is skipped, not failed, and no simulator has been started yet.
    if (geteuid() != 0 || !nobody || !dialout || QStandardPaths::findExecutable("runuser").isEmpty())
        GTEST_SKIP() << "needs the superuser, runuser, the user nobody and the group dialout";
    // A build folder below a private home is out of that user's reach.
    if (QProcess::execute(QStandardPaths::findExecutable("runuser"),
                          {"-u", "nobody", "--", "test", "-x", TAVRA_BIN}) != 0)
        GTEST_SKIP() << "the user nobody cannot run " << TAVRA_BIN;
    SimProcess sim({"--model", "Dravo"});
    ASSERT_FALSE(sim.path.isEmpty());
    const QByteArray tty = QFile::encodeName(sim.path);
    // With owner root, group dialout and mode 0660, the user nobody falls under "others" and has
    // no access at all, which is the case of a user outside the group.
    ASSERT_EQ(::chown(tty.constData(), 0, dialout->gr_gid), 0);
    ASSERT_EQ(::chmod(tty.constData(), 0660), 0);
    // QTemporaryDir makes a folder that only its creator may enter, here the superuser. The run
    // gets one of its own, handed over to nobody, for both its home and the document it saves.
    QTemporaryDir own;
    ASSERT_EQ(::chown(QFile::encodeName(own.path()).constData(), nobody->pw_uid, nobody->pw_gid), 0);

    QProcess run;
    run.setProcessChannelMode(QProcess::SeparateChannels);
    // The fixture's helper runs as the current user, so the process is started by hand. `env`
    // comes after the change of user and sets the variables for the command itself.
    run.start(QStandardPaths::findExecutable("runuser"),
              {"-u", "nobody", "--", "env", "TAVRA_HOME=" + own.path(), "QT_QPA_PLATFORM=offscreen",
               TAVRA_BIN, "run", "flow", "--device", sim.path, "--model", "Dravo", "--technician",
               "E2E bench", "--pump-serial", "SN-E2E", "--save", own.filePath("pump.xml")});
    ASSERT_TRUE(run.waitForFinished(60000));
    const QString said = QString::fromLocal8Bit(run.readAllStandardOutput() + run.readAllStandardError());
    EXPECT_EQ(run.exitCode(), 3) << said.toStdString();
    EXPECT_TRUE(said.contains(sim.path +
                              " belongs to the group dialout, which you are not in: ask for it, then "
                              "log in again"))
        << said.toStdString();
    EXPECT_FALSE(said.contains("No MTI was found")) << said.toStdString();
    EXPECT_FALSE(said.contains("in use")) << said.toStdString();
    // The simulator has received nothing, so the run ended before it spoke to the port.
    EXPECT_TRUE(sim.Sent().isEmpty());
}

// A port held by another program is told as such, not as a missing analyser.
TEST_F(Cli, APortInUseIsToldApartFromAMissingAnalyser) {
    SimProcess sim({"--model", "Dravo"});
    // Started by hand because tavra() returns only once its command has ended, while this one must
    // keep the port during the second command.
    QProcess holder;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TAVRA_HOME", home.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    holder.setProcessEnvironment(env);
    holder.start(QStringLiteral(TAVRA_BIN),
                 {"mti", "flow", "--device", sim.path, "--model", "Dravo", "--rate", "100", "--interval", "5",
                  "--test-time", "600", "--json"});
    // Without this wait the second command could reach the port first, and the two would change
    // roles.
    ASSERT_TRUE(holder.waitForReadyRead(10000));  // connected and running
    const CliRun run = tavra({"mti", "identify", "--device", sim.path, "--model", "Dravo"});
    // The holder is ended before the checks, so it is gone whatever their outcome; its test time
    // of 600 would otherwise keep it running.
    holder.kill();
    holder.waitForFinished(5000);
    EXPECT_EQ(run.exitCode, 3) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("in use by another program")) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains("No MTI was found")) << run.err.toStdString();  // only the real reason
    // Another tavra: which run it is, and how two pumps are tested from one process.
    EXPECT_TRUE(run.err.contains("`tavra mti flow --device " + sim.path)) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("File > New window")) << run.err.toStdString();
}

// What `tavra run` prints while a test runs: on a terminal one status line rewritten in place; into
// a file or pipe one line per interval, every value with its unit; the end names the document.
TEST_F(Cli, ARunShowsAStatusLineOnATerminalAndIntervalLinesElsewhere) {
    SimProcess sim({"--model", "Dravo", "--speed", "20"});
    // A test time of 60 in intervals of 5 gives the 12 intervals expected below. All three runs
    // use these arguments, and so name the same document.
    const QStringList args{"run", "flow",        "--device", sim.path,  "--model", "Dravo",  "--interval",
                           "5",   "--test-time", "60",       "--delay", "10",      "--save", file("run.xml")};

    // The program must believe it writes to a terminal, so it gets the slave end of a
    // pseudo-terminal and the test reads the master. The slave also stays open here until the last
    // read, as reading a master whose slave is closed everywhere fails on Linux.
    int master = -1, slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const QString terminal = QString::fromLocal8Bit(::ttyname(slave));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TAVRA_HOME", home.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    // Only standard output goes to the terminal; standard error stays a pipe, so error text can be
    // shown on its own if the run fails.
    p.setStandardOutputFile(terminal);
    p.start(QStringLiteral(TAVRA_BIN), args);
    ASSERT_TRUE(p.waitForStarted(5000));
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    QByteArray screen;
    // The master is set to non-blocking, so read() returns -1 once nothing is waiting and the loop
    // ends instead of holding up the test.
    const auto drain = [&] {
        char buffer[4096];
        for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
            screen.append(buffer, static_cast<qsizetype>(n));
    };
    // The terminal's buffer is small: if nobody emptied it during the run, the program would block
    // on a write and never finish.
    while (!p.waitForFinished(100))
        drain();
    // Picks up what was written between the last pass of the loop and the exit, which is where the
    // closing lines with the document's name are.
    drain();
    ::close(slave);
    ::close(master);
    // Passed or failed, as the simulated pump's pulsation has it; either way the run ended normally.
    EXPECT_LE(p.exitCode(), 1) << p.readAllStandardError().toStdString();
    // The carriage return takes the cursor back to the start of the line, and the escape sequence
    // clears the rest, so a shorter status leaves no tail of a longer one.
    EXPECT_TRUE(screen.contains("\r")) << screen.toStdString();
    EXPECT_TRUE(screen.contains("\x1b[K"));
    for (const char* expected : {"delay: elapsed 00:00:0", "measuring: elapsed 00:00:", "remaining 00:00:",
                                 "interval 12 of 12", "ml/h", "test document: "})
        EXPECT_TRUE(screen.contains(expected)) << expected << "\n" << screen.toStdString();
    EXPECT_FALSE(screen.contains("FT ")) << "per-second records only with --verbose";

    const CliRun piped = tavra(args);
    EXPECT_LE(piped.exitCode, 1) << piped.err.toStdString();
    EXPECT_FALSE(piped.out.contains("\r"));
    // The multiline option lets ^ match at the start of each line, so this counts whole interval
    // lines: 60 / 5 = 12, neither one missing nor one printed twice.
    EXPECT_EQ(
        piped.out.count(QRegularExpression("^interval \\d+ of 12: instant [0-9.]+ ml/h, mean [0-9.]+ ml/h",
                                           QRegularExpression::MultilineOption)),
        12)
        << piped.out.toStdString();
    EXPECT_TRUE(piped.out.contains("final result: "));
    // The word must agree with the exit code, 0 for passed and 1 for failed, so a script and a
    // reader learn the same result.
    EXPECT_TRUE(piped.out.contains(piped.exitCode == 0 ? "result: passed" : "result: failed"));
    EXPECT_TRUE(piped.out.contains("test document: " + file("run.xml"))) << piped.out.toStdString();

    const CliRun json = tavra(args + QStringList{"--json"});
    ASSERT_FALSE(json.of("document").isEmpty());
    // The last document record is the one that closes the run; its verdict is held against this
    // run's own exit code, since each run is judged afresh.
    const QJsonObject done = json.of("document").last();
    EXPECT_EQ(done.value("verdict").toString(), json.exitCode == 0 ? "passed" : "failed");
    EXPECT_EQ(done.value("document").toString(), file("run.xml"));
    ASSERT_FALSE(json.of("record").isEmpty());
    EXPECT_TRUE(json.of("record").first().contains("mean"));
}

}  // namespace
