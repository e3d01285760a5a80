#pragma once

#include "tavra/HostLog.h"
#include "tavra/XmlDocument.h"
#include "tavra/XmlElement.h"

#include <QList>
#include <QString>

#include <memory>

namespace tavra {
class IReport;
}  // namespace tavra

namespace dravo {

class COcclResult;

// The performed occlusion tests in the order they were performed, each under "K" and its number.
class COcclResultColl {
public:
    void Load(const tavra::XmlElement& element, const std::shared_ptr<tavra::HostLog>& log);
    tavra::XmlElement Save(tavra::XmlDocument& document);
    // The tests in collection order.
    [[nodiscard]] const QList<std::shared_ptr<COcclResult>>& NewEnum() const { return items_; }
    void Clear() { items_.clear(); }

    [[nodiscard]] int Count() const { return static_cast<int>(items_.size()); }
    [[nodiscard]] std::shared_ptr<COcclResult> Item(const QString& key) const;
    // 1-based.
    [[nodiscard]] std::shared_ptr<COcclResult> Item(int position) const;
    // False, and nothing added, when a test of that number is already there.
    bool Add(const std::shared_ptr<COcclResult>& test);
    void Remove(const QString& key);
    void Remove(int position);
    static QString KeyOf(int testNo) { return QStringLiteral("K") + QString::number(testNo); }

    // Rows of the performed-tests table: per three tests a heading row with their numbers, one
    // row of their own values per measurement, and an empty row.
    [[nodiscard]] QString ActualValueRows(tavra::IReport& report) const;
    // Rows of one group of ActualValueRows (a heading row, four values, a blank row): kept on one page.
    static constexpr int kRowsPerGroup = 6;

private:
    QList<std::shared_ptr<COcclResult>> items_;
};

}  // namespace dravo
