#pragma once

#include "Archive.h"

#include <QWidget>

namespace dravo {
class Chart;
}

namespace tavra::window {

// A pump's mean-flow error over the years: one point per flow test of its history, with the
// standard's bounds when every point was judged against the same ones.
class TrendChart : public QWidget {
    Q_OBJECT
public:
    explicit TrendChart(QWidget* parent = nullptr);
    // Shows the flow tests of `history` (any order); returns how many points it drew.
    int Show(const QList<archive::HistoryEntry>& history);
    [[nodiscard]] bool Bounded() const { return bounded_; }
    [[nodiscard]] int Points() const { return points_; }
    // The dates under the ticks as drawn now.
    [[nodiscard]] QStringList DateLabels() const;
    // The distance between date ticks for a time axis `span` seconds wide, in seconds: whole
    // days, weeks, months or years, few enough that their dates never overlap.
    static double DayStep(double span);
    // Draws the chart of `history` into a PNG file, offscreen.
    static bool SavePng(const QList<archive::HistoryEntry>& history, const QString& file, QString* error);

private:
    dravo::Chart* chart_ = nullptr;
    bool bounded_ = false;
    int points_ = 0;
};

}  // namespace tavra::window
