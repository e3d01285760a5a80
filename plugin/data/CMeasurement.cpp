/*
 * Holds one measured quantity with its preset, format and status, shows it as text, tests it
 * against limits and moves it to and from XML. Display text and limit tests both start from
 * Value(), which picks the series average or the last value by key, so they rest on the same
 * number. The free functions work on whole lists: LoadResultItem fills one through
 * LoadMeasurementInto, SaveResultItem writes it back, and FinalStatus has the host judge the
 * result and marks the measurements through JudgeAndMark. The key must be set before values or
 * limits are asked for, because it selects the value, the limit and the text form.
 */
#include "CMeasurement.h"

#include "tavra/Judgement.h"

#include "MUtils.h"
#include "MXmlConstants.h"
#include "tavra/Host.h"
#include "tavra/HostError.h"
#include "tavra/ILimit.h"
#include "tavra/ILimitStandard.h"
#include "tavra/IPlugInTypes.h"
#include "tavra/Limits.h"
#include "tavra/Platform.h"
#include "tavra/StoredTime.h"
#include "tavra/XmlValue.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace dravo {

namespace {
const QString kCMeasurementName = QStringLiteral("CMeasurement");

bool IsEmpty(const QVariant& value) {
    return !value.isValid() || value.isNull();
}

// A stored number of a measurement. Anything that would read as another number (a word, an
// infinity, a value beyond single precision, a time beyond 32-bit seconds) refuses the file: one
// save and load must never change what was measured.
double StoredNumber(const tavra::XmlElement& child, const QString& key, bool seconds) {
    const QString text = child.Text().trimmed();
    const auto refuse = [&](const QString& why) {
        throw std::runtime_error(QStringLiteral("line %1: measurement %2: <%3>%4 %5")
                                     .arg(child.SourceLine())
                                     .arg(key, child.Name(), text, why)
                                     .toStdString());
    };
    bool ok = false;
    // The C locale keeps "1.5" the same number on a system whose own locale writes a decimal
    // comma.
    double value = QLocale::c().toDouble(text, &ok);
    // "1e400" is a number, just not one we can hold.
    if (!ok && !std::isfinite(tavra::LeadingNumber(text))) refuse(QStringLiteral("is out of range"));
    if (!ok) refuse(QStringLiteral("is not a number"));
    // The float bound matters because readers take the value with toFloat: "1e39" is a valid
    // double, yet it lies above the largest float, about 3.4e38, and is refused here.
    if (!std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max())
        refuse(QStringLiteral("is out of range"));
    // The magnitude of the rounded value is tested, so 2147483647 is accepted and 2147483648 is
    // refused, with either sign.
    if (seconds && std::fabs(tavra::RoundHalfEven(value)) > std::numeric_limits<int>::max())
        refuse(QStringLiteral("is out of range for a time in seconds"));
    return value;
}

// The same four keys as COcclResult::Keys(). A key added only there would still report its last
// value instead of its average.
bool IsSeriesKey(const QString& key) {
    return key == QLatin1String("ALTI") || key == QLatin1String("ALPR") || key == QLatin1String("BOLU") ||
           key == QLatin1String("STPR");
}
}  // namespace

// Sets only what identifies the quantity. Values, preset, format and status stay as they were, so
// calling this on a used object does not clear it.
void CMeasurement::Initialize(const QString& key, const QString& descriptionRef, const QString& unit,
                              int valueType) {
    key_ = key;
    descriptionRef_ = descriptionRef;
    unit_ = unit;
    valueType_ = valueType;
}

// The text is looked up on each call, and Save writes the reference, not the text.
QString CMeasurement::Description() const {
    return tavra::GetText(QLatin1String(MUtils::kPlugInName), descriptionRef_);
}

// Limit searches compare a limit's key with this result, not with key_, so a new shared limit has
// to be mapped here.
QString CMeasurement::LimitKey() const {
    // One instant-flow limit covers both the smallest and the largest instant flow.
    if (key_ == QLatin1String("MIFR") || key_ == QLatin1String("MAFR")) return QStringLiteral("INFR");
    return key_;
}

bool CMeasurement::isTime() const {
    return key_ == QLatin1String("ALTI") || valueType_ == 4;
}

// There is no fallback: a series key without an average gives an empty value even when a last
// value is set.
QVariant CMeasurement::Value() const {
    return IsSeriesKey(key_) ? averageValue_ : value_;
}

QVariant CMeasurement::PresetValue() const {
    return hasPreset_ ? QVariant(presetValue_) : QVariant();
}

// Reads the last value, not the average, for series keys too. Nothing measured gives 0.
float CMeasurement::ValueAsSingle() const {
    return IsEmpty(value_) ? 0.0f : value_.toFloat();
}

float CMeasurement::ErrorPercent() const {
    // A preset of 0 has no percentage deviation; report none rather than an infinity.
    if (!hasPreset_ || presetValue_ == 0.0f) return 0.0f;
    // Nothing measured counts as 0, which comes out as -100 percent against any non-zero preset.
    const double value = IsEmpty(value_) ? 0.0 : value_.toDouble();
    const double preset = presetValue_;
    // Rounding the ratio to four decimals leaves two in the percentage: 103.333 against a preset
    // of 100 gives 0.0333 and so 3.33.
    return static_cast<float>(tavra::Round4((value - preset) / preset) * 100.0);
}

QString CMeasurement::FormatValue(const QVariant& value) const {
    if (IsEmpty(value)) return {};
    const float x = value.toFloat();
    if (key_ == QLatin1String("ALTI")) {
        // A time built in memory may be beyond what a stored one can hold; it still prints.
        if (!std::isfinite(x)) return {};
        // The finite test has to come first: a NaN compares false with everything and would pass
        // this check on its way to WholeNumber.
        if (std::fabs(tavra::RoundHalfEven(static_cast<double>(x))) > std::numeric_limits<int>::max())
            return tavra::LimitTimeText(x);
        return MUtils::FormatSeconds(MUtils::WholeNumber(static_cast<double>(x)));
    }
    // The decimal the stored number stands for, not its binary widening.
    return tavra::FormatPattern(tavra::DecimalOf(x), valueFormat_);
}

QVariant CMeasurement::GetResultValue(std::uint8_t flags) {
    const QVariant value = Value();
    // As a number, nothing measured cannot be told from a measured zero; callers that need the
    // difference ask for text or use Value(). The unit flag has no effect without the text flag.
    if (!(flags & tavra::mvfText)) return IsEmpty(value) ? 0.0f : value.toFloat();
    // Nothing measured shows as nothing, not as a zero.
    if (IsEmpty(value)) return QString();
    QString text = FormatValue(value);
    // With an empty unit this leaves a trailing space, which FigureText trims.
    if (flags & tavra::mvfUnit) text += QLatin1Char(' ') + unit_;
    return text;
}

// Splits the shared "INFR" limit for findLimitValue: with bounds 10 and 200, "MAFR" finds only the
// upper 200 and "MIFR" only the lower 10.
bool CMeasurement::SupportsLimit(int kind) {
    if (key_ == QLatin1String("MAFR")) return kind == tavra::lkUpper;
    if (key_ == QLatin1String("MIFR")) return kind == tavra::lkLower;
    return true;
}

// A relative limit is worked out around the preset, or around 0 when there is none; another limit
// gives its fixed value. A null limit gives 0.
float CMeasurement::CalculateLimitValue(const std::shared_ptr<tavra::ILimit>& limit, int kind) {
    if (!limit) return 0.0f;
    if (const auto* relative = dynamic_cast<const tavra::IRelativeLimit*>(limit.get())) {
        return relative->RelativeValue(kind, hasPreset_ ? presetValue_ : 0.0f);
    }
    return limit->Value(kind);
}

// A standard may hold several limits with the same key, so the whole list is scanned and the
// tightest bound kept: uppers 120 and 110 give 110, lowers 80 and 90 give 90. `*value` is written
// only when the result is true.
bool CMeasurement::findLimitValue(int kind, const std::shared_ptr<tavra::ILimitStandard>& standard,
                                  bool relative, float* value) {
    if (!standard) return false;
    bool found = false;
    const QString limitKey = LimitKey();
    const int n = standard->LimitCount();
    // Limits are numbered from 1, so the last index is n itself.
    for (int i = 1; i <= n; ++i) {
        const std::shared_ptr<tavra::ILimit> limit = standard->Limit(i);
        if (!limit || limit->Key() != limitKey) continue;
        if (!limit->Enabled(kind) || !SupportsLimit(kind)) continue;
        const float v = relative ? CalculateLimitValue(limit, kind) : limit->Value(kind);
        // The first match is taken without comparing, because `*value` still holds the caller's
        // start value: GetLimitValue passes 0, and min(0, 110) would turn an upper limit of 110
        // into 0.
        if (!found) {
            *value = v;
            found = true;
        } else if (kind == tavra::lkUpper) {
            *value = std::min(*value, v);  // the tighter of two upper limits
        } else {
            *value = std::max(*value, v);
        }
    }
    return found;
}

QVariant CMeasurement::GetLimitValue(const std::shared_ptr<tavra::ILimitStandard>& standard, int kind,
                                     std::uint8_t flags) {
    float value = 0;
    // An invalid variant means no such limit applies, which keeps it apart from a limit of 0.
    if (!findLimitValue(kind, standard, (flags & tavra::mvfRelative) != 0, &value)) return {};
    if (!(flags & tavra::mvfText)) return value;
    QString text = FormatValue(value);
    // A limit not computed around the preset may be a percentage: no unit then.
    if ((flags & tavra::mvfUnit) && (flags & tavra::mvfRelative)) text += QLatin1Char(' ') + unit_;
    return text;
}

// Returns 2 when an enabled bound is exceeded and 0 otherwise, also when neither bound is enabled.
// `limit` must not be null; ValidateLimits filters those out before calling.
std::int16_t CMeasurement::evaluateLimit(const std::shared_ptr<tavra::ILimit>& limit) const {
    const QVariant v = Value();
    const float x = IsEmpty(v) ? 0.0f : v.toFloat();
    float upper = 0;
    float lower = 0;
    if (const auto* relative = dynamic_cast<const tavra::IRelativeLimit*>(limit.get())) {
        const float nominal = hasPreset_ ? presetValue_ : 0.0f;
        upper = relative->RelativeValue(tavra::lkUpper, nominal);
        lower = relative->RelativeValue(tavra::lkLower, nominal);
    } else {
        upper = limit->Value(tavra::lkUpper);
        lower = limit->Value(tavra::lkLower);
    }
    // At the value's precision, against the bound computed from decimals: a value on a bound passes.
    const int shown = isTime() ? 0 : tavra::FormatDecimals(valueFormat_);
    if (limit->Enabled(tavra::lkUpper) && tavra::Beyond(x, tavra::DecimalOf(upper), tavra::lkUpper, shown))
        return 2;
    if (limit->Enabled(tavra::lkLower) && tavra::Beyond(x, tavra::DecimalOf(lower), tavra::lkLower, shown))
        return 2;
    return 0;
}

// Only returns the outcome; status_ is left alone and is set by JudgeAndMark. A 0 covers both
// "within the limits" and "no limit with this key".
std::int16_t CMeasurement::ValidateLimits(const std::shared_ptr<tavra::ILimitStandard>& standard) {
    std::int16_t status = 0;
    if (!standard) return status;
    const QString limitKey = LimitKey();
    const int n = standard->LimitCount();
    for (int i = 1; i <= n; ++i) {
        const std::shared_ptr<tavra::ILimit> limit = standard->Limit(i);
        if (!limit || limit->Key() != limitKey) continue;
        status = evaluateLimit(limit);
        // Without the stop, a later limit that holds would overwrite the 2 of an earlier one that
        // failed.
        if (status == 2) break;
    }
    return status;
}

// Children are matched by name, and a field whose element is absent keeps its earlier value. Load
// into a new object, as LoadMeasurementInto does, to avoid mixing two measurements.
void CMeasurement::Load(const tavra::XmlElement& element, const std::shared_ptr<tavra::HostLog>&) {
    namespace X = MXmlConstants;
    try {
        key_ = element.isNull() ? QString() : element.GetAttribute(QLatin1String(X::kKey));
        // A null element, another element name and a missing key all raise the same code, so a
        // caller has one case to handle.
        if (element.isNull() || element.Name() != QLatin1String(X::kMeasurement) || key_.isEmpty()) {
            tavra::RaiseError(QLatin1String(MUtils::kPlugInName), MUtils::edeMeasurementWrong,
                              kCMeasurementName, 8);
        }
        for (const tavra::XmlElement& child : element.ChildElements()) {
            const QString name = child.Name();
            if (name == QLatin1String(X::kDescription)) {
                descriptionRef_ = child.Text();
            } else if (name == QLatin1String(X::kValue)) {
                tavra::ReadValue(child, value_, valueType_);
                // The text is read again by the strict StoredNumber. isTime() depends on
                // valueType_, so ReadValue has to run first; Save likewise writes the value ahead
                // of the maximum and the average.
                if (!IsEmpty(value_)) value_ = StoredNumber(child, key_, isTime());
            } else if (name == QLatin1String(X::kMaxValue)) {
                // Only a truly empty element counts as no value. One that holds just blanks
                // reaches StoredNumber and is refused.
                if (!child.Text().isEmpty()) maxValue_ = StoredNumber(child, key_, isTime());
            } else if (name == QLatin1String(X::kAverageValue)) {
                if (!child.Text().isEmpty()) averageValue_ = StoredNumber(child, key_, isTime());
            } else if (name == QLatin1String(X::kValueFormat)) {
                valueFormat_ = child.Text();
            } else if (name == QLatin1String(X::kUnit)) {
                unit_ = child.Text();
            } else if (name == QLatin1String(X::kStatus)) {
                tavra::ReadStatus(child, status_, statusText_);
            } else if (name == QLatin1String(X::kPresetValue)) {
                hasPreset_ = true;
                // The preset is not held to the range for seconds, even for a time. StoredNumber
                // has already bounded it, so the cast to float cannot overflow.
                presetValue_ = static_cast<float>(StoredNumber(child, key_, false));
            }
        }
    } catch (const tavra::HostError& e) {
        // This code is kept apart from the other errors because LoadMeasurementInto tests for it
        // to skip a measurement.
        if (e.code() == MUtils::edeMeasurementWrong) tavra::RaiseError({}, 0, {}, 1);
        tavra::ReportError(e, kCMeasurementName);
    } catch (const std::exception& e) {
        tavra::ReportError(e, kCMeasurementName);
    }
}

tavra::XmlElement CMeasurement::Save(tavra::XmlDocument& document) {
    namespace X = MXmlConstants;
    try {
        tavra::XmlElement root;
        // Errors from creating the element are ignored so that every such failure shows up as a
        // null root and gets the one code raised below.
        tavra::IgnoreErrors([&] { root = document.CreateElement(QLatin1String(X::kMeasurement)); });
        if (root.isNull()) {
            tavra::RaiseError(QLatin1String(MUtils::kPlugInName), MUtils::edeMeasurementSaveFailed,
                              kCMeasurementName, 4);
        }
        root.SetAttribute(QLatin1String(X::kKey), key_);
        root.AddChildElement(QLatin1String(X::kDescription), descriptionRef_);
        // Asks for the flag and not for a non-zero number, so a preset of 0 survives a save and
        // load.
        if (hasPreset_)
            root.AddChildElement(QLatin1String(X::kPresetValue), tavra::ValueToText(presetValue_));
        const tavra::XmlElement value = tavra::WriteValue(document, value_, valueType_);
        if (!value.isNull()) root.AppendChild(value);
        if (!IsEmpty(maxValue_))
            root.AddChildElement(QLatin1String(X::kMaxValue), MUtils::NumberText(maxValue_));
        if (!IsEmpty(averageValue_)) {
            root.AddChildElement(QLatin1String(X::kAverageValue), MUtils::NumberText(averageValue_));
        }
        if (!valueFormat_.isEmpty()) root.AddChildElement(QLatin1String(X::kValueFormat), valueFormat_);
        if (!unit_.isEmpty()) root.AddChildElement(QLatin1String(X::kUnit), unit_);
        const tavra::XmlElement status = tavra::WriteStatus(document, status_, statusText_);
        if (!status.isNull()) root.AppendChild(status);
        return root.HasChildElements() ? root : tavra::XmlElement();
    } catch (const tavra::HostError& e) {
        // The result that saves this measurement fails as a whole.
        if (e.code() == MUtils::edeMeasurementSaveFailed) {
            tavra::RaiseError(QLatin1String(MUtils::kPlugInName), MUtils::edeResultSaveFailed,
                              kCMeasurementName, 4);
        }
        tavra::ReportError(e, kCMeasurementName);
    } catch (const std::exception& e) {
        tavra::ReportError(e, kCMeasurementName);
    }
    // A null element tells the callers to append nothing; SaveResultItem and COcclResult::Save
    // both test for it.
    return {};
}

// Returns the list's own object, not a copy, so changes made through it show in the list. Null
// entries are passed over.
std::shared_ptr<CMeasurement> FindMeasurement(const MeasurementList& list, const QString& key) {
    for (const std::shared_ptr<CMeasurement>& m : list) {
        if (m && m->Key() == key) return m;
    }
    return nullptr;
}

std::shared_ptr<CMeasurement> MeasurementAt(const MeasurementList& list, const QVariant& keyOrPosition) {
    // Text is taken as a key even when it looks like a number: "2" searches for a key "2", while
    // the number 2 gives the second entry.
    if (keyOrPosition.typeId() == QMetaType::QString) return FindMeasurement(list, keyOrPosition.toString());
    bool ok = false;
    const int position = keyOrPosition.toInt(&ok);
    if (!ok || position < 1 || position > list.size()) return nullptr;
    return list.at(position - 1);
}

tavra::Judgement JudgeAndMark(const tavra::IResultData& result, const MeasurementList& list,
                              const std::shared_ptr<tavra::ILimitStandard>& standard) {
    tavra::Judgement judged = tavra::Judge(&result, standard);
    for (const std::shared_ptr<CMeasurement>& m : list) {
        if (!m) continue;
        int status = 0;
        for (const tavra::JudgedRow& row : judged.rows) {
            if (row.key != m->Key()) continue;
            // A failure wins in whatever order the rows come: passed then failed goes from 1 to 2,
            // and failed then passed stays 2 because a pass counts only while the status is 0.
            if (row.outcome == tavra::JudgedRow::Failed) status = 2;
            if (row.outcome == tavra::JudgedRow::Passed && status == 0) status = 1;
        }
        // Set even when no row matched, so a mark from an earlier judgement falls back to 0.
        m->SetStatus(status);
    }
    return judged;
}

std::shared_ptr<CMeasurement> LoadMeasurementInto(MeasurementList& list, const tavra::XmlElement& element,
                                                  const std::shared_ptr<tavra::HostLog>& log,
                                                  const QString& className) {
    const auto skip = [&](const std::exception& error, const QString& text) {
        tavra::ReportError(error, className);
        if (log) log->Add(tavra::HostLog::Warning, text);
        return nullptr;
    };
    auto m = std::make_shared<CMeasurement>();
    try {
        m->Load(element, log);
    } catch (const tavra::HostError& e) {
        // Other host errors are not a matter of one skipped measurement and go on to the caller.
        if (e.code() != MUtils::edeMeasurementWrong) throw;
        return skip(e, QStringLiteral("%1: a measurement without a key was skipped").arg(className));
    }
    // The key is known only after loading, so the check comes here. The first measurement of a key
    // stays and the later one is dropped before it reaches the list.
    if (FindMeasurement(list, m->Key())) {
        const QString text =
            QStringLiteral("%1: a second measurement %2 was skipped").arg(className, m->Key());
        return skip(std::runtime_error(text.toStdString()), text);
    }
    list.append(m);
    return m;
}

int FinalStatus(tavra::ITestElement* element, const tavra::IResultData& result, const MeasurementList& list,
                const std::shared_ptr<tavra::ILimitStandard>& standard, bool aborted, int status,
                tavra::Judgement* judged) {
    if (!element) return status;
    // An aborted test is not judged: the measurements keep their marks and `judged` is not
    // written. Without an element even an abort leaves the status unchanged.
    if (aborted) return 3;
    const tavra::Judgement j = JudgeAndMark(result, list, standard);
    if (judged) *judged = j;
    return j.verdict == tavra::Verdict::Aborted ? 0 : tavra::StatusOf(j.verdict);
}

QString PerformedNow() {
    return tavra::StoredTimeNow();
}

QString FigureText(const tavra::IResultData& result, const QString& key) {
    const auto m = std::dynamic_pointer_cast<tavra::IMeasurement2>(result.Measurement(key));
    // A missing measurement and one with no value both end as empty text and so as "-"; a measured
    // zero still prints as a number.
    const QString v = m ? m->GetResultValue(tavra::mvfText | tavra::mvfUnit).toString().trimmed() : QString();
    return v.isEmpty() ? QStringLiteral("-") : v;
}

// `fields` is const but its members are references, so the caller's own variables are written.
// Both callbacks may be empty.
void LoadResultItem(const tavra::XmlElement& element, const std::shared_ptr<tavra::HostLog>& log,
                    const QString& className, const ResultItemFields& fields,
                    const std::function<void(const std::shared_ptr<CMeasurement>&)>& onMeasurement,
                    const std::function<void(const tavra::XmlElement&)>& onOther) {
    namespace X = MXmlConstants;
    // Checked before Guard is entered, so the wrong-element error goes straight to the caller.
    if (element.isNull() || element.Name() != QLatin1String(X::kResultItem)) {
        tavra::RaiseError(QLatin1String(MUtils::kPlugInName), MUtils::edeResultWrongElement, className, 8);
    }
    MUtils::Guard(className, {}, [&] {
        const QString mti = element.GetAttribute(QLatin1String(X::kMTI));
        // A missing number leaves the caller's value as it was, while the text attributes below
        // become empty when they are missing.
        if (!mti.isEmpty()) fields.mtiid = MUtils::WholeNumber(mti);
        fields.standard = element.GetAttribute(QLatin1String(X::kStandard));
        fields.started = element.GetAttribute(QLatin1String(X::kStarted));
        fields.ended = element.GetAttribute(QLatin1String(X::kEnded));
        fields.performer = element.GetAttribute(QLatin1String(X::kPerformer));
        // A date that does not read counts as not recorded: never printed as a calibration.
        fields.testedOn = {
            element.GetAttribute(QLatin1String(X::kChannel)).trimmed(),
            QDate::fromString(element.GetAttribute(QLatin1String(X::kCalibrated)), Qt::ISODate),
            QDate::fromString(element.GetAttribute(QLatin1String(X::kCalibrationDue)), Qt::ISODate)};
        // Without this, a second load into the same fields would find its keys already in the list
        // and skip them as duplicates.
        fields.measurements.clear();
        for (const tavra::XmlElement& child : element.ChildElements()) {
            const QString name = child.Name();
            if (name == QLatin1String(X::kStatus)) {
                QString text;  // the status text is not kept
                tavra::ReadStatus(child, fields.status, text);
            } else if (name == QLatin1String(X::kComment)) {
                fields.comment = child.Text();
            } else if (name == QLatin1String(X::kMeasurement)) {
                const auto m = LoadMeasurementInto(fields.measurements, child, log, className);
                if (m && onMeasurement) onMeasurement(m);
            } else if (onOther) {
                onOther(child);
            }
        }
    });
}

tavra::XmlElement SaveResultItem(tavra::XmlDocument& document, const QString& className,
                                 const ResultItemFields& fields,
                                 const std::function<QList<tavra::XmlElement>()>& tail) {
    namespace X = MXmlConstants;
    tavra::XmlElement saved;
    MUtils::Guard(className, {MUtils::edeResultSaveFailed}, [&] {
        tavra::XmlElement root =
            MUtils::NewRoot(document, X::kResultItem, MUtils::edeResultSaveFailed, className);
        if (fields.mtiid != 0) root.SetAttribute(QLatin1String(X::kMTI), tavra::ValueToText(fields.mtiid));
        if (!fields.standard.isEmpty()) root.SetAttribute(QLatin1String(X::kStandard), fields.standard);
        if (!fields.started.isEmpty()) root.SetAttribute(QLatin1String(X::kStarted), fields.started);
        if (!fields.ended.isEmpty()) root.SetAttribute(QLatin1String(X::kEnded), fields.ended);
        if (!fields.performer.isEmpty()) root.SetAttribute(QLatin1String(X::kPerformer), fields.performer);
        const tavra::TestedOn& on = fields.testedOn;
        if (!on.channel.isEmpty()) root.SetAttribute(QLatin1String(X::kChannel), on.channel);
        // The two dates are written as a pair or not at all, so a single valid date is not stored.
        if (on.calibrated.isValid() && on.due.isValid()) {
            root.SetAttribute(QLatin1String(X::kCalibrated), on.calibrated.toString(Qt::ISODate));
            root.SetAttribute(QLatin1String(X::kCalibrationDue), on.due.toString(Qt::ISODate));
        }
        const tavra::XmlElement status = tavra::WriteStatus(document, fields.status, QString());
        if (!status.isNull()) root.AppendChild(status);
        if (!fields.comment.isEmpty()) root.AddChildElement(QLatin1String(X::kComment), fields.comment);
        for (const std::shared_ptr<CMeasurement>& m : fields.measurements) {
            const tavra::XmlElement e = m->Save(document);
            if (!e.isNull()) root.AppendChild(e);
        }
        if (tail) {
            for (const tavra::XmlElement& e : tail())
                if (!e.isNull()) root.AppendChild(e);
        }
        // Attributes alone do not count: a result with no child elements comes back null. `saved`
        // is set last, so a failure on the way leaves it null too.
        saved = root.HasChildElements() ? root : tavra::XmlElement();
    });
    return saved;
}

}  // namespace dravo
