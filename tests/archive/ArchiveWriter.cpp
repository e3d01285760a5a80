// One of several processes writing into one archive at once:
//   archive_writer W N   records N documents of pump "W<W>", and after each the shared one again.
#include "Archive.h"

#include <QCoreApplication>
#include <QTextStream>

// Opens the configured archive and then, N times over, records a document under a path built from
// W and the round number, followed by one path that does not depend on W. Writers running side by
// side therefore meet on that second path. The first record that fails ends the process with exit
// code 1; 0 means all 2N calls succeeded.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString w = app.arguments().value(1);
    const int n = app.arguments().value(2).toInt();
    QString error;
    const auto location = tavra::archive::Location::Configured(&error);
    // value_or gives the constructor something to take when no location is configured; the next
    // check tests location first, so Open is not called then.
    tavra::archive::Archive archive(location.value_or(tavra::archive::Location{}));
    if (!location || !archive.Open(&error)) {
        QTextStream(stderr) << "archive_writer: " << error << "\n";
        return 1;
    }
    const auto record = [&](const QString& path, const QString& serial) {
        tavra::archive::DocumentRecord r;
        r.path = path;
        r.created = r.saved = QStringLiteral("2026-12-14T10:00:00");
        r.xml = "<TavraDocument Version=\"1\"/>";
        r.serial = serial;
        tavra::archive::TestRow t;
        t.position = 1;
        t.kind = 100;
        t.status = 1;
        t.overallError = 0.5;
        r.tests << t;
        if (!archive.Record(r, &error)) {
            QTextStream(stderr) << "archive_writer " << w << ": " << error << "\n";
            return false;
        }
        return true;
    };
    for (int i = 0; i < n; ++i) {
        if (!record(QStringLiteral("/bench-%1/%2.xml").arg(w).arg(i), QStringLiteral("W") + w)) return 1;
        if (!record(QStringLiteral("/shared.xml"), QStringLiteral("SHARED"))) return 1;
    }
    return 0;
}
