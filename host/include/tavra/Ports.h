#pragma once

#include "tavra/IDataLink.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>

namespace tavra {

// The information record of a port: the device name of its owner comes first.
struct PortInformation {
    QString deviceName;
    QString path;
    [[nodiscard]] QStringList fields() const { return {deviceName, path}; }
};

// The host's port table: which device path serves a port number and which analyser is assigned
// to it. Persistent assignments live in host.ini; a run may add temporary ones.
class PortTable {
public:
    // Re-reads the persistent assignments from `iniPath`.
    void load(const QString& iniPath);

    // Device path of a port: the assigned path, or /dev/ttyS<n-1> without an entry.
    [[nodiscard]] QString devicePath(int port) const;
    [[nodiscard]] PortInformation information(int port) const;
    [[nodiscard]] QList<int> configuredPorts() const;

    // Assigns a device (path and analyser name) to a port; `persist` also writes host.ini.
    bool assign(int port, const QString& path, const QString& deviceName, bool persist);
    // Takes a port's assignment out (and out of host.ini); false when the port had none.
    bool remove(int port);

    // The port assigned to a device name; 0 when none. The plug-in's own name ("Dravo") stands for
    // either of its analysers, so it finds a "mirel" port too. A preferred port set for this run
    // wins when it carries an analyser.
    [[nodiscard]] int findPort(const QString& deviceName) const;
    void setPreferredPort(int port) { preferred_ = port; }

    // Data links the plug-ins registered for their open ports.
    void addDataLink(const std::shared_ptr<IDataLink>& link);
    void removeDataLink(const std::shared_ptr<IDataLink>& link);
    [[nodiscard]] std::shared_ptr<IDataLink> dataLink(int port) const;
    [[nodiscard]] int dataLinkCount() const { return static_cast<int>(links_.size()); }

private:
    QString iniPath_;
    QMap<int, PortInformation> ports_;
    QList<std::shared_ptr<IDataLink>> links_;
    int preferred_ = 0;
};

}  // namespace tavra
