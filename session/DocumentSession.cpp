#include "DocumentSession.h"

#include "Archive.h"
#include "Ask.h"
#include "SessionText.h"

#include "tavra/Host.h"
#include "tavra/HostDocument.h"
#include "tavra/HostError.h"
#include "tavra/IPlugInTypes.h"
#include "tavra/Report.h"
#include "tavra/StoredTime.h"
#include "tavra/TestGuide.h"
#include "tavra/TestObjects.h"
#include "tavra/XmlDocument.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHashFunctions>
#include <QUuid>

#include <sys/stat.h>

namespace tavra::session {

DocumentSession::DocumentSession(QObject* parent) : QObject(parent) {
    edits_ =
        new EditHistory([this] { return document_.get(); }, [this] { return chosenStandard_; },
                        [this](const QHash<QString, QString>& chosen) { chosenStandard_ = chosen; }, this);
    recoverySoon_.setSingleShot(true);
    recoverySoon_.setInterval(300);
    connect(&recoverySoon_, &QTimer::timeout, this, &DocumentSession::WriteRecovery);
    // Inside the modal test guide this timer keeps running: the session's own copy of the test.
    recoveryTick_.setInterval(5000);
    connect(&recoveryTick_, &QTimer::timeout, this, &DocumentSession::WriteRecovery);
    StartNew();
}

DocumentSession::~DocumentSession() = default;

bool DocumentSession::HoldsNothing() const {
    return !modified_ && path_.isEmpty() && document_ && document_->Elements().isEmpty() &&
           document_->UnknownCount() == 0;
}

void DocumentSession::Reset(std::unique_ptr<HostDocument> document, const QString& path, bool modified) {
    DropRecovery();
    document_ = std::move(document);
    path_ = path;
    onDisk_ = path.isEmpty() ? DiskState{} : DiskState::Of(path);
    identityChecked_ = false;
    modified_ = modified;
    chosenStandard_.clear();
    edits_->Reset(!modified);
    AskWhosePumpThisIdentityIs();
    emit DocumentReplaced();
    emit StateChanged();
}

// Whether the archive holds this document's identity for another pump (a document copied as a
// file) is asked as soon as the document is taken, on the archive's own thread: the window never
// waits for the archive when it saves or starts a test.
void DocumentSession::AskWhosePumpThisIdentityIs() {
    archivedPump_.reset();
    asking_ = false;
    const int asked = ++asks_;
    const QString uuid = document_ ? document_->identity.trimmed() : QString();
    // Only a document that names its pump can have been copied from another pump's document.
    if (uuid.isEmpty() ||
        (document_->device.serialNo.trimmed().isEmpty() && document_->device.assetNo.trimmed().isEmpty()))
        return;
    const auto location = archive::Location::Configured(nullptr);
    if (!location || location->kind == archive::Location::Kind::Off) return;
    asking_ = true;
    archive::Ask(
        *location, this,
        [uuid](archive::Archive& archive, QString* error) {
            return archive::ArchivedPumpOf(archive, uuid, error);
        },
        [this, asked, uuid](const std::optional<DeviceUnderTest>& pump, const archive::Answer&) {
            if (asked != asks_) return;  // another document was taken meanwhile
            asking_ = false;
            archivedPump_ = pump;
            emit ArchiveAnswered();
            // Checked already without it (the archive answered too late): the copy still gets an
            // identity of its own now, before its next save.
            if (identityChecked_ && document_ && document_->identity.trimmed() == uuid && pump &&
                archive::OtherPump(*pump, document_->device)) {
                identityChecked_ = false;
                if (TakeOwnIdentity()) MarkModified();
            }
        });
}

void DocumentSession::StartNew(const QString& path) {
    auto document = std::make_unique<HostDocument>();
    document->created = StoredTimeNow();
    document->technician = LastTechnician();
    Reset(std::move(document), path, false);
}

std::unique_ptr<HostDocument> DocumentSession::Read(const QString& path) {
    auto document = std::make_unique<HostDocument>();
    HostLog log;
    document->Load(path, log);
    return document;
}

std::unique_ptr<HostDocument> DocumentSession::FromTemplate(const QString& path, bool keepPump) {
    auto document = Read(path);
    // Configurations and limits stay; results, the analysers they were measured on and (unless
    // the same pump is tested again) the identity of the tested pump go.
    document->identity = QUuid::createUuid().toString(QUuid::WithoutBraces);
    for (const auto& element : document->Elements()) {
        if (!element->Result()) continue;
        if (const auto copy = element->Clone()) {
            copy->Info()->SetName(element->Info()->Name());
            copy->Info()->SetDescription(element->Info()->Description());
            document->ReplaceElement(element, copy);
        }
    }
    document->Setup()->Analysers().clear();
    if (!keepPump) {
        document->device.serialNo.clear();
        document->device.assetNo.clear();
    }
    document->technician = LastTechnician();
    document->created = StoredTimeNow();
    return document;
}

QString DocumentSession::LastTechnician() {
    return host().setting(QStringLiteral("LastTechnician"));
}

void DocumentSession::MarkModified() {
    modified_ = true;
    recoverySoon_.start();
    emit StateChanged();
}

void DocumentSession::Edited(const QString& what, const std::shared_ptr<ITestElement>& touched,
                             const void* mergeKey) {
    edits_->Record(what, touched, mergeKey);
    MarkModified();
}

std::optional<QString> DocumentSession::Undo() {
    return StepEdits(true);
}

std::optional<QString> DocumentSession::Redo() {
    return StepEdits(false);
}

std::optional<QString> DocumentSession::StepEdits(bool back) {
    const std::optional<QString> id = back ? edits_->Undo() : edits_->Redo();
    if (!id) return id;
    modified_ = !edits_->IsClean();
    recoverySoon_.start();
    emit StateChanged();
    return id;
}

bool DocumentSession::SaveTo(const QString& path, QString* error, QString* archiveMessage,
                             bool* archiveFailed) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    TakeOwnIdentity();
    try {
        document_->Save(absolute);
    } catch (const std::exception& e) {
        if (error) *error = ErrorText(e);
        return false;
    }
    path_ = absolute;
    onDisk_ = DiskState::Of(absolute);
    modified_ = false;
    if (const QString technician = document_->technician.trimmed(); !technician.isEmpty())
        host().setSetting(QStringLiteral("LastTechnician"), technician);
    edits_->MarkClean();
    DropRecovery();
    emit StateChanged();
    // Into the pump's history, by the archive's own thread: the save is done here. An archive that
    // cannot be reached is said later (once), from that thread.
    const auto recorded = archive::Recorder::RecordSaved(
        *document_, absolute, this, [this](const archive::Recorder::Result& later) {
            emit ArchiveSaidLater(later.message, later.outcome == archive::Recorder::Outcome::Failed);
        });
    if (archiveMessage) *archiveMessage = recorded.message;
    if (archiveFailed) *archiveFailed = recorded.outcome == archive::Recorder::Outcome::Failed;
    return true;
}

bool DocumentSession::ChangedOnDisk() const {
    return !path_.isEmpty() && !(DiskState::Of(path_) == onDisk_);
}

DocumentSession::DiskState DocumentSession::DiskState::Of(const QString& path) {
    DiskState state;
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) return state;
    state.exists = true;
    state.device = info.st_dev;
    state.inode = info.st_ino;
    state.size = info.st_size;
    state.modifiedNs = static_cast<qint64>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    // A file rewritten within the file system's time resolution, at the same size, differs here.
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        std::size_t seed = 0;
        while (!file.atEnd()) {
            const QByteArray chunk = file.read(1 << 20);
            if (chunk.isEmpty()) break;
            seed = qHashBits(chunk.constData(), static_cast<std::size_t>(chunk.size()), seed);
        }
        state.checksum = seed;
    }
    return state;
}

bool DocumentSession::TakeOwnIdentity(bool askNow) {
    if (std::exchange(identityChecked_, true) || !document_) return false;
    QString before;
    if (askNow) {
        before = archive::TakeOwnIdentity(*document_);
    } else {
        const bool namesPump =
            !document_->device.serialNo.trimmed().isEmpty() || !document_->device.assetNo.trimmed().isEmpty();
        if (asking_ && namesPump) {
            // The answer is on its way (it was asked when the document was taken): the window goes
            // on meanwhile, a moment at most.
            QEventLoop loop;
            QTimer::singleShot(kArchiveAnswerMs, &loop, &QEventLoop::quit);
            connect(this, &DocumentSession::ArchiveAnswered, &loop, &QEventLoop::quit);
            loop.exec();
        }
        before = archive::TakeOwnIdentity(*document_, archivedPump_);
    }
    if (before.isEmpty()) return false;
    // clang-format off
    emit Notice(Text("W2772::This document was copied from another pump's document; it has an identity of its own now, so that the pump's history keeps the two apart."));
    // clang-format on
    return true;
}

bool DocumentSession::PrintToPdf(const QString& path, bool graphs, QStringList* problems,
                                 QString* error) const {
    try {
        DocumentPdf how;
        how.graphs = graphs;
        const QStringList gaps = tavra::PrintToPdf(*document_, path, how);
        if (problems) *problems = gaps;
    } catch (const std::exception& e) {
        if (error) *error = ErrorText(e);
        return false;
    }
    return true;
}

std::shared_ptr<ILimitStandard> DocumentSession::StandardOf(
    const std::shared_ptr<ITestElement>& element) const {
    if (!element) return nullptr;
    std::shared_ptr<ILimitStandard> standard;
    IgnoreErrors(
        [&] { standard = HostDocument::StandardFor(element, chosenStandard_.value(element->ID())); });
    return standard;
}

void DocumentSession::ChooseStandard(const std::shared_ptr<ITestElement>& element, const QString& name) {
    if (element) chosenStandard_[element->ID()] = name;
}

void DocumentSession::CopyStandardChoice(const std::shared_ptr<ITestElement>& from,
                                         const std::shared_ptr<ITestElement>& to) {
    if (from && to && chosenStandard_.contains(from->ID()))
        chosenStandard_[to->ID()] = chosenStandard_[from->ID()];
}

void DocumentSession::BeginTest(const std::shared_ptr<ITestElement>& element) {
    TakeOwnIdentity();
    running_ = element;
    // A result accepted before: the copies keep it as it is now, whatever the new run comes to.
    earlierResult_ = element ? element->Result() : nullptr;
    earlierXml_.reset();
    if (earlierResult_) earlierXml_ = std::make_unique<XmlDocument>(document_->ToXml());
    recoveryTick_.start();
}

void DocumentSession::EndTest() {
    recoveryTick_.stop();
    running_.reset();
    earlierResult_.reset();
    earlierXml_.reset();
}

bool DocumentSession::WriteRecovery() {
    if (!keepsRecovery_ || !document_ || (!modified_ && !running_)) return false;
    // Never inside a driver exchange: while a test runs, only from the innermost test guide's own
    // loop (this window's, or another window's nested in it), not from a wait for the analyser's
    // reply. The next tick tries again.
    if (running_ && !TestGuideService::AtModalLoop()) return false;
    QElapsedTimer t;
    t.start();
    try {
        // Composed here, where the document lives; written and flushed to disk by the writer's
        // thread, so that a slow disk never holds up the window or the analyser's poll.
        const QByteArray bytes = ComposeRecovery();
        if (recoveryLast_.Unchanged(bytes) && !recoveryFile_.isEmpty())
            return true;  // nothing new since the last copy
        QString error;
        if (!claim_.Hold(&error)) RaiseError(QStringLiteral("Tavra"), hdcSaveFailed, error, 4);
        recoveryFile_ = claim_.File();
        recoveryLast_.Written(bytes);
        recovery::writer::Write(recoveryFile_, bytes, this, [this](std::exception_ptr failure, double ms) {
            lastRecoveryDiskMs_ = ms;
            if (!failure) {
                ++recoveryWrites_;
                return;
            }
            // The document itself is untouched; the next change tries again.
            recoveryLast_.Forget();
            ReportError(failure, QStringLiteral("MainWindow"));
        });
        lastRecoveryWriteMs_ = static_cast<double>(t.nsecsElapsed()) / 1e6;
        return true;
    } catch (const std::exception& e) {
        ReportError(e, QStringLiteral("MainWindow"));
        return false;
    }
}

QByteArray DocumentSession::ComposeRecovery() const {
    // Not started yet: the result accepted before is all there is, and it stands.
    if (running_ && earlierResult_ && running_->Result() == earlierResult_)
        return recovery::Compose(*document_, path_, nullptr);
    recovery::Rerun rerun;
    if (running_ && earlierXml_) {
        rerun.before = earlierXml_.get();
        rerun.interruptedId = running_->ID() + QStringLiteral("-interrupted");
        rerun.interruptedName = Text("W2950::%%1 (interrupted run)", {running_->Info()->Name()});
    }
    return recovery::Compose(*document_, path_, running_, rerun);
}

void DocumentSession::DropRecovery() {
    recoverySoon_.stop();
    claim_.Release();  // the copy goes with its claim, after its writes still queued
    recoveryFile_.clear();
    recoveryLast_.Forget();
}

bool DocumentSession::Restore(const recovery::Copy& copy, QString* error, QString* setAside) {
    // Held while restoring: no other window takes the same copy meanwhile.
    const int adopted = recovery::Adopt(copy.file);
    if (adopted == -1) return false;  // a live window holds it
    std::unique_ptr<HostDocument> document;
    try {
        document = Read(copy.file);
    } catch (const std::exception& e) {
        const QString aside = recovery::SetAside(copy.file);
        recovery::Drop(copy.file, adopted);
        if (error) *error = ErrorText(e);
        if (setAside) *setAside = aside;
        return false;
    }
    Reset(std::move(document), copy.documentPath, true);
    // The copy is this session's now: written under its own name; the old one goes only once the
    // new one exists (the writer does both in turn).
    const QString written = WriteRecovery() ? recoveryFile_ : QString();
    recovery::writer::Then([old = copy.file, adopted, written] {
        if (!written.isEmpty() && written != old && QFileInfo::exists(written))
            recovery::Drop(old, adopted);
        else
            recovery::Unlock(adopted);
    });
    return true;
}

}  // namespace tavra::session
