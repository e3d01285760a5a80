#include "MUtils.h"

#include "tavra/AnalyserData.h"
#include "tavra/Host.h"
#include "tavra/HostError.h"
#include "tavra/IPlugInTypes.h"
#include "tavra/Platform.h"
#include "tavra/PressureUnit.h"
#include "tavra/RegistryKey.h"
#include "tavra/TestObjects.h"
#include "tavra/XmlDocument.h"

#include <QLineEdit>
#include <QStringList>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>

namespace dravo::MUtils {

QString PressureUnitName(int code) {
    return tavra::PressureUnitName(code);
}

int PressureUnitFromName(const QString& name) {
    return tavra::PressureUnitCode(name);
}

QString AmbiguousNumberText(const QString& typed) {
    return tavra::GetText(
        QLatin1String(kPlugInName),
        QStringLiteral("T2206::%%1 can be read two ways. Write the number without a thousands separator."),
        {typed.trimmed()});
}

QString PadTwo(int number) {
    return number < 10 ? QStringLiteral("0") + QString::number(number) : QString::number(number);
}

// 3725 becomes 01:02:05 and 360000 becomes 100:00:00.
QString FormatSeconds(int seconds) {
    const QString sign = seconds < 0 ? QStringLiteral("-") : QString();
    // Widened before taking the magnitude, because the smallest int has no positive counterpart in
    // 32 bits.
    const long long a = std::llabs(static_cast<long long>(seconds));
    const int h = static_cast<int>(a / 3600);
    const int m = static_cast<int>((a - 3600LL * h) / 60);
    const int s = static_cast<int>(a - 3600LL * h - 60LL * m);
    return sign + PadTwo(h) + QLatin1Char(':') + PadTwo(m) + QLatin1Char(':') + PadTwo(s);
}

int ParseTimeText(const QString& text) {
    QString t = text;
    t.remove(QLatin1Char(' '));
    const QStringList parts = t.split(QLatin1Char(':'));
    int result = -1;
    if (parts.size() == 3) {
        double v[3] = {};
        for (int i = 0; i < 3; ++i) {
            bool ok = false;
            v[i] = parts[i].toDouble(&ok);
            // Leaves at once, so the sign rule at the end does not touch this 0. An empty part, as
            // in "1::5", also ends here.
            if (!ok) return 0;
        }
        // The hours lose their sign here and the whole sum gets it back below: "-1:02:05" adds up
        // to 3725 and returns -3725. Taking the sign from the text also keeps "-0:00:05" negative.
        result = static_cast<int>(tavra::RoundHalfEven(std::fabs(3600.0 * v[0]) + 60.0 * v[1] + v[2]));
    }
    // The sign of the whole text applies also to the "not a time" answer, so "-5" reads as 1.
    return t.startsWith(QLatin1Char('-')) ? -result : result;
}

int FilterKey(int keyCode, const QString& allowed) {
    return allowed.contains(QChar(static_cast<char16_t>(keyCode)), Qt::CaseSensitive) ? keyCode : 0;
}

void ShowMessage(const QString& message, int style) {
    auto& host = tavra::host();
    const QString module = QLatin1String(kPlugInName);
    host.messages().show(host.language().GetText(module, message),
                         host.language().GetText(module, QLatin1String(kMessageTitle)), style);
}

// Values that cannot be ordered against a bound are neither less nor greater and come back
// unchanged.
QVariant ClampValue(const QVariant& value, const QVariant& minimum, const QVariant& maximum) {
    if (QVariant::compare(value, minimum) == QPartialOrdering::Less) return minimum;
    if (QVariant::compare(value, maximum) == QPartialOrdering::Greater) return maximum;
    return value;
}

void SelectAllText(QLineEdit* textBox) {
    if (textBox) textBox->setSelection(0, static_cast<int>(textBox->text().size()));
}

// Walks the list once, looking for the same identity while keeping n above each number this
// plug-in has used so far. Listed numbers 1 and 3 make a new analyser 4; gaps are not refilled.
// When a match is found, the existing entry stays in the list and the passed analyser is not
// added.
int RegisterInstrument(tavra::TestSetup* setup, std::shared_ptr<tavra::AnalyserData> analyser) {
    if (!setup || !analyser) return 0;
    const QString owner = QLatin1String(kPlugInName);
    const QString identity = analyser->Identity();
    int n = 1;
    bool isNew = true;
    for (const std::shared_ptr<tavra::AnalyserData>& entry : setup->Analysers()) {
        // Entries of other owners neither match nor use up a number.
        if (!entry || entry->Owner() != owner) continue;
        if (entry->Identity() == identity) {
            // The channel detail may have changed since the entry was made.
            if (!analyser->Details().isEmpty()) {
                if (entry->Details().isEmpty()) {
                    entry->AddDetail(analyser->Details().first().first, analyser->Details().first().second);
                } else {
                    entry->Details().first().second = analyser->Details().first().second;
                }
            }
            n = entry->Number();
            isNew = false;
            break;
        }
        if (n <= entry->Number()) n = entry->Number() + 1;
    }
    if (isNew && n > 0) {
        // Owner and number are set before the analyser joins the list, because later calls
        // recognise it by them.
        analyser->SetOwner(owner, n);
        setup->AddAnalyser(analyser);
    }
    return n;
}

tavra::TestedOn WhenTested(const tavra::AnalyserData* analyser) {
    if (!analyser) return {};
    QString channel = analyser->Detail(QStringLiteral("ChanNo"));
    if (channel.isEmpty()) channel = analyser->Detail(QStringLiteral("Channel"));
    return {channel.trimmed(), QDate::fromString(analyser->Detail(QStringLiteral("Calibrated")), Qt::ISODate),
            QDate::fromString(analyser->Detail(QStringLiteral("CalibrationDue")), Qt::ISODate)};
}

int StoredPressureUnit(int fallback) {
    tavra::RegistryKey key;
    if (!key.OpenKey(tavra::HKEY_LOCAL_MACHINE, QLatin1String(kSettingsKey))) return fallback;
    if (!key.ValueExists(QLatin1String(kPressureUnitValue))) return fallback;
    const std::int32_t unit = key.ReadValue32(QLatin1String(kPressureUnitValue));
    // The range is checked on the stored value only; the fallback is returned as given.
    return unit >= 1 && unit <= 8 ? unit : fallback;
}

// Single-precision values need their own case: widened to double, 0.1 would carry extra digits
// such as 0.10000000149.
QString NumberText(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::Float:
            return tavra::ValueToText(value.toFloat());
        case QMetaType::Int:
            return tavra::ValueToText(value.toInt());
        case QMetaType::LongLong:
            return tavra::ValueToText(value.toLongLong());
        case QMetaType::Bool:
            return tavra::ValueToText(value.toBool());
        default:
            return tavra::ValueToText(value.toDouble());
    }
}

int WholeNumber(double value) {
    const double r = tavra::RoundHalfEven(value);
    // Written as a negated range test so that NaN, which fails both comparisons, also throws. It
    // runs after rounding and before the cast, which is undefined for values outside int.
    if (!(r >= std::numeric_limits<int>::min() && r <= std::numeric_limits<int>::max())) {
        throw std::overflow_error("whole number outside the 32-bit range");
    }
    return static_cast<int>(r);
}

int WholeNumber(const QString& text) {
    return WholeNumber(tavra::LeadingNumber(text));
}

float SingleNumber(const QString& text) {
    const double value = tavra::LeadingNumber(text);
    // Infinity and NaN pass through to the float; only a finite value such as 1e39 is refused.
    if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max()) {
        throw std::overflow_error("number outside the single-precision range");
    }
    return static_cast<float>(value);
}

// An exception that is neither a HostError nor a std::exception passes through unrecorded.
void Guard(const QString& className, std::initializer_list<std::uint32_t> passedOn,
           const std::function<void()>& body, std::uint32_t passAs) {
    try {
        body();
    } catch (const tavra::HostError& e) {
        for (const std::uint32_t code : passedOn) {
            if (e.code() != code) continue;
            // The bare throw hands on the original error object with its code intact.
            if (passAs == 0) throw;
            // An error raised inside this handler is not caught by the std::exception handler
            // below, so it reaches the caller.
            tavra::RaiseError(QLatin1String(kPlugInName), passAs, className, 4);
        }
        tavra::ReportError(e, className);
    } catch (const std::exception& e) {
        tavra::ReportError(e, className);
    }
}

void CheckStoredRange(const tavra::XmlElement& child, double value, double min, double max,
                      const char* unit) {
    if (value >= min && value <= max) return;
    const QString suffix = *unit ? QLatin1Char(' ') + QLatin1String(unit) : QString();
    tavra::RaiseError(QLatin1String(kPlugInName), edeConfigOutOfRange,
                      QStringLiteral("line %1: %2 \"%3\" is out of range (%4 to %5%6)")
                          .arg(child.SourceLine())
                          .arg(child.Name(), child.Text().trimmed().left(40), QString::number(min, 'g', 7),
                               QString::number(max, 'g', 7), suffix),
                      4);
}

tavra::XmlElement NewRoot(tavra::XmlDocument& document, const char* name, std::uint32_t failCode,
                          const QString& className) {
    tavra::XmlElement root;
    // Creation errors are swallowed so that each failure shows up as a null root and is raised
    // under the one failCode. Inside Guard, that code must be among the passedOn codes to reach
    // the caller.
    tavra::IgnoreErrors([&] { root = document.CreateElement(QLatin1String(name)); });
    if (root.isNull()) tavra::RaiseError(QLatin1String(kPlugInName), failCode, className, 4);
    return root;
}

}  // namespace dravo::MUtils
