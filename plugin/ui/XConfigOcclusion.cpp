#include "XConfigOcclusion.h"
#include "PlugInText.h"

#include "CConfigOcclusion.h"
#include "MKeyFilter.h"
#include "MLanguageID.h"
#include "MUtils.h"
#include "XUpDown.h"

#include "GuardFlag.h"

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
#include <QLocale>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <optional>

namespace dravo {

namespace {
const tavra::ClassRegistration xConfigOcclusionRegistration(QStringLiteral("NordalDravo.XConfigOcclusion"),
                                                            [] { return new XConfigOcclusion; });
const QString kNumberKeys = QStringLiteral("0123456789\b.,-");
constexpr double kMinFlowRate = CConfigOcclusion::kMinFlowRate, kMaxFlowRate = CConfigOcclusion::kMaxFlowRate;
constexpr double kMinReverseDelay = CConfigOcclusion::kMinReverseDelay,
                 kMaxReverseDelay = CConfigOcclusion::kMaxReverseDelay;
}  // namespace

// Index 0 is the flow rate and index 1 the reverse delay, here and in every method taking an
// index.
XConfigOcclusion::XConfigOcclusion(QWidget* parent) : tavra::CustomControlWidget(parent) {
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
    lblStatus_ = new QLabel(fraTestSettings_);
    lblStatus_->setObjectName(QStringLiteral("lblStatus"));
    lblStatus_->setWordWrap(true);
    lblStatus_->setStyleSheet(QStringLiteral("color: #a00000;"));
    lblStatus_->setVisible(false);
    grid->addWidget(lblStatus_, 5, 0, 1, 3);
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

    // textChanged, unlike textEdited, also fires for setText from code. Initialize and
    // StepReverseDelay depend on that to get their values stored.
    connect(txtSettings_[0], &QLineEdit::textChanged, this, [this] { SettingChanged(0); });
    connect(txtSettings_[1], &QLineEdit::textChanged, this, [this] { SettingChanged(1); });
    connect(txtSettings_[0], &QLineEdit::editingFinished, this, [this] { SettingFinished(0); });
    connect(txtSettings_[1], &QLineEdit::editingFinished, this, [this] { SettingFinished(1); });
    // clicked, unlike toggled, stays quiet on setChecked, so loading the check box does not write
    // back to the config.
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
        updReverseDelay_->SetAccessibleCaption(
            tavra::GetText(module, QLatin1String(MLanguageID::kReverseDelayLabel))
                .remove(QLatin1Char(':'))
                .trimmed());
    });
    config_ = std::dynamic_pointer_cast<CConfigOcclusion>(data.value<std::shared_ptr<tavra::IConfigData>>());
    if (!config_) {
        SetLocked(true);
    } else {
        tavra::IgnoreErrors([&] { xtgTestGuideConfig_->Initialize(config_->TestGuideSettings()); });
        tavra::IgnoreErrors([&] { txtSettings_[0]->setText(tavra::FieldText(config_->FlowRate())); });
        tavra::IgnoreErrors([&] { txtSettings_[1]->setText(QString::number(config_->ReverseDelay())); });
        tavra::IgnoreErrors([&] { chkReversingPump_->setChecked(config_->ReversingPump()); });
        // What was stored back within range is what the boxes show.
        for (int i = 0; i < 2; ++i)
            if (StoredDiffersFromShown(i)) ShowStored(i);
    }
    initialising_ = false;
}

// Runs while initialising too, so what was loaded is stored back within range. A number out of
// range stores the nearest allowed value and says so; a text that is no number stores nothing, and
// one grouped as the language groups thousands ("1.000" in German) also takes back what its first
// keystrokes stored.
void XConfigOcclusion::SettingChanged(int index) {
    if (!config_ || rewriting_) return;
    bool changed = false;
    tavra::IgnoreErrors([&] {
        if (!initialising_ && !pending_[index]) {
            pending_[index] = true;
            entryFlowRate_ = config_->FlowRate();
            entryReverseDelay_ = config_->ReverseDelay();
        }
        const QString text = txtSettings_[index]->text();
        const std::optional<double> typed = tavra::TypedNumber(text);
        if (!typed) {
            if (pending_[index] && tavra::AmbiguousGrouping(text)) {
                const float flowBefore = config_->FlowRate();
                const int delayBefore = config_->ReverseDelay();
                RestoreEntryStart(index);
                changed = flowBefore != config_->FlowRate() || delayBefore != config_->ReverseDelay();
                ShowStatus(index, MUtils::AmbiguousNumberText(text));
            }
            return;
        }
        if (index == 0) {
            const float v = static_cast<float>(std::clamp(*typed, kMinFlowRate, kMaxFlowRate));
            changed = v != config_->FlowRate();
            config_->SetFlowRate(v);
            ShowStatus(0, *typed < kMinFlowRate || *typed > kMaxFlowRate ? RangeText(0) : QString());
        } else {
            const int v = static_cast<int>(
                tavra::RoundHalfEvenToInt(std::clamp(*typed, kMinReverseDelay, kMaxReverseDelay)));
            changed = v != config_->ReverseDelay();
            config_->SetReverseDelay(v);
            ShowStatus(1, *typed < kMinReverseDelay || *typed > kMaxReverseDelay ? RangeText(1) : QString());
        }
    });
    if (changed && !initialising_) Notify();
}

void XConfigOcclusion::RestoreEntryStart(int index) {
    if (index == 0) {
        config_->SetFlowRate(entryFlowRate_);
    } else {
        config_->SetReverseDelay(entryReverseDelay_);
    }
}

// The entry is complete: the box shows what was stored.
void XConfigOcclusion::SettingFinished(int index) {
    if (!config_ || rewriting_ || initialising_) return;
    pending_[index] = false;
    tavra::IgnoreErrors([&] {
        if (!StoredDiffersFromShown(index)) return;
        const QString text = txtSettings_[index]->text();
        if (!tavra::TypedNumber(text))
            ShowStatus(index,
                       tavra::AmbiguousGrouping(text) ? MUtils::AmbiguousNumberText(text) : RangeText(index));
        ShowStored(index);
    });
}

bool XConfigOcclusion::StoredDiffersFromShown(int index) const {
    const std::optional<double> typed = tavra::TypedNumber(txtSettings_[index]->text());
    if (!typed) return true;
    // The flow rate is compared as float because it was stored as one; 0.1 as a double is not
    // equal to 0.1f and would count as different. The delay is compared unrounded, so a typed 2.5
    // differs from the stored 2 and gets rewritten.
    return index == 0 ? static_cast<float>(*typed) != config_->FlowRate()
                      : *typed != static_cast<double>(config_->ReverseDelay());
}

void XConfigOcclusion::ShowStored(int index) {
    const GuardFlag guard(rewriting_);
    tavra::IgnoreErrors([&] {
        txtSettings_[index]->setText(index == 0 ? tavra::FieldText(config_->FlowRate())
                                                : QString::number(config_->ReverseDelay()));
    });
}

QString XConfigOcclusion::RangeText(int index) const {
    const auto number = [](double v) { return QLocale().toString(v, 'g', 7); };
    const QString module = QLatin1String(MUtils::kPlugInName);
    return index == 0 ? tavra::GetText(module, QLatin1String(MLanguageID::kFlowRateRange),
                                       {number(kMinFlowRate), number(kMaxFlowRate)})
                      : tavra::GetText(module, QLatin1String(MLanguageID::kReverseDelayRange),
                                       {number(kMinReverseDelay), number(kMaxReverseDelay)});
}

// Says why a box shows another value than was typed; an empty text clears the box's note.
void XConfigOcclusion::ShowStatus(int index, const QString& text) {
    txtSettings_[index]->setToolTip(text);
    if (!text.isEmpty()) {
        statusIndex_ = index;
        lblStatus_->setText(text);
        lblStatus_->setVisible(true);
    } else if (statusIndex_ == index) {
        statusIndex_ = -1;
        lblStatus_->clear();
        lblStatus_->setVisible(false);
    }
}

void XConfigOcclusion::ReversingClicked() {
    if (initialising_ || !config_) return;
    tavra::IgnoreErrors([&] { config_->SetReversingPump(chkReversingPump_->isChecked()); });
    Notify();
}

// Steps from the number in the box and leaves storing and notifying to SettingChanged. At 999,
// stepping up sets the same text, so no signal fires and nothing is notified.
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
        // With the number selected, the next typed digit replaces it.
        txtSettings_[1]->selectAll();
    });
}

void XConfigOcclusion::SetLocked(bool locked) {
    if (locked == locked_) return;
    locked_ = locked;
    tavra::IgnoreErrors([&] {
        xtgTestGuideConfig_->SetLocked(locked);
        // Read-only boxes, unlike disabled ones, still let their text be selected and copied.
        for (QLineEdit* box : txtSettings_)
            box->setReadOnly(locked);
        chkReversingPump_->setEnabled(!locked);
        updReverseDelay_->setEnabled(!locked);
    });
}

void XConfigOcclusion::SetFocus() {
    txtSettings_[0]->setFocus();
}

}  // namespace dravo
