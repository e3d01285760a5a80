// The serial channel against a bare pseudo-terminal whose other end the test writes byte by byte.
#include "CDravoChannel.h"
#include "DriverTestSupport.h"
#include "HostFixture.h"

#include <QSerialPort>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

using namespace dravo;

namespace {
class RawPty {
public:
    RawPty() {
        char name[128] = {};
        if (openpty(&master_, &slave_, name, nullptr, nullptr) == 0) {
            termios t{};
            tcgetattr(slave_, &t);
            cfmakeraw(&t);
            tcsetattr(slave_, TCSANOW, &t);
            path_ = QString::fromLocal8Bit(name);
        }
    }
    ~RawPty() {
        if (master_ >= 0) ::close(master_);
        if (slave_ >= 0) ::close(slave_);
    }
    void write(const QByteArray& bytes) const {
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), bytes.size());
    }
    QByteArray read() const {
        QByteArray out(4096, '\0');
        fcntl(master_, F_SETFL, O_NONBLOCK);
        const auto n = ::read(master_, out.data(), out.size());
        return n > 0 ? out.left(n) : QByteArray();
    }
    void hangUp() {
        ::close(master_);
        master_ = -1;
        ::close(slave_);
        slave_ = -1;
    }
    const QString& path() const { return path_; }

private:
    int master_ = -1;
    int slave_ = -1;
    QString path_;
};
}  // namespace

class Channel : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        ASSERT_FALSE(pty.path().isEmpty());
        tavra::host().ports().assign(3, pty.path(), "Dravo", false);
    }
    RawPty pty;
};

TEST_F(Channel, EveryCompleteLineIsQueuedWhateverTheWritesLookLike) {
    CDravoChannel ch;
    ch.OpenPort(3, "9600,n,8,1");
    ASSERT_EQ(ch.Status(), ecsOK);
    EXPECT_EQ(ch.Port(), 3);

    // Split across writes, then several lines in one write, the final result last.
    pty.write("0FRN1F1.");
    pty.write("0\r");
    pty.write("\n1FTF2V0P0\r\n0FFN2F1V1P1\r\nST 0");
    ASSERT_TRUE(WaitUntil([&] { return ch.MsgCount() == 3; }));
    EXPECT_EQ(ch.RxBufferLength(), 4);  // the unfinished line waits for its end

    EXPECT_EQ(ch.RetrieveMsg(1), "1FTF2V0P0");
    EXPECT_EQ(ch.RetrieveMsg(-1), "");
    EXPECT_EQ(ch.RetrieveMsg(0), "0FRN1F1.0");
    EXPECT_EQ(ch.RetrieveMsg(0), "0FFN2F1V1P1");
    EXPECT_EQ(ch.RetrieveMsg(0), "");

    pty.write("\r\n2XX\r\n0PS\r\n");
    ASSERT_TRUE(WaitUntil([&] { return ch.MsgCount() == 2; }));
    EXPECT_EQ(ch.RetrieveMsg(-1), "ST 0");
    EXPECT_EQ(ch.RetrieveMsg(0), "0PS");
    EXPECT_EQ(ch.SkippedLines(), 1);  // "2XX": no message of the protocol, never queued
}

TEST_F(Channel, NoiseWithoutLineEndsIsBoundedAndALaterLineStillArrives) {
    CDravoChannel ch;
    ch.OpenPort(3, "9600,n,8,1");
    ASSERT_EQ(ch.Status(), ecsOK);
    const QByteArray noise(1000, 'x');
    // Written in pieces the channel takes in between: the line buffer of a terminal is small.
    for (int i = 1; i <= 8; ++i) {
        pty.write(noise);
        const qsizetype expected = std::min<qsizetype>(i * 1000, CDravoChannel::kRxBufferLimit);
        ASSERT_TRUE(WaitUntil([&] { return ch.RxBufferLength() == expected; })) << i;
    }
    pty.write("\r\nST 0 0\r\n");
    ASSERT_TRUE(WaitUntil([&] { return ch.MsgCount() == 1; }));
    EXPECT_EQ(ch.RetrieveMsg(-1), "ST 0 0");
    EXPECT_EQ(ch.SkippedLines(), 1);  // the noise, cut to the bound, is dropped as junk
}

TEST_F(Channel, UsersAreCountedAndTheLastOneClosesThePort) {
    CDravoChannel ch;
    ch.OpenPort(3, "9600,n,8,1");
    ch.OpenPort(3, "19200,n,8,1");
    EXPECT_EQ(ch.RefCount(), 2);
    EXPECT_EQ(ch.Status(), ecsOK);
    ch.ClosePort();
    EXPECT_EQ(ch.Port(), 3);
    ch.Transmit("GS\r\n");
    EXPECT_EQ(ch.Status(), ecsOK);
    ASSERT_TRUE(WaitUntil([&] { return pty.read() == "GS\r\n"; }));
    ch.ClosePort();
    EXPECT_EQ(ch.Port(), 0);
    EXPECT_EQ(ch.RefCount(), 0);
    ch.Transmit("GS\r\n");
    EXPECT_EQ(ch.Status(), ecsErrorReadingPort);
    EXPECT_EQ(ch.RetrieveMsg(0), "");
}

TEST_F(Channel, OpenFailuresLeaveTheChannelClosedWithTheirStatus) {
    QSerialPort other;
    other.setPortName(pty.path());
    ASSERT_TRUE(other.open(QIODevice::ReadWrite));  // another program holds the port
    CDravoChannel busy;
    busy.OpenPort(3, "9600,n,8,1");
    EXPECT_EQ(busy.Status(), ecsPortBusy);
    EXPECT_EQ(busy.RefCount(), 0);
    EXPECT_EQ(busy.Port(), 0);
    other.close();

    tavra::host().ports().assign(4, "/dev/does-not-exist-tavra", "Dravo", false);
    CDravoChannel missing;
    missing.OpenPort(4, "9600,n,8,1");
    EXPECT_EQ(missing.Status(), ecsIllegalPort);
    EXPECT_EQ(missing.Port(), 0);

    CDravoChannel badSettings;
    badSettings.OpenPort(3, "fast");
    EXPECT_EQ(badSettings.Status(), ecsErrorUnknown);
    EXPECT_EQ(badSettings.RefCount(), 0);
}

TEST_F(Channel, AHangUpIsReportedAndLaterWritesFail) {
    CDravoChannel ch;
    ch.OpenPort(3, "9600,n,8,1");
    ASSERT_EQ(ch.Status(), ecsOK);
    bool lost = false;
    QObject::connect(&ch, &CDravoChannel::ConnectionLost, [&] { lost = true; });
    pty.hangUp();
    ASSERT_TRUE(WaitUntil([&] { return lost; }));
    EXPECT_EQ(ch.Status(), ecsErrorReadingPort);
    Settle(20);
    ch.Transmit("GS\r\n");
    EXPECT_EQ(ch.Status(), ecsErrorReadingPort);
    ch.ClosePort();
    EXPECT_EQ(ch.Port(), 0);
}

// A write the device refuses is known when Transmit returns, before anyone waits for a reply: here
// the line goes away between two commands and nothing has run since to notice it.
TEST_F(Channel, AFailedWriteSetsTheStatusAtOnce) {
    CDravoChannel ch;
    ch.OpenPort(3, "9600,n,8,1");
    ASSERT_EQ(ch.Status(), ecsOK);
    ch.Transmit("GS\r\n");
    EXPECT_EQ(ch.Status(), ecsOK);
    ASSERT_TRUE(WaitUntil([&] { return pty.read() == "GS\r\n"; }));

    pty.hangUp();
    ch.Transmit("GM\r\n");
    EXPECT_EQ(ch.Status(), ecsErrorReadingPort);
    ch.Transmit("GM\r\n");  // and every later write, also before the hang-up is reported
    EXPECT_EQ(ch.Status(), ecsErrorReadingPort);
    ch.ClosePort();
    EXPECT_EQ(ch.Port(), 0);
}
