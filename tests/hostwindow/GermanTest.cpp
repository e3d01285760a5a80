// German all through: the language chosen in the window and stored in host.ini is the language of
// the whole window on the next start, Qt's own texts included (tavra reads host.ini before its
// application exists), and the pump's trend dates its points as the language writes dates.
#include "HostFixture.h"
#include "TrendChart.h"

#include "tavra/Language.h"

#include <QProcess>
#include <QRegularExpression>

#include <qcustomplot.h>

#include <gtest/gtest.h>

TEST_F(HostFixture, TheStoredLanguageAloneGivesQtsOwnTextsInThatLanguageFromTheStart) {
    struct Case {
        const char* language;
        const char* save;
        const char* key;
    };
    for (const Case& c : {Case{"Deutsch", "SAVE Speichern", "KEY Strg+Einfg"},
                          Case{"English", "SAVE Save", "KEY Ctrl+Ins"}}) {
        ASSERT_TRUE(tavra::host().setSetting(QStringLiteral("GUI"), QLatin1String(c.language)));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TAVRA_HOME"), home.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.remove(QStringLiteral("LANG"));
        env.remove(QStringLiteral("LC_ALL"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QStringLiteral(CHILD_BIN), {QStringLiteral("texts")});
        ASSERT_TRUE(child.waitForFinished(30000));
        ASSERT_EQ(child.exitCode(), 0);
        const QStringList said = QString::fromUtf8(child.readAllStandardOutput())
                                     .remove(QLatin1Char('&'))
                                     .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        EXPECT_EQ(said, (QStringList{QLatin1String(c.save), QLatin1String(c.key)})) << c.language;
    }
}

TEST_F(HostFixture, ThePumpsTrendDatesItsPointsAsTheLanguageWritesDates) {
    QList<tavra::archive::HistoryEntry> history;
    for (int year = 2022; year <= 2026; ++year) {
        tavra::archive::HistoryEntry entry;
        entry.created = QStringLiteral("%1-03-01T09:00:00").arg(year);
        entry.createdAt = QDateTime::fromString(entry.created, Qt::ISODate);
        tavra::archive::TestRow flow;
        flow.kind = 100;
        flow.status = 1;
        flow.overallError = 0.5 * (year - 2024);
        entry.tests << flow;
        history << entry;
    }
    for (const auto& [language, date] : {std::pair{"Deutsch", "^\\d\\d\\.\\d\\d\\.20\\d\\d$"},
                                         std::pair{"English", "^\\d\\d/\\d\\d/20\\d\\d$"}}) {
        SCOPED_TRACE(language);
        tavra::host().language().setLanguage(QLatin1String(language));
        tavra::window::TrendChart chart;
        chart.resize(800, 400);
        ASSERT_EQ(chart.Show(history), 5);
        auto* plot = chart.findChild<QCustomPlot*>();
        ASSERT_TRUE(plot);
        plot->replot();
        const QStringList labels = plot->xAxis->tickVectorLabels().toList();
        ASSERT_FALSE(labels.isEmpty());
        for (const QString& label : labels)
            EXPECT_TRUE(QRegularExpression(QLatin1String(date)).match(label).hasMatch())
                << label.toStdString();
    }
    tavra::host().language().setLanguage(QStringLiteral("English"));
}
