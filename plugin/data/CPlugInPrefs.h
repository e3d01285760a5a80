#pragma once

#include "tavra/IPlugInTypes.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

namespace dravo {

class CTrumpetCurveSetting;

// One row of the preferences editor's list: its position number as text and the setting it shows.
struct PrefsListItem {
    QString text;
    std::shared_ptr<CTrumpetCurveSetting> tag;
};
using PrefsListItems = QList<PrefsListItem>;

// The plug-in's preferences in the registry: the default pressure unit of new tests and the
// library of named trumpet-curve settings.
class CPlugInPrefs : public QObject, public tavra::ISetup, public std::enable_shared_from_this<CPlugInPrefs> {
    Q_OBJECT
public:
    using SettingList = QList<std::shared_ptr<CTrumpetCurveSetting>>;

    explicit CPlugInPrefs(QObject* parent = nullptr);
    ~CPlugInPrefs() override;

    // The library as last loaded; null before the first RegLoad.
    [[nodiscard]] std::shared_ptr<SettingList> TCSettings() const { return tcSettings_; }
    [[nodiscard]] int PressureUnit() const { return pressureUnit_; }
    void SetPressureUnit(int unit) { pressureUnit_ = unit; }
    // The editor's rows, which RegSave writes; shared so that the editor keeps changing them.
    void Initialize(const std::shared_ptr<PrefsListItems>& listItems) { listItems_ = listItems; }
    // A new, unnamed setting with a fresh key, added to the library when there is one.
    std::shared_ptr<CTrumpetCurveSetting> CreateNewItem();

    // ISetup
    bool HasDialog() override { return true; }
    [[nodiscard]] QVariant Settings() const override { return {}; }
    void SetSettings(const QVariant&) override {}
    std::shared_ptr<tavra::IDialog> CreateDialog() override;
    void RegLoad(std::uint32_t root, const QString& key) override;
    void RegSave(std::uint32_t root, const QString& key) override;

signals:
    void AfterRegSave();

private:
    [[nodiscard]] QString nextKey();

    int pressureUnit_ = 1;
    std::shared_ptr<SettingList> tcSettings_;
    int keyCounter_ = 0;
    std::shared_ptr<PrefsListItems> listItems_;
};

}  // namespace dravo
