// Dialogs the host docks: the wrapper, the time box and the occlusion configuration control.
#include "CConfigFlow.h"
#include "CConfigOcclusion.h"
#include "FDialogWrapper.h"
#include "PluginUiTestSupport.h"
#include "XConfigFlow.h"
#include "XConfigOcclusion.h"
#include "XTimeBox.h"
#include "XUpDown.h"

#include "tavra/Host.h"
#include "tavra/Language.h"
#include "tavra/TestGuide.h"
#include "tavra/TestObjects.h"
#include "tavra/XTestGuideSettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace dravo;

namespace {

class Dialogs : public HostFixture {
protected:
    static QVariant AsData(const std::shared_ptr<tavra::IConfigData>& config) {
        return QVariant::fromValue(config);
    }
    // How many "Change" events reached the host.
    struct ChangeCounter {
        std::shared_ptr<tavra::CallBack> callBack = std::make_shared<tavra::CallBack>();
        int changes = 0;
        ChangeCounter() {
            QObject::connect(
                callBack.get(), &tavra::CallBack::ReceivedEvent,
                [this](const QString& name, const QVariantList&) { changes += name == "Change"; });
        }
    };
};

// Shown and in front, as the technician has it: keys and focus reach it.
bool ShownInFront(QWidget* window) {
    window->show();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

QString Shown(const XTimeBox& box) {
    return box.Field(0)->text() + ":" + box.Field(1)->text() + ":" + box.Field(2)->text();
}

}  // namespace

TEST_F(Dialogs, TimeBoxNormalisesWhatItIsGivenAndSteps) {
    XTimeBox box;
    const struct {
        const char* given;
        const char* shown;
    } cases[] = {{"3725", "01:02:05"}, {"1:75:80", "01:59:59"}, {"100:00:00", "100:00:00"},
                 {"abc", "00:00:00"},  {"0:-5:7", "00:00:07"},  {"86400", "24:00:00"}};
    for (const auto& c : cases) {
        box.SetValue(c.given);
        EXPECT_EQ(Shown(box), c.shown) << c.given;
    }
    box.SetValue("3725");
    EXPECT_EQ(box.Value(XTimeBox::etfText), "01:02:05");
    EXPECT_EQ(box.Value(XTimeBox::etfSeconds), "3725");

    // Up arrow in the minutes box of 00:59:00 rolls over into the hours.
    box.show();
    box.SetValue("00:59:00");
    box.Field(1)->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(box.FocusedField(), 1);
    QTest::keyClick(box.Field(1), Qt::Key_Up);
    EXPECT_EQ(Shown(box), "01:00:00");
    box.UpDown()->DownButton()->click();
    EXPECT_EQ(Shown(box), "00:59:00");
    // Stepping down from nothing stays at nothing.
    box.SetValue("0");
    box.UpDown()->DownButton()->click();
    EXPECT_EQ(Shown(box), "00:00:00");

    // Only digits and ":" are typed; a rewrite raises ValueChanged for every box it touches.
    box.Field(2)->clear();
    QTest::keyClicks(box.Field(2), "4x.5");
    EXPECT_EQ(box.Field(2)->text(), "45");
    QSignalSpy changed(&box, &XTimeBox::ValueChanged);
    box.SetValue("3725");
    EXPECT_GE(changed.count(), 3);
    EXPECT_LE(changed.count(), 6);
}

TEST_F(Dialogs, OcclusionConfigurationClampsLoadsQuietlyAndReportsEachEdit) {
    auto config = std::make_shared<CConfigOcclusion>();
    config->SetFlowRate(0.05f);
    config->SetReverseDelay(5);
    config->SetReversingPump(true);
    const auto dialog = FDialogWrapper::Create("NordalDravo.XConfigOcclusion", AsData(config));
    ASSERT_TRUE(dialog);
    auto* control = qobject_cast<XConfigOcclusion*>(dialog->Control());
    ASSERT_TRUE(control);
    ChangeCounter host;
    dialog->SetCallBack(host.callBack);
    int forwarded = 0;
    QObject::connect(dialog.get(), &FDialogWrapper::ControlEvent,
                     [&](const QString& name, const QVariantList& params) {
                         forwarded += name == "Change" && params.isEmpty();
                     });

    // Loading stored the flow rate back within range, without a "Change"; the box shows what was stored.
    EXPECT_FLOAT_EQ(config->FlowRate(), 0.1f);
    EXPECT_EQ(control->Settings(0)->text(), "0.1");
    EXPECT_FALSE(control->StatusLabel()->isHidden());
    EXPECT_EQ(control->Settings(1)->text(), "5");
    EXPECT_TRUE(control->ReversingPump()->isChecked());
    EXPECT_EQ(host.changes, 0);

    const struct {
        int box;
        const char* typed;
        double stored;
    } edits[] = {{0, "1500", 1000}, {0, "0", 0.1}, {0, "12.5", 12.5},
                 {1, "2000", 999},  {1, "-3", 0},  {1, "7.5", 8}};
    for (const auto& e : edits) {
        control->Settings(e.box)->setText(e.typed);
        const double stored = e.box == 0 ? config->FlowRate() : config->ReverseDelay();
        EXPECT_NEAR(stored, e.stored, 1e-6) << e.typed;
        EXPECT_EQ(control->Settings(e.box)->text(), e.typed);
    }
    EXPECT_EQ(host.changes, 6);
    EXPECT_EQ(forwarded, 6);

    // The delay's arrows: down from 0 stays, up from 998 reaches 999 and stays there.
    const auto step = [&](const char* from, bool up) {
        control->Settings(1)->setText(from);
        (up ? control->ReverseDelayUpDown()->UpButton() : control->ReverseDelayUpDown()->DownButton())
            ->click();
        return control->Settings(1)->text();
    };
    EXPECT_EQ(step("0", false), "0");
    EXPECT_EQ(step("998", true), "999");
    EXPECT_EQ(step("999", true), "999");
    EXPECT_EQ(config->ReverseDelay(), 999);

    control->ReversingPump()->click();
    EXPECT_FALSE(config->ReversingPump());
    control->TestGuideConfig()->Box(tavra::TestGuideSettings::tgbSkip)->click();
    EXPECT_FALSE(config->TestGuideSettings()->Buttons() & tavra::TestGuideSettings::tgbSkip);
    const int before = host.changes;
    dialog->SetLocked(true);
    EXPECT_TRUE(control->Settings(0)->isReadOnly());
    EXPECT_FALSE(control->ReversingPump()->isEnabled());
    EXPECT_FALSE(control->TestGuideConfig()->isEnabled());
    EXPECT_EQ(before, host.changes);
}

TEST_F(Dialogs, AnythingButItsConfigurationLeavesTheControlLockedAndInert) {
    const auto dialog =
        FDialogWrapper::Create("NordalDravo.XConfigOcclusion", AsData(std::make_shared<CConfigFlow>()));
    ASSERT_TRUE(dialog);
    auto* control = qobject_cast<XConfigOcclusion*>(dialog->Control());
    ASSERT_TRUE(control);
    EXPECT_TRUE(dialog->Locked());
    EXPECT_FALSE(control->Config());
    control->Settings(0)->setText("50");  // nothing to write into, nothing fails
}

TEST_F(Dialogs, TheWrapperDocksForwardsAndUnloads) {
    // Nothing to create: later calls do nothing.
    FDialogWrapper empty;
    EXPECT_EQ(empty.CreateSetupCtrl(""), nullptr);
    EXPECT_EQ(empty.CreateSetupCtrl("NordalDravo.NoSuchControl"), nullptr);
    empty.SetLocked(true);
    EXPECT_FALSE(empty.Locked());
    empty.Dock(nullptr);
    EXPECT_FALSE(empty.IsDocked());

    auto config = std::make_shared<CConfigOcclusion>();
    const auto dialog = std::dynamic_pointer_cast<FDialogWrapper>(config->CreateDialog());
    ASSERT_TRUE(dialog);
    QWidget hostWindow;
    dialog->Dock(&hostWindow);
    EXPECT_TRUE(dialog->IsDocked());
    EXPECT_EQ(dialog->Control()->parentWidget(), &hostWindow);
    dialog->Move(10, 20, 400, 300);
    EXPECT_EQ(dialog->Control()->geometry(), QRect(10, 20, 400, 300));
    dialog->Hide();
    EXPECT_TRUE(dialog->Control()->isHidden());
    dialog->Show();
    EXPECT_FALSE(dialog->Control()->isHidden());

    // Undocked again, it still counts as docked and Move still moves the control.
    dialog->UnDock();
    EXPECT_EQ(dialog->Control()->parentWidget(), dialog.get());
    EXPECT_TRUE(dialog->IsDocked());
    dialog->Move(0, 0, 300, 200);
    EXPECT_EQ(dialog->Control()->geometry(), QRect(0, 0, 300, 200));

    // A second call-back replaces the first: each event reaches the host once.
    ChangeCounter first, second;
    int forwarded = 0;
    QObject::connect(dialog.get(), &FDialogWrapper::ControlEvent,
                     [&](const QString&, const QVariantList&) { ++forwarded; });
    dialog->SetCallBack(first.callBack);
    dialog->SetCallBack(second.callBack);
    EXPECT_EQ(dialog->CallBack(), second.callBack);
    qobject_cast<XConfigOcclusion*>(dialog->Control())->Settings(0)->setText("30");
    EXPECT_EQ(first.changes, 0);
    EXPECT_EQ(second.changes, 1);
    EXPECT_EQ(forwarded, 1);

    dialog->Dock(&hostWindow);
    QWidget* control = dialog->Control();
    bool homeAtUnload = false;
    QObject::connect(dialog.get(), &FDialogWrapper::Unloading,
                     [&] { homeAtUnload = control->parentWidget() == dialog.get(); });
    dialog->Unload();
    EXPECT_TRUE(homeAtUnload);
    EXPECT_EQ(dialog->Control(), nullptr);
    dialog->Refresh();  // after Unload every call does nothing
}

// What a technician types is what is stored, and what a box shows after the entry is what is
// stored: a decimal comma or point, and values out of range, in both configuration dialogs.
TEST_F(Dialogs, TypedValuesAreStoredAsTypedAndTheBoxesShowWhatWasStored) {
    enum Field {
        FlowRate,
        BackPressure,
        Interrogation,
        TestHours,
        TestMinutes,
        DelayHours,
        OcclFlow,
        OcclDelay
    };
    const struct {
        Field field;
        const char* typed;
        double stored;
        const char* shown;
        bool note;  // the status says why the box shows something else
    } cases[] = {
        {FlowRate, "2,5", 2.5, "2,5", false},
        {FlowRate, "12.75", 12.75, "12.75", false},
        {FlowRate, "0", 0.1, "0.1", true},
        {FlowRate, "-5", 0.1, "0.1", true},
        {FlowRate, "5000", 1000, "1000", true},
        {FlowRate, "-", 10, "10", true},  // no number: the stored value stays and is shown
        {BackPressure, "12,75", 12.75, "12,75", false},
        {BackPressure, "-300", -200, "-200", true},
        {Interrogation, "5000", 999, "999", true},
        {Interrogation, "0", 1, "1", true},
        {Interrogation, "45", 45, "45", false},
        {TestHours, "100", 359999, "99:59:59", true},
        {TestMinutes, "0", 30, "00:00:30", true},
        {DelayHours, "100", 359999, "99:59:59", true},
        {OcclFlow, "2,5", 2.5, "2,5", false},
        {OcclFlow, "1500", 1000, "1000", true},
        {OcclDelay, "7,5", 8, "8", false},
        {OcclDelay, "2000", 999, "999", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " into field " + std::to_string(c.field));
        auto& messages = tavra::host().messages();
        messages.clear();
        if (c.field >= OcclFlow) {
            auto config = std::make_shared<CConfigOcclusion>();
            config->SetFlowRate(10);
            config->SetReverseDelay(5);
            const auto dialog = FDialogWrapper::Create("NordalDravo.XConfigOcclusion", AsData(config));
            auto* control = qobject_cast<XConfigOcclusion*>(dialog->Control());
            ASSERT_TRUE(control);
            QLineEdit* box = control->Settings(c.field == OcclFlow ? 0 : 1);
            box->selectAll();
            QTest::keyClicks(box, c.typed);
            QTest::keyClick(box, Qt::Key_Return);
            EXPECT_NEAR(c.field == OcclFlow ? config->FlowRate() : config->ReverseDelay(), c.stored, 1e-6);
            EXPECT_EQ(box->text(), c.shown);
            EXPECT_EQ(!control->StatusLabel()->isHidden(), c.note)
                << control->StatusLabel()->text().toStdString();
            continue;
        }
        auto config = std::make_shared<CConfigFlow>();
        config->SetFlowRate(10);
        config->SetInterrogationTime(60);  // allows the longest test
        config->SetTestTime(60);
        config->SetDelayTime(60);
        const auto dialog = std::dynamic_pointer_cast<FDialogWrapper>(config->CreateDialog());
        auto* control = qobject_cast<XConfigFlow*>(dialog->Control());
        ASSERT_TRUE(control);
        QLineEdit* box = nullptr;
        switch (c.field) {
            case TestHours:
                box = control->TestTime()->Field(0);
                break;
            case TestMinutes:
                box = control->TestTime()->Field(1);
                break;
            case DelayHours:
                box = control->DelayTime()->Field(0);
                break;
            default:
                box = control->TestSettings(c.field);
                break;
        }
        box->selectAll();
        QTest::keyClicks(box, c.typed);
        QTest::keyClick(box, Qt::Key_Return);
        double stored = 0;
        QString shown = box->text();
        switch (c.field) {
            case FlowRate:
                stored = config->FlowRate();
                break;
            case BackPressure:
                stored = config->BackPressure();
                break;
            case Interrogation:
                stored = config->InterrogationTime();
                break;
            case TestHours:
            case TestMinutes:
                stored = config->TestTime();
                shown = Shown(*control->TestTime());
                break;
            default:
                stored = config->DelayTime();
                shown = Shown(*control->DelayTime());
                break;
        }
        EXPECT_NEAR(stored, c.stored, 1e-5);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(!control->StatusLabel()->isHidden(), c.note)
            << control->StatusLabel()->text().toStdString();
        EXPECT_TRUE(messages.shown().isEmpty());
    }
}

// A value out of range says the range as the technician's language writes numbers.
TEST_F(Dialogs, ARangeIsSaidInTheTechniciansLanguage) {
    const struct {
        const char* language;
        const char* said;
    } cases[] = {{"English", "The flow rate is 0.1 to 1,000 ml/h."},
                 {"Deutsch", "Die Förderrate beträgt 0,1 bis 1.000 ml/h."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        tavra::host().language().setLanguage(QLatin1String(c.language));
        auto config = std::make_shared<CConfigFlow>();
        const auto dialog = std::dynamic_pointer_cast<FDialogWrapper>(config->CreateDialog());
        auto* control = qobject_cast<XConfigFlow*>(dialog->Control());
        ASSERT_TRUE(control);
        QLineEdit* box = control->TestSettings(0);
        box->selectAll();
        QTest::keyClicks(box, "5000");
        QTest::keyClick(box, Qt::Key_Return);
        EXPECT_EQ(control->StatusLabel()->text(), QString::fromUtf8(c.said));
    }
    tavra::host().language().setLanguage(QStringLiteral("English"));
}

// The flow rate box of a flow or an occlusion configuration dialog, the note under it, and the rate
// the configuration stores: both dialogs read a typed rate alike.
struct RateEntry {
    std::shared_ptr<CConfigFlow> flow = std::make_shared<CConfigFlow>();
    std::shared_ptr<CConfigOcclusion> occl = std::make_shared<CConfigOcclusion>();
    std::shared_ptr<FDialogWrapper> dialog;
    QLineEdit* box = nullptr;
    QLabel* note = nullptr;
    bool occlusion;

    RateEntry(bool inOcclusion, float rate) : occlusion(inOcclusion) {
        flow->SetFlowRate(rate);
        occl->SetFlowRate(rate);
        dialog = std::dynamic_pointer_cast<FDialogWrapper>(occlusion ? occl->CreateDialog()
                                                                     : flow->CreateDialog());
        if (auto* c = dialog ? qobject_cast<XConfigFlow*>(dialog->Control()) : nullptr) {
            box = c->TestSettings(0);
            note = c->StatusLabel();
        } else if (auto* o = dialog ? qobject_cast<XConfigOcclusion*>(dialog->Control()) : nullptr) {
            box = o->Settings(0);
            note = o->StatusLabel();
        }
    }
    [[nodiscard]] float Rate() const { return occlusion ? occl->FlowRate() : flow->FlowRate(); }
};

// A rate shows as the technician's language writes it, stored or typed, and a number typed with
// that language's thousands mark is read as that language means it, or refused as ambiguous
// where the mark could be a decimal point typed by habit: never "1.000" as 1.
TEST_F(Dialogs, RatesReadAsTheTechniciansLanguageWritesThem) {
    const struct {
        const char* language;
        const char* shown;  // the stored 12.5
        const char* typed;
        float rate;          // stored once the entry is complete
        const char* status;  // what the note under the fields begins with
    } cases[] = {
        {"Deutsch", "12,5", "1.000", 12.5f, "1.000 lässt sich zweifach lesen."},
        {"Deutsch", "12,5", "1.000,0", 1000.0f, ""},
        {"Deutsch", "12,5", "0.5", 0.5f, ""},
        {"Deutsch", "12,5", "7,25", 7.25f, ""},
        {"English", "12.5", "1,000", 12.5f, "1,000 can be read two ways."},
        {"English", "12.5", "1,000.0", 1000.0f, ""},
        {"English", "12.5", "0,5", 0.5f, ""},
    };
    for (const bool occlusion : {false, true})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(occlusion ? "occlusion " : "flow ") + c.language + " " + c.typed);
            tavra::host().language().setLanguage(QLatin1String(c.language));
            RateEntry entry(occlusion, 12.5f);
            ASSERT_TRUE(entry.box);
            QLineEdit* box = entry.box;
            EXPECT_EQ(box->text(), QLatin1String(c.shown));
            box->setFocus();
            QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(box, QLatin1String(c.typed));
            QTest::keyClick(box, Qt::Key_Return);
            EXPECT_FLOAT_EQ(entry.Rate(), c.rate);
            const QString status =
                entry.note->isVisibleTo(entry.dialog->Control()) ? entry.note->text() : QString();
            if (*c.status) {
                EXPECT_TRUE(status.startsWith(QString::fromUtf8(c.status))) << status.toStdString();
                EXPECT_EQ(box->text(), QLatin1String(c.shown));  // what is tested, not "1"
            } else {
                EXPECT_TRUE(status.isEmpty()) << status.toStdString();
            }
        }
    tavra::host().language().setLanguage(QStringLiteral("English"));
}

// Alt with a key that is no access key types nothing into a number box: Alt+5 on the way to
// another field must not turn 12 into 125.
TEST_F(Dialogs, AltWithAKeyThatIsNoAccessKeyTypesNothing) {
    for (const char* language : {"English", "Deutsch"})
        for (const bool occlusion : {false, true}) {
            SCOPED_TRACE(std::string(language) + (occlusion ? " occlusion" : " flow"));
            tavra::host().language().setLanguage(QLatin1String(language));
            RateEntry entry(occlusion, 1.0f);
            ASSERT_TRUE(entry.box);
            entry.box->setFocus();
            QTest::keyClick(entry.box, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(entry.box, "12");
            QTest::keyClick(entry.box, Qt::Key_5, Qt::AltModifier);
            QTest::keyClick(entry.box, Qt::Key_Comma, Qt::AltModifier);
            QTest::keyClick(entry.box, Qt::Key_Minus, Qt::AltModifier);
            EXPECT_EQ(entry.box->text(), QStringLiteral("12"));
            EXPECT_FLOAT_EQ(entry.Rate(), 12.0f);
        }
    tavra::host().language().setLanguage(QStringLiteral("English"));
}

// The interrogation time is judged against the test time once the entry is complete: when the
// field is left, on Enter, or when the dialog closes; never for a keystroke on the way.
TEST_F(Dialogs, TheInterrogationWarningComesOnceWhenTheEntryIsComplete) {
    auto config = std::make_shared<CConfigFlow>();
    config->SetInterrogationTime(30);
    config->SetTestTime(86400);  // at least 9 s
    const auto dialog = std::dynamic_pointer_cast<FDialogWrapper>(config->CreateDialog());
    auto* control = qobject_cast<XConfigFlow*>(dialog->Control());
    ASSERT_TRUE(control);
    ChangeCounter host;
    dialog->SetCallBack(host.callBack);
    auto& messages = tavra::host().messages();
    ASSERT_TRUE(ShownInFront(dialog.get()));
    QLineEdit* dT = control->TestSettings(2);

    // Retyping 60: the "6" on the way raises nothing.
    dT->setFocus();
    dT->selectAll();
    QTest::keyClicks(dT, "60");
    QTest::keyClick(dT, Qt::Key_Tab);
    EXPECT_EQ(config->InterrogationTime(), 60);
    EXPECT_TRUE(messages.shown().isEmpty());
    EXPECT_EQ(host.changes, 1);

    // "-30" is refused once, as the field is left; the box returns to what is tested.
    dT->setFocus();
    dT->selectAll();
    QTest::keyClicks(dT, "-30");
    EXPECT_TRUE(messages.shown().isEmpty());
    QTest::keyClick(dT, Qt::Key_Tab);
    EXPECT_EQ(messages.shown().size(), 1);
    EXPECT_EQ(config->InterrogationTime(), 60);
    EXPECT_EQ(dT->text(), "60");

    // Enter and then leaving the field is one entry, one warning.
    dT->setFocus();
    dT->selectAll();
    QTest::keyClicks(dT, "5");
    QTest::keyClick(dT, Qt::Key_Return);
    QTest::keyClick(dT, Qt::Key_Tab);
    EXPECT_EQ(messages.shown().size(), 2);

    // A test time typed too long for the interrogation time warns once, when complete.
    config->SetInterrogationTime(1);
    QLineEdit* hours = control->TestTime()->Field(0);
    hours->setFocus();
    hours->selectAll();
    QTest::keyClicks(hours, "48");
    EXPECT_EQ(messages.shown().size(), 2);
    QTest::keyClick(hours, Qt::Key_Return);
    EXPECT_EQ(messages.shown().size(), 3);
    EXPECT_EQ(config->TestTime(), 9999);
    EXPECT_EQ(Shown(*control->TestTime()), "02:46:39");

    // Closing the dialog completes what is still typed.
    config->SetInterrogationTime(60);
    control->TestTime()->SetValue("24:00:00");
    EXPECT_EQ(config->TestTime(), 86400);
    dT->setFocus();
    dT->selectAll();
    QTest::keyClicks(dT, "4");
    EXPECT_EQ(messages.shown().size(), 3);
    dialog->hide();
    EXPECT_EQ(messages.shown().size(), 4);
    EXPECT_EQ(config->InterrogationTime(), 60);
}

// Hours, then minutes, then seconds are one entry: the time is checked when the box is left, so
// that it never gains time that was not typed on the way.
TEST_F(Dialogs, ATimeIsCheckedWhenItsBoxIsLeftNeverBetweenItsFields) {
    auto config = std::make_shared<CConfigFlow>();
    config->SetInterrogationTime(1);
    config->SetTestTime(3600);
    const auto dialog = std::dynamic_pointer_cast<FDialogWrapper>(config->CreateDialog());
    auto* control = qobject_cast<XConfigFlow*>(dialog->Control());
    ASSERT_TRUE(control);
    ASSERT_TRUE(ShownInFront(dialog.get()));
    XTimeBox* box = control->TestTime();
    const auto typeTime = [&](const QStringList& fields) {
        box->Field(0)->setFocus();
        for (const QString& typed : fields) {
            QLineEdit* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
            ASSERT_TRUE(field);
            field->selectAll();
            QTest::keyClicks(field, typed);
            QTest::keyClick(field, Qt::Key_Tab);
            QCoreApplication::processEvents();
        }
    };
    // 00 hours on the way to 30 minutes: no 30 s is added.
    typeTime({"00", "30"});
    EXPECT_EQ(Shown(*box), "00:30:00");
    typeTime({"00", "30", "00"});  // and out of the box
    EXPECT_EQ(config->TestTime(), 1800);
    EXPECT_EQ(Shown(*box), "00:30:00");
    EXPECT_TRUE(control->StatusLabel()->isHidden());
    // Left at nothing, it takes the shortest test time, and says so.
    typeTime({"00", "00", "00"});
    EXPECT_EQ(config->TestTime(), 30);
    EXPECT_EQ(Shown(*box), "00:00:30");
    EXPECT_FALSE(control->StatusLabel()->isHidden());
}

TEST_F(Dialogs, FlowConfigurationKeepsAtMost9999IntervalsAndLoadsQuietly) {
    auto config = std::make_shared<CConfigFlow>();
    config->SetFlowRate(100);
    config->SetInterrogationTime(10);
    config->SetTestTime(86400);
    config->SetDelayTime(60);
    const auto dialog = std::dynamic_pointer_cast<FDialogWrapper>(config->CreateDialog());
    ASSERT_TRUE(dialog);
    auto* control = qobject_cast<XConfigFlow*>(dialog->Control());
    ASSERT_TRUE(control);
    ChangeCounter host;
    dialog->SetCallBack(host.callBack);
    auto& messages = tavra::host().messages();
    EXPECT_EQ(Shown(*control->TestTime()), "24:00:00");
    EXPECT_EQ(Shown(*control->DelayTime()), "00:01:00");
    EXPECT_EQ(control->TestSettings(2)->text(), "10");
    EXPECT_EQ(control->BackPressureLabel()->text(), "Back pressure [mmHg]:");
    EXPECT_EQ(host.changes, 0);
    EXPECT_TRUE(messages.shown().isEmpty());

    // 86 400 s / 9999 = 8.64: 8 is refused once the entry is complete, 9 is taken.
    EXPECT_EQ(control->InterrogationLimit(), 9);
    const auto typeInterrogation = [&](const char* keys) {
        control->TestSettings(2)->selectAll();
        QTest::keyClicks(control->TestSettings(2), keys);
        QTest::keyClick(control->TestSettings(2), Qt::Key_Return);
    };
    typeInterrogation("8");
    EXPECT_EQ(config->InterrogationTime(), 10);
    EXPECT_EQ(control->TestSettings(2)->text(), "10");  // the box shows what is tested
    ASSERT_EQ(messages.shown().size(), 1);
    EXPECT_TRUE(messages.shown().last().text.contains("at least 9 seconds"))
        << messages.shown().last().text.toStdString();
    EXPECT_EQ(host.changes, 0);  // nothing was stored
    typeInterrogation("9");
    EXPECT_EQ(config->InterrogationTime(), 9);
    EXPECT_EQ(messages.shown().size(), 1);

    // With dT = 1 a day is too long: the test time becomes 9999 s, once stored and reported.
    typeInterrogation("1");
    EXPECT_EQ(messages.shown().size(), 2);  // refused: the limit is still 9
    control->TestTime()->SetValue("1000");
    config->SetInterrogationTime(1);
    const int before = host.changes;
    control->TestTime()->SetValue("24:00:00");
    EXPECT_EQ(Shown(*control->TestTime()), "02:46:39");
    EXPECT_EQ(config->TestTime(), 9999);
    EXPECT_EQ(messages.shown().size(), 3);
    EXPECT_EQ(host.changes, before + 1);  // only the finished replacement is stored and reported

    // The arrows walk 1, 30, 60 ... 990, 999 and back.
    const auto step = [&](const char* from, int direction) {
        control->TestSettings(2)->setText(from);
        control->StepInterrogation(direction);
        return control->TestSettings(2)->text();
    };
    control->TestTime()->SetValue("60");
    const struct {
        const char* from;
        int direction;
        const char* to;
    } steps[] = {{"1", +1, "30"},    {"29", +1, "30"},   {"30", +1, "60"},
                 {"990", +1, "999"}, {"999", +1, "999"}, {"999", -1, "990"},
                 {"45", -1, "30"},   {"30", -1, "1"},    {"1", -1, "1"}};
    for (const auto& st : steps)
        EXPECT_EQ(step(st.from, st.direction), st.to) << st.from << " " << st.direction;

    // The pressure unit changes the caption and the code, not the number.
    control->TestSettings(1)->setText("50");
    control->OpenPressureUnitMenu(3);
    EXPECT_EQ(config->PressureUnit(), 4);
    EXPECT_EQ(control->BackPressureLabel()->text(), "Back pressure [kPa]:");
    EXPECT_FLOAT_EQ(config->BackPressure(), 50);

    dialog->SetLocked(true);
    control->OpenPressureUnitMenu(0);
    EXPECT_EQ(config->PressureUnit(), 4);
    EXPECT_TRUE(control->TestSettings(0)->isReadOnly());
    EXPECT_FALSE(control->InterrogationUpDown()->isEnabled());
}

// The pressure unit is chosen by keyboard too: Tab from the back pressure to its picture, Space
// opens the menu, the arrow keys and Enter pick the unit.
TEST_F(Dialogs, ThePressureUnitIsChosenByKeyboard) {
    auto config = std::make_shared<CConfigFlow>();
    const auto dialog = std::dynamic_pointer_cast<FDialogWrapper>(config->CreateDialog());
    auto* control = qobject_cast<XConfigFlow*>(dialog->Control());
    ASSERT_TRUE(control);
    ASSERT_TRUE(ShownInFront(dialog.get()));
    control->TestSettings(1)->setFocus();
    QTest::keyClick(control->TestSettings(1), Qt::Key_Tab);
    QWidget* picture = QApplication::focusWidget();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->accessibleName(), "Pressure unit");
    bool chose = false;
    QTimer::singleShot(0, [&] {
        QWidget* menu = QApplication::activePopupWidget();
        if (!menu) return;
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
        chose = true;
    });
    QTest::keyClick(picture, Qt::Key_Space);
    EXPECT_TRUE(chose);
    EXPECT_EQ(config->PressureUnit(), 4);
    EXPECT_EQ(control->BackPressureLabel()->text(), "Back pressure [kPa]:");
    // Tab goes on from the picture to the interrogation time.
    EXPECT_EQ(picture->nextInFocusChain(), control->TestSettings(2));
}

// Screen readers tell the two time boxes and the arrows apart by the value they edit.
TEST_F(Dialogs, TimeFieldsAndArrowsAreNamedAfterTheirValue) {
    for (const char* language : {"English", "Deutsch"}) {
        tavra::host().language().setLanguage(QLatin1String(language));
        auto flow = std::make_shared<CConfigFlow>();
        const auto d1 = std::dynamic_pointer_cast<FDialogWrapper>(flow->CreateDialog());
        auto* f = qobject_cast<XConfigFlow*>(d1->Control());
        auto occlusion = std::make_shared<CConfigOcclusion>();
        const auto d2 = FDialogWrapper::Create("NordalDravo.XConfigOcclusion", AsData(occlusion));
        auto* o = qobject_cast<XConfigOcclusion*>(d2->Control());
        ASSERT_TRUE(f && o);
        const bool de = QLatin1String(language) == QLatin1String("Deutsch");
        const struct {
            QWidget* widget;
            const char* en;
            const char* de;
        } names[] = {
            {f->TestTime()->Field(0), "Test time, hours", "Testdauer, Stunden"},
            {f->TestTime()->Field(1), "Test time, minutes", "Testdauer, Minuten"},
            {f->DelayTime()->Field(2), "Delay time, seconds", "Verzögerungszeit, Sekunden"},
            {f->TestTime()->UpDown()->UpButton(), "Test time: one step up", "Testdauer: einen Schritt höher"},
            {f->InterrogationUpDown()->DownButton(), "Interrogation time - dT [sec]: one step down",
             "Abfrageintervall - dT [s]: einen Schritt niedriger"},
            {o->ReverseDelayUpDown()->UpButton(), "Delay [sec]: one step up",
             "Verzögerung [s]: einen Schritt höher"},
        };
        for (const auto& n : names)
            EXPECT_EQ(n.widget->accessibleName(), QString::fromUtf8(de ? n.de : n.en)) << language;
    }
    tavra::host().language().setLanguage(QStringLiteral("English"));
}
