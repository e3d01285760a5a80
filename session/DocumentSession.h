#pragma once

#include "EditHistory.h"
#include "Recovery.h"

#include "tavra/HostDocument.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <optional>

namespace tavra {
class HostDocument;
class ILimitStandard;
class IResultData;
class ITestElement;
class XmlDocument;
}  // namespace tavra

namespace tavra::session {

// One pump's document as a technician works on it: the document, where it is saved, whether it
// changed since, the standard chosen for each test, its recovery copy and its record in the pump's
// history. It holds no widget: a window shows one, and questions to the technician are the
// window's.
class DocumentSession : public QObject {
    Q_OBJECT
public:
    explicit DocumentSession(QObject* parent = nullptr);
    ~DocumentSession() override;

    [[nodiscard]] HostDocument* Document() const { return document_.get(); }
    [[nodiscard]] const QString& Path() const { return path_; }
    [[nodiscard]] bool IsModified() const { return modified_; }
    // Nothing in it yet: untitled, unchanged and without tests.
    [[nodiscard]] bool HoldsNothing() const;

    // Takes another document (the old one's recovery copy goes with it).
    void Reset(std::unique_ptr<HostDocument> document, const QString& path, bool modified);
    // An empty document created now: untitled, or bound to `path`, where Save writes it.
    void StartNew(const QString& path = {});
    // A document read from a file; throws with the reason when it cannot be read.
    static std::unique_ptr<HostDocument> Read(const QString& path);
    // A copy of a stored document without results, analysers, the pump's identity (unless
    // `keepPump`) and a path: a document of its own. Throws when the file cannot be read.
    static std::unique_ptr<HostDocument> FromTemplate(const QString& path, bool keepPump = false);

    // Who saved the last document: the next new document is theirs until another name is typed.
    [[nodiscard]] static QString LastTechnician();

    void MarkModified();
    // An edit the technician can undo: marks the document modified and records it under `what`
    // (see EditHistory::Record).
    void Edited(const QString& what, const std::shared_ptr<ITestElement>& touched = {},
                const void* mergeKey = nullptr);
    [[nodiscard]] EditHistory& Edits() { return *edits_; }
    // Takes the document back (forward) one edit: the id of the test it touched (empty: none);
    // nothing, and nothing changed, when it could not be done.
    std::optional<QString> Undo();
    std::optional<QString> Redo();

    // Writes the document whole to `path` and makes it this session's path; on failure false with
    // the reason, and nothing changed. A save is then recorded in the pump's history by the
    // archive's own thread: `archiveMessage` is what to tell the technician now (empty when
    // nothing), and ArchiveSaidLater carries what that thread finds later.
    bool SaveTo(const QString& path, QString* error, QString* archiveMessage = nullptr,
                bool* archiveFailed = nullptr);
    // Whether the file at Path() is no longer the one this session read or last wrote there (a test
    // run or another program wrote it since): its identity, size, time or checksum differ.
    [[nodiscard]] bool ChangedOnDisk() const;

    // Prints into a PDF. False with the reason when it cannot be written; `problems` lists the gaps
    // of a report written incomplete.
    bool PrintToPdf(const QString& path, bool graphs, QStringList* problems, QString* error) const;

    // The standard a test is judged against in this session: the one chosen, else its own.
    [[nodiscard]] std::shared_ptr<ILimitStandard> StandardOf(
        const std::shared_ptr<ITestElement>& element) const;
    void ChooseStandard(const std::shared_ptr<ITestElement>& element, const QString& name);
    void CopyStandardChoice(const std::shared_ptr<ITestElement>& from,
                            const std::shared_ptr<ITestElement>& to);

    // A document copied as a file from another pump's document takes an identity of its own,
    // once, before it is first saved or run: whether it took one now (Notice says so). The archive
    // was asked when the document was taken, off this thread; `askNow` asks it here instead (a
    // command, which may wait for it).
    bool TakeOwnIdentity(bool askNow = false);

    // While a test of this document runs, its recovery copy is written every few seconds.
    void BeginTest(const std::shared_ptr<ITestElement>& element);
    void EndTest();
    [[nodiscard]] const std::shared_ptr<ITestElement>& Running() const { return running_; }

    // Whether the session keeps recovery copies (it does unless told): an unattended run keeps a
    // partial copy beside its document instead.
    void KeepRecoveryCopies(bool keep) { keepsRecovery_ = keep; }
    // Writes the recovery copy now when the document differs from the last copy written; false when
    // it could not be written.
    bool WriteRecovery();
    void DropRecovery();
    // Takes a recovery copy as the modified document it was, bound to its own path. False with the
    // reason when it cannot be read (it is set aside then, as `setAside`), or false without one
    // when another window holds it.
    bool Restore(const recovery::Copy& copy, QString* error, QString* setAside);
    [[nodiscard]] const QString& RecoveryFile() const { return recoveryFile_; }
    [[nodiscard]] int RecoveryWrites() const { return recoveryWrites_; }
    // The window's own part of the last copy (composing it), and the writer's (writing and
    // flushing it to disk).
    [[nodiscard]] double LastRecoveryWriteMs() const { return lastRecoveryWriteMs_; }
    [[nodiscard]] double LastRecoveryDiskMs() const { return lastRecoveryDiskMs_; }

signals:
    // The path or the modified state changed.
    void StateChanged();
    // A line for the technician about the document (the status bar's).
    void Notice(const QString& text);
    // Another document was taken.
    void DocumentReplaced();
    // What the archive's thread found after a save returned (an archive out of reach).
    void ArchiveSaidLater(const QString& message, bool failed);
    // The archive answered whose pump this document's identity is.
    void ArchiveAnswered();

private:
    std::optional<QString> StepEdits(bool back);
    void AskWhosePumpThisIdentityIs();

    // How long a save or a test's start lets the archive's answer come, in the event loop.
    static constexpr int kArchiveAnswerMs = 500;
    [[nodiscard]] QByteArray ComposeRecovery() const;

    // The file as this session last read or wrote it.
    struct DiskState {
        bool exists = false;
        quint64 device = 0, inode = 0;
        qint64 size = 0, modifiedNs = 0;
        // Of the file's bytes; compared within this process only, so a fast hash does (a
        // hundred-hour test's file is tens of megabytes, read on the window's thread).
        std::size_t checksum = 0;
        bool operator==(const DiskState&) const = default;
        static DiskState Of(const QString& path);
    };

    std::unique_ptr<HostDocument> document_;
    QString path_;
    DiskState onDisk_;
    bool identityChecked_ = false;
    bool asking_ = false;
    int asks_ = 0;
    std::optional<DeviceUnderTest> archivedPump_;  // the archive's answer, when it came
    bool modified_ = false;
    bool keepsRecovery_ = true;
    // The standard chosen for each test in this session, by the test's identifier.
    QHash<QString, QString> chosenStandard_;
    EditHistory* edits_ = nullptr;

    // The recovery copy, under this session's own claim.
    recovery::Claim claim_;
    QString recoveryFile_;
    recovery::LastCopy recoveryLast_;  // the last copy asked for
    QTimer recoverySoon_;              // after an edit: soon, once the typing pauses
    QTimer recoveryTick_;              // while a test runs: every 5 s
    std::shared_ptr<ITestElement> running_;
    // The running test's result accepted before it started, and the document as it stood then.
    std::shared_ptr<IResultData> earlierResult_;
    std::unique_ptr<XmlDocument> earlierXml_;
    int recoveryWrites_ = 0;
    double lastRecoveryWriteMs_ = 0;
    double lastRecoveryDiskMs_ = 0;
};

}  // namespace tavra::session
