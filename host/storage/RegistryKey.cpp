/*
 * Gives registry-style access to keys and values kept in a text file. A RegistryKey holds no data,
 * only the file, root and path set by OpenKey, and its methods read the whole store again for each
 * operation. Changes are made in that temporary store and then written back as a whole, so other
 * handles on the same file see them at their next call. Calls that work on the current key raise
 * recNotOpen until OpenKey has succeeded.
 */
#include "tavra/RegistryKey.h"
#include "core/HostText.h"

#include "RegistryStore.h"
#include "tavra/Host.h"
#include "tavra/HostError.h"

namespace tavra {

namespace {

QString RootName(std::uint32_t root) {
    switch (root) {
        case HKEY_CLASSES_ROOT:
            return QStringLiteral("HKEY_CLASSES_ROOT");
        case HKEY_CURRENT_USER:
            return QStringLiteral("HKEY_CURRENT_USER");
        case HKEY_LOCAL_MACHINE:
            return QStringLiteral("HKEY_LOCAL_MACHINE");
        default:
            RaiseError(kSource, recUnknownRoot, QStringLiteral("unknown root key 0x%1").arg(root, 8, 16), 4);
    }
}

// "Software\\Velmark\\" -> "Software\Velmark"; empty parts and control characters are refused.
QString CleanPath(const QString& path) {
    QString p = path;
    while (p.startsWith(u'\\'))
        p.remove(0, 1);
    while (p.endsWith(u'\\'))
        p.chop(1);
    const QStringList parts = p.split(u'\\');
    for (const QString& part : parts) {
        bool bad = part.isEmpty() && !p.isEmpty();
        for (QChar c : part)
            bad = bad || c.unicode() < 0x20;
        if (bad) RaiseError(kSource, recInvalidName, QStringLiteral("invalid key path '%1'").arg(path), 4);
    }
    return p;
}

// Builds the path form that RegistryStore uses, such as "HKEY_CURRENT_USER\Software", or just the
// root name for an empty path.
QString FullPath(std::uint32_t root, const QString& path) {
    return path.isEmpty() ? RootName(root) : RootName(root) + u'\\' + path;
}

// The result points into the given key, so it must not be used after the store that owns the key
// is gone.
const RegistryStore::Value* FindValue(const RegistryStore::Key& key, const QString& name) {
    for (const auto& v : key.values) {
        if (v.name.compare(name, Qt::CaseInsensitive) == 0) return &v;
    }
    return nullptr;
}
}  // namespace

RegistryKey::RegistryKey() = default;
RegistryKey::RegistryKey(const QString& file) : file_(file) {}

QString RegistryKey::file() const {
    // An empty file_ is resolved at each call, so such a handle follows the host's current
    // registry path.
    return file_.isEmpty() ? host().registryPath() : file_;
}

void RegistryKey::requireOpen() const {
    if (!open_) RaiseError(kSource, recNotOpen, QStringLiteral("no registry key open"), 4);
}

QString RegistryKey::Name() const {
    // With no backslash, lastIndexOf gives -1 and the whole path is returned; an open root key
    // gives an empty name.
    return path_.mid(path_.lastIndexOf(u'\\') + 1);
}

void RegistryKey::CreateKey(std::uint32_t root, const QString& path) {
    const QString full = FullPath(root, CleanPath(path));
    RegistryStore store = RegistryStore::Read(file());
    // An existing key is left alone with its spelling and values, and the file is not rewritten.
    // The new key is not opened.
    if (store.find(full)) return;
    store.create(full);
    store.Write(file());
}

bool RegistryKey::OpenKey(std::uint32_t root, const QString& path) {
    const QString clean = CleanPath(path);
    const RegistryStore store = RegistryStore::Read(file());
    const RegistryStore::Key* key = store.find(FullPath(root, clean));
    // A failed open also closes a handle that was open before, so later calls raise recNotOpen
    // instead of using the old key.
    open_ = key != nullptr;
    if (open_) {
        root_ = root;
        // Keep the spelling under which the key was created.
        path_ = key->path.mid(RootName(root).size() + 1);
    }
    return open_;
}

bool RegistryKey::ValueExists(const QString& name) const {
    requireOpen();
    const RegistryStore store = RegistryStore::Read(file());
    const RegistryStore::Key* key = store.find(FullPath(root_, path_));
    // The key may have been deleted since it was opened; that counts as the value not existing,
    // while the Read methods raise recNoSuchKey.
    return key && FindValue(*key, name);
}

QStringList RegistryKey::ValueNames() const {
    requireOpen();
    const RegistryStore store = RegistryStore::Read(file());
    QStringList names;
    if (const RegistryStore::Key* key = store.find(FullPath(root_, path_))) {
        for (const auto& v : key->values)
            names.append(v.name);
    }
    return names;
}

QString RegistryKey::ReadText(const QString& name) const {
    requireOpen();
    const RegistryStore store = RegistryStore::Read(file());
    const RegistryStore::Key* key = store.find(FullPath(root_, path_));
    if (!key) RaiseError(kSource, recNoSuchKey, path_, 4);
    const RegistryStore::Value* v = FindValue(*key, name);
    if (!v) RaiseError(kSource, recNoSuchValue, path_ + u'\\' + name, 4);
    // Numbers are turned into decimal text here, whereas ReadValue32 does not convert text and
    // raises recWrongType.
    return v->isNumber ? QString::number(v->number) : v->text;
}

std::int32_t RegistryKey::ReadValue32(const QString& name) const {
    requireOpen();
    const RegistryStore store = RegistryStore::Read(file());
    const RegistryStore::Key* key = store.find(FullPath(root_, path_));
    if (!key) RaiseError(kSource, recNoSuchKey, path_, 4);
    const RegistryStore::Value* v = FindValue(*key, name);
    if (!v) RaiseError(kSource, recNoSuchValue, path_ + u'\\' + name, 4);
    if (!v->isNumber) RaiseError(kSource, recWrongType, path_ + u'\\' + name, 4);
    return v->number;
}

namespace {
// Shared by both Write methods. The key must still exist, because a write does not bring a deleted
// key back.
void Store(const QString& file, const QString& full, const RegistryStore::Value& value) {
    RegistryStore store = RegistryStore::Read(file);
    RegistryStore::Key* key = store.find(full);
    if (!key) RaiseError(kSource, recNoSuchKey, full, 4);
    bool replaced = false;
    for (auto& v : key->values) {
        if (v.name.compare(value.name, Qt::CaseInsensitive) == 0) {
            // The whole value is replaced, type included, so text can become a number. The name is
            // saved first because the assignment overwrites it, and the value keeps its first
            // spelling.
            const QString keepName = v.name;
            v = value;
            v.name = keepName;
            replaced = true;
            break;
        }
    }
    if (!replaced) key->values.append(value);
    store.Write(file);
}
}  // namespace

void RegistryKey::WriteText(const QString& name, const QString& text) {
    requireOpen();
    RegistryStore::Value v;
    v.name = name;
    v.text = text;
    Store(file(), FullPath(root_, path_), v);
}

void RegistryKey::WriteValue32(const QString& name, std::int32_t value) {
    requireOpen();
    RegistryStore::Value v;
    v.name = name;
    v.isNumber = true;
    v.number = value;
    Store(file(), FullPath(root_, path_), v);
}

void RegistryKey::DeleteValue(const QString& name) {
    requireOpen();
    RegistryStore store = RegistryStore::Read(file());
    RegistryStore::Key* key = store.find(FullPath(root_, path_));
    // A missing key or value is not an error, and the file is rewritten only if something was
    // removed.
    if (!key) return;
    const auto removed = key->values.removeIf(
        [&](const RegistryStore::Value& v) { return v.name.compare(name, Qt::CaseInsensitive) == 0; });
    if (removed) store.Write(file());
}

int RegistryKey::SubKeyCount() const {
    requireOpen();
    return static_cast<int>(RegistryStore::Read(file()).subKeys(FullPath(root_, path_)).size());
}

QString RegistryKey::SubKeyName(int index) const {
    requireOpen();
    // The index refers to the NameLess order of the subkeys as they are now, so adding or deleting
    // one can shift the others.
    const QStringList names = RegistryStore::Read(file()).subKeys(FullPath(root_, path_));
    if (index < 0 || index >= names.size()) {
        RaiseError(kSource, recNoSuchKey, QStringLiteral("%1: no subkey %2").arg(path_).arg(index), 4);
    }
    return names[index];
}

RegistryKey RegistryKey::OpenSubKey(int index) const {
    return OpenSubKey(SubKeyName(index));
}

RegistryKey RegistryKey::OpenSubKey(const QString& name) const {
    requireOpen();
    // Passes file_ rather than file(), so a subkey of a handle on the default file keeps following
    // the default.
    RegistryKey sub(file_);
    if (!sub.OpenKey(root_, path_.isEmpty() ? name : path_ + u'\\' + name)) {
        RaiseError(kSource, recNoSuchKey, path_ + u'\\' + name, 4);
    }
    return sub;
}

void RegistryKey::DeleteSubKey(const QString& name) {
    requireOpen();
    const QString clean = CleanPath(name);
    // With a root key open, an empty name would give the path of the root itself and remove
    // everything below it.
    if (clean.isEmpty()) RaiseError(kSource, recInvalidName, QStringLiteral("empty subkey name"), 4);
    RegistryStore store = RegistryStore::Read(file());
    const QString full = FullPath(root_, path_.isEmpty() ? clean : path_ + u'\\' + clean);
    if (!store.find(full)) return;
    // The store removes the subkey together with all keys beneath it.
    store.remove(full);
    store.Write(file());
}

void RegistryKey::DeleteSubKeys() {
    requireOpen();
    RegistryStore store = RegistryStore::Read(file());
    const QString full = FullPath(root_, path_);
    // Only direct subkeys are listed, since removing each one takes its descendants along. The
    // open key and its own values stay.
    const QStringList names = store.subKeys(full);
    if (names.isEmpty()) return;
    for (const QString& n : names)
        store.remove(full + u'\\' + n);
    store.Write(file());
}

// Orders names without regard to case and digit runs by value, so "Item2" comes before "Item10":
// the runs have lengths 1 and 2, and the shorter is smaller. Values are compared as text and
// cannot overflow.
bool RegistryKey::NameLess(const QString& a, const QString& b) {
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            // Compare digit runs by value: skip leading zeros, then the longer run is larger.
            qsizetype ei = i, ej = j;
            while (ei < a.size() && a[ei].isDigit())
                ++ei;
            while (ej < b.size() && b[ej].isDigit())
                ++ej;
            qsizetype si = i, sj = j;
            // Stopping one short of the end keeps the last digit, so "000" counts as "0" and not
            // as an empty run.
            while (si < ei - 1 && a[si] == u'0')
                ++si;
            while (sj < ej - 1 && b[sj] == u'0')
                ++sj;
            if (ei - si != ej - sj) return ei - si < ej - sj;
            const int c = QStringView(a).mid(si, ei - si).compare(QStringView(b).mid(sj, ej - sj));
            if (c != 0) return c < 0;
            i = ei;
            j = ej;
            continue;
        }
        const QChar ca = a[i].toCaseFolded(), cb = b[j].toCaseFolded();
        if (ca != cb) return ca < cb;
        ++i;
        ++j;
    }
    // At least one name is used up here, so the one with nothing left, a prefix of the other,
    // sorts first.
    if ((a.size() - i) != (b.size() - j)) return (a.size() - i) < (b.size() - j);
    // Equal apart from case or leading zeros: fall back to a plain comparison for a strict order.
    return a < b;
}

}  // namespace tavra
