// mti-sim as other programs run it: device path first, options applied, clean exit on SIGTERM.
#include <gtest/gtest.h>
#include <QProcess>
#include <QSignalSpy>

#include <csignal>

#include "PtyClient.h"

using mtisim::test::PtyClient;

namespace {

TEST(SimCommandLine, PrintsTheDeviceFirstAppliesOptionsAndStopsOnSigterm) {
    QProcess sim;
    sim.start(QStringLiteral(MTI_SIM_PATH),
              {"--model", "mirel", "--busy", "1", "--er001", "SP:1", "--unit", "3"});
    ASSERT_TRUE(sim.waitForStarted());
    QSignalSpy output(&sim, &QProcess::readyReadStandardOutput);
    // Output can arrive in pieces, so this waits until a whole line is buffered. If nothing more
    // comes within kTimeoutMs the loop ends, and the /dev/ check below fails instead of hanging.
    while (!sim.canReadLine() && output.wait(PtyClient::kTimeoutMs)) {
    }
    const QString device = QString::fromLocal8Bit(sim.readLine()).trimmed();
    ASSERT_TRUE(device.startsWith("/dev/")) << device.toStdString();

    PtyClient client;
    ASSERT_TRUE(client.open(device));
    EXPECT_EQ(client.ask("GS"), "ST 0 3");
    // The option SP:1 allows one error, so the first request uses it up and the identical second
    // one gets the normal PS.
    EXPECT_EQ(client.ask("0SP"), "0ER001");
    EXPECT_EQ(client.ask("0SP"), "0PS");
    // The single character at index 93 of the GM reply must match the value given with --unit.
    EXPECT_EQ(client.ask("GM").mid(93, 1), "3");

    ::kill(static_cast<pid_t>(sim.processId()), SIGTERM);
    ASSERT_TRUE(sim.waitForFinished(PtyClient::kTimeoutMs));
    EXPECT_EQ(sim.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sim.exitCode(), 0);
    EXPECT_TRUE(sim.readAllStandardError().contains("<< GS"));
}

}  // namespace
