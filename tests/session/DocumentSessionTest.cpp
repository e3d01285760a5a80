// The document session without a window: where a document is saved, whether the file is still the
// one it wrote, and the recovery copy that keeps an unsaved change.

#include "DocumentSession.h"
#include "DriverTestSupport.h"
#include "HostFixture.h"
#include "Recovery.h"
#include "SilentServer.h"

#include "tavra/HostDocument.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <memory>

using tavra::session::DocumentSession;
namespace recovery = tavra::session::recovery;

namespace {

class Session : public HostFixture {
protected:
    static QStringList Copies() {
        return QDir(recovery::Folder()).entryList({QStringLiteral("recovery-*.xml")}, QDir::Files);
    }
};

}  // namespace

// A window's session keeps a copy of an unsaved change; an unattended run's keeps none there (its
// partial copy beside the document holds what it measured), so that nothing is offered back later
// that no window ever showed.
TEST_F(Session, AnUnsavedChangeIsCopiedForRecoveryUnlessTheSessionKeepsNone) {
    for (const bool keeps : {true, false}) {
        SCOPED_TRACE(keeps ? "a window's session" : "a run's session");
        {
            DocumentSession session;
            session.KeepRecoveryCopies(keeps);
            session.Document()->title = QStringLiteral("Ward 4B");
            session.MarkModified();
            EXPECT_EQ(session.WriteRecovery(), keeps);
            ASSERT_TRUE(recovery::writer::Wait(5000));
            ASSERT_EQ(Copies().size(), keeps ? 1 : 0);
            if (keeps) {
                // Unchanged since: not written again.
                ASSERT_TRUE(WaitUntil([&] { return session.RecoveryWrites() == 1; }));
                EXPECT_TRUE(session.WriteRecovery());
                ASSERT_TRUE(recovery::writer::Wait(5000));
                Settle(50);
                EXPECT_EQ(session.RecoveryWrites(), 1);
                const auto document =
                    DocumentSession::Read(recovery::Folder() + QLatin1Char('/') + Copies().first());
                EXPECT_EQ(document->title, QStringLiteral("Ward 4B"));
            }
            session.DropRecovery();
        }
        ASSERT_TRUE(recovery::writer::Wait(5000));
        EXPECT_TRUE(Copies().isEmpty());
    }
}

// Saved, the session is at its path and unchanged; a file another program rewrote since (same size,
// same second) is no longer the one it wrote; a save that cannot be written changes nothing.
TEST_F(Session, SavingBindsThePathAndAFileRewrittenSinceIsSeen) {
    DocumentSession session;
    session.Document()->title = QStringLiteral("Ward 4B");
    session.MarkModified();
    QString error;
    EXPECT_FALSE(session.SaveTo(home.filePath(QStringLiteral("no-such-folder/pump.xml")), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(session.IsModified());
    EXPECT_TRUE(session.Path().isEmpty());

    const QString path = home.filePath(QStringLiteral("pump.xml"));
    ASSERT_TRUE(session.SaveTo(path, &error)) << error.toStdString();
    EXPECT_EQ(session.Path(), path);
    EXPECT_FALSE(session.IsModified());
    EXPECT_FALSE(session.ChangedOnDisk());

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const qsizetype at = bytes.indexOf("Ward 4B");
    ASSERT_GE(at, 0);
    bytes.replace(at, 7, "Ward 4C");
    file.seek(0);
    file.write(bytes);
    file.close();
    EXPECT_TRUE(session.ChangedOnDisk());
}

// Whether a document's identity belongs to another pump is asked of the archive when the document
// is taken, off the window's thread: against an archive that never answers, a save waits a moment
// in the event loop at most (the window goes on meanwhile), never for the archive's time limits.
TEST_F(Session, ASaveNeverWaitsForAnArchiveThatDoesNotAnswer) {
    const SilentServer server;
    ASSERT_TRUE(server.Listening());
    qputenv("TAVRA_ARCHIVE", server.ArchiveAddress().toUtf8());
    auto document = std::make_unique<tavra::HostDocument>();
    document->identity = QStringLiteral("5f0c3b0e-8a53-4c0e-9d7b-3f1f1b2a9e11");
    document->device.serialNo = QStringLiteral("SN-4512");
    DocumentSession session;
    session.Reset(std::move(document), {}, true);

    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(50);
    QElapsedTimer clock;
    clock.start();
    QString error;
    ASSERT_TRUE(session.SaveTo(home.filePath(QStringLiteral("pump.xml")), &error)) << error.toStdString();
    const qint64 took = clock.elapsed();
    qunsetenv("TAVRA_ARCHIVE");
    EXPECT_LT(took, 2000);  // the server's connection time-out alone is 5 s
    EXPECT_GE(ticks, 3) << "the event loop stood still while the save waited";
    EXPECT_EQ(session.Document()->identity, QStringLiteral("5f0c3b0e-8a53-4c0e-9d7b-3f1f1b2a9e11"));
}
