#pragma once

#include "Archive.h"

#include <QWidget>

class QCustomPlot;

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
    // Draws the chart of `history` into a PNG file, offscreen.
    static bool SavePng(const QList<archive::HistoryEntry>& history, const QString& file, QString* error);

private:
    QCustomPlot* plot_ = nullptr;
    bool bounded_ = false;
    int points_ = 0;
};

}  // namespace tavra::window
