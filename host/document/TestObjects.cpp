/*
 * Implements the test elements of a document together with the list that holds them, the guide
 * settings and the setup they run under. A TestElementBase has its id, info and filter from
 * construction on, while configuration, limits and result are optional parts that Load, Save and
 * Print hand work to when present. Load creates none of them, so a part has to be attached before
 * its data is loaded. TestSetup forwards events to optional callbacks and supplies Print with the
 * analysers and the selected standard. Terminate drops the optional parts and the parent.
 */
#include "tavra/TestObjects.h"

#include "tavra/Host.h"
#include "tavra/HostError.h"
#include "tavra/IReport.h"
#include "tavra/Judgement.h"
#include "tavra/Platform.h"
#include "tavra/StoredTime.h"
#include "tavra/TestAnalyser.h"

#include <QUuid>
#include <QWidget>

namespace tavra {

namespace {
const QString kClass = QStringLiteral("TestElementBase");
}

// ---- TestList

void TestList::Add(const std::shared_ptr<ITestElement>& element, const QString& reference, int value) {
    // Null elements are turned away here, which lets FindByTestID dereference each entry without a
    // check. Duplicates are kept, and the lookups return the first match.
    if (element) items_.append({element, reference, value});
}

// Counts from 1: index 1 reads items_.at(0), while 0 or anything above Count() gives null.
std::shared_ptr<ITestElement> TestList::Item(int index) const {
    return index >= 1 && index <= Count() ? items_.at(index - 1).element : nullptr;
}

std::shared_ptr<ITestElement> TestList::FindByTestID(int testID) const {
    for (const auto& item : items_) {
        if (item.element->TestID() == testID) return item.element;
    }
    return {};
}

std::shared_ptr<ITestElement> TestList::FindByKindName(const QString& name) const {
    // An empty name would otherwise match the first element whose kind name is empty.
    if (name.isEmpty()) return {};
    for (const auto& item : items_)
        if (item.element && item.element->KindName() == name) return item.element;
    return {};
}

void TestList::Clear() {
    items_.clear();
}

// ---- TestGuideSettings

std::shared_ptr<TestGuideSettings> TestGuideSettings::Clone() const {
    return std::make_shared<TestGuideSettings>(*this);
}

XmlElement TestGuideSettings::Save(XmlDocument& document) const {
    XmlElement element = document.CreateElement(QStringLiteral("TestGuideSettings"));
    element.SetAttribute(QStringLiteral("Buttons"), ValueToText(buttons_));
    return element;
}

void TestGuideSettings::Load(const XmlElement& element, const std::shared_ptr<HostLog>&) {
    if (element.isNull() || !element.HasAttribute(QStringLiteral("Buttons"))) return;
    const double v = LeadingNumber(element.GetAttribute(QStringLiteral("Buttons")));
    // The range is checked on the double, because converting one that does not fit an int is
    // undefined; -1, or anything above kAllButtons, gives kAllButtons. A fraction within the range
    // is cut off.
    SetButtons(v >= 0 && v <= kAllButtons ? static_cast<int>(v) : kAllButtons);
}

// ---- TestSetup

void TestSetup::PerformEnded(const std::shared_ptr<ITestElement>& element, int action) {
    if (onPerformEnded) onPerformEnded(element, action);
}

void TestSetup::SetOwnerWindow(QWidget* window) {
    owner_ = window;
}

QWidget* TestSetup::OwnerWindow() const {
    // qobject_cast gives null when there is no owner or when it is not a widget, so callers must
    // expect null.
    return qobject_cast<QWidget*>(owner_.data());
}

bool TestSetup::MayPerform(const std::shared_ptr<ITestElement>& element) const {
    return mayPerform ? mayPerform(element) : true;
}

void TestSetup::ResultUpdate(const std::shared_ptr<ITestElement>& element) {
    // Counted before the callback runs, so a handler sees a count that includes its own update,
    // and counted even when no callback is set.
    ++resultUpdates_;
    if (onResultUpdate) onResultUpdate(element);
}

std::shared_ptr<AnalyserData> TestSetup::FindAnalyser(const QString& owner, int number) const {
    for (const auto& a : analysers_) {
        if (a && a->Owner() == owner && a->Number() == number) return a;
    }
    return {};
}

// ---- TestElementBase

TestElementBase::TestElementBase()
    : id_(QUuid::createUuid().toString(QUuid::WithoutBraces)),
      info_(std::make_shared<TestElementInfo>()),
      filter_(std::make_shared<TestFilter>()) {}

void TestElementBase::Initialize(const QString& plugInID, int testID, int typeID) {
    plugInID_ = plugInID;
    testID_ = testID;
    typeID_ = typeID;
}

// The copy keeps the new id its constructor made and starts without a result. Info and filter are
// assigned into the copy's own objects rather than shared by pointer, and configuration and limits
// are cloned; the parent is the same one.
std::shared_ptr<TestElementBase> TestElementBase::Copy() const {
    auto copy = std::make_shared<TestElementBase>();
    copy->plugInID_ = plugInID_;
    copy->testID_ = testID_;
    copy->typeID_ = typeID_;
    copy->parent_ = parent_;
    *copy->info_ = *info_;
    *copy->filter_ = *filter_;
    if (config_) copy->config_ = config_->Clone();
    if (limits_) copy->limits_ = limits_->Clone();
    return copy;
}

void TestElementBase::Load(const XmlElement& element, const std::shared_ptr<HostLog>& log) {
    if (element.isNull()) return;
    // A ResultItem goes to the result alone; returning here keeps the element's id, texts and
    // print flag from being overwritten by its attributes.
    if (element.Name() == QLatin1String("ResultItem")) {
        if (result_) result_->Load(element, log);
        return;
    }
    if (element.HasAttribute(QStringLiteral("ID"))) id_ = element.GetAttribute(QStringLiteral("ID"));
    info_->SetTexts(element.GetAttribute(QStringLiteral("Name")),
                    element.GetAttribute(QStringLiteral("Description")));
    // Only the word False, in any letter case and with or without spaces around it, turns printing
    // off; any other text turns it on, and a missing attribute changes nothing.
    if (element.HasAttribute(QStringLiteral("Print")))
        filter_->SetPrint(element.GetAttribute(QStringLiteral("Print"))
                              .trimmed()
                              .compare(QLatin1String("False"), Qt::CaseInsensitive) != 0);
    for (const XmlElement& child : element.ChildElements()) {
        if (child.Name() == QLatin1String("PlugInData")) {
            if (config_) config_->Load(child, log);
        } else if (child.Name() == QLatin1String("ExpectedResult")) {
            if (limits_) limits_->Load(child, log);
        }
    }
}

XmlElement TestElementBase::Save(XmlDocument& document, const QVariant&) const {
    XmlElement element = document.CreateElement(QStringLiteral("TestElement"));
    element.SetAttribute(QStringLiteral("PlugInID"), plugInID_);
    element.SetAttribute(QStringLiteral("TestID"), ValueToText(testID_));
    element.SetAttribute(QStringLiteral("ID"), id_);
    element.SetAttribute(QStringLiteral("Name"), info_->Name());
    element.SetAttribute(QStringLiteral("Description"), info_->Description());
    element.SetAttribute(QStringLiteral("Print"), ValueToText(filter_->Print()));
    // A part whose Save returns a null element adds nothing to the output.
    const auto append = [&](const XmlElement& child) {
        if (!child.isNull()) element.AppendChild(child);
    };
    if (config_) append(config_->Save(document));
    if (limits_) append(limits_->Save(document));
    if (result_) append(result_->Save(document));
    return element;
}

// An unreadable start gives notRecorded even if the end can be read. An end on the same day is
// added as a time only, one on another day with its date: a test from 23:50 to 00:10 shows both
// dates.
QString PerformedText(const QString& start, const QString& end, const QString& notRecorded) {
    const StoredTime from = ReadStoredTime(start);
    if (!from.isValid()) return notRecorded;
    const LanguageService& language = host().language();
    QString text = language.DateText(from, true);
    if (const StoredTime to = ReadStoredTime(end); to.isValid())
        text += QStringLiteral(" – ") +
                (to.day == from.day ? language.TimeText(end, true) : language.DateText(to, true));
    return text;
}

// Each section runs in its own SkipOnError call. The setup may be null: the analyser table and the
// display judgement are then left out, while limits and result receive the null as it is.
void TestElementBase::Print(IReport* report, TestSetup* setup) const {
    if (!report) return;
    SkipOnError(kClass, [&] {
        report->SelectStyle(7);
        report->AddHeading(info_->Name(), 1);
        if (!info_->Description().isEmpty()) report->AddParagraph(info_->Description());
    });
    // When it was performed, as recorded with the result (the document's own date is another).
    if (result_) {
        SkipOnError(kClass, [&] {
            const QString module = QStringLiteral("Tavra");
            report->AddParagraph(report->GetText(
                module, QStringLiteral("T1778::Performed: %%1"),
                {PerformedText(result_->PerformedStart(), result_->PerformedEnd(),
                               report->GetText(module, QStringLiteral("T1734::not recorded")))}));
        });
    }
    // The analyser and channel it ran on, with the calibration as it stood that day.
    if (result_ && setup && result_->MTIID() > 0) {
        SkipOnError(kClass, [&] {
            const TestAnalyser on = TestAnalyser::Of(*result_, *setup);
            // The second column takes what the first leaves: a width of 10000 gives 2800 and 7200.
            // The text from on.Line is joined as it stands, since its parts have already been
            // through TableText.
            const int w = report->Width(7);
            report->SetTableGrid(0);
            report->SetTableHeadingRepeat(0);
            report->AddTable(
                QStringLiteral("<2800|<!%1;").arg(w - 2800), {},
                TableText(report->GetText(QStringLiteral("Tavra"), QStringLiteral("T1707::Analyser %%1:"),
                                          {QString::number(result_->MTIID())})) +
                    QLatin1Char('|') + on.Line(*report) + QLatin1Char(';'),
                0, 0, 0);
        });
    }
    if (config_) SkipOnError(kClass, [&] { config_->PrintReport(report); });
    if (limits_) SkipOnError(kClass, [&] { limits_->PrintReport(report, setup); });
    if (result_) {
        SkipOnError(kClass, [&] { result_->PrintReport(report, setup); });
        SkipOnError(kClass, [&] {
            // The verdict that counts is the one stored, as long as the limits in this document
            // agree with it; the report says so where they do not.
            const QString module = QStringLiteral("Tavra");
            const Assessment a = Assess(result_.get(), limits_);
            const QString verdict = VerdictText(a.Certified());
            // Named as recorded with the result (an old result records none).
            const QString standard = a.storedStandard;
            report->AddParagraph(
                standard.isEmpty()
                    ? report->GetText(
                          module, QStringLiteral("T1731::Overall result: %%1, limit standard not recorded"),
                          {verdict})
                    : report->GetText(module,
                                      QStringLiteral("T1730::Overall result: %%1, limit standard \"%%2\""),
                                      {verdict, standard}));
            if (const QString note = a.Note(); !note.isEmpty()) report->AddParagraph(note);
            // Limits of another standard shown for display only.
            const auto shown = setup ? setup->SelectedStandard() : nullptr;
            // Judging again by the standard already used would only repeat the result above. The
            // display verdict goes into this paragraph alone and leaves the overall result line as
            // printed.
            if (shown && shown->Name() != a.judged.standard) {
                const Judgement display = Judge(result_.get(), shown);
                report->AddParagraph(
                    report->GetText(module,
                                    // clang-format off
                    QStringLiteral("T1772::Judged for display against limit standard \"%%1\": %%2; the stored verdict is %%3 (%%4)."),
                                    // clang-format on
                                    {shown->Name(), VerdictText(display.verdict), VerdictText(a.stored),
                                     a.storedStandard.isEmpty()
                                         ? report->GetText(module, QStringLiteral("T1734::not recorded"))
                                         : a.storedStandard}));
            }
        });
    }
}

// Id, info and filter stay, so Save and Print can still run afterwards and write just the basic
// data.
void TestElementBase::Terminate() {
    result_.reset();
    limits_.reset();
    config_.reset();
    parent_.reset();
}

}  // namespace tavra
