#pragma once

#include <memory>

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QString>
#include <QStringList>

class QWidget;

class QTranslator;

namespace tavra {

struct StoredTime;

// The host's language service. Text references have the form "id::default text"; the id is looked
// up in the catalogue of the current language, the default text is used when it is missing.
class LanguageService {
public:
    // Loads the catalogue `<dir>/<language>.txt` (lines "id=text"); English needs none.
    void setLanguage(const QString& language);
    [[nodiscard]] const QString& language() const { return language_; }
    // Installs Qt's own texts in the language (standard buttons, file dialogs, key names). Done by
    // setLanguage once the application exists, and by the host when the application is created
    // after the language was chosen (the stored one is read before).
    void InstallQtTexts();
    // The locale of the language: numbers and dates as its readers write them.
    [[nodiscard]] QLocale Locale() const;
    // A stored time (ISO 8601) as the language writes dates, with a four-digit year and the UTC
    // offset it was recorded with: "28.03.2027 01:30 (UTC+01:00)". One stored without an offset
    // is printed as written and says so. Other text as it is.
    [[nodiscard]] QString DateText(const QString& stored, bool seconds = false) const;
    // A moment this machine knows (now, a file's time), with its zone's offset at that moment.
    [[nodiscard]] QString DateText(const QDateTime& when, bool seconds = false) const;
    [[nodiscard]] QString DateText(const StoredTime& when, bool seconds = false) const;
    // The time of day alone, with its offset as above: the end of a span on the day it began.
    [[nodiscard]] QString TimeText(const QString& stored, bool seconds = false) const;
    [[nodiscard]] QString DayText(const QDate& day) const;
    // The pattern of DayText, for controls that format dates themselves (a chart's date axis).
    [[nodiscard]] QString DayPattern() const;
    // Folder of the catalogues; defaults to the installed or source resources.
    void setCatalogueDir(const QString& dir);

    [[nodiscard]] QString GetText(const QString& module, const QString& reference,
                                  const QStringList& args = {}) const;

    // Replaces the text of every child widget whose caption is a text reference.
    void TranslateCaptions(QWidget* root, const QString& module) const;

private:
    [[nodiscard]] QString TimeOfDayText(const StoredTime& when, bool seconds) const;

    QString language_ = QStringLiteral("English");
    QString dir_;
    QHash<QString, QString> catalogue_;
    // Qt's own texts (standard buttons, file dialogs, key names) in the chosen language.
    std::shared_ptr<QTranslator> qtTexts_;
};

// Fills "%%1", "%%2", ... in one pass: an argument that itself contains "%%2" stays as it is.
QString FillPlaceholders(const QString& text, const QStringList& args);

// A caption as a screen reader announces it (an accessible name): without its access key and
// its closing colon.
inline QString Plain(QString caption) {
    caption.remove(QLatin1Char('&'));
    caption = caption.trimmed();
    if (caption.endsWith(QLatin1Char(':'))) caption.chop(1);
    return caption.trimmed();
}

}  // namespace tavra
