/*
 * Stores each table, paragraph and heading before handing it to the base report, so a test can
 * print a document and then look at what was written. Rows() parses the stored table texts again
 * through the reporttable helpers and returns plain cell texts to compare. A table whose rows
 * contain the failOn text throws before it is stored or reaches the base class.
 */
#pragma once

#include "ReportTable.h"

#include "tavra/Report.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <stdexcept>

// A report that keeps the table texts and paragraphs it was given, and can fail on one table.
class RecordingReport : public tavra::Report {
public:
    struct Table {
        QString format, heading, rows;
    };
    void AddTable(const QString& format, const QString& heading, const QString& rows, int f1, int f2,
                  int f3) override {
        // The check for an empty failOn has to come first: every string contains the empty string,
        // so otherwise each table would throw.
        if (!failOn.isEmpty() && rows.contains(failOn))
            throw std::runtime_error("the printer ran out of paper");
        tables.append({format, heading, rows});
        tavra::Report::AddTable(format, heading, rows, f1, f2, f3);
    }
    void AddHeading(const QString& text, int level) override {
        headingTexts << text;
        tavra::Report::AddHeading(text, level);
    }
    [[nodiscard]] const QStringList& headings() const { return headingTexts; }
    void AddParagraph(const QString& text) override {
        paragraphs << text;
        tavra::Report::AddParagraph(text);
    }
    // Rows of every table as cell texts, the margin cell left out.
    [[nodiscard]] QList<QStringList> Rows() const {
        QList<QStringList> out;
        for (const Table& t : tables) {
            // The column count is read from the table's own format, so tables of different widths
            // can stand in one report.
            const int columns = static_cast<int>(tavra::reporttable::ParseFormat(t.format).columns.size());
            for (const auto& row : tavra::reporttable::ParseRows(t.rows, columns)) {
                QStringList cells;
                for (int c = 1; c < row.size(); ++c)
                    cells << tavra::reporttable::PlainText(row[c]).trimmed();
                out << cells;
            }
        }
        return out;
    }
    QList<Table> tables;
    QStringList paragraphs;
    QStringList headingTexts;
    QString failOn;
};
