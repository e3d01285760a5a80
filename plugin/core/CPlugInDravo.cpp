/*
 * Registers the plug-in object with the host and supplies its flow and occlusion tests. Initialize
 * builds the settings object and the test templates, and sets a flag once all of that has
 * succeeded. Tests and CreateTest raise an error until the flag is set; Setup does not check it.
 * The templates live until the destructor terminates them.
 */
#include "CPlugInDravo.h"
#include "PlugInText.h"

#include "CPlugInPrefs.h"
#include "CTestFlow.h"
#include "CTestOcclusion.h"
#include "MLanguageID.h"
#include "MUtils.h"

#include "tavra/ClassRegistry.h"
#include "tavra/Host.h"
#include "tavra/HostError.h"

#include <QStringList>

namespace dravo {

namespace {
const QString kCPlugInDravoName = QStringLiteral("CPlugInDravo");
constexpr std::uint32_t kNotInitialised = 0x8004A229;
constexpr std::uint32_t kUnknownTest = 0x8004A233;

const tavra::ClassRegistration cPlugInDravoRegistration(QStringLiteral("NordalDravo.CPlugInDravo"),
                                                        [] { return new CPlugInDravo(); });

}  // namespace

CPlugInDravo::CPlugInDravo() = default;

CPlugInDravo::~CPlugInDravo() {
    if (tests_) {
        // The host's list counts from 1. Each Terminate has its own error guard, so one failing
        // template does not keep the rest from being terminated.
        for (int i = 1; i <= tests_->Count(); ++i)
            tavra::IgnoreErrors([&] { tests_->Item(i)->Terminate(); });
        // Tests hands out this same list, so it is emptied to keep another holder from reaching
        // templates that have lost their base object.
        tests_->Clear();
    }
}

QString CPlugInDravo::ID() const {
    return Module();
}

QImage CPlugInDravo::Icon(int id, int size, const QVariant&) const {
    QString name;
    if (id == 0 && size == tavra::isSmall) name = QStringLiteral("MIREL(16X16)");
    if (id == 0 && size == tavra::isLarge) name = QStringLiteral("MIREL(32X32)");
    if (id == MUtils::kFlowTest && size == tavra::isSmall) name = QStringLiteral("TE:FLOW(16X16)");
    if (id == MUtils::kFlowTest && size == tavra::isWide) name = QStringLiteral("TE:FLOW(32X16)");
    if (id == MUtils::kOcclusionTest && size == tavra::isSmall) name = QStringLiteral("TE:OCCL(16X16)");
    if (id == MUtils::kOcclusionTest && size == tavra::isWide) name = QStringLiteral("TE:OCCL(32X16)");
    // An unmatched pair of id and size leaves the name empty and gives a null image.
    return name.isEmpty() ? QImage() : QImage(QStringLiteral(":/dravo/bitmaps/") + name);
}

QString CPlugInDravo::Name() const {
    return tavra::GetText(Module(), QLatin1String(MLanguageID::kPlugInName));
}

// Null before Initialize; set even when a later step of Initialize fails.
std::shared_ptr<tavra::ISetup> CPlugInDravo::Setup() const {
    return setup_;
}

std::shared_ptr<tavra::TestList> CPlugInDravo::Tests() const {
    // The list exists before it is filled, so the pointer alone would let a half-filled list
    // through.
    if (!tests_ || !initialised_) tavra::RaiseError(Module(), kNotInitialised, kCPlugInDravoName, 8);
    return tests_;
}

QString CPlugInDravo::Version() const {
    // Each part as a plain decimal number: file version 1.06.0001 reads 1.6.1.
    QStringList parts;
    // A part that is not a number, such as "6b", becomes 0.
    for (const QString& p : QStringLiteral(TAVRA_PLUGIN_VERSION).split(QLatin1Char('.')))
        parts << QString::number(p.toInt());
    return parts.join(QLatin1Char('.'));
}

void CPlugInDravo::Initialize(const QVariant&) {
    try {
        setup_ = std::make_shared<CPlugInPrefs>();
        setup_->RegLoad(0, QString());
        tests_ = std::make_shared<tavra::TestList>();
        const std::pair<std::shared_ptr<CTestElement>, const char*> templates[] = {
            {std::make_shared<CTestFlow>(), MLanguageID::kFlowTest},
            {std::make_shared<CTestOcclusion>(), MLanguageID::kOcclusionTest},
        };
        // Matched to the templates by position: a new template needs its ID at the same index.
        const int ids[] = {MUtils::kFlowTest, MUtils::kOcclusionTest};
        int i = 0;
        for (const auto& [element, nameRef] : templates) {
            // Needs an element already held by a shared_ptr, because it calls shared_from_this to
            // set the owner of the limits.
            element->Initialize(Module(), ids[i], ids[i]);
            element->Info()->SetTexts(tavra::GetText(Module(), QLatin1String(nameRef)), QString());
            element->Info()->SetCaption(element->Info()->Name());
            tests_->Add(element, QString(), 1);
            ++i;
        }
        initialised_ = true;
    } catch (const tavra::HostError& e) {
        // Errors raised under this module's own ID go on to the caller, others are reported here.
        // Either way the flag is not set by this call.
        if (e.source() == Module()) throw;
        tavra::ReportError(e, kCPlugInDravoName);
    } catch (const std::exception& e) {
        tavra::ReportError(e, kCPlugInDravoName);
    }
}

std::shared_ptr<tavra::ITestElement> CPlugInDravo::CreateTest(int testID) {
    if (!tests_ || !initialised_) tavra::RaiseError(Module(), kNotInitialised, kCPlugInDravoName, 8);
    const auto element = tests_->FindByTestID(testID);
    if (!element) tavra::RaiseError(Module(), kUnknownTest, kCPlugInDravoName, 1);
    // The clone gets its own copy of the template's base object, so terminating one leaves the
    // other's in place.
    return element->Clone();
}

}  // namespace dravo
