#include "DocumentRun.h"

#include "AnalyserOptions.h"
#include "Archive.h"
#include "CTestElement.h"
#include "CliOutput.h"
#include "Command.h"
#include "DocumentSession.h"
#include "ElementJson.h"
#include "FTestGuide.h"
#include "RunFiles.h"
#include "TestRun.h"
#include "TestSequence.h"

#include "tavra/Calibrations.h"
#include "tavra/Host.h"
#include "tavra/HostDocument.h"
#include "tavra/HostError.h"
#include "tavra/Judgement.h"
#include "tavra/TestGuide.h"
#include "tavra/TestObjects.h"

#include <QCommandLineParser>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <memory>
#include <vector>

namespace tavra::app {

namespace {

// The tests of one document, performed one after the other on one channel through the document's
// test sequence, as Perform all in the window performs them; a failed or aborted test lets the
// next one run.
class DocumentJob : public QObject {
    Q_OBJECT
public:
    DocumentJob(QString path, std::unique_ptr<session::DocumentSession> session, const RunPlan& plan,
                int port, const CliOutput& out, bool graphs)
        : path_(std::move(path)),
          session_(std::move(session)),
          sequence_(*session_, nullptr),
          plan_(plan),
          port_(port),
          out_(out),
          graphs_(graphs) {
        for (const auto& element : Document().Elements())
            if (!element->Result()) ++pending_;
        connect(&sequence_, &session::TestSequence::AboutToPerform, this,
                [this](const std::shared_ptr<ITestElement>& element) {
                    current_ = element;
                    runs_.insert(element.get(),
                                 std::make_shared<ElementRun>(Document(), element, plan_, out_));
                });
        connect(&sequence_, &session::TestSequence::Performed, this,
                [this](const std::shared_ptr<ITestElement>& element) { Ended(element); });
        // Saved once the guide of its last test has closed, from the loop, not from inside it.
        connect(&sequence_, &session::TestSequence::AllEnded, this,
                [this] { TestGuideService::WhenSafe(this, [this] { Finish(); }); });
    }

    [[nodiscard]] HostDocument& Document() const { return *session_->Document(); }
    [[nodiscard]] bool Done() const { return done_; }
    [[nodiscard]] int ExitCode() const { return rc_; }
    // Its first test is under way on the analyser, or it is past it.
    [[nodiscard]] bool Started() const {
        if (done_ || taken_ > 1) return true;
        const auto own = std::dynamic_pointer_cast<dravo::CTestElement>(current_);
        return own && own->Guide() && own->Guide()->Running();
    }

    // Performs the tests not yet run, each when the guide of the one before has closed.
    void Start() {
        sequence_.PerformAll([this](const std::shared_ptr<ITestElement>& next) { Before(next); },
                             session::TestSequence::Stops::OnlyWhenAsked);
    }

signals:
    void Finished();

private:
    void Before(const std::shared_ptr<ITestElement>& element) {
        if (Interrupted()) {
            rc_ = std::max(rc_, static_cast<int>(ExitInterrupted));
            sequence_.StopAll();
            return;
        }
        ++taken_;
        out_.emitEvent(
            QJsonObject{
                {"event", "test"}, {"index", taken_}, {"of", pending_}, {"name", element->Info()->Name()}},
            QStringLiteral("test %1 of %2: %3").arg(taken_).arg(pending_).arg(element->Info()->Name()));
    }

    void Ended(const std::shared_ptr<ITestElement>& element) {
        const auto run = runs_.value(element.get());
        if (!run) return;
        const int rc = run->Finish();
        if (current_ == element) current_.reset();
        rc_ = std::max(rc_, rc);
        ExplainOutcome(rc, *element, port_, out_);
        // Stopped before the analyser gave a single measured value: the test stays as it was, not
        // run, so that the document's next run performs it.
        if (const auto result = element->Result(); result && !HoldsMeasuredValue(*result)) {
            if (const auto own = std::dynamic_pointer_cast<dravo::CTestElement>(element)) {
                own->Base()->SetResult(nullptr);
                out_.say(
                    QStringLiteral("\"%1\" measured nothing: it stays not run").arg(element->Info()->Name()));
            }
        }
        QString text;
        out_.emitEvent(DescribeElement(static_cast<int>(Document().Elements().indexOf(element)) + 1, element,
                                       session_->StandardOf(element), text),
                       text);
        if (element->Result()) measured_ = true;
        // A failed test lets the next one run; one the analyser did not run, or a lost analyser or
        // Ctrl-C, ends the document's run.
        if (rc != ExitOk && rc != ExitFailure) sequence_.StopAll();
    }

    // Saved in place whatever the outcome, its report beside it: nothing measured is lost.
    void Finish() {
        if (std::exchange(done_, true)) return;
        if (Interrupted()) rc_ = std::max(rc_, static_cast<int>(ExitInterrupted));
        RunEnd end;
        end.save = path_;
        end.partial = plan_.partialPath;
        const QFileInfo info(path_);
        end.report = info.dir().filePath(info.completeBaseName() + QStringLiteral(".pdf"));
        end.graphs = graphs_;
        closing_ = EndRun(Document(), end, measured_, out_, out_.Fields(), rc_);
        emit Finished();
    }

public:
    // Empty until Finish has run.
    [[nodiscard]] const QJsonObject& Closing() const { return closing_; }

private:
    QString path_;
    std::unique_ptr<session::DocumentSession> session_;
    session::TestSequence sequence_;
    RunPlan plan_;
    int port_;
    CliOutput out_;
    bool graphs_;
    int pending_ = 0;
    int taken_ = 0;
    // Each test's run, kept until the job ends: a test's Perform returns only after the tests
    // nested in it have ended.
    QHash<const ITestElement*, std::shared_ptr<ElementRun>> runs_;
    std::shared_ptr<ITestElement> current_;
    // Decides in Finish between saving the document and leaving the file as it was.
    bool measured_ = false;
    bool done_ = false;
    // It can only grow: each later outcome is merged with std::max, so a good test does not hide
    // an earlier bad one.
    int rc_ = ExitOk;
    QJsonObject closing_;
};

// Options that set up one test of `tavra run flow|occlusion`: a document's tests have their own.
const char* const kTestOptions[] = {"config",    "standard", "rate",  "back-pressure",     "interval",
                                    "test-time", "delay",    "unit",  "reversing",         "reverse-delay",
                                    "save",      "report",   "title", "pump-manufacturer", "pump-model"};

}  // namespace

int RunDocuments(const QCommandLineParser& parser, const QStringList& paths) {
    for (const char* option : kTestOptions) {
        if (!parser.isSet(QLatin1String(option))) continue;
        CliOutput::error(
            QStringLiteral("--%1 sets up `tavra run flow|occlusion`; a document's tests run with the "
                           "configuration and limits it holds")
                .arg(QLatin1String(option)));
        return ExitUsage;
    }
    if (paths.size() > 2) {
        CliOutput::error(QStringLiteral("run: one or two documents, one for each channel of the analyser"));
        return ExitUsage;
    }
    if (paths.size() == 2 && SameFile(paths.at(0), paths.at(1))) {
        CliOutput::error(
            QStringLiteral("run: %1 is named twice; give one document for each pump").arg(paths.at(0)));
        return ExitUsage;
    }
    if (paths.size() == 2 && parser.isSet("channel")) {
        CliOutput::error(
            QStringLiteral("--channel: with two documents the first runs on channel 1 and the second "
                           "on channel 2"));
        return ExitUsage;
    }
    RunPlan plan;
    if (!PlanFromOptions(parser, plan)) return ExitUsage;

    // Every document is read, and every file it leads to checked, before the analyser is touched.
    std::vector<std::unique_ptr<session::DocumentSession>> sessions;
    QStringList absolute;
    for (const QString& path : paths) {
        const QString file = QFileInfo(path).absoluteFilePath();
        auto document = std::make_unique<HostDocument>();
        HostLog log;
        if (!QFileInfo(file).isFile()) {
            CliOutput::error(QStringLiteral("cannot read %1: there is no such file").arg(path));
            return ExitDocument;
        }
        try {
            document->Load(file, log);
        } catch (const std::exception& e) {
            CliOutput::error(QStringLiteral("cannot read %1: %2").arg(path, ErrorText(e)));
            return ExitDocument;
        }
        for (const auto& entry : log.Entries())
            CliOutput::error(QStringLiteral("warning: ") + entry.text);
        // Said before anything runs: such a test stays in the document unread, and keeps it from passing.
        if (const QStringList unknown = document->UnknownNames(); !unknown.isEmpty())
            CliOutput::error(
                QStringLiteral("%1: not run, this program does not know the test(s): \"%2\"; the "
                               "document cannot pass")
                    .arg(path, unknown.join(QStringLiteral("\", \""))));
        bool pending = false;
        for (const auto& element : document->Elements()) {
            if (element->Result()) continue;
            pending = true;
            if (!std::dynamic_pointer_cast<dravo::CTestElement>(element)) {
                CliOutput::error(QStringLiteral("%1: the test \"%2\" is not one this program can perform")
                                     .arg(path, element->Info()->Name()));
                return ExitUsage;
            }
        }
        if (!pending) {
            CliOutput::error(
                QStringLiteral("%1: every test has a result already; nothing to run (a test is run again "
                               "in the window)")
                    .arg(path));
            return ExitUsage;
        }
        // Who tests now, and the pump of a document made from a template that names none; a
        // document that names its pump keeps it.
        if (parser.isSet("technician")) document->technician = parser.value("technician").trimmed();
        for (const auto& [option, field] : {std::pair{"pump-serial", &document->device.serialNo},
                                            {"pump-asset", &document->device.assetNo}}) {
            if (!parser.isSet(QLatin1String(option))) continue;
            const QString given = parser.value(QLatin1String(option)).trimmed();
            if (!field->isEmpty() && *field != given) {
                CliOutput::error(QStringLiteral("--%1: %2 names the pump %3 already; a document is not "
                                                "changed to another pump")
                                     .arg(QLatin1String(option), path, *field));
                return ExitUsage;
            }
            *field = given;
        }
        if (paths.size() > 1 && (parser.isSet("pump-serial") || parser.isSet("pump-asset"))) {
            CliOutput::error(QStringLiteral("--pump-serial and --pump-asset name the pump of one document"));
            return ExitUsage;
        }
        WarnUnidentified(*document, path);
        // A copy of another pump's document (the archive's, or the other document of this run)
        // gets an identity of its own before anything of it is written.
        const HostDocument* first = sessions.empty() ? nullptr : sessions.front()->Document();
        const bool sharesOther = first && first->identity == document->identity &&
                                 archive::OtherPump(first->device, document->device);
        if (sharesOther) document->identity = QUuid::createUuid().toString(QUuid::WithoutBraces);
        auto session = std::make_unique<session::DocumentSession>();
        session->KeepRecoveryCopies(false);  // the run keeps its partial copy beside the document
        session->Reset(std::move(document), file, false);
        const bool tookOwn = session->TakeOwnIdentity(true);
        if (sharesOther || tookOwn)
            CliOutput::error(
                QStringLiteral("%1 was copied from another pump's document: it has an identity of its "
                               "own now, so that the pump's history keeps the two apart")
                    .arg(path));
        sessions.push_back(std::move(session));
        absolute << file;
    }
    std::vector<std::unique_ptr<TargetLock>> locks;
    for (const QString& file : absolute) {
        const QFileInfo info(file);
        if (!CheckWritable(QStringLiteral("the document"), file) ||
            !CheckWritable(QStringLiteral("the report"),
                           info.dir().filePath(info.completeBaseName() + ".pdf")))
            return ExitDocument;
        locks.push_back(std::make_unique<TargetLock>(file));
        if (!locks.back()->Take(file)) return ExitDocument;
        if (RefuseLeftPartial(file)) return ExitDocument;
    }
    const int port = ApplyAnalyserOptions(parser);
    if (port == 0) return ExitUsage;
    if (absolute.size() == 2 && host().ports().information(port).deviceName == QLatin1String("Dravo")) {
        CliOutput::error(
            QStringLiteral("the Dravo analyser on port %1 has one channel: run the documents one after "
                           "the other")
                .arg(port));
        return ExitUsage;
    }
    CalibrationBook::SetRequired(parser.isSet("require-calibration"));

    const CliOutput out(parser.isSet("json"));
    out.routeMessages();
    InstallInterruptHandler();
    std::vector<std::unique_ptr<DocumentJob>> jobs;
    for (int i = 0; i < absolute.size(); ++i) {
        RunPlan own = plan;
        own.partialPath = absolute.at(i) + QStringLiteral(".partial");
        QJsonObject fields{{"document", absolute.at(i)}};
        QString tag;
        if (absolute.size() == 2) {
            own.channel = i + 1;
            fields.insert("channel", own.channel);
            tag = QStringLiteral("[ch %1 %2]").arg(own.channel).arg(QFileInfo(absolute.at(i)).fileName());
        }
        if (!StartPartial(*sessions.at(i)->Document(), own.partialPath, absolute.at(i))) {
            for (int j = 0; j < i; ++j)
                QFile::remove(absolute.at(j) + QStringLiteral(".partial"));
            host().messages().onMessage = nullptr;
            return ExitDocument;
        }
        // Messages about this document's tests carry its channel and name, as its lines do.
        if (!tag.isEmpty()) {
            for (const auto& element : sessions.at(i)->Document()->Elements())
                if (const auto test = std::dynamic_pointer_cast<dravo::CTestElement>(element))
                    CliOutput::TagSource(test->MessageSourceId(), out.Tagged(tag, fields));
        }
        jobs.push_back(std::make_unique<DocumentJob>(absolute.at(i), std::move(sessions[i]), own, port,
                                                     out.Tagged(tag, fields), !parser.isSet("no-graphs")));
    }

    QEventLoop loop;
    const auto finished = [&] {
        if (std::all_of(jobs.begin(), jobs.end(), [](const auto& job) { return job->Done(); })) loop.quit();
    };
    Notifier notifier(parser.value("notify-command"));
    for (const auto& job : jobs) {
        QObject::connect(job.get(), &DocumentJob::Finished, &loop, [&, job = job.get()] {
            notifier.Send(job->Closing());
            finished();
        });
    }
    // The first document's test starts; the second's once the first one's runs (the two never ask
    // the analyser for a free channel at the same moment), from inside its test guide.
    QTimer::singleShot(0, jobs.front().get(), [&] { jobs.front()->Start(); });
    QTimer starter;
    if (jobs.size() == 2) {
        starter.setInterval(100);
        QObject::connect(&starter, &QTimer::timeout, &loop, [&] {
            DocumentJob* second = jobs.back().get();
            if (!Interrupted() && !jobs.front()->Started()) return;
            starter.stop();
            TestGuideService::WhenSafe(second, [second] { second->Start(); });
        });
        starter.start();
    }
    loop.exec();
    notifier.Wait();
    host().messages().onMessage = nullptr;
    int rc = ExitOk;
    for (const auto& job : jobs)
        rc = std::max(rc, job->ExitCode());
    return rc;
}

}  // namespace tavra::app

#include "DocumentRun.moc"
