#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct Outcome {
    int code = -1;
    QString out, err;
};

// Runs the built `tavra trumpet` with its own home folder.
class TrumpetCommand : public ::testing::Test {
protected:
    Outcome trumpet(const QStringList& args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TAVRA_HOME"), dir_.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(TAVRA_EXE), QStringList{QStringLiteral("trumpet")} + args);
        EXPECT_TRUE(p.waitForFinished(30000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }
    QString csv(const QByteArray& content) {
        const QString path = dir_.filePath(QStringLiteral("samples.csv"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path;
    }
    // The stored example, without the volumes it keeps of its flow test, as an older version
    // wrote it, and with its samples replaced when `values` is given.
    QString example(const char* name, const QString& values = {}) {
        QFile file(QStringLiteral(TAVRA_SOURCE_DIR "/resources/examples/pump-check.xml"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        QString xml = QString::fromUtf8(file.readAll());
        static const QRegularExpression volumes(QStringLiteral("<Volumes>[^<]*</Volumes>"));
        static const QRegularExpression samples(QStringLiteral("<Values>[^<]*</Values>"));
        EXPECT_TRUE(xml.contains(volumes));
        xml.remove(volumes);
        if (!values.isEmpty()) {
            const auto m = samples.match(xml);
            EXPECT_TRUE(m.hasMatch());
            xml.replace(m.capturedStart(), m.capturedLength(), values);
        }
        const QString path = dir_.filePath(QLatin1String(name));
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(xml.toUtf8());
        return path;
    }
    QTemporaryDir dir_;
};

TEST_F(TrumpetCommand, JsonHasOneEntryPerSpanIncludingUnfilledWindows) {
    const QString file = csv("time;flow\n0;9\n1;11\n\n2;10\n3;12\n4;8\n");
    const Outcome r = trumpet({"--samples", file, "--rate", "10", "--dt", "1", "--spans", "3,10", "--json"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
    EXPECT_EQ(o.value("overall").toDouble(), 0);
    const QJsonArray w = o.value("windows").toArray();
    ASSERT_EQ(w.size(), 2);
    EXPECT_EQ(w[0].toObject(),
              (QJsonObject{{"length", 3}, {"count", 3}, {"min", 0}, {"max", 10}, {"filled", true}}));
    EXPECT_EQ(w[1].toObject(),
              (QJsonObject{{"length", 10}, {"count", 10}, {"min", -100}, {"max", -100}, {"filled", false}}));
}

// An empty flow cell, as the graph's export writes an unavailable reading, is no flow of 0: it
// takes no part in the windows or in the overall error.
TEST_F(TrumpetCommand, EmptyFlowCellsAreUnavailableReadings) {
    const QString file = csv("time;flow\n0;\n1;9\n2;11\n3;10\n4;\n");
    const Outcome r = trumpet({"--samples", file, "--rate", "10", "--dt", "1", "--spans", "3", "--json"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
    EXPECT_EQ(o.value("overall").toDouble(), 0);
    const QJsonObject w = o.value("windows").toArray().at(0).toObject();
    EXPECT_EQ(w.value("min").toDouble(), 0);
    EXPECT_EQ(w.value("max").toDouble(), 0);
    EXPECT_TRUE(w.value("filled").toBool());
}

TEST_F(TrumpetCommand, IecWindowsAnalyseTheSecondHour) {
    // Three hours at one sample a minute: a spike in the first hour, a 5-minute bump in the second.
    QByteArray content;
    for (int m = 0; m < 180; ++m)
        content += m == 10 ? "50\n" : (m >= 70 && m < 75) ? "12\n" : "10\n";
    const Outcome r = trumpet({"--samples", csv(content), "--rate", "10", "--dt", "60", "--iec", "--csv"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // Second hour: minutes 60..120, 61 samples; the spike at minute 10 is left out.
    EXPECT_EQ(r.out,
              "length,hms,count,min,max,filled,overall,source\n"
              "120,00:02:00,2,0,20,true,1.64,flow\n"
              "300,00:05:00,5,0,20,true,1.64,flow\n"
              "660,00:11:00,11,0,9.09,true,1.64,flow\n"
              "1140,00:19:00,19,0,5.26,true,1.64,flow\n"
              "1860,00:31:00,31,0,3.23,true,1.64,flow\n");
}

// With --source volume the windows average the volume delivered in each interval: a CSV then holds
// cumulative volumes, a test document the ones stored with its samples. Set rate 60 ml/h at 30 s:
// the volumes below deliver 60, 72, 48, 72, 48 and 60 ml/h, the first from a volume of 0. By hand,
// windows of 2 give +-10 %, windows of 3 give +-6.67 %.
TEST_F(TrumpetCommand, TheCurveFromDeliveredVolumeAveragesTheVolumeOfEachInterval) {
    const QString volumes = csv("# balance, ml\nvolume\n0.5\n1.1\n1.5\n2.1\n2.5\n3\n");
    const QString document =
        example("with-volumes.xml",
                QStringLiteral("<Values>60,60,60,60,60,60</Values><Volumes>0.5,1.1,1.5,2.1,2.5,3</Volumes>"));

    const QStringList common{"--rate", "60", "--dt", "30", "--spans", "2,3"};
    const QJsonArray byHand{
        QJsonObject{{"length", 60}, {"count", 2}, {"min", -10}, {"max", 10}, {"filled", true}},
        QJsonObject{{"length", 90}, {"count", 3}, {"min", -6.67}, {"max", 6.67}, {"filled", true}}};
    for (const QString& samples : {volumes, document}) {
        const Outcome r = trumpet(QStringList{"--samples", samples, "--source", "volume", "--json"} + common);
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
        EXPECT_EQ(o.value("source").toString(), "volume") << samples.toStdString();
        EXPECT_EQ(o.value("overall").toDouble(), 0) << samples.toStdString();
        EXPECT_EQ(o.value("windows").toArray(), byHand) << samples.toStdString();
    }

    // The same document's instantaneous flows are flat; the text output says which curve it is.
    const Outcome instant = trumpet(QStringList{"--samples", document} + common);
    ASSERT_EQ(instant.code, 0) << instant.err.toStdString();
    EXPECT_TRUE(instant.out.startsWith("Trumpet curve from instantaneous flow\n"))
        << instant.out.toStdString();
    EXPECT_TRUE(instant.out.contains(QRegularExpression(QStringLiteral("\n +60 +00:01:00 +2 +0.00 +0.00\n"))))
        << instant.out.toStdString();
    const Outcome volume = trumpet(QStringList{"--samples", document, "--source", "volume"} + common);
    EXPECT_TRUE(volume.out.startsWith("Trumpet curve from delivered volume\n")) << volume.out.toStdString();
}

// A document stored before volumes were kept has no curve from them, and says so; an unknown
// source is a usage error.
TEST_F(TrumpetCommand, ADocumentWithoutVolumesHasNoCurveFromDeliveredVolume) {
    const QString older = example("older.xml");
    const Outcome r = trumpet({"--samples", older, "--spans", "2,3", "--source", "volume"});
    EXPECT_EQ(r.code, 6);
    EXPECT_TRUE(r.err.contains("stored without cumulative volumes")) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_EQ(trumpet({"--samples", older, "--spans", "2,3"}).code, 0);
    const Outcome bad = trumpet({"--samples", older, "--spans", "2,3", "--source", "weight"});
    EXPECT_EQ(bad.code, 2);
    EXPECT_TRUE(bad.err.contains("--source must be flow or volume")) << bad.err.toStdString();
}

TEST_F(TrumpetCommand, ParseErrorsPrintTheUsersMessageAndExitWithUsage) {
    const QString file = csv("10\n10\n");
    struct Case {
        QStringList args;
        const char* message;
    } cases[] = {
        {{"--spans", "1,,2"}, "contains a syntax error"},
        {{"--spans", "00:60", "--unit", "hh:mm"}, "contains an invalid time"},
        {{"--spans", "1;2"}, "contains invalid characters"},
        {{"--spans", " "}, "is empty"},
        {{"--spans", "2", "--range", "20-5"}, "contains an illegal interval"},
        {{"--spans", "2", "--unit", "seconds"}, "--unit must be"},
        {{"--spans", "2", "--iec"}, "either --spans or --iec"},
    };
    for (const auto& c : cases) {
        const Outcome r = trumpet(QStringList{"--samples", file, "--rate", "10", "--dt", "1"} + c.args);
        EXPECT_EQ(r.code, 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.message))) << r.err.toStdString();
    }
    const Outcome bad =
        trumpet({"--samples", csv("flow\n10\nten\n"), "--rate", "10", "--dt", "1", "--spans", "1"});
    EXPECT_EQ(bad.code, 6);  // a file that cannot be read
    EXPECT_TRUE(bad.err.contains(QLatin1String(":3: not a flow value"))) << bad.err.toStdString();
}

// CSV as spreadsheets export it: "#" comments, one separator for the whole file, and beside ";" or a
// tab a decimal comma. Every readable case holds the samples 12.5, 7.5 and 11 (set rate 10).
TEST_F(TrumpetCommand, SamplesAreReadAsSpreadsheetsExportThem) {
    const QByteArray readable[] = {
        "# exported 01.05.2024; pump 7, bay 3\ntime;flow [ml/h]\n0;12,5\n1;7,5\n  # paused\n2;11\n",
        "0;12,5\n1;7.5\n2;11,0\n",
        "time\tflow\n0\t12,5\n1\t7.5\n2\t11\n",
        "time,flow\n0,12.5\n1,7.5\n\n2,11\n",
        "#values only\n12.5\n7.5\n11\n",
    };
    for (const QByteArray& content : readable) {
        const Outcome r =
            trumpet({"--samples", csv(content), "--rate", "10", "--dt", "1", "--spans", "1", "--json"});
        ASSERT_EQ(r.code, 0) << content.toStdString() << r.err.toStdString();
        const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
        const QJsonObject w = o.value("windows").toArray().at(0).toObject();
        EXPECT_EQ(w.value("min").toDouble(), -25) << content.toStdString();
        EXPECT_EQ(w.value("max").toDouble(), 25) << content.toStdString();
        EXPECT_EQ(o.value("overall").toDouble(), 3.33) << content.toStdString();  // mean 10.333
    }

    // Lines that could be read more than one way are refused, naming the line; comments count.
    const struct {
        QByteArray content;
        const char* where;
    } ambiguous[] = {
        {"# pump 7\ntime;flow\n0;12,5\n1;7,5;3\n", ":4: "},  // a third column, or 7,5 and 3?
        {"time,flow\n0,12.5\n1,12,5\n", ":3: "},             // 12.5 written with a decimal comma?
        {"0;12,5\n1,7.5\n", ":2: "},                         // the file's separator is missing
        {"time;flow\n0;1.234,5\n", ":2: "},                  // a thousands separator?
        {"12.5\n7,5\n", ":2: "},                             // one column, and then two?
        {"time\tflow;rate\n0\t12,5\n", ":1: "},              // two separators on one line
    };
    for (const auto& c : ambiguous) {
        const Outcome r = trumpet({"--samples", csv(c.content), "--rate", "10", "--dt", "1", "--spans", "1"});
        EXPECT_EQ(r.code, 2) << c.content.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.where)) && r.err.contains(QLatin1String("ambiguous")))
            << c.content.toStdString() << " -> " << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << c.content.toStdString();
    }
}

}  // namespace
