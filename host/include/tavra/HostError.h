#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>
#include <exception>
#include <functional>
#include <stdexcept>

namespace tavra {

// A failure raised through the host's error service. The code is the 32-bit HRESULT-style
// value (0x8004xxxx) that callers compare against.
class HostError : public std::runtime_error {
public:
    HostError(QString source, std::uint32_t code, QString detail, int severity);

    [[nodiscard]] std::uint32_t code() const { return code_; }
    [[nodiscard]] const QString& source() const { return source_; }
    [[nodiscard]] const QString& detail() const { return detail_; }
    [[nodiscard]] int severity() const { return severity_; }

private:
    QString source_;
    std::uint32_t code_;
    QString detail_;
    int severity_;
};

// What a failure says to the technician: a host error's own words (its detail), else its message.
QString ErrorText(const std::exception& e);

// One entry of the host's error log.
struct ErrorRecord {
    QString className;
    QString source;
    std::uint32_t code = 0;
    QString description;
    QString detail;  // the raised error's own words, when it was a host error
};

class ErrorLog {
public:
    void add(ErrorRecord record);
    [[nodiscard]] const QVector<ErrorRecord>& records() const { return records_; }
    void clear() { records_.clear(); }
    // Forgets the records after the first `count`.
    void truncate(qsizetype count) {
        if (count >= 0 && count < records_.size()) records_.resize(count);
    }
    // Called for every new record (the GUI shows it, the command line prints it).
    std::function<void(const ErrorRecord&)> onRecord;

private:
    QVector<ErrorRecord> records_;
};

// Raises the host error `code`. With code 0 inside a handler, the pending error is passed on.
[[noreturn]] void RaiseError(const QString& source, std::uint32_t code, const QString& detail, int severity);

// Records a run-time error together with the class in which it happened.
void ReportError(const std::exception& error, const QString& className);
void ReportError(std::exception_ptr error, const QString& className);

// Runs one step; a failure is recorded under `className` and the caller goes on with the next step.
void SkipOnError(const QString& className, const std::function<void()>& step);

// Runs one step and swallows any failure without recording it ("errors are ignored").
void IgnoreErrors(const std::function<void()>& step);

}  // namespace tavra
