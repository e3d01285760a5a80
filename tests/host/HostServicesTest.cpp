#include "HostFixture.h"

#include "tavra/Host.h"
#include "tavra/Messages.h"
#include "tavra/Platform.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QTextStream>
#include <QTimer>

using namespace tavra;

class HostServices : public HostFixture {};

TEST_F(HostServices, GetTextUsesTheCatalogueAndFillsPlaceholdersLiterally) {
    QFile file(home.filePath("Testish.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QTextStream(&file) << "29010=Analyser on COM%%1 busy (%%1)\n20329=First line.\\r\\nSecond line\\n\n";
    file.close();
    LanguageService lang;
    lang.setCatalogueDir(home.path());

    EXPECT_EQ(lang.GetText("Dravo", "29010::Default on COM%%1", {"3"}), "Default on COM3");
    lang.setLanguage("Testish");
    EXPECT_EQ(lang.GetText("Dravo", "29010::Default on COM%%1", {"3"}), "Analyser on COM3 busy (3)");
    EXPECT_EQ(lang.GetText("Dravo", "20329::Default"), "First line.\r\nSecond line\n");  // line breaks
    // An argument holding a placeholder or a printf directive is inserted as it stands.
    EXPECT_EQ(lang.GetText("Dravo", "1::%%1 and %%2", {"%%2", "%d"}), "%%2 and %d");
    // A text without an identifier comes back unchanged.
    EXPECT_EQ(lang.GetText("Dravo", "plain text"), "plain text");
}

TEST_F(HostServices, ScriptedMessagesAreRecordedAndAnsweredInOrder) {
    auto& m = host().messages();
    m.queueAnswer(mb::AnswerNo);
    EXPECT_EQ(m.show("first?", "", mb::YesNo | mb::Question), mb::AnswerNo);
    EXPECT_EQ(m.show("second", "T", mb::Exclamation), mb::AnswerOk);  // default button without an answer
    ASSERT_EQ(m.shown().size(), 2);
    EXPECT_EQ(m.shown()[0].text, "first?");
    EXPECT_EQ(m.shown()[1].title, "T");
}

TEST_F(HostServices, PortTableReadsAssignmentsAndFindsTheAnalyserPort) {
    auto& ports = host().ports();
    EXPECT_EQ(ports.findPort("Dravo"), 0);
    EXPECT_EQ(ports.devicePath(3), "/dev/ttyS2");
    ASSERT_TRUE(ports.assign(4, "/dev/ttyUSB0", "mirel", true));
    ASSERT_TRUE(ports.assign(2, "/dev/ttyUSB1", "Printer", true));

    // Reloaded from host.ini as a new run would see it.
    host().setHome(home.path());
    EXPECT_EQ(host().ports().information(4).deviceName, "mirel");
    EXPECT_EQ(host().ports().devicePath(4), "/dev/ttyUSB0");
    EXPECT_EQ(host().ports().findPort("Dravo"), 4);  // the plug-in's name stands for either analyser
    EXPECT_EQ(host().ports().findPort("mirel"), 4);
    host().ports().setPreferredPort(2);
    EXPECT_EQ(host().ports().findPort("Dravo"), 0);  // a preferred port without an analyser finds none
}

TEST_F(HostServices, SkipOnErrorRecordsTheFailureAndGoesOn) {
    bool second = false;
    SkipOnError("CThing", [] { RaiseError("Dravo", 0x8004A3C2, "CThing", 8); });
    SkipOnError("CThing", [&] { second = true; });
    EXPECT_TRUE(second);
    ASSERT_EQ(host().errors().records().size(), 1);
    EXPECT_EQ(host().errors().records()[0].code, 0x8004A3C2u);
    EXPECT_EQ(host().errors().records()[0].className, "CThing");
}

// Numbers and dates follow the chosen language, whatever the process locale was.
TEST_F(HostServices, NumbersAndDatesFollowTheChosenLanguageNotTheProcessLocale) {
    const struct {
        const char* language;
        QLocale process;
        const char* number;
        const char* date;
    } cases[] = {
        {"English", QLocale(QLocale::German, QLocale::Germany), "1 000.125", "14/12/2026 09:12"},
        {"Deutsch", QLocale::c(), "1 000,125", "14.12.2026 09:12"},
    };
    for (const auto& c : cases) {
        QLocale::setDefault(c.process);
        host().language().setLanguage(QLatin1String(c.language));
        EXPECT_EQ(FormatPattern(1000.125, QStringLiteral("# ##0.000")), QLatin1String(c.number))
            << c.language;
        EXPECT_EQ(host().language().DateText(QStringLiteral("2026-12-14T09:12:30")), QLatin1String(c.date))
            << c.language;
    }
    host().language().setLanguage(QStringLiteral("English"));
}

// A dialog open when the run is told to stop (Ctrl-C, SIGTERM) is closed within a tick, unless it
// is one the run ends by itself; nothing is closed before.
TEST_F(HostServices, ModalDialogsEndWhenTheRunIsToldToStop) {
    bool stop = false;
    QObject owner;
    QDialog spared;
    EndModalDialogsWhen(&owner, [&] { return stop; }, [&](QWidget* w) { return w == &spared; });

    QDialog dialog;
    QTimer::singleShot(600, [&] { EXPECT_TRUE(dialog.isVisible()) << "closed before the stop"; stop = true; });
    QTimer::singleShot(5000, &dialog, [&] { dialog.accept(); });  // never closed: fail, not hang
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_LT(clock.elapsed(), 600 + 2000);

    QTimer::singleShot(800, &spared, [&] {
        EXPECT_TRUE(spared.isVisible()) << "a spared dialog was closed";
        spared.accept();
    });
    EXPECT_EQ(spared.exec(), QDialog::Accepted);
}
