/*
 * Finds out whether a user may read and write a device, and words the reason if not. The
 * two-argument CheckDeviceAccess decides from the file's owner, group and mode bits; the other
 * overload applies it to the current identity and lets an access control list overturn a refusal.
 * DeviceAccessText turns the outcome into a message. An identity set through DecideAs replaces the
 * process's own for later checks.
 */
#include "tavra/DeviceAccess.h"

#include "tavra/Host.h"

#include <QFile>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <vector>

namespace tavra {

namespace {

// An id without an entry in the user database is shown as its number.
QString UserName(uid_t uid) {
    const passwd* pw = getpwuid(uid);
    return pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(uid);
}

QString GroupName(gid_t gid) {
    const group* gr = getgrgid(gid);
    return gr ? QString::fromLocal8Bit(gr->gr_name) : QString::number(gid);
}

// Whether the system's user database puts `uid` in `gid`: true for a user added to the group since
// the process's groups were set at login.
bool ListedInGroup(uid_t uid, gid_t gid) {
    const passwd* pw = getpwuid(uid);
    if (!pw) return false;
    // The primary group stands in the user's own entry and need not appear in the group's member
    // list, so it is compared separately.
    if (pw->pw_gid == gid) return true;
    // Copied because getpwuid returns storage that later calls may overwrite.
    const QByteArray name(pw->pw_name);
    const group* gr = getgrgid(gid);
    if (!gr || !gr->gr_mem) return false;
    for (char** member = gr->gr_mem; *member; ++member)
        if (name == *member) return true;
    return false;
}

std::optional<ProcessIdentity>& Pretended() {
    static std::optional<ProcessIdentity> who;
    return who;
}

bool HasAccessControlList(const QByteArray& path) {
    // With a null buffer and size 0, getxattr only reports the attribute's length. An absent
    // attribute gives -1 and so counts as no list.
    return getxattr(path.constData(), "system.posix_acl_access", nullptr, 0) > 0;
}

}  // namespace

void ProcessIdentity::DecideAs(std::optional<ProcessIdentity> who) {
    Pretended() = std::move(who);
}

ProcessIdentity ProcessIdentity::Current() {
    if (Pretended()) return *Pretended();
    ProcessIdentity who;
    who.user = geteuid();
    // getgroups need not include the effective group, so it is added first and the loop below
    // skips duplicates.
    who.groups << getegid();
    // The first call asks only for the number of groups, which sizes the buffer for the second.
    const int count = getgroups(0, nullptr);
    if (count > 0) {
        std::vector<gid_t> groups(static_cast<size_t>(count));
        const int n = getgroups(count, groups.data());
        for (int i = 0; i < n; ++i)
            if (!who.groups.contains(groups[static_cast<size_t>(i)]))
                who.groups << groups[static_cast<size_t>(i)];
    }
    return who;
}

DeviceAccess CheckDeviceAccess(const QString& path, const ProcessIdentity& who) {
    DeviceAccess access;
    access.path = path;
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        access.outcome = DeviceAccess::Missing;
        return access;
    }
    access.owner = UserName(st.st_uid);
    // The mask drops the file type and keeps the permission and special bits; padding turns "660"
    // into "0660".
    access.mode = QString::number(st.st_mode & 07777, 8).rightJustified(4, QLatin1Char('0'));
    access.group = GroupName(st.st_gid);
    // The superuser reads and writes whatever the bits say.
    if (who.user == 0) return access;
    const auto readWrite = [&](mode_t read, mode_t write) {
        return (st.st_mode & read) && (st.st_mode & write);
    };
    // The kernel takes the first class that matches (owner, then group, then others) and no other.
    if (st.st_uid == who.user) {
        if (!readWrite(S_IRUSR, S_IWUSR)) access.outcome = DeviceAccess::ModeRefuses;
        return access;
    }
    if (who.groups.contains(st.st_gid)) {
        if (!readWrite(S_IRGRP, S_IWGRP)) access.outcome = DeviceAccess::ModeRefuses;
        return access;
    }
    if (readWrite(S_IROTH, S_IWOTH)) return access;
    // The user is neither the owner nor in the group here. Mode 0600 gives OwnerOnly, as joining
    // the group would not help; with 0660 it would, and the user database tells whether only a new
    // login is needed.
    if (!readWrite(S_IRGRP, S_IWGRP)) {
        access.outcome = DeviceAccess::OwnerOnly;
    } else {
        access.outcome =
            ListedInGroup(who.user, st.st_gid) ? DeviceAccess::GroupSinceLogin : DeviceAccess::NotInGroup;
    }
    return access;
}

DeviceAccess CheckDeviceAccess(const QString& path) {
    DeviceAccess access = CheckDeviceAccess(path, ProcessIdentity::Current());
    const QByteArray native = QFile::encodeName(path);
    // Mode bits alone do not show what a list grants, so the kernel is asked. That answer concerns
    // the running process and would mean nothing for a pretended identity; AT_EACCESS matches the
    // effective ids used by Current.
    if (access.refused() && !Pretended() && HasAccessControlList(native) &&
        faccessat(AT_FDCWD, native.constData(), R_OK | W_OK, AT_EACCESS) == 0)
        access.outcome = DeviceAccess::Allowed;
    return access;
}

QString DeviceAccessText(const DeviceAccess& access) {
    switch (access.outcome) {
        // clang-format off
        case DeviceAccess::NotInGroup:
            return GetText(QStringLiteral("Tavra"), QStringLiteral("W2850::%%1 belongs to the group %%2, which you are not in: ask for it, then log in again"),
                           {access.path, access.group});
        case DeviceAccess::GroupSinceLogin:
            return GetText(QStringLiteral("Tavra"), QStringLiteral("W2851::%%1 belongs to the group %%2, which you were put in after you logged in: log out, then log in again"),
                           {access.path, access.group});
        case DeviceAccess::OwnerOnly:
            return GetText(QStringLiteral("Tavra"), QStringLiteral("W2852::%%1 may be opened by its owner (%%2) only: ask the administrator to let you use it"),
                           {access.path, access.owner});
        case DeviceAccess::ModeRefuses:
            return GetText(QStringLiteral("Tavra"), QStringLiteral("W2853::%%1 may not be read and written by you (mode %%2, owner %%3, group %%4): ask the administrator to let you use it"),
                           {access.path, access.mode, access.owner, access.group});
            // clang-format on
        default:
            // Outcomes without a message of their own, Missing among them, give an empty string.
            return {};
    }
}

}  // namespace tavra
