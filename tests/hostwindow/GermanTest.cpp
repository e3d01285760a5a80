// German all through: the language chosen in the window and stored in host.ini is the language of
// the whole window on the next start, Qt's own texts included (tavra reads host.ini before its
// application exists). (The trend's dates: HistoryView.TheTrendWritesItsDatesInTheChosenLanguage….)
#include "HostFixture.h"

#include "tavra/Language.h"

#include <QProcess>
#include <QRegularExpression>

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

