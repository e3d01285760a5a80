/*
 * Keeps test sequences as XML files in one folder and recognises them by the manufacturer and
 * model written inside, not by file name. There is no index: a lookup by model goes through All,
 * which reads the whole folder again, so a caller with several models can fetch the list once and
 * hand it to Find. Store asks PathFor for the target, so storing a model again replaces its file.
 */
#include "Templates.h"

#include "DocumentSession.h"
#include "WindowText.h"

#include "tavra/Host.h"
#include "tavra/HostDocument.h"
#include "tavra/HostError.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace tavra::window::templates {

namespace {

// Used on both sides of a comparison, so " Acme " equals "ACME"; blanks inside a name still count.
QString Key(const QString& text) {
    return text.trimmed().toCaseFolded();
}

// A file name from what the technician typed: letters, digits, '-' and '_' kept, the rest '_'.
QString SafeName(const QString& manufacturer, const QString& model) {
    QString name = manufacturer.trimmed() + QLatin1Char('_') + model.trimmed();
    // Letters such as "ü" count as \w here, and a run of other characters becomes a single '_':
    // "A/B" with "C 1" gives "A_B_C_1".
    name.replace(QRegularExpression(QStringLiteral("[^\\w\\-]+"), QRegularExpression::UseUnicodePropertiesOption),
                 QStringLiteral("_"));
    return name.left(120);
}

}  // namespace

QString Folder() {
    const QString configured = host().setting(QStringLiteral("TemplateFolder")).trimmed();
    return configured.isEmpty() ? QDir(host().home()).filePath(QStringLiteral("templates")) : configured;
}

QList<Entry> All() {
    QList<Entry> found;
    const QDir dir(Folder());
    for (const QFileInfo& file : dir.entryInfoList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name)) {
        try {
            const auto document = session::DocumentSession::Read(file.absoluteFilePath());
            // One filled field is enough to be listed, although Store insists on both.
            if (document->device.manufacturer.trimmed().isEmpty() && document->device.model.trimmed().isEmpty())
                continue;
            found.append({document->device.manufacturer.trimmed(), document->device.model.trimmed(),
                          file.absoluteFilePath(), static_cast<int>(document->Elements().size())});
        } catch (const std::exception&) {
            continue;  // a damaged template is no model's template
        }
    }
    return found;
}

std::optional<Entry> Find(const QList<Entry>& among, const QString& manufacturer, const QString& model) {
    // The first match wins; in a list from All that is the first by file name.
    for (const Entry& e : among)
        if (Key(e.manufacturer) == Key(manufacturer) && Key(e.model) == Key(model)) return e;
    return std::nullopt;
}

std::optional<Entry> Find(const QString& manufacturer, const QString& model) {
    return Find(All(), manufacturer, model);
}

QString PathFor(const QString& manufacturer, const QString& model) {
    if (const auto existing = Find(manufacturer, model)) return existing->path;
    // Two models may make the same name ("A/B C" and "A_B C"): another model's file is never taken.
    const QDir dir(Folder());
    const QString base = SafeName(manufacturer, model);
    QString path = dir.filePath(base + QStringLiteral(".xml"));
    // Numbering starts at 2: with "A_B.xml" taken the next try is "A_B-2.xml", then "A_B-3.xml".
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = dir.filePath(QStringLiteral("%1-%2.xml").arg(base).arg(n));
    return path;
}

bool Store(const HostDocument& document, QString* path, QString* error) {
    const QString manufacturer = document.device.manufacturer.trimmed();
    const QString model = document.device.model.trimmed();
    if (manufacturer.isEmpty() || model.isEmpty()) {
        if (error) *error = Tr("W2620::Enter the pump's manufacturer and model first: the template is kept for that model.");
        return false;
    }
    const QString target = PathFor(manufacturer, model);
    if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
        if (error) *error = Tr("W2621::The folder %%1 cannot be made.", {QFileInfo(target).absolutePath()});
        return false;
    }
    try {
        // What the document holds now, without results and without the pump's identity.
        QTemporaryDir scratch;
        // FromTemplate reads a file, so the current state takes a detour through a scratch file;
        // `document` keeps its results, and the folder goes when the block is left, also by an
        // exception.
        const QString now = scratch.filePath(QStringLiteral("sequence.xml"));
        document.Save(now);
        auto sequence = session::DocumentSession::FromTemplate(now);
        sequence->created.clear();
        // Set whatever FromTemplate leaves of them: without these two Find would not recognise the
        // file as this model's.
        sequence->device.manufacturer = manufacturer;
        sequence->device.model = model;
        sequence->Save(target);
    } catch (const std::exception& e) {
        if (error) *error = ErrorText(e);
        return false;
    }
    if (path) *path = target;
    return true;
}

}  // namespace tavra::window::templates
