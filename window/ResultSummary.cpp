/*
 * Fills the head of the result view from one test element. Show() takes the element's result, has
 * Assess() judge it, and writes the verdict, the reason for it, a note on a stored verdict that
 * differs and the time of the test into labels. It then fills the measurements table from the
 * judged rows, followed by measured values those rows did not cover, and the series table with one
 * row for each test. Each call starts by emptying both tables, and an element without a result
 * hides the whole widget. The helpers at the top give both tables the same look, colours and
 * height rule.
 */
#include "ResultSummary.h"

#include "PickTable.h"
#include "WindowText.h"

#include "tavra/IMeasurement.h"
#include "tavra/IPlugInTypes.h"
#include "tavra/Judgement.h"
#include "tavra/TestObjects.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tavra::window {

namespace {

const QColor kPassed(0x1b, 0x7a, 0x2e);
const QColor kFailed(0xb0, 0x1c, 0x1c);
const QColor kAborted(0x9a, 0x5b, 0x00);
const QColor kNeutral(0x60, 0x60, 0x60);

// Verdicts other than passed, failed and aborted share the neutral grey, so a verdict without a
// judgement never looks like a pass or a failure.
QColor ColourOf(Verdict v) {
    switch (v) {
        case Verdict::Passed:
            return kPassed;
        case Verdict::Failed:
            return kFailed;
        case Verdict::Aborted:
            return kAborted;
        default:
            return kNeutral;
    }
}

// A read-only table sized to its rows, so that the graphs below keep the room.
QTableWidget* Table(const QString& name, const QStringList& headers, QWidget* parent) {
    QTableWidget* table = PickTable(name, headers, parent);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    // The table can be reached with the Tab key for reading and scrolling, but a click does not
    // give it the focus.
    table->setFocusPolicy(Qt::TabFocus);
    table->horizontalHeader()->setStretchLastSection(true);
    // Row height follows the font: a font 14 pixels high gives rows of 20.
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    return table;
}

// The returned item has no owner until setItem() hands it to a table.
QTableWidgetItem* Cell(const QString& text, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(align);
    return item;
}

// Colours a whole row. Cells without an item are skipped, so call it only after the row has been
// filled, or the later cells stay unmarked.
void Mark(QTableWidget* table, int row, const QColor& colour, bool bold) {
    for (int c = 0; c < table->columnCount(); ++c) {
        QTableWidgetItem* item = table->item(row, c);
        if (!item) continue;
        item->setForeground(colour);
        QFont font = item->font();
        font.setBold(bold);
        item->setFont(font);
    }
}

// Tall enough for every row, at most `most` rows before it scrolls.
void FitRows(QTableWidget* table, int most) {
    table->resizeColumnsToContents();
    table->horizontalHeader()->setStretchLastSection(true);
    // With 20 rows and a `most` of 12, the height is the sum of the first 12 row heights plus
    // header and frame, and the other 8 are reached by scrolling. Call this after the last row is
    // in, since the height is fixed from the rows present now.
    const int rows = std::min(table->rowCount(), most);
    int h = table->horizontalHeader()->sizeHint().height() + 2 * table->frameWidth();
    for (int r = 0; r < rows; ++r) h += table->rowHeight(r);
    table->setFixedHeight(h + 2);
}

}  // namespace

ResultSummary::ResultSummary(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ResultSummary"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* head = new QHBoxLayout;
    verdict_ = new QLabel(this);
    verdict_->setObjectName(QStringLiteral("Verdict"));
    QFont big = verdict_->font();
    big.setBold(true);
    // A 10 point font becomes 14 points.
    big.setPointSizeF(big.pointSizeF() * 1.4);
    verdict_->setFont(big);
    verdict_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    standard_ = new QLabel(this);
    standard_->setObjectName(QStringLiteral("Standard"));
    standard_->setWordWrap(true);
    head->addWidget(verdict_);
    head->addSpacing(12);
    head->addWidget(standard_, 1);
    layout->addLayout(head);
    note_ = new QLabel(this);
    note_->setObjectName(QStringLiteral("Note"));
    note_->setWordWrap(true);
    // The same red as kFailed, written out again as text; change the two together.
    note_->setStyleSheet(QStringLiteral("color: #b01c1c;"));
    layout->addWidget(note_);
    performed_ = new QLabel(this);
    performed_->setObjectName(QStringLiteral("Performed"));
    performed_->setWordWrap(true);
    layout->addWidget(performed_);
    measurements_ = Table(Tr("W2600::Measurements and limits"),
                          {Tr("W2601::Measurement"), Tr("W2602::Lower limit"), Tr("W2603::Upper limit"),
                           Tr("W2604::Measured"), Tr("W2605::Verdict")},
                          this);
    layout->addWidget(measurements_);
    seriesCaption_ = new QLabel(Tr("W2606::Tests of the series"), this);
    layout->addWidget(seriesCaption_);
    // No headers yet: the columns depend on which measurements a series holds, so Show() sets them
    // for each result.
    series_ = Table(Plain(seriesCaption_->text()), {}, this);
    seriesCaption_->setBuddy(series_);
    layout->addWidget(series_);
    // Starts the widget hidden and empty. Show() clears both tables even without an element, so
    // they must exist by now.
    Show(nullptr, {});
}

// Reads the label itself, so the text is the one last shown, in the user's language.
QString ResultSummary::VerdictText() const {
    return verdict_->text();
}

void ResultSummary::Show(const std::shared_ptr<ITestElement>& element, const QString& analyser) {
    const auto result = element ? element->Result() : nullptr;
    setVisible(result != nullptr);
    // Emptied before the early return, so that Measurements() and Series() do not hand out rows of
    // an earlier result. The series loses its columns too, as the next one may have others.
    measurements_->setRowCount(0);
    series_->setRowCount(0);
    series_->setColumnCount(0);
    if (!result) return;

    const Assessment a = Assess(element);
    const Verdict verdict = a.Certified();
    // The namespace is needed: inside this class the plain name finds the member VerdictText(),
    // which takes no argument.
    verdict_->setText(tavra::VerdictText(verdict));
    // name() gives the colour as #rrggbb, so a pass becomes "color: #1b7a2e".
    verdict_->setStyleSheet(QStringLiteral("color: %1;").arg(ColourOf(verdict).name()));
    verdict_->setAccessibleName(Tr("W2607::Verdict: %%1", {verdict_->text()}));
    // What the verdict rests on, in words that never claim a judgement the limits did not make.
    if (verdict == Verdict::Aborted) {
        standard_->setText(Tr("W2619::The test did not end as configured: its values are not judged."));
    } else if (verdict == Verdict::NotMeasured) {
        standard_->setText(Tr("W2638::Nothing was measured."));
    } else if (a.judged.standard.isEmpty()) {
        // Tested before the NotJudged case, whose sentence quotes the standard's name and would
        // otherwise show empty quotes.
        standard_->setText(Tr("W2608::No limit standard applied: nothing was judged."));
    } else if (a.judged.verdict == Verdict::NotJudged) {
        standard_->setText(Tr("W2639::The limit standard \"%%1\" bounds none of the measured values: nothing "
                              "was judged.",
                              {a.judged.standard}));
    } else {
        standard_->setText(Tr("W2609::Judged against the limit standard \"%%1\".", {a.judged.standard}));
    }
    QString note;
    // A missing standard is handled ahead of a conflict, because its note must name the standard
    // that has to be found. It applies only to a stored pass or failure; the other stored verdicts
    // go on to Conflict().
    if (a.standardMissing && (a.stored == Verdict::Passed || a.stored == Verdict::Failed)) {
        note = Tr("W2610::Stored as %%1 against the limit standard \"%%2\", which this document does not "
                  "contain. Choose a limit standard above to judge it again.",
                  {tavra::VerdictText(a.stored), a.storedStandard});
    } else if (a.Conflict()) {
        note = Tr("W2611::Stored as %%1; the limits in this document say %%2. Choose the limit standard "
                  "above to judge it again.",
                  {tavra::VerdictText(a.stored), tavra::VerdictText(a.judged.verdict)});
    }
    note_->setText(note);
    note_->setVisible(!note.isEmpty());
    QString performed =
        Tr("W2612::Performed: %%1",
           {PerformedText(result->PerformedStart(), result->PerformedEnd(), Tr("W2613::not recorded"))});
    if (!analyser.isEmpty()) performed += QStringLiteral(" \u00b7 ") + Tr("W2614::Analyser: %%1", {analyser});
    performed_->setText(performed);

    // Every measurement: the limits applied to it with their verdicts, then those no limit bounds.
    const auto numeric = Qt::AlignRight | Qt::AlignVCenter;
    QSet<QString> shown;
    for (const JudgedRow& row : a.judged.rows) {
        // A row with neither a limit nor a value says nothing. Its key is not put in `shown`
        // either, so the loop below still lists that measurement if the result has a value for it.
        if (row.outcome == JudgedRow::NoLimit && row.measured.isEmpty()) continue;
        const int r = measurements_->rowCount();
        measurements_->insertRow(r);
        measurements_->setItem(r, 0, Cell(row.label));
        measurements_->setItem(r, 1, Cell(row.lower, numeric));
        measurements_->setItem(r, 2, Cell(row.upper, numeric));
        measurements_->setItem(r, 3, Cell(row.measured, numeric));
        measurements_->setItem(r, 4, Cell(OutcomeText(row)));
        // A failure marks the whole row in bold red, while a pass colours only the verdict cell,
        // so that failures stand out.
        if (row.outcome == JudgedRow::Failed) Mark(measurements_, r, kFailed, true);
        if (row.outcome == JudgedRow::Passed) measurements_->item(r, 4)->setForeground(kPassed);
        shown.insert(row.key);
    }
    // Measurements are numbered from 1, so the last index is the count itself.
    for (int i = 1; i <= result->MeasurementCount(); ++i) {
        const auto m = result->Measurement(i);
        if (!m || shown.contains(m->Key())) continue;
        const QVariant value = m->Value();
        if (!value.isValid() || value.isNull()) continue;
        const int r = measurements_->rowCount();
        measurements_->insertRow(r);
        measurements_->setItem(r, 0, Cell(m->Description()));
        measurements_->setItem(r, 1, Cell({}));
        measurements_->setItem(r, 2, Cell({}));
        measurements_->setItem(r, 3, Cell(MeasuredText(*m, value.toDouble()), numeric));
        measurements_->setItem(r, 4, Cell(OutcomeText(JudgedRow{})));
    }
    FitRows(measurements_, 12);

    // A series, test by test: each judged on its own; the failing ones marked.
    const QList<SeriesTest> tests = result->Series();
    seriesCaption_->setVisible(!tests.isEmpty());
    series_->setVisible(!tests.isEmpty());
    if (tests.isEmpty()) return;
    QList<std::shared_ptr<IMeasurement>> columns;
    for (int i = 1; i <= result->MeasurementCount(); ++i) {
        const auto m = result->Measurement(i);
        if (!m) continue;
        // A measurement gets a column as soon as one test has a value for it; those found in no
        // test would only add empty columns.
        if (std::any_of(tests.begin(), tests.end(), [&](const SeriesTest& t) { return t.values.contains(m->Key()); }))
            columns << m;
    }
    QStringList headers{Tr("W2615::Test")};
    for (const auto& m : columns) {
        const bool time = m->Key() == QLatin1String("ALTI") || m->ValueType() == 4;
        const QString unit = time ? QStringLiteral("hh:mm:ss") : m->Unit();
        // A description "Flow" with the unit "ml/h" is headed "Flow [ml/h]"; without a unit the
        // description stands alone.
        headers << (unit.isEmpty() ? m->Description() : QStringLiteral("%1 [%2]").arg(m->Description(), unit));
    }
    headers << Tr("W2605::Verdict");
    // The count must be set before the labels, as labels beyond the existing columns are ignored.
    // Three measurements make five columns: the test number in 0, the values in 1 to 3 and the
    // verdict in 4.
    series_->setColumnCount(static_cast<int>(headers.size()));
    series_->setHorizontalHeaderLabels(headers);
    QHash<int, bool> outside;
    for (const auto& [number, out] : a.judged.series) outside[number] = out;
    // One answer for the whole series: without a standard, or with an aborted or unjudged verdict,
    // each test reads as not judged and no row is marked, whatever `outside` holds.
    const bool judged = !a.judged.standard.isEmpty() && verdict != Verdict::Aborted &&
                        verdict != Verdict::NotJudged;
    for (const SeriesTest& t : tests) {
        const int r = series_->rowCount();
        series_->insertRow(r);
        series_->setItem(r, 0, Cell(QString::number(t.number), numeric));
        for (int c = 0; c < columns.size(); ++c) {
            const auto it = t.values.constFind(columns[c]->Key());
            series_->setItem(r, c + 1,
                             Cell(it == t.values.constEnd() ? QString() : MeasuredText(*columns[c], *it, false),
                                  numeric));
        }
        QString word;
        if (!judged)
            word = OutcomeText(JudgedRow{.outcome = JudgedRow::NotJudged});
        else if (outside.value(t.number))
            word = Tr("W2616::outside the limits");
        else
            word = Tr("W2617::within the limits");
        series_->setItem(r, static_cast<int>(columns.size()) + 1, Cell(word));
        if (judged && outside.value(t.number)) Mark(series_, r, kFailed, true);
    }
    FitRows(series_, 8);
}

}  // namespace tavra::window
