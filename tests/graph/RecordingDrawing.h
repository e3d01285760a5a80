/*
 * Stands in for a report and its drawing surface in one object and records the calls made on it.
 * The setters keep the current fill colour, line style, font, angle and alignment, and Box, Line
 * and PrintText copy those that matter to them into the record, so a later change of style does
 * not alter what was drawn before. Calls that the graph tests do not need are accepted and
 * ignored. A test may change the page position and edges before printing, and assigns a new object
 * to start over.
 */
#pragma once

#include <QStringList>

// A report that keeps what is drawn on it, with simple text metrics, so that tests of the printed
// graphs read coordinates and texts exactly.

#include "tavra/Host.h"
#include "tavra/IReport.h"

#include <QString>
#include <QVector>

#include <cstdint>

namespace dravo::test {

class RecordingDrawing : public tavra::IReport, public tavra::IReportDrawing {
public:
    struct LineCall {
        int x1, y1, x2, y2, style;
    };
    struct TextCall {
        QString text;
        int x, y, width, height, alignment, angle;
        tavra::ReportTypeface font;
    };
    struct BoxCall {
        int x1, y1, x2, y2;
        QColor fill;
    };

    // The records keep the order of drawing, and tests rely on it when they index them, for
    // example to tell the shadow from the box.
    QVector<LineCall> lines;
    QVector<TextCall> texts;
    QVector<BoxCall> boxes;
    int newPages = 0;
    // Must equal the position NewPage sets, since tests expect 1418 both for an untouched report
    // and after a page break.
    int y = 1418;
    int pageBottom = 15536;
    int styleLeft = 1134;
    int styleRight = 10766;

    // Finds the first text that matches exactly, or gives nullptr. The pointer leads into texts,
    // so it is good only until more text is printed or the report is replaced.
    [[nodiscard]] const TextCall* Text(const QString& text) const {
        for (const TextCall& t : texts)
            if (t.text == text) return &t;
        return nullptr;
    }
    [[nodiscard]] QVector<LineCall> LinesOfStyle(int style) const {
        QVector<LineCall> out;
        for (const LineCall& l : lines)
            if (l.style == style) out.push_back(l);
        return out;
    }

    // IReport
    [[nodiscard]] QString GetText(const QString& module, const QString& reference,
                                  const QStringList& args = {}) const override {
        return tavra::host().language().GetText(module, reference, args);
    }
    [[nodiscard]] int Width(int) const override { return styleRight - styleLeft; }
    void SelectStyle(int) override {}
    void SetTableGrid(std::int16_t) override {}
    void SetTableHeadingRepeat(int) override {}
    void AddTable(const QString&, const QString&, const QString&, int, int, int) override {}
    [[nodiscard]] int Options() const override { return tavra::roPrintGraphs; }
    [[nodiscard]] int CurrentY() const override { return y; }
    void SetCurrentY(int value) override { y = value; }
    [[nodiscard]] int PageBottom() const override { return pageBottom; }
    void NewPage() override {
        ++newPages;
        y = 1418;
    }
    void AddHeading(const QString&, int) override {}
    void AddParagraph(const QString& text) override { paragraphs.push_back(text); }
    QStringList paragraphs;
    // The report is its own drawing, which is how both kinds of calls end up in one record. A test
    // overrides this to play a report that cannot draw.
    [[nodiscard]] tavra::IReportDrawing* Drawing() override { return this; }

    // IReportDrawing
    void SetFillStyle(int) override {}
    void SetFillColor(const QColor& color) override { fill_ = color; }
    [[nodiscard]] int DrawStyle() const override { return style_; }
    void SetDrawStyle(int style) override { style_ = style; }
    void Box(int x1, int y1, int x2, int y2, int, int) override { boxes.push_back({x1, y1, x2, y2, fill_}); }
    void Line(int x1, int y1, int x2, int y2) override { lines.push_back({x1, y1, x2, y2, style_}); }
    void PrintText(const QString& text, int x, int y0, int width, int height, int, int, int) override {
        // Nothing is wrapped, clipped or aligned here: position and size are kept as passed in,
        // and the tests work out where the ink would be.
        texts.push_back({text, x, y0, width, height, alignment_, angle_, font_});
    }
    [[nodiscard]] int FontAngle() const override { return angle_; }
    void SetFontAngle(int tenths) override { angle_ = tenths; }
    [[nodiscard]] tavra::ReportTypeface Font() const override { return font_; }
    void SetFont(const tavra::ReportTypeface& font) override { font_ = font; }
    [[nodiscard]] int TextAlignment() const override { return alignment_; }
    void SetTextAlignment(int alignment) override { alignment_ = alignment; }
    // About what Arial measures: half an em per character, 1.15 em per line.
    [[nodiscard]] int TextWidth(const QString& text) const override {
        // The result depends on the font set at the time of the call. An em counts as 20 units per
        // point, so half of it is 10: eight characters at size 10 measure 800. The factor 23 for
        // the height is 1.15 em in the same units.
        return static_cast<int>(text.size() * font_.size * 10);
    }
    [[nodiscard]] int TextHeight(const QString&) const override { return static_cast<int>(font_.size * 23); }
    [[nodiscard]] int StyleLeft(int) const override { return styleLeft; }
    [[nodiscard]] int StyleRight(int) const override { return styleRight; }

private:
    // The current drawing state, which lasts from call to call until it is set again.
    QColor fill_;
    int style_ = 0;
    int angle_ = 0;
    int alignment_ = 0;
    tavra::ReportTypeface font_;
};

}  // namespace dravo::test
