/*
 * Holds limit standards and the arithmetic that compares a value with a bound. LimitStandards
 * keeps a list of standards and each standard a list of limits; both are numbered from 1 and take
 * in no null pointers, which the loops here rely on. Load and Save carry them from and to XML, and
 * Print writes one standard as a report table, with its rows taken from Judge once there is a
 * result. The free functions bring value and bound to the same number of decimals before they are
 * compared.
 */
#include "tavra/Limits.h"
#include "core/HostText.h"

#include "tavra/HostError.h"
#include "tavra/IMeasurement.h"
#include "tavra/IPlugInTypes.h"
#include "tavra/IReport.h"
#include "tavra/Judgement.h"
#include "tavra/Platform.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace tavra {

namespace {

bool ValidKind(int kind) {
    return kind == lkUpper || kind == lkLower;
}

// A stored limit value, or why it cannot be one. A bound that cannot be held as it was stored must
// not silently move the limit.
std::optional<QString> ReadLimitValue(const QString& text, bool seconds, float& value) {
    // Returns nullopt on success, and value is written only then; otherwise the returned words
    // complete the error message in Load.
    bool ok = false;
    const double v = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok && !std::isfinite(LeadingNumber(text))) return QStringLiteral("is out of range");
    if (!ok) return QStringLiteral("is not a number");
    // Has to come before the cast below, because value cannot hold a double beyond the float
    // range.
    if (!std::isfinite(v) || std::fabs(v) > 3.4028234663852886e38) return QStringLiteral("is out of range");
    // A time is tested as rounded whole seconds, the form in which LimitTimeText prints it.
    if (seconds && std::fabs(RoundHalfEven(v)) > 2147483647.0)
        return QStringLiteral("is out of range for a time in seconds");
    value = static_cast<float>(v);
    return std::nullopt;
}

// The formulas a limit may be computed with; an empty one stands for the value itself.
bool KnownFormula(const QString& formula) {
    // The match is exact, so "X + Y" with spaces is refused. A formula added here also needs a
    // branch in Limit::RelativeValue, which treats one it does not know as the value itself.
    return formula.isEmpty() || formula == QLatin1String("Y") || formula == QLatin1String("X+Y") ||
           formula == QLatin1String("X+(X*Y%)");
}
}  // namespace

QString LimitTimeText(double seconds) {
    // Rounds to whole seconds first, so that 3725.4 gives 01:02:05. The sign is written only if
    // something is left after rounding: -0.4 prints as 00:00:00. Hours are not wrapped at a day,
    // so 360000 gives 100:00:00.
    const qint64 total = static_cast<qint64>(RoundHalfEven(std::fabs(seconds)));
    return QStringLiteral("%1%2:%3:%4")
        .arg(seconds < 0 && total > 0 ? QStringLiteral("-") : QString())
        .arg(total / 3600, 2, 10, QLatin1Char('0'))
        .arg(total / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(total % 60, 2, 10, QLatin1Char('0'));
}

// Accepts exactly three fields of plain digits, so a sign, a fraction or an empty field gives
// nullopt: "100:00:05" is 360005 seconds, while "-1:00:00" is refused.
std::optional<double> ParseLimitTimeText(const QString& text) {
    const QStringList parts = text.trimmed().split(QLatin1Char(':'));
    if (parts.size() != 3) return std::nullopt;
    qint64 fields[3] = {};
    for (int i = 0; i < 3; ++i) {
        const QString& part = parts[i];
        // Hours may run past a day; minutes and seconds are two digits at most.
        if (part.isEmpty() || part.size() > (i == 0 ? 4 : 2)) return std::nullopt;
        // isDigit also accepts the digits of other scripts, which the second test shuts out.
        for (const QChar c : part)
            if (!c.isDigit() || c.unicode() > '9') return std::nullopt;
        fields[i] = part.toLongLong();
    }
    if (fields[1] > 59 || fields[2] > 59) return std::nullopt;
    return static_cast<double>(fields[0] * 3600 + fields[1] * 60 + fields[2]);
}

// An empty text means that the side is not enabled, and Print relies on this to write "no limit".
// The value is shown as entered, not worked out against a nominal: 5 with the percentage formula
// prints as "5 %".
QString EnteredLimitText(const ILimit& limit, int kind, const QString& format) {
    if (!limit.Enabled(kind)) return {};
    QString t = limit.Unit() == QLatin1String("hh:mm:ss")
                    ? LimitTimeText(limit.Value(kind))
                    : FormatPattern(limit.Value(kind), format.isEmpty() ? QStringLiteral("0.##") : format);
    if (limit.Formula() == QLatin1String("X+(X*Y%)")) t += QStringLiteral(" %");
    return t;
}

// ---- Limit

void Limit::Initialize(const QString& key, const QString& unit, const QString&, const QString&) {
    // Only key and unit are kept; the last two arguments are ignored.
    key_ = key;
    unit_ = unit;
}

bool Limit::Enabled(int kind) const {
    // The kind is used as an array index, so it is checked before each access. An unknown kind
    // reads as disabled with value 0, and setting it does nothing.
    return ValidKind(kind) && enabled_[kind];
}

void Limit::SetEnabled(int kind, bool enabled) {
    if (ValidKind(kind)) enabled_[kind] = enabled;
}

float Limit::Value(int kind) const {
    return ValidKind(kind) ? value_[kind] : 0.0f;
}

// Setting a value also enables its side, so a bound of 0 is a real bound. SetEnabled can switch
// the side off again without losing the value.
void Limit::SetValue(int kind, float value) {
    if (!ValidKind(kind)) return;
    value_[kind] = value;
    enabled_[kind] = true;
}

std::shared_ptr<ILimit> Limit::Clone() const {
    return std::make_shared<Limit>(*this);
}

// Goes through the value's text because widening a float directly carries its binary error along:
// 0.1f would become about 0.1000000015 instead of 0.1.
double DecimalOf(float value) {
    if (!std::isfinite(value)) return value;
    return ValueToText(value).toDouble();
}

// Counts the decimals in the value's text, at most 6: 2.5 has one, 7 has none.
int DecimalsOf(float value) {
    if (!std::isfinite(value)) return 0;
    QString text = ValueToText(value);
    // Exponent notation is written out before counting: 1e-5 becomes 0.000010, then 0.00001, which
    // is five decimals. For a large value the chopping stops at the point, so zeros of the whole
    // part survive.
    if (text.contains(QLatin1Char('e')) || text.contains(QLatin1Char('E'))) {
        text = QString::number(DecimalOf(value), 'f', 6);
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
    }
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    return point < 0 ? 0 : static_cast<int>(std::min<qsizetype>(6, text.size() - point - 1));
}

// Half a unit of the last decimal the value is written with: 0.05 for 2.5, and 0.5 for 7.
double RoundingOf(float value) {
    return 0.5 * std::pow(10.0, -DecimalsOf(value));
}

double BoundAt(double bound, int decimals) {
    const double scale = std::pow(10.0, decimals);
    // Halves away from zero, a decimal half too: 94.975 * 100 is 9497.4999999999 in binary.
    double scaled = bound * scale;
    if (const double half = std::floor(scaled) + 0.5;
        std::fabs(scaled - half) <= 1e-12 * std::max(1.0, std::fabs(scaled)))
        scaled = half;
    return std::round(scaled) / scale;
}

// Counts the 0 and # places after the point and stops at the first other character: "0.0#" gives
// 2, "0.00 %" gives 2 and "0" gives 0.
int FormatDecimals(const QString& format) {
    const qsizetype point = format.indexOf(QLatin1Char('.'));
    if (point < 0) return 0;
    int n = 0;
    for (qsizetype i = point + 1; i < format.size(); ++i) {
        if (format.at(i) != QLatin1Char('0') && format.at(i) != QLatin1Char('#')) break;
        ++n;
    }
    return n;
}

// Scales both numbers to whole units of the last decimal and compares strictly, so a value equal
// to the rounded bound is within it. With one decimal, 10.3 against an upper bound of 10.25 is 103
// against 103 and holds; with minDecimals 2 it is 1030 against 1025 and is beyond.
bool Beyond(float value, double bound, int kind, int minDecimals) {
    const int decimals = std::max(DecimalsOf(value), std::min(minDecimals, 6));
    const double scale = std::pow(10.0, decimals);
    const double v = std::round(DecimalOf(value) * scale);
    const double b = std::round(BoundAt(bound, decimals) * scale);
    return kind == lkUpper ? v > b : v < b;
}

float Limit::RelativeValue(int kind, float nominal) const {
    // From the decimals as written (the set rate, the percentage), not their binary widening.
    const double x = DecimalOf(nominal);
    const double y = DecimalOf(Value(kind));
    // For a nominal of 200 and a value of 5, "X+Y" gives 205, "X+(X*Y%)" gives 210 and "Y" gives
    // 5. A bound below the nominal needs a negative value.
    if (formula_ == QLatin1String("X+Y")) return static_cast<float>(x + y);
    if (formula_ == QLatin1String("X+(X*Y%)")) return static_cast<float>(x + x * y / 100.0);
    return static_cast<float>(y);  // "Y" or no formula: the value itself
}

// ---- LimitStandard

void LimitStandard::Initialize(const QVariant& name, const QVariant& description, int flags) {
    name_ = name.toString();
    description_ = description.toString();
    flags_ = flags;
}

// An index out of range raises an error here, while RemoveLimit silently ignores one.
std::shared_ptr<ILimit> LimitStandard::Limit(int index) const {
    if (index < 1 || index > LimitCount())
        RaiseError(kSource, lscNoSuchItem,
                   QStringLiteral("no limit %1 in standard '%2'").arg(index).arg(name_), 4);
    return limits_.at(index - 1);
}

void LimitStandard::AddLimit(const std::shared_ptr<ILimit>& limit) {
    // A null limit is dropped, which lets Clone call each entry without a check.
    if (limit) limits_.append(limit);
}

void LimitStandard::RemoveLimit(int index) {
    if (index >= 1 && index <= LimitCount()) limits_.removeAt(index - 1);
}

// Each limit is cloned as well, so changing a limit of the copy leaves this standard as it was.
std::shared_ptr<ILimitStandard> LimitStandard::Clone() const {
    auto copy = std::make_shared<LimitStandard>();
    copy->name_ = name_;
    copy->description_ = description_;
    copy->flags_ = flags_;
    for (const auto& l : limits_)
        copy->limits_.append(l->Clone());
    return copy;
}

// ---- LimitStandards

std::shared_ptr<ILimitStandard> LimitStandards::Item(int index) const {
    if (index < 1 || index > Count())
        RaiseError(kSource, lscNoSuchItem, QStringLiteral("no limit standard %1").arg(index), 4);
    return standards_.at(index - 1);
}

void LimitStandards::Add(const std::shared_ptr<ILimitStandard>& standard) {
    if (standard) standards_.append(standard);
}

void LimitStandards::Remove(int index) {
    if (index >= 1 && index <= Count()) standards_.removeAt(index - 1);
}

// Copies the standards in depth but not the link to the element, so Print on the copy finds no
// result through it.
std::shared_ptr<ILimitStandards> LimitStandards::Clone() const {
    auto copy = std::make_shared<LimitStandards>();
    for (const auto& s : standards_)
        copy->standards_.append(s->Clone());
    return copy;
}

// A ValidateLimits result of 2 is what counts as failed here. A given standard is the only one
// tried; without one, the first standard that fails is returned.
std::shared_ptr<ILimitStandard> LimitStandards::FindFailed(const std::shared_ptr<IMeasurement>& measurement,
                                                           const std::shared_ptr<ILimitStandard>& standard) {
    auto evaluator = std::dynamic_pointer_cast<IMeasurement2>(measurement);
    if (!evaluator) return {};
    if (standard) return evaluator->ValidateLimits(standard) == 2 ? standard : nullptr;
    for (const auto& s : standards_) {
        if (evaluator->ValidateLimits(s) == 2) return s;
    }
    return {};
}

// A number other than 0 selects by position and ignores the name; out of range it gives null,
// where Item would raise an error. With number 0 the first standard of that name wins, and an
// empty description matches any.
std::shared_ptr<ILimitStandard> LimitStandards::Find(int number, const QString& name,
                                                     const QString& description) const {
    if (number != 0) return number >= 1 && number <= Count() ? standards_.at(number - 1) : nullptr;
    for (const auto& s : standards_) {
        if (s->Name() == name && (description.isEmpty() || s->Description() == description)) return s;
    }
    return {};
}

void LimitStandards::Print(IReport* report, const std::shared_ptr<ILimitStandard>& selected,
                           const VariantTable& table) {
    if (!report || standards_.isEmpty()) return;
    // Without a selection the first standard is printed, which is also the one StoredStandard
    // takes for a result with no recorded name.
    const std::shared_ptr<ILimitStandard> standard = selected ? selected : standards_.first();
    const auto text = [&](const char* reference) {
        return report->GetText(kModule, QLatin1String(reference));
    };

    // Columns: margin, measurement, lower, upper, measured value, verdict, margin.
    const int w = report->Width(7);
    // The two margins and the measurement column take 560 + 2240 + 560 = 3360, and the other four
    // columns share the rest equally: a width of 10000 leaves 1660 for each.
    const int c = (w - 3360) / 4;
    const QString format = QStringLiteral("<+560|<2240|>+%1|>+%1|>+%1|^+!%1|<+560;").arg(c);
    QString heading = QStringLiteral("|{\\i\\b %1}|{\\i\\b %2}|{\\i\\b %3}|{\\i\\b %4}|{\\i\\b %5};")
                          .arg(TableText(text("T1720::Limits:")), TableText(text("T1721::Lower limit")),
                               TableText(text("T1722::Upper limit")), TableText(text("T1723::Measured")),
                               TableText(text("T1724::Verdict")));
    // Every limit of the standard is printed, in its order, once for each measurement it is applied
    // to, with that limit's own bounds and that limit's own verdict: the rows alone explain the
    // result. A measurement judged on one side only (the smallest instant flow against the lower
    // bound, the largest against the upper) shows that side.
    struct Target {
        QString label, format;
        std::shared_ptr<IMeasurement> measurement;
    };
    const std::shared_ptr<ITestElement> element = element_.lock();
    const std::shared_ptr<IResultData> result = element ? element->Result() : nullptr;
    // The table holds the key in column 0, the label in 1, the format in 2 and the measurement in
    // 3. A key that is not found gives -1.
    const auto rowOf = [&](const QString& key) {
        for (int r = 0; r < table.Rows(); ++r)
            if (table.At(r, 0).toString() == key) return r;
        return -1;
    };
    const auto targetsOf = [&](const QString& key) {
        QList<Target> targets;
        const int r = rowOf(key);
        const QString label = r >= 0 ? table.At(r, 1).toString() : key;
        const QString format = r >= 0 ? table.At(r, 2).toString() : QString();
        QList<std::shared_ptr<IMeasurement>> measurements;
        if (result) {
            for (int i = 1; i <= result->MeasurementCount(); ++i) {
                const auto m = result->Measurement(i);
                if (m && m->LimitKey() == key) measurements << m;
            }
        } else if (r >= 0) {
            if (auto m = table.At(r, 3).value<std::shared_ptr<IMeasurement>>()) measurements << m;
        }
        for (const auto& m : measurements)
            targets.append({measurements.size() > 1 || r < 0 ? m->Description() : label, format, m});
        // A limit without a measurement still gets one target, so that its row is printed; if the
        // table does not know the key, the key itself is the label.
        if (targets.isEmpty()) targets.append({label, format, nullptr});
        return targets;
    };

    QString rows;
    if (result) {
        // The one judgement of this result against this standard: the same verdicts as the summary
        // page, the test guide and the list of tests.
        const Judgement judged = Judge(result.get(), standard);
        for (const JudgedRow& r : judged.rows) {
            const QString verdict = OutcomeText(r);
            // A row with neither a limit nor a figure would tell the reader nothing, but one with
            // a measured value stays.
            if (r.outcome == JudgedRow::NoLimit && r.measured.isEmpty()) continue;
            rows += QStringLiteral("|      %1|%2|%3|%4|%5;")
                        .arg(TableText(r.label), TableText(r.lower), TableText(r.upper),
                             TableText(r.measured), TableText(verdict));
        }
    }
    // Runs only while there is no result, so the two loops never both add rows. The measured
    // column is left empty.
    for (int i = 1; !result && i <= standard->LimitCount(); ++i) {
        const auto limit = standard->Limit(i);
        if (!limit) continue;
        for (const Target& target : targetsOf(limit->Key())) {
            // No result yet: the limit as entered.
            const QString lower = EnteredLimitText(*limit, lkLower, target.format);
            const QString upper = EnteredLimitText(*limit, lkUpper, target.format);
            const QString verdict = lower.isEmpty() && upper.isEmpty() ? text("T1763::no limit") : QString();
            rows += QStringLiteral("|      %1|%2|%3||%4;")
                        .arg(TableText(target.label), TableText(lower), TableText(upper), TableText(verdict));
        }
    }
    // Leaves before the title is written, so a standard without rows puts no bare heading into the
    // report.
    if (rows.isEmpty()) return;
    QString title = text("T1727::Limit standard:") + QLatin1Char(' ') + standard->Name();
    if (!standard->Description().isEmpty() && standard->Description() != standard->Name())
        title += QStringLiteral(" (") + standard->Description() + QLatin1Char(')');
    title = TableText(title);
    report->SelectStyle(7);
    report->SetTableGrid(0);
    report->SetTableHeadingRepeat(1);
    // The title is a table of its own with the same left margin as the table of limits that
    // follows it.
    report->AddTable(QStringLiteral("<+560|<!%1;").arg(w - 560), QStringLiteral("|{\\i\\b %1};").arg(title),
                     {}, 0, 0, 0);
    report->SetTableGrid(0);
    report->SetTableHeadingRepeat(1);
    report->AddTable(format, heading, rows, 0, 0, 0);
}

// Writes what Load reads back, in the same order. The flags are not written; Load gives each
// standard the flag value 1.
XmlElement LimitStandards::Save(XmlDocument& document) const {
    XmlElement root = document.CreateElement(QStringLiteral("Standards"));
    for (const auto& s : standards_) {
        XmlElement se = document.CreateElement(QStringLiteral("Standard"));
        se.SetAttribute(QStringLiteral("Name"), s->Name());
        se.SetAttribute(QStringLiteral("Description"), s->Description());
        for (int i = 1; i <= s->LimitCount(); ++i) {
            const auto l = s->Limit(i);
            XmlElement le = document.CreateElement(QStringLiteral("Limit"));
            le.SetAttribute(QStringLiteral("Key"), l->Key());
            le.SetAttribute(QStringLiteral("Unit"), l->Unit());
            le.SetAttribute(QStringLiteral("Formula"), l->Formula());
            // Only enabled sides are written, because Load enables a side as soon as its attribute
            // is present.
            if (l->Enabled(lkUpper)) le.SetAttribute(QStringLiteral("Upper"), ValueToText(l->Value(lkUpper)));
            if (l->Enabled(lkLower)) le.SetAttribute(QStringLiteral("Lower"), ValueToText(l->Value(lkLower)));
            se.AppendChild(le);
        }
        root.AppendChild(se);
    }
    return root;
}

// A null element empties the list. A limit without a key is skipped with a warning, while an
// unknown formula or a bad value raises an error, since the limit would otherwise judge by other
// bounds than those stored.
void LimitStandards::Load(const XmlElement& element, const std::shared_ptr<HostLog>& log) {
    if (element.isNull()) {
        standards_.clear();
        return;
    }
    QList<std::shared_ptr<ILimitStandard>> loaded;  // kept only when the whole element reads
    const auto warn = [&](const QString& text) {
        if (log) log->Add(HostLog::Warning, text);
    };
    for (const XmlElement& se : element.ChildElements()) {
        if (se.Name() != QLatin1String("Standard")) continue;
        auto standard = std::make_shared<LimitStandard>();
        standard->Initialize(se.GetAttribute(QStringLiteral("Name")),
                             se.GetAttribute(QStringLiteral("Description")), 1);
        for (const XmlElement& le : se.ChildElements()) {
            if (le.Name() != QLatin1String("Limit")) continue;
            const QString key = le.GetAttribute(QStringLiteral("Key"));
            if (key.isEmpty()) {
                warn(QStringLiteral("limit standard '%1': a limit without a key was skipped")
                         .arg(standard->Name()));
                continue;
            }
            auto limit = std::make_shared<tavra::Limit>();
            limit->Initialize(key, le.GetAttribute(QStringLiteral("Unit")), {}, {});
            const QString formula = le.GetAttribute(QStringLiteral("Formula"));
            // A formula we do not know would be judged as some other one.
            if (!KnownFormula(formula)) {
                RaiseError(
                    kSource, lscBadLimitValue,
                    QStringLiteral("line %1: limit standard '%2', limit %3: Formula=\"%4\" is not a known "
                                   "formula (Y, X+Y or X+(X*Y%))")
                        .arg(le.SourceLine())
                        .arg(standard->Name(), key, formula),
                    4);
            }
            limit->SetFormula(formula);
            // Either sign marks a time, and its value then has to fit the narrower range for
            // seconds.
            const bool seconds = key == QLatin1String("ALTI") || limit->Unit() == QLatin1String("hh:mm:ss");
            for (const auto& [kind, name] :
                 {std::pair{int(lkUpper), "Upper"}, std::pair{int(lkLower), "Lower"}}) {
                const QString attr = QLatin1String(name);
                // An absent attribute leaves the side disabled, which differs from a bound of 0.
                if (!le.HasAttribute(attr)) continue;
                float v = 0;
                if (const auto why = ReadLimitValue(le.GetAttribute(attr), seconds, v)) {
                    RaiseError(kSource, lscBadLimitValue,
                               QStringLiteral("line %1: limit standard '%2', limit %3: %4=\"%5\" %6")
                                   .arg(le.SourceLine())
                                   .arg(standard->Name(), key, attr, le.GetAttribute(attr), *why),
                               4);
                }
                limit->SetValue(kind, v);
            }
            standard->AddLimit(limit);
        }
        loaded.append(standard);
    }
    // The old standards are replaced only here, so an error raised above leaves them untouched.
    standards_ = loaded;
}

// Drops the standards and the link to the element. After this Print returns at once, because the
// list is empty.
void LimitStandards::Terminate() {
    standards_.clear();
    element_.reset();
}

}  // namespace tavra
