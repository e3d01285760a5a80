// A department sets its archive up as the README says: the address in each bench's host.ini, read
// whole, and a bench role holding the README's GRANTs, which saves and reads and can do nothing
// else. Against the run's PostgreSQL server (TAVRA_TEST_POSTGRES, set by scripts/test).
#include "Archive.h"
#include "HostFixture.h"

#include "tavra/HostDocument.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

using namespace tavra::archive;

namespace {

class ArchiveSetup : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        qunsetenv("TAVRA_ARCHIVE");
        const QString server = qEnvironmentVariable("TAVRA_TEST_POSTGRES");
        if (server.isEmpty()) return;
        admin = *Location::Parse(server, nullptr);
    }
    void TearDown() override {
        Recorder::Finish(8000);
        for (const QString& sql : cleanup)
            Run(admin, sql, nullptr);
        HostFixture::TearDown();
    }
    [[nodiscard]] bool HaveServer() const { return admin.kind == Location::Kind::Postgres; }

    // A database of the test's own on the server.
    Location NewDatabase() {
        const QString name = QStringLiteral("s_%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(16));
        EXPECT_TRUE(Run(admin, QStringLiteral("CREATE DATABASE %1").arg(name), nullptr));
        cleanup.prepend(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
        Location l = admin;
        l.database = name;
        return l;
    }

    // One statement on its own connection as `where.user`; `code` gets the server's error code.
    static bool Run(const Location& where, const QString& sql, QString* code, QString* text = nullptr) {
        bool ok = false;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("setup"));
            db.setHostName(where.host);
            db.setPort(where.port);
            db.setUserName(where.user);
            db.setDatabaseName(where.database);
            if (db.open()) {
                QSqlQuery q(db);
                ok = q.exec(sql);
                if (code) *code = q.lastError().nativeErrorCode();
                if (text) *text = q.lastError().text();
            } else if (text) {
                *text = db.lastError().text();
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("setup"));
        return ok;
    }

    void PutHostIni(const QByteArray& bytes) const {
        QFile f(tavra::host().hostIniPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    static DocumentRecord Saved(const QString& uuid, const QString& serial, double error) {
        DocumentRecord r;
        r.uuid = uuid;
        r.path = QStringLiteral("/docs/%1.xml").arg(serial);
        r.title = QStringLiteral("Annual check");
        r.technician = QStringLiteral("A. Keller");
        r.created = r.saved = QStringLiteral("2026-03-02T10:00:00.000");
        r.xml = "<TavraDocument Version=\"1\"/>";
        r.serial = serial;
        r.analysers << AnalyserRow{1, QStringLiteral("mirel"), QStringLiteral("M2-1"),
                                   QStringLiteral("2.14")};
        TestRow flow;
        flow.position = 1;
        flow.kind = 100;
        flow.name = QStringLiteral("Flow");
        flow.status = 1;
        flow.overallError = error;
        r.tests << flow;
        return r;
    }

    Location admin;
    QStringList cleanup;
};

// The statements the README gives a department for a bench's role, as it gives them.
QStringList ReadmeGrants() {
    QFile readme(QStringLiteral(TAVRA_SOURCE_DIR "/README.md"));
    if (!readme.open(QIODevice::ReadOnly)) return {};
    const QString text = QString::fromUtf8(readme.readAll());
    static const QRegularExpression block(QStringLiteral("<<'SQL'\\n(.*?)\\n\\s*SQL\\n"),
                                          QRegularExpression::DotMatchesEverythingOption);
    const auto found = block.match(text);
    if (!found.hasMatch()) return {};
    QStringList statements;
    for (const QString& line : found.captured(1).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (!line.trimmed().isEmpty()) statements << line.trimmed();
    return statements;
}

// host.ini's address with a comma in an option was once a list to the settings reader, and the
// bench recorded into a file of its own: it is the server's address, whole, and the save goes
// there. One that cannot be read whole records nowhere and says why.
TEST_F(ArchiveSetup, TheAddressInHostIniIsReadWholeAndTheSaveGoesToTheServer) {
    const QString address =
        HaveServer() ? admin.Describe() : QStringLiteral("postgresql://tavra@127.0.0.1:5432/tavra");
    Location database = HaveServer() ? NewDatabase() : admin;
    const QString setting =
        (HaveServer() ? database.Describe() : address) + QStringLiteral("?application_name=bench1,ward3");
    PutHostIni("; ward 3\n[Settings]\narchive=" + setting.toUtf8() + "\n");
    QString error;
    const auto configured = Location::Configured(&error);
    ASSERT_TRUE(configured) << error.toStdString();
    EXPECT_EQ(configured->kind, Location::Kind::Postgres);
    EXPECT_EQ(configured->options, (QList<std::pair<QString, QString>>{{QStringLiteral("application_name"),
                                                                        QStringLiteral("bench1,ward3")}}));

    if (HaveServer()) {
        tavra::HostDocument document;
        document.identity = QUuid::createUuid().toString(QUuid::WithoutBraces);
        document.device.serialNo = QStringLiteral("SN-WHOLE");
        const QString path = home.filePath(QStringLiteral("pump.xml"));
        document.Save(path);
        EXPECT_EQ(Recorder::RecordSaved(document, path).outcome, Recorder::Outcome::Queued);
        EXPECT_TRUE(Recorder::WaitIdle(15000));
        Archive archive(database);
        ASSERT_TRUE(archive.Open(&error)) << error.toStdString();
        EXPECT_EQ(archive.History(QStringLiteral("SN-WHOLE")).size(), 1);
        // The server was told the name whole, comma and all.
        QString code, text;
        Archive open(*configured);
        ASSERT_TRUE(open.Open(&error)) << error.toStdString();
        EXPECT_TRUE(Run(admin,
                        QStringLiteral("DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_stat_activity WHERE "
                                       "application_name = 'bench1,ward3') THEN RAISE EXCEPTION 'unnamed'; "
                                       "END IF; END $$"),
                        &code, &text))
            << text.toStdString();
    } else {
        GTEST_LOG_(INFO)
            << "no PostgreSQL server for this run (TAVRA_TEST_POSTGRES): the address alone is checked";
    }
    EXPECT_FALSE(QFile::exists(home.filePath(QStringLiteral("archive.sqlite"))));

    // Not read whole: refused with the line, the archive never quietly the bench's own file.
    PutHostIni("[Settings]\narchive=\"" + setting.toUtf8() + "\n");
    error.clear();
    EXPECT_FALSE(Location::Configured(&error));
    EXPECT_TRUE(error.contains(QStringLiteral("host.ini, line 2"))) << error.toStdString();
    tavra::HostDocument other;
    const QString path = home.filePath(QStringLiteral("other.xml"));
    other.Save(path);
    const auto refused = Recorder::RecordSaved(other, path);
    EXPECT_EQ(refused.outcome, Recorder::Outcome::Failed);
    EXPECT_TRUE(refused.message.contains(QStringLiteral("line 2"))) << refused.message.toStdString();
    EXPECT_FALSE(QFile::exists(home.filePath(QStringLiteral("archive.sqlite"))));
}

// A bench role with exactly the README's GRANTs saves (a document saved again replaces its entry)
// and reads the history, and is refused whatever else would harm the other benches: a schema version
// that locks them out, a history emptied or changed, a table dropped or made.
TEST_F(ArchiveSetup, ABenchRoleWithTheReadmesGrantsSavesAndReadsAndNothingElse) {
    if (!HaveServer()) GTEST_SKIP() << "no PostgreSQL server for this run (TAVRA_TEST_POSTGRES)";
    const QStringList grants = ReadmeGrants();
    ASSERT_FALSE(grants.isEmpty()) << "the README gives the bench's GRANTs in a <<'SQL' block";
    const QString role = QStringLiteral("bench_%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
    const Location database = NewDatabase();
    cleanup << QStringLiteral("DROP ROLE IF EXISTS %1").arg(role);
    QString error;
    {
        Archive owner(database);  // what `tavra history --init-schema` does as the owner
        ASSERT_TRUE(owner.Open(&error)) << error.toStdString();
    }
    static const QRegularExpression bench3(QStringLiteral("\\bbench3\\b"));
    for (QString statement : grants) {
        statement.replace(bench3, role);
        QString text;
        ASSERT_TRUE(Run(database, statement, nullptr, &text))
            << statement.toStdString() << ": " << text.toStdString();
    }

    Location bench = database;
    bench.user = role;
    Archive archive(bench);
    ASSERT_TRUE(archive.Open(&error)) << error.toStdString();
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    ASSERT_TRUE(archive.Record(Saved(uuid, QStringLiteral("SN-B1"), 0.4), &error)) << error.toStdString();
    DocumentRecord again = Saved(uuid, QStringLiteral("SN-B1"), 0.6);
    again.saved = QStringLiteral("2026-03-02T11:00:00.000");
    ASSERT_TRUE(archive.Record(again, &error)) << error.toStdString();
    const auto history = archive.History(QStringLiteral("SN-B1"), &error);
    ASSERT_EQ(history.size(), 1) << error.toStdString();
    ASSERT_EQ(history[0].tests.size(), 1);
    EXPECT_EQ(history[0].tests[0].overallError, 0.6);
    EXPECT_EQ(archive.Search(QStringLiteral("keller"), 200, &error).size(), 1) << error.toStdString();
    EXPECT_EQ(archive.DocumentXml(history[0].id, &error), QByteArray("<TavraDocument Version=\"1\"/>"));

    for (const char* sql : {
             "INSERT INTO schema_version (version) VALUES (99)",
             "UPDATE schema_version SET version = 99",
             "DELETE FROM schema_version",
             "UPDATE documents SET technician = 'someone else'",
             "UPDATE tests SET overall_error = 0",
             "TRUNCATE documents, tests, analysers",
             "DROP TABLE tests",
             "ALTER TABLE documents ADD COLUMN note TEXT",
             "CREATE TABLE notes (id INTEGER)",
         }) {
        SCOPED_TRACE(sql);
        QString code;
        EXPECT_FALSE(Run(bench, QLatin1String(sql), &code));
        EXPECT_EQ(code, QStringLiteral("42501")) << "refused for want of the right, not for another reason";
    }
    Archive check(database);
    ASSERT_TRUE(check.Open(&error)) << error.toStdString();
    EXPECT_EQ(check.SchemaVersion(), Archive::kSchemaVersion);
    EXPECT_EQ(check.History(QStringLiteral("SN-B1")).size(), 1);
}

}  // namespace
