// The plug-in entry and its test elements as the host uses them: templates, clones, loading,
// saving, the closing action and documents that are damaged or from elsewhere.
#include "CConfigFlow.h"
#include "CConfigOcclusion.h"
#include "CDravoResult.h"
#include "CLimitData.h"
#include "CPlugInDravo.h"
#include "CResultFlow.h"
#include "CResultOcclusion.h"
#include "CTestFlow.h"
#include "CTestOcclusion.h"
#include "DocumentFiles.h"
#include "HostErrorCode.h"

#include "tavra/HostDocument.h"
#include "tavra/Limits.h"
#include "tavra/VariantTable.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>

using namespace dravo;

// Each test here builds its own CPlugInDravo instead of sharing one from the fixture, because the
// first test needs an entry on which Initialize has not yet been called.
class PlugInEntry : public HostFixture {};

TEST_F(PlugInEntry, OffersTwoTemplatesAndHandsOutIndependentCopies) {
    CPlugInDravo plugIn;
    // These two calls have to stay ahead of Initialize: until then both raise 0x8004A229. An
    // unknown test ID after Initialize raises 0x8004A233 instead, so a caller can tell an entry
    // that isn't ready from a test that doesn't exist. Flags() answers in both states.
    EXPECT_EQ(HostErrorCode([&] { (void)plugIn.Tests(); }), 0x8004A229u);
    EXPECT_EQ(HostErrorCode([&] { plugIn.CreateTest(100); }), 0x8004A229u);
    EXPECT_EQ(plugIn.Flags(), 0);
    plugIn.Initialize({});
    EXPECT_EQ(plugIn.Flags(), 0);
    EXPECT_EQ(plugIn.ID(), "Dravo");
    EXPECT_EQ(plugIn.Name(), "Dravo/mirel Infusion Pump Tester");
    EXPECT_TRUE(plugIn.Setup());
    const auto tests = plugIn.Tests();
    ASSERT_EQ(tests->Count(), 2);
    // The collection counts from 1, so Item(1) is the flow template and Item(2), equal to Count(),
    // is the last one.
    EXPECT_EQ(tests->Item(1)->TestID(), 100);
    EXPECT_EQ(tests->Item(1)->Info()->Name(), "Volumetric / flow test");
    EXPECT_EQ(tests->Item(2)->TestID(), 200);
    EXPECT_EQ(tests->Item(2)->Info()->Name(), "Occlusion test");

    const auto a = plugIn.CreateTest(100);
    const auto b = plugIn.CreateTest(100);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_NE(a->ID(), b->ID());
    // Writes to one copy and reads the other. If the two shared a configuration, b would now
    // report 250 instead of the default 10.
    std::dynamic_pointer_cast<CConfigFlow>(a->Configuration())->SetFlowRate(250);
    EXPECT_FLOAT_EQ(std::dynamic_pointer_cast<CConfigFlow>(b->Configuration())->FlowRate(), 10);
    // The clone's limits belong to the clone.
    EXPECT_EQ(a->Limits()->Owner(), a);
    EXPECT_EQ(b->Limits()->Owner(), b);
    // 300 belongs to neither template, and CreateTest reports that by raising, not by returning
    // null.
    EXPECT_EQ(HostErrorCode([&] { plugIn.CreateTest(300); }), 0x8004A233u);
}

// The host asks a kind what it is called on the command line, whether it runs a series and
// which help page it has, and finds a kind by that word; a copy answers as its template does.
TEST_F(PlugInEntry, EachKindSaysItsWordItsHelpPageAndWhetherItIsASeries) {
    CPlugInDravo plugIn;
    plugIn.Initialize({});
    const auto tests = plugIn.Tests();
    const struct {
        const char* word;
        int testID;
        bool series;
        const char* help;
    } cases[] = {{"flow", 100, false, "FlowHelp.htm"}, {"occlusion", 200, true, "OcclHelp.htm"}};
    // Follows the host's route for each word: the word finds the template, the template's TestID
    // makes a copy, and the answers are read from the copy. A clone that lost its kind would
    // therefore fail here.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        const auto kind = tests->FindByKindName(QLatin1String(c.word));
        // The kind is dereferenced next, so a failed lookup ends the whole test, not just this
        // round of the loop.
        ASSERT_TRUE(kind);
        EXPECT_EQ(kind->TestID(), c.testID);
        const auto copy = plugIn.CreateTest(kind->TestID());
        EXPECT_EQ(copy->KindName(), QLatin1String(c.word));
        EXPECT_EQ(copy->IsSeries(), c.series);
        EXPECT_EQ(copy->HelpPage(), QLatin1String(c.help));
    }
    // The lookup matches the whole word and its case: an empty word, a capital letter and a plural
    // all find nothing, and the miss is a null pointer, not an error.
    for (const char* word : {"", "Flow", "occlusions", "other"})
        EXPECT_FALSE(tests->FindByKindName(QLatin1String(word))) << word;
}

TEST_F(PlugInEntry, IconsByIdAndSize) {
    CPlugInDravo plugIn;
    // The second number selects a size, not a pixel count, and which sizes exist depends on the
    // ID: 2 gives 32 x 32 for ID 0 but nothing for 100, while 1 gives 32 x 16 for 100 and nothing
    // for 0. A combination that isn't offered, or an unknown ID such as 300, yields an image of 0
    // x 0 and raises nothing.
    const struct {
        int id, size, width, height;
    } cases[] = {{0, 0, 16, 16},   {0, 1, 0, 0},   {0, 2, 32, 32},   {100, 0, 16, 16},
                 {100, 1, 32, 16}, {100, 2, 0, 0}, {200, 1, 32, 16}, {300, 0, 0, 0}};
    for (const auto& c : cases) {
        const QImage icon = plugIn.Icon(c.id, c.size, {});
        EXPECT_EQ(icon.width(), c.width) << c.id << "/" << c.size;
        EXPECT_EQ(icon.height(), c.height) << c.id << "/" << c.size;
    }
}

class TestElements : public HostFixture {
protected:
    // The first call builds and initialises the plug-in, and later calls in the same test reuse
    // it. The result is null if the plug-in hands out something that is not a CTestElement.
    std::shared_ptr<CTestElement> Create(int testID) {
        if (!plugIn) {
            plugIn = std::make_unique<CPlugInDravo>();
            plugIn->Initialize({});
        }
        return std::dynamic_pointer_cast<CTestElement>(plugIn->CreateTest(testID));
    }
    // As a fixture member it outlives the elements a test holds in local variables, and each test
    // starts without one because the framework makes a new fixture object per test.
    std::unique_ptr<CPlugInDravo> plugIn;
};

TEST_F(TestElements, MeasurementListsOfBothKinds) {
    // The list arrives in a variant. A variant holding another type would convert to a
    // default-constructed table, so the size checks come first and stop the test before any cell
    // is read. At takes row, then column, both from 0: At(2, 1) is the third measurement's name.
    const auto flow = Create(100)->GetMeasurementList().value<tavra::VariantTable>();
    ASSERT_EQ(flow.Rows(), 3);
    ASSERT_EQ(flow.Columns(), 3);
    EXPECT_EQ(flow.At(0, 0).toString(), "MEFR");
    EXPECT_EQ(flow.At(2, 1).toString(), "Max instant flow");
    EXPECT_EQ(flow.At(1, 2).toString(), "1");
    const auto occl = Create(200)->GetMeasurementList().value<tavra::VariantTable>();
    ASSERT_EQ(occl.Rows(), 5);
    QStringList keys;
    for (int r = 0; r < occl.Rows(); ++r)
        keys << occl.At(r, 0).toString();
    // Comparing the whole list checks the order of the keys as well as their presence.
    EXPECT_EQ(keys, (QStringList{"TENO", "ALPR", "ALTI", "BOLU", "STPR"}));
}

TEST_F(TestElements, LoadAcceptsOnlyTestElementsAndResults) {
    for (int id : {100, 200}) {
        const auto element = Create(id);
        tavra::XmlDocument doc;
        // The refused element has to come first. Load turns it away by its tag before any result
        // is made, so Result() is still null afterwards; once the ResultItem below has been
        // loaded, that could no longer be seen.
        EXPECT_EQ(HostErrorCode([&] { element->Load(doc.CreateElement("Result"), nullptr); }), 0x8004A2C8u)
            << id;
        EXPECT_FALSE(element->Result());
        // A result element prepares an empty result first.
        EXPECT_EQ(HostErrorCode([&] { element->Load(doc.CreateElement("ResultItem"), nullptr); }), 0u);
        EXPECT_TRUE(element->Result());
    }
}

TEST_F(TestElements, ClosingActionSettlesTheResult) {
    // Action 0 judges the result and gives status 1, 4 marks it aborted with status 3, and each
    // reports one update. Actions 2 and 3 drop the result, and 7 keeps it unjudged at status 0;
    // these three report no update. The status given for a dropped result is never compared.
    const struct {
        int action;
        bool kept;
        int status;
        int updates;
    } cases[] = {{0, true, 1, 1}, {2, false, 0, 0}, {3, false, 0, 0}, {4, true, 3, 1}, {7, true, 0, 0}};
    for (const auto& c : cases) {
        const auto element = Create(100);
        element->Limits()->CreateStandard(QString("Default"), QString());
        // PrepareResult creates the result that the cast below relies on, and the record has to be
        // applied before FinishPerform, which settles whatever has been measured by then.
        element->PrepareResult(true);
        CDravoResult record;  // 10 ml/h as configured
        ASSERT_TRUE(record.Parse("FFN1F10FX10FN10FA10V0.2P0"));
        std::dynamic_pointer_cast<CResultFlow>(element->Result())->ApplyRecord(record);
        tavra::TestSetup setup;
        setup.SetSelectedStandard(element->Limits()->Standards()->Item(1));
        setup.SetAction(c.action);
        element->FinishPerform(&setup);
        // A shared pointer converts to bool only explicitly, hence the cast. The check is fatal
        // because the status is read through the pointer next.
        ASSERT_EQ(static_cast<bool>(element->Result()), c.kept) << c.action;
        if (c.kept) {
            EXPECT_EQ(element->Result()->Status(), c.status) << c.action;
        }
        EXPECT_EQ(setup.ResultUpdateCount(), c.updates) << c.action;
    }
}

TEST_F(TestElements, ReevaluationJudgesAStoredResultAgainstAnotherStandard) {
    const auto element = Create(100);
    auto limits = element->Limits();
    const auto loose = limits->CreateStandard(QString("Loose"), QString());
    const auto strict = limits->CreateStandard(QString("Strict"), QString());
    // Limits count from 1, like the other host collections. Every limit of the strict standard is
    // narrowed to -1 to 1, while the loose one keeps the values CreateStandard gave it.
    for (int i = 1; i <= strict->LimitCount(); ++i) {
        strict->Limit(i)->SetValue(tavra::lkUpper, 1);
        strict->Limit(i)->SetValue(tavra::lkLower, -1);
    }
    // With 100 set and 103 measured, the deviation is 3 whether it is taken in ml/h or in percent,
    // so it falls outside the strict band either way.
    std::dynamic_pointer_cast<CConfigFlow>(element->Configuration())->SetFlowRate(100);
    element->PrepareResult(true);
    CDravoResult record;
    ASSERT_TRUE(record.Parse("FFN1F103FX103FN103FA103V1.7P0"));
    // The same object is read after every Reevaluate, which shows that the status is changed in
    // place and the result is not replaced.
    auto result = std::dynamic_pointer_cast<CResultFlow>(element->Result());
    result->ApplyRecord(record);
    element->Reevaluate(loose);
    EXPECT_EQ(result->Status(), 1);
    element->Reevaluate(strict);
    EXPECT_EQ(result->Status(), 2);
    result->SetStatus(3);  // an aborted test stays aborted
    // The loose standard gave this result status 1 before, so a 3 afterwards can only mean that
    // Reevaluate left the status alone.
    element->Reevaluate(loose);
    EXPECT_EQ(result->Status(), 3);
}

class Documents : public DocumentFiles {};

TEST_F(Documents, DamagedOrForeignFilesAreRefusedWithFileAndLine) {
    const struct {
        const char* xml;
        const char* expected;
    } cases[] = {
        {"<TavraDocument Version=\"1\">\n<TestElement", "line 2"},
        {"<Other/>", "not a test document"},
        {"<TavraDocument Version=\"2\"/>", "version 2"},
        {"<TavraDocument Version=\"1\">\n\n<TestElement PlugInID=\"Dravo\" TestID=\"abc\"/></TavraDocument>",
         "line 3: a test element without a valid TestID"},
        {"<TavraDocument Version=\"1\">\n<TestElement PlugInID=\"Dravo\" TestID=\"100\" Name=\"F\">\n"
         "<ExpectedResult><Standard Name=\"S\"><Limit Key=\"MEFR\" "
         "Upper=\"five\"/></Standard></ExpectedResult>"
         "</TestElement></TavraDocument>",
         "line 3: test element 'F': limit standard 'S', limit MEFR: Upper=\"five\" is not a number"},
        {"<TavraDocument Version=\"1\">\n<TestElement PlugInID=\"Dravo\" TestID=\"100\" Name=\"F\">\n"
         "<PlugInData PlugIn=\"Dravo\"/><ResultItem><WaveformData><Values>1,1e400</Values></WaveformData>"
         "</ResultItem>"
         "</TestElement></TavraDocument>",
         "line 2: test element 'F'"},
        // A setting the analyser must not be given names its test, its element and its value.
        {"<TavraDocument Version=\"1\">\n<TestElement PlugInID=\"Dravo\" TestID=\"100\" Name=\"F\">\n"
         "<PlugInData "
         "PlugIn=\"Dravo\">\n<FlowRate>99999</FlowRate></PlugInData></TestElement></TavraDocument>",
         "line 4: test element 'F': FlowRate \"99999\" is out of range (0.1 to 1000 ml/h)"},
        {"<TavraDocument Version=\"1\">\n<TestElement PlugInID=\"Dravo\" TestID=\"200\" Name=\"O\">\n"
         "<PlugInData "
         "PlugIn=\"Dravo\"><PressureUnit>9</PressureUnit></PlugInData></TestElement></TavraDocument>",
         "line 3: test element 'O': PressureUnit \"9\" is out of range (1 to 8)"},
    };
    for (const auto& c : cases) {
        tavra::HostDocument doc;
        // A marker to show that a failed Load leaves the document as it was, instead of half
        // filled.
        doc.title = "kept";
        tavra::HostLog log;
        const QString path = Write(c.xml);
        // Caught by hand because the detail text is checked along with the code; it has to begin
        // with the file's path.
        try {
            doc.Load(path, log);
            ADD_FAILURE() << "accepted: " << c.xml;
        } catch (const tavra::HostError& e) {
            EXPECT_EQ(e.code(), tavra::hdcLoadFailed);
            EXPECT_TRUE(e.detail().startsWith(path)) << e.detail().toStdString();
            EXPECT_TRUE(e.detail().contains(c.expected)) << e.detail().toStdString();
        }
        EXPECT_EQ(doc.title, "kept");  // nothing changed
        // The error list belongs to the shared host, so it is emptied before the next case adds
        // its own.
        tavra::host().errors().clear();
    }
}

TEST_F(Documents, UnknownElementsAreKeptWhenSavedAgain) {
    // The known flow test sits between two elements that cannot be created, one from another
    // plug-in and one with a TestID this plug-in lacks. That way the order check further down
    // covers an unknown element on either side.
    const QString path = Write(
        "<TavraDocument Version=\"1\" Title=\"T\" Technician=\"\" Created=\"2026-12-13T10:00:00\">"
        "<TestElement PlugInID=\"Other\" TestID=\"5\" Name=\"Foreign\"><Stuff a=\"1\">x</Stuff></TestElement>"
        "<TestElement PlugInID=\"Dravo\" TestID=\"100\" ID=\"f1\" Name=\"Flow\" Description=\"\" "
        "Print=\"True\"/>"
        "<TestElement PlugInID=\"Dravo\" TestID=\"300\" Name=\"Later kind\"/>"
        "</TavraDocument>");
    tavra::HostDocument doc;
    tavra::HostLog log;
    doc.Load(path, log);
    EXPECT_EQ(doc.Elements().size(), 1);
    EXPECT_EQ(doc.UnknownCount(), 2);
    EXPECT_EQ(doc.UnknownNames(), QStringList({"Foreign", "Later kind"}));
    // One warning per unknown element, in file order. The count is checked fatally because the
    // first entry is indexed next.
    ASSERT_EQ(log.Count(tavra::HostLog::Warning), 2);
    EXPECT_TRUE(log.Entries()[0].text.contains("'Foreign'"));
    const QString again = dir.filePath("again.xml");
    doc.Save(again);
    QFile f(again);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString xml = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(xml.contains("<Stuff a=\"1\">x</Stuff>"));
    // The quotes make the search match the whole attribute value and not a longer word that starts
    // with Flow.
    EXPECT_LT(xml.indexOf("Foreign"), xml.indexOf("\"Flow\""));  // order kept
    EXPECT_LT(xml.indexOf("\"Flow\""), xml.indexOf("Later kind"));
}

// What a flow result reads of its own is written once, not again as an unknown part.
TEST_F(Documents, AFlowResultsMissingIntervalsAreWrittenOnce) {
    const QString path = Write(
        "<TavraDocument Version=\"1\" Title=\"T\" Created=\"2026-12-13T10:00:00\">"
        "<TestElement PlugInID=\"Dravo\" TestID=\"100\" ID=\"f1\" Name=\"Flow\" Print=\"True\">"
        "<PlugInData PlugIn=\"Dravo\"/><ResultItem><WaveformData><Values>10,0,10</Values>"
        "<Unavailable>1</Unavailable></WaveformData><MissingIntervals>2</MissingIntervals></ResultItem>"
        "</TestElement></TavraDocument>");
    tavra::HostDocument doc;
    tavra::HostLog log;
    doc.Load(path, log);
    const auto result = std::dynamic_pointer_cast<CResultFlow>(doc.Elements().at(0)->Result());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->MissingIntervals(), QList<int>({2}));
    const QString again = dir.filePath("again.xml");
    doc.Save(again);
    // A count of 0 would mean the list was lost on saving, and 2 that it was written both by the
    // result and among the unknown parts.
    EXPECT_EQ(Read(again).count("<MissingIntervals>2</MissingIntervals>"), 1);
}

// A document's identity: given to a file written before identities existed when it is read, kept by
// every later save, and never shared by a new document.
TEST_F(Documents, EachDocumentKeepsItsOwnIdentityThroughSaves) {
    const QString old = Write("<TavraDocument Version=\"1\" Title=\"T\" Created=\"2026-12-13T10:00:00\"/>");
    tavra::HostDocument first;
    tavra::HostLog log;
    first.Load(old, log);
    // The old file carries no identity, so the one in use was derived on loading and is not marked
    // as stored until a save has written it.
    EXPECT_FALSE(first.IdentityStored());
    EXPECT_FALSE(QUuid::fromString(first.identity).isNull());
    // Read again before it was saved, it is still that document: the one its path names, as the
    // archive indexed it.
    tavra::HostDocument reread;
    reread.Load(old, log);
    EXPECT_EQ(reread.identity, first.identity);
    EXPECT_EQ(first.identity, tavra::HostDocument::IdentityOfPath(QFileInfo(old).absoluteFilePath()));
    const QString saved = dir.filePath("saved.xml");
    first.Save(saved);
    tavra::HostDocument again;
    again.Load(saved, log);
    EXPECT_TRUE(again.IdentityStored());
    // The copy lies under another path, so an identity derived from the path would differ.
    // Equality shows that it was read from the file.
    EXPECT_EQ(again.identity, first.identity);
    again.Save(saved);
    tavra::HostDocument third;
    third.Load(saved, log);
    EXPECT_EQ(third.identity, first.identity);
    // Two fresh documents differ, so the identity is made anew for each one and is not a fixed
    // default.
    EXPECT_NE(tavra::HostDocument().identity, tavra::HostDocument().identity);
    // The one log was passed to all four loads, so this also says that a missing identity is not
    // worth a warning.
    EXPECT_TRUE(log.Entries().isEmpty());
}

TEST_F(Documents, ADuplicateMeasurementIsSkippedWithAWarningAndTheRestLoads) {
    // MEFR appears twice, with 10.2 and then 99, and the first one wins. CVOL stands after the
    // duplicate on purpose: reading 1.5 back shows that loading went on past it.
    const QString path = Write(
        "<TavraDocument Version=\"1\" Title=\"T\">\n"
        "<TestElement PlugInID=\"Dravo\" TestID=\"100\" Name=\"Flow\"><PlugInData PlugIn=\"Dravo\"/>\n"
        "<ResultItem MTI=\"2\"><Status>1</Status>"
        "<Measurement Key=\"MEFR\"><Value Type=\"1\">10.2</Value></Measurement>"
        "<Measurement Key=\"MEFR\"><Value Type=\"1\">99</Value></Measurement>"
        "<Measurement Key=\"CVOL\"><Value Type=\"1\">1.5</Value></Measurement>"
        "</ResultItem></TestElement></TavraDocument>");
    tavra::HostDocument doc;
    tavra::HostLog log;
    doc.Load(path, log);
    ASSERT_EQ(doc.Elements().size(), 1);
    EXPECT_GE(log.Count(tavra::HostLog::Warning), 1);
    const auto result = doc.Elements()[0]->Result();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->MTIID(), 2);
    EXPECT_DOUBLE_EQ(result->Measurement(QString("MEFR"))->Value().toDouble(), 10.2);
    EXPECT_DOUBLE_EQ(result->Measurement(QString("CVOL"))->Value().toDouble(), 1.5);
}
