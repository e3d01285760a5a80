// The archive of saved documents, the same table of tests against both engines: an SQLite file, and
// a PostgreSQL server when the test run has one (TAVRA_TEST_POSTGRES, set by scripts/test).
#include "Archive.h"
#include "DriverTestSupport.h"
#include "HostFixture.h"

#include "tavra/HostDocument.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

using namespace tavra::archive;

namespace {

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
            database = QStringLiteral("t_%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(16));
            ASSERT_TRUE(Admin(*admin, QStringLiteral("CREATE DATABASE %1").arg(database)));
            location = *admin;
            location.database = database;
            adminLocation = *admin;
        } else {
            location.kind = Location::Kind::Sqlite;
            location.file = home.filePath(QStringLiteral("archive.sqlite"));
        }
        qputenv("TAVRA_ARCHIVE", location.Describe().toUtf8());
    }
    void TearDown() override {
        qunsetenv("TAVRA_ARCHIVE");
        if (!database.isEmpty()) Admin(adminLocation, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(database));
        HostFixture::TearDown();
    }
    static bool Postgres() { return QLatin1String(GetParam()) == QLatin1String("postgres"); }

    // A statement on the server's own database (names made by the test, never typed in).
    static bool Admin(const Location& server, const QString& sql) {
        bool ok = false;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("admin"));
            db.setHostName(server.host);
            db.setPort(server.port);
            db.setUserName(server.user);
            db.setDatabaseName(server.database);
            ok = db.open() && db.exec(sql).lastError().type() == QSqlError::NoError;
            if (!ok) ADD_FAILURE() << db.lastError().text().toStdString();
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("admin"));
        return ok;
    }

    static DocumentRecord Saved(const QString& path, const QString& created, const QString& serial, double error,
                                int status = 1) {
        DocumentRecord r;
        r.path = path;
        r.title = QStringLiteral("Annual check");
        r.technician = QStringLiteral("A. Keller");
        r.created = created;
        r.saved = created;
        r.sha256 = QStringLiteral("00");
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
    QString database;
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

    // Saving the same path again replaces that document's rows.
    ASSERT_TRUE(archive.Record(Saved("/docs/2024.xml", "2024-03-01T10:00:00", "SN-1", 1.0), &error));
    EXPECT_EQ(archive.DocumentCount(), 4);
    EXPECT_DOUBLE_EQ(*archive.History(QStringLiteral("SN-1"))[1].tests[0].overallError, 1.0);

    // Searching by a part of serial, model or technician; what is typed is only ever a value.
    EXPECT_EQ(archive.Search(QStringLiteral("sn-")).size(), 4);
    EXPECT_EQ(archive.Search(QStringLiteral("keller")).size(), 4);
    EXPECT_EQ(archive.Search(QStringLiteral("%")).size(), 0);
    EXPECT_EQ(archive.Search(QStringLiteral("' OR 1=1 --")).size(), 0);
    EXPECT_EQ(archive.History(QStringLiteral("' OR '1'='1")).size(), 0);
    EXPECT_EQ(archive.DocumentXml(history[0].id), QByteArray("<TavraDocument Version=\"1\"/>"));
}

TEST_P(ArchiveEngine, AnArchiveOfTheFirstSchemaIsBroughtUpToDateWithItsDocuments) {
    {
        Archive first(location);
        QString error;
        ASSERT_TRUE(first.OpenAt(1, &error)) << error.toStdString();
        EXPECT_EQ(first.SchemaVersion(), 1);
    }
    // A document written by the first version, in its own columns.
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(Postgres() ? "QPSQL" : "QSQLITE", "v1");
        if (Postgres()) {
            db.setHostName(location.host);
            db.setPort(location.port);
            db.setUserName(location.user);
            db.setDatabaseName(location.database);
        } else {
            db.setDatabaseName(location.file);
        }
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("INSERT INTO documents (path, title, technician, created, saved, sha256, xml, pump_serial, "
                           "pump_asset) VALUES ('/old.xml', 'Old', 'B.', '2021-01-01T08:00:00', "
                           "'2021-01-01T09:00:00', '00', '<x/>', 'SN-OLD', 'A-OLD')"))
            << q.lastError().text().toStdString();
        ASSERT_TRUE(q.exec("INSERT INTO tests (document_id, position, kind, name, status, overall_error) SELECT id, 1, "
                           "100, 'Flow', 1, 0.7 FROM documents"));
        db.close();
    }
    QSqlDatabase::removeDatabase("v1");

    Archive archive(location);
    QString error;
    ASSERT_TRUE(archive.Open(&error)) << error.toStdString();
    EXPECT_EQ(archive.SchemaVersion(), Archive::kSchemaVersion);
    const auto history = archive.History(QStringLiteral("SN-OLD"));
    ASSERT_EQ(history.size(), 1);
    ASSERT_EQ(history[0].tests.size(), 1);
    EXPECT_DOUBLE_EQ(*history[0].tests[0].overallError, 0.7);
    EXPECT_FALSE(history[0].tests[0].errorLower);
    EXPECT_TRUE(history[0].analysers.isEmpty());
    // And it takes new saves.
    EXPECT_TRUE(archive.Record(Saved("/new.xml", "2026-01-01T08:00:00", "SN-OLD", 0.1), &error));
    EXPECT_EQ(archive.History(QStringLiteral("SN-OLD")).size(), 2);
}

// The record of a saved document waits in the queue while the archive cannot be reached, the user
// is told once, and it goes in, in order, when the archive is back.
TEST_P(ArchiveEngine, SavesWaitInTheQueueWhileTheArchiveIsUnreachableAndGoInWhenItIsBack) {
    tavra::HostDocument document;
    document.device.serialNo = QStringLiteral("SN-Q");
    const auto save = [&](const char* name) {
        const QString path = home.filePath(QLatin1String(name));
        document.title = QLatin1String(name);
        document.Save(path);
        return Recorder::RecordSaved(document, path);
    };
    // Nobody answers on this port, or at this file's folder (a file where the folder should be).
    QFile blocker(home.filePath(QStringLiteral("not-a-folder")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qputenv("TAVRA_ARCHIVE", Postgres() ? QByteArray("postgresql://nobody@127.0.0.1:1/none")
                                        : home.filePath(QStringLiteral("not-a-folder/archive.sqlite")).toUtf8());
    const auto first = save("first.xml");
    EXPECT_EQ(first.outcome, Recorder::Outcome::Queued);
    EXPECT_FALSE(first.message.isEmpty());
    const auto second = save("second.xml");
    EXPECT_EQ(second.outcome, Recorder::Outcome::Queued);
    EXPECT_TRUE(second.message.isEmpty()) << "told once";
    EXPECT_EQ(QDir(Recorder::QueueFolder()).entryList({"*.json"}, QDir::Files).size(), 2);
    EXPECT_TRUE(QFile::exists(home.filePath(QStringLiteral("second.xml"))));

    qputenv("TAVRA_ARCHIVE", location.Describe().toUtf8());
    EXPECT_EQ(save("third.xml").outcome, Recorder::Outcome::Recorded);
    EXPECT_TRUE(QDir(Recorder::QueueFolder()).entryList({"*.json"}, QDir::Files).isEmpty());
    Archive archive(location);
    ASSERT_TRUE(archive.Open(nullptr));
    const auto history = archive.History(QStringLiteral("SN-Q"));
    ASSERT_EQ(history.size(), 3);
}

// Four processes saving at once into one archive: every document exactly once.
TEST_P(ArchiveEngine, FourProcessesSavingAtOnceLoseAndDoubleNothing) {
    {
        Archive archive(location);
        ASSERT_TRUE(archive.Open(nullptr));
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TAVRA_HOME"), home.path());
    env.insert(QStringLiteral("TAVRA_ARCHIVE"), location.Describe());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    std::vector<std::unique_ptr<QProcess>> writers;
    constexpr int kEach = 25;
    for (int w = 0; w < 4; ++w) {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedChannels);
        // Each writes its own documents, and all of them one shared path again and again.
        p->start(QStringLiteral(WRITER_BIN), {QString::number(w), QString::number(kEach)});
        writers.push_back(std::move(p));
    }
    for (auto& p : writers) {
        ASSERT_TRUE(p->waitForFinished(120000));
        EXPECT_EQ(p->exitCode(), 0);
    }
    Archive archive(location);
    ASSERT_TRUE(archive.Open(nullptr));
    EXPECT_EQ(archive.DocumentCount(), 4 * kEach + 1);
    for (int w = 0; w < 4; ++w)
        EXPECT_EQ(archive.History(QStringLiteral("W%1").arg(w)).size(), kEach) << w;
    EXPECT_EQ(archive.History(QStringLiteral("SHARED")).size(), 1);
}

// The department's server stopped in the middle of a day's work and started again.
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
        const QString path = home.filePath(QLatin1String(name));
        document.Save(path);
        return Recorder::RecordSaved(document, path).outcome;
    };
    EXPECT_EQ(save("before.xml"), Recorder::Outcome::Recorded);
    ASSERT_TRUE(server("pause"));
    const auto during = save("during.xml");
    const bool resumed = server("resume");
    EXPECT_EQ(during, Recorder::Outcome::Queued);
    ASSERT_TRUE(resumed);
    // A server found away is asked again after a while, not at every save; a save meanwhile waits
    // in the queue too.
    auto after = save("after.xml");
    for (int second = 0; second < 40 && after != Recorder::Outcome::Recorded; ++second) {
        Settle(1000);
        after = save("after.xml");
    }
    ASSERT_EQ(after, Recorder::Outcome::Recorded);
    Archive archive(location);
    ASSERT_TRUE(archive.Open(nullptr));
    EXPECT_EQ(archive.History(QStringLiteral("SN-OUT")).size(), 3);
}

INSTANTIATE_TEST_SUITE_P(Engines, ArchiveEngine, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return std::string(info.param); });

TEST(ArchiveLocation, SettingsAreReadAndAPasswordIsRefused) {
    QString error;
    const auto pg = Location::Parse(QStringLiteral("postgresql://bench3@db.ward.local:5433/pumps"), &error);
    ASSERT_TRUE(pg);
    EXPECT_EQ(pg->kind, Location::Kind::Postgres);
    EXPECT_EQ(pg->host, QStringLiteral("db.ward.local"));
    EXPECT_EQ(pg->port, 5433);
    EXPECT_EQ(pg->user, QStringLiteral("bench3"));
    EXPECT_EQ(pg->database, QStringLiteral("pumps"));
    EXPECT_EQ(Location::Parse(QStringLiteral("OFF"), &error)->kind, Location::Kind::Off);
    EXPECT_FALSE(Location::Parse(QStringLiteral("postgresql://bench3:secret@db/pumps"), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("PGPASSWORD"))) << error.toStdString();
    EXPECT_FALSE(error.contains(QStringLiteral("secret")));
    EXPECT_FALSE(Location::Parse(QStringLiteral("postgresql://db"), &error));
}

}  // namespace
