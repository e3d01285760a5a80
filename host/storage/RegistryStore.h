#pragma once

#include <QList>
#include <QMap>
#include <QString>

#include <cstdint>

namespace tavra {

// The parsed content of registry.ini: keys by full path ("HKEY_LOCAL_MACHINE\Software\..."),
// each with its values in insertion order.
class RegistryStore {
public:
    struct Value {
        QString name;
        bool isNumber = false;
        QString text;
        std::int32_t number = 0;
    };
    struct Key {
        QString path;  // as first created, case kept
        QList<Value> values;
    };

    // Reads the file; a missing file is an empty registry.
    static RegistryStore Read(const QString& file);
    // Writes atomically (temporary file, then rename); raises recWriteFailed.
    void Write(const QString& file) const;

    [[nodiscard]] Key* find(const QString& path);
    [[nodiscard]] const Key* find(const QString& path) const;
    // Creates the key and its parents; returns the key.
    Key& create(const QString& path);
    // Direct subkey names of `path`, in enumeration order.
    [[nodiscard]] QStringList subKeys(const QString& path) const;
    // Removes the key and everything below it.
    void remove(const QString& path);

private:
    QMap<QString, Key> keys_;  // by lower-case path
};

}  // namespace tavra
