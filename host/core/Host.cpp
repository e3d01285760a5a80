#include "tavra/Host.h"

#include "tavra/FileWrite.h"
#include "tavra/IniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <unistd.h>

namespace tavra {

// Built on the first call. Code reached from the constructor must not call this, as the object is
// still being initialised.
Host& host() {
    static Host instance;
    return instance;
}

Host::Host() {
    reload();
}

namespace {
// The host is first built before the application exists (static initialisation), so the language
// read from host.ini then could not install Qt's texts: the application's creation does it.
void InstallQtTextsOfTheChosenLanguage() {
    host().language().InstallQtTexts();
}
}  // namespace
Q_COREAPP_STARTUP_FUNCTION(InstallQtTextsOfTheChosenLanguage)

QString Host::home() const {
    return home_;
}

void Host::setHome(const QString& path) {
    home_ = path;
    // It holds the bench's settings, its technicians' names and whole documents: its user's only.
    MakeFolder(home_, nullptr, FileAccess::Private);
    ports_ = PortTable();
    ports_.load(hostIniPath());
    // The window's language choice ("GUI"); older homes kept it as "Language".
    language_.setLanguage(
        setting(QStringLiteral("GUI"), setting(QStringLiteral("Language"), QStringLiteral("English"))));
}

void Host::reload() {
    const QByteArray env = qgetenv("TAVRA_HOME");
    setHome(env.isEmpty() ? QDir::homePath() + QStringLiteral("/.local/share/tavra")
                          : QString::fromLocal8Bit(env));
}

std::optional<QString> Host::readSetting(const QString& key, QString* problem) const {
    return IniFile::Read(hostIniPath()).value(QStringLiteral("Settings/") + key, problem);
}

QString Host::setting(const QString& key, const QString& fallback) const {
    QString problem;
    const std::optional<QString> value = readSetting(key, &problem);
    if (!problem.isEmpty()) IniFile::SayOnce(problem);
    return value.value_or(fallback);
}

bool Host::setSetting(const QString& key, const QString& value, QString* error) {
    return IniFile::Edit(
        hostIniPath(), [&](IniFile& ini) { ini.setValue(QStringLiteral("Settings/") + key, value); }, error);
}

void PrepareRuntimeDir() {
    // A value that is already set is kept; otherwise the folder is named by user id and opened to
    // its owner only.
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) return;
    const QString runtime = QDir::tempPath() + QStringLiteral("/tavra-runtime-%1").arg(getuid());
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
}

}  // namespace tavra
