/*
 * Holds the values of one flow test and carries them between the registry, the editor dialog, the
 * host's XML and a printed report. The constructor takes the pressure unit and the first
 * trumpet-curve setting from the stored preferences, with a setting built in code as fallback. The
 * setters move a bad value to the nearest limit, while Load refuses it: it reads the numbers into
 * locals and commits them together after their range checks. Clone, CreateDialog and Save declare
 * their result outside the guarded block, so it stays null unless the block reaches the
 * assignment.
 */
#include "CConfigFlow.h"
#include "FDialogWrapper.h"
#include "PlugInText.h"

#include "CTrumpetCurveSetting.h"
#include "MLanguageID.h"
#include "MUtils.h"
#include "MXmlConstants.h"
#include "tavra/Host.h"
#include "tavra/HostError.h"
#include "tavra/IReport.h"
#include "tavra/Platform.h"
#include "tavra/RegistryKey.h"
#include "tavra/TestObjects.h"

#include <functional>

namespace dravo {

namespace X = MXmlConstants;
namespace L = MLanguageID;

namespace {
const QString kCConfigFlowName = QStringLiteral("CConfigFlow");

// The setting a flow test gets when the registry holds none it can use.
std::shared_ptr<CTrumpetCurveSetting> CustomSetting() {
    // Built afresh on each call, because Load reads into a configuration's setting in place; a
    // shared fallback object would change for every configuration holding it.
    auto setting = std::make_shared<CTrumpetCurveSetting>();
    setting->SetUnit(etu_dT);
    setting->Parse(QStringLiteral("1-100"));
    setting->SetName(tavra::GetText(kModule, QLatin1String(L::kCustom)));
    setting->SetDescription(QString());
    setting->SetLocked(false);
    return setting;
}
}  // namespace

CConfigFlow::CConfigFlow() : guide_(std::make_shared<tavra::TestGuideSettings>()) {
    // The assignment runs only after the stored unit has been read, so a failed read leaves the
    // initial unit 1.
    tavra::SkipOnError(kCConfigFlowName, [&] { pressureUnit_ = MUtils::StoredPressureUnit(pressureUnit_); });
    loadDefaultSetting();
}

CConfigFlow::~CConfigFlow() = default;

// Leaves setting_ holding either the first stored setting or the one from CustomSetting. A missing
// key, a key without subkeys and a setting that does not load all leave loaded false and meet at
// the same RaiseError, whose handler supplies the fallback.
void CConfigFlow::loadDefaultSetting() {
    try {
        // Read into a local first, so that a setting RegLoad filled only in part never becomes
        // setting_.
        auto setting = std::make_shared<CTrumpetCurveSetting>();
        bool loaded = false;
        tavra::RegistryKey key;
        if (key.OpenKey(tavra::HKEY_LOCAL_MACHINE, QLatin1String(MUtils::kTrumpetCurveSettingsKey)) &&
            key.SubKeyCount() > 0) {
            const tavra::RegistryKey first = key.OpenSubKey(0);
            loaded = setting->RegLoad(&first);
        }
        // A first stored setting whose spans do not parse is as good as none.
        if (!loaded) tavra::RaiseError(kModule, MUtils::edeNoStoredSetting, kCConfigFlowName, 1);
        setting_ = setting;
    } catch (const tavra::HostError& e) {
        // Having no stored setting is an ordinary state and goes unreported. Other host errors are
        // reported, and both cases end with the fallback.
        if (e.code() != MUtils::edeNoStoredSetting) tavra::ReportError(e, kCConfigFlowName);
        setting_ = CustomSetting();
    } catch (const std::exception& e) {
        tavra::ReportError(e, kCConfigFlowName);
        setting_ = CustomSetting();
    }
}

void CConfigFlow::SetInterrogationTime(int seconds) {
    // Input outside the range is moved to the nearest limit without an error: 0 becomes 1, and
    // 1500 becomes 999.
    interrogationTime_ = MUtils::ClampValue(seconds, kMinInterrogationTime, kMaxInterrogationTime).toInt();
}

void CConfigFlow::SetTestTime(int seconds) {
    testTime_ = MUtils::ClampValue(seconds, kMinTestTime, kMaxTestTime).toInt();
}

void CConfigFlow::SetDelayTime(int seconds) {
    // Zero is a valid delay, and a negative value becomes 0.
    delayTime_ = MUtils::ClampValue(seconds, kMinDelayTime, kMaxDelayTime).toInt();
}

void CConfigFlow::SetFlowRate(float rate) {
    // The limits are doubles and the field is a float, so the result is narrowed after clamping:
    // 0.05 is stored as the float nearest to 0.1.
    flowRate_ = MUtils::ClampValue(rate, kMinFlowRate, kMaxFlowRate).toFloat();
}

void CConfigFlow::SetBackPressure(float pressure) {
    // Only the number is clamped. The limits of -200 and 600 hold whichever unit pressureUnit_
    // selects, and changing the unit later converts nothing.
    backPressure_ = MUtils::ClampValue(pressure, kMinBackPressure, kMaxBackPressure).toFloat();
}

// Replaces every field, so nothing of the target's earlier state remains. The guide and curve
// settings are cloned, because sharing them would let an edit or a Load of one configuration
// change the other.
void CConfigFlow::CopyFrom(const CConfigFlow& source) {
    backPressure_ = source.BackPressure();
    delayTime_ = source.DelayTime();
    flowRate_ = source.FlowRate();
    interrogationTime_ = source.InterrogationTime();
    testTime_ = source.TestTime();
    pressureUnit_ = source.PressureUnit();
    guide_ = source.guide_ ? source.guide_->Clone() : std::make_shared<tavra::TestGuideSettings>();
    // A missing curve setting stays missing in the copy; Save leaves it out and Load creates one
    // when the element has one to read.
    setting_ = source.setting_ ? source.setting_->Clone() : nullptr;
}

std::shared_ptr<tavra::IConfigData> CConfigFlow::Clone() {
    std::shared_ptr<CConfigFlow> copy;
    MUtils::Guard(kCConfigFlowName, {}, [&] {
        copy = std::make_shared<CConfigFlow>();
        // The new object already holds the constructor's registry defaults; this call overwrites
        // them all.
        copy->CopyFrom(*this);
    });
    return copy;
}

std::shared_ptr<tavra::IDialog> CConfigFlow::CreateDialog() {
    std::shared_ptr<tavra::IDialog> dialog;
    MUtils::Guard(kCConfigFlowName, {}, [&] {
        // The dialog gets this very object, not a copy. shared_from_this throws unless a
        // shared_ptr already owns the configuration. The cast to the interface pointer matters
        // too: a QVariant keeps the exact pointer type, so the receiver has to ask for a
        // shared_ptr to IConfigData.
        dialog = FDialogWrapper::Create(
            QStringLiteral("NordalDravo.XConfigFlow"),
            QVariant::fromValue(std::shared_ptr<tavra::IConfigData>(shared_from_this())));
    });
    return dialog;
}

void CConfigFlow::Load(const tavra::XmlElement& element, const std::shared_ptr<tavra::HostLog>& log) {
    // Replaced before anything is read, so guide settings from an earlier load cannot linger when
    // the element carries none. With a null element the remaining fields stay as they were.
    guide_ = std::make_shared<tavra::TestGuideSettings>();
    if (element.isNull()) return;
    MUtils::Guard(kCConfigFlowName, {MUtils::edeConfigWrongElement}, [&] {
        if (element.Name() != QLatin1String(X::kPlugInData)) {
            tavra::RaiseError(kModule, MUtils::edeConfigWrongElement, kCConfigFlowName, 8);
        }
        // Calls take only for a child that exists. A value missing from the element therefore
        // keeps what the configuration had, which is why the locals below start from the fields.
        const auto read = [&](const char* name, const std::function<void(const QString&)>& take) {
            const tavra::XmlElement child = element.FindChildElement(QLatin1String(name));
            if (!child.isNull()) take(child.Text());
        };
        // A stored value outside what the editor allows would go to the analyser as it is (or not
        // fit the start command): the configuration is refused, and keeps what it had.
        int testTime = testTime_, delayTime = delayTime_, interrogationTime = interrogationTime_;
        int pressureUnit = pressureUnit_;
        float flowRate = flowRate_, backPressure = backPressure_;
        // The child is looked up a second time because read passes on only its text, while the
        // range check also takes the element.
        const auto whole = [&](const char* name, int& field, int min, int max, const char* unit) {
            read(name, [&](const QString& t) {
                const tavra::XmlElement child = element.FindChildElement(QLatin1String(name));
                field = MUtils::WholeNumber(t);
                MUtils::CheckStoredRange(child, field, min, max, unit);
            });
        };
        const auto single = [&](const char* name, float& field, double min, double max, const char* unit) {
            read(name, [&](const QString& t) {
                const tavra::XmlElement child = element.FindChildElement(QLatin1String(name));
                field = MUtils::SingleNumber(t);
                MUtils::CheckStoredRange(child, field, min, max, unit);
            });
        };
        // Children are found by name, so their order in the file is free. With a test time of 600
        // and a delay of 400000, the first passes and the second exceeds 359999; the block ends
        // there and testTime_ keeps its old value too.
        whole(X::kTestTime, testTime, kMinTestTime, kMaxTestTime, "s");
        whole(X::kDelayTime, delayTime, kMinDelayTime, kMaxDelayTime, "s");
        // Within a rounding of the limits: a rate stored in single precision reads back a hair off.
        single(X::kFlowRate, flowRate, static_cast<float>(kMinFlowRate), static_cast<float>(kMaxFlowRate),
               "ml/h");
        // No cast is needed for these limits, as -200 and 600 are exact in single precision,
        // unlike 0.1.
        single(X::kBackPressure, backPressure, kMinBackPressure, kMaxBackPressure, "");
        whole(X::kInterrogationTime, interrogationTime, kMinInterrogationTime, kMaxInterrogationTime, "s");
        whole(X::kPressureUnit, pressureUnit, 1, 8, "");
        // Nothing may be assigned to these fields above this point, or a later refusal would leave
        // old and new values mixed.
        testTime_ = testTime;
        delayTime_ = delayTime;
        flowRate_ = flowRate;
        backPressure_ = backPressure;
        interrogationTime_ = interrogationTime;
        pressureUnit_ = pressureUnit;
        const tavra::XmlElement guide = element.FindChildElement(QLatin1String(X::kTestGuideSettings));
        if (!guide.isNull()) guide_->Load(guide, log);
        const tavra::XmlElement setting = element.FindChildElement(QLatin1String(X::kTCSettings));
        if (!setting.isNull()) {
            // setting_ can be null here after a null was set or copied. Otherwise the existing
            // object is read into, so whoever got it from TrumpetCurveSetting sees the loaded
            // values.
            if (!setting_) setting_ = std::make_shared<CTrumpetCurveSetting>();
            setting_->Load(setting);
        }
    });
}

tavra::XmlElement CConfigFlow::Save(tavra::XmlDocument& document) {
    tavra::XmlElement saved;
    // A trumpet-curve setting that cannot save itself fails the configuration's save.
    MUtils::Guard(
        kCConfigFlowName, {MUtils::edeConfigSaveFailed, MUtils::edeSettingSaveFailed},
        [&] {
            // The root takes the element name that Load insists on; the two have to change
            // together.
            tavra::XmlElement root =
                MUtils::NewRoot(document, X::kPlugInData, MUtils::edeConfigSaveFailed, kCConfigFlowName);
            root.SetAttribute(QLatin1String(X::kPlugIn), kModule);
            root.AddChildElement(QLatin1String(X::kTestTime), tavra::ValueToText(testTime_));
            root.AddChildElement(QLatin1String(X::kDelayTime), tavra::ValueToText(delayTime_));
            root.AddChildElement(QLatin1String(X::kFlowRate), tavra::ValueToText(flowRate_));
            root.AddChildElement(QLatin1String(X::kBackPressure), tavra::ValueToText(backPressure_));
            root.AddChildElement(QLatin1String(X::kInterrogationTime),
                                 tavra::ValueToText(interrogationTime_));
            root.AddChildElement(QLatin1String(X::kPressureUnit), tavra::ValueToText(pressureUnit_));
            if (setting_) {
                const tavra::XmlElement e = setting_->Save(document);
                // A null element means there is nothing to store, and the child is then left out.
                if (!e.isNull()) root.AppendChild(e);
            }
            if (guide_) {
                const tavra::XmlElement e = guide_->Save(document);
                if (!e.isNull()) root.AppendChild(e);
            }
            // Assigned last, so a failure while filling the root returns a null element, not a
            // partly written one.
            saved = root;
        },
        MUtils::edeConfigSaveFailed);
    return saved;
}

// Builds one table from strings in which | separates cells and ; ends a row. Each step ignores its
// own errors, so one failing text or report call costs only its part of the table.
void CConfigFlow::PrintReport(tavra::IReport* report) {
    if (!report) return;
    const auto text = [&](const char* reference) {
        return report->GetText(kModule, QLatin1String(reference));
    };
    const auto label = [&](const char* reference) {
        return QString(6, QLatin1Char(' ')) + tavra::TableText(text(reference));
    };

    int width = 0;
    // The last wide column takes what the four label and value columns leave: 2240 + 1120 + 2240 +
    // 1120 = 6720. A report width of 9000 gives 2280; the 560 margin columns are not deducted. If
    // the width cannot be read, it stays 0.
    tavra::IgnoreErrors([&] { width = report->Width(7) - 4480 - 2240; });
    const QString format = QStringLiteral("<+560|<2240|<+1120|<+2240|<+1120|>+%1!|<+560;").arg(width);
    QString heading;
    tavra::IgnoreErrors([&] {
        heading =
            QStringLiteral("|{\\i\\b ") + tavra::TableText(text(L::kConfiguration)) + QStringLiteral("};");
    });

    QString rows;
    tavra::IgnoreErrors([&] {
        // The whole row is put together before it is appended, so an error in any of its texts
        // drops the row and never leaves half of one in rows.
        rows += QLatin1Char('|') + label(L::kPumpFlowRate) + QLatin1Char('|') +
                tavra::FormatPattern(flowRate_, QStringLiteral("# ##0.00")) + QStringLiteral(" ml/h|") +
                label(L::kTestTime) + QLatin1Char('|') + MUtils::FormatSeconds(testTime_) + QLatin1Char(';');
    });
    tavra::IgnoreErrors([&] {
        rows += QLatin1Char('|') + label(L::kBackPressure) + QLatin1Char('|') +
                tavra::FormatPattern(backPressure_, QStringLiteral("# ##0")) + QLatin1Char(' ') +
                tavra::TableText(MUtils::PressureUnitName(pressureUnit_)) + QLatin1Char('|') +
                label(L::kDelayTime) + QLatin1Char('|') + MUtils::FormatSeconds(delayTime_) +
                QLatin1Char(';');
    });
    tavra::IgnoreErrors([&] {
        // Three separators skip the margin and the left label and value, which puts this time
        // under the test and delay times.
        rows += QStringLiteral("|||") + label(L::kInterrogationTime) + QLatin1Char('|') +
                MUtils::FormatSeconds(interrogationTime_) + QLatin1Char(';');
    });
    // With every row lost, the report's style and table settings are left untouched.
    if (rows.isEmpty()) return;
    tavra::IgnoreErrors([&] { report->SelectStyle(7); });
    tavra::IgnoreErrors([&] { report->SetTableGrid(0); });
    tavra::IgnoreErrors([&] { report->SetTableHeadingRepeat(1); });
    tavra::IgnoreErrors([&] { report->AddTable(format, heading, rows, 0, 0, 0); });
}

}  // namespace dravo
