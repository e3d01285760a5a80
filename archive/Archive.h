#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace tavra {
class AnalyserData;
class HostDocument;
}

namespace tavra::archive {

// Where the archive is: an SQLite file (the default, TAVRA_HOME/archive.sqlite), a PostgreSQL
// server shared by a department, or none. The password of a server is never part of it: the
// server's client library takes it from PGPASSWORD or ~/.pgpass.
struct Location {
    enum class Kind { Off, Sqlite, Postgres };
    Kind kind = Kind::Sqlite;
    QString file;                 // SQLite
    QString host, user, database; // PostgreSQL
    int port = 5432;
    [[nodiscard]] QString Describe() const;

    // "" (the default file), "off", a path to an SQLite file, or postgresql://user@host:port/db.
    static std::optional<Location> Parse(const QString& text, QString* error);
    // TAVRA_ARCHIVE when set, otherwise the setting "archive" of host.ini.
    static std::optional<Location> Configured(QString* error);
};

// One test of an archived document, with the figures a technician compares year by year.
struct TestRow {
    int position = 0;
    int kind = 0;  // 100 flow, 200 occlusion
    QString name, standard;
    int status = -1;  // -1 not run; 0 not judged (or nothing measured), 1 passed, 2 failed, 3 aborted
    std::optional<double> meanFlow, overallError, minFlow, maxFlow;
    std::optional<double> performedTests, meanAlarmPressure, alarmTime, bolus;
    // The standard's bounds of the mean flow's error, in %, when it has them in that form.
    std::optional<double> errorLower, errorUpper;
};

struct AnalyserRow {
    int number = 0;
    QString model, serial, firmware;
    // Model, serial and firmware of an analyser, from its identity text when it was read from a file.
    static AnalyserRow Of(const AnalyserData& analyser);
};

// What the archive keeps of one saved document.
struct DocumentRecord {
    QString path, title, technician, created, saved, sha256;
    QByteArray xml;
    QString manufacturer, model, serial, asset;
    QList<AnalyserRow> analysers;
    QList<TestRow> tests;

    // Reads it off a document as saved at `path` (its bytes as written: `xml`).
    static DocumentRecord Describe(const HostDocument& document, const QString& path, const QByteArray& xml);
    [[nodiscard]] QJsonObject ToJson() const;
    static std::optional<DocumentRecord> FromJson(const QJsonObject& json);
};

// A document of a pump's history, newest first, with its tests.
struct HistoryEntry {
    qint64 id = 0;
    QString path, title, technician, created, saved;
    QString manufacturer, model, serial, asset;
    QList<AnalyserRow> analysers;
    QList<TestRow> tests;
};

// The archive itself. Every statement binds its values; nothing typed or stored is ever part of
// the SQL text.
class Archive {
public:
    static constexpr int kSchemaVersion = 2;

    explicit Archive(Location location);
    ~Archive();
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    // Connects and brings the schema up to date (each step in one transaction).
    bool Open(QString* error);
    // Opens only up to schema `version` (to test migrations from an older archive).
    bool OpenAt(int version, QString* error);
    [[nodiscard]] int SchemaVersion() const;
    [[nodiscard]] const Location& Where() const { return location_; }

    // Records a saved document in one transaction; a document saved at the same path before is
    // replaced.
    bool Record(const DocumentRecord& record, QString* error);
    // Every document of the pump with this serial or asset number, newest first.
    QList<HistoryEntry> History(const QString& serialOrAsset, QString* error = nullptr);
    // Documents whose pump serial, asset number, model or technician contains `text`, newest first.
    QList<HistoryEntry> Search(const QString& text, int limit = 200, QString* error = nullptr);
    // The document as it was saved.
    QByteArray DocumentXml(qint64 id, QString* error = nullptr);
    [[nodiscard]] int DocumentCount() const;

private:
    bool Exec(const QString& sql, QString* error);
    bool Migrate(int target, QString* error);
    bool Begin(QString* error);
    QList<HistoryEntry> Entries(const QString& where, const QVariantList& values, int limit, QString* error);

    Location location_;
    QString connection_;
};

// Records every save: the document goes to the archive, or, while the archive cannot be reached,
// into TAVRA_HOME/archive-queue, to be written when it is back (at the next save or start). A save
// is never lost or held up by the archive.
class Recorder {
public:
    enum class Outcome { Recorded, Queued, Off, Failed };
    struct Result {
        Outcome outcome = Outcome::Off;
        QString message;  // what to tell the user (empty when there is nothing to say)
    };
    // After `document` was saved at `path`.
    static Result RecordSaved(const HostDocument& document, const QString& path);
    // Writes what waits in the queue; returns how many went in.
    static int Replay(QString* error = nullptr);
    static QString QueueFolder();
};

}  // namespace tavra::archive
