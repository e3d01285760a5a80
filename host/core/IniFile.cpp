/*
 * Reads and edits ini files line by line, so that an edit touches only the lines it must and the
 * others go back byte for byte. Parse cuts the bytes into lines, and ParseLine gives each one its
 * kind, section, name and value, or the reason it cannot be read. Lookups and changes work on that
 * list, and bytes() joins the raw text again; Edit runs the whole round of reading, changing and
 * writing. A setting that cannot be read keeps its line and is refused with a reason when asked
 * for, so that it is not mistaken for one that was never set.
 */
#include "tavra/IniFile.h"

#include "HostText.h"

#include "tavra/FileWrite.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QStringDecoder>

namespace tavra {

namespace {

// A settings file is a few kilobytes; what is larger is not one (a device, a log by mistake).
constexpr qint64 kMaxIniBytes = 4LL * 1024 * 1024;

// "Settings/archive" → ("Settings", "archive"); "archive" → ("", "archive"): [General] and the lines
// before the first section are one section.
std::pair<QString, QString> SectionAndName(const QString& key) {
    QString k = key;
    k.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Only the first slash parts section from name: "Settings/bench/left" gives "Settings" and
    // "bench/left", so a name can hold a path of its own.
    const qsizetype slash = k.indexOf(QLatin1Char('/'));
    if (slash < 0) return {QString(), k};
    return {k.left(slash), k.mid(slash + 1)};
}

// Section names compare without regard to case. The root section has two spellings, empty and
// "General", so "" and "general" are the same section while "" and "Settings" are not.
bool SameIniSection(const QString& a, const QString& b) {
    const auto root = [](const QString& s) {
        return s.isEmpty() || s.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0;
    };
    if (root(a) || root(b)) return root(a) && root(b);
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// ASCII digits only: the reader and the writer of \x codes both ask here, so they agree on where a
// code ends.
bool IsIniHexDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// A value in double quotes, read as it is written; the reason when it cannot be.
std::optional<QString> QuotedValue(const QString& v, const QString& name, QString* problem) {
    QString out;
    for (qsizetype i = 1; i < v.size(); ++i) {
        const QChar c = v[i];
        if (c == u'"') {
            // Only spaces may follow the closing quote. A trailing remark after a quoted value is
            // refused, not dropped.
            if (!v.mid(i + 1).trimmed().isEmpty()) {
                *problem = Text("W2832::the value of %%1 goes on after its closing quote", {name});
                return std::nullopt;
            }
            return out;
        }
        if (c != u'\\') {
            out += c;
            continue;
        }
        // A backslash as the last character has nothing to escape; the loop ends and the value is
        // refused as unclosed.
        if (++i >= v.size()) break;
        const QChar e = v[i];
        // The two strings pair up by position: the character found at index 4 of kFrom, n, becomes
        // the one at index 4 of kTo, a line feed. An addition must go into both at the same place.
        static const QString kFrom = QStringLiteral("\"\\'?nrtabfv");
        static const QString kTo = QStringLiteral("\"\\'?\n\r\t\a\b\f\v");
        if (const qsizetype at = kFrom.indexOf(e); at >= 0) {
            out += kTo[at];
        } else if (e == u'x' && i + 1 < v.size() && IsIniHexDigit(v[i + 1])) {
            // Takes up to four hex digits, one UTF-16 unit: \x41 gives 4 * 16 + 1 = 65, the letter
            // A. A \x without a hex digit after it ends in the refusal below.
            uint code = 0;
            for (int digits = 0; digits < 4 && i + 1 < v.size() && IsIniHexDigit(v[i + 1]); ++digits)
                code = code * 16 + static_cast<uint>(QString(v[++i]).toUInt(nullptr, 16));
            out += QChar(static_cast<char16_t>(code));
        } else if (e >= u'0' && e <= u'7') {
            // Up to three octal digits, the first already in hand: \101 gives (1 * 8 + 0) * 8 + 1
            // = 65, again the letter A.
            uint code = static_cast<uint>(e.unicode() - u'0');
            for (int digits = 1; digits < 3 && i + 1 < v.size() && v[i + 1] >= u'0' && v[i + 1] <= u'7';
                 ++digits)
                code = code * 8 + static_cast<uint>(v[++i].unicode() - u'0');
            out += QChar(static_cast<char16_t>(code));
        } else {
            // clang-format off
            *problem = Text("W2833::the value of %%1 holds a backslash that stands for nothing known (inside quotes, two backslashes stand for one)", {name});
            // clang-format on
            return std::nullopt;
        }
    }
    *problem = Text("W2831::the value of %%1 has no closing quote", {name});
    return std::nullopt;
}

// A value as it is written into the file: as it stands when it reads back so (and would for
// Qt's own settings reader too), otherwise in quotes with escapes.
QByteArray ValueAsWritten(const QString& value) {
    // Spaces at either end need quotes because ParseLine trims a bare value. An empty value stays
    // bare and reads back as set but empty.
    bool quote = !value.isEmpty() && (value.front().isSpace() || value.back().isSpace());
    for (QChar c : value)
        quote = quote || c.unicode() < 0x20 || c.unicode() == 0x7f || QStringView(u",;=\"\\").contains(c);
    if (!quote) return value.toUtf8();
    QString out = QStringLiteral("\"");
    bool afterCode = false;  // a hex digit right after \xHH would be read as part of it
    for (QChar c : value) {
        // Character 1 followed by "a" is written \x1\x61, since \x1a would read back as the single
        // character 26. The flag stays set after such a digit, because the next one would join its
        // code in the same way.
        if (afterCode && IsIniHexDigit(c)) {
            out += QStringLiteral("\\x") + QString::number(c.unicode(), 16);
            continue;
        }
        afterCode = false;
        switch (c.unicode()) {
            case u'"':
                out += QStringLiteral("\\\"");
                break;
            case u'\\':
                out += QStringLiteral("\\\\");
                break;
            case u'\n':
                out += QStringLiteral("\\n");
                break;
            case u'\r':
                out += QStringLiteral("\\r");
                break;
            case u'\t':
                out += QStringLiteral("\\t");
                break;
            default:
                if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
                    out += QStringLiteral("\\x") + QString::number(c.unicode(), 16);
                    afterCode = true;
                } else {
                    out += c;
                }
        }
    }
    out += QLatin1Char('"');
    return out.toUtf8();
}

// The reverse of what ParseLine does to names: a path inside a section is kept with "/" in memory
// and written with "\" in the file, the way Qt's ini format has it.
QByteArray NameAsWritten(const QString& name) {
    QString n = name;
    n.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return n.toUtf8();
}

}  // namespace

// Reads one line without its line feed; `section` is the section in force, which a header line
// replaces with its own. Whatever happens, raw keeps the bytes as they came, since bytes() writes
// them back. A ";" or "#" starts a comment only at the start of a line: in "a=1 ; x" the value is
// "1 ; x".
IniFile::Line IniFile::ParseLine(const QByteArray& raw, const QString& section) {
    Line line;
    line.raw = raw;
    line.section = section;
    QByteArray bytes = raw;
    if (bytes.endsWith('\r')) bytes.chop(1);
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);  // a byte order mark before the first line
    QStringDecoder utf8(QStringConverter::Utf8);
    const QString text = utf8.decode(bytes);
    // The decoder's error is only remembered here and judged once the name is known, so that the
    // problem can be tied to its setting. Comments in another encoding do no harm.
    const bool notText = utf8.hasError();
    const QString t = text.trimmed();
    if (t.isEmpty()) return line;
    if (t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#'))) {
        line.kind = Line::Kind::Comment;
        return line;
    }
    if (t.startsWith(QLatin1Char('['))) {
        line.kind = Line::Kind::Section;
        if (t.endsWith(QLatin1Char(']'))) {
            line.section = t.mid(1, t.size() - 2).trimmed();
        } else {
            // The name is still taken from what is there, but the problem makes value() refuse
            // every key of the file, because the settings below may belong to a section that was
            // misread.
            line.section = t.mid(1).trimmed();
            // clang-format off
            line.problem = Text("W2835::a section name without its closing \"]\": no setting of this file is read until it is mended");
            // clang-format on
        }
        return line;
    }
    line.kind = Line::Kind::Setting;
    const qsizetype eq = text.indexOf(QLatin1Char('='));
    if (eq < 0) {
        // Taken for the setting it names, so that the setting is refused rather than taken as unset.
        qsizetype end = 0;
        // The name ends at the first space or colon, so both "archive /srv/x" and "archive:
        // /srv/x" are held against the setting "archive".
        while (end < t.size() && !t[end].isSpace() && t[end] != u':')
            ++end;
        line.name = t.left(end).replace(QLatin1Char('\\'), QLatin1Char('/'));
        line.problem = Text("W2834::%%1 has no \"=\" before its value", {t.left(end)});
        return line;
    }
    const QString written = text.left(eq).trimmed();
    if (written.isEmpty()) {
        line.kind = Line::Kind::Broken;
        line.problem = Text("W2839::a value without a name before its \"=\"");
        return line;
    }
    line.name = QString(written).replace(QLatin1Char('\\'), QLatin1Char('/'));
    // "=" is one byte in UTF-8 and never part of another character's bytes.
    line.valueAt = raw.indexOf('=') + 1;
    while (line.valueAt < raw.size() && (raw[line.valueAt] == ' ' || raw[line.valueAt] == '\t'))
        ++line.valueAt;
    if (notText) {
        line.problem = Text("W2836::the line is not UTF-8 text");
        return line;
    }
    const QString value = text.mid(eq + 1).trimmed();
    if (value.startsWith(QLatin1Char('"'))) {
        line.value = QuotedValue(value, written, &line.problem);
    } else {
        line.value = value;
    }
    return line;
}

// Splitting text that ends in a line feed leaves an empty last piece, which is no line of the
// file. It is dropped and remembered in finalBreak_, so that bytes() gives back the same ending.
IniFile IniFile::Parse(const QByteArray& bytes, const QString& name) {
    IniFile ini;
    ini.name_ = name;
    if (bytes.isEmpty()) return ini;
    QList<QByteArray> raws = bytes.split('\n');
    ini.finalBreak_ = bytes.endsWith('\n');
    if (ini.finalBreak_) raws.removeLast();
    QString section;
    for (const QByteArray& raw : std::as_const(raws)) {
        Line line = ParseLine(raw, section);
        if (line.kind == Line::Kind::Section) section = line.section;
        ini.lines_.append(line);
    }
    return ini;
}

// A missing file reads as an empty one without an error, which lets Edit create it. A file that is
// there but cannot be read gives an object whose value() refuses every key with the read error.
IniFile IniFile::Read(const QString& path, QString* error) {
    QFile file(path);
    const QFileInfo info(path);
    if (!info.exists()) return Parse({}, path);
    IniFile ini;
    ini.name_ = path;
    if (!info.isFile() || info.size() > kMaxIniBytes) {
        ini.readError_ =
            Text("W2841::%%1 is no settings file (not a file, or larger than %%2 MB); it is not read",
                 {path, QString::number(kMaxIniBytes / (1024 * 1024))});
    } else if (!file.open(QIODevice::ReadOnly)) {
        ini.readError_ = Text("W2838::%%1 cannot be read (%%2)", {path, file.errorString()});
    } else {
        ini = Parse(file.read(kMaxIniBytes), path);
    }
    if (error) *error = ini.readError_;
    return ini;
}

// A file that could not be read is not written: the edit would start from an empty list and
// replace the user's settings with one line. The edit runs in memory, and its result reaches the
// disk only if the folder can be made.
bool IniFile::Edit(const QString& path, const std::function<void(IniFile&)>& edit, QString* error) {
    QString readError;
    IniFile ini = Read(path, &readError);
    if (!readError.isEmpty()) {
        if (error) *error = readError;
        return false;
    }
    edit(ini);
    return MakeFolder(QFileInfo(path).absolutePath(), error, FileAccess::Private) &&
           WriteWhole(path, ini.bytes(), error, FileAccess::Private);
}

QString IniFile::Said(qsizetype index, const QString& reason) const {
    return Text("W2830::%%1, line %%2: %%3", {name_, QString::number(index + 1), reason});
}

// Indexes of all lines that set the key, in rising order, unreadable ones included. value() needs
// them to notice duplicates and setValue to clear them away.
QList<qsizetype> IniFile::Lines(const QString& key) const {
    const auto [section, name] = SectionAndName(key);
    QList<qsizetype> found;
    for (qsizetype i = 0; i < lines_.size(); ++i) {
        const Line& l = lines_[i];
        if (l.kind == Line::Kind::Setting && SameIniSection(l.section, section) &&
            l.name.compare(name, Qt::CaseInsensitive) == 0)
            found << i;
    }
    return found;
}

// There are three outcomes: a value, no value with an empty problem when the key is not set, and
// no value with a reason when it is refused. A caller that must tell unset from unreadable has to
// pass `problem`.
std::optional<QString> IniFile::value(const QString& key, QString* problem) const {
    const auto refuse = [&](const QString& why) -> std::optional<QString> {
        if (problem) *problem = why;
        return std::nullopt;
    };
    if (problem) problem->clear();
    if (!readError_.isEmpty()) return refuse(readError_);
    for (qsizetype i = 0; i < lines_.size(); ++i)
        if (lines_[i].kind == Line::Kind::Section && !lines_[i].problem.isEmpty())
            return refuse(Said(i, lines_[i].problem));
    const QList<qsizetype> found = Lines(key);
    if (found.isEmpty()) return std::nullopt;
    if (found.size() > 1) {
        // clang-format off
        return refuse(Said(found[1], Text("W2837::%%1 is set twice, here and on line %%2; keep one of them", {lines_[found[1]].name, QString::number(found[0] + 1)})));
        // clang-format on
    }
    const Line& l = lines_[found[0]];
    if (!l.problem.isEmpty()) return refuse(Said(found[0], l.problem));
    return l.value;
}

// Names the groups directly below `group`, in the order and spelling of their first line. With
// "bench/left/port" and "bench/right/port" in [Settings], "Settings/bench" gives "left" and
// "right"; a plain setting such as "bench/name" has no further slash and is no group.
QStringList IniFile::childGroups(const QString& group) const {
    // A group is a section, or a path inside one.
    const auto [section, below] = SectionAndName(group + QStringLiteral("/"));
    const QString prefix = below;
    QStringList names;
    for (const Line& l : lines_) {
        if (l.kind != Line::Kind::Setting || !SameIniSection(l.section, section) ||
            !l.name.startsWith(prefix, Qt::CaseInsensitive))
            continue;
        const QString rest = l.name.mid(prefix.size());
        const qsizetype slash = rest.indexOf(QLatin1Char('/'));
        if (slash > 0 && !names.contains(rest.left(slash), Qt::CaseInsensitive)) names << rest.left(slash);
    }
    return names;
}

// Changes the key's first line, or adds one where the key is new. Comments and all other settings
// stay as they are.
void IniFile::setValue(const QString& key, const QString& value) {
    const auto [section, name] = SectionAndName(key);
    finalBreak_ = true;
    const QList<qsizetype> found = Lines(key);
    if (!found.isEmpty()) {
        // Further lines for the key go, since value() would refuse the duplicate. Going from the
        // last to the second keeps the indexes still to come right, and found[0] does not move.
        for (qsizetype k = found.size() - 1; k > 0; --k)
            lines_.removeAt(found[k]);
        Line& l = lines_[found[0]];
        QByteArray raw = l.valueAt > 0 ? l.raw.left(l.valueAt) + ValueAsWritten(value)
                                       : NameAsWritten(name) + '=' + ValueAsWritten(value);
        if (l.raw.endsWith('\r')) raw += '\r';  // a file written with CR LF stays so
        // Parsed anew so that name, value and problem match the new text; a line that was refused
        // for a missing quote is readable from here on.
        l = ParseLine(raw, l.section);
        return;
    }
    // At the end of the section's last block: after its last setting, before the comments and
    // blank lines that lead into the next section.
    qsizetype at = -1;
    bool inside = section.isEmpty() || SameIniSection(section, QString());
    for (qsizetype i = 0; i < lines_.size(); ++i) {
        const Line& l = lines_[i];
        if (l.kind == Line::Kind::Section) {
            inside = SameIniSection(l.section, section);
            // Right after the header, in case the section has no settings yet. With "[Settings]",
            // "a=1", a blank line and "[Ports]", `at` goes from 1 to 2, and a new setting lands
            // between "a=1" and the blank line.
            if (inside) at = i + 1;
        } else if (inside && (l.kind == Line::Kind::Setting || l.kind == Line::Kind::Broken)) {
            at = i + 1;
        }
    }
    const QByteArray raw = NameAsWritten(name) + '=' + ValueAsWritten(value);
    if (at < 0 && SameIniSection(section, QString())) {
        // Before the first section: after the comments that open the file.
        at = 0;
        while (at < lines_.size() && lines_[at].kind != Line::Kind::Section)
            ++at;
    } else if (at < 0) {
        // The section is not in the file yet: it goes to the end, with a blank line before it
        // unless the file is empty or already ends in one.
        if (!lines_.isEmpty() && lines_.last().kind != Line::Kind::Blank) lines_.append(Line{});
        lines_.append(ParseLine('[' + section.toUtf8() + ']', section));
        at = lines_.size();
    }
    lines_.insert(at, ParseLine(raw, section));
}

// Removes a setting together with those below it as a path: "Settings/bench" takes "bench" and
// "bench/left" but not "bench2". A key ending in its section's slash, "Settings/", clears the
// section's settings; the header and the comments stay.
void IniFile::remove(const QString& key) {
    const auto [section, name] = SectionAndName(key);
    // Backwards, so that a removal does not shift the lines still to be looked at.
    for (qsizetype i = lines_.size() - 1; i >= 0; --i) {
        const Line& l = lines_[i];
        if (l.kind != Line::Kind::Setting || !SameIniSection(l.section, section)) continue;
        if (name.isEmpty() || l.name.compare(name, Qt::CaseInsensitive) == 0 ||
            l.name.startsWith(name + QLatin1Char('/'), Qt::CaseInsensitive)) {
            lines_.removeAt(i);
            finalBreak_ = true;
        }
    }
}

QByteArray IniFile::bytes() const {
    QByteArray out;
    for (const Line& l : lines_) {
        out += l.raw;
        out += '\n';
    }
    if (!finalBreak_ && !out.isEmpty()) out.chop(1);
    return out;
}

void IniFile::SayOnce(const QString& problem) {
    static QMutex mutex;
    static QSet<QString> said;
    // The set is shared by all callers, and the lock covers both test and insert, so two threads
    // with the same problem print it once. Another wording, such as a changed line number, counts
    // as a new problem.
    const QMutexLocker lock(&mutex);
    if (said.contains(problem)) return;
    said.insert(problem);
    qWarning("%s", qUtf8Printable(problem));
}

}  // namespace tavra
