#include "HostFixture.h"
#include "TimeZone.h"

#include "tavra/Host.h"
#include "tavra/Messages.h"
#include "tavra/Platform.h"
#include "tavra/StoredTime.h"
#include "tavra/TestObjects.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QMessageBox>
#include <QTextStream>
#include <QTimer>

#include <tuple>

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
        {"English", QLocale(QLocale::German, QLocale::Germany), "1 000.125", "14/12/2026 09:12 (UTC+01:00)"},
        {"Deutsch", QLocale::c(), "1 000,125", "14.12.2026 09:12 (UTC+01:00)"},
    };
    for (const auto& c : cases) {
        QLocale::setDefault(c.process);
        host().language().setLanguage(QLatin1String(c.language));
        EXPECT_EQ(FormatPattern(1000.125, QStringLiteral("# ##0.000")), QLatin1String(c.number))
            << c.language;
        EXPECT_EQ(host().language().DateText(QStringLiteral("2026-12-14T09:12:30+01:00")),
                  QLatin1String(c.date))
            << c.language;
    }
    host().language().setLanguage(QStringLiteral("English"));
}

// A time prints in the offset it was stored with, whatever the zone of the machine that prints it;
// one stored without an offset (older files) prints as written and says so, never read as UTC.
TEST_F(HostServices, EveryDatePrintsTheOffsetItWasStoredWith) {
    const struct {
        const char* language;
        const char* zone;
        const char* stored;
        const char* printed;
    } cases[] = {
        {"English", "Asia/Tokyo", "2027-03-28T01:30:00+01:00", "28/03/2027 01:30 (UTC+01:00)"},
        {"Deutsch", "Asia/Tokyo", "2027-03-28T01:30:00+01:00", "28.03.2027 01:30 (UTC+01:00)"},
        {"English", "Europe/Berlin", "2027-03-28T03:30:00.250+02:00", "28/03/2027 03:30 (UTC+02:00)"},
        {"English", "Europe/Berlin", "2026-12-14T09:12:30Z", "14/12/2026 09:12 (UTC+00:00)"},
        {"English", "Europe/Berlin", "2026-12-13T22:05:00-05:00", "13/12/2026 22:05 (UTC-05:00)"},
        {"English", "Europe/Berlin", "2026-12-14T09:12:00+05:30", "14/12/2026 09:12 (UTC+05:30)"},
        {"English", "Asia/Tokyo", "2026-12-14T09:12:00", "14/12/2026 09:12 (offset not recorded)"},
        {"Deutsch", "Asia/Tokyo", "2026-12-14T09:12:00", "14.12.2026 09:12 (Zeitzone nicht erfasst)"},
        // The hour Berlin's clocks skip in spring: a time for this machine's zone, yet as written a time.
        {"English", "Europe/Berlin", "2027-03-28T02:30:00", "28/03/2027 02:30 (offset not recorded)"},
        {"English", "Europe/Berlin", "yesterday", "yesterday"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.language << " " << c.zone << " " << c.stored);
        const ScopedTimeZone zone(c.zone);
        host().language().setLanguage(QLatin1String(c.language));
        EXPECT_EQ(host().language().DateText(QLatin1String(c.stored)), QString::fromUtf8(c.printed));
    }
    host().language().setLanguage(QStringLiteral("English"));
}

// What the program stores for a moment carries the offset of the machine's zone at that moment, and
// a moment it prints (a file's time) does too.
TEST_F(HostServices, TimesStoredAndFilesTimesCarryTheZonesOffsetThen) {
    for (const auto& [name, offset, suffix] :
         {std::tuple{"Asia/Kolkata", 19800, "+05:30"}, std::tuple{"UTC", 0, "+00:00"}}) {
        const ScopedTimeZone zone(name);
        const QString now = StoredTimeNow();
        EXPECT_TRUE(now.endsWith(QLatin1String(suffix))) << now.toStdString();
        EXPECT_EQ(ReadStoredTime(now).offset, offset);
    }
    const ScopedTimeZone zone("Europe/Berlin");
    const struct {
        QDateTime when;
        const char* stored;
        const char* printed;
    } cases[] = {
        {QDateTime(QDate(2027, 3, 28), QTime(1, 30)), "2027-03-28T01:30:00+01:00",
         "28/03/2027 01:30 (UTC+01:00)"},
        {QDateTime(QDate(2027, 3, 28), QTime(3, 30)), "2027-03-28T03:30:00+02:00",
         "28/03/2027 03:30 (UTC+02:00)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StoredTimeText(c.when), QLatin1String(c.stored));
        EXPECT_EQ(host().language().DateText(c.when), QLatin1String(c.printed));
    }
}

// A test's span: each time with its own offset, the end's day only when it differs from the start's.
TEST_F(HostServices, ATestsSpanPrintsEachTimeWithItsOwnOffset) {
    const struct {
        const char* language;
        const char* start;
        const char* end;
        const char* printed;
    } cases[] = {
        {"English", "2027-03-28T01:30:00+01:00", "2027-03-28T03:30:00+02:00",
         "28/03/2027 01:30:00 (UTC+01:00) – 03:30:00 (UTC+02:00)"},
        {"Deutsch", "2027-03-28T01:30:00+01:00", "2027-03-28T03:30:00+02:00",
         "28.03.2027 01:30:00 (UTC+01:00) – 03:30:00 (UTC+02:00)"},
        // In autumn the end reads earlier than the start: only the offsets tell.
        {"English", "2027-10-31T02:30:00+02:00", "2027-10-31T02:10:00+01:00",
         "31/10/2027 02:30:00 (UTC+02:00) – 02:10:00 (UTC+01:00)"},
        {"English", "2026-12-14T23:30:00+01:00", "2026-12-15T00:30:00+01:00",
         "14/12/2026 23:30:00 (UTC+01:00) – 15/12/2026 00:30:00 (UTC+01:00)"},
        {"Deutsch", "2026-12-14T09:12:00", "2026-12-14T10:12:07",
         "14.12.2026 09:12:00 (Zeitzone nicht erfasst) – 10:12:07 (Zeitzone nicht erfasst)"},
        {"English", "2026-12-14T09:12:00+01:00", "", "14/12/2026 09:12:00 (UTC+01:00)"},
        {"English", "", "2026-12-14T10:12:00+01:00", "not recorded"},
    };
    const ScopedTimeZone zone("Asia/Tokyo");
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.language << " " << c.start << " " << c.end);
        host().language().setLanguage(QLatin1String(c.language));
        EXPECT_EQ(PerformedText(QLatin1String(c.start), QLatin1String(c.end), QStringLiteral("not recorded")),
                  QString::fromUtf8(c.printed));
    }
    host().language().setLanguage(QStringLiteral("English"));
}

// A dialog open when the run is told to stop (Ctrl-C, SIGTERM) is closed within a tick, unless it
// is one the run ends by itself; nothing is closed before.
TEST_F(HostServices, ModalDialogsEndWhenTheRunIsToldToStop) {
    bool stop = false;
    QObject owner;
    QDialog spared;
    EndModalDialogsWhen(
        &owner, [&] { return stop; }, [&](QWidget* w) { return w == &spared; });

    QDialog dialog;
    QTimer::singleShot(600, [&] {
        EXPECT_TRUE(dialog.isVisible()) << "closed before the stop";
        stop = true;
    });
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

// A box with a short text is still wide enough for its title and the frame's buttons beside it:
// "tavra Dravo/mirel Plug-in" is never cut to "tavra … lug-in".
TEST_F(HostServices, AShortMessageLeavesItsTitleWhole) {
    auto& messages = tavra::host().messages();
    messages.setMode(tavra::InteractionMode::Gui);
    const QString title = QStringLiteral("tavra Dravo/mirel Plug-in");
    int width = 0, needed = 0;
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                width = box->width();
                needed = box->fontMetrics().horizontalAdvance(title) + 100;
                box->accept();
            }
    });
    messages.show(QStringLiteral("Done."), title, tavra::mb::OkOnly | tavra::mb::Information);
    messages.setMode(tavra::InteractionMode::Scripted);
    EXPECT_GE(width, needed);
}
