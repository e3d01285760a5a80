/*
 * Holds the values of one occlusion test and carries them between the editor dialog, the host's
 * XML and a printed report. The setters take values as given, so ranges are checked only in Load,
 * which reads into locals and commits them together once all have passed. Clone builds a default
 * object and overwrites it through CopyFrom. Save and Load share element names, and the text form
 * of the reversing flag, so a change to one needs the same change in the other.
 */
#include "CConfigOcclusion.h"
#include "PlugInText.h"

#include "FDialogWrapper.h"

#include "MLanguageID.h"
#include "MUtils.h"
#include "MXmlConstants.h"
#include "tavra/HostError.h"
#include "tavra/IReport.h"
#include "tavra/Platform.h"
#include "tavra/TestObjects.h"

namespace dravo {

namespace X = MXmlConstants;
namespace L = MLanguageID;

namespace {
const QString kCConfigOcclusionName = QStringLiteral("CConfigOcclusion");
}  // namespace

CConfigOcclusion::CConfigOcclusion() : guide_(std::make_shared<tavra::TestGuideSettings>()) {
    // If the stored preference cannot be read, the assignment does not happen and the unit stays
    // at its initial 1.
    tavra::SkipOnError(kCConfigOcclusionName,
                       [&] { pressureUnit_ = MUtils::StoredPressureUnit(pressureUnit_); });
}

CConfigOcclusion::~CConfigOcclusion() = default;

void CConfigOcclusion::CopyFrom(const CConfigOcclusion& source) {
    // Cloned so that the two configurations can be edited apart. A source without guide settings
    // gives the copy default ones, not null.
    guide_ = source.guide_ ? source.guide_->Clone() : std::make_shared<tavra::TestGuideSettings>();
    flowRate_ = source.FlowRate();
    reverseDelay_ = source.ReverseDelay();
    reversingPump_ = source.ReversingPump();
    pressureUnit_ = source.PressureUnit();
}

std::shared_ptr<tavra::IConfigData> CConfigOcclusion::Clone() {
    std::shared_ptr<CConfigOcclusion> copy;
    MUtils::Guard(kCConfigOcclusionName, {}, [&] {
        // Construction reads the stored pressure unit, which CopyFrom then replaces with this
        // object's own.
        copy = std::make_shared<CConfigOcclusion>();
        copy->CopyFrom(*this);
    });
    return copy;
}

std::shared_ptr<tavra::IDialog> CConfigOcclusion::CreateDialog() {
    std::shared_ptr<tavra::IDialog> dialog;
    MUtils::Guard(kCConfigOcclusionName, {}, [&] {
        // The dialog works on this object itself and shares its ownership. The configuration must
        // already be held by a shared_ptr, otherwise shared_from_this throws. The pointer is
        // stored as one to IConfigData, and the receiver has to take it from the QVariant as that
        // same type.
        dialog = FDialogWrapper::Create(
            QStringLiteral("NordalDravo.XConfigOcclusion"),
            QVariant::fromValue(std::shared_ptr<tavra::IConfigData>(shared_from_this())));
    });
    return dialog;
}

void CConfigOcclusion::Load(const tavra::XmlElement& element, const std::shared_ptr<tavra::HostLog>& log) {
    // Starts from default guide settings, so an element without any does not keep those of an
    // earlier load.
    guide_ = std::make_shared<tavra::TestGuideSettings>();
    if (element.isNull()) return;
    MUtils::Guard(kCConfigOcclusionName, {MUtils::edeConfigWrongElement}, [&] {
        if (element.Name() != QLatin1String(X::kPlugInData)) {
            tavra::RaiseError(kModule, MUtils::edeConfigWrongElement, kCConfigOcclusionName, 8);
        }
        // A stored value outside what the editor allows would go to the analyser as it is: the
        // configuration is refused, and keeps what it had.
        float flowRate = flowRate_;
        // Each local starts from its field, so a child missing from the element leaves that value
        // unchanged.
        bool reversingPump = reversingPump_;
        int reverseDelay = reverseDelay_, pressureUnit = pressureUnit_;
        tavra::XmlElement child = element.FindChildElement(QLatin1String(X::kFlowRate));
        if (!child.isNull()) {
            // The limits are cast to float because the value is one: the float nearest to 0.1 is
            // then compared with itself, not with the slightly different double.
            flowRate = MUtils::SingleNumber(child.Text());
            MUtils::CheckStoredRange(child, flowRate, static_cast<float>(kMinFlowRate),
                                     static_cast<float>(kMaxFlowRate), "ml/h");
        }
        child = element.FindChildElement(QLatin1String(X::kReversingPump));
        // Written as "True"; a hand-edited "true" means the same.
        if (!child.isNull())
            reversingPump = child.Text().trimmed().compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
        child = element.FindChildElement(QLatin1String(X::kReverseDelay));
        if (!child.isNull()) {
            // Zero is accepted, but 1000 is refused. A flow rate read just before it is then
            // dropped as well, as the fields are assigned only further down.
            reverseDelay = MUtils::WholeNumber(child.Text());
            MUtils::CheckStoredRange(child, reverseDelay, kMinReverseDelay, kMaxReverseDelay, "s");
        }
        // The unit the alarm-pressure limit was set in; older files carry none and keep the
        // stored preference.
        child = element.FindChildElement(QLatin1String(X::kPressureUnit));
        if (!child.isNull()) {
            pressureUnit = MUtils::WholeNumber(child.Text());
            MUtils::CheckStoredRange(child, pressureUnit, 1, 8, "");
        }
        // All checks lie above this point; a check added later belongs there too, or a refusal
        // would leave the fields partly updated.
        flowRate_ = flowRate;
        reversingPump_ = reversingPump;
        reverseDelay_ = reverseDelay;
        pressureUnit_ = pressureUnit;
        child = element.FindChildElement(QLatin1String(X::kTestGuideSettings));
        if (!child.isNull()) guide_->Load(child, log);
    });
}

tavra::XmlElement CConfigOcclusion::Save(tavra::XmlDocument& document) {
    tavra::XmlElement saved;
    // A trumpet-curve setting that cannot save itself fails the configuration's save.
    MUtils::Guard(
        kCConfigOcclusionName, {MUtils::edeConfigSaveFailed, MUtils::edeSettingSaveFailed},
        [&] {
            tavra::XmlElement root =
                MUtils::NewRoot(document, X::kPlugInData, MUtils::edeConfigSaveFailed, kCConfigOcclusionName);
            root.SetAttribute(QLatin1String(X::kPlugIn), kModule);
            root.AddChildElement(QLatin1String(X::kFlowRate), tavra::ValueToText(flowRate_));
            // Load compares with "True" and takes any other text as false, so a different word for
            // true written here would be read back as false without an error.
            root.AddChildElement(QLatin1String(X::kReversingPump),
                                 reversingPump_ ? QStringLiteral("True") : QStringLiteral("False"));
            // Stored even when the pump does not reverse, so the delay is still there if the
            // option is turned on again.
            root.AddChildElement(QLatin1String(X::kReverseDelay), tavra::ValueToText(reverseDelay_));
            root.AddChildElement(QLatin1String(X::kPressureUnit), tavra::ValueToText(pressureUnit_));
            if (guide_) {
                const tavra::XmlElement e = guide_->Save(document);
                if (!e.isNull()) root.AppendChild(e);
            }
            // Reached only when each child has been added; after an earlier failure the caller
            // gets a null element.
            saved = root;
        },
        MUtils::edeConfigSaveFailed);
    return saved;
}

// Builds the table as text, with | between cells and ; after each row, and hands it over in one
// call. Each step ignores its own errors, so the rest is still printed when one fails.
void CConfigOcclusion::PrintReport(tavra::IReport* report) {
    if (!report) return;
    const auto label = [&](const char* reference) {
        return QString(6, QLatin1Char(' ')) +
               tavra::TableText(report->GetText(kModule, QLatin1String(reference)));
    };

    int width = 0;
    // The fixed label and value columns take 2240 + 1120 = 3360, and the last wide column gets the
    // remainder: a width of 9000 leaves 5640. The 560 margins are not deducted.
    tavra::IgnoreErrors([&] { width = report->Width(7) - 3360; });
    const QString format = QStringLiteral("<+560|<2240|>+1120|>+%1!|<+560;").arg(width);
    QString heading;
    tavra::IgnoreErrors([&] {
        heading = QStringLiteral("|{\\i\\b ") +
                  tavra::TableText(report->GetText(kModule, QLatin1String(L::kConfiguration))) +
                  QStringLiteral("};");
    });

    QString rows;
    tavra::IgnoreErrors([&] {
        // The leading separator leaves the margin cell empty. The row is appended only when
        // complete, so a failing text removes it as a whole.
        rows += QLatin1Char('|') + label(L::kPumpFlowRate) + QLatin1Char('|') +
                tavra::FormatPattern(flowRate_, QStringLiteral("0.00")) + QStringLiteral(" ml/h;");
    });
    // The delay means something only for a pump that reverses; a certificate does not list it otherwise.
    if (reversingPump_) {
        tavra::IgnoreErrors([&] {
            rows += QLatin1Char('|') + label(L::kReversingPumpDelay) + QLatin1Char('|') +
                    MUtils::FormatSeconds(reverseDelay_) + QLatin1Char(';');
        });
    }
    // Without rows there is no table, and the report's style and grid settings are not changed.
    if (rows.isEmpty()) return;
    tavra::IgnoreErrors([&] { report->SelectStyle(7); });
    tavra::IgnoreErrors([&] { report->SetTableGrid(0); });
    tavra::IgnoreErrors([&] { report->SetTableHeadingRepeat(1); });
    tavra::IgnoreErrors([&] { report->AddTable(format, heading, rows, 0, 0, 0); });
}

}  // namespace dravo
