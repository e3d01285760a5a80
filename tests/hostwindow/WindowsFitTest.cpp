// Windows that fit: the test guide on a bench's small screen opens within the screen's free area,
// its live values and status in view without maximising it; a dialog's explanation is shown
// whole, however long it grows; in either language.
#include "DriverTestSupport.h"
#include "HostFixture.h"
#include "NewDocumentDialog.h"

#include "tavra/Language.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

// The screen layout goes to the offscreen platform through an environment variable that Qt reads
// once, when the application object is made. Each guide therefore runs in a child process of its
// own; this process already has its screen.
TEST_F(HostFixture, TheTestGuideOpensWithinASmallScreenWithItsLiveValuesAndStatusInView) {
    const QString screen = home.filePath(QStringLiteral("screen.json"));
    QFile config(screen);
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(R"({"screens": [{"name": "bench", "x": 0, "y": 0, "width": 1024, "height": 700,
                      "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    // Closing writes out what QFile still buffers, so the child finds the whole layout.
    config.close();
    for (const char* test : {"100", "200"}) {
        for (const char* language : {"en", "de"}) {
            SCOPED_TRACE(std::string(test) + " " + language);
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("TAVRA_HOME"), home.path());
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + screen);
            child.setProcessEnvironment(env);
            // The child's error output passes straight into the test log, which leaves its
            // standard output to be captured and compared below.
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QStringLiteral(CHILD_BIN),
                        {QStringLiteral("guide"), QLatin1String(test), QLatin1String(language)});
            ASSERT_TRUE(child.waitForFinished(30000));
            // Splitting drops empty parts, so "DONE" with its line end gives one entry. Any
            // further line the child prints makes the lists differ and appears in the failure
            // message.
            EXPECT_EQ(
                QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                QStringList{QStringLiteral("DONE")});
        }
    }
}

TEST_F(HostFixture, TheNewDocumentDialogShowsItsWholeHintWhenItGrowsLonger) {
    for (const char* language : {"English", "Deutsch"}) {
        SCOPED_TRACE(language);
        tavra::host().language().setLanguage(QLatin1String(language));
        tavra::window::NewDocumentDialog dialog;
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        // The fields are filled in only after the search has ended, with up to ten seconds allowed
        // for it.
        ASSERT_TRUE(WaitUntil([] { return !tavra::window::NewDocumentDialog::Searching(); }, 10000));
        const QList<QComboBox*> fields = dialog.findChildren<QComboBox*>();
        ASSERT_EQ(fields.size(), 2);
        // A model nobody has a template for: the longest hint.
        for (const auto& [field, text] :
             {std::pair{fields.at(0), "Nordwerk"}, std::pair{fields.at(1), "Infusa 7"}}) {
            field->setFocus();
            // The Tab that follows the typing moves the focus on, so each entry is finished as a
            // user would finish it.
            QTest::keyClicks(field, QLatin1String(text));
            QTest::keyClick(field, Qt::Key_Tab);
        }
        // A longer text changes the layout through posted events; they have to run before the
        // sizes below mean anything.
        QApplication::processEvents();
        auto* hint = dialog.findChild<QLabel*>(QStringLiteral("Hint"));
        ASSERT_TRUE(hint);
        // This makes sure the long hint is the one on show. With a short one the two size checks
        // could pass and prove nothing.
        ASSERT_TRUE(hint->text().contains(QStringLiteral("Save as template")) ||
                    hint->text().contains(QStringLiteral("Als Vorlage")))
            << hint->text().toStdString();
        // The right side is the height the wrapped text needs at the label's present width; a
        // lower label would cut off lines.
        EXPECT_GE(hint->height(), hint->heightForWidth(hint->width()));
        EXPECT_TRUE(dialog.rect().contains(hint->geometry()));
    }
    // The language belongs to the host all tests share, so it is put back for those that follow.
    tavra::host().language().setLanguage(QStringLiteral("English"));
}
