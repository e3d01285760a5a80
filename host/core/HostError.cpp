/*
 * Carries failures as exceptions with a code, source and detail, and turns caught ones into
 * records in the host's log. RaiseError throws, the ReportError overloads record, and SkipOnError
 * joins the two by running a step and logging whatever escapes it. The last functions choose the
 * text to show to a reader.
 */
#include "tavra/HostError.h"

#include "core/ReaderText.h"
#include "tavra/Host.h"

#include <QRegularExpression>

namespace tavra {

// The base text is built before the strings are moved, since bases are initialised first. Code 31
// reads 0x0000001f.
HostError::HostError(QString source, std::uint32_t code, QString detail, int severity)
    : std::runtime_error(QStringLiteral("%1: 0x%2 %3")
                             .arg(source)
                             .arg(code, 8, 16, QLatin1Char('0'))
                             .arg(detail)
                             .toStdString()),
      source_(std::move(source)),
      code_(code),
      detail_(std::move(detail)),
      severity_(severity) {}

void ErrorLog::add(ErrorRecord record) {
    records_.push_back(record);
    if (onRecord) onRecord(records_.back());
}

void RaiseError(const QString& source, std::uint32_t code, const QString& detail, int severity) {
    // Code 0 inside a catch handler passes the current exception on with its type intact; outside
    // one it is raised like any other code.
    if (code == 0) {
        if (auto pending = std::current_exception()) std::rethrow_exception(pending);
    }
    throw HostError(source, code, detail, severity);
}

void ReportError(const std::exception& error, const QString& className) {
    ErrorRecord record;
    record.className = className;
    record.description = QString::fromLocal8Bit(error.what());
    // Other exception types leave code, source and detail at their defaults.
    if (auto* he = dynamic_cast<const HostError*>(&error)) {
        record.code = he->code();
        record.source = he->source();
        record.detail = he->detail();
    }
    host().errors().add(record);
}

void ReportError(std::exception_ptr error, const QString& className) {
    try {
        // Rethrowing is how the held exception's type is recovered; a null pointer records
        // nothing.
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        ReportError(e, className);
    } catch (...) {
        ErrorRecord record;
        record.className = className;
        record.description = QStringLiteral("unknown error");
        host().errors().add(record);
    }
}

void SkipOnError(const QString& className, const std::function<void()>& step) {
    try {
        step();
    } catch (...) {
        ReportError(std::current_exception(), className);
    }
}

void IgnoreErrors(const std::function<void()>& step) {
    try {
        step();
    } catch (...) {
    }
}

QString ReaderText(const ErrorRecord& r, int& line) {
    QString text = !r.detail.isEmpty() && r.detail != r.className ? r.detail : r.description;
    static const QRegularExpression lineRe(QStringLiteral("^line (\\d+): "));
    const QRegularExpressionMatch m = lineRe.match(text);
    if (m.hasMatch()) {
        line = m.captured(1).toInt();
        text = text.mid(m.capturedLength());
    }
    return text;
}

QString ErrorText(const std::exception& e) {
    if (const auto* h = dynamic_cast<const HostError*>(&e))
        return h->detail().isEmpty() ? QString::fromUtf8(e.what()) : h->detail();
    return QString::fromUtf8(e.what());
}

}  // namespace tavra
