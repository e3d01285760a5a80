#pragma once

#include "tavra/IReport.h"

#include <QString>

#include <memory>

class QIODevice;

namespace tavra {

class HostDocument;

// Codes of the report object.
enum ReportErrorCode : std::uint32_t {
    rpcWriteFailed = 0x8004B301,     // the PDF file could not be written
    rpcBadTableFormat = 0x8004B302,  // a table format text that cannot be read
};

// The host's report: an A4 portrait PDF written with QPdfWriter, laid out in twips. Content is
// collected page by page and written by Finish(), when the page count is known, so that every page
// carries its header (document title, test date) and footer ("page N of M", printed date).
// Styles: 0 body text, 10 pt; 7 and 10 tables, 8 pt; all over the full width between 2 cm margins
// (9632 twips); any other number is style 0. Tables have no grid and do not repeat their heading
// until told otherwise. Graphs are drawn through its drawing surface (Drawing()), which starts with
// a 10 pt Arial, left alignment, no fill and solid lines. Measuring text needs the application's font
// database: create reports only once a QGuiApplication exists.
class Report : public IReport, public IReportDrawing {
public:
    Report();
    ~Report() override;
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;

    void SetTitle(const QString& title);
    // A line printed in bold under the header of every page ("FOR DISPLAY — NOT A CERTIFICATE").
    void SetStamp(const QString& stamp);
    // The test's date; a stored time (ISO 8601) is written as the report's language writes it.
    void SetTestDate(const QString& text);
    // Every page's header names the document's title, its date and the pump under test (serial
    // and asset number); its footer the program and its version.
    void Describe(const HostDocument& document);
    // A stored time (ISO 8601) as the report's language (the host's) writes date and time; other
    // text as it is.
    static QString DateText(const QString& stored);
    void SetOptions(int options);
    // Number of pages laid out so far.
    [[nodiscard]] int PageCount() const;
    // Writes the PDF atomically; raises rpcWriteFailed when the file cannot be written.
    void Finish(const QString& pdfPath);
    // The same PDF, kept in memory.
    [[nodiscard]] QByteArray FinishInMemory();

    // IReport
    [[nodiscard]] QString GetText(const QString& module, const QString& reference,
                                  const QStringList& args = {}) const override;
    [[nodiscard]] int Width(int style) const override;
    void SelectStyle(int style) override;
    void SetTableGrid(std::int16_t grid) override;
    void SetTableHeadingRepeat(int repeat) override;
    void AddTable(const QString& format, const QString& heading, const QString& rows, int flags1, int flags2,
                  int flags3) override;
    [[nodiscard]] int Options() const override;
    [[nodiscard]] int CurrentY() const override;
    void SetCurrentY(int y) override;
    [[nodiscard]] int PageBottom() const override;
    void NewPage() override;
    void AddHeading(const QString& text, int level) override;
    void AddParagraph(const QString& text) override;
    [[nodiscard]] IReportDrawing* Drawing() override { return this; }

    // IReportDrawing
    void SetFillStyle(int style) override;
    void SetFillColor(const QColor& color) override;
    [[nodiscard]] int DrawStyle() const override;
    void SetDrawStyle(int style) override;
    void Box(int x1, int y1, int x2, int y2, int rounding, int border) override;
    void Line(int x1, int y1, int x2, int y2) override;
    void PrintText(const QString& text, int x, int y, int width, int height, int wrap, int color,
                   int overflow) override;
    [[nodiscard]] int FontAngle() const override;
    void SetFontAngle(int tenths) override;
    [[nodiscard]] ReportTypeface Font() const override;
    void SetFont(const ReportTypeface& font) override;
    [[nodiscard]] int TextAlignment() const override;
    void SetTextAlignment(int alignment) override;
    [[nodiscard]] int TextWidth(const QString& text) const override;
    [[nodiscard]] int TextHeight(const QString& text) const override;
    [[nodiscard]] int StyleLeft(int style) const override;
    [[nodiscard]] int StyleRight(int style) const override;
    // Drawing items on all pages so far (text runs, lines, boxes, the tables' included).
    [[nodiscard]] std::size_t ItemCount() const;

private:
    // Paints every page into `out`; false when the PDF cannot be started.
    bool paint(QIODevice& out);
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// How a document is printed into a PDF.
struct DocumentPdf {
    QString standard;  // judged against the standard of this name; empty: each test's own
    bool graphs = true;
    // Another standard's limits shown for display only: every page says so (`stamp`), and the
    // pages are no certificate.
    bool forDisplay = false;
    QString stamp;
};

// Prints `document` into the PDF at `path` (written atomically): the header, the summary page and
// every test. Returns the gaps of a report written incomplete; raises a host error when the file
// cannot be written.
QStringList PrintToPdf(const HostDocument& document, const QString& path, const DocumentPdf& how = {});

}  // namespace tavra
