// Nothing saved is lost: a full disk never passes for a save, an interrupted run is never written
// over, and one file is never the target of two writers. `tavra` in its own process, as used.
#include "E2eSupport.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <QUuid>

namespace {

using e2e::CliRun;
using e2e::SimProcess;

const QString kExample = QStringLiteral(TAVRA_SOURCE_DIR "/resources/examples/pump-check.xml");

QByteArray Bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void Put(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

class NothingSavedLost : public e2e::RunTest {
protected:
    // Waits until the run has printed `code` (a record) once.
    static void AwaitRecord(QProcess& p, const QString& code) {
        const QByteArray needle = QStringLiteral("\"code\":\"%1\"").arg(code).toUtf8();
        QElapsedTimer waited;
        waited.start();
        while (p.state() == QProcess::Running && waited.elapsed() < 60000) {
            p.waitForReadyRead(200);
            while (p.canReadLine())
                if (p.readLine().contains(needle)) return;
        }
    }
};

// Each file the program writes, on a disk with room for 4 000 bytes a file: the earlier file stays
// as it was, the error names the file, and the command fails.
TEST_F(NothingSavedLost, AFullDiskKeepsTheEarlierFileAndNamesTheOneThatFailed) {
    const QString doc = file("pump.xml"), pdf = file("pump.pdf");
    const QString ini = QDir(home.path()).filePath("host.ini");
    const QString book = QDir(home.path()).filePath("analysers.json");
    struct Case {
        const char* what;
        QStringList args;
        QString target;
        int exitCode;
    };
    const Case cases[] = {
        {"document", {"report", kExample, "--save", doc}, doc, 6},
        {"report", {"report", kExample, "--pdf", pdf}, pdf, 6},
        {"host.ini",
         {"ports", "assign", "3", QString(300, 'p').prepend("/dev/"), "--model", "Dravo"},
         ini,
         6},
        {"calibrations",
         {"analysers", "set", "DR10452730", "--calibrated", "2026-01-05", "--due", "2027-01-05"},
         book,
         6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An earlier file that the new one outgrows.
        QByteArray earlier = QByteArray("earlier ") + QByteArray(3800, 'x');
        if (c.target == ini)
            earlier = QByteArray("[Settings]\nGUI=English\nNote=") + QByteArray(3800, 'n') + '\n';
        if (c.target == book) {
            QStringList analysers;
            for (int i = 0; i < 60; ++i)
                analysers << QStringLiteral(
                                 "\"DR%1\": {\"calibrated\": \"2025-01-01\", \"due\": \"2026-01-01\"}")
                                 .arg(i);
            earlier = ('{' + analysers.join(", ") + '}').toUtf8();
        }
        Put(c.target, earlier);
        const QByteArray before = Bytes(c.target);
        const CliRun run = tavraOnAFullDisk(4000, c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        EXPECT_EQ(Bytes(c.target), before);
        EXPECT_TRUE(run.err.contains(QFileInfo(c.target).fileName())) << run.err.toStdString();
        // Nothing half-written is left beside it.
        EXPECT_EQ(QDir(QFileInfo(c.target).absolutePath())
                      .entryList(QDir::Files | QDir::Hidden)
                      .filter(".tmp")
                      .size(),
                  0);
    }
    // No folder to take it: said as such, never taken for another run writing there.
    const CliRun nowhere = tavra({"report", kExample, "--save", file("missing/pump.xml")});
    EXPECT_EQ(nowhere.exitCode, 6) << nowhere.err.toStdString();
    EXPECT_TRUE(nowhere.err.contains("missing/pump.xml cannot be written")) << nowhere.err.toStdString();
    EXPECT_FALSE(nowhere.err.contains("another run")) << nowhere.err.toStdString();
}

// The document fits, its history record does not: the document is saved, and the command says that
// the pump's history lacks it and fails, rather than ending as though all was kept.
TEST_F(NothingSavedLost, ASaveWhoseHistoryRecordCannotBeKeptSaysSoAndFails) {
    const QString doc = file("pump.xml");
    // The record carries the whole document besides its figures: room for the one, not the other.
    const CliRun run =
        tavraOnAFullDisk(QFileInfo(kExample).size() + 1000, {"report", kExample, "--save", doc});
    EXPECT_EQ(run.exitCode, 6) << run.err.toStdString();
    EXPECT_TRUE(Bytes(doc).trimmed().endsWith("</TavraDocument>")) << "the document itself is saved whole";
    EXPECT_TRUE(run.err.contains("is saved, but it is not recorded in the pump's history"))
        << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("archive-queue")) << run.err.toStdString();

    // An archive setting that cannot be used keeps no record either: said, never a silent file
    // somewhere else.
    const QString here = QDir::current().entryList().join(' ');  // where a relative path would lead
    for (const char* setting : {"archive.sqlite", "postgresq://bench3@db/pumps"}) {
        SCOPED_TRACE(setting);
        qputenv("TAVRA_ARCHIVE", setting);
        const CliRun refused = tavra({"report", kExample, "--save", doc});
        qunsetenv("TAVRA_ARCHIVE");
        EXPECT_EQ(refused.exitCode, 6) << refused.err.toStdString();
        EXPECT_TRUE(refused.err.contains("not recorded in the pump's history")) << refused.err.toStdString();
        EXPECT_EQ(QDir::current().entryList().join(' ').toStdString(), here.toStdString());
    }
}

// The document of a run cannot be written: the run says so, exits 6, and its partial copy stays for
// --resume; a copy that cannot be written at all stops the run before the analyser is touched.
TEST_F(NothingSavedLost, ARunWhoseDocumentCannotBeWrittenKeepsItsPartialCopy) {
    SimProcess sim({"--model", "mirel", "--speed", "10"});
    ASSERT_FALSE(sim.path.isEmpty());
    // A department's folder, open to the group: the copy beside the document leaves it so.
    const QString shared = file("shared");
    ASSERT_TRUE(QDir().mkpath(shared));
    const auto open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                      QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    ASSERT_TRUE(QFile::setPermissions(shared, open));
    const QString doc = shared + "/run.xml", partial = doc + ".partial";
    const QStringList args{"run",        "flow",      "--device",    sim.path,  "--model",
                           "mirel",      "--channel", "1",           "--delay", "0",
                           "--interval", "1",         "--test-time", "240",     "--pump-serial",
                           "SP3-004512", "--save",    doc,           "--json"};
    // Room for the copy made before the test, not for the document with its four minutes of samples.
    const CliRun run = tavraOnAFullDisk(12000, args);
    EXPECT_EQ(run.exitCode, 6) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("run.xml")) << run.err.toStdString();
    // The copy outgrew the room while the test ran: said with the system's reason.
    EXPECT_TRUE(run.err.contains("run.xml.partial: File too large")) << run.err.toStdString();
    // Nor is there room for the whole document anywhere else: said plainly, never "kept".
    EXPECT_TRUE(run.err.contains("could not be written anywhere")) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains("is kept in")) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains("Unknown error")) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("NOT SAVED") || !run.of("document").isEmpty()) << run.out.toStdString();
    EXPECT_FALSE(QFile::exists(doc));
    ASSERT_TRUE(QFile::exists(partial));
    EXPECT_EQ(QFileInfo(partial).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    EXPECT_EQ(QFileInfo(shared).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
              open & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser))
        << "the document's folder was made private";

    // What the copy holds becomes the document.
    const CliRun resumed = tavra({"run", "--resume", partial, "--save", doc, "--json"});
    EXPECT_EQ(resumed.exitCode, 1) << resumed.err.toStdString();
    EXPECT_GT(stored(doc).value("Samples").toInt(), 0);

    // No room even for the first copy: the run does not start.
    const QString other = shared + "/other.xml";
    QStringList tooSmall = args;
    tooSmall.replace(tooSmall.indexOf(doc), other);
    const CliRun refused = tavraOnAFullDisk(500, tooSmall);
    EXPECT_EQ(refused.exitCode, 6) << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains("does not start")) << refused.err.toStdString();
    EXPECT_TRUE(refused.of("record").isEmpty());
    EXPECT_FALSE(QFile::exists(other));
    EXPECT_FALSE(QFile::exists(other + ".partial"));
}

// A partial copy left by a killed run, and a run still writing: a new run at the same path refuses
// at once, sends nothing, and touches neither.
TEST_F(NothingSavedLost, ANewRunNeverWritesOverAnInterruptedOrRunningOne) {
    const QString doc = file("bench.xml"), partial = doc + ".partial";
    QFile::copy(kExample, partial);
    const QByteArray left = Bytes(partial);
    const CliRun again =
        tavra({"run", "flow", "--device", file("no-such-tty"), "--model", "Dravo", "--save", doc});
    EXPECT_EQ(again.exitCode, 6) << again.err.toStdString();
    EXPECT_TRUE(again.err.contains("holds an interrupted test of pump")) << again.err.toStdString();
    // Its time as the older file holds it, without an offset.
    EXPECT_TRUE(again.err.contains("from 13/12/2026 10:00 (offset not recorded)")) << again.err.toStdString();
    EXPECT_TRUE(again.err.contains("--resume")) << again.err.toStdString();
    EXPECT_EQ(Bytes(partial), left);
    EXPECT_FALSE(QFile::exists(doc));
    QFile::remove(partial);

    SimProcess sim({"--model", "mirel", "--speed", "1"});
    ASSERT_FALSE(sim.path.isEmpty());
    CliRun second, report;
    const CliRun first =
        tavra({"run", "flow", "--device", sim.path, "--model", "mirel", "--channel", "1", "--delay", "0",
               "--interval", "1", "--test-time", "600", "--save", doc, "--json"},
              [&](QProcess& p) {
                  AwaitRecord(p, "FR");
                  QElapsedTimer took;
                  took.start();
                  second = tavra({"run", "occlusion", "--device", sim.path, "--model", "mirel", "--channel",
                                  "2", "--save", doc});
                  EXPECT_LT(took.elapsed(), 5000);
                  report = tavra({"report", kExample, "--save", doc});
                  e2e::Interrupt(p);
              });
    EXPECT_EQ(second.exitCode, 6) << second.err.toStdString();
    EXPECT_TRUE(second.err.contains("being written by another run")) << second.err.toStdString();
    EXPECT_EQ(report.exitCode, 6) << report.err.toStdString();
    EXPECT_TRUE(report.err.contains("being written by another run")) << report.err.toStdString();
    EXPECT_EQ(first.exitCode, 130) << first.err.toStdString();
    EXPECT_EQ(stored(doc).value("TestID").toInt(), 100);  // the first run's flow test, not the second's
    EXPECT_FALSE(QFile::exists(partial));
}

// A run that ended between saving its document and removing its partial copy leaves a copy older
// than the document and holding nothing more: it is never resumed over the document. A copy whose
// results the document lacks is resumed as before.
TEST_F(NothingSavedLost, ACopyLeftBesideTheDocumentItBecameIsNeverResumedOverIt) {
    SimProcess sim({"--model", "mirel", "--speed", "4"});
    ASSERT_FALSE(sim.path.isEmpty());
    const QString doc = file("done.xml"), partial = doc + ".partial", early = file("early.partial");
    const QStringList args{"run",        "flow",      "--device",    sim.path,  "--model",
                           "mirel",      "--channel", "1",           "--delay", "0",
                           "--interval", "1",         "--test-time", "60",      "--pump-serial",
                           "SP3-9",      "--save",    doc,           "--json"};
    const CliRun run = tavra(args, [&](QProcess& p) {
        AwaitRecord(p, "FR");
        // The copy as it stood while the test ran, once it holds the test's result so far.
        QElapsedTimer waited;
        waited.start();
        while (!Bytes(partial).contains("ResultItem") && waited.elapsed() < 12000)
            QThread::msleep(100);
        QFile::copy(partial, early);
    });
    ASSERT_EQ(run.exitCode, 1) << run.err.toStdString();  // measured and judged (not passed)
    ASSERT_TRUE(QFile::exists(early));
    ASSERT_TRUE(QFile::copy(early, partial));
    QFile left(partial);
    ASSERT_TRUE(left.open(QIODevice::ReadWrite));
    ASSERT_TRUE(
        left.setFileTime(QFileInfo(doc).lastModified().addSecs(-30), QFileDevice::FileModificationTime));
    left.close();
    const QByteArray saved = Bytes(doc);

    const CliRun again = tavra(args);
    EXPECT_EQ(again.exitCode, 6) << again.err.toStdString();
    EXPECT_TRUE(again.err.contains("is left over")) << again.err.toStdString();
    EXPECT_FALSE(again.err.contains("--resume")) << again.err.toStdString();
    const CliRun resumed = tavra({"run", "--resume", partial, "--save", doc});
    EXPECT_EQ(resumed.exitCode, 6) << resumed.err.toStdString();
    EXPECT_TRUE(resumed.err.contains("already holds everything")) << resumed.err.toStdString();
    EXPECT_EQ(Bytes(doc), saved);
    EXPECT_TRUE(QFile::exists(partial));

    // The same document, saved later without the copy's result (the window's Save of the file
    // before the run): the copy is what holds the measurement, and it is resumed.
    static const QRegularExpression identityAttribute(QStringLiteral(R"re( UUID="([^"]*)")re"));
    const QString identity = identityAttribute.match(QString::fromUtf8(Bytes(partial))).captured(1);
    ASSERT_FALSE(identity.isEmpty());
    QString bare = QString::fromUtf8(Bytes(kExample));
    bare.replace(identityAttribute, QStringLiteral(" UUID=\"%1\"").arg(identity));
    Put(doc, bare.toUtf8());
    const CliRun resumedNow = tavra({"run", "--resume", partial, "--save", doc});
    EXPECT_NE(resumedNow.exitCode, 6) << resumedNow.err.toStdString();
    EXPECT_GT(stored(doc).value("Samples").toInt(), 0);
}

TEST_F(NothingSavedLost, OneFileNamedForTheDocumentAndTheReportIsRefused) {
    const QString doc = file("same.xml");
    ASSERT_TRUE(QFile::link(dir.path(), file("linked")));  // the same folder by another name
    const QStringList cases[] = {
        {"report", kExample, "--save", doc, "--pdf", file("linked/same.xml")},
        {"run", "flow", "--device", file("no-such-tty"), "--model", "Dravo", "--save", doc, "--report", doc},
        {"report", kExample, "--save", doc, "--pdf", doc},
        {"report", kExample, "--pdf", kExample},
    };
    const QByteArray example = Bytes(kExample);
    for (const QStringList& args : cases) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const CliRun run = tavra(args);
        EXPECT_EQ(run.exitCode, 2) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains("same file") || run.err.contains("over it")) << run.err.toStdString();
        EXPECT_FALSE(QFile::exists(doc));
    }
    EXPECT_EQ(Bytes(kExample), example);
}

}  // namespace

// A partial copy is resumed only over its own document: the file whose name it carries, or one of
// the same identity and pump. Another pump's finished document is left byte for byte.
TEST_F(NothingSavedLost, APartialCopyIsResumedOnlyOverItsOwnDocument) {
    const QString own = QStringLiteral("3b0f6c52-8d4e-4f0a-9c1b-5e2a7d94c610");
    const auto document = [](const QString& identity, const QString& serial) {
        QString text = QString::fromUtf8(Bytes(kExample));
        text.replace(QStringLiteral("3b0f6c52-8d4e-4f0a-9c1b-5e2a7d94c610"), identity);
        text.replace(QStringLiteral("SN-004711"), serial);
        return text.toUtf8();
    };
    const QString other = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const struct {
        const char* name;
        QString target, identity, serial;
        bool resumed;
    } cases[] = {
        {"another document of another pump", file("other.xml"), other, "SN-9", false},
        {"a copy of the same file made for another pump", file("copied.xml"), own, "SN-9", false},
        {"the same document of the same pump", file("same.xml"), own, "SN-004711", true},
        {"the file the copy was made beside", file("killed.xml"), other, "SN-9", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString partial = file("killed.xml.partial");
        Put(c.target, document(c.identity, c.serial));
        QFile older(c.target);
        ASSERT_TRUE(older.open(QIODevice::ReadWrite));
        ASSERT_TRUE(
            older.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
        older.close();
        Put(partial, document(own, QStringLiteral("SN-004711")));
        const QByteArray before = Bytes(c.target);

        const CliRun resumed = tavra({"run", "--resume", partial, "--save", c.target});
        if (c.resumed) {
            EXPECT_NE(resumed.exitCode, 6) << resumed.err.toStdString();
            EXPECT_TRUE(Bytes(c.target).contains("SN-004711"));
        } else {
            EXPECT_EQ(resumed.exitCode, 6) << resumed.err.toStdString();
            EXPECT_TRUE(resumed.err.contains("another document")) << resumed.err.toStdString();
            EXPECT_EQ(Bytes(c.target), before);
            EXPECT_TRUE(QFile::exists(partial));
        }
        QFile::remove(partial);
    }
}
