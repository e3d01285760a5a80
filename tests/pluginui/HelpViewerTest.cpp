/*
 * Checks the help viewer at three levels: which file a page name resolves to, what the browser
 * then shows, and whether the shipped pages hold together. The host is shared state: its "Path"
 * and "GUI" settings and its language steer the lookup, so a test sets them before calling
 * FindPage or Initialize. The first test builds its own help folder, while the later lookups leave
 * "Path" alone and expect pages from the resource folder.
 */
#include "PluginUiTestSupport.h"
#include "XHtmlHelp.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBrowser>

using namespace dravo;
using namespace dravo::test;

namespace {

// The title fills both %1 places, so a test can tell from documentTitle() which file was loaded. A
// failed ASSERT_TRUE returns from this helper only; the calling test runs on.
void WritePage(const QString& path, const QString& title) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("<html><head><title>%1</title></head><body><p>%1</p></body></html>")
                   .arg(title)
                   .toUtf8());
}

}  // namespace

class HelpViewer : public HostFixture {};

TEST_F(HelpViewer, PagesComeFromTheLanguageFolderWithEnglishAsFallback) {
    QTemporaryDir help;
    WritePage(help.filePath("Dravo/Deutsch/Both.htm"), "Deutsch");
    WritePage(help.filePath("Dravo/English/Both.htm"), "English");
    WritePage(help.filePath("Dravo/English/OnlyEnglish.htm"), "Only English");
    // The host's folder text may come without a closing separator.
    tavra::host().setSetting(QStringLiteral("Path"), help.path());
    tavra::host().setSetting(QStringLiteral("GUI"), QStringLiteral("Deutsch"));

    // With "GUI" at Deutsch, Both.htm exists in both folders and must come from Deutsch, while
    // OnlyEnglish.htm must fall back to English. An unknown name and an empty one both find
    // nothing.
    const struct {
        const char* page;
        const char* found;  // below the help folder; empty: not found
        const char* title;
    } cases[] = {
        {"Both.htm", "Dravo/Deutsch/Both.htm", "Deutsch"},
        {"OnlyEnglish.htm", "Dravo/English/OnlyEnglish.htm", "Only English"},
        {"Missing.htm", "", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        const QString expected = *c.found ? help.filePath(QLatin1String(c.found)) : QString();
        EXPECT_EQ(XHtmlHelp::FindPage(QLatin1String(c.page)), expected) << c.page;
        // A new viewer for each case, so a page loaded earlier cannot pass for the result of a
        // failed Initialize.
        XHtmlHelp viewer;
        EXPECT_EQ(viewer.Initialize(QLatin1String(c.page)), *c.found != 0) << c.page;
        ASSERT_TRUE(viewer.Browser());
        EXPECT_EQ(viewer.Browser()->objectName(), "web");
        EXPECT_EQ(viewer.Browser()->documentTitle(), c.title) << c.page;
        if (!*c.found) {
            EXPECT_TRUE(viewer.Browser()->source().isEmpty()) << c.page;
        }
    }
}

TEST_F(HelpViewer, WithoutHostSettingsTheShippedPagesOfTheHostLanguageAreShown) {
    for (const char* language : {"English", "Deutsch"}) {
        tavra::host().language().setLanguage(QLatin1String(language));
        for (const char* page : {"FlowHelp.htm", "OcclHelp.htm"}) {
            EXPECT_EQ(XHtmlHelp::FindPage(QLatin1String(page)),
                      QStringLiteral(TAVRA_RESOURCE_DIR "/help/Dravo/%1/%2").arg(language, page));
        }
    }
    // The loop ends on Deutsch. The EXPECT checks above do not leave the test on a mismatch, so
    // this reset still runs.
    tavra::host().language().setLanguage(QStringLiteral("English"));
}

// Two pixels stick out on each side: the origin is -2, the width 300 + 2 + 2 = 304 and the height
// 200 + 2 + 2 = 204.
TEST_F(HelpViewer, TheBrowsersFrameLiesOutsideTheControl) {
    XHtmlHelp viewer;
    viewer.resize(300, 200);
    viewer.show();
    // 30 twips are two pixels at 96 dpi.
    EXPECT_EQ(viewer.Browser()->geometry(), QRect(-2, -2, 304, 204));
}

// The shipped pages: self-contained, titled, and every link inside them leads somewhere.
TEST_F(HelpViewer, ShippedPagesAreSelfContainedAndTheirLinksResolve) {
    for (const char* language : {"English", "Deutsch"}) {
        for (const char* page : {"FlowHelp.htm", "OcclHelp.htm"}) {
            const QString path = QStringLiteral(TAVRA_RESOURCE_DIR "/help/Dravo/%1/%2").arg(language, page);
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
            const QString html = QString::fromUtf8(file.readAll());
            EXPECT_FALSE(html.contains(QStringLiteral("<script"), Qt::CaseInsensitive)) << path.toStdString();
            EXPECT_FALSE(html.contains(QRegularExpression(QStringLiteral("(src|href)=\"(https?:|file:)"))))
                << path.toStdString();
            static const QRegularExpression link(QStringLiteral("href=\"([^\"]*)\""));
            for (auto it = link.globalMatch(html); it.hasNext();) {
                const QString target = it.next().captured(1);
                // A target such as "#top" stays on the page, so id="top" must occur in the same
                // HTML.
                if (target.startsWith(QLatin1Char('#'))) {
                    EXPECT_TRUE(html.contains(QStringLiteral("id=\"%1\"").arg(target.mid(1))))
                        << path.toStdString() << " " << target.toStdString();
                } else {
                    // "Other.htm#part" is cut to "Other.htm" and looked up beside the page, since
                    // the fragment is not part of the file name.
                    EXPECT_TRUE(QFileInfo::exists(QFileInfo(path).absolutePath() + QLatin1Char('/') +
                                                  target.section(QLatin1Char('#'), 0, 0)))
                        << path.toStdString() << " " << target.toStdString();
                }
            }

            tavra::host().setSetting(QStringLiteral("GUI"), QLatin1String(language));
            XHtmlHelp viewer;
            viewer.resize(640, 600);
            ASSERT_TRUE(viewer.Initialize(QLatin1String(page)));
            EXPECT_FALSE(viewer.Browser()->documentTitle().isEmpty()) << path.toStdString();
            EXPECT_EQ(viewer.accessibleName(), viewer.Browser()->documentTitle());
            SaveScreenshot(viewer, QStringLiteral("help-%1-%2").arg(language, QFileInfo(path).baseName()));
            // The clone belongs to the viewer and is deleted with it, and the browser's own
            // document stays out of the helper's hands.
            SaveDocumentScreenshot(
                *viewer.Browser()->document()->clone(&viewer), 640,
                QStringLiteral("help-%1-%2-page").arg(language, QFileInfo(path).baseName()));
        }
    }
}
