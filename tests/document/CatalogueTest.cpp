// The German catalogue must cover every text the code asks for: a missing line silently shows
// English in the middle of a German window or report.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QTextStream>

namespace {

// Collects the numbered texts quoted in the source folders, reads the German language file and
// compares the two by id. The sources are scanned first and the test stops if they yield nothing,
// so a wrong source path cannot pass as full coverage. Duplicate ids, missing ids and differing
// placeholders are gathered in lists, so one run reports them together.
const QString kRoot = QStringLiteral(TAVRA_SOURCE_DIR);

// Every "id::default text" reference in the sources, by id, with its default text (the first
// string literal only, which is enough to count placeholders in most texts).
QMap<QString, QString> ReferencesInSources() {
    QMap<QString, QString> refs;
    // An escaped quote does not end the text, and escapes are captured as written, not decoded.
    // "20100::Mean flow" gives id 20100 and text Mean flow.
    static const QRegularExpression ref(QStringLiteral(R"re("([A-Z]?\d{1,5})::((?:[^"\\]|\\.)*)")re"));
    for (const char* folder : {"app", "archive", "driver", "graph", "host", "plugin", "session"}) {
        QDirIterator it(kRoot + QLatin1Char('/') + QLatin1String(folder),
                        {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (!f.open(QIODevice::ReadOnly)) continue;
            const QString text = QString::fromUtf8(f.readAll());
            // insert replaces, so an id quoted in several places keeps the default text matched
            // last.
            for (const auto& m : ref.globalMatch(text))
                refs.insert(m.captured(1), m.captured(2));
        }
    }
    return refs;
}

struct Catalogue {
    QMap<QString, QString> texts;
    QStringList duplicates;
};

Catalogue Load(const QString& language) {
    Catalogue c;
    QFile f(kRoot + QStringLiteral("/resources/lang/") + language + QStringLiteral(".txt"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.startsWith(QLatin1Char('#')) || !line.contains(QLatin1Char('='))) continue;
        // Only the first equals sign separates: 12=a=b gives id 12 and text a=b.
        const QString id = line.section(QLatin1Char('='), 0, 0);
        // Must come before the insert, which would make every id look like a duplicate.
        if (c.texts.contains(id)) c.duplicates << id;
        c.texts.insert(id, line.section(QLatin1Char('='), 1));
    }
    return c;
}

// Returns a set, so a translation may reorder or repeat placeholders and still match.
QSet<QString> Placeholders(const QString& text) {
    QSet<QString> found;
    static const QRegularExpression p(QStringLiteral(R"(%%\d)"));
    for (const auto& m : p.globalMatch(text))
        found.insert(m.captured());
    return found;
}

}  // namespace

TEST(GermanCatalogue, TranslatesEveryTextTheCodeUsesWithTheSamePlaceholders) {
    const auto refs = ReferencesInSources();
    ASSERT_FALSE(refs.isEmpty());
    const Catalogue de = Load(QStringLiteral("Deutsch"));
    EXPECT_TRUE(de.duplicates.isEmpty())
        << "defined twice: " << de.duplicates.join(QStringLiteral(", ")).toStdString();

    QStringList missing, placeholderMismatch;
    for (auto it = refs.cbegin(); it != refs.cend(); ++it) {
        if (!de.texts.contains(it.key())) {
            missing << it.key() + QStringLiteral("::") + it.value();
            continue;
        }
        // Skipped when the captured default shows no placeholder, because a later literal of the
        // same text, which the scan does not capture, may hold it.
        if (!Placeholders(it.value()).isEmpty() &&
            Placeholders(it.value()) != Placeholders(de.texts[it.key()]))
            placeholderMismatch << it.key();
    }
    EXPECT_TRUE(missing.isEmpty()) << "no German text for:\n  "
                                   << missing.join(QStringLiteral("\n  ")).toStdString();
    EXPECT_TRUE(placeholderMismatch.isEmpty())
        << "placeholders differ: " << placeholderMismatch.join(QStringLiteral(", ")).toStdString();
}
