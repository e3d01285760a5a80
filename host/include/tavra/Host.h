#pragma once

#include "tavra/ClassRegistry.h"
#include "tavra/HostError.h"
#include "tavra/Language.h"
#include "tavra/Messages.h"
#include "tavra/Ports.h"

#include <QString>

#include <optional>

namespace tavra {

// The per-process host: its services and where it keeps its files.
class Host {
public:
    // Folder of host.ini, registry.ini and the user's documents: TAVRA_HOME, else
    // ~/.local/share/tavra.
    [[nodiscard]] QString home() const;
    [[nodiscard]] QString hostIniPath() const { return home() + QStringLiteral("/host.ini"); }
    [[nodiscard]] QString registryPath() const { return home() + QStringLiteral("/registry.ini"); }

    // Points the host at a home folder and reloads the port table and the language.
    void setHome(const QString& path);
    // Re-reads TAVRA_HOME and host.ini.
    void reload();

    // A setting of host.ini's [Settings], read whole; `fallback` when it is not set, and when it is
    // refused (said once on the standard error).
    [[nodiscard]] QString setting(const QString& key, const QString& fallback = {}) const;
    // The same for a setting that must not fall back: nullopt when it is not set, or refused
    // (`problem` says why, with the file and line).
    std::optional<QString> readSetting(const QString& key, QString* problem) const;
    // Written whole into host.ini (its own line changed, every other line kept), private to its
    // user, or not at all (false, `error` says why).
    bool setSetting(const QString& key, const QString& value, QString* error = nullptr);

    ErrorLog& errors() { return errors_; }
    LanguageService& language() { return language_; }
    MessageService& messages() { return messages_; }
    DialogScript& dialogs() { return dialogs_; }
    PortTable& ports() { return ports_; }
    ClassRegistry& classes() { return classes_; }

private:
    friend Host& host();
    Host();
    QString home_;
    ErrorLog errors_;
    LanguageService language_;
    MessageService messages_;
    DialogScript dialogs_;
    PortTable ports_;
    ClassRegistry classes_;
};

// The one host of this process.
Host& host();

// Qt's offscreen platform wants a private runtime folder; gives it one when the environment has
// none. Call before the application object is created.
void PrepareRuntimeDir();

// Shorthand for the language service with the caller's module.
inline QString GetText(const QString& module, const QString& reference, const QStringList& args = {}) {
    return host().language().GetText(module, reference, args);
}

}  // namespace tavra
