/*
 * Lays out a pump's test document on a report: a summary page to sign, then the detailed pages.
 * Print() runs printDetails() twice, first on a throwaway report to learn whether something fails,
 * then for real once printSummary() has used that answer. The host's error log links the steps:
 * printDetails() finds a failed part by the records it adds, so Print() winds the log back after
 * the trial. Table rows are built as one text, with "|" between cells and ";" after each row, and
 * handed to AddTable().
 */
#include "core/HostText.h"
#include "tavra/HostDocument.h"

#include "tavra/AnalyserData.h"

#include "core/ReaderText.h"
#include "tavra/Host.h"
#include "tavra/HostError.h"
#include "tavra/IReport.h"
#include "tavra/Judgement.h"
#include "tavra/Platform.h"
#include "tavra/Report.h"
#include "tavra/TestAnalyser.h"

#include <optional>
#include <utility>

namespace tavra {

namespace {

// A stored time (ISO 8601) as the report's language writes dates and times; other text as it is.
QString DisplayDate(const QString& stored) {
    return Report::DateText(stored);
}

// An analyser as the document lists it: with the channels its tests ran on (the entry itself
// keeps only the last one), each once, in the order first used.
QString ListedAnalyser(IReport& report, const AnalyserData& a,
                       const QList<std::shared_ptr<ITestElement>>& elements) {
    QStringList channels;
    for (const auto& element : elements) {
        const auto result = element ? element->Result() : nullptr;
        // Results of other analysers are passed over, as are elements without a result. Channels
        // used in the order B, A, B come out as B, A.
        if (!result || result->MTIID() != a.Number()) continue;
        const QString channel = result->AnalyserWhenTested().channel;
        if (!channel.isEmpty() && !channels.contains(channel)) channels << channel;
    }
    return AnalyserLine(report, a, channels);
}

}  // namespace

// Returns the problems of the real pass; the trial's list only decides whether the summary speaks
// of gaps. A null report gives an empty list, the same answer as a printing without problems.
QStringList HostDocument::Print(IReport* report, const QString& standardName, bool forDisplay) const {
    if (!report) return {};
    // The summary comes first but must know whether every detail could be printed: the details are
    // laid out once beforehand on a scratch report, quietly.
    QStringList trial;
    {
        ErrorLog& errors = host().errors();
        const qsizetype before = errors.records().size();
        // With the handler taken off, errors of the trial are not announced. The log itself stays
        // in use, because printDetails() counts its records.
        const auto onRecord = std::exchange(errors.onRecord, nullptr);
        try {
            Report scratch;
            // Parts may print differently under other options, so the trial has to run with those
            // of the real report.
            scratch.SetOptions(report->Options());
            trial = printDetails(&scratch, standardName);
        } catch (const std::exception& e) {
            // An exception that escapes printDetails() counts as a gap too. Only the trial holds
            // it back: on the real pass it goes on to the caller.
            trial << QString::fromUtf8(e.what());
        }
        // Trial records are dropped before the handler returns; otherwise the log would hold the
        // same failure twice after the real pass.
        errors.truncate(before);
        errors.onRecord = onRecord;
    }
    printSummary(report, standardName, !trial.isEmpty(), forDisplay);
    report->NewPage();
    return printDetails(report, standardName);
}

// The page a technician signs: the pump, the analysers, who tested when, one line per printed test
// with the standard it was judged against, its verdict and key figure, the document's verdict and
// the approval block.
void HostDocument::printSummary(IReport* report, const QString& standardName, bool gaps,
                                bool forDisplay) const {
    const auto text = [&](const char* reference, const QStringList& args = {}) {
        return report->GetText(kModule, QString::fromUtf8(reference), args);
    };
    const auto row = [](const QString& label, const QString& value) {
        // An empty value gives no row at all, so unknown details leave no bare label. The
        // two-argument arg() fills both places at once, so a "%2" inside a label is not taken for
        // a place to fill.
        return value.isEmpty() ? QString() : QStringLiteral("%1|%2;").arg(TableText(label), TableText(value));
    };
    // The column widths below are worked out from style 7, which therefore has to be the style
    // selected when the tables are added.
    const int w = report->Width(7);
    const QList<std::shared_ptr<ITestElement>> elements = Elements();
    report->SelectStyle(7);
    report->AddHeading(text("T1740::Test report summary") + QStringLiteral(": ") +
                           (title.isEmpty() ? text("T1700::Test document") : title),
                       1);
    QString rows = row(text("T1703::Manufacturer:"), device.manufacturer) +
                   row(text("T1704::Model:"), device.model) +
                   row(text("T1705::Serial number:"), device.serialNo) +
                   row(text("T1706::Asset number:"), device.assetNo);
    for (const auto& a : setup_->Analysers())
        rows += QStringLiteral("%1|%2;").arg(
            TableText(text("T1707::Analyser %%1:", {QString::number(a->Number())})),
            ListedAnalyser(*report, *a, elements));
    // Who tested and when, from the tests themselves: a document made from a template names its
    // template's author and date, which are not the test's.
    const auto [from, to] = PerformedPeriod();
    rows += row(text("T1716::Tested by:"), Performers().join(QStringLiteral(", ")));
    // An empty start means that no test time was found; only then does the document's own creation
    // date stand in.
    if (!from.isEmpty())
        rows += row(text("T2014::Performed:"), PerformedText(from, to, text("T1734::not recorded")));
    else
        rows += row(text("T1702::Created:"), DisplayDate(created));
    if (!rows.isEmpty()) {
        report->SetTableGrid(0);
        report->SetTableHeadingRepeat(1);
        report->AddTable(QStringLiteral("<2800|<!%1;").arg(w - 2800), {}, rows, 0, 0, 0);
    }

    QString tests;
    for (const auto& entry : entries_) {
        const auto& element = entry.element;
        // An entry without an element still gets its line, so the summary does not hide it. Five
        // cells are written: an empty indent, the kept name, no standard, the "not judged" text
        // and no figure.
        if (!element) {
            tests += QStringLiteral("|%1||%2|;")
                         .arg(TableText(KeptName(entry.kept)),
                              TableText(text("T2172::not judged: this program does not know this test")));
            continue;
        }
        const auto result = element->Result();
        // Assess() is not given standardName, so a display standard cannot reach the certified
        // verdict or its note.
        const Assessment a = Assess(element);
        QString standard = a.judged.standard.isEmpty() ? a.storedStandard : a.judged.standard;
        QString verdict = VerdictText(a.Certified());
        if (const QString note = a.Note(); !note.isEmpty())
            verdict += QStringLiteral(" (") + note + QLatin1Char(')');
        QString figure;
        if (result) {
            if (standard.isEmpty()) standard = text("T1734::not recorded");
            // Limits of another standard, judged for display only: the stored verdict stays the one
            // that counts, and the page says both.
            if (const auto shown = StandardFor(element, standardName);
                !standardName.isEmpty() && shown && shown->Name() != a.judged.standard) {
                // Replaces the whole verdict text, the note included. If the test passed under A
                // and limits B are shown, the cell says how B judges the result and that the pass
                // under A still counts.
                verdict = text(
                    "T1773::judged for display against %%1: %%2; the stored verdict is %%3 (%%4)",
                    {shown->Name(), VerdictText(Judge(result.get(), shown).verdict), VerdictText(a.stored),
                     a.storedStandard.isEmpty() ? text("T1734::not recorded") : a.storedStandard});
            }
            figure = result->KeyFigures(*report);
        }
        QString name = element->Info()->Name();
        // The same test decides in printDetails() whether the element gets pages, so the two have
        // to be changed together.
        if (!element->Filter() || !element->Filter()->Print())
            name += QStringLiteral(" (") + text("T1777::not printed in detail") + QLatin1Char(')');
        name = TableText(name);
        // An analyser past its due date when the test ran, or not known to be calibrated, is said
        // where the technician signs.
        if (result && result->MTIID() > 0)
            if (const QString warning = TestAnalyser::Of(*result, *setup_).Warning(*report);
                !warning.isEmpty())
                name += QStringLiteral(" ") + warning;
        tests += QStringLiteral("|%1|%2|%3|%4;")
                     .arg(name, TableText(standard), TableText(verdict), TableText(figure));
    }
    if (!tests.isEmpty()) {
        // Eight shares of what the 560 indent leaves: a width of 9632 gives c = 1134 and columns
        // of 560, 3402, 1701, 1701 and 2268, together 9632 again.
        const int c = (w - 560) / 8;
        report->SetTableGrid(0);
        report->SetTableHeadingRepeat(1);
        report->AddTable(QStringLiteral("<+560|<%1|<%2|<%2|<!%3;").arg(3 * c).arg(c + c / 2).arg(2 * c),
                         QStringLiteral("|{\\i\\b %1}|{\\i\\b %2}|{\\i\\b %3}|{\\i\\b %4};")
                             .arg(TableText(text("T1742::Test")), TableText(text("T1743::Limit standard")),
                                  TableText(text("T1724::Verdict")), TableText(text("T1745::Key figures"))),
                         tests, 0, 0, 0);
    }
    Verdict overall = Overall();
    // A gap lowers only a pass; failed and not certifiable stay as they are.
    if (gaps && overall == Verdict::Passed) overall = Verdict::Incomplete;
    const QString overallText = overall == Verdict::Passed           ? text("T1711::PASSED")
                                : overall == Verdict::Failed         ? text("T1712::FAILED")
                                : overall == Verdict::NotCertifiable ? text("T2011::NOT CERTIFIABLE")
                                                                     : text("T1749::INCOMPLETE");
    report->AddHeading(text("T1748::Overall verdict of this document: %%1", {overallText}), 2);
    // Overall() is asked again instead of reading `overall`: a document made incomplete only by a
    // printing gap has passed in itself, so nothing is listed as missing.
    if (const QStringList missing = Unidentified(); !missing.isEmpty() && Overall() != Verdict::Passed) {
        QString rows;
        for (const QString& m : missing)
            rows += QStringLiteral("{\\b ") + TableText(m) + QStringLiteral("};");
        report->SetTableGrid(0);
        report->SetTableHeadingRepeat(0);
        report->AddTable(QStringLiteral("<!%1;").arg(w), {}, rows, 0, 0, 0);
    }
    // Said separately because the verdict above shows a gap only where it would have been a pass.
    if (gaps)
        report->AddParagraph(text("T1751::A part of the detailed pages could not be printed; see there."));

    // Limits shown for display are nothing to sign.
    if (forDisplay) {
        report->AddHeading(text("T2050::FOR DISPLAY — NOT A CERTIFICATE"), 2);
        return;
    }
    // Room for the technician to sign.
    report->SelectStyle(7);
    report->AddHeading(text("T1715::Approval"), 2);
    report->SetTableGrid(0);
    report->SetTableHeadingRepeat(0);
    const QString blank = QStringLiteral("______________________");
    // Each string fills its own places before the two are joined; joined first, they would share
    // the same %1 and %2. The ";" that opens the second stands for an empty row above the
    // signature. The widths 2000, 3000, 1200 and 3432 add up to 9632.
    report->AddTable(
        QStringLiteral("<2000|<3000|<1200|<!%1;").arg(w - 6200), {},
        QStringLiteral("%1|%2|%3|%4;")
                .arg(TableText(text("T1716::Tested by:")),
                     Performers().isEmpty() ? blank : TableText(Performers().join(QStringLiteral(", "))),
                     TableText(text("T1717::Date:")), blank) +
            QStringLiteral(";%1|%2;").arg(TableText(text("T1718::Signature:")), blank),
        0, 0, 0);
}

// Has to give the same outcome on the scratch and the real report, or the summary would be wrong
// about gaps. Elements that are missing or switched off are skipped and do not count as problems.
QStringList HostDocument::printDetails(IReport* report, const QString& standardName) const {
    QStringList problems;
    if (!report) return problems;
    const auto text = [&](const char* reference) {
        return report->GetText(kModule, QString::fromUtf8(reference));
    };
    const int w = report->Width(7);
    const QString format = QStringLiteral("<2800|<!%1;").arg(w - 2800);
    const auto row = [](const QString& label, const QString& value) {
        return value.isEmpty() ? QString() : QStringLiteral("%1|%2;").arg(TableText(label), TableText(value));
    };

    report->SelectStyle(7);
    report->AddHeading(title.isEmpty() ? text("T1700::Test document") : title, 1);
    const auto [from, to] = PerformedPeriod();
    // The document's own date stays with the document's details; the tests' period is theirs.
    QString rows = row(text("T1716::Tested by:"), Performers().join(QStringLiteral(", "))) +
                   (from.isEmpty() ? QString()
                                   : row(text("T2014::Performed:"),
                                         PerformedText(from, to, text("T1734::not recorded")))) +
                   row(text("T1702::Created:"), DisplayDate(created));
    rows += row(text("T1703::Manufacturer:"), device.manufacturer) +
            row(text("T1704::Model:"), device.model) + row(text("T1705::Serial number:"), device.serialNo) +
            row(text("T1706::Asset number:"), device.assetNo);
    const QList<std::shared_ptr<ITestElement>> elements = Elements();
    for (const auto& a : setup_->Analysers())
        rows += QStringLiteral("%1|%2;").arg(
            TableText(report->GetText(kModule, QStringLiteral("T1707::Analyser %%1:"),
                                      {QString::number(a->Number())})),
            ListedAnalyser(*report, *a, elements));
    if (!rows.isEmpty()) {
        report->SetTableGrid(0);
        report->SetTableHeadingRepeat(1);
        report->AddTable(format, {}, rows, 0, 0, 0);
    }

    for (const auto& entry : entries_) {
        const auto& element = entry.element;
        if (!element || !element->Filter() || !element->Filter()->Print()) continue;
        // A fresh setup for each element: the standard selected for one test cannot carry over to
        // the next, and setup_ keeps its own selection.
        TestSetup setup;
        setup.SetSelectedStandard(StandardFor(element, standardName));
        setup.Analysers() = setup_->Analysers();
        const qsizetype errorsBefore = host().errors().records().size();
        SkipOnError(QStringLiteral("HostDocument"), [&] { element->PrintReport(report, &setup); });
        // The note has its own guard, so it is still printed after a failed report.
        if (const QString note = printNotes.value(element->ID()); !note.isEmpty())
            SkipOnError(QStringLiteral("HostDocument"), [&] { report->AddParagraph(note); });
        // A part that failed to print leaves a gap: the report says so where it happened.
        const auto& records = host().errors().records();
        // With 3 records before and 5 now, records 3 and 4 become two problems, yet only one
        // INCOMPLETE paragraph follows.
        for (qsizetype i = errorsBefore; i < records.size(); ++i) {
            int line = 0;
            const QString what = ReaderText(records.at(i), line);
            problems << QStringLiteral("test element '%1': %2").arg(element->Info()->Name(), what);
        }
        if (records.size() > errorsBefore) {
            SkipOnError(QStringLiteral("HostDocument"), [&] {
                report->AddParagraph(text("T1733::INCOMPLETE: a part of this test could not be printed."));
            });
        }
    }

    return problems;
}

}  // namespace tavra
