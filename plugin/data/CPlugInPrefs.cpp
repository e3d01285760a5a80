#include "CPlugInPrefs.h"

#include "CTrumpetCurveSetting.h"
#include "FDialogWrapper.h"
#include "MLanguageID.h"
#include "MUtils.h"
#include "tavra/Host.h"
#include "tavra/HostError.h"
#include "tavra/RegistryKey.h"

namespace dravo {

namespace {
const QString kCPlugInPrefsName = QStringLiteral("CPlugInPrefs");
}  // namespace

CPlugInPrefs::CPlugInPrefs(QObject* parent) : QObject(parent) {}
CPlugInPrefs::~CPlugInPrefs() = default;

QString CPlugInPrefs::nextKey() {
    // Counted up before use, here and when loading, so that no two settings ever share a key.
    return QStringLiteral("K") + QString::number(++keyCounter_);
}

std::shared_ptr<CTrumpetCurveSetting> CPlugInPrefs::CreateNewItem() {
    auto setting = std::make_shared<CTrumpetCurveSetting>();
    tavra::SkipOnError(kCPlugInPrefsName, [&] {
        setting->Initialize(nextKey());
        if (tcSettings_) tcSettings_->append(setting);
        setting->SetName(
            tavra::GetText(QLatin1String(MUtils::kPlugInName), QLatin1String(MLanguageID::kNewItem)));
    });
    return setting;
}

std::shared_ptr<tavra::IDialog> CPlugInPrefs::CreateDialog() {
    std::shared_ptr<tavra::IDialog> dialog;
    tavra::SkipOnError(kCPlugInPrefsName, [&] {
        dialog =
            FDialogWrapper::Create(QStringLiteral("NordalDravo.XPlugInPrefs"),
                                   QVariant::fromValue(std::shared_ptr<tavra::ISetup>(shared_from_this())));
    });
    return dialog;
}

void CPlugInPrefs::RegLoad(std::uint32_t, const QString&) {
    tcSettings_ = std::make_shared<SettingList>();
    tavra::SkipOnError(kCPlugInPrefsName, [&] {
        // Nothing stored yet means the default unit, not what an edit that was never confirmed
        // (a cancelled preferences dialog) left in this object; a stored value out of range still
        // leaves the previous one.
        tavra::RegistryKey settings;
        const bool stored =
            settings.OpenKey(tavra::HKEY_LOCAL_MACHINE, QLatin1String(MUtils::kSettingsKey)) &&
            settings.ValueExists(QLatin1String(MUtils::kPressureUnitValue));
        pressureUnit_ = MUtils::StoredPressureUnit(stored ? pressureUnit_ : 1);
    });
    tavra::SkipOnError(kCPlugInPrefsName, [&] {
        tavra::RegistryKey key;
        if (!key.OpenKey(tavra::HKEY_LOCAL_MACHINE, QLatin1String(MUtils::kTrumpetCurveSettingsKey))) return;
        const int n = key.SubKeyCount();
        for (int i = 0; i < n; ++i) {
            tavra::SkipOnError(kCPlugInPrefsName, [&] {
                const tavra::RegistryKey sub = key.OpenSubKey(i);
                auto setting = std::make_shared<CTrumpetCurveSetting>();
                setting->Initialize(nextKey());
                // A setting whose stored spans do not parse is left out.
                if (setting->RegLoad(&sub)) tcSettings_->append(setting);
            });
        }
    });
}

void CPlugInPrefs::RegSave(std::uint32_t root, const QString& key) {
    tavra::SkipOnError(kCPlugInPrefsName, [&] {
        tavra::RegistryKey settings;
        settings.CreateKey(tavra::HKEY_LOCAL_MACHINE, QLatin1String(MUtils::kSettingsKey));
        if (settings.OpenKey(tavra::HKEY_LOCAL_MACHINE, QLatin1String(MUtils::kSettingsKey))) {
            settings.WriteValue32(QLatin1String(MUtils::kPressureUnitValue), pressureUnit_);
        }
    });
    // Without the editor's rows there is nothing to write: the stored library stays as it is.
    if (listItems_) {
        const QString path = QLatin1String(MUtils::kTrumpetCurveSettingsKey);
        tavra::SkipOnError(kCPlugInPrefsName, [&] {
            tavra::RegistryKey library;
            library.CreateKey(tavra::HKEY_LOCAL_MACHINE, path);
            if (!library.OpenKey(tavra::HKEY_LOCAL_MACHINE, path)) return;
            for (int i = library.SubKeyCount() - 1; i >= 0; --i)
                library.DeleteSubKey(library.SubKeyName(i));
        });
        for (const PrefsListItem& item : *listItems_) {
            if (!item.tag) continue;
            tavra::SkipOnError(kCPlugInPrefsName, [&] {
                item.tag->RegSave(tavra::HKEY_LOCAL_MACHINE, path + QLatin1Char('\\') + item.text);
            });
        }
    }
    RegLoad(root, key);
    emit AfterRegSave();
}

}  // namespace dravo
