// A serial port this user may not open: Perform says which group to ask for, and Tools > Ports says
// it below the table as the device is typed in.
#include "FTestGuide.h"
#include "HostFixture.h"
#include "HostWindowFixture.h"
#include "MtiSimulator.h"
#include "PortsDialog.h"

#include "tavra/DeviceAccess.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QTest>

#include <grp.h>
#include <sys/stat.h>

namespace {

// Fixture in which plain files in the test's home directory take the place of serial devices.
// Access is decided for an assumed identity, not the account running the tests, so the outcome
// depends only on each file's owner, group and mode.
class PortsAccess : public HostWindow {
protected:
    void SetUp() override {
        HostWindow::SetUp();
        // For a stranger only the last octal digit counts: 0666 gives others read and write, 0660
        // gives them nothing. One identity is therefore accepted here and refused on the next
        // line.
        open = MakeDevice("ttyUSB1", 0666);
        closed = MakeDevice("ttyUSB0", 0660);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(closed).constData(), &st), 0);
        const group* gr = getgrgid(st.st_gid);
        // A group id need not have a name, and getgrgid then returns null; the expected text falls
        // back to the number.
        groupName = gr ? QString::fromLocal8Bit(gr->gr_name) : QString::number(st.st_gid);
        // Someone who neither owns the devices nor is in their group (the tests may run as the
        // superuser, whom nothing refuses).
        tavra::ProcessIdentity::DecideAs(tavra::ProcessIdentity{st.st_uid + 4242, {}});
    }
    void TearDown() override {
        // The assumed identity is set through a static call and would outlast this object, so it
        // is cleared here for the tests that follow.
        tavra::ProcessIdentity::DecideAs(std::nullopt);
        HostWindow::TearDown();
    }
    QString MakeDevice(const QString& name, mode_t mode) {
        const QString path = home.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // The mode is set explicitly because the umask limits what a newly created file gets.
        // EXPECT is used since ASSERT cannot return from a function with a value.
        EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
        return path;
    }
    QString open, closed, groupName;
};

}  // namespace

TEST_F(PortsAccess, ADeviceTheUserMayNotOpenIsNamedWithTheGroupToAskFor) {
    // Port 1 starts on the accessible device, so the note is hidden until the typing below changes
    // the device.
    tavra::host().ports().assign(1, open, QStringLiteral("Dravo"), false);
    tavra::window::PortsDialog dialog(window.get());
    dialog.show();
    auto* note = dialog.findChild<QLabel*>(QStringLiteral("access"));
    ASSERT_TRUE(note);
    EXPECT_EQ(note->accessibleName(), QStringLiteral("Access to the devices"));
    EXPECT_FALSE(note->isVisible());

    Type(Named<QComboBox>(&dialog, QStringLiteral("Port 1 device")), closed);
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), "Port 1: " + closed + " belongs to the group " + groupName +
                                ", which you are not in: ask for it, then log in again");

    Type(Named<QComboBox>(&dialog, QStringLiteral("Port 1 device")), open);
    EXPECT_FALSE(note->isVisible());
}

TEST_F(PortsAccess, PerformOnAPortTheUserMayNotOpenSaysWhichGroupToAskFor) {
    StartAnalyser();
    const QByteArray tty = QFile::encodeName(sim->devicePath());
    ASSERT_EQ(::chmod(tty.constData(), 0660), 0);
    struct stat st {};
    ASSERT_EQ(::stat(tty.constData(), &st), 0);
    const group* gr = getgrgid(st.st_gid);
    const QString ttyGroup = gr ? QString::fromLocal8Bit(gr->gr_name) : QString::number(st.st_gid);
    // Replaces the identity from SetUp with one derived from this device's own owner, which may
    // differ from that of the files.
    tavra::ProcessIdentity::DecideAs(tavra::ProcessIdentity{st.st_uid + 4242, {}});
    Add(100);
    bool guide = false;
    dravo::FTestGuide::OnShown() = [&](dravo::FTestGuide* g) {
        dravo::FTestGuide::OnShown() = nullptr;
        guide = true;
        g->Toolbar()->Press(tavra::tgbiStart);
        tavra::host().messages().queueAnswer(tavra::mb::AnswerYes);  // if cancelling is asked
        g->ButtonClicked(tavra::tgbiCancel, false);
    };
    window->Action(QStringLiteral("Perform"))->trigger();
    Opened();
    // Had the guide never opened, the check for no received commands would pass without proving
    // anything.
    ASSERT_TRUE(guide);
    QStringList texts;
    for (const tavra::MessageRecord& m : tavra::host().messages().shown())
        texts << m.text;
    EXPECT_TRUE(texts.contains(sim->devicePath() + " belongs to the group " + ttyGroup +
                               ", which you are not in: ask for it, then log in again"))
        << texts.join(QStringLiteral(" | ")).toStdString();
    // The refusal must not be reported as a port in use, and nothing may have reached the
    // analyser.
    EXPECT_FALSE(texts.join(QLatin1Char('\n')).contains(QStringLiteral("currently being used")));
    EXPECT_TRUE(sim->receivedCommands().isEmpty());
}
