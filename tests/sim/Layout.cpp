/*
 * Reads numbers out of a result line by matching the whole line against a pattern built from its
 * markers, or checks just how a line begins.
 */
#include "Layout.h"

#include <QRegularExpression>

namespace mtisim::test {

std::optional<QList<double>> fields(const QString& line, const QString& head, const QStringList& markers) {
    QString pattern = QLatin1Char('^') + QRegularExpression::escape(head);
    // Each marker adds one capture: F and V on "F1.0V-2" yield 1.0 and -2.
    for (const QString& m : markers)
        pattern += QRegularExpression::escape(m) + QStringLiteral(R"((-?\d+(?:\.\d+)?))");
    pattern += QLatin1Char('$');
    const auto match = QRegularExpression(pattern).match(line);
    if (!match.hasMatch()) return std::nullopt;
    QList<double> values;
    for (int i = 1; i <= markers.size(); ++i)
        values << match.captured(i).toDouble();
    return values;
}

bool hasCode(const QString& line, const QString& prefix, const QString& code) {
    return line.startsWith(prefix + code);
}

}  // namespace mtisim::test
