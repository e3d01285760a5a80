// `tavra history` as a technician uses it: documents indexed from a folder (good, damaged and the
// same one twice), every save recorded, the pump's history and its trend picture.
#include "E2eSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

namespace {

using e2e::CliRun;

class HistoryCommand : public ::testing::Test {
protected:
    void SetUp() override { qputenv("TAVRA_ARCHIVE", home.filePath("archive.sqlite").toUtf8()); }
    void TearDown() override { qunsetenv("TAVRA_ARCHIVE"); }
    CliRun tavra(const QStringList& args) { return e2e::RunTavra(home.path(), args, {}, 60000); }
    QString file(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir home, dir;
};

TEST_F(HistoryCommand, ImportedAndSavedDocumentsMakeThePumpsHistory) {
    const QString example = QStringLiteral(TAVRA_SOURCE_DIR "/resources/examples/pump-check.xml");
    ASSERT_TRUE(QFile::copy(example, file("good.xml")));
    ASSERT_TRUE(QDir(dir.path()).mkdir("2025"));
    ASSERT_TRUE(QFile::copy(example, file("2025/copy.xml")));
    QFile source(example);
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

    // A save is recorded by itself.
    const CliRun report = tavra({"report", file("good.xml"), "--save", file("resaved.xml")});
    EXPECT_EQ(report.exitCode, 0) << report.err.toStdString();
    const CliRun history = tavra({"history", "BME-1234", "--json"});  // by asset number
    const auto documents = history.of("document");
    ASSERT_EQ(documents.size(), 3);
    const QJsonObject flow = documents.first().value("tests").toArray().first().toObject();
    EXPECT_EQ(flow.value("verdict").toString(), QStringLiteral("passed"));
    EXPECT_NEAR(flow.value("meanFlow").toDouble(), 101.11, 0.005);

    const CliRun text = tavra({"history", "SN-004711"});
    EXPECT_TRUE(text.out.contains("Volumetric / flow test: passed (Default)  mean flow 101.11 ml/h"))
        << text.out.toStdString();

    const CliRun trend = tavra({"history", "--trend", "SN-004711", "--png", file("trend.png")});
    EXPECT_EQ(trend.exitCode, 0) << trend.err.toStdString();
    QFile png(file("trend.png"));
    ASSERT_TRUE(png.open(QIODevice::ReadOnly));
    EXPECT_TRUE(png.read(8).startsWith("\x89PNG"));

    EXPECT_EQ(tavra({"history"}).exitCode, 2);
    EXPECT_EQ(tavra({"history", "--trend", "SN-004711"}).exitCode, 2);
}

TEST_F(HistoryCommand, AnArchiveSettingWithAPasswordIsRefusedWithoutShowingIt) {
    qputenv("TAVRA_ARCHIVE", "postgresql://bench:s3cret@db.example/pumps");
    const CliRun run = tavra({"history", "SN-1"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains("PGPASSWORD")) << run.err.toStdString();
    EXPECT_FALSE((run.out + run.err).contains("s3cret"));
}

}  // namespace
