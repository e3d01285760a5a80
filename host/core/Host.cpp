#include "tavra/Host.h"

#include "tavra/FileWrite.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>

#include <unistd.h>

namespace tavra {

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
    QDir().mkpath(home_);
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

QString Host::setting(const QString& key, const QString& fallback) const {
    QSettings ini(hostIniPath(), QSettings::IniFormat);
    return ini.value(QStringLiteral("Settings/") + key, fallback).toString();
}

bool Host::setSetting(const QString& key, const QString& value, QString* error) {
    return EditSettings(
        hostIniPath(), [&](QSettings& ini) { ini.setValue(QStringLiteral("Settings/") + key, value); }, error);
}

void PrepareRuntimeDir() {
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) return;
    const QString runtime = QDir::tempPath() + QStringLiteral("/tavra-runtime-%1").arg(getuid());
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
}

}  // namespace tavra
