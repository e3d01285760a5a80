#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

namespace tavra {

// Root key handles, as the plug-in passes them.
enum RegistryRoot : std::uint32_t {
    HKEY_CLASSES_ROOT = 0x80000000,
    HKEY_CURRENT_USER = 0x80000001,
    HKEY_LOCAL_MACHINE = 0x80000002,
};

// Codes of the registry key object.
enum RegistryErrorCode : std::uint32_t {
    recNotOpen = 0x8004B201,      // no key opened
    recNoSuchKey = 0x8004B202,    // the key does not exist (any more)
    recNoSuchValue = 0x8004B203,  // the value does not exist
    recWrongType = 0x8004B204,    // a text value read as a number
    recWriteFailed = 0x8004B205,  // registry.ini could not be written
    recInvalidName = 0x8004B206,  // empty key name, or a path with an empty part
    recUnknownRoot = 0x8004B207,  // not one of RegistryRoot
};

// The host's registry key object over registry.ini in the host's home folder. Names of keys and
// values compare without regard to case. Subkeys are enumerated in numeric-aware name order ("2"
// before "10"). Every change is written to disk at once and atomically: a crash leaves either the
// old or the new file, never a mixture.
class RegistryKey {
public:
    // Works on host().registryPath() at the time of each call.
    RegistryKey();
    // Works on a given file (tests, tools).
    explicit RegistryKey(const QString& file);

    // Creates `path` (and the keys above it) under `root` when missing. Does not open it.
    void CreateKey(std::uint32_t root, const QString& path);
    // Opens an existing key; false when it does not exist.
    bool OpenKey(std::uint32_t root, const QString& path);
    [[nodiscard]] bool IsOpen() const { return open_; }
    // The opened key's path below its root, and its own name (last part).
    [[nodiscard]] QString Path() const { return path_; }
    [[nodiscard]] QString Name() const;

    [[nodiscard]] bool ValueExists(const QString& name) const;
    [[nodiscard]] QStringList ValueNames() const;
    [[nodiscard]] QString ReadText(const QString& name) const;
    [[nodiscard]] std::int32_t ReadValue32(const QString& name) const;
    void WriteText(const QString& name, const QString& text);
    void WriteValue32(const QString& name, std::int32_t value);
    void DeleteValue(const QString& name);

    [[nodiscard]] int SubKeyCount() const;
    // 0-based position in enumeration order.
    [[nodiscard]] QString SubKeyName(int index) const;
    [[nodiscard]] RegistryKey OpenSubKey(int index) const;
    [[nodiscard]] RegistryKey OpenSubKey(const QString& name) const;
    // Deletes a subkey with everything below it; nothing happens when it does not exist.
    void DeleteSubKey(const QString& name);
    void DeleteSubKeys();

    // Numeric-aware, case-insensitive name order used for enumeration.
    static bool NameLess(const QString& a, const QString& b);

private:
    [[nodiscard]] QString file() const;
    void requireOpen() const;

    QString file_;
    std::uint32_t root_ = 0;
    QString path_;
    bool open_ = false;
};

}  // namespace tavra
