// A trumpet curve from the volume delivered in each interval, as a balance measures it, beside the
// curve from the analyser's instantaneous flow.
#include "CDynamicArray.h"
#include "CTrumpetCurve.h"
#include "GraphTestSupport.h"
#include "tavra/XmlDocument.h"

#include <cmath>
#include <limits>
#include <vector>

namespace dravo {
namespace {

constexpr float kGap = std::numeric_limits<float>::quiet_NaN();

std::shared_ptr<CTrumpetCurveSetting> Setting(ETCSource source, const char* spans) {
    auto s = test::Setting(etu_dT, spans);
    s->SetSource(source);
    return s;
}

// Set rate 60 ml/h, one interval every 30 s: 0.5 ml an interval is exact. The instantaneous flow
// reads a flat 60 (and once nothing); the balance tells another story. Delivered volumes 0.5,
// 0.6, 0.4, 0.6, 0.4, 0.5 ml give (x 3600 / 30) the flows 60, 72, 48, 72, 48, 60 ml/h, the first
// counted from the start of measurement.
struct Recording {
    std::vector<float> instant{60, 60, kGap, 60, 60, 60};
    std::vector<float> cumulative{0.5f, 1.1f, 1.5f, 2.1f, 2.5f, 3.0f};
};

void Fill(CDynamicArray& array, ETCSource source, const char* spans = "2,3") {
    const Recording r;
    array.Initialize(60, 30, 3600, Setting(source, spans));
    for (std::size_t i = 0; i < r.instant.size(); ++i) {
        if (std::isnan(r.instant[i])) {
            array.AddUnavailable(r.cumulative[i]);
        } else {
            array.Add(r.instant[i], r.cumulative[i]);
        }
    }
}

struct Extremes {
    float min, max;
};

std::vector<Extremes> Curve(const CDynamicArray& array) {
    std::vector<Extremes> out;
    for (std::int32_t i = 1; i <= array.Curve()->WindowCount(); ++i)
        out.push_back({array.Curve()->Window(i).Min(), array.Curve()->Window(i).Max()});
    return out;
}

void ExpectCurve(const CDynamicArray& array, const std::vector<Extremes>& expected) {
    const std::vector<Extremes> got = Curve(array);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_FLOAT_EQ(got[i].min, expected[i].min) << "window " << i + 1;
        EXPECT_FLOAT_EQ(got[i].max, expected[i].max) << "window " << i + 1;
    }
}

// By hand, windows of 2 and 3 intervals over 60, 72, 48, 72, 48, 60:
//   2: sums 132, 120, 120, 120, 108 -> means 66 and 54 -> +10 % and -10 %
//   3: sums 180, 192, 168, 180      -> means 64 and 56 -> +6.67 % and -6.67 %
const std::vector<Extremes> kFromVolume{{-10, 10}, {-6.67f, 6.67f}};
const std::vector<Extremes> kFromInstant{{0, 0}, {0, 0}};

class DeliveredVolume : public test::HostHome {};

TEST_F(DeliveredVolume, WindowsAverageTheFlowOfTheVolumeDeliveredInEachInterval) {
    CDynamicArray volume;
    Fill(volume, etsDeliveredVolume);
    EXPECT_NEAR(volume.DeliveredFlows()[0], 60, 1e-4);  // the first interval from a volume of 0
    EXPECT_NEAR(volume.DeliveredFlows()[2], 48, 1e-4);  // measured, though the instant flow was not
    ExpectCurve(volume, kFromVolume);

    CDynamicArray instant;
    Fill(instant, etsInstantFlow);
    ExpectCurve(instant, kFromInstant);

    // Recomputed with the other source, over the same stored samples.
    instant.Recalculate(Setting(etsDeliveredVolume, "2,3"));
    ExpectCurve(instant, kFromVolume);
    instant.Recalculate(Setting(etsInstantFlow, "2,3"));
    ExpectCurve(instant, kFromInstant);

    // The windows keep the source they were built with, however the setting is edited later.
    instant.Curve()->Setting()->SetSource(etsDeliveredVolume);
    EXPECT_EQ(instant.Curve()->Source(), etsInstantFlow);
}

// The volumes are kept apart from "Values", which reads as it always did: a reader that knows no
// volumes gets the same samples, and an array saved without volumes has no curve from them.
TEST_F(DeliveredVolume, VolumesRoundTripBesideTheSamples) {
    CDynamicArray a;
    Fill(a, etsDeliveredVolume);
    for (int i = 0; i < 30; ++i)  // past the first capacity
        a.Add(60, 3.0f + 0.5f * static_cast<float>(i + 1));
    a.Add(60);  // one without its volume: an empty piece
    tavra::XmlDocument doc;
    const tavra::XmlElement saved = a.Save(doc);
    const QString values = saved.FindChildElement(QStringLiteral("Values")).Text();
    const QStringList volumes = saved.FindChildElement(QStringLiteral("Volumes")).Text().split(u',');
    EXPECT_TRUE(values.startsWith(QStringLiteral("60,60,0,60,60,60,60,")));
    ASSERT_EQ(volumes.size(), a.Count());
    EXPECT_EQ(volumes.mid(0, 7), (QStringList{"0.5", "1.1", "1.5", "2.1", "2.5", "3", "3.5"}));
    EXPECT_EQ(volumes.last(), QString());

    CDynamicArray b;
    b.Initialize(60, 30, 3600, Setting(etsDeliveredVolume, "2,3"));
    b.Load(saved);
    ASSERT_EQ(b.Count(), a.Count());
    EXPECT_EQ(b.VolumeCount(), a.Count() - 1);
    for (std::int32_t i = 0; i < a.Count(); ++i) {
        const float v = a.Volumes()[static_cast<std::size_t>(i)];
        if (std::isnan(v)) {
            EXPECT_TRUE(std::isnan(b.Volumes()[static_cast<std::size_t>(i)])) << i;
        } else {
            EXPECT_EQ(b.Volumes()[static_cast<std::size_t>(i)], v) << i;
        }
    }
    ExpectCurve(b, Curve(a));

    // Volumes that do not fit the samples make a damaged file, named by its line.
    for (const char* bad : {"0.5,1.1", "0.5,x,1.5", "0.5,nan,1.5"}) {
        tavra::XmlDocument damaged;
        damaged.LoadXml(QByteArray("<WaveformData><Values>60,60,60</Values>\n<Volumes>") + bad +
                        "</Volumes></WaveformData>");
        try {
            b.Load(damaged.DocumentElement());
            ADD_FAILURE() << "accepted: " << bad;
        } catch (const std::invalid_argument& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QStringLiteral("line 2: "))) << e.what();
        }
    }
}

TEST_F(DeliveredVolume, SamplesStoredWithoutVolumesHaveNoCurveFromThem) {
    tavra::XmlDocument doc;
    doc.LoadXml(
        "<WaveformData><IncludeInReport Flow=\"True\" Trumpet=\"True\"/><Range Unit=\"2\"/>"
        "<Values>60,72,48,72,48,60</Values></WaveformData>");
    for (ETCSource source : {etsInstantFlow, etsDeliveredVolume}) {
        SCOPED_TRACE(source);
        CDynamicArray a;
        a.Initialize(60, 30, 3600, Setting(source, "2,3"));
        a.Load(doc.DocumentElement());
        EXPECT_EQ(a.Count(), 6);
        EXPECT_EQ(a.VolumeCount(), 0);
        EXPECT_EQ(a.CurveLacksVolumes(), source == etsDeliveredVolume);
        if (source == etsInstantFlow) {
            ExpectCurve(a, kFromVolume);  // these instant flows are the table's delivered flows
        } else {
            EXPECT_FALSE(a.Curve()->Window(1).HasExtremes());
            EXPECT_FALSE(a.Curve()->Window(2).HasExtremes());
        }
        tavra::XmlDocument again;
        EXPECT_TRUE(a.Save(again).FindChildElement(QStringLiteral("Volumes")).isNull());
    }
}

}  // namespace
}  // namespace dravo
