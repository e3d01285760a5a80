/*
 * Keeps the calibration and due dates of analysers in a JSON file, keyed by serial number, and
 * decides from them whether a test may start. The file is read afresh for each lookup and
 * rewritten whole for each change, with no copy held in between. Lookups log a damaged file and
 * carry on as if nothing were recorded, while Set passes the error to its caller.
 */
#include "tavra/Calibrations.h"
#include "core/HostText.h"
#include "tavra/FileWrite.h"

#include "tavra/Host.h"
#include "tavra/HostError.h"
#include "tavra/Messages.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace tavra {

namespace {

// Shared by the whole process and off until SetRequired turns it on; only ConfirmForTest reads it.
bool required = false;

}  // namespace

QString CalibrationBook::Path() {
    return QDir(host().home()).filePath(QStringLiteral("analysers.json"));
}

// A file that does not exist yet gives an empty book, but one bad entry rejects the whole file.
QMap<QString, Calibration> CalibrationBook::Load() {
    QMap<QString, Calibration> book;
    QFile file(Path());
    if (!file.exists()) return book;
    if (!file.open(QIODevice::ReadOnly))
        RaiseError(kSource, cbcLoadFailed, QStringLiteral("%1: %2").arg(Path(), file.errorString()), 4);
    QJsonParseError error{};
    const QJsonDocument json = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !json.isObject())
        RaiseError(kSource, cbcLoadFailed,
                   QStringLiteral("%1: not a list of analysers (%2)").arg(Path(), error.errorString()), 4);
    const QJsonObject analysers = json.object();
    for (auto it = analysers.begin(); it != analysers.end(); ++it) {
        // An entry that is not an object turns into an empty one here, and its missing dates then
        // fail the validity check.
        const QJsonObject entry = it.value().toObject();
        const Calibration c{
            QDate::fromString(entry.value(QStringLiteral("calibrated")).toString(), Qt::ISODate),
            QDate::fromString(entry.value(QStringLiteral("due")).toString(), Qt::ISODate)};
        if (!c.calibrated.isValid() || !c.due.isValid())
            RaiseError(
                kSource, cbcLoadFailed,
                QStringLiteral("%1: analyser %2 has no valid calibrated and due dates").arg(Path(), it.key()),
                4);
        book.insert(it.key(), c);
    }
    return book;
}

// The caller cannot tell a failed load from an unknown serial; the difference shows only in the
// error log.
std::optional<Calibration> CalibrationBook::Of(const QString& serial) {
    if (serial.trimmed().isEmpty()) return std::nullopt;
    try {
        const auto book = Load();
        if (const auto it = book.constFind(serial.trimmed()); it != book.constEnd()) return *it;
    } catch (const std::exception& e) {
        ReportError(e, QStringLiteral("CalibrationBook"));
    }
    return std::nullopt;
}

void CalibrationBook::Set(const QString& serial, const Calibration& calibration) {
    // Load throws on a damaged file before anything is written, so the other entries are not
    // replaced by this single one.
    QMap<QString, Calibration> book = Load();
    book.insert(serial.trimmed(), calibration);
    QJsonObject analysers;
    for (auto it = book.cbegin(); it != book.cend(); ++it)
        analysers.insert(it.key(), QJsonObject{{"calibrated", it->calibrated.toString(Qt::ISODate)},
                                               {"due", it->due.toString(Qt::ISODate)}});
    // Written whole and checked before it replaces the old file.
    QString error;
    if (!MakeFolder(host().home(), &error) || !WriteWhole(Path(), QJsonDocument(analysers).toJson(), &error))
        RaiseError(kSource, cbcSaveFailed, error, 4);
}

void CalibrationBook::SetRequired(bool on) {
    required = on;
}

bool CalibrationBook::ConfirmForTest(const QString& serial, QString* why) {
    const auto calibration = Of(serial);
    const QDate today = QDate::currentDate();
    // The due day itself still counts as calibrated.
    if (calibration && calibration->due >= today) return true;
    const QString text = calibration
                             ? Text("T1780::The analyser S/N %%1 was due for calibration on %%2.",
                                    {serial, host().language().DayText(calibration->due)})
                             : Text("T1781::No calibration is recorded for the analyser S/N %%1.", {serial});
    // Filled in even when the answer turns out to be true, so the caller can print the reason.
    if (why) *why = text;
    if (!calibration && !required) return true;  // said on the certificate, not asked
    // When calibration is required, only a user at the window can override; the other modes are
    // refused. When it is not, an expired one is announced in an unattended run and asked about
    // otherwise.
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
