// What the archive does when the department's server or the bench's file goes wrong: a link that
// goes dead, a table another session holds, a server restarted, refusals of every kind, a damaged
// file; each ends in time and is said by its cause.
#include "Ask.h"
#include "DriverTestSupport.h"
#include "HostFixture.h"
#include "SilentServer.h"
#include "StallingProxy.h"

#include "tavra/HostDocument.h"

#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUuid>

#include <future>
#include <thread>

#include <sys/stat.h>
#include <utime.h>

using namespace tavra::archive;

namespace {

DocumentRecord Saved(const QString& path, const QString& serial, const QByteArray& xml = "<TavraDocument/>") {
    DocumentRecord r;
    r.path = path;
    r.created = r.saved = QStringLiteral("2026-12-14T10:00:00");
    r.xml = xml;
    r.serial = serial;
    TestRow t;
    t.position = 1;
    t.kind = 100;
    t.status = 1;
    r.tests << t;
    return r;
}

// An archive of its own on the test server, and the server's owner at hand.
class ArchiveServer : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        const QString server = qEnvironmentVariable("TAVRA_TEST_POSTGRES");
        if (server.isEmpty()) GTEST_SKIP() << "no PostgreSQL server for this run (TAVRA_TEST_POSTGRES)";
        admin = *Location::Parse(server, nullptr);
        name = QStringLiteral("f_%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(16));
        ASSERT_TRUE(Admin(admin, QStringLiteral("CREATE DATABASE %1").arg(name)));
        location = admin;
        location.database = name;
        Archive archive(location);
        ASSERT_TRUE(archive.Open(nullptr));
    }
    void TearDown() override {
        Recorder::Finish(10000);
        if (!name.isEmpty())
            Admin(admin, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
        for (const QString& role : roles)
            Admin(admin, QStringLiteral("DROP ROLE IF EXISTS %1").arg(role));
        HostFixture::TearDown();
    }
    // Statements as the server's owner (names made by the test, never typed in).
    static bool Admin(const Location& where, const QString& sql) {
        bool ok = false;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("owner"));
            db.setHostName(where.host);
            db.setPort(where.port);
            db.setUserName(where.user);
            db.setDatabaseName(where.database);
            ok = db.open() && db.exec(sql).lastError().type() == QSqlError::NoError;
            if (!ok) ADD_FAILURE() << sql.toStdString() << ": " << db.lastError().text().toStdString();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("owner"));
        return ok;
    }
    Location Through(const StallingProxy& proxy) const {
        Location l = location;
        l.host = QStringLiteral("127.0.0.1");
        l.port = proxy.Port();
        return l;
    }

    Location admin, location;
    QString name;
    QStringList roles;
};

// A bench's own archive file.
class ArchiveFile : public HostFixture {};

struct Outcome {
    bool ok = false;
    Failure failure = Failure::None;
    QString error;
    qint64 ms = 0;
};

// Runs `operation` on an archive of its own on another thread (a connection belongs to one
// thread), and waits for it no longer than `bound`: a wait that never ends fails the test instead
// of hanging it.
Outcome Within(int boundMs, const Location& where, const std::function<bool(Archive&, QString*)>& operation,
               bool* ended) {
    std::promise<Outcome> promise;
    auto future = promise.get_future();
    std::thread worker([&] {
        Archive archive(where);
        Outcome o;
        QString error;
        if (!archive.Open(&error)) {
            o.error = error;
            o.failure = archive.LastFailure();
            promise.set_value(o);
            return;
        }
        QElapsedTimer took;
        took.start();
        o.ok = operation(archive, &o.error);
        o.ms = took.elapsed();
        o.failure = archive.LastFailure();
        promise.set_value(o);
    });
    *ended = future.wait_for(std::chrono::milliseconds(boundMs)) == std::future_status::ready;
    if (*ended) {
        worker.join();
        return future.get();
    }
    worker.detach();  // freed when the proxy goes: its sockets close
    return {};
}

// The network stops forwarding once the statement is under way, both sockets kept open: every
// operation ends at the deadline, with its connection dropped, and says that the archive did not
// answer; the next one connects anew.
TEST_F(ArchiveServer, ADeadLinkEndsEveryOperationAtTheDeadlineAndSaysSo) {
    struct Case {
        const char* what;
        std::function<bool(Archive&, QString*)> operation;
    };
    const std::vector<Case> cases = {
        {"history",
         [](Archive& a, QString* e) {
             a.History(QStringLiteral("SN-1"), e);
             return e->isEmpty();
         }},
        {"record", [](Archive& a, QString* e) { return a.Record(Saved("/dead/link.xml", "SN-1"), e); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto proxy = std::make_unique<StallingProxy>(location.host, location.port);
        ASSERT_TRUE(proxy->Listening());
        // Whatever names the documents' table comes once the connection is made and its schema read.
        proxy->StallOn("documents");
        bool ended = false;
        const Outcome o =
            Within((Archive::kDeadlineSeconds + 6) * 1000, Through(*proxy), c.operation, &ended);
        EXPECT_TRUE(ended) << "still waiting for the archive";
        if (!ended) continue;
        EXPECT_TRUE(proxy->Stalled());
        EXPECT_FALSE(o.ok);
        EXPECT_EQ(o.failure, Failure::NoAnswer) << o.error.toStdString();
        EXPECT_EQ(o.error, QStringLiteral("the archive did not answer in 8 s"));
        EXPECT_GE(o.ms, (Archive::kDeadlineSeconds - 1) * 1000);
    }
}

// The window asks and goes on: the answer, or that there was none in time, comes on its own
// thread. A server that takes the connection and never answers costs the caller nothing.
TEST_F(ArchiveFile, AskAnswersOnTheCallersThreadAndNeverWaitsForAServerThatNeverAnswers) {
    Location file;
    file.file = home.filePath(QStringLiteral("archive.sqlite"));
    {
        Archive archive(file);
        ASSERT_TRUE(archive.Open(nullptr));
        ASSERT_TRUE(archive.Record(Saved(home.filePath("a.xml"), "SN-ASK"), nullptr));
    }
    const SilentServer silent;
    ASSERT_TRUE(silent.Listening());
    struct Case {
        const char* what;
        Location where;
        Failure failure;
        qsizetype found;
    };
    const std::vector<Case> cases = {
        {"file", file, Failure::None, 1},
        {"silent server", *Location::Parse(silent.ArchiveAddress(), nullptr), Failure::NoAnswer, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QObject window;
        std::optional<Answer> answer;
        qsizetype found = -1;
        QThread* heardOn = nullptr;
        QElapsedTimer took;
        took.start();
        Ask(
            c.where, &window, [](Archive& a, QString* e) { return a.History(QStringLiteral("SN-ASK"), e); },
            [&](const QList<HistoryEntry>& entries, const Answer& a) {
                answer = a;
                found = entries.size();
                heardOn = QThread::currentThread();
            });
        EXPECT_LT(took.elapsed(), 200);
        ASSERT_TRUE(WaitUntil([&] { return answer.has_value(); }, (Archive::kDeadlineSeconds + 2) * 1000));
        EXPECT_EQ(heardOn, QThread::currentThread());
        EXPECT_EQ(answer->failure, c.failure) << answer->error.toStdString();
        EXPECT_EQ(found, c.found);
        if (c.failure == Failure::NoAnswer) {
            EXPECT_TRUE(answer->error.contains(QStringLiteral("did not answer in")))
                << answer->error.toStdString();
        }
    }
    // Gone before the answer: never called.
    bool called = false;
    {
        QObject window;
        Ask(
            file, &window, [](Archive& a, QString* e) { return a.DocumentXml(1, e); },
            [&](const QByteArray&, const Answer&) { called = true; });
    }
    WaitUntil([] { return false; }, 500);
    EXPECT_FALSE(called);
}

// Another session holds the documents' table: a save and a read give up after the lock's time-out
// and say so, not as the statement's "syntax error".
TEST_F(ArchiveServer, ATableLockedByAnotherSessionIsSaidAsSuch) {
    {
        QSqlDatabase locker = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("locker"));
        locker.setHostName(location.host);
        locker.setPort(location.port);
        locker.setUserName(location.user);
        locker.setDatabaseName(location.database);
        ASSERT_TRUE(locker.open());
        ASSERT_TRUE(locker.transaction());
        QSqlQuery lock(locker);
        ASSERT_TRUE(lock.exec(QStringLiteral("LOCK TABLE documents IN ACCESS EXCLUSIVE MODE")));
        Archive archive(location);
        ASSERT_TRUE(archive.Open(nullptr));
        QString error;
        EXPECT_FALSE(archive.Record(Saved("/locked.xml", "SN-L"), &error));
        EXPECT_EQ(archive.LastFailure(), Failure::Locked);
        EXPECT_TRUE(error.startsWith(QStringLiteral("the archive's table is locked by another session")))
            << error.toStdString();
        error.clear();
        archive.History(QStringLiteral("SN-L"), &error);
        EXPECT_EQ(archive.LastFailure(), Failure::Locked) << error.toStdString();
        locker.rollback();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("locker"));
}

// The server ended this bench's connection (restarted, or its administrator ended the session):
// the next save connects again and goes in, without a word.
TEST_F(ArchiveServer, AConnectionTheServerEndedIsMadeAgainBeforeAnythingIsSaid) {
    const QString dir = qEnvironmentVariable("TAVRA_TEST_POSTGRES_DIR");
    const auto restart = [&] {
        return !dir.isEmpty() &&
               QProcess::execute(QStringLiteral(TEST_POSTGRES_SCRIPT), {QStringLiteral("pause"), dir}) == 0 &&
               QProcess::execute(QStringLiteral(TEST_POSTGRES_SCRIPT), {QStringLiteral("resume"), dir}) == 0;
    };
    const auto terminate = [&] {
        return Admin(admin, QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE "
                                           "datname = '%1' AND pid <> pg_backend_pid()")
                                .arg(name));
    };
    Archive archive(location);
    ASSERT_TRUE(archive.Open(nullptr));
    ASSERT_TRUE(archive.Record(Saved("/before.xml", "SN-R"), nullptr));
    int saves = 1;
    for (const auto& [what, end] : std::vector<std::pair<const char*, std::function<bool()>>>{
             {"session ended", terminate}, {"server restarted", restart}}) {
        SCOPED_TRACE(what);
        if (!end()) {
            ADD_FAILURE() << "could not end the connection";
            continue;
        }
        QString error;
        EXPECT_TRUE(archive.Record(Saved(QStringLiteral("/after-%1.xml").arg(saves), "SN-R"), &error))
            << error.toStdString();
        EXPECT_EQ(archive.LastFailure(), Failure::None);
        ++saves;
    }
    EXPECT_EQ(archive.History(QStringLiteral("SN-R")).size(), saves);
}

// A window's save after the server ended its connection goes in without a word: the recorder's
// connection is made again, not reported as an archive that cannot be reached.
TEST_F(ArchiveServer, AWindowsSaveAfterTheServerEndedItsConnectionGoesInSilently) {
    qputenv("TAVRA_ARCHIVE", location.Describe().toUtf8());
    QObject window;
    QStringList told;
    const auto save = [&](const QString& name) {
        tavra::HostDocument document;
        document.device.serialNo = QStringLiteral("SN-W");
        const QString path = home.filePath(name);
        document.Save(path);
        return Recorder::RecordSaved(document, path, &window,
                                     [&](const Recorder::Result& later) { told << later.message; })
            .outcome;
    };
    EXPECT_EQ(save(QStringLiteral("first.xml")), Recorder::Outcome::Queued);
    ASSERT_TRUE(Recorder::WaitIdle(10000));
    ASSERT_TRUE(Admin(admin, QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE "
                                            "datname = '%1' AND pid <> pg_backend_pid()")
                                 .arg(name)));
    EXPECT_EQ(save(QStringLiteral("second.xml")), Recorder::Outcome::Queued);
    EXPECT_TRUE(Recorder::WaitIdle(10000));
    WaitUntil([] { return false; }, 200);  // a message on its way would arrive meanwhile
    EXPECT_TRUE(told.isEmpty()) << told.join('\n').toStdString();
    Archive archive(location);
    ASSERT_TRUE(archive.Open(nullptr));
    EXPECT_EQ(archive.History(QStringLiteral("SN-W")).size(), 2);
    qunsetenv("TAVRA_ARCHIVE");
}

// Each refusal says what it is and who mends it, the server's words on one line, and never the
// address itself (the caller names it once).
TEST_F(ArchiveServer, EachRefusalIsSaidByItsCause) {
    int closedPort = 0;
    {
        const SilentServer probe;  // a port nothing listens on once it is gone
        closedPort = Location::Parse(probe.ArchiveAddress(), nullptr)->port;
    }
    roles << QStringLiteral("bench_%1").arg(name);
    ASSERT_TRUE(Admin(admin, QStringLiteral("CREATE ROLE %1 LOGIN").arg(roles.first())));
    Location unreachable = location, stranger = location, noRight = location, newer = location;
    unreachable.host = QStringLiteral("127.0.0.1");
    unreachable.port = closedPort;
    stranger.user = QStringLiteral("nobody_%1").arg(name);
    noRight.user = roles.first();
    newer.database = name;
    struct Case {
        const char* what;
        Location where;
        std::function<void()> before;
        Failure failure;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"nothing listens", unreachable, {}, Failure::Unreachable, "cannot be reached ("},
        {"no such user", stranger, {}, Failure::Login, "the server refused the user nobody_"},
        {"no right on the tables", noRight, {}, Failure::NoRight, "lacks a right on the archive's tables"},
        {"a later version's schema", newer,
         [&] { Admin(location, QStringLiteral("INSERT INTO schema_version (version) VALUES (99)")); },
         Failure::NewerSchema, "made by a later version of tavra"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.before) c.before();
        Archive archive(c.where);
        QString error;
        EXPECT_FALSE(archive.Open(&error));
        EXPECT_EQ(archive.LastFailure(), c.failure) << error.toStdString();
        EXPECT_TRUE(error.contains(QLatin1String(c.says))) << error.toStdString();
        EXPECT_FALSE(error.contains(QLatin1Char('\n'))) << error.toStdString();
        EXPECT_FALSE(error.contains(c.where.Describe())) << error.toStdString();
        if (c.failure != Failure::Unreachable) {
            EXPECT_FALSE(error.contains(QStringLiteral("cannot be reached"))) << error.toStdString();
        }
    }
}

// A statement that fails keeps the document out of the server's log: neither its text nor its
// bytes in hex.
TEST_F(ArchiveServer, AFailingSaveKeepsTheDocumentOutOfTheServersLog) {
    const QString dir = qEnvironmentVariable("TAVRA_TEST_POSTGRES_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "the test server's log is not at hand (TAVRA_TEST_POSTGRES_DIR)";
    ASSERT_TRUE(Admin(location, QStringLiteral("ALTER TABLE documents ADD CONSTRAINT small CHECK "
                                               "(octet_length(xml) < 200)")));
    const QByteArray marker = "PATIENT-WARD-7-" + QUuid::createUuid().toByteArray(QUuid::Id128);
    const QByteArray xml =
        "<TavraDocument Title=\"" + marker + "\">" + QByteArray(400, 'x') + "</TavraDocument>";
    Archive archive(location);
    ASSERT_TRUE(archive.Open(nullptr));
    QString error;
    EXPECT_FALSE(archive.Record(Saved("/logged.xml", "SN-LOG", xml), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("small"))) << error.toStdString();
    QFile log(dir + QStringLiteral("/server.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray logged = log.readAll();
    EXPECT_TRUE(logged.contains("violates check constraint \"small\""));
    EXPECT_FALSE(logged.contains(marker));
    EXPECT_FALSE(logged.contains(marker.toHex()));
}

// A damaged archive file is noticed when it is opened or first read, and nothing is recorded into
// it; its record waits in the queue, said as what it is.
TEST_F(ArchiveFile, ADamagedArchiveFileIsRefusedAndTheRecordWaits) {
    const auto made = [&](const QString& name, int documents) {
        Location l;
        l.file = home.filePath(name);
        Archive archive(l);
        EXPECT_TRUE(archive.Open(nullptr));
        for (int i = 0; i < documents; ++i)
            EXPECT_TRUE(archive.Record(
                Saved(QStringLiteral("/d/%1.xml").arg(i), QStringLiteral("SN-%1").arg(i)), nullptr));
        return l;
    };
    const auto aged = [](const QString& file) {
        const utimbuf old{std::time(nullptr) - 3600, std::time(nullptr) - 3600};
        return ::utime(QFile::encodeName(file).constData(), &old) == 0;
    };
    struct Case {
        const char* what;
        std::function<Location()> damage;
    };
    const std::vector<Case> cases = {
        {"random bytes in its middle",
         [&] {
             const Location l = made(QStringLiteral("middle.sqlite"), 200);
             QFile f(l.file);
             EXPECT_TRUE(f.open(QIODevice::ReadWrite));
             const qint64 size = f.size();
             f.seek(size / 2);
             QByteArray noise(static_cast<int>(size / 4), '\0');
             quint32 x = 2463534242u;
             for (char& b : noise) {
                 x ^= x << 13;
                 x ^= x >> 17;
                 x ^= x << 5;
                 b = static_cast<char>(x);
             }
             f.write(noise);
             return l;
         }},
        {"a copy without its -wal file",
         [&] {
             Location l;
             l.file = home.filePath(QStringLiteral("copy.sqlite"));
             Location live;
             live.file = home.filePath(QStringLiteral("live.sqlite"));
             Archive archive(live);  // open: its tables are still in the -wal file
             EXPECT_TRUE(archive.Open(nullptr));
             EXPECT_TRUE(QFile::copy(live.file, l.file));
             EXPECT_TRUE(aged(l.file));
             return l;
         }},
        {"an empty file where an archive was",
         [&] {
             Location l;
             l.file = home.filePath(QStringLiteral("empty.sqlite"));
             QFile f(l.file);
             EXPECT_TRUE(f.open(QIODevice::WriteOnly));
             f.close();
             EXPECT_TRUE(aged(l.file));
             return l;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Location l = c.damage();
        Archive archive(l);
        QString error;
        const bool taken = archive.Open(&error) && archive.Record(Saved("/new.xml", "SN-NEW"), &error);
        EXPECT_FALSE(taken);
        EXPECT_EQ(archive.LastFailure(), Failure::Damaged) << error.toStdString();
        EXPECT_TRUE(error.startsWith(QStringLiteral("the archive file is damaged"))) << error.toStdString();
    }
}

}  // namespace
