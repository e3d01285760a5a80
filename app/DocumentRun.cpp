#include "DocumentRun.h"

#include "AnalyserOptions.h"
#include "Archive.h"
#include "CTestElement.h"
#include "CliOutput.h"
#include "Command.h"
#include "ElementJson.h"
#include "FTestGuide.h"
#include "Recovery.h"
#include "RunFiles.h"
#include "TestRun.h"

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

// The tests of one document, performed one after the other on one channel.
class DocumentJob : public QObject {
    Q_OBJECT
public:
    DocumentJob(QString path, std::unique_ptr<HostDocument> document, const RunPlan& plan, int port,
                const CliOutput& out, bool graphs)
        : path_(std::move(path)),
          document_(std::move(document)),
          plan_(plan),
          port_(port),
          out_(out),
          graphs_(graphs) {
        for (const auto& element : document_->Elements())
            if (!element->Result()) pending_ << element;
    }

    [[nodiscard]] bool Done() const { return done_; }
    [[nodiscard]] int ExitCode() const { return rc_; }
    // Its first test is under way on the analyser, or it is past it.
    [[nodiscard]] bool Started() const {
        if (done_ || next_ > 1) return true;
        const auto own = std::dynamic_pointer_cast<dravo::CTestElement>(current_);
        return own && own->Guide() && own->Guide()->Running();
    }

    // Performs the next test; its Perform returns when the test guides nested in it have closed too.
    void Next() {
        if (done_) return;
        if (stop_ || Interrupted() || next_ >= pending_.size()) {
            if (Interrupted()) rc_ = std::max(rc_, static_cast<int>(ExitInterrupted));
            Finish();
            return;
        }
        const auto element = pending_.at(next_++);
        out_.emitEvent(
            QJsonObject{{"event", "test"},
                        {"index", static_cast<int>(next_)},
                        {"of", static_cast<int>(pending_.size())},
                        {"name", element->Info()->Name()}},
            QStringLiteral("test %1 of %2: %3").arg(next_).arg(pending_.size()).arg(element->Info()->Name()));
        const auto setup = document_->Setup();
        setup->SetSelectedStandard(HostDocument::StandardFor(element, {}));
        setup->SetPerformer(document_->technician);
        setup->SetAction(-1);
        auto run = std::make_shared<ElementRun>(*document_, element, plan_, out_);
        current_ = element;
        bool ended = false;
        const auto end = [this, run, element, &ended] {
            if (std::exchange(ended, true)) return;
            Ended(*run, element);
        };
        // The test ends when its guide closes, which may be long before the Perform returns (a test
        // of the other document runs nested inside it): the next one starts from there.
        setup->onPerformEnded = [end](const std::shared_ptr<ITestElement>&, int) { end(); };
        IgnoreErrors([&] { element->Perform(setup); });
        setup->onPerformEnded = nullptr;
        end();
    }

signals:
    void Finished();

private:
    void Ended(ElementRun& run, const std::shared_ptr<ITestElement>& element) {
        const int rc = run.Finish();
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
        out_.emitEvent(DescribeElement(static_cast<int>(document_->Elements().indexOf(element)) + 1, element,
                                       HostDocument::StandardFor(element, {}), text),
                       text);
        // A failed test lets the next one run; one the analyser did not run, or a lost analyser or
        // Ctrl-C, ends the document's run.
        if (rc != ExitOk && rc != ExitFailure) stop_ = true;
        if (element->Result()) measured_ = true;
        TestGuideService::WhenSafe(this, [this] { Next(); });
    }

    // Saved in place whatever the outcome, its report beside it: nothing measured is lost.
    void Finish() {
        done_ = true;
        const QString partial = plan_.partialPath;
        QString savedTo, reportTo;
        if (!measured_) {
            out_.say(QStringLiteral("nothing was measured: %1 was left as it was").arg(path_));
            QFile::remove(partial);
        } else {
            try {
                document_->Save(path_);
                savedTo = path_;
                QFile::remove(partial);  // the document holds everything the copy did
                if (!RecordInArchive(*document_, savedTo))
                    rc_ = std::max(rc_, static_cast<int>(ExitDocument));
            } catch (const std::exception& e) {
                out_.say(QStringLiteral("cannot save the document: ") + ErrorText(e));
                out_.say(KeepUnsaved(*document_, path_, partial));
                rc_ = std::max(rc_, static_cast<int>(ExitDocument));
            }
            const QString pdf = ReportPath(path_);
            bool complete = false;
            if (WriteReport(*document_, QString(), graphs_, pdf, out_, &complete)) reportTo = pdf;
            if (reportTo.isEmpty() || !complete) rc_ = std::max(rc_, static_cast<int>(ExitDocument));
        }
        // The document's exit code says what its certificate says: 0 only when every test passed.
        if (Worst() != Verdict::Passed) rc_ = std::max(rc_, static_cast<int>(ExitFailure));
        const QString verdict = VerdictKey(Worst());
        QStringList lines{QStringLiteral("result: %1").arg(verdict)};
        lines << (!savedTo.isEmpty() ? QStringLiteral("test document: %1").arg(savedTo)
                  : measured_        ? QStringLiteral("test document: NOT SAVED (see above)")
                                     : QStringLiteral("test document: left as it was"));
        if (!reportTo.isEmpty()) lines << QStringLiteral("report: %1").arg(reportTo);
        // The document the event is about, and whether it was saved there.
        QJsonObject done = out_.Fields();
        done.insert("event", "document");
        done.insert("verdict", verdict);
        done.insert("exitCode", rc_);
        done.insert("saved", !savedTo.isEmpty());
        if (!reportTo.isEmpty()) done.insert("report", reportTo);
        out_.emitEvent(done, lines.join('\n'));
        closing_ = done;
        emit Finished();
    }

    // The document's verdict: failed when a test failed, else the first test's that did not pass.
    [[nodiscard]] Verdict Worst() const {
        Verdict worst = Verdict::Passed;
        for (const auto& element : document_->Elements()) {
            const Verdict v = Assess(element).Certified();
            if (v == Verdict::Failed) return v;
            if (worst == Verdict::Passed) worst = v;
        }
        if (worst == Verdict::Passed && !document_->Unidentified().isEmpty()) return Verdict::NotCertifiable;
        if (worst == Verdict::Passed && document_->UnknownCount() > 0) return Verdict::NotJudged;
        return worst;
    }

    static QString ReportPath(const QString& document) {
        const QFileInfo info(document);
        return info.dir().filePath(info.completeBaseName() + QStringLiteral(".pdf"));
    }

public:
    [[nodiscard]] const QJsonObject& Closing() const { return closing_; }

private:
    QString path_;
    std::unique_ptr<HostDocument> document_;
    RunPlan plan_;
    int port_;
    CliOutput out_;
    bool graphs_;
    QList<std::shared_ptr<ITestElement>> pending_;
    qsizetype next_ = 0;
    std::shared_ptr<ITestElement> current_;
    bool stop_ = false;
    bool measured_ = false;
    bool done_ = false;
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
    std::vector<std::unique_ptr<HostDocument>> documents;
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
        const bool sharesOther = !documents.empty() && documents.front()->identity == document->identity &&
                                 archive::OtherPump(documents.front()->device, document->device);
        if (sharesOther) document->identity = QUuid::createUuid().toString(QUuid::WithoutBraces);
        if (sharesOther || !archive::TakeOwnIdentity(*document).isEmpty())
            CliOutput::error(
                QStringLiteral("%1 was copied from another pump's document: it has an identity of its "
                               "own now, so that the pump's history keeps the two apart")
                    .arg(path));
        documents.push_back(std::move(document));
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
        // Written once before the analyser is touched: a run whose measurements could not be kept
        // does not start.
        try {
            window::recovery::Write(own.partialPath, window::recovery::Partial(*documents.at(i), nullptr),
                                    FileAccess::Shared);
        } catch (const std::exception& e) {
            CliOutput::error(QStringLiteral("cannot keep a partial copy of %1, nothing starts: %2")
                                 .arg(absolute.at(i), ErrorText(e)));
            for (int j = 0; j <= i; ++j)
                QFile::remove(absolute.at(j) + QStringLiteral(".partial"));
            host().messages().onMessage = nullptr;
            return ExitDocument;
        }
        // Messages about this document's tests carry its channel and name, as its lines do.
        if (!tag.isEmpty()) {
            for (const auto& element : documents.at(i)->Elements())
                if (const auto test = std::dynamic_pointer_cast<dravo::CTestElement>(element))
                    CliOutput::TagSource(test->MessageSourceId(), out.Tagged(tag, fields));
        }
        jobs.push_back(std::make_unique<DocumentJob>(absolute.at(i), std::move(documents[i]), own, port,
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
    QTimer::singleShot(0, jobs.front().get(), [&] { jobs.front()->Next(); });
    QTimer starter;
    if (jobs.size() == 2) {
        starter.setInterval(100);
        QObject::connect(&starter, &QTimer::timeout, &loop, [&] {
            DocumentJob* second = jobs.back().get();
            if (!Interrupted() && !jobs.front()->Started()) return;
            starter.stop();
            TestGuideService::WhenSafe(second, [second] { second->Next(); });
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
