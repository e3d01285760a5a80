/*
 * Keeps a table of numbered ports, each with a device path and a device name, read from the
 * "Ports" groups of an ini file. Lookups by number or by device name use the table alone, so load
 * has to run before they can see what the ini file holds. Changes go into the table first and
 * then, if wanted, into the file. The same object also holds a list of shared data links, found by
 * the port number that a link itself reports.
 */
#include "tavra/Ports.h"

#include "tavra/IniFile.h"

namespace tavra {

namespace {
bool IsAnalyser(const QString& name) {
    return name.compare(QLatin1String("Dravo"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("mirel"), Qt::CaseInsensitive) == 0;
}
}  // namespace

void PortTable::load(const QString& iniPath) {
    iniPath_ = iniPath;
    ports_.clear();
    const IniFile ini = IniFile::Read(iniPath);
    const auto read = [&](const QString& key) {
        QString problem;
        const std::optional<QString> value = ini.value(key, &problem);
        if (!problem.isEmpty()) IniFile::SayOnce(problem);
        return value.value_or(QString());
    };
    for (const QString& group : ini.childGroups(QStringLiteral("Ports"))) {
        bool ok = false;
        const int port = group.toInt(&ok);
        // Groups not named by a whole number above zero are passed over, which leaves 0 free to
        // mean "no port" in findPort.
        if (!ok || port <= 0) continue;
        PortInformation info;
        info.path = read(QStringLiteral("Ports/%1/Path").arg(group));
        info.deviceName = read(QStringLiteral("Ports/%1/Device").arg(group));
        ports_.insert(port, info);
    }
}

QString PortTable::devicePath(int port) const {
    auto it = ports_.constFind(port);
    if (it != ports_.constEnd() && !it->path.isEmpty()) return it->path;
    // A port without a stored path falls back to the serial device numbered one lower: port 1
    // gives /dev/ttyS0. Zero and negative ports give an empty string.
    return port > 0 ? QStringLiteral("/dev/ttyS%1").arg(port - 1) : QString();
}

PortInformation PortTable::information(int port) const {
    PortInformation info = ports_.value(port);
    info.path = devicePath(port);
    return info;
}

QList<int> PortTable::configuredPorts() const {
    return ports_.keys();
}

bool PortTable::assign(int port, const QString& path, const QString& deviceName, bool persist) {
    if (port <= 0) return false;
    // The entry in memory is replaced first and stays, whatever the write to the file returns.
    ports_[port] = PortInformation{deviceName, path};
    if (!persist || iniPath_.isEmpty()) return true;
    return IniFile::Edit(
        iniPath_,
        [&](IniFile& ini) {
            ini.setValue(QStringLiteral("Ports/%1/Path").arg(port), path);
            ini.setValue(QStringLiteral("Ports/%1/Device").arg(port), deviceName);
        },
        nullptr);
}

bool PortTable::remove(int port) {
    if (!ports_.remove(port)) return false;
    if (iniPath_.isEmpty()) return true;
    return IniFile::Edit(
        iniPath_, [&](IniFile& ini) { ini.remove(QStringLiteral("Ports/%1").arg(port)); }, nullptr);
}

int PortTable::findPort(const QString& deviceName) const {
    // Asking for "Dravo" also accepts a port named "mirel", but asking for "mirel" finds only that
    // name.
    auto matches = [&](const PortInformation& info) {
        if (info.deviceName.compare(deviceName, Qt::CaseInsensitive) == 0) return true;
        return deviceName.compare(QLatin1String("Dravo"), Qt::CaseInsensitive) == 0 &&
               IsAnalyser(info.deviceName);
    };
    // A preferred port settles the search: if it is not in the table or does not match, the answer
    // is 0 and no other port is tried.
    if (preferred_ > 0) return ports_.contains(preferred_) && matches(ports_[preferred_]) ? preferred_ : 0;
    for (auto it = ports_.constBegin(); it != ports_.constEnd(); ++it)
        if (matches(*it)) return it.key();
    return 0;
}

void PortTable::addDataLink(const std::shared_ptr<IDataLink>& link) {
    if (link && !links_.contains(link)) links_.push_back(link);
}

void PortTable::removeDataLink(const std::shared_ptr<IDataLink>& link) {
    links_.removeAll(link);
}

std::shared_ptr<IDataLink> PortTable::dataLink(int port) const {
    for (const auto& link : links_)
        if (link && link->IDataLink_Port() == port) return link;
    return nullptr;
}

}  // namespace tavra
