/*
 * Keeps a registry tree in memory and turns it into a line-based text file and back. Read passes
 * each "[path]" line to create and appends the value lines after it to that key; Write goes the
 * other way, sorting the keys and escaping names and texts so that a value stays on one line.
 * Lookup, creation, listing and removal share the map keys_, whose lower-case paths make keys
 * case-insensitive and put a key's descendants next to each other.
 */
#include "RegistryStore.h"
#include "core/HostText.h"

#include "tavra/FileWrite.h"
#include "tavra/HostError.h"
#include "tavra/RegistryKey.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace tavra {

namespace {

// A value has to fit on one line, so line breaks become \n and \r, and the backslash is doubled to
// keep those unambiguous. Only a name needs its "=" escaped, because SplitLine stops at the first
// bare one: the name a=b with the number 5 is written as a\=b=dword:5.
QString Escape(const QString& s, bool isName) {
    QString out;
    out.reserve(s.size());
    for (QChar c : s) {
        if (c == u'\\') {
            out += QStringLiteral("\\\\");
        } else if (c == u'\n') {
            out += QStringLiteral("\\n");
        } else if (c == u'\r') {
            out += QStringLiteral("\\r");
        } else if (isName && c == u'=') {
            out += QStringLiteral("\\=");
        } else {
            out += c;
        }
    }
    return out;
}

// Splits "name=type:data" at the first unescaped "=", unescaping the name.
bool SplitLine(const QString& line, QString& name, QString& rest) {
    name.clear();
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c == u'\\' && i + 1 < line.size()) {
            const QChar n = line[++i];
            name += n == u'n' ? QChar(u'\n') : n == u'r' ? QChar(u'\r') : n;
        } else if (c == u'=') {
            rest = line.mid(i + 1);
            return true;
        } else {
            name += c;
        }
    }
    return false;
}

QString Unescape(const QString& s) {
    QString out;
    out.reserve(s.size());
    // One pass from left to right, so an escaped backslash followed by an n gives a backslash and
    // an n, not a line break.
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == u'\\' && i + 1 < s.size()) {
            const QChar n = s[++i];
            out += n == u'n' ? QChar(u'\n') : n == u'r' ? QChar(u'\r') : n;
        } else {
            out += c;
        }
    }
    return out;
}

QString ParentPath(const QString& path) {
    const qsizetype cut = path.lastIndexOf(u'\\');
    return cut < 0 ? QString() : path.left(cut);
}

// Orders full paths part by part, so that a key's subkeys follow it in enumeration order.
bool PathLess(const QString& a, const QString& b) {
    // Comparing the whole strings would put A-1 between A and A\B, since "-" sorts before the
    // backslash.
    const QStringList pa = a.split(u'\\');
    const QStringList pb = b.split(u'\\');
    for (qsizetype i = 0; i < std::min(pa.size(), pb.size()); ++i) {
        if (RegistryKey::NameLess(pa[i], pb[i])) return true;
        if (RegistryKey::NameLess(pb[i], pa[i])) return false;
    }
    // All shared parts are equal here, so the shorter path is the ancestor and goes first.
    return pa.size() < pb.size();
}
}  // namespace

RegistryStore RegistryStore::Read(const QString& file) {
    RegistryStore store;
    QFile f(file);
    if (!f.exists()) return store;
    // An existing file that cannot be opened raises instead of passing for an empty registry.
    if (!f.open(QIODevice::ReadOnly)) {
        RaiseError(kSource, recNoSuchKey, QStringLiteral("%1: %2").arg(file, f.errorString()), 4);
    }
    const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
    Key* key = nullptr;
    for (QString line : lines) {
        if (line.endsWith(u'\r')) line.chop(1);
        if (line.isEmpty() || line.startsWith(u';')) continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            // A repeated header continues the key already there, since create returns an existing
            // one.
            key = &store.create(line.mid(1, line.size() - 2));
            continue;
        }
        QString name, rest;
        if (!key || !SplitLine(line, name, rest)) continue;  // not ours: skipped
        Value v;
        v.name = name;
        if (rest.startsWith(QLatin1String("sz:"))) {
            v.text = Unescape(rest.mid(3));
        } else if (rest.startsWith(QLatin1String("dword:"))) {
            bool ok = false;
            v.number = rest.mid(6).toInt(&ok);
            // Numbers outside the signed 32-bit range fail too: dword:2147483648 is dropped.
            // Skipped lines are not remembered, so a later Write leaves them out.
            if (!ok) continue;
            v.isNumber = true;
        } else {
            continue;
        }
        key->values.append(v);
    }
    return store;
}

void RegistryStore::Write(const QString& file) const {
    QList<const Key*> ordered;
    for (const Key& k : keys_)
        ordered.append(&k);
    std::sort(ordered.begin(), ordered.end(),
              [](const Key* a, const Key* b) { return PathLess(a->path, b->path); });
    QString out =
        QStringLiteral("; tavra host registry. Written by the host; edit only while no tavra runs.\n");
    for (const Key* k : ordered) {
        out += u'\n';
        out += u'[' + k->path + QStringLiteral("]\n");
        for (const Value& v : k->values) {
            out += Escape(v.name, true);
            out += v.isNumber ? QStringLiteral("=dword:") + QString::number(v.number)
                              : QStringLiteral("=sz:") + Escape(v.text, false);
            out += u'\n';
        }
    }
    const QByteArray bytes = out.toUtf8();
    QString error;
    // In the host's folder, its user's only.
    if (!MakeFolder(QFileInfo(file).absolutePath(), &error, FileAccess::Private) ||
        !WriteWhole(file, bytes, &error, FileAccess::Private))
        RaiseError(kSource, recWriteFailed, error, 4);
}

RegistryStore::Key* RegistryStore::find(const QString& path) {
    auto it = keys_.find(path.toLower());
    return it == keys_.end() ? nullptr : &*it;
}

const RegistryStore::Key* RegistryStore::find(const QString& path) const {
    auto it = keys_.find(path.toLower());
    return it == keys_.end() ? nullptr : &*it;
}

RegistryStore::Key& RegistryStore::create(const QString& path) {
    if (Key* k = find(path)) return *k;
    const QString parent = ParentPath(path);
    // Parents come first, up to the part without a backslash: HKEY_LOCAL_MACHINE\Software\X in an
    // empty store makes three keys.
    if (!parent.isEmpty()) create(parent);
    Key& k = keys_[path.toLower()];
    k.path = path;
    return k;
}

QStringList RegistryStore::subKeys(const QString& path) const {
    // The trailing backslash keeps a sibling such as softwarex out of the list for software. Keys
    // with the prefix are contiguous in the map, so the scan ends at the first one without it.
    const QString prefix = path.toLower() + u'\\';
    QStringList names;
    for (auto it = keys_.lowerBound(prefix); it != keys_.end() && it.key().startsWith(prefix); ++it) {
        const QString rest = it->path.mid(prefix.size());
        if (!rest.contains(u'\\')) names.append(rest);
    }
    std::sort(names.begin(), names.end(), RegistryKey::NameLess);
    return names;
}

void RegistryStore::remove(const QString& path) {
    const QString lower = path.toLower();
    const QString prefix = lower + u'\\';
    // The key itself lacks the prefix and goes separately. One scan starting at it would not do,
    // as a sibling such as a-b sorts between a and a\b.
    keys_.remove(lower);
    for (auto it = keys_.lowerBound(prefix); it != keys_.end() && it.key().startsWith(prefix);)
        it = keys_.erase(it);
}

}  // namespace tavra
