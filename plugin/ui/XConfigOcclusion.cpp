#include "XConfigOcclusion.h"

#include "CConfigOcclusion.h"
#include "MKeyFilter.h"
#include "MLanguageID.h"
#include "MUtils.h"
#include "XUpDown.h"

#include "tavra/ClassRegistry.h"
#include "tavra/Host.h"
#include "tavra/HostError.h"
#include "tavra/Platform.h"
#include "tavra/Twips.h"
#include "tavra/XHelpText.h"
#include "tavra/XTestGuideSettings.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <cmath>

namespace dravo {

namespace {
const tavra::ClassRegistration registration(QStringLiteral("NordalDravo.XConfigOcclusion"),
                                            [] { return new XConfigOcclusion; });
const QString kNumberKeys = QStringLiteral("0123456789\b.,-");
}  // namespace

XConfigOcclusion::XConfigOcclusion(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("XConfigOcclusion"));
    const auto px = [this](int twips) { return tavra::TwipsToPixels(twips, this); };
    auto* row = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    row->addLayout(left);

    fraTestSettings_ = new QGroupBox(QLatin1String(MLanguageID::kOcclusionTestSettings), this);
    auto* grid = new QGridLayout(fraTestSettings_);
    auto* lblFlow = new QLabel(QLatin1String(MLanguageID::kOcclFlowRateLabel), fraTestSettings_);
    txtSettings_[0] = new QLineEdit(fraTestSettings_);
    lblFlow->setBuddy(txtSettings_[0]);
    chkReversingPump_ = new QCheckBox(QLatin1String(MLanguageID::kReversingPumpLabel), fraTestSettings_);
    auto* lblDelay = new QLabel(QLatin1String(MLanguageID::kReverseDelayLabel), fraTestSettings_);
    txtSettings_[1] = new QLineEdit(fraTestSettings_);
    lblDelay->setBuddy(txtSettings_[1]);
    updReverseDelay_ = new XUpDown(QStringLiteral("Delay"), fraTestSettings_);
    for (QLineEdit* box : txtSettings_) {
        box->setFixedWidth(px(1200));
        MKeyFilter::Install(box, kNumberKeys);
    }
    grid->addWidget(lblFlow, 0, 0, 1, 3);
    grid->addWidget(txtSettings_[0], 1, 0);
    grid->addWidget(chkReversingPump_, 2, 0, 1, 3, Qt::AlignLeft);
    grid->addWidget(lblDelay, 3, 0, 1, 3);
    grid->addWidget(txtSettings_[1], 4, 0);
    grid->addWidget(updReverseDelay_, 4, 1, Qt::AlignLeft);
    grid->setColumnStretch(2, 1);
    left->addWidget(fraTestSettings_);

    fraTGSettings_ = new QGroupBox(QLatin1String(MLanguageID::kTestGuideSettingsCaption), this);
    auto* tg = new QVBoxLayout(fraTGSettings_);
    xtgTestGuideConfig_ = new tavra::XTestGuideSettings(fraTGSettings_);
    tg->addWidget(xtgTestGuideConfig_);
    left->addWidget(fraTGSettings_);
    left->addStretch(1);

    xhtHelpText_ = new tavra::XHelpText(this);
    xhtHelpText_->setObjectName(QLatin1String(MLanguageID::kOcclusionSettingsHelp));
    xhtHelpText_->setFixedWidth(px(3600));
    row->addWidget(xhtHelpText_);

    connect(txtSettings_[0], &QLineEdit::textChanged, this, [this] { SettingChanged(0); });
    connect(txtSettings_[1], &QLineEdit::textChanged, this, [this] { SettingChanged(1); });
    connect(chkReversingPump_, &QCheckBox::clicked, this, &XConfigOcclusion::ReversingClicked);
    connect(updReverseDelay_, &XUpDown::Up, this, [this] { StepReverseDelay(+1); });
    connect(updReverseDelay_, &XUpDown::Down, this, [this] { StepReverseDelay(-1); });
    connect(xtgTestGuideConfig_, &tavra::XTestGuideSettings::Change, this, [this] {
        if (!initialising_) Notify();
    });
}

void XConfigOcclusion::Initialize(const QVariant& data) {
    initialising_ = true;
    tavra::IgnoreErrors([&] {
        const QString module = QLatin1String(MUtils::kPlugInName);
        tavra::host().language().TranslateCaptions(this, module);
        xhtHelpText_->SetText(tavra::GetText(module, QLatin1String(MLanguageID::kOcclusionSettingsHelp)));
        for (QLabel* label : findChildren<QLabel*>())
            if (label->buddy())
                label->buddy()->setAccessibleName(QString(label->text()).remove(QLatin1Char(':')));
        chkReversingPump_->setAccessibleName(QString(chkReversingPump_->text()).remove(QLatin1Char(':')));
    });
    config_ = std::dynamic_pointer_cast<CConfigOcclusion>(data.value<std::shared_ptr<tavra::IConfigData>>());
    if (!config_) {
        SetLocked(true);
    } else {
        tavra::IgnoreErrors([&] { xtgTestGuideConfig_->Initialize(config_->TestGuideSettings()); });
        tavra::IgnoreErrors([&] { txtSettings_[0]->setText(tavra::ValueToText(config_->FlowRate())); });
        tavra::IgnoreErrors([&] { txtSettings_[1]->setText(QString::number(config_->ReverseDelay())); });
        tavra::IgnoreErrors([&] { chkReversingPump_->setChecked(config_->ReversingPump()); });
    }
    initialising_ = false;
}

// Runs while initialising too, so what was loaded is stored back within range.
void XConfigOcclusion::SettingChanged(int index) {
    if (!config_) return;
    tavra::IgnoreErrors([&] {
        double v = tavra::LeadingNumber(txtSettings_[index]->text());
        if (index == 0) {
            v = std::clamp(v, 0.1, 1000.0);
            config_->SetFlowRate(static_cast<float>(v));
        } else {
            v = std::clamp(v, 0.0, 999.0);
            config_->SetReverseDelay(static_cast<int>(tavra::RoundHalfEvenToInt(v)));
        }
    });
    if (!initialising_) Notify();
}

void XConfigOcclusion::ReversingClicked() {
    if (initialising_ || !config_) return;
    tavra::IgnoreErrors([&] { config_->SetReversingPump(chkReversingPump_->isChecked()); });
    Notify();
}

void XConfigOcclusion::StepReverseDelay(int direction) {
    if (locked_) return;
    tavra::IgnoreErrors([&] {
        int v = static_cast<int>(tavra::RoundHalfEvenToInt(tavra::LeadingNumber(txtSettings_[1]->text())));
        if (direction < 0) {
            v = v < 1 ? 0 : v - 1;
        } else {
            v = v < 999 ? v + 1 : 999;
        }
        txtSettings_[1]->setText(QString::number(v));
        txtSettings_[1]->setFocus();
        txtSettings_[1]->selectAll();
    });
}

void XConfigOcclusion::SetLocked(bool locked) {
    if (locked == locked_) return;
    locked_ = locked;
    tavra::IgnoreErrors([&] {
        xtgTestGuideConfig_->SetLocked(locked);
        for (QLineEdit* box : txtSettings_)
            box->setReadOnly(locked);
        chkReversingPump_->setEnabled(!locked);
        updReverseDelay_->setEnabled(!locked);
    });
}

void XConfigOcclusion::SetFocus() {
    txtSettings_[0]->setFocus();
}

void XConfigOcclusion::Notify() {
    tavra::IgnoreErrors([&] { tavra::NotifyChange(callBack_); });
}

}  // namespace dravo
