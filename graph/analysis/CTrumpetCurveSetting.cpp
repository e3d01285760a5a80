/*
 * Holds what a trumpet curve is built from: a time unit, a sample source and a text of time spans,
 * which SpanList expands into one number per observation window. Parse checks a text against the
 * current unit and stores it only on success, whereas Load takes the XML text as it stands, so
 * SpanList has to cope with malformed items itself. The registry route does run Parse after
 * reading. Both stores leave out the source when it is the instantaneous flow, and both readers
 * take its absence as that.
 */
#include "CTrumpetCurveSetting.h"

#include "MGraphUtils.h"
#include "tavra/HostError.h"
#include "tavra/Platform.h"
#include "tavra/RegistryKey.h"
#include "tavra/XmlDocument.h"

#include <QStringList>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace dravo {

namespace {
const QString kCTrumpetCurveSettingName = QStringLiteral("CTrumpetCurveSetting");
// Raised (and skipped) when a stored spans text would expand beyond kMaxSpanCount windows.
constexpr std::uint32_t kErrTooManyWindows = 0x8004A6A0;

// An empty text passes, so Parse sorts that case out before the list checks run.
bool OnlyOf(const QString& text, QLatin1String allowed) {
    for (QChar c : text) {
        if (!QLatin1String(allowed).contains(c)) return false;
    }
    return true;
}

// Value of one piece of a spans text: minutes of "hh:mm", else the leading whole number.
std::int32_t PieceValue(const QString& piece, ETCTimeUnit unit) {
    // "01:30" gives 1 * 60 + 30 = 90. A text without a colon throws, which makes SpanList drop
    // that item.
    if (unit == etu_HHMM) {
        const qsizetype colon = piece.indexOf(u':');
        if (colon < 0) throw std::invalid_argument("time without ':'");
        // In 64 bits: a stored text may hold any number of hours, and the minutes must not wrap.
        const std::int64_t minutes =
            std::int64_t{RoundToInt32(tavra::LeadingNumber(piece.left(colon)))} * 60 +
            RoundToInt32(tavra::LeadingNumber(piece.mid(colon + 1)));
        if (minutes < std::numeric_limits<std::int32_t>::min() ||
            minutes > std::numeric_limits<std::int32_t>::max())
            throw std::overflow_error("time outside the 32-bit range of minutes");
        return static_cast<std::int32_t>(minutes);
    }
    return RoundToInt32(tavra::LeadingNumber(piece));
}

// A stored source this version does not know is read as the instantaneous flow.
ETCSource StoredSource(std::int32_t value) {
    return value == etsDeliveredVolume ? etsDeliveredVolume : etsInstantFlow;
}

const QString kSourceName = QStringLiteral("Source");
}  // namespace

// The lock is checked by the setters alone; Load, RegLoad, CopyFrom and Parse write the fields
// whatever its state.
void CTrumpetCurveSetting::SetName(const QString& sName) {
    if (!locked_) name_ = sName;
}

void CTrumpetCurveSetting::SetDescription(const QString& sDescription) {
    if (!locked_) description_ = sDescription;
}

// The spans text is not checked again here. Text that suited the old unit may yield nothing under
// the new one: "5" has no colon, so under etu_HHMM SpanList skips it. Set the unit before calling
// Parse.
void CTrumpetCurveSetting::SetUnit(ETCTimeUnit etu) {
    if (!locked_) unit_ = etu;
}

void CTrumpetCurveSetting::SetSource(ETCSource ets) {
    if (!locked_) source_ = StoredSource(ets);
}

QVariant CTrumpetCurveSetting::TimeSpans(ESpanFormat esf) const {
    if (esf == esfString) return spans_;
    return QVariant::fromValue(SpanList());
}

// Expands the text in its written order, without sorting or removing duplicates: "2-4,10" gives 2,
// 3, 4, 10. The numbers are in the setting's unit, minutes for etu_HHMM; CTrumpetCurve::Initialize
// converts them to seconds.
QVector<std::int32_t> CTrumpetCurveSetting::SpanList() const {
    QVector<std::int32_t> out;
    if (spans_.isEmpty()) return out;
    // A stored text is not parsed, so it may ask for more windows than the cap. The windows up to
    // the cap are kept and the rest is left off in one go, with one recorded error, rather than
    // item by item.
    bool full = false;
    for (const QString& item : spans_.split(u',')) {
        // Each item has its own error scope, so a malformed one costs only its own windows and the
        // items after it are still expanded.
        tavra::SkipOnError(kCTrumpetCurveSettingName, [&] {
            std::int32_t a = 0;
            std::int32_t b = 0;
            // What is wrong is said in words, not by a code.
            try {
                if (!item.contains(u'-')) {
                    a = b = PieceValue(item, unit_);
                } else {
                    // The dash was found, so the split gives at least two pieces and ends[1]
                    // exists.
                    const QStringList ends = item.split(u'-');
                    a = PieceValue(ends[0], unit_);
                    b = PieceValue(ends[1], unit_);
                }
            } catch (const std::overflow_error&) {
                throw std::runtime_error(
                    QStringLiteral("time spans \"%1\" hold a number out of range").arg(spans_).toStdString());
            }
            // The counter is 64 bits wide because b may be the largest 32-bit number, which a
            // 32-bit counter could never pass. A range whose end lies before its start adds
            // nothing.
            for (std::int64_t v = a; v <= b; ++v) {
                if (out.size() >= kMaxSpanCount) {
                    // Set before the raise, which leaves the lambda at once: the outer loop learns
                    // only from this flag that it must stop.
                    full = true;
                    tavra::RaiseError(
                        QStringLiteral("DravoGraph"), kErrTooManyWindows,
                        QStringLiteral("time spans \"%1\" ask for more than %2 observation windows")
                            .arg(spans_)
                            .arg(kMaxSpanCount),
                        1);
                }
                out.append(static_cast<std::int32_t>(v));
            }
        });
        if (full) break;
    }
    return out;
}

// Spaces are removed first, and the stored text is the one without them. On failure spans_ keeps
// its previous value and the status tells why. The unit decides which grammar applies.
EParseStatus CTrumpetCurveSetting::Parse(const QString& sSpans) {
    status_ = epsSuccess;
    QString text = sSpans;
    text.remove(u' ');
    if (text.isEmpty()) {
        status_ = epsNoString;
    } else if (unit_ != etu_HHMM) {
        checkNumberList(text);
    } else {
        checkTimeList(text);
    }
    if (status_ == epsSuccess) spans_ = text;
    return status_;
}

// Accepts whole numbers and rising ranges, and adds up the windows they ask for without expanding
// them: "1-5,10" counts 5 + 1 = 6. The total is a double, so huge range ends cannot overflow it.
void CTrumpetCurveSetting::checkNumberList(const QString& text) {
    if (!OnlyOf(text, QLatin1String("0123456789,-"))) {
        status_ = epsInvalidChar;
        return;
    }
    double windows = 0;
    for (const QString& item : text.split(u',')) {
        // Also refuses a range that starts at 0, such as "0-5", since the leading number of the
        // whole item is tested.
        if (tavra::LeadingNumber(item) == 0) {
            status_ = epsSyntaxError;
            return;
        }
        if (item.contains(u'-')) {
            const QStringList parts = item.split(u'-');
            if (parts.size() != 2) {
                status_ = epsSyntaxError;
            } else if (tavra::LeadingNumber(parts[1]) <= tavra::LeadingNumber(parts[0])) {
                // Equal ends are refused too: a single window is written "5", not "5-5".
                status_ = epsIllegalRange;
            }
            windows +=
                std::max(0.0, tavra::LeadingNumber(parts.value(1)) - tavra::LeadingNumber(parts[0]) + 1);
        } else {
            windows += 1;
        }
    }
    // Far more windows than anyone can read, and each costs time on every sample.
    if (status_ == epsSuccess && windows > kMaxSpanCount) status_ = epsIllegalRange;
}

// Ranges are not possible here, as the dash is not an allowed character. The loop goes on after a
// bad item, so the last error found is the one reported: "1:75" is first a syntax error for its
// single hour digit, then ends as epsInvalidTime for its 75 minutes.
void CTrumpetCurveSetting::checkTimeList(const QString& text) {
    if (!OnlyOf(text, QLatin1String("0123456789,:"))) {
        status_ = epsInvalidChar;
        return;
    }
    for (const QString& item : text.split(u',')) {
        const QStringList parts = item.split(u':');
        if (parts.size() != 2) {
            status_ = epsSyntaxError;
            continue;
        }
        if (parts[0].size() != 2 || parts[1].size() != 2) status_ = epsSyntaxError;
        const double hours = tavra::RoundHalfEven(tavra::LeadingNumber(parts[0]));
        const double minutes = tavra::RoundHalfEven(tavra::LeadingNumber(parts[1]));
        if (minutes > 59 || minutes < 0 || hours < 0) status_ = epsInvalidTime;
    }
    // Without ranges each item is one window, so the commas plus one give the count.
    if (status_ == epsSuccess && text.count(u',') + 1 > kMaxSpanCount) status_ = epsIllegalRange;
}

void CTrumpetCurveSetting::Load(const tavra::XmlElement& ixeIn) {
    if (ixeIn.isNull()) return;
    // A wrong element name is only recorded; the children are read all the same.
    tavra::SkipOnError(kCTrumpetCurveSettingName, [&] {
        if (ixeIn.Name() != QLatin1String("TCSettings"))
            tavra::RaiseError(kPlugInName, egeWrongSetting, kCTrumpetCurveSettingName, 4);
    });
    // Each child is read in its own error scope. One that is absent or fails leaves its field as
    // it was, so loading into a used setting can mix old and new values.
    const auto child = [&](const char* name, const std::function<void(const QString&)>& take) {
        tavra::SkipOnError(kCTrumpetCurveSettingName, [&] {
            const tavra::XmlElement e = ixeIn.FindChildElement(QString::fromLatin1(name));
            if (!e.isNull()) take(e.Text());
        });
    };
    child("Name", [&](const QString& t) { name_ = t; });
    child("Description", [&](const QString& t) { description_ = t; });
    // The number is not checked against the known units. With one that is neither etu_HHMM nor
    // etu_dT, PieceValue reads plain numbers and the curve takes them as minutes.
    child("Unit",
          [&](const QString& t) { unit_ = static_cast<ETCTimeUnit>(RoundToInt32(tavra::LeadingNumber(t))); });
    child("TimeSpans", [&](const QString& t) { spans_ = t; });
    // Only a source other than the instantaneous flow is written, so an element without one (also
    // one written before there was a choice) means the instantaneous flow.
    tavra::SkipOnError(kCTrumpetCurveSettingName, [&] {
        const tavra::XmlElement e = ixeIn.FindChildElement(kSourceName);
        source_ = e.isNull() ? etsInstantFlow : StoredSource(RoundToInt32(tavra::LeadingNumber(e.Text())));
    });
}

tavra::XmlElement CTrumpetCurveSetting::Save(tavra::XmlDocument& ixdOwner) const {
    tavra::XmlElement e = ixdOwner.CreateElement(QStringLiteral("TCSettings"));
    e.AddChildElement(QStringLiteral("Name"), name_);
    e.AddChildElement(QStringLiteral("Description"), description_);
    e.AddChildElement(QStringLiteral("Unit"), tavra::ValueToText(static_cast<int>(unit_)));
    e.AddChildElement(QStringLiteral("TimeSpans"), spans_);
    if (source_ != etsInstantFlow)
        e.AddChildElement(kSourceName, tavra::ValueToText(static_cast<int>(source_)));
    return e;
}

std::shared_ptr<CTrumpetCurveSetting> CTrumpetCurveSetting::Clone() const {
    auto copy = std::make_shared<CTrumpetCurveSetting>();
    copy->CopyFrom(*this);
    return copy;
}

// Leaves locked_ alone, so the target keeps its own lock state and a clone of a locked setting
// starts with that of a new object.
void CTrumpetCurveSetting::CopyFrom(const CTrumpetCurveSetting& source) {
    name_ = source.name_;
    description_ = source.description_;
    unit_ = source.unit_;
    source_ = source.source_;
    spans_ = source.spans_;
    status_ = source.status_;
    key_ = source.key_;
}

// Without a key nothing is read and the present text is checked again. If a read throws, the
// fields read before it keep their new values. The unit must be in place before Parse runs, and a
// text that Parse refuses stays in spans_ although the result is false.
bool CTrumpetCurveSetting::RegLoad(const tavra::RegistryKey* crkIn) {
    if (crkIn) {
        try {
            description_ = crkIn->ReadText(QStringLiteral("Description"));
            name_ = crkIn->ReadText(QStringLiteral("Name"));
            unit_ = static_cast<ETCTimeUnit>(crkIn->ReadValue32(QStringLiteral("TimeUnit")));
            spans_ = crkIn->ReadText(QStringLiteral("TimeSpans"));
            source_ = crkIn->ValueExists(kSourceName) ? StoredSource(crkIn->ReadValue32(kSourceName))
                                                      : etsInstantFlow;
        } catch (const std::exception&) {
            return false;
        }
    }
    return Parse(spans_) == epsSuccess;
}

void CTrumpetCurveSetting::RegSave(std::uint32_t hKey, const QString& sRegKey) const {
    tavra::RegistryKey key;
    key.CreateKey(hKey, sRegKey);
    // Raised before the first write, so a key that cannot be opened gets no values.
    if (!key.OpenKey(hKey, sRegKey)) tavra::RaiseError(kPlugInName, tavra::recNoSuchKey, sRegKey, 4);
    key.WriteText(QStringLiteral("Description"), description_);
    key.WriteText(QStringLiteral("Name"), name_);
    key.WriteValue32(QStringLiteral("TimeUnit"), unit_);
    key.WriteText(QStringLiteral("TimeSpans"), spans_);
    // As in XML, the instantaneous flow is the absence of the value.
    if (source_ != etsInstantFlow) {
        key.WriteValue32(kSourceName, source_);
    } else {
        // An earlier save may have left a value here, and RegLoad would take it for the current
        // source.
        key.DeleteValue(kSourceName);
    }
}

}  // namespace dravo
