/*
 * Holds back at most one vertical and one horizontal line, widens each with later lines that fit
 * it, and draws it once one arrives that does not. The two are pending independently, so lines can
 * reach the drawing in another order than they came in. Sloping lines pass straight through and
 * leave both pending, and the last two appear only on a flush.
 */
#include "CColumnMerger.h"

#include "tavra/IReport.h"

#include <algorithm>
#include <exception>

namespace dravo {

CColumnMerger::~CColumnMerger() {
    // Not while an exception unwinds: the failing step ends the curve where it failed.
    if (std::uncaught_exceptions() > 0) return;
    try {
        Flush();
    } catch (...) {
    }
}

void CColumnMerger::Line(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
    if (x1 == x2) {
        const std::int32_t top = std::min(y1, y2);
        const std::int32_t bottom = std::max(y1, y2);
        if (haveColumn_ && columnX_ == x1) {
            columnTop_ = std::min(columnTop_, top);
            columnBottom_ = std::max(columnBottom_, bottom);
            return;
        }
        FlushColumn();
        haveColumn_ = true;
        columnX_ = x1;
        columnTop_ = top;
        columnBottom_ = bottom;
        return;
    }
    if (y1 == y2) {
        const std::int32_t from = std::min(x1, x2);
        const std::int32_t to = std::max(x1, x2);
        // Rows that share an end point count as touching: 10 to 20 and then 20 to 35 become 10 to
        // 35, while 21 to 35 starts a new row.
        if (haveRow_ && rowY_ == y1 && from <= rowX2_ && to >= rowX1_) {
            rowX1_ = std::min(rowX1_, from);
            rowX2_ = std::max(rowX2_, to);
            return;
        }
        FlushRow();
        haveRow_ = true;
        rowY_ = y1;
        rowX1_ = from;
        rowX2_ = to;
        return;
    }
    drawing_.Line(x1, y1, x2, y2);
}

void CColumnMerger::Flush() {
    FlushColumn();
    FlushRow();
}

void CColumnMerger::FlushColumn() {
    if (!haveColumn_) return;
    // Cleared before drawing, so that a line whose drawing throws is not tried again by a later
    // flush.
    haveColumn_ = false;
    // A column of no height is a point of the horizontal lines that meet there.
    if (columnBottom_ > columnTop_) drawing_.Line(columnX_, columnTop_, columnX_, columnBottom_);
}

void CColumnMerger::FlushRow() {
    if (!haveRow_) return;
    haveRow_ = false;
    drawing_.Line(rowX1_, rowY_, rowX2_, rowY_);
}

}  // namespace dravo
