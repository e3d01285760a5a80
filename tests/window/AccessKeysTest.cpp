// Every window gives each of its buttons and labelled fields an access key of its own, in English
// and in German: Alt and a letter presses one thing, never moves between two.
#include "CPlugInPrefs.h"
#include "FDialogWrapper.h"
#include "FPrimeOrDrain.h"
#include "WindowTestSupport.h"

#include "tavra/Host.h"
#include "tavra/Language.h"
#include "tavra/RegistryKey.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMap>
#include <QTabBar>

using namespace dravo;

namespace {

// The letter after a single "&" (lower case), or nothing.
QChar AccessKey(const QString& text) {
    // The bound stops one short of the end, so a trailing "&" names no key and text[i + 1] is in
    // range; an empty text skips the loop.
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'&') continue;
        // A doubled "&" is a literal ampersand, so both characters are skipped: "R&&D &Log" passes
        // over the pair at 1 and 2, then gives 'l' from the "&" at 5.
        if (text[i + 1] == u'&') {
            ++i;
            continue;
        }
        return text[i + 1].toLower();
    }
    return {};
}

// "key: first / second" for every access key that two things shown in `window` share.
QStringList SharedAccessKeys(QWidget* window) {
    QMap<QChar, QStringList> owners;
    const auto take = [&](const QString& text) {
        const QChar key = AccessKey(text);
        // Captions without a key are left out, or they would all gather under the null character
        // and count as sharing it.
        if (!key.isNull()) owners[key] << text;
    };
    // isVisibleTo asks whether the control would show if `window` did, so one hidden for the
    // current mode or page takes no part.
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
        if (b->isVisibleTo(window)) take(b->text());
    // A label's key works only through its buddy, the field it moves to; without one it claims no
    // letter.
    for (QLabel* l : window->findChildren<QLabel*>())
        if (l->isVisibleTo(window) && l->buddy()) take(l->text());
    for (QTabBar* t : window->findChildren<QTabBar*>())
        if (t->isVisibleTo(window))
            for (int i = 0; i < t->count(); ++i)
                take(t->tabText(i));
    QStringList shared;
    for (auto it = owners.cbegin(); it != owners.cend(); ++it)
        if (it->size() > 1)
            shared << QString(it.key()) + QStringLiteral(": ") + it->join(QStringLiteral(" / "));
    return shared;
}

class AccessKeys : public WindowTest {
protected:
    // The language and the dialog hook outlive a single test, so both are put back here, even
    // after a failed assertion.
    void TearDown() override {
        tavra::host().language().setLanguage(QStringLiteral("English"));
        FPrimeOrDrain::OnShown() = nullptr;
        WindowTest::TearDown();
    }
    // The test guide window of `element` in each of its modes, and the prime and drain dialog.
    void CheckTestGuide(const std::shared_ptr<CTestElement>& element, const char* what) {
        Perform(element, [&](FTestGuide* g) {
            for (const int mode : {tavra::tgmReady, tavra::tgmRunning, tavra::tgmFinished}) {
                g->Toolbar()->SetMode(mode);
                // Lets the events queued by the mode change run before the buttons are looked at.
                QApplication::processEvents();
                EXPECT_TRUE(SharedAccessKeys(g).isEmpty())
                    << what << " mode " << mode << ": " << SharedAccessKeys(g).join("; ").toStdString();
            }
            // The loop above leaves the window in its finished mode; priming and draining are
            // tried from ready.
            g->Toolbar()->SetMode(tavra::tgmReady);
            for (const int button : {FTestGuide::ebPrime, FTestGuide::ebDrain}) {
                // Set before the press, because the dialog opens, and calls this, while Press is
                // still running.
                FPrimeOrDrain::OnShown() = [&](FPrimeOrDrain* d) {
                    FPrimeOrDrain::OnShown() = nullptr;
                    EXPECT_TRUE(SharedAccessKeys(d).isEmpty())
                        << SharedAccessKeys(d).join("; ").toStdString();
                    d->ClickClose();
                };
                g->Toolbar()->Press(button);
            }
        });
    }
};

}  // namespace

TEST_F(AccessKeys, EveryWindowHasItsOwnKeyForEachControlInBothLanguages) {
    for (const char* language : {"English", "Deutsch"}) {
        SCOPED_TRACE(language);
        // Set before any window of this round is created, so that each builds its captions in this
        // language.
        tavra::host().language().setLanguage(QLatin1String(language));
        CheckTestGuide(Flow(100, 5, 30, 0), "flow test guide");
        CheckTestGuide(Occlusion(100), "occlusion test guide");

        const auto flow = Flow(100, 5, 30, 0);
        const auto occlusion = Occlusion(100);
        const auto prefs = std::make_shared<CPlugInPrefs>();
        prefs->RegLoad(tavra::HKEY_LOCAL_MACHINE, QString());
        const struct {
            const char* what;
            std::shared_ptr<tavra::IDialog> dialog;
        } dialogs[] = {
            {"flow configuration", flow->Configuration()->CreateDialog()},
            {"occlusion configuration", occlusion->Configuration()->CreateDialog()},
            {"flow limits", flow->Limits()->CreateDialog()},
            {"occlusion limits", occlusion->Limits()->CreateDialog()},
            {"preferences", prefs->CreateDialog()},
        };
        for (const auto& d : dialogs) {
            // The dialogs are held by their host interface; the cast reaches the widget side and
            // gives null for one that is not a widget, which ends the test.
            auto* window = dynamic_cast<QWidget*>(d.dialog.get());
            ASSERT_TRUE(window) << d.what;
            window->show();
            QApplication::processEvents();
            EXPECT_TRUE(SharedAccessKeys(window).isEmpty())
                << d.what << ": " << SharedAccessKeys(window).join("; ").toStdString();
            // Takes this dialog down before the next one is shown.
            d.dialog->Unload();
        }
    }
}
