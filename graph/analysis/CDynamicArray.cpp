/*
 * Holds a growing series of flow readings, with an optional cumulative volume and a derived flow
 * beside each reading, and turns them into a trumpet curve, a report, XML and live drawing. New
 * readings and loaded ones alike go through append, which stores the sample, feeds the curve and
 * draws it. Three vectors run in parallel under one index, lastIndex_; slots beyond it are spare
 * capacity and not data. Save extends cached text instead of formatting the whole series again, so
 * the cache must be cleared together with the samples, as reset does. Initialize sets the rate and
 * the interval that the derived flows and the curve depend on, so it belongs before the first
 * sample. Recalculate replays the stored samples into the curve and may process events while it
 * does so.
 */
#include "CDynamicArray.h"

#include "CGraphSettings.h"
#include "CPrintFlow.h"
#include "CPrintTrumpet.h"
#include "CTrumpetCurve.h"
#include "CTrumpetCurveSetting.h"
#include "IGraphPipeline.h"
#include "MGraphUtils.h"
#include "tavra/HostError.h"
#include "tavra/ILimitStandard.h"
#include "tavra/IReport.h"
#include "tavra/Platform.h"
#include "tavra/XmlDocument.h"

#include <QCoreApplication>
#include <QVector>

#include <QLocale>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cctype>
#include <cstring>
#include <limits>
#include <optional>

namespace dravo {

namespace {
const QString kCDynamicArrayName = QStringLiteral("CDynamicArray");
// Must stay above zero: append grows the vectors by doubling, and twice zero is still zero.
constexpr std::int32_t kInitialCapacity = 16;
// NaN marks a missing volume. It compares unequal even to itself, so test for it with isnan or
// IsUnavailable, not with ==.
constexpr float kNoVolume = std::numeric_limits<float>::quiet_NaN();

// One piece of a "Values" text: a finite number, as ValueToText writes it (spaces around it
// allowed). Anything else ("nan", "inf", text, nothing) is a damaged sample, never a 0: the load
// fails and says which sample.
double PieceValue(const char* begin, const char* end, bool plain, std::int64_t index,
                  const char* what = "flow sample") {
    // from_chars does not accept a leading '+', so such a piece takes the slower path below, as
    // does one with stray characters or spaces.
    if (plain && begin != end && *begin != '+') {
        double value = 0;
        const auto [ptr, ec] = std::from_chars(begin, end, value, std::chars_format::general);
        if (ec == std::errc() && ptr == end && std::isfinite(value)) return value;
        // A number beyond any double: the float check that follows refuses it as out of range.
        if (ec == std::errc::result_out_of_range && ptr == end) return *begin == '-' ? -HUGE_VAL : HUGE_VAL;
    }
    // The slower path trims the piece and reads it in the C locale, so the user's decimal
    // separator has no influence. The message counts from 1 and quotes at most 40 characters:
    // index 2 with "abc" gives: flow sample 3: "abc" is not a finite number.
    const QString piece = QString::fromUtf8(begin, end - begin).trimmed();
    bool ok = false;
    const double value = QLocale::c().toDouble(piece, &ok);
    if (ok && std::isfinite(value)) return value;
    throw std::invalid_argument(QStringLiteral("%1 %2: \"%3\" is not a finite number")
                                    .arg(QLatin1String(what))
                                    .arg(index + 1)
                                    .arg(piece.left(40))
                                    .toStdString());
}

// "Unavailable" holds the indexes of unavailable samples as "a" or "a-b" pieces joined by ",",
// in increasing order: "0-3,17". What cannot be read that way makes the load fail.
std::vector<bool> ParseUnavailable(const QString& text, std::int64_t limit) {
    // The result reaches only as far as the highest marked index: "0-3,17" gives 18 entries.
    // Callers must compare an index with the size before reading it. Blank text gives an empty
    // vector.
    std::vector<bool> marks;
    if (text.trimmed().isEmpty()) return marks;
    for (const QString& piece : text.split(u',')) {
        const QStringList ends = piece.trimmed().split(u'-');
        bool okA = false;
        bool okB = true;
        // A piece without '-' is a range of one, b taking the value of a. An empty piece or a
        // negative number such as "-3" splits into an empty first end, which fails to convert and
        // is refused.
        const qint64 a = ends.value(0).toLongLong(&okA);
        const qint64 b = ends.size() == 2 ? ends.value(1).toLongLong(&okB) : a;
        if (!okA || !okB || ends.size() > 2 || a < 0 || b < a || b >= limit)
            throw std::invalid_argument("unreadable list of unavailable samples");
        // Resizes only upwards, so a lower range after a higher one keeps the marks already set.
        // Overlapping pieces simply set the same marks again.
        if (marks.size() <= static_cast<std::size_t>(b)) marks.resize(static_cast<std::size_t>(b) + 1);
        for (qint64 i = a; i <= b; ++i)
            marks[static_cast<std::size_t>(i)] = true;
    }
    return marks;
}

// "Volumes" holds one piece per sample, as "Values" does; an empty piece is a sample that came
// without its volume.
std::vector<float> ParseVolumes(const QByteArray& text) {
    std::vector<float> volumes;
    if (text.trimmed().isEmpty()) return volumes;
    // Hundreds of thousands of pieces in a long test: cut in place, read with from_chars first.
    const char* p = text.constData();
    const char* const end = p + text.size();
    std::int64_t index = 0;
    // The test is <= so that a trailing comma still yields its last, empty piece: "1.5,,3," gives
    // four entries, 1.5, none, 3 and none. Dropping that piece would make the number of volumes
    // differ from the number of samples, which Load refuses.
    while (p <= end) {
        const char* comma = static_cast<const char*>(std::memchr(p, ',', static_cast<std::size_t>(end - p)));
        const char* stop = comma ? comma : end;
        const char* b = p;
        const char* e = stop;
        // Spaces are cut here because the piece is passed on as plain, and from_chars does not
        // skip them. What is left empty after the cut counts as no volume.
        while (b < e && std::isspace(static_cast<unsigned char>(*b)))
            ++b;
        while (e > b && std::isspace(static_cast<unsigned char>(e[-1])))
            --e;
        volumes.push_back(b == e ? kNoVolume : ToSingle(PieceValue(b, e, true, index, "cumulative volume")));
        ++index;
        if (!comma) break;
        p = comma + 1;
    }
    return volumes;
}

// The inverse of ParseUnavailable: each run of unavailable samples becomes one piece. With gaps at
// 0, 1, 2, 3 and 17 the text is "0-3,17"; without gaps it is empty.
QByteArray UnavailableText(std::span<const float> samples) {
    QByteArray text;
    const auto n = static_cast<std::int64_t>(samples.size());
    for (std::int64_t i = 0; i < n; ++i) {
        if (!CDynamicArray::IsUnavailable(samples[static_cast<std::size_t>(i)])) continue;
        std::int64_t j = i;
        while (j + 1 < n && CDynamicArray::IsUnavailable(samples[static_cast<std::size_t>(j + 1)]))
            ++j;
        if (!text.isEmpty()) text += ',';
        text += QByteArray::number(i);
        if (j > i) text += '-' + QByteArray::number(j);
        // Continues from the end of the run, so its samples are not reported a second time.
        i = j;
    }
    return text;
}
}  // namespace

CDynamicArray::CDynamicArray() {
    reset();
}
CDynamicArray::~CDynamicArray() = default;

// Empties the data but keeps the curve, the rate, the interval, the limit, the graph settings and
// the attached pipeline. The cached texts go together with the samples: Save appends to them from
// textCount_ onwards and would otherwise put new samples behind old ones.
void CDynamicArray::reset() {
    samples_ = std::vector<float>(kInitialCapacity);
    volumes_ = std::vector<float>(kInitialCapacity, kNoVolume);
    deliveredFlows_ = std::vector<float>(kInitialCapacity, kNoVolume);
    lastIndex_ = -1;
    volumeCount_ = 0;
    valuesText_.clear();
    textCount_ = 0;
    volumesText_.clear();
    volumesTextCount_ = 0;
    flowOnReport_ = true;
    trumpetOnReport_ = true;
}

QVariant CDynamicArray::Elements() const {
    // Copies the first Count() samples only; the spare slots behind them hold zeros that would
    // pass for readings.
    return QVariant::fromValue(QVector<float>(samples_.begin(), samples_.begin() + Count()));
}

void CDynamicArray::Initialize(float rSetRate, std::int16_t idT, std::int32_t iDuration,
                               std::shared_ptr<CTrumpetCurveSetting> ctsCurveSetting) {
    // The samples go first, because flows derived with the old interval would not fit the new one.
    // The curve is replaced by a new object rather than changed, so a Recalculate still running
    // keeps working on the one it holds.
    reset();
    dT_ = idT;
    duration_ = iDuration;
    setRate_ = rSetRate;
    auto curve = std::make_shared<CTrumpetCurve>();
    curve->Initialize(setRate_, dT_, std::move(ctsCurveSetting));
    curve_ = std::move(curve);
    if (auto p = pipeline_.lock()) p->Clear();
}

void CDynamicArray::Add(float rVal) {
    append(rVal, kNoVolume);
}

void CDynamicArray::Add(float rVal, float rCumulativeVolume) {
    append(rVal, rCumulativeVolume);
}

void CDynamicArray::AddUnavailable() {
    // The gap takes up an index of its own, so later samples keep their place in time.
    append(std::numeric_limits<float>::quiet_NaN(), kNoVolume);
}

void CDynamicArray::AddUnavailable(float rCumulativeVolume) {
    // The volume is kept although the flow reading is missing, so a curve from delivered volume
    // can still use this interval.
    append(std::numeric_limits<float>::quiet_NaN(), rCumulativeVolume);
}

// The one way in for samples. Nothing is thrown to the caller: if growing the vectors fails, the
// index is set back to the last existing slot, and if the curve or the drawing fails, the sample
// stays stored.
void CDynamicArray::append(float rVal, float volume) {
    try {
        ++lastIndex_;
        if (lastIndex_ >= Capacity()) {
            // All three vectors grow to the same size, 16 to 32 to 64, because one index addresses
            // them all.
            const std::size_t capacity = 2 * samples_.size();
            samples_.resize(capacity);
            volumes_.resize(capacity, kNoVolume);
            deliveredFlows_.resize(capacity, kNoVolume);
        }
        const auto i = static_cast<std::size_t>(lastIndex_);
        samples_[i] = rVal;
        // An infinite volume is stored as missing too, so volumeCount_ counts finite volumes only.
        volumes_[i] = std::isfinite(volume) ? volume : kNoVolume;
        if (!IsUnavailable(volumes_[i])) ++volumeCount_;
        // Has to come after the volume is stored, from which it is computed, and before the curve
        // is fed, which may read this very entry through CurveInput.
        deliveredFlows_[i] = deliveredFlow(lastIndex_);
        // While Recalculate replays the samples, one that arrives through its event processing is
        // stored and drawn but not fed here, where it would reach the curve ahead of earlier
        // samples still waiting their turn.
        if (!recalculating_ && curve_) curve_->AddSample(CurveInput(), lastIndex_);
        if (auto p = pipeline_.lock()) p->DrawValue(samples_, lastIndex_, curve_.get());
    } catch (...) {
        // Ends quietly, keeping what was done.
        if (lastIndex_ >= Capacity()) lastIndex_ = Capacity() - 1;
    }
}

// The volume delivered in the interval of sample `index` over the interval's duration. The
// analyser counts the volume from the start of measurement (after the delay time), so the first
// interval's volume is its cumulative volume.
float CDynamicArray::deliveredFlow(std::int32_t index) const {
    const auto i = static_cast<std::size_t>(index);
    const double volume = volumes_[i];
    const double before = index == 0 ? 0.0 : volumes_[i - 1];
    // A missing volume costs two intervals, its own and the next, since the next one has nothing
    // to subtract from.
    if (dT_ <= 0 || std::isnan(volume) || std::isnan(before)) return kNoVolume;
    // dT_ is in seconds and the flow is per hour: volumes of 1.0 and then 1.5 at an interval of 30
    // s give 0.5 * 3600 / 30 = 60.
    const double flow = (volume - before) * 3600.0 / dT_;
    // The size is checked before narrowing, because converting a double beyond the float range is
    // undefined.
    return std::fabs(flow) <= std::numeric_limits<float>::max() ? static_cast<float>(flow) : kNoVolume;
}

// The span covers the spare capacity as well, so go by lastIndex_ for its valid part. It points
// into a vector that append may reallocate; fetch it anew after adding a sample.
std::span<const float> CDynamicArray::CurveInput() const {
    return curve_ && curve_->Source() == etsDeliveredVolume ? std::span<const float>(deliveredFlows_)
                                                            : std::span<const float>(samples_);
}

bool CDynamicArray::CurveLacksVolumes() const {
    // A single stored volume is enough for false, and so is an empty array, which has nothing to
    // lack.
    return curve_ && curve_->Source() == etsDeliveredVolume && Count() > 0 && volumeCount_ == 0;
}

std::int32_t CDynamicArray::UnavailableCount() const {
    return static_cast<std::int32_t>(std::count_if(samples_.begin(), samples_.begin() + Count(),
                                                   [](float v) { return IsUnavailable(v); }));
}

void CDynamicArray::UpdateOverallError(float rMeanFlow) {
    if (setRate_ == 0) return;  // ends quietly: no error, no notification
    try {
        const double r = setRate_;
        // The deviation from the set rate in percent, negative when too little was delivered: a
        // mean of 98 at a rate of 100 gives -2. The check for a zero rate above keeps this
        // division defined.
        overallError_ = static_cast<float>(100 * tavra::Round4((rMeanFlow - r) / r));
        if (auto p = pipeline_.lock()) p->SetOverallPctError(overallError_);
    } catch (...) {
    }
}

void CDynamicArray::UpdatePeakLimits(const std::shared_ptr<tavra::ILimitStandard>& istSelected) {
    try {
        // The old limit is dropped first, so a null standard, or one without an "INFR" limit,
        // leaves none, and the pipeline is told so as well.
        flowLimit_.reset();
        if (istSelected) {
            const int n = istSelected->LimitCount();
            // Limits are numbered from 1, and the first one with the matching key wins.
            for (int i = 1; i <= n; ++i) {
                std::shared_ptr<tavra::ILimit> limit = istSelected->Limit(i);
                if (limit && limit->Key() == QLatin1String("INFR")) {
                    flowLimit_ = std::move(limit);
                    break;
                }
            }
        }
        if (auto p = pipeline_.lock()) p->SetLimit(flowLimit_, setRate_);
    } catch (...) {
    }
}

void CDynamicArray::Clear() {
    reset();
}

void CDynamicArray::Trunc() {
    // Shrinking to zero would also leave append with nothing to double. After a cut to 5 samples
    // the next one grows the vectors to 10.
    if (Count() < 1) return;  // an empty array keeps its capacity
    try {
        for (std::vector<float>* v : {&samples_, &volumes_, &deliveredFlows_}) {
            v->resize(static_cast<std::size_t>(Count()));
            v->shrink_to_fit();
        }
    } catch (...) {
    }
}

void CDynamicArray::CreateGraphSettings() {
    graphSettings_ = std::make_shared<CGraphSettings>();
}

void CDynamicArray::PrintReport(tavra::IReport* report, tavra::TestSetup*) {
    if (!report) return;
    // The graphs leave unavailable readings out; the reader is told how many there were.
    tavra::SkipOnError(kCDynamicArrayName, [&] {
        const std::int32_t unavailable = UnavailableCount();
        if (unavailable == 0) return;
        // A curve from delivered volume still counts those intervals: their volume was measured.
        const bool fromVolume = curve_ && curve_->Source() == etsDeliveredVolume;
        report->AddParagraph(report->GetText(
            kPlugInName,
            fromVolume
                ? QStringLiteral("20595::%%1 of %%2 intervals had no flow reading (the analyser could "
                                 "not measure); they are gaps in the flow graph.")
                : QStringLiteral(
                      "20554::%%1 of %%2 intervals had no flow reading (the analyser could not measure); "
                      "they are gaps in the flow graph and take no part in the trumpet curve."),
            {QString::number(unavailable), QString::number(Count())}));
    });
    tavra::SkipOnError(kCDynamicArrayName, [&] {
        if (flowOnReport_) CPrintFlow().Print(*this, flowLimit_, report);
    });
    tavra::SkipOnError(kCDynamicArrayName, [&] {
        // Leaves only this lambda. The notes on missing volumes and on the windows belong to the
        // trumpet graph and are left out with it.
        if (!trumpetOnReport_) return;
        CPrintTrumpet().Print(*this, report);
        if (CurveLacksVolumes())
            report->AddParagraph(report->GetText(
                kPlugInName,
                QStringLiteral("20596::No trumpet curve from delivered volume: this test's samples "
                               "were stored without their cumulative volumes.")));
        // The curve is evidence only with the windows and the range it was computed over.
        const auto setting = curve_ ? curve_->Setting() : nullptr;
        if (!setting) return;
        const QString unit = setting->Unit() == etu_dT
                                 ? report->GetText(kPlugInName, QStringLiteral("20555::intervals of %%1 s"),
                                                   {QString::number(dT_)})
                                 : report->GetText(kPlugInName, QStringLiteral("20556::minutes"));
        // The range text has the form "start - end" and is taken apart at " - " below; a change to
        // that separator must be made in both places. An empty text means that no range is set.
        const QString range = curve_->Range().RangeString();
        report->AddParagraph(report->GetText(
            kPlugInName, QStringLiteral("20557::Trumpet curve: observation windows %%1 (%%2); analysed %%3."),
            {setting->SpansText(), unit,
             range.isEmpty() ? report->GetText(kPlugInName, QStringLiteral("20558::over the whole test"))
                             : report->GetText(kPlugInName, QStringLiteral("20559::from %%1 to %%2"),
                                               {range.section(QStringLiteral(" - "), 0, 0),
                                                range.section(QStringLiteral(" - "), 1, 1)})}));
    });
}

// Although const, this extends the cached texts, so a repeated save formats only the samples added
// since the last one. An empty array gives a null element, which the caller has to expect.
tavra::XmlElement CDynamicArray::Save(tavra::XmlDocument& ixdOwner) const {
    if (Count() < 1) return {};
    tavra::XmlElement root;
    try {
        root = ixdOwner.CreateElement(QStringLiteral("WaveformData"));
    } catch (const tavra::HostError&) {
    }
    // A host error while creating the element ends up here too, so the caller sees one kind of
    // failure, raised in the plug-in's name.
    if (root.isNull()) tavra::RaiseError(kPlugInName, egeSaveFailed, kCDynamicArrayName, 4);

    tavra::XmlElement flags = ixdOwner.CreateElement(QStringLiteral("IncludeInReport"));
    flags.SetAttribute(QStringLiteral("Flow"), tavra::ValueToText(flowOnReport_));
    flags.SetAttribute(QStringLiteral("Trumpet"), tavra::ValueToText(trumpetOnReport_));
    root.AppendChild(flags);

    if (curve_) {
        tavra::XmlElement range = curve_->Range().SaveXML(ixdOwner);
        if (!range.isNull()) root.AppendChild(range);
    }

    if (textCount_ > Count()) {  // cannot happen while samples are only added or all cleared
        valuesText_.clear();
        textCount_ = 0;
    }
    // With 3 samples already in the text and 5 in the array, this appends ",d,e" for indexes 3 and
    // 4. The comma depends on the index and not on where the loop starts, so the pieces join up
    // across saves.
    for (std::int32_t i = textCount_; i <= lastIndex_; ++i) {
        if (i > 0) valuesText_ += ',';
        // Readers that know no "Unavailable" read 0 here, as they always did.
        const float v = samples_[static_cast<std::size_t>(i)];
        tavra::AppendValueText(valuesText_, IsUnavailable(v) ? 0.0f : v);
    }
    textCount_ = Count();
    root.AddChildElement(QStringLiteral("Values")).SetTextUtf8(valuesText_);
    // This list is what tells a gap from a true reading of 0, since both are written as 0 in
    // "Values".
    const QByteArray unavailable = UnavailableText(Samples().first(static_cast<std::size_t>(Count())));
    if (!unavailable.isEmpty()) root.AddChildElement(QStringLiteral("Unavailable")).SetTextUtf8(unavailable);
    // Apart from "Values", so that readers that know no volumes read the samples as they always did.
    if (volumeCount_ > 0) {
        if (volumesTextCount_ > Count()) {
            volumesText_.clear();
            volumesTextCount_ = 0;
        }
        for (std::int32_t i = volumesTextCount_; i <= lastIndex_; ++i) {
            if (i > 0) volumesText_ += ',';
            const float v = volumes_[static_cast<std::size_t>(i)];
            // A missing volume writes nothing between its commas, as in "1.5,,3", which
            // ParseVolumes reads back as missing.
            if (!IsUnavailable(v)) tavra::AppendValueText(volumesText_, v);
        }
        volumesTextCount_ = Count();
        root.AddChildElement(QStringLiteral("Volumes")).SetTextUtf8(volumesText_);
    }

    if (graphSettings_) {
        tavra::XmlElement settings = graphSettings_->Save(ixdOwner);
        if (!settings.isNull()) root.AppendChild(settings);
    }
    return root;
}

// The rate and the interval are not read here, so delivered flows are worked out with the values
// the array already holds. A damaged list or number ends in an exception.
void CDynamicArray::Load(const tavra::XmlElement& ixeIn) {
    if (ixeIn.Name() != QLatin1String("WaveformData"))
        tavra::RaiseError(kPlugInName, egeWrongElement, kCDynamicArrayName, 4);
    reset();
    // An array loaded before any Initialize gets an empty curve to hold the stored range.
    if (!curve_) curve_ = std::make_shared<CTrumpetCurve>();
    curve_->Reset();

    const tavra::XmlElement flags = ixeIn.FindChildElement(QStringLiteral("IncludeInReport"));
    // Without this element both graphs stay on the report, as reset has set them. With it, any
    // text other than "True", in whatever case, switches a graph off.
    if (!flags.isNull()) {
        flowOnReport_ =
            flags.GetAttribute(QStringLiteral("Flow")).compare(QLatin1String("True"), Qt::CaseInsensitive) ==
            0;
        trumpetOnReport_ = flags.GetAttribute(QStringLiteral("Trumpet"))
                               .compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
    }
    const tavra::XmlElement range = ixeIn.FindChildElement(QStringLiteral("Range"));
    if (!range.isNull()) curve_->Range().LoadXML(range);

    std::vector<bool> unavailable;
    const tavra::XmlElement gaps = ixeIn.FindChildElement(QStringLiteral("Unavailable"));
    // The limit keeps every index within the 32-bit type that lastIndex_ uses.
    if (!gaps.isNull()) unavailable = ParseUnavailable(gaps.Text(), std::numeric_limits<std::int32_t>::max());
    const auto lineOf = [](const tavra::XmlElement& e, const std::invalid_argument& error) {
        return std::invalid_argument(QStringLiteral("line %1: %2")
                                         .arg(e.SourceLine())
                                         .arg(QString::fromUtf8(error.what()))
                                         .toStdString());
    };
    // Read before the samples, which feed the curve with them as they are added.
    std::vector<float> volumes;
    const tavra::XmlElement volumesElement = ixeIn.FindChildElement(QStringLiteral("Volumes"));
    if (!volumesElement.isNull()) {
        try {
            volumes = ParseVolumes(volumesElement.TextUtf8());
        } catch (const std::invalid_argument& e) {
            throw lineOf(volumesElement, e);
        }
    }
    const tavra::XmlElement values = ixeIn.FindChildElement(QStringLiteral("Values"));
    if (!values.isNull()) {
        const QByteArray text = values.TextUtf8();
        try {
            // parseValues reads at least one piece, so empty text, which means no samples, must
            // not reach it.
            if (!text.isEmpty()) parseValues(text, unavailable, volumes);
        } catch (const std::invalid_argument& e) {
            throw lineOf(values, e);
        }
    }
    // parseValues treats volumes that run short as missing and ignores surplus ones, so a mismatch
    // shows only here. Volumes without any samples are refused as well.
    if (!volumes.empty() && volumes.size() != static_cast<std::size_t>(Count())) {
        throw lineOf(volumesElement,
                     std::invalid_argument(QStringLiteral("%1 cumulative volumes for %2 flow samples")
                                               .arg(volumes.size())
                                               .arg(Count())
                                               .toStdString()));
    }
    Trunc();

    const tavra::XmlElement settings = ixeIn.FindChildElement(QStringLiteral("GraphSettings"));
    // Without stored settings the array keeps those it has.
    if (!settings.isNull()) {
        auto loaded = std::make_shared<CGraphSettings>();
        graphSettings_ = loaded;
        loaded->Load(settings);
    }
}

void CDynamicArray::parseValues(const QByteArray& text, const std::vector<bool>& unavailable,
                                const std::vector<float>& volumes) {
    const char* p = text.constData();
    const char* const end = p + text.size();
    // Reserve the capacity that Add will grow to, so that the doubling never copies.
    const auto pieces = std::count(text.begin(), text.end(), ',') + 1;
    // For 40 pieces this goes 16, 32, 64. reserve leaves the size alone, so append still grows in
    // its own steps, but within memory already allocated.
    std::size_t capacity = samples_.size();
    while (capacity < static_cast<std::size_t>(pieces))
        capacity *= 2;
    samples_.reserve(capacity);
    bool allPlain = true;
    while (true) {
        // Find the end of the piece and whether it is a plain number in one pass.
        const char* q = p;
        bool plain = true;
        for (; q != end && *q != ','; ++q) {
            const char c = *q;
            plain =
                plain && ((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E');
        }
        // Stricter than what PieceValue accepts: an empty piece or a leading '+' also rules out
        // keeping the text, which Save would otherwise write back unchanged.
        allPlain = allPlain && plain && p != q && *p != '+';
        // The index that append is about to use, so marks and volumes stay in step with the
        // samples.
        const auto next = static_cast<std::size_t>(lastIndex_ + 1);
        const float volume = next < volumes.size() ? volumes[next] : kNoVolume;
        // The text of a marked sample is not converted at all, so the 0 that Save writes for a gap
        // does not turn into a reading.
        if (next < unavailable.size() && unavailable[next]) {
            append(std::numeric_limits<float>::quiet_NaN(), volume);
        } else {
            append(ToSingle(PieceValue(p, q, plain, lastIndex_ + 1)), volume);
        }
        // Checked after the piece is handled, so text ending in a comma has an empty last piece,
        // which is refused unless that sample is marked unavailable.
        if (q == end) break;
        p = q + 1;
    }
    // Numbers as plain as the ones this array writes: the text read is the text to save again, so
    // a document opened is not formatted anew to be saved (nor for its undo, nor for its recovery
    // copy). Anything else is formatted afresh on the first save.
    if (allPlain && Count() == pieces) {
        // The count is compared first because append can drop a sample quietly. From here on Save
        // adds only samples that come after the loaded ones.
        valuesText_ = text;
        textCount_ = Count();
    }
}

void CDynamicArray::AttachPipeline(const std::shared_ptr<IGraphPipeline>& pipeline) {
    try {
        // Held weakly: whoever attaches the pipeline has to keep it alive, and once it is gone the
        // drawing calls are skipped.
        pipeline_ = pipeline;
        if (!graphSettings_) CreateGraphSettings();
        if (!pipeline) return;
        pipeline->SetGraphSettings(graphSettings_, setRate_, dT_, Count());
        pipeline->SetLimit(flowLimit_, setRate_);
        // A single stored sample is drawn too: otherwise the next one would be drawn in its place,
        // one interval early.
        if (lastIndex_ >= 0) {
            // The last sample is left to DrawValue, which also gets the curve. With 5 samples the
            // buffer ends at index 3 and index 4 follows singly; with one sample the buffer's end
            // is -1.
            pipeline->DrawBuffer(samples_, lastIndex_ - 1);
            pipeline->DrawValue(samples_, lastIndex_, curve_.get());
            pipeline->SetOverallPctError(overallError_);
        }
    } catch (...) {
    }
}

void CDynamicArray::DetachPipeline() {
    pipeline_.reset();
}

// Feeds the stored samples to the curve again, with a new setting or, when it is null, with the
// curve's present one. Without a curve nothing is fed.
void CDynamicArray::Recalculate(const std::shared_ptr<CTrumpetCurveSetting>& setting) {
    // Hold the curve: events processed below may replace it.
    const std::shared_ptr<CTrumpetCurve> curve = curve_;
    std::int32_t s = 0;
    // Start 0 and end -1 make an empty span, so if the range cannot be worked out the loop below
    // feeds nothing.
    std::int32_t e = -1;
    // Cleared when the samples have been fed, however that ends.
    struct Recalculating {
        bool& flag;
        explicit Recalculating(bool& f) : flag(f) { flag = true; }
        ~Recalculating() { flag = false; }
        Recalculating(const Recalculating&) = delete;
        Recalculating& operator=(const Recalculating&) = delete;
    };
    auto recalculating = std::make_optional<Recalculating>(recalculating_);
    tavra::SkipOnError(kCDynamicArrayName, [&] {
        if (!curve) throw std::logic_error("no trumpet curve");
        if (setting) {
            curve->Initialize(setRate_, dT_, setting);
        } else {
            curve->Reset();
        }
    });
    tavra::SkipOnError(kCDynamicArrayName, [&] {
        if (!curve) throw std::logic_error("no trumpet curve");
        // The range becomes sample indexes, cut to what exists: with 100 samples, 10 to 150
        // becomes 10 to 99. An end not above the start means the whole test. A range that starts
        // after the last sample leaves the end below the start, and nothing is fed.
        s = curve->Range().StartDT(dT_);
        e = curve->Range().EndDT(dT_);
        if (e > s) {
            if (e > lastIndex_) e = lastIndex_;
        } else {
            s = 0;
            e = lastIndex_;
        }
    });
    tavra::SkipOnError(kCDynamicArrayName, [&] {
        if (!curve) return;
        // Events are processed only if there is an application, so this also runs in a program
        // without one.
        const bool events = QCoreApplication::instance() != nullptr;
        for (std::int32_t i = s; i <= e; ++i) {
            // Events may have emptied the array meanwhile; never read past its samples.
            if (i > lastIndex_) break;
            // The span is taken anew for each sample, because events may add samples and so move
            // the vectors. The source is asked of the held curve and not through CurveInput, which
            // looks at curve_ and could by then mean another one.
            curve->AddSample(curve->Source() == etsDeliveredVolume ? std::span<const float>(deliveredFlows_)
                                                                   : std::span<const float>(samples_),
                             i);
            // Runs at the first sample and then at every hundredth, so a long test does not block
            // the user interface.
            if (events && (i - s) % 100 == 0) QCoreApplication::processEvents();
        }
    });
    // Ended before the drawing, so that samples added from now on reach the curve through append
    // again.
    recalculating.reset();
    tavra::SkipOnError(kCDynamicArrayName, [&] {
        auto p = pipeline_.lock();
        if (p && p->ShowsTrumpetCurve()) {
            p->Clear();
            p->DrawValue(samples_, e, curve.get());
        }
    });
}

}  // namespace dravo
