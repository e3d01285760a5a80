#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <utility>

class QObject;
typedef struct pg_conn PGconn;

namespace tavra {
class AnalyserData;
class HostDocument;
struct DeviceUnderTest;
}

namespace tavra::archive {

// Where the archive is: an SQLite file (the default, TAVRA_HOME/archive.sqlite), a PostgreSQL
// server shared by a department, or none. The password of a server is never part of it: the
// server's client library takes it from PGPASSWORD or ~/.pgpass.
struct Location {
    enum class Kind { Off, Sqlite, Postgres };
    Kind kind = Kind::Sqlite;
    QString file;                 // SQLite
    bool inHome = false;          // the default file: TAVRA_HOME is its folder, kept private
    QString host, user, database; // PostgreSQL
    int port = 5432;
    // The server connection's options from the address's query part (sslmode=require, …), in the
    // order given; only known keys, and values that cannot carry another option.
    QList<std::pair<QString, QString>> options;
    [[nodiscard]] QString Describe() const;
    // The options as the database driver takes them, with a connect time-out unless one is given.
    [[nodiscard]] QString ConnectOptions() const;

    // "" (the default file), "off", a path to an SQLite file, or
    // postgresql://user@host:port/db[?sslmode=require&…]. A password anywhere in it is refused, and
    // no error repeats it.
    static std::optional<Location> Parse(const QString& text, QString* error);
    // TAVRA_ARCHIVE when set, otherwise the setting "archive" of host.ini.
    static std::optional<Location> Configured(QString* error);
};

// One test of an archived document, with the figures a technician compares year by year.
struct TestRow {
    int position = 0;
    int kind = 0;  // the test element's TestID
    QString name, standard;
    int status = -1;  // a ResultStatus, rsNotRun..rsNotCertifiable; read it with VerdictOfRecord
    std::optional<double> meanFlow, overallError, minFlow, maxFlow;
    // The mean alarm pressure in mmHg, whatever unit the analyser measured it in.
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

// What the archive keeps of one saved document. The archive keeps one entry per document
// (`uuid`): the save that reached it last, wherever it was made.
struct DocumentRecord {
    QString uuid, path, title, technician, created, sha256;
    QString saved;   // when the bench saved it, ISO 8601 in UTC ("…Z"); older records hold local time
    QString bench;   // the host name of the bench that saved it
    QByteArray xml;  // the file's bytes as written, whatever their encoding
    QString manufacturer, model, serial, asset;
    QList<AnalyserRow> analysers;
    QList<TestRow> tests;

    // Reads it off a document as saved at `path` (its bytes as written: `xml`); the entry is the
    // document's identity.
    static DocumentRecord Describe(const HostDocument& document, const QString& path, const QByteArray& xml);
    // The identity of a file that holds none of its own: the same for the same path, so that
    // recording it again replaces its entry.
    static QString PathUuid(const QString& path);
    [[nodiscard]] QJsonObject ToJson() const;
    static std::optional<DocumentRecord> FromJson(const QJsonObject& json);
};

// A document of a pump's history, newest first, with its tests.
struct HistoryEntry {
    qint64 id = 0;  // the archive's own order: a later save of a document has a larger one
    QString uuid, path, title, technician, created, saved, sha256, bench;
    QDateTime createdAt;  // `created` read as a time (invalid when it is not one)
    QString manufacturer, model, serial, asset;
    QList<AnalyserRow> analysers;
    QList<TestRow> tests;
};

// What a record's file is now, against the record: the file the record was made of, or why not.
struct FileCheck {
    enum class State { Same, Gone, Unreadable, NotRegular, TooLarge, Other, Changed };
    State state = State::Gone;
    QString detail;    // Unreadable: the system's reason
    QString identity;  // Other, Changed: the identity the file holds (empty when none)
    QByteArray bytes;  // Same: the file's bytes
    [[nodiscard]] bool Same() const { return state == State::Same; }
};
// Reads the file at `path` as a document file: a regular file (links followed) of at most
// Archive::kMaxDocumentBytes; a device, a pipe, a folder or a larger file is never read.
FileCheck ReadDocumentFile(const QString& path);
// The file at the entry's path, used only when it holds the entry's identity and its checksum.
FileCheck CheckFile(const HistoryEntry& entry);
// The identity (UUID) a document's bytes state, empty when they state none.
QString IdentityIn(const QByteArray& xml);

// Why an archive operation failed. Each cause is said as what it is and names who can mend it; it
// also decides what follows (a record waits in the queue, or an import stops).
enum class Failure {
    None,
    Unreachable,  // no connection could be made: the server is down, or host or port are wrong
    NoAnswer,     // connected, but no answer within the deadline: the connection was dropped
    Locked,       // a table held locked by another session past the lock time-out
    Login,        // the server refused the user: a wrong password, or no such role
    NoRight,      // the user lacks a right the operation needs (a GRANT)
    NewerSchema,  // tables of a later version of tavra, or ones this user cannot bring up to date
    Damaged,      // the archive file is not a sound database
    Other,
};

// The archive itself. Every statement binds its values; nothing typed or stored is ever part of
// the SQL text. Every statement gives up after kTimeoutSeconds when it has to wait for a lock or
// for the server.
class Archive {
public:
    static constexpr int kSchemaVersion = 4;
    static constexpr int kTimeoutSeconds = 5;
    // Past this, an operation has its statement cancelled and its connection dropped, whatever
    // the network does: nothing waits for the archive longer. Beyond the server's own time-outs,
    // so that these say what they are first.
    static constexpr int kDeadlineSeconds = kTimeoutSeconds + 3;
    // Bringing an older archive's documents up to date, all in one go.
    static constexpr int kMigrateSeconds = 600;
    // A test document is tens or hundreds of kilobytes; anything this large is not one.
    static constexpr qint64 kMaxDocumentBytes = 64LL * 1024 * 1024;

    explicit Archive(Location location);
    ~Archive();
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    // Connects and reads the schema's version. An archive that is up to date is used as it is,
    // without any right to change its tables; an older or a new one is brought up to date (each
    // step in one transaction) when this user may, and otherwise the error says who can.
    bool Open(QString* error);
    // Opens only up to schema `version` (to test migrations from an older archive).
    bool OpenAt(int version, QString* error);
    [[nodiscard]] int SchemaVersion() const;
    [[nodiscard]] const Location& Where() const { return location_; }

    // Records a saved document in one transaction. An entry of the same document (uuid) is
    // replaced by the save that arrives later, whatever the benches' clocks say; another
    // document's entry is never touched.
    bool Record(const DocumentRecord& record, QString* error);
    // Every document of the pump with this serial or asset number, newest first.
    QList<HistoryEntry> History(const QString& serialOrAsset, QString* error = nullptr);
    // Documents whose pump serial, asset number, model or technician contains `text` (in any
    // case), newest first.
    QList<HistoryEntry> Search(const QString& text, int limit = 200, QString* error = nullptr);
    // How many documents Search(text) finds without a limit; -1 with an error.
    int SearchCount(const QString& text, QString* error = nullptr);
    // The entry of the document with this identity, if any.
    std::optional<HistoryEntry> Entry(const QString& uuid, QString* error = nullptr);
    // The document as it was saved, byte for byte; empty with an error when the archive's copy
    // does not match the checksum taken at the save.
    QByteArray DocumentXml(qint64 id, QString* error = nullptr);
    [[nodiscard]] int DocumentCount() const;
    // Why the last operation failed (None when it did not), and the server's or the file's own
    // words for it, on one line.
    [[nodiscard]] Failure LastFailure() const { return failure_; }
    [[nodiscard]] const QString& LastDetail() const { return detail_; }
    // An SQLite archive read whole by SQLite's own integrity check: "" when it is sound, otherwise
    // what the check found (a line per fault, the first hundred). Changes no row; a damaged file is
    // marked so (ARCHIVE.damaged beside it) and refused by every opener until a check finds it
    // sound again.
    bool Check(QString* found, QString* error);
    // "the archive did not answer in N s"
    static QString NoAnswerText(int seconds = kDeadlineSeconds);

private:
    // Every operation goes through here: connected (again, when the last one broke), under the
    // deadline, its failure classified. A broken connection is made again and the operation tried
    // once more before anything is said.
    bool Run(QString* error, const std::function<bool(QString*)>& operation, int seconds = kDeadlineSeconds);
    bool Classify(const QString& code, const QString& text, QString* error);
    bool Said(Failure failure, const QString& text, const QString& detail, QString* error);
    [[nodiscard]] QString LoginText(const QString& detail) const;
    static QString DamagedText(const QString& detail);
    [[nodiscard]] bool ServerAnswers() const;
    [[nodiscard]] PGconn* ServerConnection() const;
    [[nodiscard]] bool Broken() const;
    void Drop();
    bool RecordOnce(const DocumentRecord& record, QString* error);
    // Beside an SQLite file: what was found wrong with it, until a check finds it sound.
    [[nodiscard]] QString DamageMark() const;
    void MarkDamaged(const QString& what) const;
    bool InsertDocument(const QVariantList& values, qint64* id, QString* error);
    QByteArray StoredXml(qint64 id, QString* error);
    bool Exec(const QString& sql, QString* error);
    bool Connect(QString* error);
    int StoredVersion(QString* error);
    bool Migrate(int target, QString* error);
    bool MigrateDocuments(QString* error);
    bool KeepSavedBytes(QString* error);
    bool MigrateSaves(QString* error);
    bool Begin(QString* error);
    void Rollback();
    QList<HistoryEntry> Entries(const QString& where, const QVariantList& values, int limit, QString* error);

    Location location_;
    QString connection_;
    Failure failure_ = Failure::None;
    QString detail_;
    bool checking_ = false;
};

// Records every save. The record is written into TAVRA_HOME/archive-queue first, and a thread of
// its own, with its own connection, takes the queue into the archive in the order it was saved.
// While the archive cannot be reached (or does not answer in time) the records wait there, and
// go in when it is back: it is asked again after a while, at the next start, or by Replay. A save
// is never lost or held up by the archive.
class Recorder {
public:
    enum class Outcome { Recorded, Queued, Off, Failed };
    struct Result {
        Outcome outcome = Outcome::Off;
        QString message;  // what to tell the user (empty when there is nothing to say)
    };
    using Later = std::function<void(const Result&)>;

    // After `document` was saved at `path`: Queued when its record waits in the queue for the
    // archive's thread, Failed when not even that could be written. `later`, when given, hears on
    // `context`'s thread (once while the archive stays away) that records wait for the archive.
    static Result RecordSaved(const HostDocument& document, const QString& path, QObject* context = nullptr,
                              Later later = {});
    // Has what waits in the queue taken into the archive, in the background.
    static void Replay();
    // Waits up to `ms` until the archive's thread has nothing left that it can do now; true when
    // the queue it was given is empty.
    static bool WaitIdle(int ms);
    // Before the program ends: waits up to `ms` for the archive's thread, then stops it. The
    // message says what still waits in the queue (once, when the archive was away); `stopped`
    // is false when the thread is still inside a statement.
    static Result Finish(int ms, bool* stopped = nullptr);
    static QString QueueFolder();
};

// Two descriptions of a pump that cannot be the same pump: a serial or an asset number both give
// differs.
bool OtherPump(const DeviceUnderTest& a, const DeviceUnderTest& b);

// A document copied as a file keeps the identity of the one it was copied from, and the archive
// would take the two for one document. When the archive (a record still waiting for it first)
// holds this identity for another pump than the document names, the document takes an identity of
// its own: the one it had is returned then, empty otherwise (an archive out of reach included).
// Asks the archive on the caller's thread (bounded by the archive's deadline): for a command.
QString TakeOwnIdentity(HostDocument& document);
// The same with the archive's answer asked beforehand (ArchivedPumpOf, off the window's thread):
// only the queue, a local folder, is read now.
QString TakeOwnIdentity(HostDocument& document, const std::optional<DeviceUnderTest>& archived);
// The pump the newest record waiting in the queue names for a document identity, if any.
std::optional<DeviceUnderTest> WaitingPumpOf(const QString& uuid);
// The pump the archive's entry of a document identity names, if it has one.
std::optional<DeviceUnderTest> ArchivedPumpOf(Archive& archive, const QString& uuid, QString* error);

}  // namespace tavra::archive
