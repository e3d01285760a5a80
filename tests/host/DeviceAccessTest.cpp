// Whether a serial device may be opened, decided from its owner, group and mode before the open, as
// the kernel decides it: a refusal names the group to ask for. Decided for a chosen identity, since
// the tests may run as the superuser, whom no permission bit holds back.
#include "HostFixture.h"

#include "tavra/DeviceAccess.h"
#include "tavra/Host.h"

#include <QFile>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tavra;

namespace {

QString GroupOf(gid_t gid) {
    const group* gr = getgrgid(gid);
    return gr ? QString::fromLocal8Bit(gr->gr_name) : QString::number(gid);
}

}  // namespace

class DeviceAccessCheck : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        device = home.filePath("ttyUSB0");
        QFile f(device);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The device's owner is an ordinary user, as on a bench (the superuser's own file would be
        // the superuser's, whom nothing refuses).
        if (geteuid() == 0) {
            ASSERT_EQ(::chown(QFile::encodeName(device).constData(), 4200, 4300), 0);
        }
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(device).constData(), &st), 0);
        owner = st.st_uid;
        groupId = st.st_gid;
    }
    void Mode(mode_t mode) { ASSERT_EQ(::chmod(QFile::encodeName(device).constData(), mode), 0); }
    // Someone who neither owns the device nor is in its group.
    ProcessIdentity Stranger() const { return {owner + 4242, {groupId + 4242}}; }
    QString device;
    uid_t owner = 0;
    gid_t groupId = 0;
};

TEST_F(DeviceAccessCheck, TheFirstClassThatMatchesDecidesAsTheKernelDoes) {
    const ProcessIdentity stranger = Stranger();
    const ProcessIdentity member{owner + 4242, {groupId + 4242, groupId}};
    const ProcessIdentity self{owner, {groupId + 4242}};
    const ProcessIdentity superuser{0, {}};
    struct Case {
        const char* what;
        mode_t mode;
        ProcessIdentity who;
        DeviceAccess::Outcome outcome;
    };
    const Case cases[] = {
        {"a serial port as Debian makes it, for a user not in its group", 0660, stranger,
         DeviceAccess::NotInGroup},
        {"the same port for a member of its group (a supplementary group)", 0660, member,
         DeviceAccess::Allowed},
        {"a port anyone may use", 0666, stranger, DeviceAccess::Allowed},
        {"a port its group may only read", 0640, stranger, DeviceAccess::OwnerOnly},
        {"a port only its owner may use, for another user", 0600, stranger, DeviceAccess::OwnerOnly},
        {"a port only its owner may use, for the owner", 0600, self, DeviceAccess::Allowed},
        // The group's bits are not consulted for the owner, nor the others' for a member.
        {"a port whose group may, for its owner who may not", 0060, self, DeviceAccess::ModeRefuses},
        {"a port anyone may use but its group", 0606, member, DeviceAccess::ModeRefuses},
        {"a port nobody may use, for the superuser", 0000, superuser, DeviceAccess::Allowed},
    };
    for (const Case& c : cases) {
        Mode(c.mode);
        const DeviceAccess access = CheckDeviceAccess(device, c.who);
        EXPECT_EQ(access.outcome, c.outcome) << c.what;
        EXPECT_EQ(access.refused(), DeviceAccessText(access).size() > 0) << c.what;
    }
}

TEST_F(DeviceAccessCheck, ARefusalNamesTheDeviceTheGroupAndWhatToDo) {
    Mode(0660);
    const DeviceAccess notIn = CheckDeviceAccess(device, Stranger());
    EXPECT_EQ(notIn.group, GroupOf(groupId));
    EXPECT_EQ(DeviceAccessText(notIn), device + " belongs to the group " + GroupOf(groupId) +
                                           ", which you are not in: ask for it, then log in again");
    Mode(0600);
    EXPECT_TRUE(DeviceAccessText(CheckDeviceAccess(device, Stranger())).contains("by its owner ("));

    host().language().setLanguage(QStringLiteral("Deutsch"));
    Mode(0660);
    const QString german = DeviceAccessText(CheckDeviceAccess(device, Stranger()));
    host().language().setLanguage(QStringLiteral("English"));
    EXPECT_EQ(german, device + " gehört zur Gruppe " + GroupOf(groupId) +
                          ", der Sie nicht angehören: Lassen Sie sich in die Gruppe aufnehmen und melden Sie "
                          "sich danach neu an");
}

TEST_F(DeviceAccessCheck, AMissingDeviceIsLeftToTheOpenToSay) {
    const DeviceAccess access = CheckDeviceAccess(home.filePath("ttyUSB9"), Stranger());
    EXPECT_EQ(access.outcome, DeviceAccess::Missing);
    EXPECT_FALSE(access.refused());
    EXPECT_TRUE(DeviceAccessText(access).isEmpty());
}

// A user put in the group while logged in has it in the user database but not in the session's
// groups: the message says to log in again, not to ask for it.
TEST_F(DeviceAccessCheck, AUserAddedToTheGroupSinceLoginIsToldToLogInAgain) {
    const passwd* nobody = getpwnam("nobody");
    if (geteuid() != 0 || !nobody)
        GTEST_SKIP() << "giving the device another user's group needs the superuser";
    ASSERT_EQ(::chown(QFile::encodeName(device).constData(), 0, nobody->pw_gid), 0);
    Mode(0660);
    const DeviceAccess access = CheckDeviceAccess(device, ProcessIdentity{nobody->pw_uid, {}});
    EXPECT_EQ(access.outcome, DeviceAccess::GroupSinceLogin);
    EXPECT_TRUE(DeviceAccessText(access).contains("log out, then log in again"));
    EXPECT_EQ(CheckDeviceAccess(device, ProcessIdentity{nobody->pw_uid, {nobody->pw_gid}}).outcome,
              DeviceAccess::Allowed);
}

// This process's own identity is what the kernel checks: its effective user and groups.
TEST_F(DeviceAccessCheck, TheProcessDecidesAsItselfUnlessToldOtherwise) {
    const ProcessIdentity me = ProcessIdentity::Current();
    EXPECT_EQ(me.user, geteuid());
    EXPECT_TRUE(me.groups.contains(getegid()));
    Mode(0600);
    EXPECT_EQ(CheckDeviceAccess(device).outcome, DeviceAccess::Allowed);  // its own file, or the superuser
    ProcessIdentity::DecideAs(Stranger());
    const DeviceAccess pretended = CheckDeviceAccess(device);
    ProcessIdentity::DecideAs(std::nullopt);
    EXPECT_EQ(pretended.outcome, DeviceAccess::OwnerOnly);
    EXPECT_EQ(ProcessIdentity::Current().user, geteuid());
}
