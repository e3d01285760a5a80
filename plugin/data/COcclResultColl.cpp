/*
 * Keeps occlusion tests in a plain list, loads and saves them as the children of one archive
 * element, and renders them as table text for a report. A test has no stored key: lookups build it
 * from the test's current number and search from the front. Add refuses null and repeated numbers,
 * and loading goes through it too, which is why the other methods use the entries without a null
 * check.
 */
#include "COcclResultColl.h"
#include "PlugInText.h"

#include "COcclResult.h"
#include "MLanguageID.h"
#include "MUtils.h"
#include "MXmlConstants.h"
#include "tavra/HostError.h"
#include "tavra/IReport.h"

#include <stdexcept>

namespace dravo {

namespace X = MXmlConstants;
namespace L = MLanguageID;

namespace {
const QString kCOcclResultCollName = QStringLiteral("COcclResultColl");
// Tests side by side in one table group; the blank row in ActualValueRows has its five cells
// spelled out to match this.
constexpr int kGroupSize = 3;
}  // namespace

std::shared_ptr<COcclResult> COcclResultColl::Item(const QString& key) const {
    for (const std::shared_ptr<COcclResult>& test : items_) {
        if (KeyOf(test->TestNo()) == key) return test;
    }
    return nullptr;
}

std::shared_ptr<COcclResult> COcclResultColl::Item(int position) const {
    // With three tests, position 3 reads index 2, while 0 and 4 give null.
    return position >= 1 && position <= items_.size() ? items_.at(position - 1) : nullptr;
}

bool COcclResultColl::Add(const std::shared_ptr<COcclResult>& test) {
    if (!test || Item(KeyOf(test->TestNo()))) return false;
    items_.append(test);
    return true;
}

void COcclResultColl::Remove(const QString& key) {
    for (qsizetype i = 0; i < items_.size(); ++i) {
        if (KeyOf(items_[i]->TestNo()) == key) {
            // Removal shifts the later entries down, so the loop ends here; Add lets in one test
            // per number, so no second match is expected.
            items_.removeAt(i);
            return;
        }
    }
}

void COcclResultColl::Remove(int position) {
    if (position >= 1 && position <= items_.size()) items_.removeAt(position - 1);
}

void COcclResultColl::Load(const tavra::XmlElement& element, const std::shared_ptr<tavra::HostLog>& log) {
    if (element.isNull() || element.Name() != QLatin1String(X::kResultArchive)) {
        tavra::RaiseError(kModule, MUtils::edeResultWrongElement, kCOcclResultCollName, 8);
    }
    MUtils::Guard(kCOcclResultCollName, {}, [&] {
        // Cleared only after the element's name was accepted, so a wrong element leaves the
        // present tests in place.
        items_.clear();
        for (const tavra::XmlElement& child : element.ChildElements()) {
            if (child.Name() != QLatin1String(X::kTestResult)) continue;
            auto test = std::make_shared<COcclResult>();
            test->Load(child, log);
            if (Add(test)) continue;
            // A second test of the same number: keep the first and go on with the rest.
            const QString text = QStringLiteral("%1: a second test number %2 was skipped")
                                     .arg(kCOcclResultCollName)
                                     .arg(test->TestNo());
            tavra::ReportError(std::runtime_error(text.toStdString()), kCOcclResultCollName);
            if (log) log->Add(tavra::HostLog::Warning, text);
        }
    });
}

tavra::XmlElement COcclResultColl::Save(tavra::XmlDocument& document) {
    tavra::XmlElement saved;
    MUtils::Guard(kCOcclResultCollName, {MUtils::edeResultSaveFailed}, [&] {
        tavra::XmlElement root =
            MUtils::NewRoot(document, X::kResultArchive, MUtils::edeResultSaveFailed, kCOcclResultCollName);
        for (const std::shared_ptr<COcclResult>& test : items_) {
            const tavra::XmlElement e = test->Save(document);
            if (!e.isNull()) root.AppendChild(e);
        }
        saved = root;
    });
    return saved;
}

// Each cell starts with '|' and each row ends with ';'. A row has five cells: caption, three
// tests, unit. Four tests make two groups, so 12 rows, the second group holding test four and two
// empty columns.
QString COcclResultColl::ActualValueRows(tavra::IReport& report) const {
    // Paired by index with COcclResult::Keys(), so both must keep the same order and length.
    static const char* const kDescriptions[] = {L::kAlarmPressure, L::kAlarmTime, L::kBolus,
                                                L::kStopPressure};
    const auto text = [&](const char* reference) {
        return report.GetText(kModule, QString::fromUtf8(reference));
    };
    const auto bold = [](const QString& cell) {
        // Only the cell text goes through TableText; the formatting group is put around it
        // afterwards.
        return QStringLiteral("|{\\i\\b ") + tavra::TableText(cell) + QLatin1Char('}');
    };

    QString rows;
    for (qsizetype first = 0; first < items_.size(); first += kGroupSize) {
        QList<std::shared_ptr<COcclResult>> group;
        // Pads the last group with null so that its rows have as many cells as those of a full
        // group.
        for (qsizetype i = first; i < first + kGroupSize; ++i)
            group.append(i < items_.size() ? items_[i] : nullptr);

        rows += bold(text(L::kActualValues));
        for (const auto& test : group)
            rows += bold(test ? text(L::kTestNumber) + QString::number(test->TestNo()) : QStringLiteral(" "));
        rows += bold(text(L::kUnit)) + QLatin1Char(';');

        for (std::size_t k = 0; k < COcclResult::Keys().size(); ++k) {
            const QString key = QLatin1String(COcclResult::Keys()[k]);
            QString unit;
            rows +=
                QLatin1Char('|') + QString(6, QLatin1Char(' ')) + tavra::TableText(text(kDescriptions[k]));
            for (const auto& test : group) {
                const std::shared_ptr<CMeasurement> m = test ? test->Item(key) : nullptr;
                // Each test shows its own value, not the series average the result reports.
                rows += QLatin1Char('|') + (m ? tavra::TableText(m->FormatValue(m->RawValue())) : QString());
                // The unit column is shared by the group, so it takes the first unit that is not
                // empty.
                if (m && unit.isEmpty()) unit = m->Unit();
            }
            rows += QLatin1Char('|') + tavra::TableText(unit) + QLatin1Char(';');
        }
        // Five empty cells close the group, the last of the six rows counted by kRowsPerGroup.
        rows += QStringLiteral("|||||;");
    }
    return rows;
}

}  // namespace dravo
