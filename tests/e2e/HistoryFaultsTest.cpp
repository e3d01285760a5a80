// `tavra history` and saves when the archive goes wrong: a link that goes dead, a server that never
// answers, a table another session holds, records still waiting in the queue, a damaged file. Each
// ends in bounded time with its cause said once.
#include "E2eSupport.h"
#include "SilentServer.h"
#include "StallingProxy.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUrl>
#include <QUuid>

namespace {

using e2e::CliRun;

const QString kExample = QStringLiteral(TAVRA_SOURCE_DIR "/resources/examples/pump-check.xml");

class HistoryFaults : public ::testing::Test {
protected:
    void SetUp() override { qputenv("TAVRA_ARCHIVE", home.filePath("archive.sqlite").toUtf8()); }
    void TearDown() override {
        qunsetenv("TAVRA_ARCHIVE");
        if (!database.isEmpty())
            Owner(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(database));
        QSqlDatabase::removeDatabase(QStringLiteral("locker"));
    }
    CliRun tavra(const QStringList& args) { return e2e::RunTavra(home.path(), args, {}, 60000); }
    QString file(const QString& name) const { return dir.filePath(name); }
    [[nodiscard]] QStringList Queued() const {
        return QDir(home.filePath("archive-queue")).entryList({"*.json"}, QDir::Files);
    }

    // A database of its own on the test server, its tables made: its address, or "" without one.
    QString NewServerArchive() {
        server = QUrl(qEnvironmentVariable("TAVRA_TEST_POSTGRES"));
        if (!server.isValid() || server.host().isEmpty()) return {};
        database = QStringLiteral("h_%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(16));
        if (!Owner(QStringLiteral("CREATE DATABASE %1").arg(database))) return {};
        const QString address = Address(server.port());
        qputenv("TAVRA_ARCHIVE", address.toUtf8());
        const CliRun init = tavra({"history", "--init-schema"});
        EXPECT_EQ(init.exitCode, 0) << init.err.toStdString();
        return address;
    }
    [[nodiscard]] QString Address(int port) const {
        return QStringLiteral("postgresql://%1@127.0.0.1:%2/%3")
            .arg(server.userName())
            .arg(port)
            .arg(database);
    }
    bool Owner(const QString& sql) {
        bool ok = false;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("owner"));
            db.setHostName(server.host());
            db.setPort(server.port());
            db.setUserName(server.userName());
            db.setDatabaseName(server.path().mid(1));
            ok = db.open() && db.exec(sql).lastError().type() == QSqlError::NoError;
        }
        QSqlDatabase::removeDatabase(QStringLiteral("owner"));
        return ok;
    }

    QTemporaryDir home, dir;
    QUrl server;
    QString database;
};

// The network stops forwarding once the query is under way, or the server takes the connection
// and never answers: `tavra history` ends with exit 6 and says the archive did not answer, naming
// it once; so does an import, at its first document.
TEST_F(HistoryFaults, NoAnswerFromTheArchiveEndsTheHistoryInTimeWithExit6) {
    const QString direct = NewServerArchive();
    if (direct.isEmpty()) GTEST_SKIP() << "no PostgreSQL server for this run (TAVRA_TEST_POSTGRES)";
    ASSERT_TRUE(QFile::copy(kExample, file("check.xml")));
    const SilentServer silent;
    ASSERT_TRUE(silent.Listening());
    struct Case {
        const char* what;
        QStringList args;
        bool proxied;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"history, link dead", {"history", "SN-004711"}, true, "the archive did not answer in 8 s"},
        {"import, link dead", {"history", "--import", dir.path()}, true, "the archive did not answer in 8 s"},
        {"history, server silent", {"history", "SN-004711"}, false, "the archive did not answer in 5 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StallingProxy proxy(server.host(), server.port());
        ASSERT_TRUE(proxy.Listening());
        proxy.StallOn("documents");
        const QString address = c.proxied ? Address(proxy.Port()) : silent.ArchiveAddress();
        qputenv("TAVRA_ARCHIVE", address.toUtf8());
        QElapsedTimer took;
        took.start();
        const CliRun run = tavra(c.args);
        EXPECT_LT(took.elapsed(), 20000);
        EXPECT_EQ(run.exitCode, 6) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QLatin1String(c.says))) << run.err.toStdString();
        EXPECT_EQ(run.err.count(address), 1) << run.err.toStdString();
        EXPECT_FALSE(run.err.contains("cannot be reached")) << run.err.toStdString();
    }
}

// Another session holds the documents' table: the import says so at the first document and tries
// no more, instead of the lock's time-out once per document.
TEST_F(HistoryFaults, AnImportStopsAtTheFirstLockedTable) {
    if (NewServerArchive().isEmpty())
        GTEST_SKIP() << "no PostgreSQL server for this run (TAVRA_TEST_POSTGRES)";
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(QFile::copy(kExample, file(QStringLiteral("check-%1.xml").arg(i))));
    QSqlDatabase locker = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("locker"));
    locker.setHostName(server.host());
    locker.setPort(server.port());
    locker.setUserName(server.userName());
    locker.setDatabaseName(database);
    ASSERT_TRUE(locker.open());
    ASSERT_TRUE(locker.transaction());
    QSqlQuery lock(locker);
    ASSERT_TRUE(lock.exec(QStringLiteral("LOCK TABLE documents IN ACCESS EXCLUSIVE MODE")));
    QElapsedTimer took;
    took.start();
    const CliRun import = tavra({"history", "--import", dir.path()});
    EXPECT_LT(took.elapsed(), 12000);
    EXPECT_EQ(import.exitCode, 6);
    EXPECT_EQ(import.err.count("the archive's table is locked by another session"), 1)
        << import.err.toStdString();
    EXPECT_FALSE(import.err.contains("syntax error")) << import.err.toStdString();
    EXPECT_TRUE(import.out.contains("0 document(s) imported, 0 skipped, the rest not tried"))
        << import.out.toStdString();
    locker.rollback();
    lock.finish();
    locker.close();
}

// A save whose record meets a dead link is done, and says that its record goes in later; the
// record waits in the queue.
TEST_F(HistoryFaults, ASaveThroughADeadLinkSaysItsRecordGoesInLater) {
    if (NewServerArchive().isEmpty())
        GTEST_SKIP() << "no PostgreSQL server for this run (TAVRA_TEST_POSTGRES)";
    StallingProxy proxy(server.host(), server.port());
    ASSERT_TRUE(proxy.Listening());
    proxy.StallOn("documents");
    qputenv("TAVRA_ARCHIVE", Address(proxy.Port()).toUtf8());
    QElapsedTimer took;
    took.start();
    const CliRun save = tavra({"report", kExample, "--save", file("saved.xml")});
    EXPECT_LT(took.elapsed(), 15000);
    EXPECT_EQ(save.exitCode, 0) << save.err.toStdString();
    EXPECT_TRUE(QFile::exists(file("saved.xml")));
    EXPECT_TRUE(save.err.contains("The document is saved; the archive")) << save.err.toStdString();
    EXPECT_TRUE(save.err.contains("did not answer")) << save.err.toStdString();
    EXPECT_TRUE(save.err.contains("goes in later")) << save.err.toStdString();
    EXPECT_EQ(Queued().size(), 1);
}

// Records saved while the archive was away go in before the history is read: it holds them.
TEST_F(HistoryFaults, TheHistoryHoldsWhatWaitedInTheQueue) {
    int closed = 0;
    {
        const SilentServer probe;
        closed = QUrl(probe.ArchiveAddress()).port();
    }
    qputenv("TAVRA_ARCHIVE", QStringLiteral("postgresql://bench@127.0.0.1:%1/pumps").arg(closed).toUtf8());
    const CliRun save = tavra({"report", kExample, "--save", file("saved.xml")});
    EXPECT_EQ(save.exitCode, 0) << save.err.toStdString();
    EXPECT_TRUE(save.err.contains("cannot be reached")) << save.err.toStdString();
    ASSERT_EQ(Queued().size(), 1);
    qputenv("TAVRA_ARCHIVE", home.filePath("archive.sqlite").toUtf8());
    const CliRun history = tavra({"history", "SN-004711", "--json"});
    EXPECT_EQ(history.exitCode, 0) << history.err.toStdString();
    EXPECT_EQ(history.of("document").size(), 1) << history.out.toStdString();
    EXPECT_TRUE(Queued().isEmpty());
}

// `--check` reads the archive file whole; a damaged one is reported, and a save into it is done
// while its record waits, said as what it is.
TEST_F(HistoryFaults, ADamagedArchiveFileIsFoundByCheckAndTakesNoRecords) {
    // Documents of their own (each named by its path), enough for pages past the first few.
    QFile example(kExample);
    ASSERT_TRUE(example.open(QIODevice::ReadOnly));
    const QString text =
        QString::fromUtf8(example.readAll()).remove(QRegularExpression(QStringLiteral(" UUID=\"[^\"]*\"")));
    for (int i = 0; i < 60; ++i) {
        QFile out(file(QStringLiteral("check-%1.xml").arg(i)));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text.toUtf8());
    }
    ASSERT_EQ(tavra({"history", "--import", dir.path()}).exitCode, 0);
    const CliRun sound = tavra({"history", "--check", "--json"});
    EXPECT_EQ(sound.exitCode, 0) << sound.err.toStdString();
    ASSERT_EQ(sound.of("check").size(), 1);
    EXPECT_TRUE(sound.of("check").first().value("sound").toBool());

    QFile archive(home.filePath("archive.sqlite"));
    ASSERT_TRUE(archive.open(QIODevice::ReadWrite));
    const qint64 size = archive.size();
    ASSERT_GT(size, 64 * 4096);
    for (qint64 at = size / 4; at < size * 3 / 4; at += 4096) {
        archive.seek(at);
        archive.write(QByteArray(512, '\x5a'));
    }
    archive.close();
    const CliRun damaged = tavra({"history", "--check"});
    EXPECT_EQ(damaged.exitCode, 6) << damaged.out.toStdString() << damaged.err.toStdString();
    EXPECT_TRUE(damaged.out.contains("is damaged")) << damaged.out.toStdString();

    const CliRun save = tavra({"report", kExample, "--save", file("new.xml")});
    EXPECT_EQ(save.exitCode, 0) << save.err.toStdString();
    EXPECT_TRUE(save.err.contains("did not take its record: the archive file is damaged"))
        << save.err.toStdString();
    EXPECT_EQ(Queued().size(), 1);
}

}  // namespace
