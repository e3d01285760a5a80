// The archive of saved documents, the same table of tests against both engines: an SQLite file, and
// a PostgreSQL server when the test run has one (TAVRA_TEST_POSTGRES, set by scripts/test).
#include "SilentServer.h"
#include "Archive.h"
#include "DriverTestSupport.h"
#include "HostFixture.h"

#include "tavra/HostDocument.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringDecoder>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QUuid>

#include <cmath>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tavra::archive;

namespace {

QString Sha(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

int Mode(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? static_cast<int>(info.st_mode & 0777)
                                                                   : -1;
}

QStringList Queued() {
    return QDir(Recorder::QueueFolder()).entryList({"*.json"}, QDir::Files);
}

// A fresh database per test: a file, or a database of its own on the test server.
class ArchiveEngine : public HostFixture, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        qunsetenv("TAVRA_ARCHIVE");
        if (Postgres()) {
            const QString server = qEnvironmentVariable("TAVRA_TEST_POSTGRES");
            if (server.isEmpty()) GTEST_SKIP() << "no PostgreSQL server for this run (TAVRA_TEST_POSTGRES)";
            auto admin = Location::Parse(server, nullptr);
            ASSERT_TRUE(admin);
            adminLocation = *admin;
            location = NewDatabase();
        } else {
            location.kind = Location::Kind::Sqlite;
            location.file = home.filePath(QStringLiteral("archive.sqlite"));
        }
        qputenv("TAVRA_ARCHIVE", location.Describe().toUtf8());
    }
    void TearDown() override {
        // Whatever the archive's thread still does belongs to this test.
        Recorder::Finish(8000);
        qunsetenv("TAVRA_ARCHIVE");
        for (const QString& sql : cleanup)
            Admin(adminLocation, sql, false);
        HostFixture::TearDown();
    }
    static bool Postgres() { return QLatin1String(GetParam()) == QLatin1String("postgres"); }

    // Another empty archive: a database on the test server, or a file.
    Location NewDatabase() {
        if (!Postgres()) {
            Location l;
            l.file =
                home.filePath(QStringLiteral("a-%1.sqlite").arg(QUuid::createUuid().toString(QUuid::Id128)));
            return l;
        }
        const QString name = QStringLiteral("t_%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(16));
        EXPECT_TRUE(Admin(adminLocation, QStringLiteral("CREATE DATABASE %1").arg(name)));
        cleanup.prepend(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
        Location l = adminLocation;
        l.database = name;
        return l;
    }

    // Statements as the server's owner (names made by the test, never typed in).
    static bool Admin(const Location& server, const QString& sql, bool expect = true) {
        return Admin(server, QStringList{sql}, expect);
    }
    static bool Admin(const Location& server, const QStringList& statements, bool expect = true) {
        bool ok = true;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("admin"));
            db.setHostName(server.host);
            db.setPort(server.port);
            db.setUserName(server.user);
            db.setDatabaseName(server.database);
            ok = db.open();
            for (const QString& sql : statements) {
                if (!ok) break;
                ok = db.exec(sql).lastError().type() == QSqlError::NoError;
            }
            if (!ok && expect) ADD_FAILURE() << db.lastError().text().toStdString();
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("admin"));
        return ok;
    }

    // A connection of the test's own to the archive, past the program.
    QSqlDatabase Direct(const QString& name, const Location& where) {
        QSqlDatabase db = QSqlDatabase::addDatabase(Postgres() ? "QPSQL" : "QSQLITE", name);
        if (Postgres()) {
            db.setHostName(where.host);
            db.setPort(where.port);
            db.setUserName(where.user);
            db.setDatabaseName(where.database);
        } else {
            db.setDatabaseName(where.file);
        }
        EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
        return db;
    }

    static DocumentRecord Saved(const QString& path, const QString& created, const QString& serial, double error,
                                int status = 1) {
        DocumentRecord r;
        r.path = path;
        r.title = QStringLiteral("Annual check");
        r.technician = QStringLiteral("A. Keller");
        r.created = created;
        r.saved = created;
        r.xml = "<TavraDocument Version=\"1\"/>";
        r.manufacturer = QStringLiteral("Medifuse");
        r.model = QStringLiteral("SP-300");
        r.serial = serial;
        r.asset = QStringLiteral("INV-") + serial;
        r.analysers << AnalyserRow{1, QStringLiteral("mirel"), QStringLiteral("M2-1"), QStringLiteral("2.14")};
        TestRow flow;
        flow.position = 1;
        flow.kind = 100;
        flow.name = QStringLiteral("Volumetric / flow test");
        flow.standard = QStringLiteral("Default");
        flow.status = status;
        flow.meanFlow = 100 + error;
        flow.overallError = error;
        flow.errorLower = -5;
        flow.errorUpper = 5;
        TestRow occl;
        occl.position = 2;
        occl.kind = 200;
        occl.name = QStringLiteral("Occlusion test");
        occl.status = -1;
        r.tests << flow << occl;
        return r;
    }

    Location location, adminLocation;
    QStringList cleanup;
};

TEST_P(ArchiveEngine, AFreshArchiveTakesSavesAndGivesAPumpsHistoryNewestFirst) {
    Archive archive(location);
    QString error;
    ASSERT_TRUE(archive.Open(&error)) << error.toStdString();
    EXPECT_EQ(archive.SchemaVersion(), Archive::kSchemaVersion);
    ASSERT_TRUE(archive.Record(Saved("/docs/2023.xml", "2023-03-01T10:00:00", "SN-1", -1.5), &error))
        << error.toStdString();
    ASSERT_TRUE(archive.Record(Saved("/docs/2025.xml", "2025-03-01T10:00:00", "SN-1", 0.5), &error));
    ASSERT_TRUE(archive.Record(Saved("/docs/2024.xml", "2024-03-01T10:00:00", "SN-1", 2.5, 2), &error));
    ASSERT_TRUE(archive.Record(Saved("/docs/other.xml", "2024-05-01T10:00:00", "SN-2", 0), &error));

    const auto history = archive.History(QStringLiteral("SN-1"));
    ASSERT_EQ(history.size(), 3);
    EXPECT_EQ(history[0].path, QStringLiteral("/docs/2025.xml"));
    EXPECT_EQ(history[2].path, QStringLiteral("/docs/2023.xml"));
    ASSERT_EQ(history[1].tests.size(), 2);
    EXPECT_EQ(history[1].tests[0].status, 2);
    EXPECT_DOUBLE_EQ(*history[1].tests[0].overallError, 2.5);
    EXPECT_DOUBLE_EQ(*history[1].tests[0].errorUpper, 5);
    EXPECT_FALSE(history[1].tests[1].meanFlow);  // the occlusion test has no flow figures
    EXPECT_EQ(history[1].tests[1].status, -1);
    ASSERT_EQ(history[0].analysers.size(), 1);
    EXPECT_EQ(history[0].analysers[0].serial, QStringLiteral("M2-1"));
    // By asset number too.
    EXPECT_EQ(archive.History(QStringLiteral("INV-SN-2")).size(), 1);

    // Searching by a part of serial, model or technician; what is typed is only ever a value.
    EXPECT_EQ(archive.Search(QStringLiteral("sn-")).size(), 4);
    EXPECT_EQ(archive.Search(QStringLiteral("keller")).size(), 4);
    EXPECT_EQ(archive.Search(QStringLiteral("%")).size(), 0);
    EXPECT_EQ(archive.Search(QStringLiteral("' OR 1=1 --")).size(), 0);
    EXPECT_EQ(archive.History(QStringLiteral("' OR '1'='1")).size(), 0);
    EXPECT_EQ(archive.DocumentXml(history[0].id), QByteArray("<TavraDocument Version=\"1\"/>"));
}

// Two benches save two pumps' documents under one file name on a shared drive: each keeps its
// history. The same document saved again, wherever, is one entry: the save that arrived last.
TEST_P(ArchiveEngine, EntriesAreKeptPerDocumentNotPerPath) {
    Archive archive(location);
    QString error;
    ASSERT_TRUE(archive.Open(&error)) << error.toStdString();
    DocumentRecord pumpA = Saved("/share/check.xml", "2025-01-10T09:00:00", "PUMP-A", 0.5);
    pumpA.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    pumpA.saved = QStringLiteral("2025-01-10T09:30:00.000");
    DocumentRecord pumpB = Saved("/share/check.xml", "2025-01-11T09:00:00", "PUMP-B", 1.5);
    pumpB.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    ASSERT_TRUE(archive.Record(pumpA, &error)) << error.toStdString();
    ASSERT_TRUE(archive.Record(pumpB, &error)) << error.toStdString();
    EXPECT_EQ(archive.History(QStringLiteral("PUMP-A")).size(), 1);
    EXPECT_EQ(archive.History(QStringLiteral("PUMP-B")).size(), 1);

    // Pump A's document saved again under another name, with a new figure: still one entry.
    DocumentRecord again = pumpA;
    again.path = QStringLiteral("/share/pump-a.xml");
    again.saved = QStringLiteral("2025-01-10T10:00:00.000");
    again.tests[0].overallError = -0.25;
    ASSERT_TRUE(archive.Record(again, &error)) << error.toStdString();
    const auto a = archive.History(QStringLiteral("PUMP-A"));
    ASSERT_EQ(a.size(), 1);
    EXPECT_EQ(a[0].path, QStringLiteral("/share/pump-a.xml"));
    EXPECT_DOUBLE_EQ(*a[0].tests[0].overallError, -0.25);
    EXPECT_EQ(a[0].uuid, pumpA.uuid);
    EXPECT_EQ(archive.DocumentCount(), 2);
}

// The same document saved twice, the second time on a bench whose clock is an hour behind (the
// autumn clock change, or another bench): the second save is the document's entry, in the order
// the archive took them; its time is kept in UTC and it names its bench.
TEST_P(ArchiveEngine, ASaveWhoseClockIsBehindAnEarlierSaveIsRecordedNotDropped) {
    Archive archive(location);
    QString error;
    ASSERT_TRUE(archive.Open(&error)) << error.toStdString();
    DocumentRecord first = Saved("/docs/autumn.xml", "2026-10-25T01:00:00", "SN-DST", 0.5);
    first.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    first.saved = QStringLiteral("2026-10-25T02:40:00.000+02:00");
    first.bench = QStringLiteral("bench-1");
    DocumentRecord second = first;
    second.saved = QStringLiteral("2026-10-25T01:40:00.000+02:00");
    second.bench = QStringLiteral("bench-2");
    second.tests[0].overallError = 3.25;
    ASSERT_TRUE(archive.Record(first, &error)) << error.toStdString();
    ASSERT_TRUE(archive.Record(second, &error)) << error.toStdString();
    const auto history = archive.History(QStringLiteral("SN-DST"));
    ASSERT_EQ(history.size(), 1);
    EXPECT_DOUBLE_EQ(*history[0].tests[0].overallError, 3.25);
    EXPECT_EQ(history[0].bench, QStringLiteral("bench-2"));
    EXPECT_EQ(history[0].saved, QStringLiteral("2026-10-24T23:40:00.000Z"));

    // A save as the program describes it names this bench and its time in UTC.
    tavra::HostDocument document;
    document.device.serialNo = QStringLiteral("SN-HERE");
    const QString path = home.filePath(QStringLiteral("here.xml"));
    document.Save(path);
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const DocumentRecord here = DocumentRecord::Describe(document, path, saved.readAll());
    EXPECT_EQ(here.bench, QSysInfo::machineHostName());
    EXPECT_TRUE(here.saved.endsWith(QLatin1Char('Z'))) << here.saved.toStdString();
    const auto back = DocumentRecord::FromJson(here.ToJson());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->bench, here.bench);
}

// The file's bytes are what is kept, whatever the encoding, NUL bytes included; a copy that is no
// longer the file that was saved is an error, not a document.
TEST_P(ArchiveEngine, TheCopyIsTheFilesBytesAndADamagedCopyIsRefused) {
    Archive archive(location);
    QString error;
    ASSERT_TRUE(archive.Open(&error)) << error.toStdString();
    DocumentRecord r = Saved("/docs/wien.xml", "2025-02-01T08:00:00", "SN-W", 0.1);
    r.xml = QByteArray("<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<TavraDocument Title=\"Pr");
    r.xml += char(0xfc);  // ü in windows-1252, not UTF-8
    r.xml += QByteArray("fung\"/>\n");
    r.xml += '\0';
    r.xml += QByteArray("\xff trailing");
    r.sha256 = Sha(r.xml);
    ASSERT_TRUE(archive.Record(r, &error)) << error.toStdString();
    const auto history = archive.History(QStringLiteral("SN-W"));
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(archive.DocumentXml(history[0].id, &error), r.xml);

    {
        QSqlDatabase db = Direct("tamper", location);
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("UPDATE documents SET sha256 = '%1'").arg(Sha("another file"))));
    }
    QSqlDatabase::removeDatabase("tamper");
    error.clear();
    EXPECT_TRUE(archive.DocumentXml(history[0].id, &error).isEmpty());
    EXPECT_TRUE(error.contains(QStringLiteral("damaged"))) << error.toStdString();

    // A record whose checksum is not that of its bytes is not taken.
    DocumentRecord wrong = Saved("/docs/wrong.xml", "2025-02-01T08:00:00", "SN-X", 0.1);
    wrong.sha256 = Sha("something else");
    EXPECT_FALSE(archive.Record(wrong, &error));
}

// Searches and look-ups as a technician types them: any case of any letter, spaces around a
// serial; and the history in the order the documents were made, whatever the offset written.
TEST_P(ArchiveEngine, SearchFoldsCaseTrimsIdentitiesAndHistoryIsInTimeOrder) {
    Archive archive(location);
    QString error;
    ASSERT_TRUE(archive.Open(&error)) << error.toStdString();
    DocumentRecord vienna = Saved("/docs/v.xml", "2025-03-01T23:30:00-05:00", "  SN-Ö1 ", 0.2);
    vienna.technician = QStringLiteral("Klinik ÖSTERREICH");
    // Written later in the text, made earlier in time (04:30 UTC on 2 March vs 01:00 UTC).
    DocumentRecord berlin = Saved("/docs/b.xml", "2025-03-02T01:00:00+00:00", "SN-Ö1", 0.3);
    berlin.technician = QStringLiteral("Straße");
    ASSERT_TRUE(archive.Record(vienna, &error)) << error.toStdString();
    ASSERT_TRUE(archive.Record(berlin, &error)) << error.toStdString();

    const struct {
        const char* typed;
        int found;
    } searches[] = {{"österreich", 1}, {"ÖSTERREICH", 1}, {"sn-ö1", 2},
                    {"  SN-Ö1  ", 2},  {"STRASSE", 0},    {"straße", 1}};
    for (const auto& s : searches)
        EXPECT_EQ(archive.Search(QString::fromUtf8(s.typed)).size(), s.found) << s.typed;

    const auto history = archive.History(QStringLiteral(" SN-Ö1 "));
    ASSERT_EQ(history.size(), 2);
    EXPECT_EQ(history[0].path, QStringLiteral("/docs/v.xml"));
    EXPECT_EQ(history[0].serial, QStringLiteral("SN-Ö1"));
    EXPECT_TRUE(history[0].createdAt.isValid());
}

// An archive made by the first two versions, with a document in their columns, is brought up to
// date: its entries stay one per file, their copies read back as the bytes saved, a path may now
// hold another document, and pressures measured in cmH2O are kept in mmHg.
TEST_P(ArchiveEngine, AnOlderArchiveIsBroughtUpToDateWithItsDocuments) {
    {
        Archive first(location);
        QString error;
        ASSERT_TRUE(first.OpenAt(2, &error)) << error.toStdString();
        EXPECT_EQ(first.SchemaVersion(), 2);
    }
    const QByteArray xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TavraDocument Version=\"1\" "
        "Title=\"Jährlich\"><Device SerialNo=\"SN-OLD\"/><TestElement><PlugInData><ResultItem>"
        "<Measurement Key=\"ALPR\"><Value>680.7</Value><Unit>cmH2O</Unit></Measurement>"
        "</ResultItem></PlugInData></TestElement></TavraDocument>";
    {
        QSqlDatabase db = Direct("v2", location);
        QSqlQuery q(db);
        q.prepare(
            "INSERT INTO documents (path, title, technician, created, saved, sha256, xml, pump_serial, "
            "pump_asset, pump_model) VALUES ('/old.xml', 'Old', 'Bünzli', '2021-01-01T08:00:00', "
            "'2021-01-01T09:00:00', ?, ?, 'SN-OLD ', 'A-OLD', 'SP-300')");
        q.addBindValue(Sha(xml));
        q.addBindValue(QString::fromUtf8(xml));
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        ASSERT_TRUE(
            q.exec("INSERT INTO tests (document_id, position, kind, name, status, overall_error, "
                   "mean_alarm_pressure) SELECT id, 1, 200, 'Occlusion', 1, 0.7, 680.7 FROM documents"));
    }
    QSqlDatabase::removeDatabase("v2");

    Archive archive(location);
    QString error;
    ASSERT_TRUE(archive.Open(&error)) << error.toStdString();
    EXPECT_EQ(archive.SchemaVersion(), Archive::kSchemaVersion);
    const auto history = archive.History(QStringLiteral("SN-OLD"));
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history[0].uuid, DocumentRecord::PathUuid("/old.xml"));
    ASSERT_EQ(history[0].tests.size(), 1);
    EXPECT_NEAR(*history[0].tests[0].meanAlarmPressure, 680.7 * 0.735559, 0.01);
    EXPECT_FALSE(history[0].tests[0].errorLower);
    EXPECT_EQ(archive.DocumentXml(history[0].id, &error), xml) << error.toStdString();
    EXPECT_EQ(archive.Search(QStringLiteral("BÜNZLI")).size(), 1);
    // The time of the save, written in the bench's local time then, is kept in UTC.
    EXPECT_EQ(history[0].saved,
              QDateTime::fromString("2021-01-01T09:00:00", Qt::ISODate).toUTC().toString(Qt::ISODateWithMs));

    // The same file recorded again (an import, or a record queued by the older version) replaces
    // its entry; another document at that path is an entry of its own.
    DocumentRecord same = Saved("/old.xml", "2021-01-01T08:00:00", "SN-OLD", 0.1);
    ASSERT_TRUE(archive.Record(same, &error)) << error.toStdString();
    EXPECT_EQ(archive.History(QStringLiteral("SN-OLD")).size(), 1);
    DocumentRecord other = Saved("/old.xml", "2026-01-01T08:00:00", "SN-OLD", 0.1);
    other.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    ASSERT_TRUE(archive.Record(other, &error)) << error.toStdString();
    EXPECT_EQ(archive.History(QStringLiteral("SN-OLD")).size(), 2);
}

// The first versions kept a copy as text. A document in windows-1252 comes out of the migration as
// the bytes that were saved, found by their checksum: the text written in the encoding it declares,
// or the file at its path when that is still the file saved. A copy that nothing restores stays as
// it was and is said to be damaged, never passed off as the document.
TEST_P(ArchiveEngine, AnOlderArchiveKeepsTheSavedBytesOfAWindows1252Document) {
    {
        Archive first(location);
        QString error;
        ASSERT_TRUE(first.OpenAt(2, &error)) << error.toStdString();
    }
    QByteArray bytes("<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<TavraDocument Title=\"Pr");
    bytes += char(0xfc);                                                        // ü
    bytes += "fung \x80 5\"><Device SerialNo=\"SN-1252\"/></TavraDocument>\n";  // and €
    QStringDecoder decode("windows-1252");
    const QString decoded = decode.decode(bytes);
    const QString kept = home.filePath(QStringLiteral("kept.xml"));
    {
        QFile file(kept);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    const struct {
        const char* path;
        QString text;  // what the older version held
        bool restored;
    } rows[] = {
        {"/gone/decoded.xml", decoded, true},                 // the text the document stands for
        {"kept.xml", QString::fromUtf8(bytes), true},         // characters lost, the file still there
        {"/gone/lost.xml", QString::fromUtf8(bytes), false},  // characters lost, the file gone
    };
    {
        QSqlDatabase db = Direct("v2", location);
        for (const auto& row : rows) {
            QSqlQuery q(db);
            q.prepare(
                "INSERT INTO documents (path, created, saved, sha256, xml, pump_serial) VALUES (?, "
                "'2021-01-01T08:00:00', '2021-01-01T09:00:00', ?, ?, ?)");
            const QString path = QLatin1String(row.path).startsWith('/')
                                     ? QLatin1String(row.path)
                                     : home.filePath(QLatin1String(row.path));
            q.addBindValue(path);
            q.addBindValue(Sha(bytes));
            q.addBindValue(row.text);
            q.addBindValue(QStringLiteral("SN-") + QLatin1String(row.path));
            ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        }
    }
    QSqlDatabase::removeDatabase("v2");

    Archive archive(location);
    QString error;
    ASSERT_TRUE(archive.Open(&error)) << error.toStdString();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        const auto history = archive.History(QStringLiteral("SN-") + QLatin1String(row.path));
        ASSERT_EQ(history.size(), 1);
        error.clear();
        const QByteArray copy = archive.DocumentXml(history[0].id, &error);
        if (row.restored) {
            EXPECT_EQ(copy, bytes) << error.toStdString();
        } else {
            EXPECT_TRUE(copy.isEmpty());
            EXPECT_TRUE(error.contains(QStringLiteral("damaged"))) << error.toStdString();
        }
    }
}

// A save's record goes in through the archive's thread; while the archive cannot be reached it
// waits in the queue (private), the user is told once, and it goes in, in order, when it is back.
TEST_P(ArchiveEngine, SavesWaitInTheQueueWhileTheArchiveIsUnreachableAndGoInWhenItIsBack) {
    tavra::HostDocument document;
    document.device.serialNo = QStringLiteral("SN-Q");
    QStringList told;
    QObject context;
    const auto save = [&](const char* name) {
        const QString path = home.filePath(QLatin1String(name));
        document.title = QLatin1String(name);
        document.Save(path);
        return Recorder::RecordSaved(document, path, &context,
                                     [&](const Recorder::Result& later) { told << later.message; });
    };
    // Nobody answers on this port, or at this file's folder (a file where the folder should be).
    QFile blocker(home.filePath(QStringLiteral("not-a-folder")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qputenv("TAVRA_ARCHIVE", Postgres() ? QByteArray("postgresql://nobody@127.0.0.1:1/none")
                                        : home.filePath(QStringLiteral("not-a-folder/archive.sqlite")).toUtf8());
    EXPECT_EQ(save("first.xml").outcome, Recorder::Outcome::Queued);
    ASSERT_TRUE(WaitUntil([&] { return !told.isEmpty(); }, 10000));
    EXPECT_EQ(save("second.xml").outcome, Recorder::Outcome::Queued);
    Recorder::Replay();
    Recorder::WaitIdle(10000);
    Settle(100);
    EXPECT_EQ(told.size(), 1) << "told once";
    EXPECT_EQ(Queued().size(), 2);
    EXPECT_EQ(Mode(Recorder::QueueFolder()), 0700);
    EXPECT_EQ(Mode(QDir(Recorder::QueueFolder()).filePath(Queued().first())), 0600);

    qputenv("TAVRA_ARCHIVE", location.Describe().toUtf8());
    EXPECT_EQ(save("third.xml").outcome, Recorder::Outcome::Queued);
    Recorder::Replay();
    ASSERT_TRUE(Recorder::WaitIdle(10000));
    EXPECT_TRUE(Queued().isEmpty());
    Archive archive(location);
    ASSERT_TRUE(archive.Open(nullptr));
    const auto history = archive.History(QStringLiteral("SN-Q"));
    ASSERT_EQ(history.size(), 1) << "one document, saved three times";
    EXPECT_EQ(history[0].title, QStringLiteral("third.xml"));
}

// Records that no archive could ever take (cut short, missing what an entry needs, a copy that is not
// the checksummed file) are set aside and said; they never hold up the saves queued behind them. A
// record an older version queued as text goes in with the bytes of its file.
TEST_P(ArchiveEngine, ADamagedRecordInTheQueueIsSetAsideAndTheSavesBehindItGoIn) {
    ASSERT_TRUE(QDir().mkpath(Recorder::QueueFolder()));
    const auto queue = [](const char* name, const QByteArray& json) {
        QFile f(QDir(Recorder::QueueFolder()).filePath(QLatin1String(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(json);
    };
    // A document of an older version's queue, in windows-1252, still at its path.
    const QString legacyPath = home.filePath(QStringLiteral("wien.xml"));
    QByteArray legacyBytes("<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<TavraDocument Title=\"Pr");
    legacyBytes += char(0xfc);
    legacyBytes += "fung\"/>\n";
    {
        QFile f(legacyPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(legacyBytes);
    }
    const QJsonObject legacy{{"path", legacyPath},
                             {"xml", QString::fromLatin1(legacyBytes)},
                             {"sha256", Sha(legacyBytes)},
                             {"saved", "2025-03-01T08:00:00.000"},
                             {"serial", "SN-OLD"}};
    const QByteArray copy = QByteArray("<TavraDocument/>");
    const QJsonObject wrongSum{{"path", "/docs/x.xml"},
                               {"xmlBase64", QString::fromLatin1(copy.toBase64())},
                               {"sha256", Sha("another file")},
                               {"saved", "2025-03-01T08:00:00.000"}};
    queue("0000000000001-000001-aaaaaaaa.json", "{\"path\": \"/docs/cut.xml\", \"xmlBa");
    queue("0000000000002-000001-bbbbbbbb.json",
          R"({"path":"/x.xml","xmlBase64":"PFRhdnJhRG9jdW1lbnQvPg=="})");
    queue("0000000000003-000001-cccccccc.json", QJsonDocument(wrongSum).toJson());
    queue("0000000000004-000001-dddddddd.json", QJsonDocument(legacy).toJson());
    // The same, its path a pipe by now: never waited on.
    const QString pipe = home.filePath(QStringLiteral("pipe.xml"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QJsonObject piped = legacy;
    piped.insert("path", pipe);
    queue("0000000000005-000001-eeeeeeee.json", QJsonDocument(piped).toJson());

    tavra::HostDocument document;
    document.device.serialNo = QStringLiteral("SN-AFTER");
    const QString path = home.filePath(QStringLiteral("after.xml"));
    document.Save(path);
    QStringList told;
    QObject context;
    EXPECT_EQ(Recorder::RecordSaved(document, path, &context,
                                    [&](const Recorder::Result& later) { told << later.message; })
                  .outcome,
              Recorder::Outcome::Queued);
    ASSERT_TRUE(Recorder::WaitIdle(10000));
    EXPECT_TRUE(Queued().isEmpty()) << Queued().join(' ').toStdString();
    ASSERT_TRUE(WaitUntil([&] { return !told.isEmpty(); }, 5000));
    ASSERT_EQ(told.size(), 1);
    for (const char* name : {"aaaaaaaa", "bbbbbbbb", "cccccccc", "eeeeeeee"})
        EXPECT_TRUE(told[0].contains(QStringLiteral("%1.json.damaged").arg(QLatin1String(name))))
            << told[0].toStdString();
    EXPECT_EQ(QDir(Recorder::QueueFolder()).entryList({"*.damaged"}, QDir::Files).size(), 4);

    Archive archive(location);
    ASSERT_TRUE(archive.Open(nullptr));
    EXPECT_EQ(archive.History(QStringLiteral("SN-AFTER")).size(), 1);
    const auto old = archive.History(QStringLiteral("SN-OLD"));
    ASSERT_EQ(old.size(), 1);
    EXPECT_EQ(archive.DocumentXml(old[0].id), legacyBytes);
}

// Processes starting at once on an archive that does not exist yet, then writing into it: every
// one of them opens it, and every document is there exactly once.
TEST_P(ArchiveEngine, ProcessesOpeningANewArchiveAtOnceAndSavingLoseAndDoubleNothing) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TAVRA_HOME"), home.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    constexpr int kEach = 10;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const Location fresh = NewDatabase();
        env.insert(QStringLiteral("TAVRA_ARCHIVE"), fresh.Describe());
        std::vector<std::unique_ptr<QProcess>> writers;
        for (int w = 0; w < 5; ++w) {
            auto p = std::make_unique<QProcess>();
            p->setProcessEnvironment(env);
            p->setProcessChannelMode(QProcess::ForwardedChannels);
            // Each writes its own documents, and all of them one shared document again and again.
            p->start(QStringLiteral(WRITER_BIN), {QString::number(w), QString::number(kEach)});
            writers.push_back(std::move(p));
        }
        for (auto& p : writers) {
            ASSERT_TRUE(p->waitForFinished(120000));
            EXPECT_EQ(p->exitCode(), 0);
        }
        Archive archive(fresh);
        ASSERT_TRUE(archive.Open(nullptr));
        EXPECT_EQ(archive.DocumentCount(), 5 * kEach + 1);
        for (int w = 0; w < 5; ++w)
            EXPECT_EQ(archive.History(QStringLiteral("W%1").arg(w)).size(), kEach) << w;
        EXPECT_EQ(archive.History(QStringLiteral("SHARED")).size(), 1);
    }
}

// A department's server with another session holding the archive's tables: a save returns at
// once, its record waits for the lock's time-out in the queue, and goes in when the lock is gone.
TEST_P(ArchiveEngine, ATableLockedByAnotherSessionNeverHoldsASaveUp) {
    {
        Archive archive(location);
        ASSERT_TRUE(archive.Open(nullptr));
    }
    QSqlDatabase locker = Direct("locker", location);
    ASSERT_TRUE(locker.transaction());
    QSqlQuery lock(locker);
    ASSERT_TRUE(lock.exec(Postgres() ? "LOCK TABLE documents IN ACCESS EXCLUSIVE MODE"
                                     : "INSERT INTO schema_version (version) VALUES (0)"))
        << lock.lastError().text().toStdString();

    tavra::HostDocument document;
    document.device.serialNo = QStringLiteral("SN-LOCK");
    const QString path = home.filePath("locked.xml");
    document.Save(path);
    QElapsedTimer took;
    took.start();
    EXPECT_EQ(Recorder::RecordSaved(document, path).outcome, Recorder::Outcome::Queued);
    EXPECT_LT(took.elapsed(), 100);
    // The archive's thread gives up after the time-out; the record waits.
    EXPECT_FALSE(Recorder::WaitIdle((Archive::kTimeoutSeconds + 5) * 1000));
    EXPECT_EQ(Queued().size(), 1);
    EXPECT_GE(took.elapsed(), (Archive::kTimeoutSeconds - 1) * 1000);

    ASSERT_TRUE(locker.rollback());
    lock.finish();
    locker.close();
    locker = QSqlDatabase();
    QSqlDatabase::removeDatabase("locker");
    Recorder::Replay();
    ASSERT_TRUE(Recorder::WaitIdle(10000));
    Archive archive(location);
    ASSERT_TRUE(archive.Open(nullptr));
    EXPECT_EQ(archive.History(QStringLiteral("SN-LOCK")).size(), 1);
}

// The department's server stopped in the middle of a day's work and started again: what was saved
// meanwhile goes in by itself, without another save.
TEST_P(ArchiveEngine, ServerStoppedMidRunSavesWaitAndGoInWhenItIsBack) {
    if (!Postgres()) GTEST_SKIP() << "a file archive has no server to stop";
    const QString dir = qEnvironmentVariable("TAVRA_TEST_POSTGRES_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "the test server cannot be stopped by this run (TAVRA_TEST_POSTGRES_DIR)";
    const auto server = [&](const char* verb) {
        return QProcess::execute(QStringLiteral(TEST_POSTGRES_SCRIPT), {QLatin1String(verb), dir}) == 0;
    };
    tavra::HostDocument document;
    document.device.serialNo = QStringLiteral("SN-OUT");
    const auto save = [&](const char* name) {
        tavra::HostDocument one;
        one.device.serialNo = QStringLiteral("SN-OUT");
        const QString path = home.filePath(QLatin1String(name));
        one.Save(path);
        return Recorder::RecordSaved(one, path).outcome;
    };
    EXPECT_EQ(save("before.xml"), Recorder::Outcome::Queued);
    ASSERT_TRUE(Recorder::WaitIdle(10000));
    ASSERT_TRUE(server("pause"));
    EXPECT_EQ(save("during.xml"), Recorder::Outcome::Queued);
    EXPECT_FALSE(Recorder::WaitIdle(10000));
    const bool resumed = server("resume");
    ASSERT_TRUE(resumed);
    EXPECT_EQ(save("after.xml"), Recorder::Outcome::Queued);
    ASSERT_TRUE(WaitUntil([] { return Queued().isEmpty(); }, 40000));
    Archive archive(location);
    ASSERT_TRUE(archive.Open(nullptr));
    EXPECT_EQ(archive.History(QStringLiteral("SN-OUT")).size(), 3);
}

// A bench's role may read and write rows, nothing more. It saves and reads an archive that its
// owner set up, and an archive not yet set up is refused with what to do, not changed.
TEST_P(ArchiveEngine, ABenchRoleWithRowRightsOnlySavesAndReads) {
    if (!Postgres()) GTEST_SKIP() << "a file archive has no roles";
    const QString role = QStringLiteral("bench_%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
    ASSERT_TRUE(Admin(adminLocation, QStringLiteral("CREATE ROLE %1 LOGIN").arg(role)));
    const Location older = NewDatabase();
    cleanup << QStringLiteral("DROP ROLE IF EXISTS %1").arg(role);
    {
        Archive owner(location);
        QString error;
        ASSERT_TRUE(owner.Open(&error)) << error.toStdString();
        Archive v2(older);
        ASSERT_TRUE(v2.OpenAt(2, &error)) << error.toStdString();
    }
    for (const Location& db : {location, older}) {
        Location asOwner = adminLocation;
        asOwner.database = db.database;
        ASSERT_TRUE(Admin(asOwner,
                          {QStringLiteral("REVOKE CREATE ON SCHEMA public FROM PUBLIC"),
                           QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA "
                                          "public TO %1")
                               .arg(role),
                           QStringLiteral("GRANT USAGE ON ALL SEQUENCES IN SCHEMA public TO %1").arg(role)}));
    }
    Location bench = location;
    bench.user = role;
    Archive archive(bench);
    QString error;
    ASSERT_TRUE(archive.Open(&error)) << error.toStdString();
    ASSERT_TRUE(archive.Record(Saved("/docs/bench.xml", "2025-06-01T10:00:00", "SN-R", 0.4), &error))
        << error.toStdString();
    ASSERT_TRUE(archive.Record(Saved("/docs/bench.xml", "2025-06-01T10:00:00", "SN-R", 0.6), &error))
        << error.toStdString();
    const auto history = archive.History(QStringLiteral("SN-R"));
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(archive.DocumentXml(history[0].id, &error), QByteArray("<TavraDocument Version=\"1\"/>"));

    Location benchOnOlder = older;
    benchOnOlder.user = role;
    Archive refused(benchOnOlder);
    error.clear();
    EXPECT_FALSE(refused.Open(&error));
    EXPECT_TRUE(error.contains(QStringLiteral("--init-schema"))) << error.toStdString();
    Archive check(older);
    ASSERT_TRUE(check.OpenAt(2, nullptr));
    EXPECT_EQ(check.SchemaVersion(), 2);
}

// While another process writes into an SQLite archive, reading it neither waits nor fails; the
// file and a folder the program makes for it are private.
TEST_P(ArchiveEngine, AFileArchiveIsReadWhileAnotherProcessWritesAndIsPrivate) {
    if (Postgres()) GTEST_SKIP() << "a server keeps its own files";
    location.file = home.filePath(QStringLiteral("made/by/tavra/archive.sqlite"));
    {
        Archive archive(location);
        QString error;
        ASSERT_TRUE(archive.Open(&error)) << error.toStdString();
        ASSERT_TRUE(archive.Record(Saved("/docs/a.xml", "2025-06-01T10:00:00", "SN-RD", 0.4), &error));
    }
    EXPECT_EQ(Mode(location.file), 0600);
    EXPECT_EQ(Mode(QFileInfo(location.file).absolutePath()), 0700);

    QSqlDatabase writer = Direct("writer", location);
    QSqlQuery w(writer);
    ASSERT_TRUE(w.exec("BEGIN IMMEDIATE"));
    ASSERT_TRUE(w.exec("UPDATE documents SET title = 'being written'"));
    QElapsedTimer took;
    took.start();
    Archive reader(location);
    QString error;
    ASSERT_TRUE(reader.Open(&error)) << error.toStdString();
    EXPECT_EQ(reader.History(QStringLiteral("SN-RD"), &error).size(), 1) << error.toStdString();
    EXPECT_LT(took.elapsed(), 1000);
    ASSERT_TRUE(w.exec("COMMIT"));
    w.finish();
    writer.close();
    writer = QSqlDatabase();
    QSqlDatabase::removeDatabase("writer");
}

INSTANTIATE_TEST_SUITE_P(Engines, ArchiveEngine, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return std::string(info.param); });

// A server that takes the connection and never says a word: the save is done at once, and the
// window hears that the archive is away once, on its own thread.
TEST(ArchiveRecorder, AServerThatNeverAnswersNeverHoldsASaveUp) {
    QTemporaryDir home;
    qputenv("TAVRA_HOME", home.path().toLocal8Bit());
    tavra::host().setHome(home.path());
    const SilentServer server;
    ASSERT_TRUE(server.Listening());
    qputenv("TAVRA_ARCHIVE",
            server.ArchiveAddress().toUtf8());

    tavra::HostDocument document;
    const QString path = home.filePath("silent.xml");
    document.Save(path);
    QStringList told;
    QObject window;
    QElapsedTimer took;
    took.start();
    const auto result = Recorder::RecordSaved(document, path, &window,
                                              [&](const Recorder::Result& later) { told << later.message; });
    EXPECT_LT(took.elapsed(), 100);
    EXPECT_EQ(result.outcome, Recorder::Outcome::Queued);
    ASSERT_TRUE(WaitUntil([&] { return !told.isEmpty(); }, (Archive::kTimeoutSeconds + 5) * 1000));
    EXPECT_TRUE(told.first().contains(QStringLiteral("archive-queue"))) << told.first().toStdString();
    EXPECT_EQ(Queued().size(), 1);
    bool stopped = false;
    Recorder::Finish(1000, &stopped);
    EXPECT_TRUE(stopped);
    qunsetenv("TAVRA_ARCHIVE");
}

// A record's path may name anything by now: only a regular file up to the stated size is read as
// its document, and only when it is the file recorded (its identity and checksum).
TEST(DocumentFile, ARecordsFileIsReadOnlyWhenItIsARegularFileOfADocumentsSize) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("pipe.xml"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString huge = dir.filePath(QStringLiteral("huge.xml"));
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(Archive::kMaxDocumentBytes + 1));  // sparse: costs no disk
    }
    const QByteArray bytes = "<TavraDocument UUID=\"0b6f5c1e-2f49-4a5e-9d0a-6f2f3c4d5e6f\"/>";
    const QString document = dir.filePath(QStringLiteral("doc.xml"));
    {
        QFile f(document);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    using State = FileCheck::State;
    const struct {
        QString path;
        State state;
    } cases[] = {{QStringLiteral("/dev/zero"), State::NotRegular},
                 {fifo, State::NotRegular},
                 {dir.path(), State::NotRegular},
                 {huge, State::TooLarge},
                 {dir.filePath(QStringLiteral("gone.xml")), State::Gone},
                 {document, State::Same}};
    for (const auto& c : cases) {
        const FileCheck check = ReadDocumentFile(c.path);
        EXPECT_EQ(check.state, c.state) << c.path.toStdString();
        EXPECT_EQ(check.bytes.isEmpty(), c.state != State::Same) << c.path.toStdString();
    }

    HistoryEntry entry;
    entry.path = document;
    entry.uuid = QStringLiteral("0b6f5c1e-2f49-4a5e-9d0a-6f2f3c4d5e6f");
    entry.sha256 = Sha(bytes);
    EXPECT_EQ(CheckFile(entry).bytes, bytes);
    entry.sha256 = Sha("the same document as saved before");
    EXPECT_EQ(CheckFile(entry).state, State::Changed);
    entry.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const FileCheck other = CheckFile(entry);
    EXPECT_EQ(other.state, State::Other);
    EXPECT_EQ(other.identity, QStringLiteral("0b6f5c1e-2f49-4a5e-9d0a-6f2f3c4d5e6f"));
}

TEST(ArchiveLocation, AddressesAreReadTheirOptionsPassedOnAndAPasswordNeverTakenOrShown) {
    QString error;
    const auto pg = Location::Parse(QStringLiteral("postgresql://bench3@db.ward.local:5433/pumps"), &error);
    ASSERT_TRUE(pg);
    EXPECT_EQ(pg->kind, Location::Kind::Postgres);
    EXPECT_EQ(pg->host, QStringLiteral("db.ward.local"));
    EXPECT_EQ(pg->port, 5433);
    EXPECT_EQ(pg->user, QStringLiteral("bench3"));
    EXPECT_EQ(pg->database, QStringLiteral("pumps"));
    // A dead link is noticed by the system too: keep-alive probes, and unacknowledged data ends
    // the connection within the archive's deadline (8 s).
    const QString linkWatch = QStringLiteral(
        "keepalives=1;keepalives_idle=30;keepalives_interval=5;keepalives_count=3;tcp_user_timeout=8000");
    EXPECT_EQ(pg->ConnectOptions(), QStringLiteral("connect_timeout=5;") + linkWatch);
    EXPECT_EQ(Location::Parse(QStringLiteral("OFF"), &error)->kind, Location::Kind::Off);
    EXPECT_FALSE(Location::Parse(QStringLiteral("postgresql://db"), &error));
    const auto file = Location::Parse(QStringLiteral("/srv/biomed//archive.sqlite"), &error);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->kind, Location::Kind::Sqlite);
    EXPECT_EQ(file->file, QStringLiteral("/srv/biomed/archive.sqlite"));
    // A mistyped address, or a path read from wherever the program was started, would keep the
    // bench's records where nobody looks: refused, a password in it never shown.
    for (const char* setting :
         {"postgresq://bench3@db/pumps", "sqlite:///srv/archive.sqlite", "archive.sqlite",
          "postgresql:/bench3@db/pumps", "postgres:/bench3:s3cret@db/pumps", "bench3:s3cret@db/pumps",
          "pgsql://u:s3cret@db/pumps"}) {
        error.clear();
        EXPECT_FALSE(Location::Parse(QLatin1String(setting), &error)) << setting;
        EXPECT_TRUE(error.contains(QStringLiteral("postgresql://user@host"))) << error.toStdString();
        EXPECT_FALSE(error.contains(QStringLiteral("s3cret"))) << error.toStdString();
    }

    const auto tls = Location::Parse(
        QStringLiteral(
            "postgresql://u@h/db?sslmode=require&sslrootcert=/etc/ssl/ward.pem&application_name=bench3"),
        &error);
    ASSERT_TRUE(tls) << error.toStdString();
    EXPECT_EQ(
        tls->ConnectOptions(),
        QStringLiteral(
            "sslmode=require;sslrootcert=/etc/ssl/ward.pem;application_name=bench3;connect_timeout=5;") +
            linkWatch);
    EXPECT_EQ(Location::Parse(tls->Describe(), &error)->ConnectOptions(), tls->ConnectOptions());
    EXPECT_EQ(
        Location::Parse(QStringLiteral("postgresql://u@h/db?connect_timeout=2"), &error)->ConnectOptions(),
        QStringLiteral("connect_timeout=2;") + linkWatch);
    // What the address gives is taken as given.
    EXPECT_EQ(
        Location::Parse(QStringLiteral("postgresql://u@h/db?tcp_user_timeout=20000&keepalives=0"), &error)
            ->ConnectOptions(),
        QStringLiteral("tcp_user_timeout=20000;keepalives=0;connect_timeout=5;keepalives_idle=30;"
                       "keepalives_interval=5;keepalives_count=3"));

    // Refused: what would reach the driver as another option, and anything unknown.
    for (const char* address : {"postgresql://u@h/db?sslmode=require;host=elsewhere",
                                "postgresql://u@h/db?application_name=a%20host=elsewhere",
                                "postgresql://u@h/db?ssl=on", "postgresql://u@h/db?sslmode="}) {
        error.clear();
        EXPECT_FALSE(Location::Parse(QLatin1String(address), &error)) << address;
        EXPECT_FALSE(error.isEmpty());
    }
    // Given twice, the client library would take the last and whoever reads the line the first.
    error.clear();
    EXPECT_FALSE(
        Location::Parse(QStringLiteral("postgresql://u@h/db?sslmode=disable&sslmode=require"), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("sslmode is given twice"))) << error.toStdString();
    // A password, wherever it stands and however broken the rest is, is refused and never shown.
    for (const char* address :
         {"postgresql://bench3:s3cret@db/pumps", "postgresql://bench3@db/pumps?password=s3cret",
          "postgresql://bench3@db/pumps?sslmode=require&PASSWORD=s3cret", "postgresql://bench3:s3cret@/",
          "postgresql://bench3:s3cret@db:port/pumps", "postgresql://bench3:@db/pumps",
          "postgresql://bench3:s3/cret@db/pumps", "postgresql://bench3@db/pumps?pass%77ord=s3cret"}) {
        error.clear();
        EXPECT_FALSE(Location::Parse(QLatin1String(address), &error)) << address;
        EXPECT_FALSE(error.contains(QStringLiteral("s3cret"))) << error.toStdString();
        EXPECT_TRUE(error.contains(QStringLiteral("PGPASSWORD"))) << address << ": " << error.toStdString();
    }
}

// The options reach the server's client library: a server without TLS is refused when the
// address requires it, instead of being used without.
TEST(ArchiveLocation, ARequiredEncryptionIsNotDroppedOnTheWay) {
    const QString server = qEnvironmentVariable("TAVRA_TEST_POSTGRES");
    if (server.isEmpty()) GTEST_SKIP() << "no PostgreSQL server for this run (TAVRA_TEST_POSTGRES)";
    QTemporaryDir home;
    tavra::host().setHome(home.path());
    auto plain = Location::Parse(server, nullptr);
    ASSERT_TRUE(plain);
    Archive ok(*plain);
    QString error;
    EXPECT_TRUE(ok.Open(&error)) << error.toStdString();
    auto tls = Location::Parse(server + QStringLiteral("?sslmode=require"), &error);
    ASSERT_TRUE(tls) << error.toStdString();
    Archive refused(*tls);
    error.clear();
    EXPECT_FALSE(refused.Open(&error));
    EXPECT_TRUE(error.contains(QStringLiteral("SSL"), Qt::CaseInsensitive)) << error.toStdString();
}

// Alarm pressures measured in another unit are kept in mmHg; the analyser's unit is the
// measurement's.
TEST(ArchiveRecord, AlarmPressuresAreKeptInMmHg) {
    QTemporaryDir home;
    tavra::host().setHome(home.path());
    QFile example(QStringLiteral(TAVRA_SOURCE_DIR "/resources/examples/pump-check.xml"));
    ASSERT_TRUE(example.open(QIODevice::ReadOnly));
    const QByteArray text = example.readAll();
    // The example's occlusion test measured its mean alarm pressure in mmHg; the same figure in
    // other units.
    const struct {
        const char* unit;
        double mmHgPerUnit;
    } cases[] = {{"mmHg", 1.0}, {"cmH2O", 0.735559}, {"kPa", 7.50062}, {"PSI", 51.7149}, {"furlongs", NAN}};
    std::optional<double> measured;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit);
        QByteArray changed = text;
        changed.replace("<Unit>mmHg</Unit>", QByteArray("<Unit>") + c.unit + "</Unit>");
        const QString path = home.filePath(QStringLiteral("%1.xml").arg(QLatin1String(c.unit)));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(changed);
        out.close();
        tavra::HostDocument document;
        tavra::HostLog log;
        document.Load(path, log);
        const auto record = DocumentRecord::Describe(document, path, changed);
        ASSERT_EQ(record.tests.size(), 2);
        const auto& pressure = record.tests[1].meanAlarmPressure;
        if (!measured) measured = pressure;  // mmHg: as measured
        ASSERT_TRUE(measured);
        if (std::isnan(c.mmHgPerUnit)) {
            EXPECT_FALSE(pressure) << "a unit not known is no figure to compare";
        } else {
            ASSERT_TRUE(pressure);
            EXPECT_NEAR(*pressure, *measured * c.mmHgPerUnit, 0.01);
        }
        // A record queued before the unit was kept: converted by the unit in its copy.
        QJsonObject json = record.ToJson();
        QJsonArray tests = json.value("tests").toArray();
        QJsonObject occlusion = tests[1].toObject();
        occlusion.remove("alarmPressureUnit");
        occlusion.insert("meanAlarmPressure", *measured);
        tests[1] = occlusion;
        json.insert("tests", tests);
        json.remove("uuid");
        json.remove("xmlBase64");
        json.insert("xml", QString::fromUtf8(changed));
        const auto old = DocumentRecord::FromJson(json);
        ASSERT_TRUE(old);
        EXPECT_EQ(old->uuid, DocumentRecord::PathUuid(path));
        EXPECT_EQ(old->tests[1].meanAlarmPressure.has_value(), pressure.has_value());
        if (pressure) {
            EXPECT_NEAR(*old->tests[1].meanAlarmPressure, *pressure, 0.01);
        }
    }
}

}  // namespace
