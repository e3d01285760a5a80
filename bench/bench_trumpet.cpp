// Flow sample array and trumpet curve: live feeding, recalculation, "WaveformData" save and load
// against pugixml alone, and the array's memory after Trunc.
#include "CDynamicArray.h"
#include "CTrumpetCurve.h"
#include "CTrumpetCurveSetting.h"
#include "tavra/XmlDocument.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <charconv>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kHundredHours = 360000;  // samples at dT = 1 s
constexpr float kRate = 10;

// A pump at 10 ml/h: a slow pulsation and measurement noise.
const std::vector<float>& Flow() {
    // Built on the first call and then shared by reference. The fixed seed gives each run of a
    // build the same samples, so timings can be compared.
    static const std::vector<float> samples = [] {
        std::mt19937 rng(42);
        std::normal_distribution<float> noise(0, 0.3f);
        std::vector<float> v(kHundredHours);
        for (int i = 0; i < kHundredHours; ++i) {
            // The sine swings 0.5 either side of 10 and repeats about every 126 samples (2π /
            // 0.05), roughly two minutes at one sample per second. The noise on top has a standard
            // deviation of 0.3.
            v[static_cast<std::size_t>(i)] =
                kRate + 0.5f * std::sin(static_cast<float>(i) * 0.05f) + noise(rng);
        }
        return v;
    }();
    return samples;
}

std::shared_ptr<dravo::CTrumpetCurveSetting> Setting(dravo::ETCTimeUnit unit, const char* spans) {
    auto s = std::make_shared<dravo::CTrumpetCurveSetting>();
    s->SetUnit(unit);
    s->Parse(QString::fromLatin1(spans));
    return s;
}

// 100 windows of 1 to 100 minutes.
std::shared_ptr<dravo::CTrumpetCurveSetting> HundredWindows() {
    return Setting(dravo::etu_Minutes, "1-100");
}

void BM_LiveFeeding(benchmark::State& state) {
    const auto& flow = Flow();
    const auto setting = HundredWindows();
    for (auto _ : state) {
        // A new array per pass, so each one starts without samples. Its set-up and destruction are
        // timed too, along with the 360 000 calls of Add.
        dravo::CDynamicArray a;
        a.Initialize(kRate, 1, kHundredHours, setting);
        for (float v : flow)
            a.Add(v);
        benchmark::DoNotOptimize(a.Curve()->Window(100).Max());
    }
    state.counters["windows"] = 100;
    // The rate flag makes this samples per second over all iterations, and the invert flag turns
    // that into seconds per sample: a pass of 36 ms shows as 100 ns.
    state.counters["per_sample"] =
        benchmark::Counter(static_cast<double>(flow.size()),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LiveFeeding)->Unit(benchmark::kMillisecond);

void BM_Recalculate(benchmark::State& state) {
    dravo::CDynamicArray a;
    // Filled once outside the timed loop, so each pass works from the same stored samples and
    // feeding them is not measured.
    a.Initialize(kRate, 1, kHundredHours, HundredWindows());
    for (float v : Flow())
        a.Add(v);
    for (auto _ : state) {
        a.Recalculate(nullptr);
        benchmark::DoNotOptimize(a.Curve()->Window(100).Max());
    }
}
BENCHMARK(BM_Recalculate)->Unit(benchmark::kMillisecond);

void BM_RecalculateWithNewSetting(benchmark::State& state) {
    dravo::CDynamicArray a;
    a.Initialize(kRate, 1, kHundredHours, HundredWindows());
    for (float v : Flow())
        a.Add(v);
    // Another object with the same 100 windows as the array started with, so the amount of curve
    // work stays comparable with BM_Recalculate.
    const auto setting = HundredWindows();
    for (auto _ : state) {
        a.Recalculate(setting);
        benchmark::DoNotOptimize(a.Curve()->Window(100).Max());
    }
}
BENCHMARK(BM_RecalculateWithNewSetting)->Unit(benchmark::kMillisecond);

// --- "WaveformData" of 100 hours, with the five windows a flow test typically has ---

std::unique_ptr<dravo::CDynamicArray> FilledArray() {
    auto a = std::make_unique<dravo::CDynamicArray>();
    a->Initialize(kRate, 1, kHundredHours, Setting(dravo::etu_Minutes, "2,5,11,19,31"));
    for (float v : Flow())
        a->Add(v);
    a->Trunc();
    a->CreateGraphSettings();
    return a;
}

// Gives the load and pugixml benchmarks the same text to work on. They call it before their timed
// loops, so building it does not count.
QByteArray SavedDocument(const dravo::CDynamicArray& a) {
    tavra::XmlDocument doc;
    doc.SetDocumentElement(a.Save(doc));
    return doc.ToXml();
}

struct StringWriter : pugi::xml_writer {
    std::string out;
    // pugixml hands the document over in chunks, so each call has to append; data is not
    // null-terminated and only size tells its length.
    void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};

void BM_WaveformSave(benchmark::State& state) {
    const auto a = FilledArray();
    std::size_t bytes = 0;
    for (auto _ : state) {
        // A new document each time: the pass covers building the tree, turning it into text and
        // freeing both.
        tavra::XmlDocument doc;
        doc.SetDocumentElement(a->Save(doc));
        const QByteArray xml = doc.ToXml();
        bytes = static_cast<std::size_t>(xml.size());
        benchmark::DoNotOptimize(xml.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_WaveformSave)->Unit(benchmark::kMillisecond);

// Loading feeds the curve's windows; with argument 0 the curve has none, which leaves the XML and
// number reading alone.
void BM_WaveformLoad(benchmark::State& state) {
    const QByteArray xml = SavedDocument(*FilledArray());
    dravo::CDynamicArray a;
    a.Initialize(kRate, 1, kHundredHours,
                 state.range(0) ? Setting(dravo::etu_Minutes, "2,5,11,19,31")
                                : std::make_shared<dravo::CTrumpetCurveSetting>());
    for (auto _ : state) {
        tavra::XmlDocument doc;
        doc.LoadXml(xml);
        a.Load(doc.DocumentElement());
        benchmark::DoNotOptimize(a.Count());
    }
    // The same array is loaded on each pass, so after several passes this count is right only if
    // Load replaces the samples and does not add to them.
    if (a.Count() != kHundredHours) state.SkipWithError("wrong sample count after load");
}
// The difference between the two runs is what feeding the five windows costs during a load.
BENCHMARK(BM_WaveformLoad)->ArgName("windows")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// pugixml alone: write the same document (already built) to text.
void BM_PugiWriteOnly(benchmark::State& state) {
    const QByteArray xml = SavedDocument(*FilledArray());
    pugi::xml_document doc;
    doc.load_buffer(xml.constData(), static_cast<size_t>(xml.size()));
    for (auto _ : state) {
        StringWriter w;
        doc.save(w, "\t", pugi::format_default, pugi::encoding_utf8);
        benchmark::DoNotOptimize(w.out.data());
    }
}
BENCHMARK(BM_PugiWriteOnly)->Unit(benchmark::kMillisecond);

// pugixml alone: parse the same document.
void BM_PugiParseOnly(benchmark::State& state) {
    const QByteArray xml = SavedDocument(*FilledArray());
    for (auto _ : state) {
        pugi::xml_document doc;
        // load_buffer parses a private copy and leaves xml unchanged, so the next pass can parse
        // it again; the copying is part of the time.
        doc.load_buffer(xml.constData(), static_cast<size_t>(xml.size()));
        benchmark::DoNotOptimize(doc.first_child());
    }
}
BENCHMARK(BM_PugiParseOnly)->Unit(benchmark::kMillisecond);

// pugixml with the same work done by hand: numbers formatted with to_chars, then written.
void BM_PugiBuildAndWrite(benchmark::State& state) {
    const auto& flow = Flow();
    for (auto _ : state) {
        pugi::xml_document doc;
        pugi::xml_node root = doc.append_child("WaveformData");
        pugi::xml_node flags = root.append_child("IncludeInReport");
        flags.append_attribute("Flow") = "True";
        flags.append_attribute("Trumpet") = "True";
        root.append_child("Range").append_attribute("Unit") = "2";
        std::string values;
        // About nine characters and a comma per value near 10, such as "10.123456,". This avoids
        // repeated regrowth; a longer text would still fit, as the string can grow.
        values.reserve(flow.size() * 10);
        char buf[32];
        for (std::size_t i = 0; i < flow.size(); ++i) {
            if (i) values += ',';
            // Without a precision, to_chars writes the shortest text that reads back as the same
            // float. It adds no terminator, so the append below takes its end from r.ptr.
            const auto r = std::to_chars(buf, buf + sizeof buf, flow[i]);
            values.append(buf, r.ptr);
        }
        root.append_child("Values").append_child(pugi::node_pcdata).set_value(values.c_str());
        StringWriter w;
        doc.save(w, "\t", pugi::format_default, pugi::encoding_utf8);
        benchmark::DoNotOptimize(w.out.data());
    }
}
BENCHMARK(BM_PugiBuildAndWrite)->Unit(benchmark::kMillisecond);

// pugixml with the same work done by hand: parse, then read the numbers with from_chars.
void BM_PugiParseAndRead(benchmark::State& state) {
    const QByteArray xml = SavedDocument(*FilledArray());
    std::vector<float> out;
    for (auto _ : state) {
        pugi::xml_document doc;
        doc.load_buffer(xml.constData(), static_cast<size_t>(xml.size()));
        // The text belongs to doc and is valid only while doc lives. If a node is missing, pugixml
        // returns an empty string, the loop reads nothing and the count check after the timing
        // reports it.
        const char* p = doc.child("WaveformData").child("Values").child_value();
        const char* end = p + std::strlen(p);
        // Keeps the capacity, so later passes do not pay for growing the vector again.
        out.clear();
        while (p < end) {
            float v = 0;
            const auto r = std::from_chars(p, end, v);
            out.push_back(v);
            // Steps over the comma: in "10.2,9.8" the first read stops at the comma and the next
            // starts at the 9. After the last value p lands one beyond end, which is why the loop
            // tests with < and not !=.
            p = r.ptr + 1;
        }
        benchmark::DoNotOptimize(out.data());
    }
    if (out.size() != kHundredHours) state.SkipWithError("wrong sample count");
}
BENCHMARK(BM_PugiParseAndRead)->Unit(benchmark::kMillisecond);

// --- memory ---

std::size_t HeapInUse() {
    const struct mallinfo2 mi = mallinfo2();
    return mi.uordblks + mi.hblkhd;  // small blocks plus mmapped large ones
}

// Heap held by an array of n samples (with its curve of five windows) after Trunc.
void BM_MemoryAfterTrunc(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const auto setting = Setting(dravo::etu_Minutes, "2,5,11,19,31");
    double held = 0;
    for (auto _ : state) {
        // Taken after the setting exists but before the array does, so the difference counts the
        // array object and what it allocates, not the setting passed in.
        const std::size_t before = HeapInUse();
        auto a = std::make_unique<dravo::CDynamicArray>();
        a->Initialize(kRate, 1, static_cast<std::int32_t>(n), setting);
        // The index wraps when n exceeds the 360 000 prepared samples: a million takes them twice
        // and then the first 280 000 again.
        for (std::size_t i = 0; i < n; ++i)
            a->Add(Flow()[i % Flow().size()]);
        a->Trunc();
        // Must be read while the array is still alive, since it is freed at the end of the pass.
        held = static_cast<double>(HeapInUse() - before);
        benchmark::DoNotOptimize(a.get());
    }
    state.counters["samples"] = static_cast<double>(n);
    state.counters["bytes"] = held;
    state.counters["bytes_per_sample"] = held / static_cast<double>(n);
    // A total for the whole array, not divided by n: what is held beyond four bytes, one float,
    // per sample. With 1 000 000 samples and 4 200 000 bytes held it shows 200 000.
    state.counters["bytes_beyond_4_per_sample"] = held - 4.0 * static_cast<double>(n);
}
// One pass is enough because the result is a heap size, not a time.
BENCHMARK(BM_MemoryAfterTrunc)->Arg(1000)->Arg(36000)->Arg(360000)->Arg(1000000)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
