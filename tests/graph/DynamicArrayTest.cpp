/*
 * Checks the growing store of flow samples: how it sizes itself, computes the overall error, feeds
 * a graph pipeline, and goes to XML and back. Added and loaded samples both reach the curve's
 * windows, and an attached pipeline is told of added ones as they come. The recording pipeline
 * turns the calls into text entries, so one expected list checks their order and their arguments.
 * Attaching and initialising make entries too, so a test clears the list where only later calls
 * matter. Percentages are deviations from the set rate given to Initialize.
 */
#include "CDynamicArray.h"
#include "CGraphSettings.h"
#include "CTrumpetCurve.h"
#include "CTrumpetCurveSetting.h"
#include "GraphTestSupport.h"
#include "IGraphPipeline.h"
#include "MGraphUtils.h"
#include "tavra/Limits.h"
#include "tavra/XmlDocument.h"

#include <QStringList>

namespace dravo {
namespace {

using test::Setting;

// Writes down every call the array makes, with the arguments that matter.
class RecordingPipeline : public IGraphPipeline {
public:
    // The flag is what ShowsTrumpetCurve answers: a recalculation redraws the pipeline when it is
    // true and leaves it alone when it is false.
    explicit RecordingPipeline(bool trumpet = false) : trumpet_(trumpet) {}
    QStringList calls;
    void Initialize(XGraph*) override { calls << QStringLiteral("Initialize"); }
    void Clear() override { calls << QStringLiteral("Clear"); }
    // Sample 9 at index 0 gives "DrawValue 0=9"; without a curve " nocurve" follows. The index
    // must lie inside the span, as the element is read unchecked.
    void DrawValue(std::span<const float> b, std::int32_t i, const CTrumpetCurve* c) override {
        calls << QStringLiteral("DrawValue %1=%2%3")
                     .arg(i)
                     .arg(b[static_cast<std::size_t>(i)])
                     .arg(c ? "" : " nocurve");
    }
    // Keeps only the last index to draw; -1 means there is nothing to draw yet.
    void DrawBuffer(std::span<const float>, std::int32_t n) override {
        calls << QStringLiteral("DrawBuffer %1").arg(n);
    }
    // A null limit is noted as "none", since asking it for its key would dereference null.
    void SetLimit(const std::shared_ptr<tavra::ILimit>& l, float r) override {
        calls << QStringLiteral("SetLimit %1 %2").arg(l ? l->Key() : QStringLiteral("none")).arg(r);
    }
    void SetOverallPctError(float e) override { calls << QStringLiteral("SetOverallPctError %1").arg(e); }
    // Settings are noted only as present or absent; rate, interval and sample count follow.
    void SetGraphSettings(const std::shared_ptr<CGraphSettings>& s, float r, std::int32_t dT,
                          std::int32_t n) override {
        calls << QStringLiteral("SetGraphSettings %1 %2 %3 %4")
                     .arg(s ? "settings" : "none")
                     .arg(r)
                     .arg(dT)
                     .arg(n);
    }
    // These leave no entry, so an expected list says nothing about scales or legend.
    void SetXScale(std::int32_t, std::int32_t, bool) override {}
    void SetYScale(double, double, bool) override {}
    QString GetXLabel(const QVariant& v) override { return FormatHMS(v.toInt()); }
    void LegendChange(std::int32_t, bool) override {}
    bool ShowsTrumpetCurve() const override { return trumpet_; }

private:
    bool trumpet_;
};

// A host limit that remembers which one it is.
class Limit : public tavra::Limit {
public:
    // The array finds a limit by its key; the id tells apart two limits that share one.
    Limit(const QString& key, int id) : id(id) { Initialize(key, "ml/h", {}, {}); }
    int id;
};

// Keeps the list's order, which decides between limits with the same key. An empty list gives a
// standard without limits, a different case from a null standard.
std::shared_ptr<tavra::LimitStandard> Standard(const QList<std::shared_ptr<tavra::ILimit>>& limits) {
    auto s = std::make_shared<tavra::LimitStandard>();
    for (const auto& l : limits)
        s->AddLimit(l);
    return s;
}

class DynamicArray : public test::HostHome {};

TEST_F(DynamicArray, CapacityStartsAt16AndDoublesWhenFull) {
    CDynamicArray a;
    EXPECT_EQ(a.Count(), 0);
    EXPECT_EQ(a.Capacity(), 16);
    EXPECT_TRUE(a.Elements().value<QVector<float>>().isEmpty());
    a.Trunc();  // empty: keeps its capacity
    EXPECT_EQ(a.Capacity(), 16);
    // The adds are running totals, not increments: {17, 32} adds one sample to the 16 already
    // there.
    struct Step {
        int adds, capacity;
    } steps[] = {{16, 16}, {17, 32}, {32, 32}, {33, 64}, {65, 128}};
    int added = 0;
    for (const auto& s : steps) {
        while (added < s.adds)
            a.Add(static_cast<float>(added++));
        EXPECT_EQ(a.Capacity(), s.capacity) << s.adds;
    }
    a.Trunc();
    EXPECT_EQ(a.Capacity(), 65);
    EXPECT_EQ(a.Count(), 65);
    const auto elements = a.Elements().value<QVector<float>>();
    ASSERT_EQ(elements.size(), 65);
    EXPECT_EQ(elements[64], 64.0f);
    a.Add(1);  // grows again from the truncated size
    // Twice 65; growth to the next power of two would give 128.
    EXPECT_EQ(a.Capacity(), 130);
    // Clear gives up the grown room as well as the samples.
    a.Clear();
    EXPECT_EQ(a.Count(), 0);
    EXPECT_EQ(a.Capacity(), 16);
}

// The error is (mean - rate) / rate * 100, rounded to two decimals: 3.1 against 3 gives 3.3333,
// kept as 3.33. A mean below the rate gives a negative error.
TEST_F(DynamicArray, OverallErrorIsRoundedToHundredthsOfAPercent) {
    struct Case {
        float rate, mean, error;
    } cases[] = {{10, 10.05f, 0.5f}, {3, 3.1f, 3.33f}, {10, 9.5f, -5}, {120, 120, 0}};
    for (const auto& c : cases) {
        CDynamicArray a;
        a.Initialize(c.rate, 1, 60, Setting(etu_dT, "1"));
        a.UpdateOverallError(c.mean);
        EXPECT_FLOAT_EQ(a.OverallPctError(), c.error) << c.rate << " " << c.mean;
    }
    CDynamicArray zero;
    auto p = std::make_shared<RecordingPipeline>();
    // Leaves an error of 10 % behind, which a reset to 0 would visibly change. It outlasts the
    // second Initialize and the update after it, as a rate of 0 cannot be divided by.
    zero.Initialize(10, 1, 60, Setting(etu_dT, "1"));
    zero.UpdateOverallError(11);
    zero.AttachPipeline(p);
    zero.Initialize(0, 1, 60, Setting(etu_dT, "1"));
    p->calls.clear();
    zero.UpdateOverallError(11);  // set rate 0: unchanged, and the graph is not told
    EXPECT_FLOAT_EQ(zero.OverallPctError(), 10);
    EXPECT_TRUE(p->calls.isEmpty());
}

// Attaching replays the state in a fixed order: settings, limit, all samples but the newest, the
// newest alone, then the error. DrawBuffer gets the count less 2, so -1 for one sample and 1 for
// three.
TEST_F(DynamicArray, AttachedPipelineMirrorsTheArray) {
    CDynamicArray a;
    a.Initialize(10, 5, 3600, Setting(etu_dT, "2"));
    a.Add(9);
    auto p = std::make_shared<RecordingPipeline>();
    a.AttachPipeline(p);  // one sample: drawn, so that the next one lands one interval later
    EXPECT_EQ(p->calls, (QStringList{"SetGraphSettings settings 10 5 1", "SetLimit none 10", "DrawBuffer -1",
                                     "DrawValue 0=9", "SetOverallPctError 0"}));
    // Samples added while detached show up at the next attach: 11 at index 1 comes with the
    // buffer, 12 at index 2 is drawn alone.
    a.DetachPipeline();
    a.Add(11);
    a.Add(12);
    p->calls.clear();
    a.AttachPipeline(p);
    EXPECT_EQ(p->calls, (QStringList{"SetGraphSettings settings 10 5 3", "SetLimit none 10", "DrawBuffer 1",
                                     "DrawValue 2=12", "SetOverallPctError 0"}));

    p->calls.clear();
    a.Add(13);
    a.UpdateOverallError(10.5f);
    // The first limit with the key INFR is taken: MEFR is passed over, and id 2 wins over id 3.
    a.UpdatePeakLimits(Standard({std::make_shared<Limit>("MEFR", 1), std::make_shared<Limit>("INFR", 2),
                                 std::make_shared<Limit>("INFR", 3)}));
    EXPECT_EQ(std::static_pointer_cast<Limit>(a.FlowLimit())->id, 2);
    a.UpdatePeakLimits(Standard({}));
    EXPECT_FALSE(a.FlowLimit());
    // A null standard removes the limit just as an empty one does. The pipeline is told both
    // times, hence two "SetLimit none 10" entries.
    a.UpdatePeakLimits(nullptr);
    // Initialising again empties the array and clears the graph; the final count of 1 relies on
    // it.
    a.Initialize(10, 5, 3600, Setting(etu_dT, "2"));
    EXPECT_EQ(p->calls, (QStringList{"DrawValue 3=13", "SetOverallPctError 5", "SetLimit INFR 10",
                                     "SetLimit none 10", "SetLimit none 10", "Clear"}));

    p.reset();  // a pipeline that went away without detaching is simply no longer fed
    a.Add(1);
    EXPECT_EQ(a.Count(), 1);
}

// Saved again after more samples came (as the recovery copy of a running test is), the values are
// those of all samples, unavailable ones included; cleared and filled anew, the new ones alone.
TEST_F(DynamicArray, SavedAgainAfterMoreSamplesHoldsExactlyTheSamplesThen) {
    // Each call saves into a new document, so text can carry over from one save to the next only
    // through the array.
    const auto values = [](const CDynamicArray& a) {
        tavra::XmlDocument doc;
        return a.Save(doc).FindChildElement(QStringLiteral("Values")).Text();
    };
    CDynamicArray a;
    a.Initialize(10, 1, 600, Setting(etu_dT, "2"));
    a.Add(9.5f);
    a.Add(10.25f);
    EXPECT_EQ(values(a), QStringLiteral("9.5,10.25"));
    for (int i = 0; i < 40; ++i)  // past the first capacity
        a.Add(static_cast<float>(i));
    // An unavailable sample is stored as 0 and keeps its place in the list.
    a.AddUnavailable();
    a.Add(1e-7f);
    QStringList expected{QStringLiteral("9.5"), QStringLiteral("10.25")};
    for (int i = 0; i < 40; ++i)
        expected << QString::number(i);
    expected << QStringLiteral("0") << QStringLiteral("1e-07");
    EXPECT_EQ(values(a), expected.join(QLatin1Char(',')));
    EXPECT_EQ(values(a), expected.join(QLatin1Char(','))) << "saved twice without a change";

    // Clear, and Initialize further down, must also drop what earlier saves wrote, or the old
    // values would come before the new one.
    a.Clear();
    a.Add(3);
    EXPECT_EQ(values(a), QStringLiteral("3"));
    a.Initialize(10, 1, 600, Setting(etu_dT, "2"));
    a.Add(4);
    EXPECT_EQ(values(a), QStringLiteral("4"));

    // Read from a file: plain numbers are saved as they were read, anything else as this array
    // writes it; samples added after either follow.
    const struct {
        // "9.50" keeps its last zero, though the float alone would be written "9.5". A blank or a
        // plus sign has the values written anew, so " 10,+1" becomes "10,1".
        const char* read;
        const char* saved;
    } files[] = {{"9.50,10,1e-07", "9.50,10,1e-07,3"}, {"9.5, 10,+1", "9.5,10,1,3"}, {"7", "7,3"}};
    for (const auto& file : files) {
        tavra::XmlDocument doc;
        tavra::XmlElement root = doc.CreateElement(QStringLiteral("WaveformData"));
        root.AddChildElement(QStringLiteral("Values")).SetText(QString::fromLatin1(file.read));
        CDynamicArray b;
        b.Load(root);
        b.Add(3);
        EXPECT_EQ(values(b), QString::fromLatin1(file.saved)) << file.read;
    }
}

TEST_F(DynamicArray, SaveAndLoadRoundTripThroughADocumentFile) {
    CDynamicArray a;
    a.Initialize(10, 1, 600, Setting(etu_dT, "2,3"));
    ASSERT_EQ(a.Curve()->Range().Parse(etu_dT, QStringLiteral("2-9")), epsSuccess);
    // These try what text can spoil: exponents, signs, trailing zeros, and 3.3333333f, which needs
    // eight digits to come back as the same float.
    const std::vector<float> samples{9.5f, 10.25f, 1e-7f, -0.5f, 11, 12.125f, 3.3333333f, 10, 10, 10, 0};
    for (float v : samples)
        a.Add(v);
    // One flag off and the other on, so that a swap of the two would show after loading.
    a.SetTrumpetCurveOnReport(false);
    // The settings must exist before they are reached through the pointer below.
    a.CreateGraphSettings();
    a.GraphSettings()->ShowLimits = true;
    a.GraphSettings()->FlowScale().AutoScaleX = false;
    a.GraphSettings()->FlowScale().XMax = 3600.5f;

    tavra::XmlDocument doc;
    const tavra::XmlElement saved = a.Save(doc);
    QStringList order;
    for (const auto& c : saved.ChildElements())
        order << c.Name();
    EXPECT_EQ(order, (QStringList{"IncludeInReport", "Range", "Values", "GraphSettings"}));
    EXPECT_EQ(saved.FindChildElement(QStringLiteral("Values")).Text(),
              QStringLiteral("9.5,10.25,1e-07,-0.5,11,12.125,3.3333333,10,10,10,0"));
    // Save only hands back the element; it must become the root before the document is written.
    doc.SetDocumentElement(saved);
    const QString path = home_.filePath(QStringLiteral("result.xml"));
    doc.Save(path);

    tavra::XmlDocument back;
    back.Load(path);
    CDynamicArray b;  // never initialised: gets an empty curve for the stored range
    b.Load(back.DocumentElement());
    EXPECT_EQ(b.Elements().value<QVector<float>>(), QVector<float>(samples.begin(), samples.end()));
    // Loading leaves no spare room: 11 samples give a capacity of 11, not 16.
    EXPECT_EQ(b.Capacity(), b.Count());
    EXPECT_TRUE(b.FlowCurveOnReport());
    EXPECT_FALSE(b.TrumpetCurveOnReport());
    ASSERT_TRUE(b.Curve());
    EXPECT_EQ(b.Curve()->Range().StartTime(), 2);
    EXPECT_EQ(b.Curve()->Range().EndTime(), 9);
    EXPECT_EQ(b.Curve()->Range().Unit(), etu_dT);
    ASSERT_TRUE(b.GraphSettings());
    EXPECT_TRUE(b.GraphSettings()->ShowLimits);
    EXPECT_FALSE(b.GraphSettings()->FlowScale().AutoScaleX);
    EXPECT_FLOAT_EQ(b.GraphSettings()->FlowScale().XMax, 3600.5f);

    // Without samples Save returns a null element, so a caller has to check for it.
    CDynamicArray empty;
    EXPECT_TRUE(empty.Save(doc).isNull());
}

TEST_F(DynamicArray, LoadReadsTolerantlyAndFeedsTheCurve) {
    // Without IncludeInReport both flags become true; with the element present but its attributes
    // missing, both become false.
    struct Case {
        const char* xml;
        std::vector<float> values;
        bool flow, trumpet;
    } cases[] = {
        // The report flags are words: read whatever their case.
        {"<WaveformData><IncludeInReport Flow=\"true\" "
         "Trumpet=\"True\"/><Values>12.5,13</Values></WaveformData>",
         {12.5f, 13},
         true,
         true},
        {"<WaveformData><IncludeInReport/><Values> 12, "
         "-.5,1e3,+4,0.2 </Values></WaveformData>",
         {12, -0.5f, 1000, 4, 0.2f},
         false,
         false},
        {"<WaveformData><Values></Values></WaveformData>", {}, true, true},
        {"<WaveformData/>", {}, true, true},
    };
    for (const auto& c : cases) {
        tavra::XmlDocument doc;
        doc.LoadXml(c.xml);
        CDynamicArray a;
        a.Initialize(10, 1, 60, Setting(etu_dT, "1"));
        // Set against the default, so the cases that expect true prove that Load resets the flag.
        a.SetFlowCurveOnReport(false);
        a.Load(doc.DocumentElement());
        EXPECT_EQ(a.Elements().value<QVector<float>>(), QVector<float>(c.values.begin(), c.values.end()))
            << c.xml;
        EXPECT_EQ(a.FlowCurveOnReport(), c.flow) << c.xml;
        EXPECT_EQ(a.TrumpetCurveOnReport(), c.trumpet) << c.xml;
        EXPECT_FALSE(a.GraphSettings()) << c.xml;
    }

    // A sample that is no finite number is damaged, never a measured 0.
    for (const char* bad : {",13", "1 2", "1e", "3abc", "abc", "1.5.5", "nan", "inf", "-inf", "1e400x"}) {
        tavra::XmlDocument doc;
        // The leading 7 makes the text under test sample 2, counted from 1. With ",13" the list
        // reads "7,,13", so that sample is empty.
        doc.LoadXml(QByteArray("<WaveformData><Values>7,") + bad + "</Values></WaveformData>");
        CDynamicArray a;
        a.Initialize(10, 1, 60, Setting(etu_dT, "1"));
        // "1e400x" is invalid text because of its x, whereas a plain "1e400" further down raises
        // an overflow.
        try {
            a.Load(doc.DocumentElement());
            // Unlike FAIL this does not return, so the remaining texts are still tried.
            ADD_FAILURE() << "accepted: " << bad;
        } catch (const std::invalid_argument& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("flow sample 2: \"")))
                << bad << ": " << e.what();
        }
    }

    // Loaded samples reach the curve (through Add), after its windows were emptied.
    tavra::XmlDocument doc;
    doc.LoadXml("<WaveformData><Values>9,11,10,12,8</Values></WaveformData>");
    CDynamicArray a;
    // Windows of three samples: the loaded values have means of 10, 11 and 10, so errors of 0, 10
    // and 0 %. The 50s alone would give 400 %, so a maximum of 10 shows they are gone.
    a.Initialize(10, 1, 60, Setting(etu_dT, "3"));
    for (int i = 0; i < 3; ++i)
        a.Add(50);
    a.Load(doc.DocumentElement());
    EXPECT_FLOAT_EQ(a.Curve()->Window(1).Min(), 0);
    EXPECT_FLOAT_EQ(a.Curve()->Window(1).Max(), 10);

    EXPECT_EQ(HostErrorCode([&] { a.Load(doc.CreateElement(QStringLiteral("Values"))); }), egeWrongElement);
    // A stored sample that no float can hold fails the load, whether it is beyond the float range
    // or beyond any number at all.
    for (const char* values : {"1e39", "-1e39", "1e400", "-1e400", "12.5,1e400,13"}) {
        // 1e39 fits a double but exceeds the largest float, about 3.4e38; 1e400 exceeds the
        // largest double, about 1.8e308.
        doc.LoadXml(QByteArray("<WaveformData><Values>") + values + "</Values></WaveformData>");
        EXPECT_THROW(a.Load(doc.DocumentElement()), std::overflow_error) << values;
    }
}

// With a range in minutes, live feeding admits samples up to the end of the range's last minute;
// a recalculation stops at that minute's first sample.
TEST_F(DynamicArray, LiveFeedingAndRecalculationDifferOnlyAtTheEndOfAMinuteRange) {
    CDynamicArray a;
    a.Initialize(10, 5, 3600, Setting(etu_dT, "2"));
    ASSERT_EQ(a.Curve()->Range().Parse(etu_Minutes, QStringLiteral("10-30")), epsSuccess);
    // At 5 seconds a sample, minute 30 starts at index 30 * 60 / 5 = 360 and ends with index 371.
    // The 15s begin just after its first sample, so only feeding that runs on through the minute
    // meets them: 15 against 10 is 50 %.
    for (int i = 0; i < 400; ++i)
        a.Add(i >= 361 && i <= 371 ? 15.0f : 10.0f);
    EXPECT_FLOAT_EQ(a.Curve()->Window(1).Max(), 50);
    auto p = std::make_shared<RecordingPipeline>(true);
    a.AttachPipeline(p);
    p->calls.clear();
    // Null keeps the present setting and runs the stored samples again. The graph is cleared and
    // drawn once, at the last index used.
    a.Recalculate(nullptr);
    EXPECT_FLOAT_EQ(a.Curve()->Window(1).Max(), 0);
    EXPECT_EQ(p->calls, (QStringList{"Clear", "DrawValue 360=10"}));

    // A new setting rebuilds the windows; the range stays.
    a.Recalculate(Setting(etu_dT, "1,4"));
    EXPECT_EQ(a.Curve()->WindowCount(), 2);
    EXPECT_EQ(a.Curve()->Range().StartTime(), 10);
}

TEST_F(DynamicArray, RecalculationRunsOverTheStoredSamplesWithinTheRange) {
    struct Case {
        const char* range;
        float max;
    } cases[] = {
        {"", 100},     // empty range: all samples, including the spike at index 2
        {"4-200", 0},  // end beyond the last sample: stops at the last sample
        {"1-3", 100},
    };
    for (const auto& c : cases) {
        CDynamicArray a;
        a.Initialize(10, 1, 60, Setting(etu_dT, "1"));
        // The spike is 100 % above the rate, so the maximum tells whether index 2 was counted. It
        // is added before the range is set, so the 0 for "4-200" also needs the windows emptied
        // first.
        for (int i = 0; i < 50; ++i)
            a.Add(i == 2 ? 20.0f : 10.0f);
        ASSERT_EQ(a.Curve()->Range().Parse(etu_dT, QString::fromLatin1(c.range)), epsSuccess);
        auto flow = std::make_shared<RecordingPipeline>(false);
        a.AttachPipeline(flow);
        flow->calls.clear();
        a.Recalculate(nullptr);
        EXPECT_FLOAT_EQ(a.Curve()->Window(1).Max(), c.max) << c.range;
        EXPECT_TRUE(flow->calls.isEmpty()) << "a flow pipeline is left alone";
    }
}

}  // namespace
}  // namespace dravo
