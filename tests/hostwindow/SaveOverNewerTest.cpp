// A document the window holds is written again behind its back (a test run saved its results into
// it): Ctrl+S asks before replacing that file, and only an explicit Overwrite does.
#include "Archive.h"
#include "HostWindowFixture.h"

#include "tavra/HostDocument.h"
#include "tavra/HostLog.h"

#include <QFile>
#include <QStatusBar>

namespace {

QByteArray Bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What another process does to the file: reads it, changes it, writes it whole.
void WriteBehindTheWindow(const QString& path, const QString& title) {
    tavra::HostDocument document;
    tavra::HostLog log;
    document.Load(path, log);
    document.title = title;
    document.Save(path);
}

}  // namespace

TEST_F(HostWindow, CtrlSOverAFileWrittenSinceItWasOpenedAsksAndOnlyOverwriteReplacesIt) {
    enum { Reload, SaveElsewhere, Overwrite, Cancel, Unanswered };
    const struct {
        const char* name;
        int answer;
        bool replaced;
    } cases[] = {
        {"no answer: the default", Unanswered, false},
        {"cancel", Cancel, false},
        {"reload", Reload, false},
        {"save as another file", SaveElsewhere, false},
        {"overwrite", Overwrite, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Path("a.xml"), other = Path("a-copy.xml");
        QFile::remove(path);
        QFile::remove(other);
        ASSERT_TRUE(window->OpenDocument(path));
        Add(100);
        ASSERT_TRUE(window->Save());
        WriteBehindTheWindow(path, QStringLiteral("measured by the run"));
        const QByteArray newer = Bytes(path);

        auto& messages = tavra::host().messages();
        messages.clear();
        if (c.answer != Unanswered) messages.queueAnswer(c.answer);
        tavra::host().dialogs().setAnswer(QStringLiteral("SaveAs"), other);
        QTest::keyClick(window.get(), Qt::Key_S, Qt::ControlModifier);
        tavra::host().dialogs().clearAnswer(QStringLiteral("SaveAs"));

        ASSERT_EQ(messages.shown().size(), 1);
        const auto& asked = messages.shown().first();
        EXPECT_TRUE(asked.text.contains(path)) << asked.text.toStdString();
        ASSERT_EQ(asked.buttons.size(), 4);
        EXPECT_NE(asked.defaultButton, Overwrite);
        if (c.replaced) {
            EXPECT_NE(Bytes(path), newer);
            EXPECT_FALSE(window->IsModified());
            continue;
        }
        EXPECT_EQ(Bytes(path), newer);
        if (c.answer == Reload) {
            EXPECT_EQ(window->Document()->title, QStringLiteral("measured by the run"));
            EXPECT_FALSE(window->IsModified());
            // The version shown now is the one on disk: the next save asks nothing.
            messages.clear();
            QTest::keyClick(window.get(), Qt::Key_S, Qt::ControlModifier);
            EXPECT_TRUE(messages.shown().isEmpty());
        }
        if (c.answer == SaveElsewhere) {
            EXPECT_TRUE(QFile::exists(other));
            EXPECT_EQ(window->Path(), other);
        }
    }
}

// Two copies of one document file for two pumps: the second one saved takes an identity of its own
// and says so on the status bar, so that the pump's history keeps both.
TEST_F(HostWindow, ACopiedDocumentOfAnotherPumpTakesAnIdentityOfItsOwnWhenSaved) {
    const QString a = Path("a.xml"), b = Path("b.xml");
    ASSERT_TRUE(window->OpenDocument(a));
    Add(100);
    window->Document()->device.serialNo = QStringLiteral("SN-A");
    ASSERT_TRUE(window->Save());
    const QString identity = window->Document()->identity;
    ASSERT_TRUE(tavra::archive::Recorder::WaitIdle(10000));
    ASSERT_TRUE(QFile::copy(a, b));

    ASSERT_TRUE(window->OpenDocument(b));
    ASSERT_EQ(window->Document()->identity, identity);
    window->Document()->device.serialNo = QStringLiteral("SN-B");
    ASSERT_TRUE(window->Save());
    EXPECT_NE(window->Document()->identity, identity);
    EXPECT_TRUE(window->statusBar()->currentMessage().contains(QStringLiteral("identity of its own")))
        << window->statusBar()->currentMessage().toStdString();

    // The same pump saved again keeps the identity it has.
    const QString own = window->Document()->identity;
    ASSERT_TRUE(tavra::archive::Recorder::WaitIdle(10000));
    ASSERT_TRUE(window->OpenDocument(b));
    window->Document()->title = QStringLiteral("again");
    ASSERT_TRUE(window->Save());
    EXPECT_EQ(window->Document()->identity, own);
}
