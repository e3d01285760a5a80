// The test guide window at the size it opens with: every button keeps its caption, in English and
// in German, in every mode; the decision after a test never rests on unlabelled icons.
#include "WindowTestSupport.h"

#include "tavra/Host.h"
#include "tavra/Language.h"
#include "tavra/Twips.h"

#include <QApplication>
#include <QScreen>

using namespace dravo;

class TestGuideCaptions : public WindowTest {
protected:
    void TearDown() override {
        tavra::host().language().setLanguage(QStringLiteral("English"));
        WindowTest::TearDown();
    }
};

TEST_F(TestGuideCaptions, EveryButtonKeepsItsCaptionAtTheShippedSize) {
    for (const char* language : {"English", "Deutsch"}) {
        tavra::host().language().setLanguage(QLatin1String(language));
        for (const bool occlusion : {false, true}) {
            SCOPED_TRACE(std::string(language) + (occlusion ? " occlusion" : " flow"));
            Perform(occlusion ? Occlusion(100) : Flow(100, 5, 30, 0), [&](FTestGuide* g) {
                // The shipped size fits a 1280 x 800 screen; on the test's smaller screen the window
                // opens smaller, within it, so it is given the size it has on such a screen.
                EXPECT_LE(g->width(), 1280);
                EXPECT_LE(g->height(), 800);
                EXPECT_LE(g->frameGeometry().width(), g->screen()->availableGeometry().width());
                g->resize(tavra::TwipsToPixels(19200, g), tavra::TwipsToPixels(10200, g));
                for (const int mode : {tavra::tgmReady, tavra::tgmRunning, tavra::tgmFinished}) {
                    g->Toolbar()->SetMode(mode);
                    QApplication::processEvents();
                    EXPECT_FALSE(g->Toolbar()->IsCompact())
                        << "mode " << mode << " at " << g->width() << " px";
                }
            });
        }
    }
}
