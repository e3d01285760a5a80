#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tavra {

// An INI file (host.ini) read as its administrator wrote it, and changed one line at a time.
//
// It holds [Section] lines, name=value lines, comments (a line whose first character other than a
// space is ; or #) and blank lines. A value is everything after the first "=", without the spaces
// around it, as it stands: commas, semicolons, backslashes and quotes inside it belong to it. A
// value enclosed in double quotes is read without them, and inside them \" \\ \n \r \t (and \xHH)
// stand for a quote, a backslash, a line break, a return, a tab (a character by its code); the
// program writes a value that would not survive as it stands (a line break, spaces at its ends,
// one of , ; = " \) that way. A value that cannot be read whole (its closing quote missing, text
// after it, an escape not known, bytes that are not UTF-8, a line without "="), or a name set twice
// in one section, is refused with its line and the reason, never read in part or taken as unset.
//
// Keys are "Section/name" ("Settings/archive"; "Ports/1/Path" for the line 1\Path=… in [Ports]);
// a name before any section or in [General] is the key "name". Sections and names are compared
// without regard to case.
class IniFile {
public:
    // A file that does not exist is an empty one; one that cannot be read sets `error`.
    static IniFile Read(const QString& path, QString* error = nullptr);
    // `name` is the file's name in what is said about its lines.
    static IniFile Parse(const QByteArray& bytes, const QString& name);
    // Reads the file, lets `edit` change it, and writes it whole and private (0600), or not at all
    // (false, `error` says why). A file that cannot be read is left as it is.
    static bool Edit(const QString& path, const std::function<void(IniFile&)>& edit, QString* error);

    // The value of `key`: nullopt when it is not set, and when it is refused (`problem` says why;
    // it never repeats the value, which may hold what is not for everyone's eyes).
    std::optional<QString> value(const QString& key, QString* problem = nullptr) const;
    // The names of the groups just below `group`: "1" and "2" for "Ports" from 1\Path and 2\Device.
    [[nodiscard]] QStringList childGroups(const QString& group) const;

    // Sets `key`. Its line gets the new value in place (a later line that set it again is taken
    // out), or a line is added at the end of its section, or the section at the end of the file;
    // every other line stays as it was, byte for byte.
    void setValue(const QString& key, const QString& value);
    // Takes out `key` and every key below it.
    void remove(const QString& key);
    [[nodiscard]] QByteArray bytes() const;

    // Says a refused setting on the standard error, once in a process; the caller goes on with
    // the setting's default.
    static void SayOnce(const QString& problem);

private:
    struct Line {
        enum class Kind { Blank, Comment, Section, Setting, Broken };
        Kind kind = Kind::Blank;
        QByteArray raw;          // as in the file, without its line break
        QString section;         // of a setting: the section it stands in (as written)
        QString name;            // of a setting: its name, "/" between its parts
        qsizetype valueAt = -1;  // of a setting: where its value starts in `raw`
        std::optional<QString> value;
        QString problem;  // why the line cannot be read, when it cannot
    };
    static Line ParseLine(const QByteArray& raw, const QString& section);
    [[nodiscard]] QString Said(qsizetype index, const QString& reason) const;
    // Every setting line of `key`, in file order.
    [[nodiscard]] QList<qsizetype> Lines(const QString& key) const;

    QString name_;
    QList<Line> lines_;
    bool finalBreak_ = true;
    QString readError_;
};

}  // namespace tavra
