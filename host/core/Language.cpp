/*
 * Holds the texts of the chosen language and writes dates and times its way. setLanguage swaps
 * everything at once: the default locale, Qt's own texts and the catalogue read from a file named
 * after the language. Texts travel through the program as references such as "T1790::offset not
 * recorded", which GetText turns into the catalogue's text for the id or, without one, into the
 * words after the colons. The date methods end in DayText and TimeOfDayText, so each format is set
 * in one place.
 */
#include "tavra/Language.h"

#include "tavra/Resources.h"
#include "tavra/StoredTime.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QTextStream>
#include <QTranslator>
#include <QWidget>

#include <cstdlib>

namespace tavra {

namespace {
QString DefaultCatalogueDir() {
    const QByteArray env = qgetenv("TAVRA_LANG_DIR");
    if (!env.isEmpty()) return QString::fromLocal8Bit(env);
    return ResourceFolder(QStringLiteral("lang"));
}
}  // namespace

// Loads the current language again, because the catalogue in memory came from the old folder.
void LanguageService::setCatalogueDir(const QString& dir) {
    dir_ = dir;
    setLanguage(language_);
}

void LanguageService::setLanguage(const QString& language) {
    language_ = language.isEmpty() ? QStringLiteral("English") : language;
    // Emptied before the file is opened: if the new language has no file, GetText falls back to
    // the words in the references and not to the previous language.
    catalogue_.clear();
    // Numbers and dates follow the chosen language everywhere, whatever the process locale says.
    QLocale::setDefault(Locale());
    // Comes after language_ is set, which it reads, and before the file is opened, so that Qt's
    // texts change even for a language without a catalogue.
    InstallQtTexts();
    const QString dir = dir_.isEmpty() ? DefaultCatalogueDir() : dir_;
    QFile file(dir + QLatin1Char('/') + language_ + QStringLiteral(".txt"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return;
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        // The first "=" ends the id, so a text may hold more of them. Lines without one, or
        // without an id before it, are passed over.
        const int eq = static_cast<int>(line.indexOf(QLatin1Char('=')));
        if (eq <= 0) continue;
        // One line per text: a line break inside a text is written as \n (or \r\n).
        QString text = line.mid(eq + 1);
        // The pair goes first: replacing \n first would leave a written \r standing in the text.
        text.replace(QStringLiteral("\\r\\n"), QStringLiteral("\r\n"))
            .replace(QStringLiteral("\\n"), QStringLiteral("\n"));
        catalogue_.insert(line.left(eq).trimmed(), text);
    }
}

void LanguageService::InstallQtTexts() {
    if (!QCoreApplication::instance()) return;
    // Qt keeps only a plain pointer to an installed translator, so the old one is taken out before
    // it is released.
    if (qtTexts_) QCoreApplication::removeTranslator(qtTexts_.get());
    qtTexts_.reset();
    auto texts = std::make_shared<QTranslator>();
    // Qt's built-in texts are English already. For other languages the translator is kept only if
    // its file loads.
    if (language_ != QLatin1String("English") &&
        texts->load(Locale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(texts.get());
        qtTexts_ = texts;
    }
}

// Any language other than "Deutsch" gets British formats, even one that has its own catalogue
// file.
QLocale LanguageService::Locale() const {
    return language_ == QLatin1String("Deutsch") ? QLocale(QLocale::German, QLocale::Germany)
                                                 : QLocale(QLocale::English, QLocale::UnitedKingdom);
}

QString LanguageService::DateText(const QString& stored, bool seconds) const {
    const StoredTime when = ReadStoredTime(stored);
    // Text that is no readable time is shown as it was stored, not as a blank.
    return when.isValid() ? DateText(when, seconds) : stored;
}

QString LanguageService::DayText(const QDate& day) const {
    return Locale().toString(day, DayPattern());
}

QString LanguageService::DayPattern() const {
    // Four-digit years in both languages.
    return language_ == QLatin1String("Deutsch") ? QStringLiteral("dd.MM.yyyy")
                                                 : QStringLiteral("dd/MM/yyyy");
}

QString LanguageService::DateText(const QDateTime& when, bool seconds) const {
    return DateText(StoredTime::Of(when), seconds);
}

QString LanguageService::DateText(const StoredTime& when, bool seconds) const {
    if (!when.isValid()) return {};
    // In English, 5 March 2024 at 14:07 with an offset of 3600 seconds gives "05/03/2024 14:07
    // (UTC+01:00)"; in German the day reads "05.03.2024".
    return DayText(when.day) + QLatin1Char(' ') + TimeOfDayText(when, seconds);
}

QString LanguageService::TimeText(const QString& stored, bool seconds) const {
    const StoredTime when = ReadStoredTime(stored);
    return when.isValid() ? TimeOfDayText(when, seconds) : stored;
}

// The offset follows every time printed, so that a span across a change of the clocks reads right.
QString LanguageService::TimeOfDayText(const StoredTime& when, bool seconds) const {
    QString zone;
    if (when.offset) {
        // The offset is in seconds, and its sign is written apart from its size: -12600 gives "-",
        // 12600 / 3600 = 3 and 210 % 60 = 30, so "UTC-03:30". Dividing the signed number would
        // lose the sign of -1800, as its hour is 0.
        const int offset = *when.offset;
        zone = QStringLiteral("UTC%1%2:%3")
                   .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                   .arg(std::abs(offset) / 3600, 2, 10, QLatin1Char('0'))
                   .arg(std::abs(offset) / 60 % 60, 2, 10, QLatin1Char('0'));
    } else {
        zone = GetText({}, QStringLiteral("T1790::offset not recorded"));
    }
    return Locale().toString(when.time, seconds ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm")) +
           QStringLiteral(" (") + zone + QLatin1Char(')');
}

// Puts args[n - 1] in place of %%n in a single pass, so a file name that itself holds "%%2" is not
// filled again. All digits belong to the number: %%12 is the twelfth argument, and with only two
// given it stays in the text as it stands.
QString FillPlaceholders(const QString& text, const QStringList& args) {
    if (args.isEmpty()) return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('%') && i + 2 < text.size() && text[i + 1] == QLatin1Char('%') &&
            text[i + 2].isDigit()) {
            qsizetype j = i + 2;
            int n = 0;
            while (j < text.size() && text[j].isDigit())
                n = n * 10 + text[j++].digitValue();
            if (n >= 1 && n <= args.size()) {
                out += args[n - 1];
                i = j - 1;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

QString LanguageService::GetText(const QString& /*module*/, const QString& reference,
                                 const QStringList& args) const {
    const qsizetype sep = reference.indexOf(QStringLiteral("::"));
    QString text = reference;
    // A text without "::" is no reference and is shown as it is. The arguments go in after the
    // lookup, so a translation may use them in another order.
    if (sep > 0) {
        const QString id = reference.left(sep);
        auto it = catalogue_.constFind(id);
        text = it != catalogue_.constEnd() ? *it : reference.mid(sep + 2);
    }
    return FillPlaceholders(text, args);
}

// Replaces the references in the window title and in the labels, buttons and group boxes at any
// depth below root. Afterwards the widgets hold plain text, so a later change of language does not
// reach them through a second call.
void LanguageService::TranslateCaptions(QWidget* root, const QString& module) const {
    if (!root) return;
    auto isRef = [](const QString& t) { return t.indexOf(QStringLiteral("::")) > 0; };
    if (isRef(root->windowTitle())) root->setWindowTitle(GetText(module, root->windowTitle()));
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (auto* label = qobject_cast<QLabel*>(w); label && isRef(label->text())) {
            label->setText(GetText(module, label->text()));
        } else if (auto* button = qobject_cast<QAbstractButton*>(w); button && isRef(button->text())) {
            button->setText(GetText(module, button->text()));
        } else if (auto* group = qobject_cast<QGroupBox*>(w); group && isRef(group->title())) {
            group->setTitle(GetText(module, group->title()));
        }
    }
}

}  // namespace tavra
