/*
 * Keeps a grid of variants in one flat vector, row after row, so that reading and writing a cell
 * both go through a single index calculation.
 */
#pragma once

#include <QVariant>
#include <QVector>

namespace tavra {

// A two-dimensional array of variant values, rows and columns counted from 0.
class VariantTable {
public:
    VariantTable() = default;
    VariantTable(int rows, int columns)
        : rows_(rows), columns_(columns), cells_(static_cast<qsizetype>(rows) * columns) {}

    [[nodiscard]] int Rows() const { return rows_; }
    [[nodiscard]] int Columns() const { return columns_; }
    [[nodiscard]] bool IsEmpty() const { return rows_ == 0 || columns_ == 0; }
    [[nodiscard]] const QVariant& At(int row, int column) const { return cells_.at(index(row, column)); }
    void Set(int row, int column, const QVariant& value) { cells_[index(row, column)] = value; }

private:
    // With 3 columns, row 2, column 1 is cell 2 * 3 + 1 = 7. The column must stay below columns_:
    // (0, 3) would give 3, the cell of (1, 0). Widening before multiplying keeps large tables from
    // overflowing int.
    [[nodiscard]] qsizetype index(int row, int column) const {
        return static_cast<qsizetype>(row) * columns_ + column;
    }
    int rows_ = 0;
    int columns_ = 0;
    QVector<QVariant> cells_;
};

}  // namespace tavra

Q_DECLARE_METATYPE(tavra::VariantTable)
