/*
 * Works out which analyser, channel and calibration belong to a test result and turns them into
 * text for a report table. TestAnalyser::Of gathers the facts, preferring what was recorded with
 * the result and falling back to the setup's analyser entry; Line then words them and adds
 * Warning, which relies on Overdue. AnalyserLine describes an entry on its own, without a result.
 * Both lines share IdentityText and CalibrationText, and their text has already passed through
 * TableText when it is returned.
 */
#include "tavra/TestAnalyser.h"

#include "core/HostText.h"
#include "tavra/AnalyserData.h"
#include "tavra/Host.h"
#include "tavra/IPlugInTypes.h"
#include "tavra/IReport.h"
#include "tavra/TestObjects.h"

#include <QDateTime>

namespace tavra {

namespace {

bool IsChannel(const QString& detail) {
    return detail == QLatin1String("ChanNo") || detail == QLatin1String("Channel");
}

// Both dates must parse as ISO dates; an entry with only one of them counts as having no
// calibration.
std::optional<Calibration> Recorded(const AnalyserData& a) {
    const Calibration c{QDate::fromString(a.Detail(QStringLiteral("Calibrated")), Qt::ISODate),
                        QDate::fromString(a.Detail(QStringLiteral("CalibrationDue")), Qt::ISODate)};
    if (!c.calibrated.isValid() || !c.due.isValid()) return std::nullopt;
    return c;
}

QString CalibrationText(IReport& report, const Calibration& c) {
    return TableText(
        report.GetText(kModule, QStringLiteral("T1783::calibrated %%1, due %%2"),
                       {host().language().DayText(c.calibrated), host().language().DayText(c.due)}));
}

// Identity and details, the channel in words (`channels` in place of the entry's own when given).
QString IdentityText(IReport& report, const AnalyserData& a, const QStringList& channels) {
    const auto channelText = [&](const QStringList& c) {
        return c.size() > 1 ? report.GetText(kModule, QStringLiteral("T1793::channels %%1"),
                                             {c.join(QStringLiteral(", "))})
                            : report.GetText(kModule, QStringLiteral("T1752::channel %%1"), {c.value(0)});
    };
    QString value = TableText(a.Identity());
    bool channelSaid = false;
    for (const auto& [name, detail] : a.Details()) {
        // The callers print the calibration through CalibrationText, so listing these dates here
        // too would say them twice.
        if (name == QLatin1String("Calibrated") || name == QLatin1String("CalibrationDue")) continue;
        if (IsChannel(name)) {
            // An entry holding both ChanNo and Channel still gets one channel phrase, at the place
            // of the first.
            if (channelSaid) continue;
            value += QStringLiteral(", ") +
                     TableText(channelText(channels.isEmpty() ? QStringList{detail} : channels));
            channelSaid = true;
            continue;
        }
        // The two-argument form of arg fills both places in one pass, so a "%2" inside a name
        // stays as it is.
        value += TableText(QStringLiteral(", %1 %2").arg(name, detail));
    }
    if (!channelSaid && !channels.isEmpty()) value += QStringLiteral(", ") + TableText(channelText(channels));
    return value;
}

}  // namespace

// Without a matching entry the result's own channel and calibration are still returned, with
// analyser left null.
TestAnalyser TestAnalyser::Of(const IResultData& result, const TestSetup& setup) {
    TestAnalyser t;
    for (const auto& a : setup.Analysers()) {
        if (a && result.MTIID() > 0 && a->Number() == result.MTIID()) {
            t.analyser = a;
            break;
        }
    }
    const TestedOn on = result.AnalyserWhenTested();
    t.tested = QDateTime::fromString(result.PerformedStart(), Qt::ISODate).date();
    if (!t.tested.isValid()) t.tested = QDateTime::fromString(result.PerformedEnd(), Qt::ISODate).date();
    t.channel = on.channel;
    if (on.calibrated.isValid() && on.due.isValid()) t.calibration = Calibration{on.calibrated, on.due};
    if (!t.analyser) return t;
    if (t.channel.isEmpty()) {
        for (const auto& [name, detail] : t.analyser->Details())
            if (IsChannel(name) && !detail.trimmed().isEmpty()) {
                t.channel = detail.trimmed();
                break;
            }
    }
    // The order sets the precedence: the result's own dates, then the entry's details, then the
    // calibration book by serial and test day, which is why tested is filled in before this point.
    if (!t.calibration) t.calibration = Recorded(*t.analyser);
    if (!t.calibration)
        t.calibration = CalibrationBook::InForce(t.analyser->IdentityParts().serial.trimmed(), t.tested);
    return t;
}

// The due day itself still counts as in date: with calibration due on the 10th, a test on the 10th
// is fine and one on the 11th is overdue. An unknown test day is never overdue.
bool TestAnalyser::Overdue() const {
    return calibration && tested.isValid() && calibration->due < tested;
}

QString TestAnalyser::Warning(IReport& report) const {
    if (Overdue())
        return QStringLiteral("{\\b %1}")
            .arg(TableText(report.GetText(kModule, QStringLiteral("T1792::OVERDUE when tested (due %%1)"),
                                          {host().language().DayText(calibration->due)})));
    // With no analyser there is no warning about calibration, as Line then already says "not
    // recorded".
    if (!calibration && analyser)
        return QStringLiteral("{\\b %1}")
            .arg(TableText(report.GetText(kModule, QStringLiteral("T1784::calibration not recorded"))));
    return {};
}

QString TestAnalyser::Line(IReport& report) const {
    QString line =
        analyser ? IdentityText(report, *analyser, channel.isEmpty() ? QStringList{} : QStringList{channel})
                 : TableText(report.GetText(kModule, QStringLiteral("T1734::not recorded")));
    if (!analyser && !channel.isEmpty())
        line += QStringLiteral(", ") +
                TableText(report.GetText(kModule, QStringLiteral("T1752::channel %%1"), {channel}));
    if (calibration) line += QStringLiteral(", ") + CalibrationText(report, *calibration);
    if (const QString warning = Warning(report); !warning.isEmpty()) line += QStringLiteral(", ") + warning;
    return line;
}

QString AnalyserLine(IReport& report, const AnalyserData& analyser, const QStringList& channels) {
    const auto calibration = Recorded(analyser);
    return IdentityText(report, analyser, channels) + QStringLiteral(", ") +
           (calibration
                ? CalibrationText(report, *calibration)
                : TableText(report.GetText(kModule, QStringLiteral("T1784::calibration not recorded"))));
}

}  // namespace tavra
