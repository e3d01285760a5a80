/*
 * Keeps each analyser's calibration dates in a JSON file in the host's home folder and decides
 * whether a test may start with an analyser. Nothing is cached: LoadHistory reads the file anew
 * for each query, and Set loads the whole book, changes one history and writes everything back.
 * Histories run from oldest to newest, and the last element is taken as the current calibration
 * throughout.
 */
#include "tavra/Calibrations.h"
#include "core/HostText.h"
#include "tavra/FileWrite.h"

#include "tavra/Host.h"
#include "tavra/HostError.h"
#include "tavra/Messages.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>

namespace tavra {

namespace {

// Shared by the whole process and not stored in the file: SetRequired changes it and
// ConfirmForTest reads it.
bool required = false;

const QString kCalibrated = QStringLiteral("calibrated");
const QString kDue = QStringLiteral("due");
// The calibrations before the current one, oldest first. The current one stays at the top of the
// entry, where a file from before the history was kept has its only one.
const QString kEarlier = QStringLiteral("earlier");

// Missing or malformed text becomes an invalid QDate here without an error; LoadHistory is where
// such a date is rejected.
Calibration Read(const QJsonObject& entry) {
    return {QDate::fromString(entry.value(kCalibrated).toString(), Qt::ISODate),
            QDate::fromString(entry.value(kDue).toString(), Qt::ISODate)};
}

QJsonObject Written(const Calibration& c) {
    return {{kCalibrated, c.calibrated.toString(Qt::ISODate)}, {kDue, c.due.toString(Qt::ISODate)}};
}

}  // namespace

QString CalibrationBook::Path() {
    return QDir(host().home()).filePath(QStringLiteral("analysers.json"));
}

QMap<QString, QList<Calibration>> CalibrationBook::LoadHistory() {
    QMap<QString, QList<Calibration>> book;
    QFile file(Path());
    // No file yet means an empty book, which lets the first Set create it. A file that exists but
    // cannot be opened is an error.
    if (!file.exists()) return book;
    if (!file.open(QIODevice::ReadOnly))
        RaiseError(kSource, cbcLoadFailed, QStringLiteral("%1: %2").arg(Path(), file.errorString()), 4);
    QJsonParseError error{};
    const QJsonDocument json = QJsonDocument::fromJson(file.readAll(), &error);
    // A damaged file must not pass for an empty book: Set writes back what was loaded, so the
    // other analysers' records would be lost.
    if (error.error != QJsonParseError::NoError || !json.isObject())
        RaiseError(kSource, cbcLoadFailed,
                   QStringLiteral("%1: not a list of analysers (%2)").arg(Path(), error.errorString()), 4);
    const QJsonObject analysers = json.object();
    for (auto it = analysers.begin(); it != analysers.end(); ++it) {
        const QJsonObject entry = it.value().toObject();
        QList<Calibration> history;
        for (const QJsonValue& earlier : entry.value(kEarlier).toArray())
            history << Read(earlier.toObject());
        // The current calibration is appended after the earlier ones, so a history from the file
        // has at least one element and last() in Load is valid.
        history << Read(entry);
        for (const Calibration& c : history) {
            // One bad date, even in an old calibration, makes the whole file fail to load.
            if (!c.calibrated.isValid() || !c.due.isValid())
                RaiseError(kSource, cbcLoadFailed,
                           QStringLiteral("%1: analyser %2 has no valid calibrated and due dates")
                               .arg(Path(), it.key()),
                           4);
        }
        book.insert(it.key(), history);
    }
    return book;
}

QMap<QString, Calibration> CalibrationBook::Load() {
    QMap<QString, Calibration> current;
    const auto book = LoadHistory();
    for (auto it = book.cbegin(); it != book.cend(); ++it)
        current.insert(it.key(), it->last());
    return current;
}

// An exception while loading is reported and gives the same empty list as an unknown serial
// number. Load and Set let it through to their caller instead.
QList<Calibration> CalibrationBook::History(const QString& serial) {
    if (serial.trimmed().isEmpty()) return {};
    try {
        return LoadHistory().value(serial.trimmed());
    } catch (const std::exception& e) {
        ReportError(e, QStringLiteral("CalibrationBook"));
    }
    return {};
}

std::optional<Calibration> CalibrationBook::Of(const QString& serial) {
    const QList<Calibration> history = History(serial);
    if (history.isEmpty()) return std::nullopt;
    return history.last();
}

// Each match overwrites the one before, so the latest calibration made on or before the date wins,
// provided the list is in ascending order. With calibrations on days 10 and 20, day 15 gives the
// first, day 20 the second and day 5 none. The due date plays no part.
std::optional<Calibration> CalibrationBook::InForce(const QList<Calibration>& history, const QDate& date) {
    if (!date.isValid()) return std::nullopt;
    std::optional<Calibration> found;
    for (const Calibration& c : history)
        if (c.calibrated <= date) found = c;
    return found;
}

std::optional<Calibration> CalibrationBook::InForce(const QString& serial, const QDate& date) {
    return InForce(History(serial), date);
}

// Validity is tested first because comparing an invalid date tells nothing. Calibrated today
// passes, and so does a due date equal to the calibration date.
CalibrationFault CalibrationBook::Check(const Calibration& c, const QDate& today) {
    if (!c.calibrated.isValid() || !c.due.isValid()) return CalibrationFault::NotADate;
    if (c.calibrated > today) return CalibrationFault::CalibratedInFuture;
    if (c.due < c.calibrated) return CalibrationFault::DueBeforeCalibration;
    return CalibrationFault::None;
}

void CalibrationBook::Set(const QString& serial, const Calibration& calibration) {
    // Checked before the book is loaded, so a refused calibration leaves the file untouched.
    if (const CalibrationFault fault = Check(calibration); fault != CalibrationFault::None) {
        RaiseError(kSource, cbcImpossible,
                   QStringLiteral("analyser %1: calibrated %2, due %3 cannot be recorded")
                       .arg(serial.trimmed(), calibration.calibrated.toString(Qt::ISODate),
                            calibration.due.toString(Qt::ISODate)),
                   4);
    }
    QMap<QString, QList<Calibration>> book = LoadHistory();
    // A reference into the book, so the edits below are what gets written; an unknown serial
    // number starts with an empty list.
    QList<Calibration>& history = book[serial.trimmed()];
    // One calibration a day: recording that day again corrects it. Kept in the order they were
    // made, so that the last is the one in force now.
    const auto same = std::find_if(history.begin(), history.end(), [&](const Calibration& c) {
        return c.calibrated == calibration.calibrated;
    });
    // A calibration recorded late goes to its place by date: day 15 added to days 10 and 20 lands
    // between them, and day 20 stays current.
    if (same != history.end())
        *same = calibration;
    else
        history.insert(std::upper_bound(history.begin(), history.end(), calibration,
                                        [](const Calibration& a, const Calibration& b) {
                                            return a.calibrated < b.calibrated;
                                        }),
                       calibration);
    QJsonObject analysers;
    for (auto it = book.cbegin(); it != book.cend(); ++it) {
        // The reverse of LoadHistory: the last calibration forms the entry itself and the others
        // go under kEarlier. Keeping this split lets a single calibration be stored without a
        // history array.
        QJsonObject entry = Written(it->last());
        if (it->size() > 1) {
            QJsonArray earlier;
            for (qsizetype i = 0; i + 1 < it->size(); ++i)
                earlier.append(Written(it->at(i)));
            entry.insert(kEarlier, earlier);
        }
        analysers.insert(it.key(), entry);
    }
    // Written whole and checked before it replaces the old file; its user's only, as all in the
    // host's folder.
    QString error;
    // The folder has to exist before the file can be written, and `error` holds the cause from
    // whichever step failed.
    if (!MakeFolder(host().home(), &error, FileAccess::Private) ||
        !WriteWhole(Path(), QJsonDocument(analysers).toJson(), &error, FileAccess::Private))
        RaiseError(kSource, cbcSaveFailed, error, 4);
}

void CalibrationBook::SetRequired(bool on) {
    required = on;
}

// True means the test may start. The reason is put in `why` whenever the calibration is overdue or
// absent, even if the answer is still true, so a caller can show it without a refusal.
bool CalibrationBook::ConfirmForTest(const QString& serial, QString* why) {
    const auto calibration = Of(serial);
    const QDate today = QDate::currentDate();
    // The due day itself still counts as in date.
    if (calibration && calibration->due >= today) return true;
    const QString text = calibration
                             ? Text("T1780::The analyser S/N %%1 was due for calibration on %%2.",
                                    {serial, host().language().DayText(calibration->due)})
                             : Text("T1781::No calibration is recorded for the analyser S/N %%1.", {serial});
    if (why) *why = text;
    if (!calibration && !required) return true;  // said on the certificate, not asked
    // Where calibration is required, only a user at the GUI can override; other modes are refused
    // without a message. The unattended branch below is therefore reached only when it is not
    // required.
    if (required && host().messages().mode() != InteractionMode::Gui) return false;
    // An unattended run answers for itself: it says what it does rather than what it was asked.
    if (host().messages().mode() == InteractionMode::Unattended) {
        host().messages().show(text + QLatin1Char(' ') + Text("T1785::The test is started anyway."), {},
                               mb::OkOnly | mb::Exclamation);
        return true;
    }
    return host().messages().show(text + QStringLiteral("\n\n") + Text("T1782::Start the test anyway?"), {},
                                  mb::OkCancel | mb::Exclamation) == mb::AnswerOk;
}

}  // namespace tavra
