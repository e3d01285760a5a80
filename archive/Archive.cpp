#include "Archive.h"

#include "tavra/FileWrite.h"
#include "tavra/AnalyserData.h"
#include "tavra/Host.h"
#include "tavra/HostDocument.h"
#include "tavra/ILimit.h"
#include "tavra/ILimitStandard.h"
#include "tavra/IMeasurement.h"
#include "tavra/IPlugInTypes.h"
#include "tavra/Judgement.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUrl>
#include <QUuid>

#include <cmath>

namespace tavra::archive {

namespace {

// ---- where -----------------------------------------------------------------------------------

QString DefaultFile() {
    return host().home() + QStringLiteral("/archive.sqlite");
}

// ---- reading a document ----------------------------------------------------------------------

std::optional<double> Figure(const std::shared_ptr<IResultData>& result, const char* key) {
    const auto m = result ? result->Measurement(QLatin1String(key)) : nullptr;
    if (!m) return std::nullopt;
    bool ok = false;
    const double v = m->Value().toDouble(&ok);
    return ok && std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

QJsonValue Json(const std::optional<double>& v) {
    return v ? QJsonValue(*v) : QJsonValue();
}
std::optional<double> FromJson(const QJsonValue& v) {
    return v.isDouble() ? std::optional<double>(v.toDouble()) : std::nullopt;
}
QVariant Bound(const std::optional<double>& v) {
    return v ? QVariant(*v) : QVariant(QMetaType(QMetaType::Double));
}
std::optional<double> Read(const QVariant& v) {
    return v.isNull() ? std::nullopt : std::optional<double>(v.toDouble());
}

// ---- the schema ------------------------------------------------------------------------------

// Forward steps; step n brings an archive from version n-1 to n. One text for both engines: only
// the type of a generated key differs (%ID%).
const QList<QStringList>& Steps() {
    static const QList<QStringList> steps = {
        {
            // 1: documents and their tests
            "CREATE TABLE documents (id %ID%, path TEXT NOT NULL UNIQUE, title TEXT, technician TEXT, "
            "created TEXT, saved TEXT NOT NULL, sha256 TEXT NOT NULL, xml TEXT NOT NULL, "
            "pump_manufacturer TEXT, pump_model TEXT, pump_serial TEXT, pump_asset TEXT)",
            "CREATE TABLE tests (id %ID%, document_id BIGINT NOT NULL REFERENCES documents(id), "
            "position INTEGER NOT NULL, kind INTEGER NOT NULL, name TEXT, standard TEXT, status INTEGER, "
            "mean_flow DOUBLE PRECISION, overall_error DOUBLE PRECISION, min_flow DOUBLE PRECISION, "
            "max_flow DOUBLE PRECISION, performed_tests DOUBLE PRECISION, mean_alarm_pressure DOUBLE PRECISION, "
            "alarm_time DOUBLE PRECISION, bolus DOUBLE PRECISION)",
        },
        {
            // 2: the analysers used, the standard's bounds for trends, look-ups by pump
            "CREATE TABLE analysers (id %ID%, document_id BIGINT NOT NULL REFERENCES documents(id), "
            "number INTEGER, model TEXT, serial TEXT, firmware TEXT)",
            "ALTER TABLE tests ADD COLUMN error_lower DOUBLE PRECISION",
            "ALTER TABLE tests ADD COLUMN error_upper DOUBLE PRECISION",
            "CREATE INDEX documents_serial ON documents (pump_serial)",
            "CREATE INDEX documents_asset ON documents (pump_asset)",
            "CREATE INDEX tests_document ON tests (document_id)",
            "CREATE INDEX analysers_document ON analysers (document_id)",
        },
    };
    return steps;
}

bool Failed(const QSqlQuery& q, QString* error) {
    if (error) *error = q.lastError().text();
    return false;
}

QString Like(QString text) {
    text = text.toLower();
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    text.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    text.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return QLatin1Char('%') + text + QLatin1Char('%');
}

}  // namespace

// ---- Location --------------------------------------------------------------------------------

QString Location::Describe() const {
    switch (kind) {
        case Kind::Off:
            return QStringLiteral("off");
        case Kind::Sqlite:
            return file;
        case Kind::Postgres:
            return QStringLiteral("postgresql://%1@%2:%3/%4").arg(user, host).arg(port).arg(database);
    }
    return {};
}

std::optional<Location> Location::Parse(const QString& text, QString* error) {
    Location l;
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        l.file = DefaultFile();
        return l;
    }
    if (t.compare(QLatin1String("off"), Qt::CaseInsensitive) == 0) {
        l.kind = Kind::Off;
        return l;
    }
    if (t.startsWith(QLatin1String("postgresql://")) || t.startsWith(QLatin1String("postgres://"))) {
        const QUrl url(t);
        if (!url.isValid() || url.host().isEmpty() || url.path().size() < 2) {
            if (error) *error = QStringLiteral("archive \"%1\": expected postgresql://user@host:port/database").arg(t);
            return std::nullopt;
        }
        if (!url.password().isEmpty()) {
            if (error)
                *error = QStringLiteral(
                    "archive: a password does not belong in the setting; give it in PGPASSWORD or ~/.pgpass");
            return std::nullopt;
        }
        l.kind = Kind::Postgres;
        l.host = url.host();
        l.user = url.userName();
        l.port = url.port(5432);
        l.database = url.path().mid(1);
        return l;
    }
    l.file = QFileInfo(t).absoluteFilePath();
    return l;
}

std::optional<Location> Location::Configured(QString* error) {
    const QByteArray env = qgetenv("TAVRA_ARCHIVE");
    return Parse(qEnvironmentVariableIsSet("TAVRA_ARCHIVE") ? QString::fromLocal8Bit(env)
                                                            : tavra::host().setting(QStringLiteral("archive")),
                 error);
}

// ---- AnalyserRow ----------------------------------------------------------------------------

AnalyserRow AnalyserRow::Of(const AnalyserData& analyser) {
    const AnalyserData::Parts parts = analyser.IdentityParts();
    return AnalyserRow{analyser.Number(), parts.model, parts.serial, parts.firmware};
}

// ---- DocumentRecord --------------------------------------------------------------------------

DocumentRecord DocumentRecord::Describe(const HostDocument& document, const QString& path, const QByteArray& xml) {
    DocumentRecord r;
    r.path = QFileInfo(path).absoluteFilePath();
    r.title = document.title;
    r.technician = document.technician;
    r.created = document.created;
    r.saved = QDateTime::currentDateTime().toString(Qt::ISODate);
    r.sha256 = QString::fromLatin1(QCryptographicHash::hash(xml, QCryptographicHash::Sha256).toHex());
    r.xml = xml;
    r.manufacturer = document.device.manufacturer;
    r.model = document.device.model;
    r.serial = document.device.serialNo;
    r.asset = document.device.assetNo;
    for (const auto& a : document.Setup()->Analysers())
        r.analysers << AnalyserRow::Of(*a);
    int position = 0;
    for (const auto& element : document.Elements()) {
        TestRow t;
        t.position = ++position;
        t.kind = element->TestID();
        t.name = element->Info() ? element->Info()->Name() : QString();
        const auto result = element->Result();
        if (result) {
            // The history keeps the verdict the certificate states, not a stored status that the
            // document's own limits contradict.
            t.status = StatusOf(Assess(element).Certified());
            t.standard = result->JudgedStandard();
        }
        t.meanFlow = Figure(result, "MEFR");
        t.overallError = Figure(result, "OERR");
        t.minFlow = Figure(result, "MIFR");
        t.maxFlow = Figure(result, "MAFR");
        t.performedTests = Figure(result, "TENO");
        t.meanAlarmPressure = Figure(result, "ALPR");
        t.alarmTime = Figure(result, "ALTI");
        t.bolus = Figure(result, "BOLU");
        // The mean flow's bounds as the standard states them in % of the set rate.
        if (const auto standard = HostDocument::StandardFor(element, t.standard)) {
            for (int i = 1; i <= standard->LimitCount(); ++i) {
                const auto limit = standard->Limit(i);
                if (!limit || limit->Key() != QLatin1String("MEFR") ||
                    limit->Formula() != QLatin1String("X+(X*Y%)"))
                    continue;
                if (limit->Enabled(lkLower)) t.errorLower = limit->Value(lkLower);
                if (limit->Enabled(lkUpper)) t.errorUpper = limit->Value(lkUpper);
            }
        }
        r.tests << t;
    }
    return r;
}

QJsonObject DocumentRecord::ToJson() const {
    QJsonArray analyserRows, testRows;
    for (const AnalyserRow& a : analysers)
        analyserRows.append(QJsonObject{{"number", a.number}, {"model", a.model}, {"serial", a.serial},
                                        {"firmware", a.firmware}});
    for (const TestRow& t : tests) {
        testRows.append(QJsonObject{{"position", t.position},
                                    {"kind", t.kind},
                                    {"name", t.name},
                                    {"standard", t.standard},
                                    {"status", t.status},
                                    {"meanFlow", Json(t.meanFlow)},
                                    {"overallError", Json(t.overallError)},
                                    {"minFlow", Json(t.minFlow)},
                                    {"maxFlow", Json(t.maxFlow)},
                                    {"performedTests", Json(t.performedTests)},
                                    {"meanAlarmPressure", Json(t.meanAlarmPressure)},
                                    {"alarmTime", Json(t.alarmTime)},
                                    {"bolus", Json(t.bolus)},
                                    {"errorLower", Json(t.errorLower)},
                                    {"errorUpper", Json(t.errorUpper)}});
    }
    return {{"path", path},           {"title", title},
            {"technician", technician}, {"created", created},
            {"saved", saved},         {"sha256", sha256},
            {"xml", QString::fromUtf8(xml)}, {"manufacturer", manufacturer},
            {"model", model},         {"serial", serial},
            {"asset", asset},         {"analysers", analyserRows},
            {"tests", testRows}};
}

std::optional<DocumentRecord> DocumentRecord::FromJson(const QJsonObject& j) {
    if (!j.value("path").isString() || !j.value("xml").isString()) return std::nullopt;
    DocumentRecord r;
    r.path = j.value("path").toString();
    r.title = j.value("title").toString();
    r.technician = j.value("technician").toString();
    r.created = j.value("created").toString();
    r.saved = j.value("saved").toString();
    r.sha256 = j.value("sha256").toString();
    r.xml = j.value("xml").toString().toUtf8();
    r.manufacturer = j.value("manufacturer").toString();
    r.model = j.value("model").toString();
    r.serial = j.value("serial").toString();
    r.asset = j.value("asset").toString();
    for (const QJsonValue& v : j.value("analysers").toArray()) {
        const QJsonObject a = v.toObject();
        r.analysers << AnalyserRow{a.value("number").toInt(), a.value("model").toString(),
                                   a.value("serial").toString(), a.value("firmware").toString()};
    }
    for (const QJsonValue& v : j.value("tests").toArray()) {
        const QJsonObject o = v.toObject();
        TestRow t;
        t.position = o.value("position").toInt();
        t.kind = o.value("kind").toInt();
        t.name = o.value("name").toString();
        t.standard = o.value("standard").toString();
        t.status = o.value("status").toInt(-1);
        t.meanFlow = tavra::archive::FromJson(o.value("meanFlow"));
        t.overallError = tavra::archive::FromJson(o.value("overallError"));
        t.minFlow = tavra::archive::FromJson(o.value("minFlow"));
        t.maxFlow = tavra::archive::FromJson(o.value("maxFlow"));
        t.performedTests = tavra::archive::FromJson(o.value("performedTests"));
        t.meanAlarmPressure = tavra::archive::FromJson(o.value("meanAlarmPressure"));
        t.alarmTime = tavra::archive::FromJson(o.value("alarmTime"));
        t.bolus = tavra::archive::FromJson(o.value("bolus"));
        t.errorLower = tavra::archive::FromJson(o.value("errorLower"));
        t.errorUpper = tavra::archive::FromJson(o.value("errorUpper"));
        r.tests << t;
    }
    return r;
}

// ---- Archive ---------------------------------------------------------------------------------

Archive::Archive(Location location)
    : location_(std::move(location)), connection_(QStringLiteral("archive-") + QUuid::createUuid().toString()) {}

Archive::~Archive() {
    if (QSqlDatabase::contains(connection_)) {
        { QSqlDatabase::database(connection_, false).close(); }
        QSqlDatabase::removeDatabase(connection_);
    }
}

bool Archive::Exec(const QString& sql, QString* error) {
    QSqlQuery q(QSqlDatabase::database(connection_));
    return q.exec(sql) || Failed(q, error);
}

bool Archive::Open(QString* error) {
    return OpenAt(kSchemaVersion, error);
}

bool Archive::OpenAt(int version, QString* error) {
    if (location_.kind == Location::Kind::Off) {
        if (error) *error = QStringLiteral("the archive is off");
        return false;
    }
    QSqlDatabase db;
    if (location_.kind == Location::Kind::Sqlite) {
        if (!QDir().mkpath(QFileInfo(location_.file).absolutePath())) {
            if (error) *error = QStringLiteral("%1: the folder cannot be created").arg(location_.file);
            return false;
        }
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
        db.setDatabaseName(location_.file);
        // Several windows and runs on one bench write to one file: they wait for each other.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    } else {
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection_);
        db.setHostName(location_.host);
        db.setPort(location_.port);
        db.setDatabaseName(location_.database);
        if (!location_.user.isEmpty()) db.setUserName(location_.user);
        db.setConnectOptions(QStringLiteral("connect_timeout=5"));
    }
    if (!db.isValid()) {
        if (error) *error = QStringLiteral("the database driver for %1 is missing").arg(location_.Describe());
        return false;
    }
    if (!db.open()) {
        if (error) *error = QStringLiteral("%1: %2").arg(location_.Describe(), db.lastError().text());
        return false;
    }
    QSqlQuery settings(db);
    if (location_.kind == Location::Kind::Sqlite) {
        settings.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        settings.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    } else {
        settings.exec(QStringLiteral("SET client_min_messages = warning"));  // no notices on stderr
    }
    return Migrate(version, error);
}

bool Archive::Begin(QString* error) {
    // SQLite: take the write lock at once, so that two writers queue instead of failing half-way.
    if (location_.kind == Location::Kind::Sqlite) return Exec(QStringLiteral("BEGIN IMMEDIATE"), error);
    QSqlDatabase db = QSqlDatabase::database(connection_);
    if (!db.transaction()) {
        if (error) *error = db.lastError().text();
        return false;
    }
    return true;
}

bool Archive::Migrate(int target, QString* error) {
    QSqlDatabase db = QSqlDatabase::database(connection_);
    if (!Exec(QStringLiteral("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)"), error)) {
        // Two processes creating it at once on a server: the other one won.
        if (!db.tables().contains(QStringLiteral("schema_version"))) return false;
    }
    const QString id = location_.kind == Location::Kind::Sqlite ? QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT")
                                                                : QStringLiteral("BIGSERIAL PRIMARY KEY");
    for (int step = 1; step <= target && step <= Steps().size(); ++step) {
        if (!Begin(error)) return false;
        // Whoever holds the lock migrates; the others find the work done.
        if (location_.kind == Location::Kind::Postgres &&
            !Exec(QStringLiteral("LOCK TABLE schema_version IN EXCLUSIVE MODE"), error)) {
            db.rollback();
            return false;
        }
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SELECT COALESCE(MAX(version), 0) FROM schema_version")) || !q.next()) {
            Failed(q, error);
            Exec(QStringLiteral("ROLLBACK"), nullptr);
            return false;
        }
        if (q.value(0).toInt() >= step) {
            q.finish();
            if (!Exec(QStringLiteral("COMMIT"), error)) return false;
            continue;
        }
        q.finish();
        bool ok = true;
        for (const QString& statement : Steps().at(step - 1)) {
            ok = Exec(QString(statement).replace(QStringLiteral("%ID%"), id), error);
            if (!ok) break;
        }
        if (ok) {
            QSqlQuery v(db);
            v.prepare(QStringLiteral("INSERT INTO schema_version (version) VALUES (?)"));
            v.addBindValue(step);
            ok = v.exec() || Failed(v, error);
        }
        if (!ok) {
            Exec(QStringLiteral("ROLLBACK"), nullptr);
            return false;
        }
        if (!Exec(QStringLiteral("COMMIT"), error)) return false;
    }
    return true;
}

int Archive::SchemaVersion() const {
    QSqlQuery q(QSqlDatabase::database(connection_));
    return q.exec(QStringLiteral("SELECT COALESCE(MAX(version), 0) FROM schema_version")) && q.next()
               ? q.value(0).toInt()
               : 0;
}

int Archive::DocumentCount() const {
    QSqlQuery q(QSqlDatabase::database(connection_));
    return q.exec(QStringLiteral("SELECT COUNT(*) FROM documents")) && q.next() ? q.value(0).toInt() : 0;
}

bool Archive::Record(const DocumentRecord& r, QString* error) {
    QSqlDatabase db = QSqlDatabase::database(connection_);
    // A writer on another bench may take the same path at the same moment: the loser tries again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (attempt > 0) QThread::msleep(static_cast<unsigned long>(50 * attempt));
        if (!Begin(error)) continue;
        const auto fail = [&](const QSqlQuery& q) {
            Failed(q, error);
            Exec(QStringLiteral("ROLLBACK"), nullptr);
            return false;
        };
        const auto run = [&]() -> bool {
            QSqlQuery old(db);
            old.prepare(QStringLiteral("SELECT id FROM documents WHERE path = ?"));
            old.addBindValue(r.path);
            if (!old.exec()) return fail(old);
            QList<qint64> ids;
            while (old.next())
                ids << old.value(0).toLongLong();
            old.finish();
            for (qint64 id : ids) {
                for (const char* table : {"tests", "analysers"}) {
                    QSqlQuery del(db);
                    del.prepare(QStringLiteral("DELETE FROM %1 WHERE document_id = ?").arg(QLatin1String(table)));
                    del.addBindValue(id);
                    if (!del.exec()) return fail(del);
                }
                QSqlQuery del(db);
                del.prepare(QStringLiteral("DELETE FROM documents WHERE id = ?"));
                del.addBindValue(id);
                if (!del.exec()) return fail(del);
            }
            QSqlQuery doc(db);
            doc.prepare(QStringLiteral(
                "INSERT INTO documents (path, title, technician, created, saved, sha256, xml, pump_manufacturer, "
                "pump_model, pump_serial, pump_asset) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id"));
            for (const QVariant& v : QVariantList{r.path, r.title, r.technician, r.created, r.saved, r.sha256,
                                                  QString::fromUtf8(r.xml), r.manufacturer, r.model, r.serial,
                                                  r.asset})
                doc.addBindValue(v);
            if (!doc.exec() || !doc.next()) return fail(doc);
            const qint64 id = doc.value(0).toLongLong();
            doc.finish();
            for (const AnalyserRow& a : r.analysers) {
                QSqlQuery q(db);
                q.prepare(QStringLiteral(
                    "INSERT INTO analysers (document_id, number, model, serial, firmware) VALUES (?, ?, ?, ?, ?)"));
                for (const QVariant& v : QVariantList{id, a.number, a.model, a.serial, a.firmware})
                    q.addBindValue(v);
                if (!q.exec()) return fail(q);
            }
            for (const TestRow& t : r.tests) {
                QSqlQuery q(db);
                q.prepare(QStringLiteral(
                    "INSERT INTO tests (document_id, position, kind, name, standard, status, mean_flow, "
                    "overall_error, min_flow, max_flow, performed_tests, mean_alarm_pressure, alarm_time, bolus, "
                    "error_lower, error_upper) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
                for (const QVariant& v :
                     QVariantList{id, t.position, t.kind, t.name, t.standard, t.status, Bound(t.meanFlow),
                                  Bound(t.overallError), Bound(t.minFlow), Bound(t.maxFlow), Bound(t.performedTests),
                                  Bound(t.meanAlarmPressure), Bound(t.alarmTime), Bound(t.bolus),
                                  Bound(t.errorLower), Bound(t.errorUpper)})
                    q.addBindValue(v);
                if (!q.exec()) return fail(q);
            }
            return Exec(QStringLiteral("COMMIT"), error);
        };
        if (run()) return true;
    }
    return false;
}

QList<HistoryEntry> Archive::Entries(const QString& where, const QVariantList& values, int limit, QString* error) {
    QSqlDatabase db = QSqlDatabase::database(connection_);
    QList<HistoryEntry> entries;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT id, path, title, technician, created, saved, pump_manufacturer, pump_model, "
                             "pump_serial, pump_asset FROM documents WHERE %1 ORDER BY created DESC, id DESC LIMIT %2")
                  .arg(where)
                  .arg(limit));
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec()) {
        Failed(q, error);
        return entries;
    }
    QHash<qint64, qsizetype> at;
    QStringList ids;
    while (q.next()) {
        HistoryEntry e;
        e.id = q.value(0).toLongLong();
        e.path = q.value(1).toString();
        e.title = q.value(2).toString();
        e.technician = q.value(3).toString();
        e.created = q.value(4).toString();
        e.saved = q.value(5).toString();
        e.manufacturer = q.value(6).toString();
        e.model = q.value(7).toString();
        e.serial = q.value(8).toString();
        e.asset = q.value(9).toString();
        at.insert(e.id, entries.size());
        ids << QString::number(e.id);  // numbers the archive itself gave out
        entries << e;
    }
    if (entries.isEmpty()) return entries;
    const QString in = ids.join(QLatin1Char(','));
    QSqlQuery t(db);
    t.setForwardOnly(true);
    if (t.exec(QStringLiteral("SELECT document_id, position, kind, name, standard, status, mean_flow, overall_error, "
                              "min_flow, max_flow, performed_tests, mean_alarm_pressure, alarm_time, bolus, "
                              "error_lower, error_upper FROM tests WHERE document_id IN (%1) ORDER BY document_id, "
                              "position")
                   .arg(in))) {
        while (t.next()) {
            TestRow row;
            row.position = t.value(1).toInt();
            row.kind = t.value(2).toInt();
            row.name = t.value(3).toString();
            row.standard = t.value(4).toString();
            row.status = t.value(5).isNull() ? -1 : t.value(5).toInt();
            row.meanFlow = Read(t.value(6));
            row.overallError = Read(t.value(7));
            row.minFlow = Read(t.value(8));
            row.maxFlow = Read(t.value(9));
            row.performedTests = Read(t.value(10));
            row.meanAlarmPressure = Read(t.value(11));
            row.alarmTime = Read(t.value(12));
            row.bolus = Read(t.value(13));
            row.errorLower = Read(t.value(14));
            row.errorUpper = Read(t.value(15));
            entries[at.value(t.value(0).toLongLong())].tests << row;
        }
    }
    QSqlQuery a(db);
    a.setForwardOnly(true);
    if (a.exec(QStringLiteral("SELECT document_id, number, model, serial, firmware FROM analysers WHERE document_id "
                              "IN (%1) ORDER BY document_id, number")
                   .arg(in))) {
        while (a.next())
            entries[at.value(a.value(0).toLongLong())].analysers
                << AnalyserRow{a.value(1).toInt(), a.value(2).toString(), a.value(3).toString(), a.value(4).toString()};
    }
    return entries;
}

QList<HistoryEntry> Archive::History(const QString& serialOrAsset, QString* error) {
    return Entries(QStringLiteral("pump_serial = ? OR pump_asset = ?"), {serialOrAsset, serialOrAsset}, 100000,
                   error);
}

QList<HistoryEntry> Archive::Search(const QString& text, int limit, QString* error) {
    const QString like = Like(text.trimmed());
    return Entries(QStringLiteral("LOWER(pump_serial) LIKE ? ESCAPE '\\' OR LOWER(pump_asset) LIKE ? ESCAPE '\\' OR "
                                  "LOWER(pump_model) LIKE ? ESCAPE '\\' OR LOWER(technician) LIKE ? ESCAPE '\\'"),
                   {like, like, like, like}, std::max(1, limit), error);
}

QByteArray Archive::DocumentXml(qint64 id, QString* error) {
    QSqlQuery q(QSqlDatabase::database(connection_));
    q.prepare(QStringLiteral("SELECT xml FROM documents WHERE id = ?"));
    q.addBindValue(id);
    if (!q.exec() || !q.next()) {
        Failed(q, error);
        return {};
    }
    return q.value(0).toString().toUtf8();
}

// ---- Recorder --------------------------------------------------------------------------------

namespace {
constexpr int kRetryAfterSeconds = 15;
}

QString Recorder::QueueFolder() {
    return host().home() + QStringLiteral("/archive-queue");
}

namespace {

bool Enqueue(const DocumentRecord& record, QString* error) {
    const QString file = Recorder::QueueFolder() + QStringLiteral("/%1-%2.json")
                                                     .arg(QDateTime::currentMSecsSinceEpoch())
                                                     .arg(QUuid::createUuid().toString(QUuid::Id128).left(8));
    return MakeFolder(Recorder::QueueFolder(), error, FileAccess::Private) &&
           WriteWhole(file, QJsonDocument(record.ToJson()).toJson(QJsonDocument::Compact), error,
                      FileAccess::Private);
}

// Said once while the archive is away: the technician knows after the first save, and nothing is
// lost after.
bool& Told() {
    static bool told = false;
    return told;
}

int ReplayInto(Archive& archive, QString* error) {
    const QDir dir(Recorder::QueueFolder());
    int written = 0;
    for (const QString& name : dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        QFile in(dir.filePath(name));
        if (!in.open(QIODevice::ReadOnly)) continue;
        const auto record = DocumentRecord::FromJson(QJsonDocument::fromJson(in.readAll()).object());
        in.close();
        if (!record) {
            QFile::rename(dir.filePath(name), dir.filePath(name) + QStringLiteral(".damaged"));
            continue;
        }
        if (!archive.Record(*record, error)) break;  // still unreachable: the rest waits too
        QFile::remove(dir.filePath(name));
        ++written;
    }
    return written;
}

}  // namespace

int Recorder::Replay(QString* error) {
    if (QDir(QueueFolder()).entryList({QStringLiteral("*.json")}, QDir::Files).isEmpty()) return 0;
    const auto location = Location::Configured(error);
    if (!location || location->kind == Location::Kind::Off) return 0;
    Archive archive(*location);
    if (!archive.Open(error)) return 0;
    return ReplayInto(archive, error);
}

Recorder::Result Recorder::RecordSaved(const HostDocument& document, const QString& path) {
    QString error;
    const auto location = Location::Configured(&error);
    if (!location) return {Outcome::Failed, error};
    if (location->kind == Location::Kind::Off) return {Outcome::Off, {}};
    QFile saved(path);
    if (!saved.open(QIODevice::ReadOnly)) return {Outcome::Failed, QStringLiteral("%1: %2").arg(path, saved.errorString())};
    const DocumentRecord record = DocumentRecord::Describe(document, path, saved.readAll());
    // An archive found away is not asked again for a while: a save must not wait for a server's
    // time-out each time while it is down.
    static QHash<QString, QDateTime> awayUntil;
    const QString where = location->Describe();
    if (awayUntil.value(where) > QDateTime::currentDateTimeUtc()) {
        error = QStringLiteral("not reached a moment ago");
    } else {
        Archive archive(*location);
        if (archive.Open(&error)) {
            awayUntil.remove(where);
            ReplayInto(archive, &error);  // what waited goes first, in the order it was saved
            // Whatever still waits stays ahead of this one: a newer save of a document is never
            // overtaken by an older one.
            const bool waiting = !QDir(QueueFolder()).entryList({QStringLiteral("*.json")}, QDir::Files).isEmpty();
            if (!waiting && archive.Record(record, &error)) {
                Told() = false;  // back: the next time it is away is news again
                return {Outcome::Recorded, {}};
            }
        } else {
            awayUntil.insert(where, QDateTime::currentDateTimeUtc().addSecs(kRetryAfterSeconds));
        }
    }
    QString queueError;
    if (!Enqueue(record, &queueError))
        return {Outcome::Failed, QStringLiteral("the archive cannot be reached (%1) and the record cannot wait: %2")
                                     .arg(error, queueError)};
    if (std::exchange(Told(), true)) return {Outcome::Queued, {}};
    return {Outcome::Queued,
            GetText(QStringLiteral("Tavra"),
                    QStringLiteral(
                        "W2500::The archive %%1 cannot be reached (%%2). The document is saved; its record waits in %%3 and goes in when the archive is back."),
                    {location->Describe(), error, QueueFolder()})};
}

}  // namespace tavra::archive
