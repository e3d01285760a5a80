#pragma once

#include <QList>
#include <QString>

#include <optional>

#include <sys/types.h>

namespace tavra {

// Who a process is when the kernel checks a device's permission bits: its effective user and every
// group it runs with (the effective one and the supplementary ones, as they were at login).
struct ProcessIdentity {
    uid_t user = 0;
    QList<gid_t> groups;
    // This process, or the identity a test has it decide as.
    static ProcessIdentity Current();
    // Tests run as the superuser, whom no permission bit holds back: they decide as `who` would
    // (nullopt: as this process again).
    static void DecideAs(std::optional<ProcessIdentity> who);
};

// Whether a process may open a device for reading and writing, decided from the device's owner,
// group and mode before it is opened: a serial library only says "permission denied", which does not
// tell the technician which group to ask for.
struct DeviceAccess {
    enum Outcome {
        Allowed,
        Missing,          // no such device: the open says so itself
        NotInGroup,       // the device's group may, and the user is not in it
        GroupSinceLogin,  // the user was put in that group after this session began
        OwnerOnly,        // nobody but the owner may
        ModeRefuses,      // the user is the owner or in the group, and the bits refuse even so
    };
    Outcome outcome = Allowed;
    QString path;
    QString owner;  // user name, or number when the system knows none
    QString group;  // group name, or number
    QString mode;   // permission bits in octal, "0660"
    [[nodiscard]] bool refused() const { return outcome != Allowed && outcome != Missing; }
};

// The decision for `who`, from the mode bits alone.
DeviceAccess CheckDeviceAccess(const QString& path, const ProcessIdentity& who);
// The decision for this process. A device with an access control list may grant more than its
// mode bits show: there, a refusal is only kept when the kernel agrees.
DeviceAccess CheckDeviceAccess(const QString& path);

// The refusal in words, with how to mend it; empty when the device may be opened.
QString DeviceAccessText(const DeviceAccess& access);

}  // namespace tavra
