#pragma once

// Graph controls on Qt's offscreen platform, fed from real flow sample arrays.
#include "CDynamicArray.h"
#include "CGraphSettings.h"
#include "CTrumpetCurveSetting.h"
#include "Chart.h"
#include "HostFixture.h"
#include "PumpModel.h"
#include "XGraph.h"

#include "tavra/Limits.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QWidget>

#include <memory>
#include <ostream>
#include <vector>

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace dravo::test {

inline std::shared_ptr<CTrumpetCurveSetting> Setting(ETCTimeUnit unit, const char* spans) {
    auto s = std::make_shared<CTrumpetCurveSetting>();
    s->SetUnit(unit);
    EXPECT_EQ(s->Parse(QString::fromLatin1(spans)), epsSuccess) << spans;
    return s;
}

// An array as a flow test starts it: set rate, interval dT, the curve's setting.
inline std::shared_ptr<CDynamicArray> Array(float rate, std::int16_t dT, const char* spans = "1,2,3",
                                            ETCTimeUnit unit = etu_dT) {
    auto a = std::make_shared<CDynamicArray>();
    a->Initialize(rate, dT, 3600, Setting(unit, spans));
    return a;
}

// What the analyser reports of a peristaltic pump every dT seconds (ml/h), as the simulator
// makes it: stroke pulsation, jitter and reading noise around the rate off by `errorPercent`.
inline std::vector<float> SimulatedFlow(double rate, int dT, int seconds, double errorPercent = 1.5,
                                        unsigned seed = 7) {
    mtisim::PumpModel pump(seed);
    pump.setRate(rate);
    pump.setErrorPercent(errorPercent);
    std::vector<float> samples;
    double volume = 0;
    for (int t = 0; t < seconds; ++t) {
        volume += pump.measure(pump.deliverSecond(t));
        if ((t + 1) % dT == 0) {
            samples.push_back(static_cast<float>(volume * 3600.0 / dT));
            volume = 0;
        }
    }
    return samples;
}

// A standard with one instant-flow limit: relative to the set rate in percent, each bound only
// when given.
inline std::shared_ptr<tavra::LimitStandard> FlowStandard(std::optional<float> upper,
                                                          std::optional<float> lower) {
    auto standard = std::make_shared<tavra::LimitStandard>();
    standard->Initialize(QStringLiteral("Test"), QStringLiteral("Instant flow"), 0);
    auto limit = std::make_shared<tavra::Limit>();
    limit->Initialize(QStringLiteral("INFR"), QStringLiteral("ml/h"), {}, {});
    limit->SetFormula(QStringLiteral("X+(X*Y%)"));
    if (upper) limit->SetValue(0, *upper);
    if (lower) limit->SetValue(1, *lower);
    standard->AddLimit(limit);
    return standard;
}

// With TAVRA_SCREENSHOTS set to a folder, a widget is saved there as PNG for a person to look at.
inline void SaveScreenshot(QWidget& widget, const QString& name) {
    const QByteArray dir = qgetenv("TAVRA_SCREENSHOTS");
    if (dir.isEmpty()) return;
    QDir().mkpath(QString::fromLocal8Bit(dir));
    // Queued repaints of the chart first.
    QCoreApplication::processEvents();
    widget.grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + name + QStringLiteral(".png"));
}

inline QString ReadText(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    return QString::fromUtf8(f.readAll());
}

class GraphTest : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        graph = std::make_unique<XGraph>();
        graph->resize(900, 450);
        graph->show();
    }
    Chart& chart() { return *graph->GetChart(); }

    std::unique_ptr<XGraph> graph;
};

}  // namespace dravo::test
