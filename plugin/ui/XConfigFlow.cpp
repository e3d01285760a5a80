#include "XConfigFlow.h"
#include "PlugInText.h"

#include "CConfigFlow.h"
#include "MKeyFilter.h"
#include "MLanguageID.h"
#include "MPanelUtils.h"
#include "MUtils.h"
#include "XTimeBox.h"
#include "XTrumpetCurveSettings.h"
#include "XUpDown.h"

#include "GuardFlag.h"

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
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace dravo {

namespace {
// Built during static initialisation with a factory, so the control can be made by name without
// the caller knowing the class.
const tavra::ClassRegistration xConfigFlowRegistration(QStringLiteral("NordalDravo.XConfigFlow"),
                                                       [] { return new XConfigFlow; });
// Point and comma both pass, so either can serve as the decimal sign; whether the text is a number
// is decided later by tavra::TypedNumber.
const QString kNumberKeys = QStringLiteral("0123456789\b.,-");
// Relates the two times, both in seconds: InterrogationLimit divides the test time by it, and
// TestTimeFinished multiplies the interrogation time by it.
constexpr int kMaxIntervals = 9999;

}  // namespace

// Builds the children first and connects their signals last, so that nothing done during
// construction reaches a handler. The boxes' order is fixed: 0 is flow rate, 1 back pressure and 2
// interrogation time, because the field constants are also used as indexes into txtTestSettings_.
XConfigFlow::XConfigFlow(QWidget* parent) : tavra::CustomControlWidget(parent) {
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
    // Labels have no click signal; presses on the caption and on the arrow are caught in
    // eventFilter, and both open the unit menu.
    lblBackPressure_->installEventFilter(this);
    imgPopupPressure_ = new QLabel(fraTestSettings_);
    imgPopupPressure_->setPixmap(MPanelUtils::DownArrowPicture());
    imgPopupPressure_->setCursor(Qt::PointingHandCursor);
    imgPopupPressure_->installEventFilter(this);
    updInterrogation_ = new XUpDown(QStringLiteral("dT"), fraTestSettings_);
    MPanelUtils::MakeKeyboardPopup(imgPopupPressure_, [this] {
        if (imgPopupPressure_->isEnabled()) OpenPressureUnitMenu();
    });
    // The unit belongs with the back pressure: tabbing goes from its box to the unit.
    QWidget::setTabOrder(txtTestSettings_[1], imgPopupPressure_);
    QWidget::setTabOrder(imgPopupPressure_, txtTestSettings_[2]);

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
    lblStatus_ = new QLabel(fraTestSettings_);
    lblStatus_->setObjectName(QStringLiteral("lblStatus"));
    lblStatus_->setWordWrap(true);
    lblStatus_->setStyleSheet(QStringLiteral("color: #a00000;"));
    // A hidden widget takes no room in the layout, so the row appears only when ShowStatus has
    // something to say.
    lblStatus_->setVisible(false);
    grid->addWidget(lblStatus_, 6, 0, 1, 3);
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
    // An entry's position is its unit code less one. OpenPressureUnitMenu relies on this both to
    // check the current unit and to read the choice, so entries may not be reordered or inserted
    // between.
    for (int code = 1; code <= 8; ++code) {
        QAction* item = mnuPressureUnitPopup_->addAction(MUtils::PressureUnitName(code));
        item->setCheckable(true);
        group->addAction(item);
    }

    // textChanged also fires when the code sets the text, which is why the handlers test
    // initialising_ and rewriting_.
    connect(txtTestSettings_[0], &QLineEdit::textChanged, this, [this] { NumberTyped(efFlowRate); });
    connect(txtTestSettings_[1], &QLineEdit::textChanged, this, [this] { NumberTyped(efBackPressure); });
    connect(txtTestSettings_[2], &QLineEdit::textChanged, this, &XConfigFlow::InterrogationChanged);
    connect(txtTestSettings_[0], &QLineEdit::editingFinished, this, [this] { NumberFinished(efFlowRate); });
    connect(txtTestSettings_[1], &QLineEdit::editingFinished, this,
            [this] { NumberFinished(efBackPressure); });
    connect(txtTestSettings_[2], &QLineEdit::editingFinished, this, &XConfigFlow::InterrogationFinished);
    // A rewrite of the boxes (a step, SetValue) is a complete entry, judged once when whole.
    connect(xtbTestTime_, &XTimeBox::ValueChanged, this, [this] {
        if (!xtbTestTime_->Rewriting()) TestTimeChanged();
    });
    connect(xtbTestTime_, &XTimeBox::Rewritten, this, [this] {
        if (rewriting_ || initialising_) return;
        // TestTimeFinished ignores a field that is not pending, and the typing handler was skipped
        // during the rewrite, so the mark is set here.
        pending_[efTestTime] = true;
        TestTimeFinished();
    });
    connect(xtbTestTime_, &XTimeBox::EditingFinished, this, &XConfigFlow::TestTimeFinished);
    connect(xtbDelayTime_, &XTimeBox::ValueChanged, this, [this] {
        if (!xtbDelayTime_->Rewriting()) DelayTimeChanged();
    });
    connect(xtbDelayTime_, &XTimeBox::Rewritten, this, [this] {
        if (rewriting_ || initialising_) return;
        pending_[efDelayTime] = true;
        DelayTimeFinished();
    });
    connect(xtbDelayTime_, &XTimeBox::EditingFinished, this, &XConfigFlow::DelayTimeFinished);
    connect(updInterrogation_, &XUpDown::Up, this, [this] { StepInterrogation(+1); });
    connect(updInterrogation_, &XUpDown::Down, this, [this] { StepInterrogation(-1); });
    // This control and the test guide settings work on their own settings objects, handed over in
    // Initialize; only the news of a change is passed on from here.
    connect(xtcTCSettings_, &XTrumpetCurveSettings::Change, this, [this] {
        if (!initialising_) Notify();
    });
    connect(xtgTestGuideConfig_, &tavra::XTestGuideSettings::Change, this, [this] {
        if (!initialising_) Notify();
    });
}

void XConfigFlow::Initialize(const QVariant& data) {
    // Filling the boxes fires the same signals as typing. Without this flag, loading would store
    // the values again and report changes nobody made.
    initialising_ = true;
    tavra::IgnoreErrors([&] {
        tavra::host().language().TranslateCaptions(this, Module());
        xhtHelpText_->SetText(tavra::GetText(Module(), QLatin1String(MLanguageID::kFlowSettingsHelp)));
        // Runs after the captions are translated, so the accessible names come out in the chosen
        // language; the colon belongs to the caption only.
        for (QLabel* label : findChildren<QLabel*>())
            if (label->buddy())
                label->buddy()->setAccessibleName(QString(label->text()).remove(QLatin1Char(':')));
        const QString unitChoice = tavra::GetText(Module(), QLatin1String(MLanguageID::kPressureUnitChoice));
        imgPopupPressure_->setAccessibleName(unitChoice);
        mnuPressureUnitPopup_->setAccessibleName(unitChoice);
        const auto plain = [](const char* reference) {
            return tavra::GetText(Module(), QLatin1String(reference)).remove(QLatin1Char(':')).trimmed();
        };
        xtbTestTime_->SetAccessibleCaption(plain(MLanguageID::kTestTimeLabel));
        xtbDelayTime_->SetAccessibleCaption(plain(MLanguageID::kDelayTimeLabel));
        updInterrogation_->SetAccessibleCaption(plain(MLanguageID::kInterrogationTimeLabel));
    });
    // A variant holding anything but a flow configuration gives null. The control then stays
    // visible but locked, and the handlers stop at their test of config_.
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
    tavra::IgnoreErrors([&] { txtTestSettings_[0]->setText(tavra::FieldText(config_->FlowRate())); });
    tavra::IgnoreErrors([&] { txtTestSettings_[1]->setText(tavra::FieldText(config_->BackPressure())); });
    tavra::IgnoreErrors([&] { txtTestSettings_[2]->setText(QString::number(config_->InterrogationTime())); });
    tavra::IgnoreErrors([&] { SetBackPressureCaption(config_->PressureUnit()); });
    tavra::IgnoreErrors([&] { xtbTestTime_->SetValue(QString::number(config_->TestTime())); });
    tavra::IgnoreErrors([&] { xtbDelayTime_->SetValue(QString::number(config_->DelayTime())); });
}

// The unit's name is part of the caption, so this must run whenever the unit changes. The box's
// accessible name is taken from the finished caption to keep the two in step.
void XConfigFlow::SetBackPressureCaption(int unit) {
    lblBackPressure_->setText(tavra::GetText(Module(), QLatin1String(MLanguageID::kBackPressureLabel),
                                             {MUtils::PressureUnitName(unit)}));
    txtTestSettings_[1]->setAccessibleName(QString(lblBackPressure_->text()).remove(QLatin1Char(':')));
}

// The shortest interrogation time accepted for the test time now in the box, which may not be
// stored yet. For 129600 s it is 129600 / 9999 = 12.96, rounded to 13. A short test such as 3600 s
// gives 0, which rules nothing out.
int XConfigFlow::InterrogationLimit() const {
    const double seconds = xtbTestTime_->Value(XTimeBox::etfSeconds).toDouble();
    return static_cast<int>(tavra::RoundHalfEvenToInt(seconds / kMaxIntervals));
}

QString XConfigFlow::RangeText(int field) const {
    // Up to seven significant digits in the user's number format, without trailing zeros.
    const auto number = [](double v) { return QLocale().toString(v, 'g', 7); };
    switch (field) {
        case efFlowRate:
            return tavra::GetText(Module(), QLatin1String(MLanguageID::kFlowRateRange),
                                  {number(CConfigFlow::kMinFlowRate), number(CConfigFlow::kMaxFlowRate)});
        case efBackPressure:
            return tavra::GetText(
                Module(), QLatin1String(MLanguageID::kBackPressureRange),
                {number(CConfigFlow::kMinBackPressure), number(CConfigFlow::kMaxBackPressure),
                 MUtils::PressureUnitName(config_ ? config_->PressureUnit() : 0)});
        case efInterrogation:
            return tavra::GetText(
                Module(), QLatin1String(MLanguageID::kInterrogationRange),
                {number(CConfigFlow::kMinInterrogationTime), number(CConfigFlow::kMaxInterrogationTime)});
        case efTestTime:
            return tavra::GetText(Module(), QLatin1String(MLanguageID::kTestTimeRange),
                                  {MUtils::FormatSeconds(CConfigFlow::kMinTestTime),
                                   MUtils::FormatSeconds(CConfigFlow::kMaxTestTime)});
        default:
            return tavra::GetText(Module(), QLatin1String(MLanguageID::kDelayTimeRange),
                                  {MUtils::FormatSeconds(CConfigFlow::kMinDelayTime),
                                   MUtils::FormatSeconds(CConfigFlow::kMaxDelayTime)});
    }
}

// Says why a field shows another value than was typed; an empty text clears the field's note.
void XConfigFlow::ShowStatus(int field, const QString& text) {
    // The field number selects the widget: up to efInterrogation it is an index into the text
    // boxes, above that one of the two time boxes.
    QWidget* box = field <= efInterrogation ? static_cast<QWidget*>(txtTestSettings_[field])
                                            : (field == efTestTime ? xtbTestTime_ : xtbDelayTime_);
    box->setToolTip(text);
    if (!text.isEmpty()) {
        // The fields share one label, so the last writer is remembered. If the flow rate's note
        // has been replaced by one for the delay time, a valid flow rate clears its own tool tip
        // but leaves the delay note standing.
        statusField_ = field;
        lblStatus_->setText(text);
        lblStatus_->setVisible(true);
    } else if (statusField_ == field) {
        statusField_ = -1;
        lblStatus_->clear();
        lblStatus_->setVisible(false);
    }
}

// Rewrites a box with what the configuration holds, without storing or reporting it again.
void XConfigFlow::ShowStored(int field) {
    const GuardFlag guard(rewriting_);
    tavra::IgnoreErrors([&] {
        switch (field) {
            case efFlowRate:
                txtTestSettings_[0]->setText(tavra::FieldText(config_->FlowRate()));
                break;
            case efBackPressure:
                txtTestSettings_[1]->setText(tavra::FieldText(config_->BackPressure()));
                break;
            case efInterrogation:
                txtTestSettings_[2]->setText(QString::number(config_->InterrogationTime()));
                break;
            case efTestTime:
                xtbTestTime_->SetValue(QString::number(config_->TestTime()));
                break;
            default:
                xtbDelayTime_->SetValue(QString::number(config_->DelayTime()));
                break;
        }
    });
}

// Flow rate and back pressure are stored at each keystroke that gives a number; a number out of
// range stores the nearest allowed value and says so.
void XConfigFlow::NumberTyped(int field) {
    if (initialising_ || rewriting_ || !config_) return;
    if (!pending_[field])
        tavra::IgnoreErrors([&] {
            entryStart_[field] = field == efFlowRate ? config_->FlowRate() : config_->BackPressure();
        });
    pending_[field] = true;
    tavra::IgnoreErrors([&] {
        const QString text = txtTestSettings_[field]->text();
        const std::optional<double> typed = tavra::TypedNumber(text);
        if (!typed && tavra::AmbiguousGrouping(text)) {
            // What the first keystrokes of "1.000" stored ("1") is not kept.
            const float before = field == efFlowRate ? config_->FlowRate() : config_->BackPressure();
            if (field == efFlowRate) {
                config_->SetFlowRate(entryStart_[field]);
            } else {
                config_->SetBackPressure(entryStart_[field]);
            }
            ShowStatus(field, MUtils::AmbiguousNumberText(text));
            if (before != entryStart_[field]) Notify();
        }
        if (!typed) return;
        const double low = field == efFlowRate ? CConfigFlow::kMinFlowRate : CConfigFlow::kMinBackPressure;
        const double high = field == efFlowRate ? CConfigFlow::kMaxFlowRate : CConfigFlow::kMaxBackPressure;
        const float value = static_cast<float>(std::clamp(*typed, low, high));
        const float before = field == efFlowRate ? config_->FlowRate() : config_->BackPressure();
        if (field == efFlowRate) {
            config_->SetFlowRate(value);
        } else {
            config_->SetBackPressure(value);
        }
        ShowStatus(field, *typed < low || *typed > high ? RangeText(field) : QString());
        if (value != before) Notify();
    });
}

// The entry is complete: the box shows what was stored.
void XConfigFlow::NumberFinished(int field) {
    if (initialising_ || rewriting_ || !config_ || !pending_[field]) return;
    pending_[field] = false;
    tavra::IgnoreErrors([&] {
        const std::optional<double> typed = tavra::TypedNumber(txtTestSettings_[field]->text());
        const float stored = field == efFlowRate ? config_->FlowRate() : config_->BackPressure();
        if (typed && static_cast<float>(*typed) == stored) return;
        if (!typed) {
            const QString text = txtTestSettings_[field]->text();
            ShowStatus(field,
                       tavra::AmbiguousGrouping(text) ? MUtils::AmbiguousNumberText(text) : RangeText(field));
        }
        ShowStored(field);
    });
}

// Returns 0 when the box holds no number, so callers test for that themselves. Clamping comes
// before the conversion to int, which keeps a very long number from overflowing it.
int XConfigFlow::TypedInterrogation() const {
    const std::optional<double> typed = tavra::TypedNumber(txtTestSettings_[2]->text());
    if (!typed) return 0;
    return static_cast<int>(tavra::RoundHalfEvenToInt(
        std::clamp<double>(*typed, CConfigFlow::kMinInterrogationTime, CConfigFlow::kMaxInterrogationTime)));
}

// Stored at each keystroke that gives an allowed value; judged against the test time only when
// complete, so retyping "60" does not warn about the "6" on the way.
void XConfigFlow::InterrogationChanged() {
    if (initialising_ || rewriting_ || !config_) return;
    pending_[efInterrogation] = true;
    tavra::IgnoreErrors([&] {
        const std::optional<double> typed = tavra::TypedNumber(txtTestSettings_[2]->text());
        if (!typed) return;
        const int value = TypedInterrogation();
        // With a limit of 13, the "6" of "60" is passed over silently and the complete "60" is
        // stored.
        if (value < InterrogationLimit()) return;
        const int before = config_->InterrogationTime();
        config_->SetInterrogationTime(value);
        // Compares the rounded entry, so 12.4 stored as 12 gets no note, while a number changed by
        // the clamping does.
        ShowStatus(efInterrogation,
                   tavra::RoundHalfEven(*typed) != value ? RangeText(efInterrogation) : QString());
        if (value != before) Notify();
    });
}

void XConfigFlow::InterrogationFinished() {
    if (initialising_ || rewriting_ || !config_ || !pending_[efInterrogation]) return;
    // Cleared first: the warning takes the focus, which ends the entry once more.
    pending_[efInterrogation] = false;
    tavra::IgnoreErrors([&] {
        const std::optional<double> typed = tavra::TypedNumber(txtTestSettings_[2]->text());
        const int limit = InterrogationLimit();
        // Too short for the test time brings the warning, and no number at all brings the range
        // note; both then fall through to restoring the stored value. An entry that rounds to the
        // stored value leaves the box as it is.
        if (typed && TypedInterrogation() < limit) {
            MUtils::ShowMessage(tavra::GetText(Module(), QLatin1String(MLanguageID::kInterrogationWarning),
                                               {QString::number(limit)}),
                                tavra::mb::Exclamation | tavra::mb::OkOnly);
        } else if (typed && tavra::RoundHalfEven(*typed) == config_->InterrogationTime()) {
            return;
        } else if (!typed) {
            ShowStatus(efInterrogation, RangeText(efInterrogation));
        }
        ShowStored(efInterrogation);
    });
}

// While typed, a test time is stored when the interrogation time allows it; the warning and the
// replacement wait until the entry is complete.
void XConfigFlow::TestTimeChanged() {
    if (initialising_ || rewriting_ || !config_) return;
    pending_[efTestTime] = true;
    tavra::IgnoreErrors([&] {
        // With an interrogation time of 10 s, a box reading 129600 s needs 13 s, so nothing is
        // stored yet and the configuration keeps its earlier test time.
        if (config_->InterrogationTime() < InterrogationLimit()) return;
        StoreTime(efTestTime);
    });
}

void XConfigFlow::TestTimeFinished() {
    if (initialising_ || rewriting_ || !config_ || !pending_[efTestTime]) return;
    // Cleared ahead of the message box for the same reason as in InterrogationFinished.
    pending_[efTestTime] = false;
    tavra::IgnoreErrors([&] {
        const int limit = InterrogationLimit();
        // The test time gives way here, not the interrogation time: with 10 s stored, a longer
        // test is cut to 10 * 9999 = 99990 s, or 27:46:30.
        if (config_->InterrogationTime() < limit) {
            MUtils::ShowMessage(tavra::GetText(Module(), QLatin1String(MLanguageID::kInterrogationWarning),
                                               {QString::number(limit)}),
                                tavra::mb::Exclamation | tavra::mb::OkOnly);
            // The longest test the interrogation time allows.
            config_->SetTestTime(config_->InterrogationTime() * kMaxIntervals);
            // The box still holds the refused entry; it is rewritten from the configuration, which
            // now has the replacement.
            if (StoredTimeDiffers(efTestTime)) ShowStored(efTestTime);
            Notify();
            return;
        }
        StoreTime(efTestTime);
        if (StoredTimeDiffers(efTestTime)) ShowStored(efTestTime);
    });
}

void XConfigFlow::DelayTimeChanged() {
    if (initialising_ || rewriting_ || !config_) return;
    pending_[efDelayTime] = true;
    // The delay does not depend on the interrogation time, so it is stored at each change with no
    // check but its range.
    tavra::IgnoreErrors([&] { StoreTime(efDelayTime); });
}

void XConfigFlow::DelayTimeFinished() {
    if (initialising_ || rewriting_ || !config_ || !pending_[efDelayTime]) return;
    pending_[efDelayTime] = false;
    tavra::IgnoreErrors([&] {
        // Stores once more before comparing, because a rewrite of the box arrives here without
        // having passed through DelayTimeChanged.
        StoreTime(efDelayTime);
        if (StoredTimeDiffers(efDelayTime)) ShowStored(efDelayTime);
    });
}

// Stores the time box's value within range; "Change" only when the stored value changed.
void XConfigFlow::StoreTime(int field) {
    XTimeBox* box = field == efTestTime ? xtbTestTime_ : xtbDelayTime_;
    const qint64 typed = box->Value(XTimeBox::etfSeconds).toLongLong();
    const qint64 low = field == efTestTime ? CConfigFlow::kMinTestTime : CConfigFlow::kMinDelayTime;
    const qint64 high = field == efTestTime ? CConfigFlow::kMaxTestTime : CConfigFlow::kMaxDelayTime;
    // The clamping is done in 64 bits, so an oversized entry is brought into range before it is
    // narrowed to int.
    const int value = static_cast<int>(std::clamp(typed, low, high));
    const int before = field == efTestTime ? config_->TestTime() : config_->DelayTime();
    if (field == efTestTime) {
        config_->SetTestTime(value);
    } else {
        config_->SetDelayTime(value);
    }
    ShowStatus(field, typed != value ? RangeText(field) : QString());
    if (value != before) Notify();
}

// Compares seconds, not text, so the box is rewritten only when its value is not the stored one.
bool XConfigFlow::StoredTimeDiffers(int field) const {
    XTimeBox* box = field == efTestTime ? xtbTestTime_ : xtbDelayTime_;
    const int stored = field == efTestTime ? config_->TestTime() : config_->DelayTime();
    return box->Value(XTimeBox::etfSeconds).toLongLong() != stored;
}

// Closing the dialog completes what is still being typed.
void XConfigFlow::FinishEntries() {
    // Each call returns at once unless its field is pending. The interrogation time is completed
    // before the test time, so that the test time is judged against the final interrogation time.
    NumberFinished(efFlowRate);
    NumberFinished(efBackPressure);
    InterrogationFinished();
    TestTimeFinished();
    DelayTimeFinished();
}

// Runs for any hiding, including FDialogWrapper::Hide on a docked control. The entries are
// completed before the base class handles the event.
void XConfigFlow::hideEvent(QHideEvent* event) {
    FinishEntries();
    tavra::CustomControlWidget::hideEvent(event);
}

void XConfigFlow::StepInterrogation(int direction) {
    if (locked_) return;
    tavra::IgnoreErrors([&] {
        int v =
            static_cast<int>(tavra::RoundHalfEvenToInt(tavra::LeadingNumber(txtTestSettings_[2]->text())));
        // Up goes to the next multiple of 30: 45 becomes 75, less the remainder 15, so 60; 60
        // becomes 90; 990 would give 1020 and is held at 999.
        if (direction > 0) {
            v += 30;
            v -= v % 30;
            v = qMin(v, 999);
        } else {
            // Down goes to the multiple below: 45 becomes 30 and 60 becomes 30. From 30 the result
            // would be 0, so it is held at 1; from 999 it is 990.
            v = v % 30 != 0 ? v - v % 30 : v - 30;
            v = qMax(v, 1);
        }
        // The changed text runs through InterrogationChanged, which stores it if the test time
        // allows. InterrogationFinished below then gives the warning and restores the old value if
        // it does not.
        txtTestSettings_[2]->setText(QString::number(v));
    });
    // A step is a complete entry.
    pending_[efInterrogation] = true;
    InterrogationFinished();
}

// A valid index in `choose` picks that entry without opening the menu; any other value opens it
// and waits for the user.
void XConfigFlow::OpenPressureUnitMenu(int choose) {
    if (!config_ || locked_) return;
    // Failures in this method are reported, unlike those in the typing handlers, which run under
    // IgnoreErrors.
    try {
        const QList<QAction*> items = mnuPressureUnitPopup_->actions();
        // The check marks are set afresh at each opening. If the user closes the menu without
        // choosing, the current unit is still the checked one, so the comparison below finds no
        // change.
        for (int i = 0; i < items.size(); ++i)
            items[i]->setChecked(i == config_->PressureUnit() - 1);
        if (choose >= 0 && choose < items.size()) {
            items[choose]->setChecked(true);
        } else {
            // Under the picture, where a keyboard user's eyes are too.
            mnuPressureUnitPopup_->exec(
                imgPopupPressure_->mapToGlobal(imgPopupPressure_->rect().bottomLeft()));
        }
        int code = 0;
        for (int i = 0; i < items.size() && code == 0; ++i)
            if (items[i]->isChecked()) code = i + 1;
        if (code != 0 && code != config_->PressureUnit()) {
            // The caption is changed before the unit is stored, so it is already right for
            // anything that reacts to the new unit.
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
        // The caption is not disabled by a lock, so a click on it still gets this far;
        // OpenPressureUnitMenu itself turns it down. Returning true consumes the press.
        if (watched == lblBackPressure_ || imgPopupPressure_->isEnabled()) OpenPressureUnitMenu();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void XConfigFlow::SetLocked(bool locked) {
    if (locked == locked_) return;
    // The flag is needed besides the widgets' own states: StepInterrogation and
    // OpenPressureUnitMenu test it directly.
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
    // FDialogWrapper calls this when its window becomes active. The key filter on the box then
    // selects the whole flow rate, ready to be typed over.
    txtTestSettings_[0]->setFocus();
}

}  // namespace dravo
