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
#include "tavra/Platform.h"
#include "tavra/XmlDocument.h"

#include <QCoreApplication>
#include <QVector>

#include <algorithm>
#include <charconv>
#include <optional>

namespace dravo {

namespace {
const QString kClass = QStringLiteral("CDynamicArray");
constexpr std::int32_t kInitialCapacity = 16;

// One piece of a "Values" text. Plain numbers, as ValueToText writes them, are read directly;
// anything else goes through the host's leading-number reader, whose rules decide.
double PieceValue(const char* begin, const char* end, bool plain) {
    if (plain && begin != end && *begin != '+') {
        double value = 0;
        const auto [ptr, ec] = std::from_chars(begin, end, value, std::chars_format::general);
        if (ec == std::errc() && ptr == end) return value;
    }
    return tavra::LeadingNumber(QString::fromUtf8(begin, end - begin));
}
}  // namespace

CDynamicArray::CDynamicArray() {
    reset();
}
CDynamicArray::~CDynamicArray() = default;

void CDynamicArray::reset() {
    samples_ = std::vector<float>(kInitialCapacity);
    lastIndex_ = -1;
    flowOnReport_ = true;
    trumpetOnReport_ = true;
}

QVariant CDynamicArray::Elements() const {
    return QVariant::fromValue(QVector<float>(samples_.begin(), samples_.begin() + Count()));
}

void CDynamicArray::Initialize(float rSetRate, std::int16_t idT, std::int32_t iDuration,
                               std::shared_ptr<CTrumpetCurveSetting> ctsCurveSetting) {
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
    try {
        ++lastIndex_;
        if (lastIndex_ >= Capacity()) samples_.resize(2 * samples_.size());
        samples_[static_cast<std::size_t>(lastIndex_)] = rVal;
        if (!recalculating_ && curve_) curve_->AddSample(samples_, lastIndex_);
        if (auto p = pipeline_.lock()) p->DrawValue(samples_, lastIndex_, curve_.get());
    } catch (...) {
        // Ends quietly, keeping what was done.
        if (lastIndex_ >= Capacity()) lastIndex_ = Capacity() - 1;
    }
}

void CDynamicArray::UpdateOverallError(float rMeanFlow) {
    if (setRate_ == 0) return;  // ends quietly: no error, no notification
    try {
        const double r = setRate_;
        overallError_ = static_cast<float>(100 * tavra::Round4((rMeanFlow - r) / r));
        if (auto p = pipeline_.lock()) p->SetOverallPctError(overallError_);
    } catch (...) {
    }
}

void CDynamicArray::UpdatePeakLimits(const std::shared_ptr<tavra::ILimitStandard>& istSelected) {
    try {
        flowLimit_.reset();
        if (istSelected) {
            const int n = istSelected->LimitCount();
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
    if (Count() < 1) return;  // an empty array keeps its capacity
    try {
        samples_.resize(static_cast<std::size_t>(Count()));
        samples_.shrink_to_fit();
    } catch (...) {
    }
}

void CDynamicArray::CreateGraphSettings() {
    graphSettings_ = std::make_shared<CGraphSettings>();
}

void CDynamicArray::PrintReport(tavra::IReport* report, tavra::TestSetup*) {
    if (!report) return;
    tavra::SkipOnError(kClass, [&] {
        if (flowOnReport_) CPrintFlow().Print(*this, flowLimit_, report);
    });
    tavra::SkipOnError(kClass, [&] {
        if (trumpetOnReport_) CPrintTrumpet().Print(*this, report);
    });
}

tavra::XmlElement CDynamicArray::Save(tavra::XmlDocument& ixdOwner) const {
    if (Count() < 1) return {};
    tavra::XmlElement root;
    try {
        root = ixdOwner.CreateElement(QStringLiteral("WaveformData"));
    } catch (const tavra::HostError&) {
    }
    if (root.isNull()) tavra::RaiseError(kPlugInName, egeSaveFailed, kClass, 4);

    tavra::XmlElement flags = ixdOwner.CreateElement(QStringLiteral("IncludeInReport"));
    flags.SetAttribute(QStringLiteral("Flow"), tavra::ValueToText(flowOnReport_));
    flags.SetAttribute(QStringLiteral("Trumpet"), tavra::ValueToText(trumpetOnReport_));
    root.AppendChild(flags);

    if (curve_) {
        tavra::XmlElement range = curve_->Range().SaveXML(ixdOwner);
        if (!range.isNull()) root.AppendChild(range);
    }

    QByteArray values;
    values.reserve(static_cast<qsizetype>(Count()) * 12);
    for (std::int32_t i = 0; i <= lastIndex_; ++i) {
        if (i > 0) values += ',';
        tavra::AppendValueText(values, samples_[static_cast<std::size_t>(i)]);
    }
    root.AddChildElement(QStringLiteral("Values")).SetTextUtf8(values);

    if (graphSettings_) {
        tavra::XmlElement settings = graphSettings_->Save(ixdOwner);
        if (!settings.isNull()) root.AppendChild(settings);
    }
    return root;
}

void CDynamicArray::Load(const tavra::XmlElement& ixeIn) {
    if (ixeIn.Name() != QLatin1String("WaveformData"))
        tavra::RaiseError(kPlugInName, egeWrongElement, kClass, 4);
    reset();
    // An array loaded before any Initialize gets an empty curve to hold the stored range.
    if (!curve_) curve_ = std::make_shared<CTrumpetCurve>();
    curve_->Reset();

    const tavra::XmlElement flags = ixeIn.FindChildElement(QStringLiteral("IncludeInReport"));
    if (!flags.isNull()) {
        flowOnReport_ =
            flags.GetAttribute(QStringLiteral("Flow")).compare(QLatin1String("True"), Qt::CaseInsensitive) ==
            0;
        trumpetOnReport_ = flags.GetAttribute(QStringLiteral("Trumpet"))
                               .compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
    }
    const tavra::XmlElement range = ixeIn.FindChildElement(QStringLiteral("Range"));
    if (!range.isNull()) curve_->Range().LoadXML(range);

    const tavra::XmlElement values = ixeIn.FindChildElement(QStringLiteral("Values"));
    if (!values.isNull()) {
        const QByteArray text = values.TextUtf8();
        if (!text.isEmpty()) parseValues(text);
    }
    Trunc();

    const tavra::XmlElement settings = ixeIn.FindChildElement(QStringLiteral("GraphSettings"));
    if (!settings.isNull()) {
        auto loaded = std::make_shared<CGraphSettings>();
        graphSettings_ = loaded;
        loaded->Load(settings);
    }
}

void CDynamicArray::parseValues(const QByteArray& text) {
    const char* p = text.constData();
    const char* const end = p + text.size();
    // Reserve the capacity that Add will grow to, so that the doubling never copies.
    const auto pieces = std::count(text.begin(), text.end(), ',') + 1;
    std::size_t capacity = samples_.size();
    while (capacity < static_cast<std::size_t>(pieces))
        capacity *= 2;
    samples_.reserve(capacity);
    while (true) {
        // Find the end of the piece and whether it is a plain number in one pass.
        const char* q = p;
        bool plain = true;
        for (; q != end && *q != ','; ++q) {
            const char c = *q;
            plain =
                plain && ((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E');
        }
        Add(ToSingle(PieceValue(p, q, plain)));
        if (q == end) break;
        p = q + 1;
    }
}

void CDynamicArray::AttachPipeline(const std::shared_ptr<IGraphPipeline>& pipeline) {
    try {
        pipeline_ = pipeline;
        if (!graphSettings_) CreateGraphSettings();
        if (!pipeline) return;
        pipeline->SetGraphSettings(graphSettings_, setRate_, dT_, Count());
        pipeline->SetLimit(flowLimit_, setRate_);
        // A single stored sample is drawn too: otherwise the next one would be drawn in its place,
        // one interval early.
        if (lastIndex_ >= 0) {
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

void CDynamicArray::Recalculate(const std::shared_ptr<CTrumpetCurveSetting>& setting) {
    // Hold the curve: events processed below may replace it.
    const std::shared_ptr<CTrumpetCurve> curve = curve_;
    std::int32_t s = 0;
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
    tavra::SkipOnError(kClass, [&] {
        if (!curve) throw std::logic_error("no trumpet curve");
        if (setting) {
            curve->Initialize(setRate_, dT_, setting);
        } else {
            curve->Reset();
        }
    });
    tavra::SkipOnError(kClass, [&] {
        if (!curve) throw std::logic_error("no trumpet curve");
        s = curve->Range().StartDT(dT_);
        e = curve->Range().EndDT(dT_);
        if (e > s) {
            if (e > lastIndex_) e = lastIndex_;
        } else {
            s = 0;
            e = lastIndex_;
        }
    });
    tavra::SkipOnError(kClass, [&] {
        if (!curve) return;
        const bool events = QCoreApplication::instance() != nullptr;
        for (std::int32_t i = s; i <= e; ++i) {
            // Events may have emptied the array meanwhile; never read past its samples.
            if (i > lastIndex_) break;
            curve->AddSample(samples_, i);
            if (events && (i - s) % 100 == 0) QCoreApplication::processEvents();
        }
    });
    recalculating.reset();
    tavra::SkipOnError(kClass, [&] {
        auto p = pipeline_.lock();
        if (p && p->ShowsTrumpetCurve()) {
            p->Clear();
            p->DrawValue(samples_, e, curve.get());
        }
    });
}

}  // namespace dravo
