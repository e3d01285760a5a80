#include "XConfigFlow.h"

#include "CConfigFlow.h"
#include "MKeyFilter.h"
#include "MLanguageID.h"
#include "MPanelUtils.h"
#include "MUtils.h"
#include "XTimeBox.h"
#include "XTrumpetCurveSettings.h"
#include "XUpDown.h"

#include "tavra/ClassRegistry.h"
#include "tavra/Host.h"
#include "tavra/HostError.h"
#include "tavra/Messages.h"
#include "tavra/Platform.h"
#include "tavra/Twips.h"
#include "tavra/XHelpText.h"
#include "tavra/XTestGuideSettings.h"

#include <QActionGroup>
#include <QCursor>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace dravo {

namespace {
const tavra::ClassRegistration registration(QStringLiteral("NordalDravo.XConfigFlow"),
                                            [] { return new XConfigFlow; });
const QString kNumberKeys = QStringLiteral("0123456789\b.,-");
constexpr int kMaxIntervals = 9999;

QString Module() {
    return QLatin1String(MUtils::kPlugInName);
}
}  // namespace

XConfigFlow::XConfigFlow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("XConfigFlow"));
    const auto px = [this](int twips) { return tavra::TwipsToPixels(twips, this); };
    auto* row = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    row->addLayout(left, 1);

    fraTestSettings_ = new QGroupBox(QLatin1String(MLanguageID::kFlowTestSettings), this);
    auto* grid = new QGridLayout(fraTestSettings_);
    grid->setHorizontalSpacing(px(240));
    const auto caption = [&](const char* text, QWidget* buddy) {
        auto* label = new QLabel(QLatin1String(text), fraTestSettings_);
        label->setBuddy(buddy);
        return label;
    };
    for (QLineEdit*& box : txtTestSettings_) {
        box = new QLineEdit(fraTestSettings_);
        box->setFixedWidth(px(1200));
        MKeyFilter::Install(box, kNumberKeys);
    }
    xtbTestTime_ = new XTimeBox(fraTestSettings_);
    xtbDelayTime_ = new XTimeBox(fraTestSettings_);
    for (XTimeBox* box : {xtbTestTime_, xtbDelayTime_}) {
        box->SetHoursStep(1);
        box->SetMinutesStep(1);
        box->SetSecondsStep(1);
    }
    lblBackPressure_ = new QLabel(QStringLiteral("Back pressure:"), fraTestSettings_);
    lblBackPressure_->setBuddy(txtTestSettings_[1]);
    lblBackPressure_->setCursor(Qt::PointingHandCursor);
    lblBackPressure_->installEventFilter(this);
    imgPopupPressure_ = new QLabel(fraTestSettings_);
    imgPopupPressure_->setPixmap(MPanelUtils::DownArrowPicture());
    imgPopupPressure_->setCursor(Qt::PointingHandCursor);
    imgPopupPressure_->installEventFilter(this);
    updInterrogation_ = new XUpDown(QStringLiteral("dT"), fraTestSettings_);

    auto* pressureCaption = new QHBoxLayout;
    pressureCaption->setSpacing(px(60));
    pressureCaption->addWidget(lblBackPressure_);
    pressureCaption->addWidget(imgPopupPressure_);
    pressureCaption->addStretch(1);
    auto* interrogation = new QHBoxLayout;
    interrogation->setSpacing(0);
    interrogation->addWidget(txtTestSettings_[2]);
    interrogation->addWidget(updInterrogation_);
    interrogation->addStretch(1);

    grid->addWidget(caption(MLanguageID::kFlowRateLabel, txtTestSettings_[0]), 0, 0);
    grid->addWidget(txtTestSettings_[0], 1, 0);
    grid->addLayout(pressureCaption, 2, 0);
    grid->addWidget(txtTestSettings_[1], 3, 0);
    grid->addWidget(caption(MLanguageID::kInterrogationTimeLabel, txtTestSettings_[2]), 4, 0);
    grid->addLayout(interrogation, 5, 0);
    grid->addWidget(caption(MLanguageID::kTestTimeLabel, xtbTestTime_->Field(0)), 0, 1);
    grid->addWidget(xtbTestTime_, 1, 1);
    grid->addWidget(caption(MLanguageID::kDelayTimeLabel, xtbDelayTime_->Field(0)), 2, 1);
    grid->addWidget(xtbDelayTime_, 3, 1);
    grid->setColumnStretch(2, 1);
    left->addWidget(fraTestSettings_);

    fraTCSettings_ = new QGroupBox(QLatin1String(MLanguageID::kTrumpetCurveSettings), this);
    auto* tc = new QVBoxLayout(fraTCSettings_);
    xtcTCSettings_ = new XTrumpetCurveSettings(fraTCSettings_);
    // It lays itself out in whatever rectangle it gets: give it its designed height at least.
    xtcTCSettings_->setMinimumSize(px(2340), px(1800));
    tc->addWidget(xtcTCSettings_);
    left->addWidget(fraTCSettings_);

    fraTGSettings_ = new QGroupBox(QLatin1String(MLanguageID::kTestGuideSettingsCaption), this);
    auto* tg = new QVBoxLayout(fraTGSettings_);
    xtgTestGuideConfig_ = new tavra::XTestGuideSettings(fraTGSettings_);
    tg->addWidget(xtgTestGuideConfig_);
    left->addWidget(fraTGSettings_);
    left->addStretch(1);

    xhtHelpText_ = new tavra::XHelpText(this);
    xhtHelpText_->setFixedWidth(px(3600));
    row->addWidget(xhtHelpText_);

    mnuPressureUnitPopup_ = new QMenu(QStringLiteral("Pressure Unit Popup"), this);
    auto* group = new QActionGroup(mnuPressureUnitPopup_);
    group->setExclusive(true);
    for (int code = 1; code <= 8; ++code) {
        QAction* item = mnuPressureUnitPopup_->addAction(MUtils::PressureUnitName(code));
        item->setCheckable(true);
        group->addAction(item);
    }

    connect(txtTestSettings_[0], &QLineEdit::textChanged, this, &XConfigFlow::FlowRateChanged);
    connect(txtTestSettings_[1], &QLineEdit::textChanged, this, &XConfigFlow::BackPressureChanged);
    connect(txtTestSettings_[2], &QLineEdit::textChanged, this, &XConfigFlow::InterrogationChanged);
    // A rewrite of the boxes is judged once, when it is complete.
    connect(xtbTestTime_, &XTimeBox::ValueChanged, this, [this] {
        if (!xtbTestTime_->Rewriting()) TestTimeChanged();
    });
    connect(xtbTestTime_, &XTimeBox::Rewritten, this, &XConfigFlow::TestTimeChanged);
    connect(xtbDelayTime_, &XTimeBox::ValueChanged, this, [this] {
        if (!xtbDelayTime_->Rewriting()) DelayTimeChanged();
    });
    connect(xtbDelayTime_, &XTimeBox::Rewritten, this, &XConfigFlow::DelayTimeChanged);
    connect(updInterrogation_, &XUpDown::Up, this, [this] { StepInterrogation(+1); });
    connect(updInterrogation_, &XUpDown::Down, this, [this] { StepInterrogation(-1); });
    connect(xtcTCSettings_, &XTrumpetCurveSettings::Change, this, [this] {
        if (!initialising_) Notify();
    });
    connect(xtgTestGuideConfig_, &tavra::XTestGuideSettings::Change, this, [this] {
        if (!initialising_) Notify();
    });
}

void XConfigFlow::Initialize(const QVariant& data) {
    initialising_ = true;
    tavra::IgnoreErrors([&] {
        tavra::host().language().TranslateCaptions(this, Module());
        xhtHelpText_->SetText(tavra::GetText(Module(), QLatin1String(MLanguageID::kFlowSettingsHelp)));
        for (QLabel* label : findChildren<QLabel*>())
            if (label->buddy())
                label->buddy()->setAccessibleName(QString(label->text()).remove(QLatin1Char(':')));
        imgPopupPressure_->setAccessibleName(mnuPressureUnitPopup_->title());
    });
    config_ = std::dynamic_pointer_cast<CConfigFlow>(data.value<std::shared_ptr<tavra::IConfigData>>());
    if (!config_) {
        SetLocked(true);
    } else {
        tavra::IgnoreErrors([&] { xtgTestGuideConfig_->Initialize(config_->TestGuideSettings()); });
        tavra::IgnoreErrors([&] { xtcTCSettings_->Initialize(config_->TrumpetCurveSetting()); });
        LoadFields();
    }
    initialising_ = false;
}

void XConfigFlow::LoadFields() {
    tavra::IgnoreErrors([&] { txtTestSettings_[0]->setText(tavra::ValueToText(config_->FlowRate())); });
    tavra::IgnoreErrors([&] { txtTestSettings_[1]->setText(tavra::ValueToText(config_->BackPressure())); });
    tavra::IgnoreErrors([&] { txtTestSettings_[2]->setText(QString::number(config_->InterrogationTime())); });
    tavra::IgnoreErrors([&] { SetBackPressureCaption(config_->PressureUnit()); });
    tavra::IgnoreErrors([&] { xtbTestTime_->SetValue(QString::number(config_->TestTime())); });
    tavra::IgnoreErrors([&] { xtbDelayTime_->SetValue(QString::number(config_->DelayTime())); });
}

void XConfigFlow::SetBackPressureCaption(int unit) {
    lblBackPressure_->setText(tavra::GetText(Module(), QLatin1String(MLanguageID::kBackPressureLabel),
                                             {MUtils::PressureUnitName(unit)}));
    txtTestSettings_[1]->setAccessibleName(QString(lblBackPressure_->text()).remove(QLatin1Char(':')));
}

int XConfigFlow::InterrogationLimit() const {
    const double seconds = xtbTestTime_->Value(XTimeBox::etfSeconds).toDouble();
    return static_cast<int>(tavra::RoundHalfEvenToInt(seconds / kMaxIntervals));
}

void XConfigFlow::FlowRateChanged() {
    if (initialising_ || !config_) return;
    tavra::IgnoreErrors(
        [&] { config_->SetFlowRate(static_cast<float>(tavra::LeadingNumber(txtTestSettings_[0]->text()))); });
    Notify();
}

void XConfigFlow::BackPressureChanged() {
    if (initialising_ || !config_) return;
    tavra::IgnoreErrors([&] {
        config_->SetBackPressure(static_cast<float>(tavra::LeadingNumber(txtTestSettings_[1]->text())));
    });
    Notify();
}

void XConfigFlow::InterrogationChanged() {
    if (initialising_ || !config_) return;
    tavra::IgnoreErrors([&] {
        const double value = tavra::LeadingNumber(txtTestSettings_[2]->text());
        const int limit = InterrogationLimit();
        if (value < limit) {
            MUtils::ShowMessage(tavra::GetText(Module(), QLatin1String(MLanguageID::kInterrogationWarning),
                                               {QString::number(limit)}),
                                tavra::mb::Exclamation | tavra::mb::OkOnly);
        } else {
            config_->SetInterrogationTime(static_cast<int>(tavra::RoundHalfEvenToInt(value)));
        }
    });
    Notify();
}

void XConfigFlow::TestTimeChanged() {
    if (initialising_ || !config_) return;
    tavra::IgnoreErrors([&] {
        const int limit = InterrogationLimit();
        if (config_->InterrogationTime() >= limit) {
            config_->SetTestTime(xtbTestTime_->Value(XTimeBox::etfSeconds).toInt());
            Notify();
            return;
        }
        MUtils::ShowMessage(tavra::GetText(Module(), QLatin1String(MLanguageID::kInterrogationWarning),
                                           {QString::number(limit)}),
                            tavra::mb::Exclamation | tavra::mb::OkOnly);
        // The longest test the interrogation time allows; it comes back here, passes and is stored.
        xtbTestTime_->SetValue(MUtils::FormatSeconds(config_->InterrogationTime() * kMaxIntervals));
    });
}

void XConfigFlow::DelayTimeChanged() {
    if (initialising_ || !config_) return;
    tavra::IgnoreErrors([&] { config_->SetDelayTime(xtbDelayTime_->Value(XTimeBox::etfSeconds).toInt()); });
    Notify();
}

void XConfigFlow::StepInterrogation(int direction) {
    if (locked_) return;
    tavra::IgnoreErrors([&] {
        int v =
            static_cast<int>(tavra::RoundHalfEvenToInt(tavra::LeadingNumber(txtTestSettings_[2]->text())));
        if (direction > 0) {
            v += 30;
            v -= v % 30;
            v = qMin(v, 999);
        } else {
            v = v % 30 != 0 ? v - v % 30 : v - 30;
            v = qMax(v, 1);
        }
        txtTestSettings_[2]->setText(QString::number(v));
    });
}

void XConfigFlow::OpenPressureUnitMenu(int choose) {
    if (!config_ || locked_) return;
    try {
        const QList<QAction*> items = mnuPressureUnitPopup_->actions();
        for (int i = 0; i < items.size(); ++i)
            items[i]->setChecked(i == config_->PressureUnit() - 1);
        if (choose >= 0 && choose < items.size()) {
            items[choose]->setChecked(true);
        } else {
            mnuPressureUnitPopup_->exec(QCursor::pos());
        }
        int code = 0;
        for (int i = 0; i < items.size() && code == 0; ++i)
            if (items[i]->isChecked()) code = i + 1;
        if (code != 0 && code != config_->PressureUnit()) {
            SetBackPressureCaption(code);
            config_->SetPressureUnit(code);
        }
    } catch (const std::exception& e) {
        tavra::ReportError(e, QStringLiteral("XConfigFlow"));
    }
}

bool XConfigFlow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress &&
        (watched == lblBackPressure_ || watched == imgPopupPressure_)) {
        if (watched == lblBackPressure_ || imgPopupPressure_->isEnabled()) OpenPressureUnitMenu();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void XConfigFlow::SetLocked(bool locked) {
    if (locked == locked_) return;
    locked_ = locked;
    tavra::IgnoreErrors([&] {
        for (QLineEdit* box : txtTestSettings_)
            box->setReadOnly(locked);
        xtgTestGuideConfig_->SetLocked(locked);
        xtcTCSettings_->SetLocked(locked);
        xtbDelayTime_->SetLocked(locked);
        xtbTestTime_->SetLocked(locked);
        updInterrogation_->setEnabled(!locked);
        imgPopupPressure_->setEnabled(!locked);
    });
}

void XConfigFlow::SetFocus() {
    txtTestSettings_[0]->setFocus();
}

void XConfigFlow::Notify() {
    tavra::IgnoreErrors([&] { tavra::NotifyChange(callBack_); });
}

}  // namespace dravo
