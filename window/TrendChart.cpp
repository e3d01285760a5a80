/*
 * Plots the overall flow errors of a pump's history against time, on an embedded chart with one
 * channel and two limit lines. Show does the work: it collects the usable points, checks whether
 * they share the same bounds, sorts them by time and then fits both axes to what is drawn. X
 * values are seconds since the epoch throughout, and the label function turns them back into
 * dates. SavePng runs the same path on a temporary widget, so a window's own chart is not touched.
 */
#include "TrendChart.h"

#include "WindowText.h"

#include "Chart.h"

#include "tavra/Host.h"
#include "tavra/Judgement.h"
#include "tavra/Language.h"

#include <QDateTime>
#include <QLocale>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace tavra::window {

namespace {

constexpr double kDay = 86400;
constexpr int kLower = 0, kUpper = 1;  // the chart's limits: the standard's bounds
const QColor kPoints(0x4f, 0x9b, 0xff);
const QColor kBound(0xe0, 0x4c, 0x4c);

// A text that is no ISO date and time gets a second try with its first ten characters, which gives
// midnight of that day. The result may still be invalid, and Show then skips the entry.
QDateTime When(const QString& created) {
    QDateTime t = QDateTime::fromString(created, Qt::ISODate);
    return t.isValid() ? t : QDateTime::fromString(created.left(10), QStringLiteral("yyyy-MM-dd"));
}

}  // namespace

double TrendChart::DayStep(double span) {
    // Whole days, weeks, months and years: few enough that the dates never overlap.
    static constexpr double kSteps[] = {1, 2, 7, 14, 30, 61, 91, 182, 365, 730, 1826, 3652};
    constexpr double kMostTicks = 6;
    // The smallest step that leaves at most six intervals: for 365 days, 30 gives 12.2 and is too
    // fine, 61 gives 5.98 and is taken.
    for (double days : kSteps)
        if (span / (days * kDay) <= kMostTicks) return days * kDay;
    // Beyond 21912 days (6 × 3652) the step is a multiple of 3652 days: 30000 days give 1.37,
    // rounded up to 2, so 7304 days.
    return std::ceil(span / (kMostTicks * 3652 * kDay)) * 3652 * kDay;
}

TrendChart::TrendChart(QWidget* parent) : QWidget(parent) {
    setAccessibleName(Plain(Tr("W2520::Mean flow error over time")));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    chart_ = new dravo::Chart(this);
    chart_->setAccessibleName(accessibleName());
    chart_->setMinimumHeight(220);
    chart_->PlotWidget()->setAccessibleName(accessibleName());
    chart_->SetNumberLocale(UiLocale());
    layout->addWidget(chart_);
    chart_->SetTitle(accessibleName());
    chart_->SetAxisTitle(dravo::ecaY, Tr("W2521::Mean flow error [%]"));
    chart_->SetChannelTitle(0, Tr("W2522::Mean flow error"));
    chart_->SetChannelColor(0, kPoints);
    chart_->SetMarkerStyle(0, dravo::Chart::kDiscMarkers);
    // Dates as the chosen language writes them.
    chart_->SetXLabelFunction([](double x) {
        // Rounded, not cut off, so that a tick a fraction of a second below midnight does not get
        // the day before.
        return host().language().DayText(QDateTime::fromSecsSinceEpoch(std::llround(x)).date());
    });
    for (int limit : {kLower, kUpper}) {
        chart_->SetLimitStyle(limit, dravo::elsOneLine);
        chart_->SetLimitColor(limit, kBound);
    }
}

int TrendChart::Show(const QList<archive::HistoryEntry>& history) {
    const dravo::Chart::UpdateScope update(chart_);
    chart_->ClearChannel(0);
    QVector<double> x, y;
    std::optional<std::pair<double, double>> bounds;
    bool same = true;
    for (const auto& entry : history) {
        const QDateTime when = entry.createdAt.isValid() ? entry.createdAt : When(entry.created);
        if (!when.isValid()) continue;
        for (const auto& test : entry.tests) {
            // Only a flow test has an overall error. An aborted test's figures are of a test cut
            // short, and those the certificate does not certify contradict each other: neither is
            // a point of the pump's trend.
            const Verdict verdict = VerdictOfRecord(test.status);
            if (!test.overallError || verdict == Verdict::Aborted || verdict == Verdict::NotCertifiable)
                continue;
            x << static_cast<double>(when.toSecsSinceEpoch());
            y << *test.overallError;
            // Only tests that became points get here, so a skipped one cannot hide the limits. A
            // single point without both bounds, or with others than the first, clears `same` for
            // good.
            if (!test.errorLower || !test.errorUpper) {
                same = false;
            } else if (!bounds) {
                bounds = std::pair{*test.errorLower, *test.errorUpper};
            } else if (bounds->first != *test.errorLower || bounds->second != *test.errorUpper) {
                same = false;
            }
        }
    }
    // Oldest first, as the axis runs.
    QVector<int> order(x.size());
    std::iota(order.begin(), order.end(), 0);
    // Indices are sorted instead of x, which keeps each error with its time. Being stable, the
    // sort leaves tests of equal time, such as those of one document, in the order of the history.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return x[a] < x[b]; });
    QVector<double> sx, sy;
    for (int i : order) {
        sx << x[i];
        sy << y[i];
    }
    chart_->AppendPoints(0, sx, sy);
    double lo = sy.isEmpty() ? -1 : *std::min_element(sy.begin(), sy.end());
    double hi = sy.isEmpty() ? 1 : *std::max_element(sy.begin(), sy.end());
    bounded_ = same && bounds && !sx.isEmpty();
    for (int limit : {kLower, kUpper})
        chart_->SetLimitVisible(limit, bounded_);
    if (bounded_) {
        const std::pair<int, double> lines[] = {{kLower, bounds->first}, {kUpper, bounds->second}};
        for (const auto& [limit, b] : lines) {
            chart_->SetLimitLine1(limit, b);
            // Said in words at the line's left end: the colour only repeats it.
            chart_->SetLimitLabel(limit, Tr("W2523::Limit of the standard: %%1 %", {UiLocale().toString(b)}));
            // The range grows to take in both bounds, so the lines stay visible when all points
            // lie well inside them.
            lo = std::min(lo, b);
            hi = std::max(hi, b);
        }
    }
    // The range is passed as start and length. Bounds of -5 and 5 with all points between them
    // give a margin of 1: start -6, length 12. The minimum of 0.5 keeps the length above zero when
    // all values are equal.
    const double margin = std::max(0.5, (hi - lo) * 0.1);
    chart_->SetAxisRange(dravo::ecaY, lo - margin, hi - lo + 2 * margin);
    double from = 0, span = 0;
    if (sx.isEmpty()) {
        span = 365 * kDay;
        from = static_cast<double>(QDateTime::currentSecsSinceEpoch()) - span;
    } else {
        // Counting at least 30 days keeps the span above zero for a single point, which gets 2.4
        // days on either side. Points 100 days apart get 8 days on either side, 116 in all.
        const double wide = std::max(30 * kDay, sx.last() - sx.first());
        from = sx.first() - wide * 0.08;
        span = sx.last() - sx.first() + wide * 0.16;
    }
    chart_->SetAxisRange(dravo::ecaX, from, span);
    chart_->SetTickIncrement(dravo::ecaX, DayStep(span));
    points_ = static_cast<int>(sx.size());
    return points_;
}

QStringList TrendChart::DateLabels() const {
    // Drawn first, so that the labels belong to the range set last and not to an earlier drawing.
    chart_->ReplotNow();
    return chart_->XTickLabels();
}

bool TrendChart::SavePng(const QList<archive::HistoryEntry>& history, const QString& file, QString* error) {
    TrendChart chart;
    chart.resize(900, 420);
    chart.Show(history);
    if (chart.chart_->ToPixmap(900, 420).save(file, "PNG")) return true;
    if (error) *error = QStringLiteral("%1 cannot be written").arg(file);
    return false;
}

}  // namespace tavra::window
