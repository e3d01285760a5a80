#include "Archive.h"
#include "Watchdog.h"

#include "tavra/AnalyserData.h"
#include "tavra/FileWrite.h"
#include "tavra/Host.h"
#include "tavra/HostDocument.h"
#include "tavra/ILimit.h"
#include "tavra/ILimitStandard.h"
#include "tavra/IMeasurement.h"
#include "tavra/IPlugInTypes.h"
#include "tavra/Judgement.h"
#include "tavra/PressureUnit.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QSysInfo>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>
#include <QXmlStreamReader>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <tuple>

#include <fcntl.h>
#include <sys/stat.h>
#include <libpq-fe.h>
#include <unistd.h>

namespace tavra::archive {

namespace {

// ---- where -----------------------------------------------------------------------------------

QString DefaultFile() {
    // Stands in for an empty setting. Parse marks this location inHome, which makes PrepareFile
    // see to the folder as well.
    return host().home() + QStringLiteral("/archive.sqlite");
}

// Connection options a department may give in the address. Anything else (a password above all)
// is refused rather than passed on or dropped.
const QStringList& KnownOptions() {
    // Names are matched exactly, case included. A key added here is accepted by Parse and passed
    // to the driver by ConnectOptions without further code.
    static const QStringList keys = {
        QStringLiteral("sslmode"),
        QStringLiteral("sslrootcert"),
        QStringLiteral("sslcert"),
        QStringLiteral("sslkey"),
        QStringLiteral("sslcrl"),
        QStringLiteral("sslcompression"),
        QStringLiteral("sslsni"),
        QStringLiteral("ssl_min_protocol_version"),
        QStringLiteral("requiressl"),
        QStringLiteral("gssencmode"),
        QStringLiteral("krbsrvname"),
        QStringLiteral("connect_timeout"),
        QStringLiteral("application_name"),
        QStringLiteral("target_session_attrs"),
        QStringLiteral("keepalives"),
        QStringLiteral("keepalives_idle"),
        QStringLiteral("keepalives_interval"),
        QStringLiteral("keepalives_count"),
        QStringLiteral("tcp_user_timeout"),
        QStringLiteral("passfile"),
    };
    return keys;
}

// The address as it may be shown: a password in it replaced, whatever else is wrong with it.
QString Shown(QString text) {
    // Two places can hold a password. Before the host, "user:x@" becomes "user:***@"; among the
    // options, "password=x&" becomes "password=***&". The second pattern ignores case.
    static const QRegularExpression userInfo(QStringLiteral("^([A-Za-z]+://[^/@:?#]*):[^/?#]*@"));
    static const QRegularExpression option(QStringLiteral("([?&]password=)[^&#]*"),
                                           QRegularExpression::CaseInsensitiveOption);
    text.replace(userInfo, QStringLiteral("\\1:***@"));
    text.replace(option, QStringLiteral("\\1***"));
    return text;
}

// ---- reading a document ----------------------------------------------------------------------

std::optional<double> Figure(const std::shared_ptr<IResultData>& result, const char* key) {
    // A missing result, a missing key, text that is no number and a value that is not finite all
    // give none. The archive then stores NULL, which cannot be mistaken for a measured 0.
    const auto m = result ? result->Measurement(QLatin1String(key)) : nullptr;
    if (!m) return std::nullopt;
    bool ok = false;
    const double v = m->Value().toDouble(&ok);
    return ok && std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

// A pressure in mmHg; an empty unit is the analysers' own default, mmHg.
std::optional<double> InMmHg(const std::optional<double>& value, const QString& unit) {
    // 20 kPa gives 20 * 7.50062 = 150.0124. A unit that is not in the table gives none, because an
    // unconverted number would later be compared as if it were mmHg.
    if (!value) return std::nullopt;
    const auto per = MmHgPerUnit(unit.trimmed().isEmpty() ? QStringLiteral("mmHg") : unit);
    return per ? std::optional<double>(*value * *per) : std::nullopt;
}

QJsonValue Json(const std::optional<double>& v) {
    return v ? QJsonValue(*v) : QJsonValue();
}
// The inverse of Json: null, a missing key and anything else that is not a number read as none.
std::optional<double> FromJson(const QJsonValue& v) {
    return v.isDouble() ? std::optional<double>(v.toDouble()) : std::nullopt;
}
// The null carries the type double, so the driver is given a typed NULL for the column and not an
// untyped value.
QVariant Bound(const std::optional<double>& v) {
    return v ? QVariant(*v) : QVariant(QMetaType(QMetaType::Double));
}
// A null string becomes NULL, while an empty string that is not null stays an empty text.
QVariant Text(const QString& v) {
    return v.isNull() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(v);
}
std::optional<double> Read(const QVariant& v) {
    return v.isNull() ? std::nullopt : std::optional<double>(v.toDouble());
}

// Lower-case hex. Record and DocumentXml compare checksums as plain text, so the form must stay as
// it is or stored checksums would stop matching.
QString Sha256(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// "Created" as the document states it (local time, ISO) read as a time.
QDateTime CreatedTime(const QString& created) {
    // Tries the most exact form first: with milliseconds, then plain ISO, then the first ten
    // characters as a date at midnight. If the date fails as well, the returned time is invalid,
    // and callers have to test for that.
    const QString t = created.trimmed();
    QDateTime when = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!when.isValid()) when = QDateTime::fromString(t, Qt::ISODate);
    if (!when.isValid()) when = QDateTime(QDate::fromString(t.left(10), Qt::ISODate), QTime(0, 0));
    return when;
}
// The same in UTC, as text that sorts as the times do; null when it is not a time.
QVariant CreatedKey(const QString& created) {
    // Fixed width and one time zone make text order equal to time order, which the ORDER BY in
    // Entries relies on. Local times with different offsets would not sort correctly as text.
    const QDateTime when = CreatedTime(created);
    return when.isValid() ? QVariant(when.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")))
                          : QVariant(QMetaType(QMetaType::QString));
}

// When a bench saved: in UTC with its offset ("…Z"). A time written without an offset (queued by an
// older version, or kept by one in the archive) is that bench's local time.
QString SavedUtc(const QString& saved) {
    QDateTime when = QDateTime::fromString(saved.trimmed(), Qt::ISODateWithMs);
    if (!when.isValid()) return saved;
    return when.toUTC().toString(Qt::ISODateWithMs);
}

// What a search compares with: the searched fields, case-folded.
QString Folded(const QString& serial, const QString& asset, const QString& model, const QString& technician) {
    // The line break keeps a search from matching across two fields: serial "12" and asset "34"
    // are not found by "1234". Stored rows hold this text ready made, so a change here also needs
    // a migration that folds them again.
    return QStringList{serial, asset, model, technician}.join(QLatin1Char('\n')).toCaseFolded();
}

// Backslashes go first; done later, the ones added before % and _ would be doubled. "50%" becomes
// "%50\%%", which finds the literal text "50%" anywhere in the folded fields. Search names the
// backslash as its ESCAPE character.
QString Like(QString text) {
    text = text.toCaseFolded();
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    text.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    text.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return QLatin1Char('%') + text + QLatin1Char('%');
}

// The pressure unit of each test's alarm pressure in a stored document, by the test's position:
// TavraDocument > TestElement > PlugInData > ResultItem > Measurement Key="ALPR" > Unit.
QHash<int, QString> AlarmPressureUnits(const QByteArray& xml) {
    // Keys are positions counted from 1, as in TestRow. A test without a stated unit has no entry,
    // so a look-up gives an empty string.
    QHash<int, QString> units;
    QXmlStreamReader r(xml);
    // The depths are those of the open ResultItem and Measurement; -1 means none is open.
    // Comparing them with depth accepts a Measurement only as a direct child of the ResultItem,
    // and a Unit only as a direct child of that Measurement.
    int position = 0, depth = 0, resultDepth = -1, alarmDepth = -1;
    while (!r.atEnd()) {
        const auto token = r.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            const auto name = r.name();
            if (depth == 2 && name == QLatin1String("TestElement")) {
                // Counts every TestElement, with or without a pressure, so that the numbers agree
                // with the positions Describe gives out.
                ++position;
                resultDepth = alarmDepth = -1;
            } else if (resultDepth < 0 && depth > 2 && name == QLatin1String("ResultItem")) {
                resultDepth = depth;
            } else if (resultDepth > 0 && depth == resultDepth + 1 && name == QLatin1String("Measurement") &&
                       r.attributes().value(QLatin1String("Key")) == QLatin1String("ALPR")) {
                alarmDepth = depth;
            } else if (alarmDepth > 0 && depth == alarmDepth + 1 && name == QLatin1String("Unit")) {
                units.insert(position, r.readElementText().trimmed());
                --depth;  // readElementText consumed its end
            }
        } else if (token == QXmlStreamReader::EndElement) {
            // Compared before depth goes down, because an end tag belongs to the depth at which
            // its element was opened.
            if (depth == alarmDepth) alarmDepth = -1;
            if (depth == resultDepth) resultDepth = -1;
            --depth;
        }
    }
    // On malformed XML the reader stops at the error, and the units found up to there are
    // returned.
    return units;
}

// ---- the schema ------------------------------------------------------------------------------

// Forward steps; step n brings an archive from version n-1 to n. One text for both engines: only
// the type of a generated key differs (%ID%). Step 3 rebuilds the documents and is code
// (Archive::MigrateDocuments).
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
            "max_flow DOUBLE PRECISION, performed_tests DOUBLE PRECISION, mean_alarm_pressure DOUBLE "
            "PRECISION, "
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
        {},  // 3: one entry per document (uuid), the file's bytes, times that sort, folded search text
        {
            // 4: the bench each save came from; times of saves in UTC; copies that are the saved
            // bytes again where an earlier step changed them (Archive::MigrateSaves)
            "ALTER TABLE documents ADD COLUMN bench TEXT",
        },
    };
    return steps;
}

// The code of the last failed statement on this thread (SQLSTATE, or SQLite's result code): what
// its cause is read from, whatever language the server speaks.
QString& LastCode() {
    thread_local QString code;
    return code;
}

// A server's message on one line: it comes with its own line breaks and indents.
QString OneLine(const QString& text) {
    return text.simplified();
}

// The server's or the file's own words; the driver's own ("Unable to create query") say nothing more.
QString ErrorText(const QSqlError& e) {
    return OneLine(e.databaseText().trimmed().isEmpty() ? e.text() : e.databaseText());
}

bool Failed(const QSqlQuery& q, QString* error) {
    LastCode() = q.lastError().nativeErrorCode();
    if (error) *error = ErrorText(q.lastError());
    return false;
}

// What is wrong with an existing SQLite file at a first look (its header), or "".
QString FileDamage(const QString& file) {
    // Looked at by its name only: a file opened and closed beside SQLite's own connection (another
    // one of this process) would drop that connection's locks on it. A file that is no database
    // at all is said by SQLite on its first read.
    const QFileInfo info(file);
    // An archive is empty only for the moment between the file being made and its tables (by
    // another opener, perhaps): one left empty since is one whose contents were lost.
    if (info.size() == 0 && info.lastModified().secsTo(QDateTime::currentDateTime()) > 60)
        return GetText(QStringLiteral("Tavra"),
                       QStringLiteral("W2551::the file is empty where an archive was"));
    return {};
}

// An SQLite file with its write-ahead log on, alone: no -wal file beside it, and left so for a
// while (not one another opener is making right now).
bool WalLeftAlone(const QString& file, bool walMode) {
    const QFileInfo wal(file + QStringLiteral("-wal"));
    return walMode && (!wal.exists() || wal.size() == 0) &&
           QFileInfo(file).lastModified().secsTo(QDateTime::currentDateTime()) > 60;
}

// A unique key taken by another writer at the same moment: worth another try.
bool Collided(const QSqlQuery& q) {
    // The code is PostgreSQL's for a unique violation. On SQLite, Begin takes the write lock
    // first, so two writers do not meet half-way in this manner.
    return q.lastError().nativeErrorCode() == QLatin1String("23505");
}

// An archive file made by this program is private from its first byte: the file 0600 (SQLite
// gives its journal files the same), its folder 0700 when the program makes it.
bool PrepareFile(const QString& file, bool inHome, QString* error) {
    const QFileInfo info(file);
    // A file that is already there keeps its permissions, whatever they are.
    if (info.exists()) return true;
    const QString folder = info.absolutePath();
    // The folder of the default location is always passed to MakeFolder; one the user chose is
    // touched only if it does not exist yet.
    if ((inHome || !QFileInfo::exists(folder)) && !MakeFolder(folder, error, FileAccess::Private))
        return false;
    // The file is made here and not left to SQLite, so its mode is set in the call that creates
    // it. O_EXCL joins the test and the creation: of two processes starting together one creates
    // the file, and the other gets EEXIST and goes on with it.
    const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST) return true;  // another process made it first
        if (error) *error = QStringLiteral("%1: %2").arg(file, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    ::close(fd);
    return true;
}

}  // namespace

// ---- Location --------------------------------------------------------------------------------

QString Location::Describe() const {
    switch (kind) {
        case Kind::Off:
            return QStringLiteral("off");
        case Kind::Sqlite:
            return file;
        case Kind::Postgres: {
            // The port is written out even when the setting left it to the default, so messages
            // name the server that was really tried.
            QString text = QStringLiteral("postgresql://%1@%2:%3/%4").arg(user, host).arg(port).arg(database);
            QStringList query;
            for (const auto& [key, value] : options)
                query << key + QLatin1Char('=') + value;
            if (!query.isEmpty()) text += QLatin1Char('?') + query.join(QLatin1Char('&'));
            return text;
        }
    }
    return {};
}

QString Location::ConnectOptions() const {
    QStringList parts, given;
    for (const auto& [key, value] : options) {
        parts << key + QLatin1Char('=') + value;
        given << key;
    }
    // A link that goes dead is noticed by the system too: probes on an idle connection, and data
    // the server does not acknowledge within the deadline end the connection.
    const QList<std::pair<QString, int>> defaults = {
        {QStringLiteral("connect_timeout"), Archive::kTimeoutSeconds},
        {QStringLiteral("keepalives"), 1},
        {QStringLiteral("keepalives_idle"), 30},
        {QStringLiteral("keepalives_interval"), 5},
        {QStringLiteral("keepalives_count"), 3},
        {QStringLiteral("tcp_user_timeout"), Archive::kDeadlineSeconds * 1000},
    };
    for (const auto& [key, value] : defaults)
        if (!given.contains(key)) parts << QStringLiteral("%1=%2").arg(key).arg(value);
    return parts.join(QLatin1Char(';'));
}

std::optional<Location> Location::Parse(const QString& text, QString* error) {
    Location l;
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        l.file = DefaultFile();
        l.inHome = true;
        return l;
    }
    if (t.compare(QLatin1String("off"), Qt::CaseInsensitive) == 0) {
        l.kind = Kind::Off;
        return l;
    }
    const auto refuse = [&](const QString& why) {
        if (error) *error = QStringLiteral("archive \"%1\": %2").arg(Shown(t), why);
        return std::nullopt;
    };
    if (!t.startsWith(QLatin1String("postgresql://")) && !t.startsWith(QLatin1String("postgres://"))) {
        // A mistyped server address, or a path that would be read from wherever the program was
        // started, would keep this bench's records somewhere nobody looks: neither is taken.
        static const QString kForms = QStringLiteral(
            "give postgresql://user@host:port/database, the absolute path of an SQLite file, or off");
        // What is refused here is shown only when it cannot hold a password.
        const auto refuseUnshown = [&](const QString& why) {
            if (t.contains(QLatin1Char('@')) || t.contains(QLatin1String("password"), Qt::CaseInsensitive)) {
                if (error) *error = QStringLiteral("the archive setting: ") + why;
                return std::nullopt;
            }
            return refuse(why);
        };
        if (t.contains(QLatin1String("://")) || t.startsWith(QLatin1String("postgres"), Qt::CaseInsensitive))
            return refuseUnshown(QStringLiteral("not an address the archive knows; ") + kForms);
        if (!QDir::isAbsolutePath(t)) return refuseUnshown(QStringLiteral("a relative path; ") + kForms);
        l.file = QDir::cleanPath(t);
        return l;
    }
    // A password is looked for in the text itself too: a malformed address may still hold one,
    // with any character in it.
    const qsizetype from = t.indexOf(QLatin1String("//")) + 2;
    qsizetype queryAt = t.indexOf(QLatin1Char('?'), from);
    if (queryAt < 0) queryAt = t.size();
    const qsizetype at = t.lastIndexOf(QLatin1Char('@'), queryAt - 1);
    const bool userPassword = at >= from && t.mid(from, at - from).contains(QLatin1Char(':'));
    const QUrl url(t, QUrl::StrictMode);
    const QUrlQuery query(url);
    bool passwordOption = false;
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded))
        passwordOption =
            passwordOption || key.trimmed().compare(QLatin1String("password"), Qt::CaseInsensitive) == 0;
    if (userPassword || passwordOption || !url.password().isEmpty() ||
        t.mid(queryAt).contains(QLatin1String("password"), Qt::CaseInsensitive)) {
        if (error)
            *error = QStringLiteral(
                "archive: a password does not belong in the setting; give it in PGPASSWORD or ~/.pgpass");
        return std::nullopt;
    }
    if (!url.isValid() || url.host().isEmpty() || url.path().size() < 2 || url.path().indexOf('/', 1) >= 0)
        return refuse(QStringLiteral("expected postgresql://user@host:port/database[?option=value&…]"));
    static const QRegularExpression plainValue(QStringLiteral("^[A-Za-z0-9._/:~@+,-]+$"));
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (!KnownOptions().contains(key))
            return refuse(QStringLiteral("unknown connection option \"%1\" (known: %2)")
                              .arg(key, KnownOptions().join(QStringLiteral(", "))));
        // The server's client library takes the last of two, an administrator reading the line
        // the first: which one holds (sslmode above all) must not depend on who reads.
        for (const auto& given : std::as_const(l.options))
            if (given.first == key)
                return refuse(
                    QStringLiteral("the connection option %1 is given twice; give it once").arg(key));
        if (!plainValue.match(value).hasMatch())
            return refuse(
                QStringLiteral("the value of %1 may hold letters, digits and . _ / : ~ @ + , - only")
                    .arg(key));
        l.options.append({key, value});
    }
    l.kind = Kind::Postgres;
    l.host = url.host();
    l.user = url.userName();
    l.port = url.port(5432);
    l.database = url.path().mid(1);
    return l;
}

std::optional<Location> Location::Configured(QString* error) {
    if (qEnvironmentVariableIsSet("TAVRA_ARCHIVE"))
        return Parse(QString::fromLocal8Bit(qgetenv("TAVRA_ARCHIVE")), error);
    // A setting that cannot be read whole is refused, never taken as unset: that would keep this
    // bench's records in a file of its own while the department looks at its server.
    QString problem;
    const std::optional<QString> setting = tavra::host().readSetting(QStringLiteral("archive"), &problem);
    if (!problem.isEmpty()) {
        if (error) *error = problem;
        return std::nullopt;
    }
    return Parse(setting.value_or(QString()), error);
}

// ---- AnalyserRow ----------------------------------------------------------------------------

AnalyserRow AnalyserRow::Of(const AnalyserData& analyser) {
    const AnalyserData::Parts parts = analyser.IdentityParts();
    return AnalyserRow{analyser.Number(), parts.model, parts.serial, parts.firmware};
}

// ---- DocumentRecord --------------------------------------------------------------------------

QString DocumentRecord::PathUuid(const QString& path) {
    return HostDocument::IdentityOfPath(path);
}

DocumentRecord DocumentRecord::Describe(const HostDocument& document, const QString& path, const QByteArray& xml) {
    DocumentRecord r;
    r.path = QFileInfo(path).absoluteFilePath();
    r.uuid = document.identity.trimmed();
    if (r.uuid.isEmpty()) r.uuid = PathUuid(r.path);
    r.title = document.title;
    r.technician = document.technician;
    r.created = document.created;
    r.saved = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    r.bench = QSysInfo::machineHostName();
    r.sha256 = Sha256(xml);
    r.xml = xml;
    r.manufacturer = document.device.manufacturer.trimmed();
    r.model = document.device.model.trimmed();
    r.serial = document.device.serialNo.trimmed();
    r.asset = document.device.assetNo.trimmed();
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
        // Analysers measure in the unit they are set to: the history compares in one.
        const auto alarm = result ? result->Measurement(QStringLiteral("ALPR")) : nullptr;
        t.meanAlarmPressure = InMmHg(Figure(result, "ALPR"), alarm ? alarm->Unit() : QString());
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
                                    {"alarmPressureUnit", "mmHg"},
                                    {"alarmTime", Json(t.alarmTime)},
                                    {"bolus", Json(t.bolus)},
                                    {"errorLower", Json(t.errorLower)},
                                    {"errorUpper", Json(t.errorUpper)}});
    }
    // The file's bytes travel as base64: a document in another encoding than UTF-8 stays itself.
    return {{"uuid", uuid},
            {"path", path},
            {"title", title},
            {"technician", technician},
            {"created", created},
            {"saved", saved},
            {"bench", bench},
            {"sha256", sha256},
            {"xmlBase64", QString::fromLatin1(xml.toBase64())},
            {"manufacturer", manufacturer},
            {"model", model},
            {"serial", serial},
            {"asset", asset},
            {"analysers", analyserRows},
            {"tests", testRows}};
}

std::optional<DocumentRecord> DocumentRecord::FromJson(const QJsonObject& j) {
    const bool bytes = j.value("xmlBase64").isString();
    if (!j.value("path").isString() || (!bytes && !j.value("xml").isString())) return std::nullopt;
    DocumentRecord r;
    r.path = j.value("path").toString();
    // Records queued by an older version name no document: theirs is the one at their path.
    r.uuid = j.value("uuid").toString().trimmed();
    if (r.uuid.isEmpty()) r.uuid = PathUuid(r.path);
    r.title = j.value("title").toString();
    r.technician = j.value("technician").toString();
    r.created = j.value("created").toString();
    r.saved = j.value("saved").toString();
    r.bench = j.value("bench").toString();
    r.sha256 = j.value("sha256").toString();
    // A record the archive could never take would wait at the head of the queue for ever, with
    // every later save behind it: one that is not whole is no record.
    if (!QDateTime::fromString(r.saved, Qt::ISODateWithMs).isValid()) return std::nullopt;
    if (bytes) {
        const auto decoded = QByteArray::fromBase64Encoding(j.value("xmlBase64").toString().toLatin1(),
                                                            QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) return std::nullopt;
        r.xml = *decoded;
    } else {
        r.xml = j.value("xml").toString().toUtf8();
        // Queued by an older version as text: the checksum is that of the file's bytes, which the
        // file itself still holds when it has not changed since.
        if (!r.sha256.isEmpty() && r.sha256 != Sha256(r.xml)) {
            // Its path may name anything by now; only a document file is read.
            const FileCheck saved = ReadDocumentFile(r.path);
            if (!saved.Same() || Sha256(saved.bytes) != r.sha256) return std::nullopt;
            r.xml = saved.bytes;
        }
    }
    if (r.xml.isEmpty() || (!r.sha256.isEmpty() && r.sha256 != Sha256(r.xml))) return std::nullopt;
    r.manufacturer = j.value("manufacturer").toString().trimmed();
    r.model = j.value("model").toString().trimmed();
    r.serial = j.value("serial").toString().trimmed();
    r.asset = j.value("asset").toString().trimmed();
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
        // An older record holds the pressure as measured, its unit unknown: kept only as mmHg.
        t.meanAlarmPressure = o.contains("alarmPressureUnit")
                                  ? InMmHg(tavra::archive::FromJson(o.value("meanAlarmPressure")),
                                           o.value("alarmPressureUnit").toString())
                                  : InMmHg(tavra::archive::FromJson(o.value("meanAlarmPressure")),
                                           AlarmPressureUnits(r.xml).value(t.position));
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
    // The inner braces end the life of the QSqlDatabase handle before removeDatabase, which
    // expects no handle to be in use. The argument false keeps database() from opening a closed
    // connection just to close it.
    if (QSqlDatabase::contains(connection_)) {
        { QSqlDatabase::database(connection_, false).close(); }
        QSqlDatabase::removeDatabase(connection_);
    }
}

QString Archive::NoAnswerText(int seconds) {
    return GetText(QStringLiteral("Tavra"), QStringLiteral("W2540::the archive did not answer in %%1 s"),
                   {QString::number(seconds)});
}

// Only Connect opens the connection: one that was dropped (its deadline passed) is not opened again
// behind the caller's back, through the same dead link.
bool Archive::Exec(const QString& sql, QString* error) {
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    return q.exec(sql) || Failed(q, error);
}

void Archive::Rollback() {
    if (!Broken()) Exec(QStringLiteral("ROLLBACK"), nullptr);
}

bool Archive::Open(QString* error) {
    return OpenAt(kSchemaVersion, error);
}

PGconn* Archive::ServerConnection() const {
    if (location_.kind != Location::Kind::Postgres || !QSqlDatabase::contains(connection_)) return nullptr;
    const QSqlDatabase db = QSqlDatabase::database(connection_, false);
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
        return nullptr;
    return *static_cast<PGconn* const*>(handle.constData());
}

void Archive::Drop() {
    if (QSqlDatabase::contains(connection_)) {
        { QSqlDatabase::database(connection_, false).close(); }
        QSqlDatabase::removeDatabase(connection_);
    }
}

bool Archive::Said(Failure failure, const QString& text, const QString& detail, QString* error) {
    failure_ = failure;
    detail_ = detail;
    if (error) *error = text;
    return false;
}

// The cause of a failed statement, by the server's or the file's own code, and the words for it.
bool Archive::Classify(const QString& code, const QString& text, QString* error) {
    const QString detail = OneLine(text);
    const QString user = location_.user.isEmpty() ? QStringLiteral("(the login's own)") : location_.user;
    if (location_.kind == Location::Kind::Sqlite) {
        if (code == QLatin1String("5") || code == QLatin1String("6"))
            // clang-format off
            return Said(Failure::Locked, GetText(QStringLiteral("Tavra"), QStringLiteral("W2542::the archive file is held by another program for longer than %%1 s (%%2)"), {QString::number(kTimeoutSeconds), detail}), detail, error);
        if (code == QLatin1String("11") || code == QLatin1String("26")) {
            MarkDamaged(detail);
            return Said(Failure::Damaged, DamagedText(detail), detail, error);
        }
        // clang-format on
        return Said(Failure::Other, detail, detail, error);
    }
    // clang-format off
    if (code == QLatin1String("55P03"))
        return Said(Failure::Locked, GetText(QStringLiteral("Tavra"), QStringLiteral("W2541::the archive's table is locked by another session (for longer than %%1 s); the database's administrator can see which one holds it"), {QString::number(kTimeoutSeconds)}), detail, error);
    if (code == QLatin1String("57014"))
        return Said(Failure::NoAnswer, NoAnswerText(kTimeoutSeconds + 1), detail, error);
    if (code == QLatin1String("42501"))
        return Said(Failure::NoRight, GetText(QStringLiteral("Tavra"), QStringLiteral("W2543::the user %%1 lacks a right on the archive's tables (%%2); the database's administrator grants it as the README's History section shows"), {user, detail}), detail, error);
    if (code == QLatin1String("28P01") || code == QLatin1String("28000"))
        return Said(Failure::Login, LoginText(detail), detail, error);
    if (code.startsWith(QLatin1String("08")) || code.startsWith(QLatin1String("57P")) || Broken())
        return Said(Failure::Unreachable, GetText(QStringLiteral("Tavra"), QStringLiteral("W2545::cannot be reached (%%1)"), {detail}), detail, error);
    // clang-format on
    return Said(Failure::Other, detail, detail, error);
}

QString Archive::LoginText(const QString& detail) const {
    const QString user = location_.user.isEmpty() ? QStringLiteral("(the login's own)") : location_.user;
    // clang-format off
    return GetText(QStringLiteral("Tavra"), QStringLiteral("W2544::the server refused the user %%1 (%%2): a wrong password in PGPASSWORD or ~/.pgpass, no such user or no right to connect; the database's administrator can mend it"), {user, detail});
    // clang-format on
}

QString Archive::DamagedText(const QString& detail) {
    // clang-format off
    return GetText(QStringLiteral("Tavra"), QStringLiteral("W2546::the archive file is damaged (%%1), and nothing is recorded into it: restore it from a backup together with its -wal file, or move it aside so that a new one is made; `tavra history --check` checks it whole"), {detail});
    // clang-format on
}

bool Archive::Broken() const {
    PGconn* connection = ServerConnection();
    return connection && PQstatus(connection) == CONNECTION_BAD;
}

bool Archive::Run(QString* error, const std::function<bool(QString*)>& operation, int seconds) {
    failure_ = Failure::None;
    detail_.clear();
    for (int attempt = 0;; ++attempt) {
        if (!QSqlDatabase::contains(connection_) && !Connect(error)) return false;
        QString failed;
        bool ok = false, fired = false;
        LastCode().clear();
        {
            const Watchdog::Watch watch(ServerConnection(), seconds * 1000);
            ok = operation(&failed);
            fired = watch.Fired();
        }
        if (ok) return true;
        if (fired) {
            Drop();
            return Said(Failure::NoAnswer, NoAnswerText(seconds), failed, error);
        }
        // A server restarted, or a connection ended by its administrator: made again, and the
        // operation tried once more before anything is said.
        const bool broken = Broken() || LastCode().startsWith(QLatin1String("08")) ||
                            LastCode().startsWith(QLatin1String("57P"));
        if (broken && attempt == 0) {
            Drop();
            continue;
        }
        const bool said = failure_ != Failure::None;  // the operation named its cause itself
        if (!said)
            Classify(LastCode(), failed, error);
        else if (error)
            *error = failed;
        if (broken) Drop();
        return false;
    }
}

bool Archive::Connect(QString* error) {
    failure_ = Failure::None;
    if (location_.kind == Location::Kind::Off)
        return Said(Failure::Other, QStringLiteral("the archive is off"), {}, error);
    Drop();
    QSqlDatabase db;
    bool fresh = false;
    if (location_.kind == Location::Kind::Sqlite) {
        fresh = !QFileInfo::exists(location_.file);
        QString why;
        if (!PrepareFile(location_.file, location_.inHome, &why))
            return Said(Failure::Other, QStringLiteral("the file cannot be made (%1)").arg(why), why, error);
        if (!fresh) {
            QString damage = FileDamage(location_.file);
            // Damage found once (by SQLite on a read, or by --check) stands until a check finds
            // the file sound: a fault inside a stored copy is not seen by a look at its first pages.
            QFile mark(DamageMark());
            if (damage.isEmpty() && !checking_ && mark.open(QIODevice::ReadOnly))
                damage = QString::fromUtf8(mark.readLine(1000)).trimmed();
            if (!damage.isEmpty()) return Said(Failure::Damaged, DamagedText(damage), damage, error);
        }
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
        db.setDatabaseName(location_.file);
        // Writers on one bench wait for each other, a while; readers never wait for a writer (WAL).
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kTimeoutSeconds * 1000));
    } else {
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection_);
        db.setHostName(location_.host);
        db.setPort(location_.port);
        db.setDatabaseName(location_.database);
        if (!location_.user.isEmpty()) db.setUserName(location_.user);
        db.setConnectOptions(location_.ConnectOptions());
    }
    if (!db.isValid()) {
        db = QSqlDatabase();
        Drop();
        return Said(Failure::Other,
                    QStringLiteral("the database driver for %1 is missing").arg(location_.Describe()), {},
                    error);
    }
    QElapsedTimer took;
    took.start();
    if (!db.open()) {
        const QString detail = ErrorText(db.lastError());
        db = QSqlDatabase();
        Drop();
        if (location_.kind == Location::Kind::Sqlite) return Classify(QString(), detail, error);
        // The server's words are in its own language: whether it is there at all is asked plainly.
        // A server that let the connection time out is not asked again.
        // A connection taken and then left without a word ran into its time-out: the server (or
        // the network on the way) did not answer, which is not the same as not being there.
        int connectSeconds = kTimeoutSeconds;
        for (const auto& [key, value] : location_.options)
            if (key == QLatin1String("connect_timeout")) connectSeconds = std::max(2, value.toInt());
        if (took.elapsed() >= connectSeconds * 1000 - 500)
            return Said(Failure::NoAnswer, NoAnswerText(connectSeconds), detail, error);
        if (ServerAnswers()) return Said(Failure::Login, LoginText(detail), detail, error);
        // clang-format off
        return Said(Failure::Unreachable, GetText(QStringLiteral("Tavra"), QStringLiteral("W2545::cannot be reached (%%1)"), {detail}), detail, error);
        // clang-format on
    }
    QSqlQuery settings(db);
    if (location_.kind == Location::Kind::Sqlite) {
        settings.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
        return true;
    }
    const Watchdog::Watch watch(ServerConnection(), kDeadlineSeconds * 1000);
    // A table locked by another session, or a server that stops answering, costs a statement
    // at most this long; the caller then treats the archive as away.
    // The lock's time-out comes first, so that a lock is said as a lock.
    for (const QString& set : {QStringLiteral("SET lock_timeout = '%1s'").arg(kTimeoutSeconds),
                               QStringLiteral("SET statement_timeout = '%1s'").arg(kTimeoutSeconds + 1),
                               QStringLiteral("SET client_min_messages = warning")}) {
        if (!settings.exec(set)) {
            if (watch.Fired()) {
                Drop();
                return Said(Failure::NoAnswer, NoAnswerText(), {}, error);
            }
            Failed(settings, nullptr);
            const bool ok = Classify(LastCode(), settings.lastError().text(), error);
            Drop();
            return ok;
        }
    }
    // A statement that fails is logged by the server with its values: a whole document, in hex,
    // at every try. The values stay out of the log (servers before 13 know no such setting).
    settings.exec(QStringLiteral("SET log_parameter_max_length_on_error = 0"));
    return true;
}

// The version the archive's tables are at: 0 for an archive without tables, -1 when it cannot be
// read. Reads only.
int Archive::StoredVersion(QString* error) {
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    const QString exists = location_.kind == Location::Kind::Sqlite
                               ? QStringLiteral(
                                     "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND "
                                     "name = 'schema_version'")
                               : QStringLiteral(
                                     "SELECT COUNT(*) FROM pg_catalog.pg_tables WHERE tablename = "
                                     "'schema_version' AND schemaname = ANY (current_schemas(false))");
    if (!q.exec(exists) || !q.next()) return Failed(q, error), -1;
    if (q.value(0).toInt() == 0) return 0;
    if (!q.exec(QStringLiteral("SELECT COALESCE(MAX(version), 0) FROM schema_version")) || !q.next())
        return Failed(q, error), -1;
    return q.value(0).toInt();
}

bool Archive::OpenAt(int version, QString* error) {
    if (!Connect(error)) return false;
    int stored = -1;
    bool walWithoutTables = false;
    const auto read = [&](QString* e) {
        stored = StoredVersion(e);
        if (stored < 0) return false;
        if (location_.kind != Location::Kind::Sqlite) return true;
        // A quick look past the first page: what a save touches first is read once. SQLite says
        // so when a page is damaged; reading the whole file is for --check.
        QSqlQuery q(QSqlDatabase::database(connection_, false));
        if (stored > 0 && !(q.exec(QStringLiteral("SELECT COUNT(*), MAX(id) FROM documents")) && q.next()))
            return Failed(q, e);
        // Made as an archive (write-ahead log on) yet without its tables: a copy taken without its
        // -wal file, whose tables were still all in it.
        if (stored == 0) {
            if (!q.exec(QStringLiteral("PRAGMA journal_mode")) || !q.next()) return Failed(q, e);
            walWithoutTables =
                WalLeftAlone(location_.file,
                             q.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0);
        }
        return true;
    };
    if (!Run(error, read)) return false;
    if (walWithoutTables) {
        Drop();
        // clang-format off
        return Said(Failure::Damaged, DamagedText(GetText(QStringLiteral("Tavra"), QStringLiteral("W2547::it holds no tables although it was made as an archive: a copy without its -wal file?"))), {}, error);
        // clang-format on
    }
    if (stored >= version) {
        if (stored > kSchemaVersion) {
            Drop();
            // clang-format off
            return Said(Failure::NewerSchema, GetText(QStringLiteral("Tavra"), QStringLiteral("W2548::its tables are at schema %%1, made by a later version of tavra; this one knows schema %%2 only: install the later version on this bench"), {QString::number(stored), QString::number(kSchemaVersion)}), {}, error);
            // clang-format on
        }
        return true;
    }
    // Bringing many documents up to date takes longer than any one save: a deadline of its own.
    QString migrateError;
    if (Run(
            &migrateError, [&](QString* e) { return Migrate(version, e); }, kMigrateSeconds))
        return true;
    if (failure_ == Failure::NoAnswer || failure_ == Failure::Unreachable || failure_ == Failure::Damaged) {
        if (error) *error = migrateError;
        return false;
    }
    // Another opener may have done the work meanwhile.
    int now = -1;
    if (Run(nullptr, [&](QString* e) { return (now = StoredVersion(e)) >= 0; }) && now >= version)
        return true;
    const QString detail = detail_.isEmpty() ? migrateError : detail_;
    // clang-format off
    const QString text = stored == 0
        ? GetText(QStringLiteral("Tavra"), QStringLiteral("W2549::it has no archive tables yet, and this user cannot make them (%%1); the database's owner makes them once with `tavra history --init-schema`"), {detail})
        : GetText(QStringLiteral("Tavra"), QStringLiteral("W2550::it is at schema %%1 and needs %%2, which this user cannot do (%%3); the database's owner brings it up to date once with `tavra history --init-schema`"), {QString::number(stored), QString::number(version), detail});
    // clang-format on
    Drop();
    return Said(Failure::NoRight, text, detail, error);
}

bool Archive::Begin(QString* error) {
    // SQLite: take the write lock at once, so that two writers queue instead of failing half-way.
    if (location_.kind == Location::Kind::Sqlite) return Exec(QStringLiteral("BEGIN IMMEDIATE"), error);
    // On PostgreSQL the driver starts the transaction, while its end is sent as plain SQL, COMMIT
    // or ROLLBACK, for both engines.
    QSqlDatabase db = QSqlDatabase::database(connection_);
    if (!db.transaction()) {
        if (error) *error = db.lastError().text();
        return false;
    }
    return true;
}

bool Archive::Migrate(int target, QString* error) {
    QSqlDatabase db = QSqlDatabase::database(connection_);
    if (location_.kind == Location::Kind::Sqlite) {
        // Readers go on while one process writes. Set outside a transaction; a concurrent opener
        // may hold the file for a moment.
        for (int attempt = 0; attempt < 5; ++attempt) {
            QSqlQuery wal(db);
            if (wal.exec(QStringLiteral("PRAGMA journal_mode=WAL"))) break;
            QThread::msleep(50);
        }
    }
    const QString id = location_.kind == Location::Kind::Sqlite ? QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT")
                                                                : QStringLiteral("BIGSERIAL PRIMARY KEY");
    for (int step = 1; step <= target && step <= Steps().size(); ++step) {
        if (!Begin(error)) return false;
        // One opener at a time changes the schema; the others wait and find the work done.
        if (location_.kind == Location::Kind::Postgres &&
            !Exec(QStringLiteral("SELECT pg_advisory_xact_lock(7306520221)"), error)) {
            Rollback();
            return false;
        }
        if (!Exec(QStringLiteral("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)"),
                  error)) {
            Rollback();
            return false;
        }
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SELECT COALESCE(MAX(version), 0) FROM schema_version")) || !q.next()) {
            Failed(q, error);
            Rollback();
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
        if (ok && step == 3) ok = MigrateDocuments(error);
        if (ok && step == 4) ok = MigrateSaves(error);
        if (ok) {
            QSqlQuery v(db);
            ok = v.prepare(QStringLiteral("INSERT INTO schema_version (version) VALUES (?)")) ||
                 Failed(v, error);
            v.addBindValue(step);
            ok = ok && (v.exec() || Failed(v, error));
        }
        if (!ok) {
            Rollback();
            return false;
        }
        if (!Exec(QStringLiteral("COMMIT"), error)) return false;
    }
    return true;
}

// Step 3, inside its transaction. Documents are kept by their identity instead of their path; an
// entry made before gets one derived from its path, so it stays the one entry of that file. The
// copy becomes the file's bytes; "created" gets a sortable UTC key; search text is case-folded;
// pump identities lose surrounding spaces; alarm pressures are converted to mmHg by the unit in
// the stored copy.
bool Archive::MigrateDocuments(QString* error) {
    QSqlDatabase db = QSqlDatabase::database(connection_);
    QStringList statements;
    if (location_.kind == Location::Kind::Sqlite) {
        // SQLite cannot drop a constraint: the table is made again, ids and rows kept.
        statements = {
            "CREATE TABLE documents_v3 (id INTEGER PRIMARY KEY AUTOINCREMENT, uuid TEXT, path TEXT NOT NULL, "
            "title TEXT, technician TEXT, created TEXT, created_at TEXT, saved TEXT NOT NULL, sha256 TEXT "
            "NOT NULL, "
            "xml BLOB NOT NULL, pump_manufacturer TEXT, pump_model TEXT, pump_serial TEXT, pump_asset TEXT, "
            "folded TEXT)",
            "INSERT INTO documents_v3 (id, path, title, technician, created, saved, sha256, xml, "
            "pump_manufacturer, "
            "pump_model, pump_serial, pump_asset) SELECT id, path, title, technician, created, saved, "
            "sha256, "
            "CAST(xml AS BLOB), pump_manufacturer, pump_model, pump_serial, pump_asset FROM documents",
            "DROP TABLE documents",
            "ALTER TABLE documents_v3 RENAME TO documents",
            "CREATE INDEX documents_serial ON documents (pump_serial)",
            "CREATE INDEX documents_asset ON documents (pump_asset)",
        };
    } else {
        statements = {
            "ALTER TABLE documents ADD COLUMN uuid TEXT",
            "ALTER TABLE documents ADD COLUMN created_at TEXT",
            "ALTER TABLE documents ADD COLUMN folded TEXT",
            "ALTER TABLE documents DROP CONSTRAINT IF EXISTS documents_path_key",
            // The text's bytes as the database holds them: a database in another encoding than
            // UTF-8 holds the document's own bytes, which its checksum is of.
            "ALTER TABLE documents ALTER COLUMN xml TYPE BYTEA USING convert_to(xml, "
            "pg_catalog.getdatabaseencoding())",
        };
    }
    for (const QString& statement : statements)
        if (!Exec(statement, error)) return false;

    QSqlQuery rows(db);
    rows.setForwardOnly(true);
    if (!rows.exec(QStringLiteral(
            "SELECT id, path, created, pump_model, pump_serial, pump_asset, technician FROM documents")))
        return Failed(rows, error);
    struct Row {
        qint64 id;
        QVariantList values;
    };
    QList<Row> updates;
    while (rows.next()) {
        const QString serial = rows.value(4).toString().trimmed(), asset = rows.value(5).toString().trimmed();
        updates << Row{
            rows.value(0).toLongLong(),
            {DocumentRecord::PathUuid(rows.value(1).toString()), CreatedKey(rows.value(2).toString()),
             Folded(serial, asset, rows.value(3).toString(), rows.value(6).toString()),
             rows.value(4).isNull() ? QVariant(rows.value(4)) : QVariant(serial),
             rows.value(5).isNull() ? QVariant(rows.value(5)) : QVariant(asset)}};
    }
    rows.finish();
    for (const Row& row : updates) {
        QSqlQuery u(db);
        if (!u.prepare(
                QStringLiteral("UPDATE documents SET uuid = ?, created_at = ?, folded = ?, pump_serial = ?, "
                               "pump_asset = ? WHERE id = ?")))
            return Failed(u, error);
        for (const QVariant& v : row.values)
            u.addBindValue(v);
        u.addBindValue(row.id);
        if (!u.exec()) return Failed(u, error);
    }

    QSqlQuery pressures(db);
    pressures.setForwardOnly(true);
    if (!pressures.exec(
            QStringLiteral("SELECT t.id, t.position, t.mean_alarm_pressure, t.document_id FROM tests t "
                           "WHERE t.mean_alarm_pressure IS NOT NULL ORDER BY t.document_id")))
        return Failed(pressures, error);
    QList<std::tuple<qint64, int, double, qint64>> alarms;
    while (pressures.next())
        alarms.append({pressures.value(0).toLongLong(), pressures.value(1).toInt(),
                       pressures.value(2).toDouble(), pressures.value(3).toLongLong()});
    pressures.finish();
    qint64 document = -1;
    QHash<int, QString> units;
    for (const auto& [test, position, value, documentId] : alarms) {
        if (documentId != document) {
            document = documentId;
            QSqlQuery x(db);
            if (!x.prepare(QStringLiteral("SELECT xml FROM documents WHERE id = ?"))) return Failed(x, error);
            x.addBindValue(documentId);
            units =
                x.exec() && x.next() ? AlarmPressureUnits(x.value(0).toByteArray()) : QHash<int, QString>();
        }
        const QString unit = units.value(position);
        if (unit.isEmpty() || unit.compare(QLatin1String("mmHg"), Qt::CaseInsensitive) == 0) continue;
        QSqlQuery u(db);
        if (!u.prepare(QStringLiteral("UPDATE tests SET mean_alarm_pressure = ? WHERE id = ?")))
            return Failed(u, error);
        u.addBindValue(Bound(InMmHg(value, unit)));
        u.addBindValue(test);
        if (!u.exec()) return Failed(u, error);
    }

    statements = {"CREATE UNIQUE INDEX documents_uuid ON documents (uuid)",
                  "CREATE INDEX documents_created ON documents (created_at)"};
    if (location_.kind == Location::Kind::Postgres)
        statements << QStringLiteral("ALTER TABLE documents ALTER COLUMN uuid SET NOT NULL");
    for (const QString& statement : statements)
        if (!Exec(statement, error)) return false;
    return true;
}

// Step 4, inside its transaction. Times of saves get their offset: those written without one are
// the local time of the bench that wrote them, which is taken to be this one's zone.
bool Archive::MigrateSaves(QString* error) {
    QSqlDatabase db = QSqlDatabase::database(connection_);
    QSqlQuery rows(db);
    rows.setForwardOnly(true);
    if (!rows.exec(QStringLiteral("SELECT id, saved FROM documents"))) return Failed(rows, error);
    QList<std::pair<qint64, QString>> updates;
    while (rows.next()) {
        const QString saved = rows.value(1).toString();
        const QString utc = SavedUtc(saved);
        if (utc != saved) updates.append({rows.value(0).toLongLong(), utc});
    }
    rows.finish();
    for (const auto& [id, utc] : updates) {
        QSqlQuery u(db);
        if (!u.prepare(QStringLiteral("UPDATE documents SET saved = ? WHERE id = ?"))) return Failed(u, error);
        u.addBindValue(utc);
        u.addBindValue(id);
        if (!u.exec()) return Failed(u, error);
    }
    return KeepSavedBytes(error);
}

// Older versions kept a copy as text, and an earlier step of this one turned that text into UTF-8:
// a document in windows-1252 then no longer matched its checksum. Its bytes are found again, by
// the checksum, in the text written in the encoding the document declares, or in the file at its
// path when that is still the file saved. Bytes that match their checksum are never touched; a
// copy none of these restores stays as it is (and is said to be damaged when read).
bool Archive::KeepSavedBytes(QString* error) {
    QSqlDatabase db = QSqlDatabase::database(connection_);
    QSqlQuery rows(db);
    rows.setForwardOnly(true);
    // A server compares the checksums itself; a file's are compared here, one copy at a time.
    const bool server = location_.kind == Location::Kind::Postgres;
    if (!rows.exec(server ? QStringLiteral("SELECT id, xml, sha256, path FROM documents WHERE "
                                           "encode(sha256(xml), 'hex') <> sha256")
                          : QStringLiteral("SELECT id, xml, sha256, path FROM documents")))
        return Failed(rows, error);
    QList<std::pair<qint64, QByteArray>> restored;
    while (rows.next()) {
        const QByteArray stored = rows.value(1).toByteArray();
        const QString sha = rows.value(2).toString();
        if (Sha256(stored) == sha) continue;
        QList<QByteArray> candidates;
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        const QString text = utf8.decode(stored);
        if (!utf8.hasError()) {
            static const QRegularExpression declaration(
                QStringLiteral(R"re(^\s*<\?xml[^>]*encoding\s*=\s*["']([^"']+)["'])re"));
            const auto m = declaration.match(text.left(200));
            if (m.hasMatch()) {
                QStringEncoder declared(m.captured(1).trimmed().toLatin1().constData(),
                                        QStringConverter::Flag::Stateless);
                if (declared.isValid()) {
                    const QByteArray bytes = declared.encode(text);
                    if (!declared.hasError()) candidates << bytes;
                }
            }
            QStringEncoder latin1(QStringConverter::Latin1, QStringConverter::Flag::Stateless);
            const QByteArray bytes = latin1.encode(text);
            if (!latin1.hasError()) candidates << bytes;
        }
        const FileCheck file = ReadDocumentFile(rows.value(3).toString());
        if (file.state == FileCheck::State::Same) candidates << file.bytes;
        for (const QByteArray& bytes : candidates) {
            if (Sha256(bytes) != sha) continue;
            restored.append({rows.value(0).toLongLong(), bytes});
            break;
        }
    }
    rows.finish();
    for (const auto& [id, bytes] : restored) {
        QSqlQuery u(db);
        if (!u.prepare(QStringLiteral("UPDATE documents SET xml = ? WHERE id = ?"))) return Failed(u, error);
        u.addBindValue(bytes);
        u.addBindValue(id);
        if (!u.exec()) return Failed(u, error);
    }
    return true;
}

int Archive::SchemaVersion() const {
    const Watchdog::Watch watch(ServerConnection(), kDeadlineSeconds * 1000);
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    return q.exec(QStringLiteral("SELECT COALESCE(MAX(version), 0) FROM schema_version")) && q.next()
               ? q.value(0).toInt()
               : 0;
}

int Archive::DocumentCount() const {
    const Watchdog::Watch watch(ServerConnection(), kDeadlineSeconds * 1000);
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    return q.exec(QStringLiteral("SELECT COUNT(*) FROM documents")) && q.next() ? q.value(0).toInt() : 0;
}

// The database driver sends a prepared statement's values inside its text, and a server logs the
// text of a statement that fails: a whole document, in hex, at every try. On a server the
// document's bytes go apart, as a parameter of their own, which the server keeps out of its log.
// On a server the document is one statement with its values as parameters of their own: the
// database driver would write them into the statement's text, and a statement that fails is
// written into the server's log with its text, the whole document in it.
bool Archive::InsertDocument(const QVariantList& values, qint64* id, QString* error) {
    PGconn* connection = ServerConnection();
    if (!connection) return Said(Failure::Unreachable, QStringLiteral("no connection"), {}, error);
    static constexpr int kXml = 8;  // the file's bytes, sent as they are
    QList<QByteArray> texts;
    QList<const char*> pointers;
    QList<int> lengths, formats;
    for (qsizetype i = 0; i < values.size(); ++i) {
        const QVariant& v = values.at(i);
        texts << (i == kXml ? v.toByteArray() : v.toString().toUtf8());
        pointers << (v.isNull() ? nullptr : texts.last().constData());
        lengths << static_cast<int>(texts.last().size());
        formats << (i == kXml ? 1 : 0);
    }
    PGresult* result = PQexecParams(
        connection,
        "INSERT INTO documents (uuid, path, title, technician, created, created_at, saved, sha256, xml, "
        "pump_manufacturer, pump_model, pump_serial, pump_asset, folded, bench) VALUES ($1, $2, $3, $4, $5, "
        "$6, $7, $8, $9, $10, $11, $12, $13, $14, $15) RETURNING id",
        static_cast<int>(values.size()), nullptr, pointers.constData(), lengths.constData(),
        formats.constData(), 0);
    const bool ok = PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1;
    if (ok) {
        *id = QByteArray(PQgetvalue(result, 0, 0)).toLongLong();
    } else {
        LastCode() = QString::fromLatin1(PQresultErrorField(result, PG_DIAG_SQLSTATE));
        if (error) *error = OneLine(QString::fromUtf8(PQresultErrorMessage(result)));
    }
    PQclear(result);
    return ok;
}

bool Archive::Record(const DocumentRecord& record, QString* error) {
    return Run(error, [&](QString* e) { return RecordOnce(record, e); });
}

bool Archive::RecordOnce(const DocumentRecord& record, QString* error) {
    QSqlDatabase db = QSqlDatabase::database(connection_);
    DocumentRecord r = record;
    r.uuid = r.uuid.trimmed();
    if (r.uuid.isEmpty()) r.uuid = DocumentRecord::PathUuid(r.path);
    for (QString* identity : {&r.manufacturer, &r.model, &r.serial, &r.asset})
        *identity = identity->trimmed();
    if (r.sha256.isEmpty()) r.sha256 = Sha256(r.xml);
    if (r.sha256 != Sha256(r.xml)) {
        if (error) *error = QStringLiteral("%1: the record's copy does not match its checksum").arg(r.path);
        return false;
    }
    r.saved = SavedUtc(r.saved);
    // A writer on another bench may record the same document at the same moment: the loser tries
    // again. Anything else (a lock held too long, a server away) is for the caller.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (attempt > 0) QThread::msleep(static_cast<unsigned long>(50 * attempt));
        if (!Begin(error)) return false;
        bool collided = false;
        const auto fail = [&](const QSqlQuery& q) {
            Failed(q, error);
            collided = Collided(q);
            Rollback();
            return false;
        };
        const auto run = [&]() -> bool {
            // On a server, writers of one document wait for each other here instead of colliding
            // on its entry; the lock ends with the transaction.
            if (location_.kind == Location::Kind::Postgres) {
                QSqlQuery lock(db);
                if (!lock.prepare(QStringLiteral("SELECT pg_advisory_xact_lock(hashtext(?))")))
                    return fail(lock);
                lock.addBindValue(r.uuid);
                if (!lock.exec()) return fail(lock);
                lock.finish();
            }
            // The save that arrives is the document's latest: the archive's order, never the
            // benches' clocks, which differ between benches and go back in autumn.
            QSqlQuery old(db);
            if (!old.prepare(QStringLiteral("SELECT id FROM documents WHERE uuid = ?"))) return fail(old);
            old.addBindValue(r.uuid);
            if (!old.exec()) return fail(old);
            QList<qint64> ids;
            while (old.next())
                ids << old.value(0).toLongLong();
            old.finish();
            for (qint64 id : ids) {
                for (const char* table : {"tests", "analysers"}) {
                    QSqlQuery del(db);
                    if (!del.prepare(
                            QStringLiteral("DELETE FROM %1 WHERE document_id = ?").arg(QLatin1String(table))))
                        return fail(del);
                    del.addBindValue(id);
                    if (!del.exec()) return fail(del);
                }
                QSqlQuery del(db);
                if (!del.prepare(QStringLiteral("DELETE FROM documents WHERE id = ?"))) return fail(del);
                del.addBindValue(id);
                if (!del.exec()) return fail(del);
            }
            const QVariantList values{r.uuid,          r.path,
                                      Text(r.title),   Text(r.technician),
                                      Text(r.created), CreatedKey(r.created),
                                      r.saved,         r.sha256,
                                      r.xml,           Text(r.manufacturer),
                                      Text(r.model),   Text(r.serial),
                                      Text(r.asset),   Folded(r.serial, r.asset, r.model, r.technician),
                                      Text(r.bench)};
            qint64 id = 0;
            if (location_.kind == Location::Kind::Postgres) {
                if (!InsertDocument(values, &id, error)) {
                    collided = LastCode() == QLatin1String("23505");
                    Rollback();
                    return false;
                }
            } else {
                QSqlQuery doc(db);
                if (!doc.prepare(QStringLiteral(
                        "INSERT INTO documents (uuid, path, title, technician, created, created_at, saved, "
                        "sha256, xml, pump_manufacturer, pump_model, pump_serial, pump_asset, folded, bench) "
                        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id")))
                    return fail(doc);
                for (const QVariant& v : values)
                    doc.addBindValue(v);
                if (!doc.exec() || !doc.next()) return fail(doc);
                id = doc.value(0).toLongLong();
                doc.finish();
            }
            for (const AnalyserRow& a : r.analysers) {
                QSqlQuery q(db);
                if (!q.prepare(QStringLiteral("INSERT INTO analysers (document_id, number, model, serial, "
                                              "firmware) VALUES (?, ?, ?, ?, ?)")))
                    return fail(q);
                for (const QVariant& v : QVariantList{id, a.number, a.model, a.serial, a.firmware})
                    q.addBindValue(v);
                if (!q.exec()) return fail(q);
            }
            for (const TestRow& t : r.tests) {
                QSqlQuery q(db);
                if (!q.prepare(QStringLiteral(
                        "INSERT INTO tests (document_id, position, kind, name, standard, status, mean_flow, "
                        "overall_error, min_flow, max_flow, performed_tests, mean_alarm_pressure, "
                        "alarm_time, bolus, "
                        "error_lower, error_upper) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")))
                    return fail(q);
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
        if (!collided) return false;
    }
    return false;
}

QList<HistoryEntry> Archive::Entries(const QString& where, const QVariantList& values, int limit, QString* error) {
    QSqlDatabase db = QSqlDatabase::database(connection_);
    QList<HistoryEntry> entries;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // Newest first by the time each document was made; one that states no time goes last.
    const bool prepared = q.prepare(
        QStringLiteral(
            "SELECT id, uuid, path, title, technician, created, saved, pump_manufacturer, pump_model, "
            "pump_serial, pump_asset, sha256, bench FROM documents WHERE %1 ORDER BY "
            "COALESCE(created_at, '') DESC, id DESC LIMIT %2")
            .arg(where)
            .arg(limit));
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!prepared || !q.exec()) {
        Failed(q, error);
        return entries;
    }
    QHash<qint64, qsizetype> at;
    QStringList ids;
    while (q.next()) {
        HistoryEntry e;
        e.id = q.value(0).toLongLong();
        e.uuid = q.value(1).toString();
        e.path = q.value(2).toString();
        e.title = q.value(3).toString();
        e.technician = q.value(4).toString();
        e.created = q.value(5).toString();
        e.createdAt = CreatedTime(e.created);
        e.saved = q.value(6).toString();
        e.manufacturer = q.value(7).toString();
        e.model = q.value(8).toString();
        e.serial = q.value(9).toString();
        e.asset = q.value(10).toString();
        e.sha256 = q.value(11).toString();
        e.bench = q.value(12).toString();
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
    } else {
        Failed(t, error);
    }
    QSqlQuery a(db);
    a.setForwardOnly(true);
    if (a.exec(QStringLiteral("SELECT document_id, number, model, serial, firmware FROM analysers WHERE document_id "
                              "IN (%1) ORDER BY document_id, number")
                   .arg(in))) {
        while (a.next())
            entries[at.value(a.value(0).toLongLong())].analysers
                << AnalyserRow{a.value(1).toInt(), a.value(2).toString(), a.value(3).toString(), a.value(4).toString()};
    } else {
        Failed(a, error);
    }
    return entries;
}

QList<HistoryEntry> Archive::History(const QString& serialOrAsset, QString* error) {
    const QString pump = serialOrAsset.trimmed();
    QList<HistoryEntry> found;
    Run(error, [&](QString* e) {
        found = Entries(QStringLiteral("pump_serial = ? OR pump_asset = ?"), {pump, pump}, 100000, e);
        return e->isEmpty();
    });
    return found;
}

QList<HistoryEntry> Archive::Search(const QString& text, int limit, QString* error) {
    QList<HistoryEntry> found;
    Run(error, [&](QString* e) {
        found = Entries(QStringLiteral("folded LIKE ? ESCAPE '\\'"), {Like(text.trimmed())},
                        std::max(1, limit), e);
        return e->isEmpty();
    });
    return found;
}

int Archive::SearchCount(const QString& text, QString* error) {
    int count = -1;
    Run(error, [&](QString* e) {
        QSqlQuery q(QSqlDatabase::database(connection_, false));
        if (!q.prepare(QStringLiteral("SELECT COUNT(*) FROM documents WHERE folded LIKE ? ESCAPE '\\'")))
            return Failed(q, e);
        q.addBindValue(Like(text.trimmed()));
        if (!q.exec() || !q.next()) return Failed(q, e);
        count = q.value(0).toInt();
        return true;
    });
    return count;
}

std::optional<HistoryEntry> Archive::Entry(const QString& uuid, QString* error) {
    QList<HistoryEntry> entries;
    Run(error, [&](QString* e) {
        entries = Entries(QStringLiteral("uuid = ?"), {uuid.trimmed()}, 1, e);
        return e->isEmpty();
    });
    if (entries.isEmpty()) return std::nullopt;
    return entries.first();
}

QByteArray Archive::DocumentXml(qint64 id, QString* error) {
    QByteArray xml;
    Run(error, [&](QString* e) {
        xml = StoredXml(id, e);
        return e->isEmpty();
    });
    return xml;
}

QString Archive::DamageMark() const {
    return location_.file + QStringLiteral(".damaged");
}

void Archive::MarkDamaged(const QString& what) const {
    if (location_.kind != Location::Kind::Sqlite) return;
    QString ignored;
    WriteWhole(DamageMark(), what.toUtf8() + '\n', &ignored, FileAccess::Private);
}

bool Archive::Check(QString* found, QString* error) {
    if (found) found->clear();
    checking_ = true;
    if (location_.kind != Location::Kind::Sqlite)
        return Said(
            Failure::Other,
            QStringLiteral("a server checks its own tables; its administrator runs the server's checks"), {},
            error);
    const bool ok = Run(
        error,
        [&](QString* e) {
            QSqlQuery q(QSqlDatabase::database(connection_, false));
            q.setForwardOnly(true);
            if (!q.exec(QStringLiteral("PRAGMA integrity_check(100)"))) return Failed(q, e);
            QStringList faults;
            while (q.next())
                if (q.value(0).toString() != QLatin1String("ok")) faults << q.value(0).toString();
            if (found) *found = faults.join(QLatin1Char('\n'));
            if (faults.isEmpty()) {
                QFile::remove(DamageMark());
            } else {
                MarkDamaged(OneLine(faults.first()));
            }
            return true;
        },
        kMigrateSeconds);
    checking_ = false;
    return ok;
}

bool Archive::ServerAnswers() const {
    QList<QByteArray> keys = {"host", "port", "dbname", "connect_timeout"},
                      values = {location_.host.toUtf8(), QByteArray::number(location_.port),
                                location_.database.toUtf8(), QByteArray::number(kTimeoutSeconds)};
    if (!location_.user.isEmpty()) {
        keys << "user";
        values << location_.user.toUtf8();
    }
    for (const auto& [key, value] : location_.options) {
        if (key == QLatin1String("connect_timeout")) continue;
        keys << key.toUtf8();
        values << value.toUtf8();
    }
    std::vector<const char*> k, v;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        k.push_back(keys.at(i).constData());
        v.push_back(values.at(i).constData());
    }
    k.push_back(nullptr);
    v.push_back(nullptr);
    return PQpingParams(k.data(), v.data(), 0) == PQPING_OK;
}

QByteArray Archive::StoredXml(qint64 id, QString* error) {
    QSqlQuery q(QSqlDatabase::database(connection_));
    const bool prepared = q.prepare(QStringLiteral("SELECT xml, sha256, path FROM documents WHERE id = ?"));
    q.addBindValue(id);
    if (!prepared || !q.exec()) {
        Failed(q, error);
        return {};
    }
    if (!q.next()) {
        if (error) *error = QStringLiteral("the archive holds no document %1").arg(id);
        return {};
    }
    const QByteArray xml = q.value(0).toByteArray();
    if (Sha256(xml) != q.value(1).toString()) {
        if (error)
            *error = QStringLiteral(
                         "the archive's copy of %1 is damaged: it is not the file that was saved (its "
                         "checksum differs)")
                         .arg(q.value(2).toString());
        return {};
    }
    return xml;
}

FileCheck ReadDocumentFile(const QString& path) {
    FileCheck check;
    if (path.isEmpty()) return check;
    // Not blocking: a pipe is never waited on, only found to be one.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        check.state =
            errno == ENOENT || errno == ENOTDIR ? FileCheck::State::Gone : FileCheck::State::Unreadable;
        check.detail = QString::fromLocal8Bit(std::strerror(errno));
        return check;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        check.state = FileCheck::State::NotRegular;
        ::close(fd);
        return check;
    }
    if (info.st_size > Archive::kMaxDocumentBytes) {
        check.state = FileCheck::State::TooLarge;
        ::close(fd);
        return check;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        check.state = FileCheck::State::Unreadable;
        check.detail = file.errorString();
        ::close(fd);
        return check;
    }
    // It may grow while it is read: never beyond the bound.
    check.bytes = file.read(Archive::kMaxDocumentBytes + 1);
    if (check.bytes.size() > Archive::kMaxDocumentBytes) {
        check.bytes.clear();
        check.state = FileCheck::State::TooLarge;
        return check;
    }
    if (file.error() != QFileDevice::NoError) {
        check.bytes.clear();
        check.state = FileCheck::State::Unreadable;
        check.detail = file.errorString();
        return check;
    }
    check.state = FileCheck::State::Same;
    return check;
}

QString IdentityIn(const QByteArray& xml) {
    QXmlStreamReader r(xml);
    while (!r.atEnd()) {
        if (r.readNext() != QXmlStreamReader::StartElement) continue;
        const QUuid id = QUuid::fromString(r.attributes().value(QLatin1String("UUID")).trimmed());
        return id.isNull() ? QString() : id.toString(QUuid::WithoutBraces);
    }
    return {};
}

FileCheck CheckFile(const HistoryEntry& entry) {
    FileCheck check = ReadDocumentFile(entry.path);
    if (!check.Same()) return check;
    if (Sha256(check.bytes) == entry.sha256) return check;
    // Not the file that was saved: another document now, or this one changed since.
    check.identity = IdentityIn(check.bytes);
    const QString held = check.identity.isEmpty() ? DocumentRecord::PathUuid(entry.path) : check.identity;
    check.state = held == entry.uuid ? FileCheck::State::Changed : FileCheck::State::Other;
    check.bytes.clear();
    return check;
}

bool OtherPump(const DeviceUnderTest& a, const DeviceUnderTest& b) {
    const auto differs = [](const QString& x, const QString& y) {
        return !x.trimmed().isEmpty() && !y.trimmed().isEmpty() && x.trimmed() != y.trimmed();
    };
    return differs(a.serialNo, b.serialNo) || differs(a.assetNo, b.assetNo);
}

std::optional<DeviceUnderTest> WaitingPumpOf(const QString& uuid) {
    // A record still waiting is newer than the archive's entry: the newest waiting one first.
    const QDir queue(Recorder::QueueFolder());
    const QStringList waiting =
        queue.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name | QDir::Reversed);
    for (const QString& name : waiting) {
        QFile in(queue.filePath(name));
        if (in.size() > 2 * Archive::kMaxDocumentBytes || !in.open(QIODevice::ReadOnly)) continue;
        const auto record = DocumentRecord::FromJson(QJsonDocument::fromJson(in.readAll()).object());
        if (!record || record->uuid != uuid.trimmed()) continue;
        return DeviceUnderTest{{}, {}, record->serial, record->asset};
    }
    return std::nullopt;
}

std::optional<DeviceUnderTest> ArchivedPumpOf(Archive& archive, const QString& uuid, QString* error) {
    const auto entry = archive.Entry(uuid, error);
    if (!entry) return std::nullopt;
    return DeviceUnderTest{{}, {}, entry->serial, entry->asset};
}

QString TakeOwnIdentity(HostDocument& document, const std::optional<DeviceUnderTest>& archived) {
    const QString uuid = document.identity.trimmed();
    if (uuid.isEmpty() ||
        (document.device.serialNo.trimmed().isEmpty() && document.device.assetNo.trimmed().isEmpty()))
        return {};
    std::optional<DeviceUnderTest> held = WaitingPumpOf(uuid);
    if (!held) held = archived;
    if (!held || !OtherPump(*held, document.device)) return {};
    document.identity = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return uuid;
}

QString TakeOwnIdentity(HostDocument& document) {
    const QString uuid = document.identity.trimmed();
    std::optional<DeviceUnderTest> archived;
    if (!uuid.isEmpty() && !WaitingPumpOf(uuid)) {
        const auto location = Location::Configured(nullptr);
        if (location && location->kind != Location::Kind::Off) {
            Archive archive(*location);
            if (archive.Open(nullptr)) archived = ArchivedPumpOf(archive, uuid, nullptr);
        }
    }
    return TakeOwnIdentity(document, archived);
}

}  // namespace tavra::archive
