// The limit dialog: the host's limit view docked through the wrapper, editing the limit data's
// standards, and the limit data's answer to the view's "Change".
#include "CConfigFlow.h"
#include "CConfigOcclusion.h"
#include "CLimitData.h"
#include "FDialogWrapper.h"
#include "MLimitUtils.h"
#include "PluginUiTestSupport.h"

#include "tavra/Limits.h"
#include "tavra/TestGuide.h"
#include "tavra/XLimitView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using namespace dravo;
using namespace dravo::test;
using tavra::lkLower;
using tavra::lkUpper;

namespace {

// A test element of one kind with its configuration and limit data.
struct Element {
    std::shared_ptr<FakeElement> element = std::make_shared<FakeElement>();
    std::shared_ptr<CLimitData> limits = std::make_shared<CLimitData>();

    explicit Element(int testID) {
        element->testID = testID;
        if (testID == MUtils::kFlowTest) element->config = std::make_shared<CConfigFlow>();
        if (testID == MUtils::kOcclusionTest) element->config = std::make_shared<CConfigOcclusion>();
        element->limits = limits;
        limits->SetOwner(element);
    }
    [[nodiscard]] std::shared_ptr<CConfigOcclusion> occlusion() const {
        return std::dynamic_pointer_cast<CConfigOcclusion>(element->config);
    }
    [[nodiscard]] std::shared_ptr<tavra::ILimitStandard> standard(int number) const {
        return limits->Standards()->Item(number);
    }
    [[nodiscard]] std::shared_ptr<tavra::ILimit> limit(int standardNumber, const char* key) const {
        const auto s = standard(standardNumber);
        for (int i = 1; i <= s->LimitCount(); ++i)
            if (s->Limit(i)->Key() == QLatin1String(key)) return s->Limit(i);
        return nullptr;
    }
    // The saved "ExpectedResult" as text.
    [[nodiscard]] QString savedXml() const {
        return QString::fromUtf8(StoreAndReread([&](tavra::XmlDocument& d) { return limits->Save(d); }).xml);
    }
};

// What reached the host through the call-back: each "Change" and the limit it named, if any.
struct HostEvents {
    std::shared_ptr<tavra::CallBack> callBack = std::make_shared<tavra::CallBack>();
    QList<std::shared_ptr<tavra::ILimit>> changes;
    HostEvents() {
        QObject::connect(callBack.get(), &tavra::CallBack::ReceivedEvent,
                         [this](const QString& name, const QVariantList& params) {
                             if (name != "Change") return;
                             changes.append(params.isEmpty()
                                                ? nullptr
                                                : params[0].value<std::shared_ptr<tavra::ILimit>>());
                         });
    }
    // How many arrived since the last call.
    int Take() {
        const int n = static_cast<int>(changes.size());
        changes.clear();
        return n;
    }
};

// A limit view that only notes the rows it is offered.
class RowRecorder : public QObject {
    Q_OBJECT
public:
    QStringList rows;
    Q_INVOKABLE void AddRow(const QString& key, const QString& description, const QString& units,
                            const QString& options) {
        rows << QStringList{key, description, units, options}.join(QLatin1Char('|'));
    }
};

class LimitView : public HostFixture {
protected:
    // Opens the limit dialog of `e` as the host does: created, handed the call-back, shown.
    tavra::XLimitView* Open(const Element& e) {
        dialog = std::dynamic_pointer_cast<FDialogWrapper>(e.limits->CreateDialog());
        if (!dialog) return nullptr;
        dialog->SetCallBack(host.callBack);
        dialog->show();
        dialog->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        return qobject_cast<tavra::XLimitView*>(dialog->Control());
    }
    void TearDown() override {
        if (dialog) dialog->Unload();
    }

    // Chooses an entry of a closed drop-down list with the arrow keys, as a user does.
    static void Choose(QComboBox* box, const QString& text) {
        const int target = box->findText(text);
        ASSERT_GE(target, 0) << text.toStdString();
        box->setFocus();
        while (box->currentIndex() != target)
            QTest::keyClick(box, box->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
    }
    // Replaces a field's text the way a paste does: one edit.
    static void Paste(QLineEdit* field, const QString& text) {
        field->setFocus();
        field->selectAll();
        field->insert(text);
    }
    static void Type(QLineEdit* field, const char* keys) {
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, QLatin1String(keys));
    }

    HostEvents host;
    std::shared_ptr<FDialogWrapper> dialog;
};

}  // namespace

TEST_F(LimitView, EditsGoIntoTheStandardsAndIntoTheSavedExpectedResult) {
    Element flow(MUtils::kFlowTest);
    flow.limits->CreateStandard(QStringLiteral("Strict"), QStringLiteral("Ward pumps"));
    flow.limits->CreateStandard(QStringLiteral("Loose"), QString());
    tavra::XLimitView* view = Open(flow);
    ASSERT_TRUE(view);
    ASSERT_EQ(view->Pages()->count(), 2);
    EXPECT_EQ(view->Pages()->tabText(0), "Strict");
    EXPECT_EQ(view->RowCount(), 2);
    EXPECT_EQ(view->DescriptionField(0)->text(), "Ward pumps");
    EXPECT_EQ(view->ValueField(0, "MEFR", lkUpper)->text(), "5");
    EXPECT_EQ(view->ValueField(0, "INFR", lkLower)->text(), "-25");
    EXPECT_EQ(view->FormulaBox(0, "MEFR")->currentText(), "X+(X*Y%)");
    EXPECT_EQ(view->UnitLabel(0, "MEFR")->text(), "%");  // the values of a percentage formula
    EXPECT_FALSE(view->UnitBox(0, "MEFR"));

    // A value, a kind switched off, a formula.
    Paste(view->ValueField(0, "MEFR", lkUpper), "7.5");
    view->EnabledBox(0, "INFR", lkLower)->click();
    EXPECT_FALSE(view->ValueField(0, "INFR", lkLower)->isEnabled());
    Choose(view->FormulaBox(0, "MEFR"), "X+Y");
    EXPECT_FLOAT_EQ(flow.limit(1, "MEFR")->Value(lkUpper), 7.5f);
    EXPECT_FALSE(flow.limit(1, "INFR")->Enabled(lkLower));
    EXPECT_EQ(flow.limit(1, "MEFR")->Formula(), "X+Y");
    ASSERT_EQ(host.changes.size(), 3);
    EXPECT_EQ(host.changes[0], flow.limit(1, "MEFR"));
    EXPECT_EQ(host.changes[1], flow.limit(1, "INFR"));
    EXPECT_EQ(host.changes[2], flow.limit(1, "MEFR"));
    host.Take();

    // Switched on again, the kind shows and keeps the value it had.
    view->EnabledBox(0, "INFR", lkLower)->click();
    EXPECT_EQ(view->ValueField(0, "INFR", lkLower)->text(), "-25");
    Type(view->ValueField(0, "INFR", lkLower), "-30");
    EXPECT_FLOAT_EQ(flow.limit(1, "INFR")->Value(lkLower), -30.0f);

    // A third standard, with the test's default limits, renamed; the second one removed.
    view->NewButton()->click();
    ASSERT_EQ(view->Pages()->count(), 3);
    EXPECT_EQ(view->Pages()->currentIndex(), 2);
    EXPECT_EQ(view->NameField(2)->text(), "Limit standard 3");
    EXPECT_EQ(view->ValueField(2, "INFR", lkUpper)->text(), "25");
    Paste(view->NameField(2), "Night");
    Paste(view->DescriptionField(2), "Slow rates");
    EXPECT_EQ(view->Pages()->tabText(2), "Night");
    view->Pages()->setCurrentIndex(1);
    tavra::host().messages().queueAnswer(tavra::mb::AnswerNo);
    view->RemoveButton()->click();
    EXPECT_EQ(flow.limits->Standards()->Count(), 3);
    tavra::host().messages().queueAnswer(tavra::mb::AnswerYes);
    view->RemoveButton()->click();
    ASSERT_EQ(view->Pages()->count(), 2);
    EXPECT_EQ(view->Pages()->tabText(1), "Night");
    SaveScreenshot(*dialog, QStringLiteral("limit-view-flow"));

    ASSERT_EQ(flow.limits->Standards()->Count(), 2);
    EXPECT_EQ(flow.standard(2)->Name(), "Night");
    EXPECT_EQ(flow.standard(2)->Description(), "Slow rates");

    // What is saved is what was edited.
    const QString xml = flow.savedXml();
    EXPECT_TRUE(xml.contains("<ExpectedResult>")) << xml.toStdString();
    EXPECT_TRUE(xml.contains(R"(<Standard Name="Strict" Description="Ward pumps">)")) << xml.toStdString();
    EXPECT_TRUE(xml.contains(R"(<Limit Key="MEFR" Unit="ml/h" Formula="X+Y" Upper="7.5" Lower="-5")"))
        << xml.toStdString();
    EXPECT_TRUE(xml.contains(R"x(<Limit Key="INFR" Unit="ml/h" Formula="X+(X*Y%)" Upper="25" Lower="-30")x"))
        << xml.toStdString();
    EXPECT_TRUE(xml.contains(R"(<Standard Name="Night" Description="Slow rates">)")) << xml.toStdString();
    EXPECT_FALSE(xml.contains("Loose")) << xml.toStdString();
    EXPECT_EQ(xml.count("<Limit "), 4) << xml.toStdString();
    EXPECT_TRUE(tavra::host().errors().records().isEmpty());
}

// Limits that would fail every test, and names the test guide could not tell apart, are refused
// where they are typed, with the reason; a decimal comma is a decimal point.
TEST_F(LimitView, InvertedLimitsAndNamesNotTheirOwnAreRefusedWithTheReason) {
    Element flow(MUtils::kFlowTest);
    flow.limits->CreateStandard(QStringLiteral("Strict"), QString());
    flow.limits->CreateStandard(QStringLiteral("Loose"), QString());
    tavra::XLimitView* view = Open(flow);
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->StatusNote()->isHidden());

    const struct {
        tavra::LimitKind kind;
        const char* typed;
        float stored;
        const char* shown;  // after the entry
        bool refused;
    } cases[] = {
        {lkLower, "10", -5, "-5", true},  // "1" on the way was stored, and is taken back
        {lkUpper, "-10", 5, "5", true},
        {lkLower, "-2,5", -2.5f, "-2.5", false},
        {lkUpper, "5", 5, "5", false},
        {lkUpper, "-2.5", -2.5f, "-2.5", false},  // equal bounds are a limit still
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        QLineEdit* field = view->ValueField(0, "MEFR", c.kind);
        Type(field, c.typed);
        EXPECT_FLOAT_EQ(flow.limit(1, "MEFR")->Value(c.kind), c.stored);
        EXPECT_EQ(!view->StatusNote()->isHidden(), c.refused);
        if (c.refused) {
            EXPECT_TRUE(view->StatusNote()->text().contains("lower limit must not be above the upper limit"))
                << view->StatusNote()->text().toStdString();
            EXPECT_EQ(field->toolTip(), view->StatusNote()->text());
        }
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(field->text(), c.shown);
    }

    // The unit column follows the formula: percent for "X+(X*Y%)".
    EXPECT_EQ(view->UnitLabel(0, "INFR")->text(), "%");
    Choose(view->FormulaBox(0, "INFR"), "X+Y");
    EXPECT_EQ(view->UnitLabel(0, "INFR")->text(), "ml/h");
    Choose(view->FormulaBox(0, "INFR"), "X+(X*Y%)");
    EXPECT_EQ(view->UnitLabel(0, "INFR")->text(), "%");

    // A name taken by the other standard, or none, is refused with a message.
    Type(view->NameField(1), "Strict");
    QTest::keyClick(view->NameField(1), Qt::Key_Return);
    EXPECT_EQ(flow.standard(2)->Name(), "Loose");
    EXPECT_EQ(view->NameField(1)->text(), "Loose");
    EXPECT_TRUE(view->StatusNote()->text().contains("already a limit standard named \"Strict\""))
        << view->StatusNote()->text().toStdString();
    Type(view->NameField(1), "");
    QTest::keyClick(view->NameField(1), Qt::Key_Backspace);
    QTest::keyClick(view->NameField(1), Qt::Key_Return);
    EXPECT_EQ(flow.standard(2)->Name(), "Loose");
    EXPECT_TRUE(view->StatusNote()->text().contains("needs a name"))
        << view->StatusNote()->text().toStdString();
    Type(view->NameField(1), "Night");
    EXPECT_EQ(flow.standard(2)->Name(), "Night");
    EXPECT_TRUE(view->StatusNote()->isHidden());
}

TEST_F(LimitView, ChangeReachesTheHostOncePerAcceptedEditAndNeverWhileFilling) {
    Element flow(MUtils::kFlowTest);
    flow.limits->CreateStandard(QStringLiteral("A"), QString());
    flow.limits->CreateStandard(QStringLiteral("B"), QString());
    tavra::XLimitView* view = Open(flow);
    ASSERT_TRUE(view);
    EXPECT_EQ(host.Take(), 0);

    // Filling again, and rows offered late, raise nothing.
    view->Refresh();
    view->AddRow("CVOL", "Volume", "ml", "");
    dialog->Initialize(QVariant::fromValue(std::shared_ptr<tavra::ILimitData>(flow.limits)));
    EXPECT_EQ(view->RowCount(), 3);
    EXPECT_EQ(host.Take(), 0);

    QLineEdit* upper = view->ValueField(0, "MEFR", lkUpper);
    const struct {
        const char* typed;  // typed over the selected text, key by key
        int changes;        // every key that leaves a new number is one edit
        float stored;
    } typing[] = {
        {"-", 0, 5.0f},    // not a number yet
        {"5", 0, 5.0f},    // the value it already has
        {"5.", 0, 5.0f},   // still 5
        {"12", 2, 12.0f},  // 1, then 12
        {"1,5", 2, 1.5f},  // 1, still 1, then 1.5 (a decimal comma counts)
        {"4x", 1, 4.0f},   // the letter cannot be typed
        {"1e", 1, 1.0f},   // nor can an exponent
    };
    for (const auto& t : typing) {
        Type(upper, t.typed);
        EXPECT_EQ(host.Take(), t.changes) << t.typed;
        EXPECT_FLOAT_EQ(flow.limit(1, "MEFR")->Value(lkUpper), t.stored) << t.typed;
    }
    // Leaving a field with an unfinished text shows what the limit holds.
    Type(upper, "-");
    view->NameField(0)->setFocus();
    EXPECT_EQ(upper->text(), "1");

    // Choosing what is already chosen is no edit.
    QComboBox* formula = view->FormulaBox(0, "MEFR");
    emit formula->activated(formula->currentIndex());
    EXPECT_EQ(host.Take(), 0);

    // A name must be there and be its own; anything else is not taken and is put back on leaving.
    for (const char* name : {"", "   ", "B"}) {
        Paste(view->NameField(0), name);
        EXPECT_EQ(flow.standard(1)->Name(), "A") << name;
    }
    view->DescriptionField(0)->setFocus();
    EXPECT_EQ(view->NameField(0)->text(), "A");
    EXPECT_EQ(host.Take(), 0);

    // One edit of each kind, one "Change" each.
    view->Pages()->setCurrentIndex(1);
    view->EnabledBox(1, "MEFR", lkLower)->click();
    Choose(view->FormulaBox(1, "INFR"), "X+Y");
    Paste(view->NameField(1), "C");
    Paste(view->DescriptionField(1), "D");
    view->NewButton()->click();
    tavra::host().messages().queueAnswer(tavra::mb::AnswerYes);
    view->RemoveButton()->click();
    EXPECT_EQ(host.Take(), 6);

    // A standard stored without a limit for an offered measurement gets one at its first edit.
    EXPECT_FALSE(view->EnabledBox(1, "CVOL", lkUpper)->isChecked());
    view->EnabledBox(1, "CVOL", lkUpper)->click();
    Paste(view->ValueField(1, "CVOL", lkUpper), "20");
    ASSERT_TRUE(flow.limit(2, "CVOL"));
    EXPECT_EQ(flow.limit(2, "CVOL")->Unit(), "ml");
    EXPECT_FLOAT_EQ(flow.limit(2, "CVOL")->Value(lkUpper), 20.0f);
    EXPECT_EQ(host.Take(), 2);

    // Locked, nothing can be edited and nothing is raised.
    dialog->SetLocked(true);
    EXPECT_TRUE(view->ValueField(0, "MEFR", lkUpper)->isReadOnly());
    EXPECT_FALSE(view->EnabledBox(0, "MEFR", lkUpper)->isEnabled());
    EXPECT_FALSE(view->FormulaBox(0, "MEFR")->isEnabled());
    EXPECT_FALSE(view->NewButton()->isEnabled());
    EXPECT_FALSE(view->RemoveButton()->isEnabled());
    Type(view->ValueField(0, "MEFR", lkUpper), "9");
    EXPECT_FLOAT_EQ(flow.limit(1, "MEFR")->Value(lkUpper), 1.0f);
    EXPECT_EQ(host.Take(), 0);

    // Closed with a field still being edited: the view goes quietly.
    dialog->SetLocked(false);
    Type(view->ValueField(0, "MEFR", lkUpper), "-");
    const QPointer<tavra::XLimitView> closing = view;
    dialog->Unload();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(closing);
    EXPECT_FLOAT_EQ(flow.limit(1, "MEFR")->Value(lkUpper), 1.0f);
    EXPECT_EQ(host.Take(), 0);
}

TEST_F(LimitView, ChoosingKpaForTheAlarmPressureSetsTheOcclusionTestsUnit) {
    Element occlusion(MUtils::kOcclusionTest);
    occlusion.limits->CreateStandard(QStringLiteral("Standard"), QString());
    occlusion.limits->CreateStandard(QStringLiteral("Paediatric"), QString());
    tavra::XLimitView* view = Open(occlusion);
    ASSERT_TRUE(view);
    ASSERT_EQ(view->RowCount(), 3);
    QComboBox* units = view->UnitBox(1, "ALPR");
    ASSERT_TRUE(units);
    EXPECT_EQ(units->count(), 8);
    EXPECT_EQ(units->currentText(), "mmHg");
    EXPECT_FALSE(view->FormulaBox(1, "ALPR"));
    EXPECT_FALSE(view->EnabledBox(1, "ALPR", lkUpper)->isChecked());
    EXPECT_EQ(view->UnitLabel(1, "BOLU")->text(), "ml");

    Choose(units, "kPa");
    EXPECT_EQ(occlusion.occlusion()->PressureUnit(), 4);
    EXPECT_EQ(occlusion.limit(2, "ALPR")->Unit(), "kPa");
    ASSERT_EQ(host.changes.size(), 3);  // mmHg -> cmH2O -> mBar -> kPa, one key each
    EXPECT_EQ(host.changes.last(), occlusion.limit(2, "ALPR"));
    Choose(units, "cmH2O");
    EXPECT_EQ(occlusion.occlusion()->PressureUnit(), 2);

    // A pressure limit entered in that unit.
    view->EnabledBox(1, "ALPR", lkUpper)->click();
    Paste(view->ValueField(1, "ALPR", lkUpper), "1000");
    SaveScreenshot(*dialog, QStringLiteral("limit-view-occlusion"));
    EXPECT_TRUE(occlusion.savedXml().contains(R"(<Limit Key="ALPR" Unit="cmH2O" Formula="" Upper="1000")"));

    // Other limits and other events leave the test's unit alone.
    Paste(view->ValueField(1, "ALTI", lkUpper), "00:30:00");
    dialog->ControlEvent("Refresh", {QVariant::fromValue(occlusion.limit(2, "ALPR"))});
    EXPECT_EQ(occlusion.occlusion()->PressureUnit(), 2);

    // Closing the dialog is the limit data's to know.
    EXPECT_EQ(occlusion.limits->Dialog(), dialog);
    dialog->Unload();
    EXPECT_FALSE(occlusion.limits->Dialog());
    dialog.reset();
}

TEST_F(LimitView, TheAlarmTimeIsEnteredAsATime) {
    Element occlusion(MUtils::kOcclusionTest);
    occlusion.limits->CreateStandard(QStringLiteral("Standard"), QString());
    tavra::XLimitView* view = Open(occlusion);
    ASSERT_TRUE(view);
    QLineEdit* upper = view->ValueField(0, "ALTI", lkUpper);
    EXPECT_EQ(upper->text(), "01:00:00");
    EXPECT_EQ(view->UnitLabel(0, "ALTI")->text(), "hh:mm:ss");

    const struct {
        const char* typed;  // key by key
        const char* shown;  // what the field let through
        float stored;
        int changes;  // taken once hours, minutes and seconds are there
    } cases[] = {
        {"0:45:30", "0:45:30", 2730, 2},  // at "0:45:3", then at "0:45:30"
        {"1:2", "1:2", 2730, 0},
        {"1:75:00", "1:7:00", 4020, 1},  // minutes past 59 cannot be typed
        {"100:00:00", "100:00:00", 360000, 1},
        {"2h", "2", 360000, 0},
    };
    for (const auto& c : cases) {
        Type(upper, c.typed);
        EXPECT_EQ(upper->text(), c.shown) << c.typed;
        EXPECT_FLOAT_EQ(occlusion.limit(1, "ALTI")->Value(lkUpper), c.stored) << c.typed;
        EXPECT_EQ(host.Take(), c.changes) << c.typed;
    }
    // Left unfinished, the field shows what the limit holds; a pasted time is one edit.
    view->NameField(0)->setFocus();
    EXPECT_EQ(upper->text(), "100:00:00");
    Paste(upper, "0:45:30");
    EXPECT_EQ(host.Take(), 1);
    view->NameField(0)->setFocus();
    EXPECT_EQ(upper->text(), "00:45:30");

    // The lower bound switched on starts at nothing and takes a time as well.
    view->EnabledBox(0, "ALTI", lkLower)->click();
    EXPECT_EQ(view->ValueField(0, "ALTI", lkLower)->text(), "00:00:00");
    Paste(view->ValueField(0, "ALTI", lkLower), "0:00:05");
    const QString xml = occlusion.savedXml();
    EXPECT_TRUE(xml.contains(R"(<Limit Key="ALTI" Unit="hh:mm:ss" Formula="" Upper="2730" Lower="5")"))
        << xml.toStdString();
}

TEST_F(LimitView, WithoutStandardsTheViewOffersTheFirstAndNamesEveryPartInGerman) {
    tavra::host().language().setLanguage("Deutsch");
    Element flow(MUtils::kFlowTest);
    tavra::XLimitView* view = Open(flow);
    ASSERT_TRUE(view);
    EXPECT_FALSE(view->EmptyNote()->isHidden());
    EXPECT_TRUE(view->Pages()->isHidden());
    EXPECT_FALSE(view->RemoveButton()->isEnabled());
    SaveScreenshot(*dialog, QStringLiteral("limit-view-empty.de"));
    view->NewButton()->click();
    ASSERT_TRUE(flow.limits->Standards());
    EXPECT_EQ(flow.standard(1)->Name(), "Grenzwertnorm 1");
    EXPECT_EQ(flow.standard(1)->LimitCount(), 2);
    EXPECT_TRUE(view->EmptyNote()->isHidden());
    EXPECT_EQ(view->Pages()->count(), 1);
    EXPECT_EQ(host.Take(), 1);

    // Every part a user can reach has a name a screen reader can say.
    for (QWidget* w : view->findChildren<QWidget*>()) {
        if (w->focusPolicy() == Qt::NoFocus) continue;
        EXPECT_FALSE(w->accessibleName().isEmpty())
            << w->metaObject()->className() << " " << w->objectName().toStdString();
    }
    EXPECT_EQ(view->ValueField(0, "MEFR", lkLower)->accessibleName(), "Mittlerer Fluss: untere Grenze");
    EXPECT_EQ(view->NameField(0)->accessibleName(), "Name");
    EXPECT_EQ(view->NewButton()->text(), "Neue N&orm");
    EXPECT_FALSE(view->FormulaBox(0, "MEFR")->toolTip().isEmpty());
    tavra::host().language().setLanguage("English");
}

TEST_F(LimitView, ADialogThatCannotBeMadeIsNotLeftOpen) {
    auto& classes = tavra::host().classes();
    const auto restore = [&] {
        classes.registerClass("TavraView.XLimitView", [] { return new tavra::XLimitView(); });
    };
    Element flow(MUtils::kFlowTest);

    // No view at all: nothing to report, no dialog.
    classes.registerClass("TavraView.XLimitView", [] { return nullptr; });
    EXPECT_FALSE(flow.limits->CreateDialog());
    EXPECT_FALSE(flow.limits->Dialog());
    EXPECT_TRUE(tavra::host().errors().records().isEmpty());

    // A view that takes no rows: reported.
    classes.registerClass("TavraView.XLimitView", [] { return new QWidget(); });
    EXPECT_FALSE(flow.limits->CreateDialog());
    EXPECT_FALSE(flow.limits->Dialog());
    restore();
    ASSERT_EQ(tavra::host().errors().records().size(), 1);
    EXPECT_EQ(tavra::host().errors().records()[0].className, "CLimitData");

    // Limit data of no test element: reported as well.
    const auto orphan = std::make_shared<CLimitData>();
    EXPECT_FALSE(orphan->CreateDialog());
    EXPECT_EQ(tavra::host().errors().records().size(), 2);
}

TEST_F(LimitView, EachTestKindOffersItsRowsWithTheirUnitsAndOptions) {
    const struct {
        int testKind;
        QStringList rows;
    } cases[] = {
        {MUtils::kFlowTest,
         {"MEFR|Mean flow|ml/h|<op>Y;X+Y;X+(X*Y%)</op>", "INFR|Instant flow|ml/h|<op>Y;X+Y;X+(X*Y%)</op>"}},
        {MUtils::kOcclusionTest,
         {"ALPR|Alarm pressure|mmHg;cmH2O;mBar;kPa;kg/cm2;inHg;inH2O;PSI|",
          "ALTI|Alarm time|hh:mm:ss|<datatype>4</datatype>", "BOLU|Bolus|ml|"}},
        {300, {}},
    };
    for (const auto& c : cases) {
        RowRecorder view;
        MLimitUtils::SetupLimitView(&view, c.testKind);
        EXPECT_EQ(view.rows, c.rows) << c.testKind;
    }
    QObject noView;
    EXPECT_THROW(MLimitUtils::SetupLimitView(&noView, MUtils::kFlowTest), std::exception);
    EXPECT_EQ(tavra::XLimitView::FormulaOptions("<datatype>4</datatype><op>Y; X+Y;</op>"),
              (QStringList{"Y", "X+Y"}));
    EXPECT_EQ(tavra::XLimitView::DataType("<op>Y</op><datatype>4</datatype>"), tavra::XLimitView::ldtTime);
    EXPECT_EQ(tavra::XLimitView::DataType("<datatype>4"), tavra::XLimitView::ldtNumber);
}

#include "LimitViewTest.moc"
