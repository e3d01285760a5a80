// `tavra history` as a technician uses it: documents indexed from a folder (good, damaged and the
// same one twice), every save recorded, the pump's history and its trend picture.
#include "SilentServer.h"
#include "E2eSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryDir>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using e2e::CliRun;

class HistoryCommand : public ::testing::Test {
protected:
    void SetUp() override { qputenv("TAVRA_ARCHIVE", home.filePath("archive.sqlite").toUtf8()); }
    void TearDown() override { qunsetenv("TAVRA_ARCHIVE"); }
    CliRun tavra(const QStringList& args) { return e2e::RunTavra(home.path(), args, {}, 60000); }
    QString file(const QString& name) const { return dir.filePath(name); }
    // The example document at `name`: as an older file that names no document of its own, or as
    // the document `identity`.
    bool example(const QString& name, const QString& identity = {}) const {
        QFile source(QStringLiteral(TAVRA_SOURCE_DIR "/resources/examples/pump-check.xml"));
        if (!source.open(QIODevice::ReadOnly)) return false;
        QString text = QString::fromUtf8(source.readAll());
        text.remove(QRegularExpression(QStringLiteral(" UUID=\"[^\"]*\"")));
        if (!identity.isEmpty())
            text.replace(QStringLiteral("<TavraDocument "), QStringLiteral("<TavraDocument UUID=\"%1\" ").arg(identity));
        QFile out(file(name));
        return out.open(QIODevice::WriteOnly) && out.write(text.toUtf8()) > 0;
    }
    QTemporaryDir home, dir;
};

TEST_F(HistoryCommand, ImportedAndSavedDocumentsMakeThePumpsHistory) {
    // Two files saved before documents named themselves: each its own entry.
    ASSERT_TRUE(example("good.xml"));
    ASSERT_TRUE(QDir(dir.path()).mkdir("2025"));
    ASSERT_TRUE(example("2025/copy.xml"));
    QFile source(QStringLiteral(TAVRA_SOURCE_DIR "/resources/examples/pump-check.xml"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    QFile damaged(file("damaged.xml"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(source.readAll().left(700));
    damaged.close();

    for (int pass = 1; pass <= 2; ++pass) {  // importing again changes nothing
        SCOPED_TRACE(pass);
        const CliRun import = tavra({"history", "--import", dir.path()});
        EXPECT_EQ(import.exitCode, 6) << import.err.toStdString();  // one file could not be read
        EXPECT_TRUE(import.err.contains("damaged.xml")) << import.err.toStdString();
        EXPECT_TRUE(import.out.contains("2 document(s) imported, 1 skipped")) << import.out.toStdString();
        const CliRun history = tavra({"history", "SN-004711", "--json"});
        EXPECT_EQ(history.exitCode, 0);
        EXPECT_EQ(history.of("document").size(), 2);
    }

    // A save is recorded by itself. An older file indexed before is the same document when it is
    // saved again, in place or elsewhere: it takes the identity its path gave it, and its entry is
    // replaced rather than doubled.
    const CliRun inPlace = tavra({"report", file("good.xml"), "--save", file("good.xml")});
    EXPECT_EQ(inPlace.exitCode, 0) << inPlace.err.toStdString();
    EXPECT_EQ(tavra({"history", "SN-004711", "--json"}).of("document").size(), 2);
    ASSERT_TRUE(example("older.xml"));  // one more, never indexed
    const CliRun report = tavra({"report", file("older.xml"), "--save", file("resaved.xml")});
    EXPECT_EQ(report.exitCode, 0) << report.err.toStdString();
    const CliRun history = tavra({"history", "BME-1234", "--json"});  // by asset number
    const auto documents = history.of("document");
    ASSERT_EQ(documents.size(), 3);
    const QJsonObject flow = documents.first().value("tests").toArray().first().toObject();
    EXPECT_EQ(flow.value("verdict").toString(), QStringLiteral("passed"));
    EXPECT_NEAR(flow.value("meanFlow").toDouble(), 101.11, 0.005);
    // Each record names the bench it was saved on, and when, in UTC.
    const QString bench = QSysInfo::machineHostName();
    EXPECT_EQ(documents.first().value("bench").toString(), bench);
    EXPECT_TRUE(documents.first().value("saved").toString().endsWith(QLatin1Char('Z')));

    const CliRun text = tavra({"history", "SN-004711"});
    // When each was created, as the older file holds it: without an offset, and said so.
    EXPECT_TRUE(text.out.contains("13/12/2026 10:00 (offset not recorded)  ")) << text.out.toStdString();
    EXPECT_TRUE(text.out.contains(QStringLiteral("(saved on %1)").arg(bench))) << text.out.toStdString();
    EXPECT_TRUE(text.out.contains("Volumetric / flow test: passed (Default)  mean flow 101.11 ml/h"))
        << text.out.toStdString();
    EXPECT_TRUE(text.out.contains(QRegularExpression("mean alarm pressure [0-9.]+ mmHg")))
        << text.out.toStdString();

    const CliRun trend = tavra({"history", "--trend", "SN-004711", "--png", file("trend.png")});
    EXPECT_EQ(trend.exitCode, 0) << trend.err.toStdString();
    QFile png(file("trend.png"));
    ASSERT_TRUE(png.open(QIODevice::ReadOnly));
    EXPECT_TRUE(png.read(8).startsWith("\x89PNG"));

    // A pump the archive has never seen has no trend: said, and no picture written.
    const CliRun unknown = tavra({"history", "--trend", "SN-NEVER", "--png", file("never.png")});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_TRUE(unknown.err.contains("SN-NEVER")) << unknown.err.toStdString();
    EXPECT_FALSE(QFile::exists(file("never.png")));

    EXPECT_EQ(tavra({"history"}).exitCode, 2);
    EXPECT_EQ(tavra({"history", "--trend", "SN-004711"}).exitCode, 2);
}

// An import takes regular files only, each once however it is reached, within a size a document
// can have; whatever it cannot take is said, and the rest goes in.
TEST_F(HistoryCommand, ImportTakesEachRegularFileOnceAndGoesOnPastWhatItCannotTake) {
    ASSERT_TRUE(QDir(dir.path()).mkdir("docs"));
    ASSERT_TRUE(example("docs/check.xml"));  // its entry is its path's
    ASSERT_TRUE(QFile::link("/dev/zero", file("docs/zero.xml")));
    ASSERT_TRUE(QFile::link(file("docs/check.xml"), file("docs/again.xml")));
    QFile huge(file("docs/huge.xml"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    ASSERT_TRUE(huge.resize(65LL * 1024 * 1024));  // sparse: no disk spent
    huge.close();
    ASSERT_TRUE(QFile::link(file("docs"), file("linked")));

    for (const char* through : {"docs", "linked"}) {
        SCOPED_TRACE(through);
        const CliRun import = tavra({"history", "--import", file(through)});
        EXPECT_EQ(import.exitCode, 6);
        EXPECT_TRUE(import.err.contains("zero.xml: not a regular file")) << import.err.toStdString();
        EXPECT_TRUE(import.err.contains("huge.xml: larger than 64 MB")) << import.err.toStdString();
        EXPECT_TRUE(import.out.contains("1 document(s) imported, 2 skipped")) << import.out.toStdString();
        EXPECT_EQ(tavra({"history", "SN-004711", "--json"}).of("document").size(), 1);
    }
}

// A document copied to another place is still that document: one entry, whichever copy went in
// last.
TEST_F(HistoryCommand, CopiesOfOneDocumentAreOneEntry) {
    ASSERT_TRUE(QDir(dir.path()).mkdir("copies"));
    ASSERT_TRUE(example("check.xml", QStringLiteral("0d6a1f52-93c4-4b7e-8e21-6f0b5a3c9d47")));
    ASSERT_TRUE(example("copies/check.xml", QStringLiteral("0d6a1f52-93c4-4b7e-8e21-6f0b5a3c9d47")));
    const CliRun import = tavra({"history", "--import", dir.path()});
    EXPECT_EQ(import.exitCode, 0) << import.err.toStdString();
    EXPECT_TRUE(import.out.contains("2 document(s) imported, 0 skipped")) << import.out.toStdString();
    EXPECT_EQ(tavra({"history", "SN-004711", "--json"}).of("document").size(), 1);
}

// A department's server that takes connections and never answers: the save is done and the run
// ends within a statement's time-out; the record waits in the queue, said once.
TEST_F(HistoryCommand, ASaveIsNotHeldUpByAServerThatNeverAnswers) {
    const SilentServer server;
    ASSERT_TRUE(server.Listening());
    qputenv("TAVRA_ARCHIVE",
            server.ArchiveAddress().toUtf8());

    QElapsedTimer took;
    took.start();
    const CliRun report =
        tavra({"report", QStringLiteral(TAVRA_SOURCE_DIR "/resources/examples/pump-check.xml"), "--save",
               file("saved.xml")});
    EXPECT_LT(took.elapsed(), 9000);
    EXPECT_EQ(report.exitCode, 0) << report.err.toStdString();
    EXPECT_TRUE(QFile::exists(file("saved.xml")));
    EXPECT_EQ(report.err.count("archive-queue"), 1) << report.err.toStdString();
    EXPECT_EQ(QDir(home.filePath("archive-queue")).entryList({"*.json"}, QDir::Files).size(), 1);
}

TEST_F(HistoryCommand, TheSchemaIsMadeByInitSchemaAndTheArchiveFileIsPrivate) {
    qputenv("TAVRA_ARCHIVE", home.filePath("records/archive.sqlite").toUtf8());
    const CliRun init = tavra({"history", "--init-schema", "--json"});
    EXPECT_EQ(init.exitCode, 0) << init.err.toStdString();
    ASSERT_EQ(init.of("schema").size(), 1);
    EXPECT_GE(init.of("schema").first().value("version").toInt(), 3);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(home.filePath("records/archive.sqlite")).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(home.filePath("records")).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(HistoryCommand, AnArchiveSettingWithAPasswordIsRefusedWithoutShowingIt) {
    qputenv("TAVRA_ARCHIVE", "postgresql://bench:s3cret@db.example/pumps");
    const CliRun run = tavra({"history", "SN-1"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains("PGPASSWORD")) << run.err.toStdString();
    EXPECT_FALSE((run.out + run.err).contains("s3cret"));
}

}  // namespace

// A series an older version stored with every test holding the last test's values is never a
// passed test in the pump's history.
TEST_F(HistoryCommand, ASeriesStoredWithoutItsTestsOwnValuesIsNotCertifiable) {
    QFile source(QStringLiteral(TAVRA_SOURCE_DIR "/resources/examples/pump-check.xml"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(source.readAll());
    // Every test of the series takes the third test's values, as the older version wrote them.
    static const QRegularExpression test(QStringLiteral(R"re(<TestResult TestNO="(\d)">(.*?)</TestResult>)re"),
                                         QRegularExpression::DotMatchesEverythingOption);
    QString third;
    for (const auto& m : test.globalMatch(text))
        if (m.captured(1) == QLatin1String("3")) third = m.captured(2);
    ASSERT_FALSE(third.isEmpty());
    third.remove(QRegularExpression(QStringLiteral("\\s*<Record>[^<]*</Record>")));
    text.replace(test, QStringLiteral("<TestResult TestNO=\"\\1\">") + third + QStringLiteral("</TestResult>"));
    QFile out(file("faulty.xml"));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(text.toUtf8());
    out.close();

    const CliRun report = tavra({"report", file("faulty.xml"), "--json"});
    EXPECT_EQ(report.exitCode, 1);
    ASSERT_FALSE(report.of("element").isEmpty());
    EXPECT_EQ(report.of("element").last().value("Verdict").toString(), "not certifiable");
    EXPECT_TRUE(report.of("element").last().value("Note").toString().contains(
        "the values of this series' tests were not kept"));
    const CliRun import = tavra({"history", "--import", dir.path()});
    ASSERT_EQ(import.exitCode, 0) << import.err.toStdString();
    const auto documents = tavra({"history", "SN-004711", "--json"}).of("document");
    ASSERT_EQ(documents.size(), 1);
    const QJsonArray tests = documents.first().value("tests").toArray();
    ASSERT_EQ(tests.size(), 2);
    EXPECT_EQ(tests.at(0).toObject().value("verdict").toString(), "passed");
    EXPECT_EQ(tests.at(1).toObject().value("verdict").toString(), "not certifiable");
}
