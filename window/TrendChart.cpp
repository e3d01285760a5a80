#include "TrendChart.h"

#include "WindowText.h"

#include <QDateTime>
#include <QLocale>
#include <QVBoxLayout>

#include <qcustomplot.h>

#include <algorithm>
#include <numeric>
#include <cmath>

namespace tavra::window {

namespace {
QDateTime When(const QString& created) {
    QDateTime t = QDateTime::fromString(created, Qt::ISODate);
    return t.isValid() ? t : QDateTime::fromString(created.left(10), QStringLiteral("yyyy-MM-dd"));
}
}  // namespace

TrendChart::TrendChart(QWidget* parent) : QWidget(parent) {
    setAccessibleName(Plain(Tr("W2520::Mean flow error over time")));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    plot_ = new QCustomPlot(this);
    plot_->setAccessibleName(accessibleName());
    plot_->setMinimumHeight(220);
    layout->addWidget(plot_);
    auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
    ticker->setDateTimeFormat(host().language().DayPattern());
    plot_->xAxis->setTicker(ticker);
    plot_->yAxis->setLabel(Tr("W2521::Mean flow error [%]"));
    plot_->setLocale(UiLocale());
    plot_->plotLayout()->insertRow(0);
    plot_->plotLayout()->addElement(0, 0, new QCPTextElement(plot_, accessibleName(), QFont(font().family(), 10, QFont::Bold)));
}

int TrendChart::Show(const QList<archive::HistoryEntry>& history) {
    plot_->clearGraphs();
    plot_->clearItems();
    QVector<double> x, y;
    std::optional<std::pair<double, double>> bounds;
    bool same = true;
    for (const auto& entry : history) {
        const QDateTime when = entry.createdAt.isValid() ? entry.createdAt : When(entry.created);
        if (!when.isValid()) continue;
        for (const auto& test : entry.tests) {
            // An aborted test's figures are of a test cut short: not a point of the pump's trend.
            if (test.kind != 100 || !test.overallError || test.status == 3 || test.status == 4) continue;
            x << static_cast<double>(when.toSecsSinceEpoch());
            y << *test.overallError;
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
    std::sort(order.begin(), order.end(), [&](int a, int b) { return x[a] < x[b]; });
    QVector<double> sx, sy;
    for (int i : order) {
        sx << x[i];
        sy << y[i];
    }
    QCPGraph* points = plot_->addGraph();
    points->setName(Tr("W2522::Mean flow error"));
    points->setData(sx, sy, true);
    points->setPen(QPen(QColor(0x1f, 0x4e, 0x9a), 2));
    points->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, 8));
    double lo = sy.isEmpty() ? -1 : *std::min_element(sy.begin(), sy.end());
    double hi = sy.isEmpty() ? 1 : *std::max_element(sy.begin(), sy.end());
    bounded_ = same && bounds && !sx.isEmpty();
    if (bounded_) {
        for (double b : {bounds->first, bounds->second}) {
            auto* line = new QCPItemStraightLine(plot_);
            line->point1->setCoords(0, b);
            line->point2->setCoords(1, b);
            line->setPen(QPen(QColor(0xb0, 0x1c, 0x1c), 1, Qt::DashLine));
            // Said in words at the line's left end: the colour only repeats it.
            auto* label = new QCPItemText(plot_);
            label->position->setTypeX(QCPItemPosition::ptAxisRectRatio);
            label->position->setTypeY(QCPItemPosition::ptPlotCoords);
            label->position->setCoords(0.01, b);
            label->setPositionAlignment(Qt::AlignLeft | (b >= 0 ? Qt::AlignBottom : Qt::AlignTop));
            label->setColor(QColor(0xb0, 0x1c, 0x1c));
            label->setText(Tr("W2523::Limit of the standard: %%1 %", {UiLocale().toString(b)}));
            lo = std::min(lo, b);
            hi = std::max(hi, b);
        }
    }
    const double margin = std::max(0.5, (hi - lo) * 0.1);
    plot_->yAxis->setRange(lo - margin, hi + margin);
    if (sx.isEmpty()) {
        plot_->xAxis->setRange(QDateTime::currentSecsSinceEpoch() - 365 * 86400.0, QDateTime::currentSecsSinceEpoch());
    } else {
        const double span = std::max(30 * 86400.0, sx.last() - sx.first());
        plot_->xAxis->setRange(sx.first() - span * 0.08, sx.last() + span * 0.08);
    }
    plot_->replot();
    points_ = static_cast<int>(sx.size());
    return points_;
}

bool TrendChart::SavePng(const QList<archive::HistoryEntry>& history, const QString& file, QString* error) {
    TrendChart chart;
    chart.resize(900, 420);
    chart.Show(history);
    if (chart.plot_->savePng(file, 900, 420)) return true;
    if (error) *error = QStringLiteral("%1 cannot be written").arg(file);
    return false;
}

}  // namespace tavra::window
