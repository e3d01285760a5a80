/*
 * Keeps a test number, four measurements in fixed slots and a received record, and moves them to
 * and from one XML element. Keys() fixes the slot order and IndexOf turns a key into its slot.
 * Initialize fills the slots from a list of measurements, Load from stored XML; a null slot means
 * there is no measurement for that key, and Save passes over it.
 */
#include "COcclResult.h"
#include "PlugInText.h"

#include "MUtils.h"
#include "MXmlConstants.h"
#include "tavra/HostError.h"
#include "tavra/Platform.h"

namespace dravo {

namespace X = MXmlConstants;

namespace {
const QString kCOcclResultName = QStringLiteral("COcclResult");

int IndexOf(const QString& key) {
    const auto& keys = COcclResult::Keys();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (key == QLatin1String(keys[i])) return static_cast<int>(i);
    }
    return -1;
}
}  // namespace

// A key's position here is its slot in items_ and its place in the saved element. Loading goes by
// key, not by position.
const std::array<const char*, 4>& COcclResult::Keys() {
    static const std::array<const char*, 4> keys = {"ALPR", "ALTI", "BOLU", "STPR"};
    return keys;
}

std::shared_ptr<CMeasurement> COcclResult::Item(const QString& key) const {
    const int i = IndexOf(key);
    return i < 0 ? nullptr : items_[static_cast<std::size_t>(i)];
}

void COcclResult::Initialize(const MeasurementList& measurements) {
    const auto number = FindMeasurement(measurements, QStringLiteral("TENO"));
    testNo_ = number ? MUtils::WholeNumber(number->ValueAsSingle()) : 0;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const auto m = FindMeasurement(measurements, QLatin1String(Keys()[i]));
        // A copy, so later changes to the list's measurement do not reach this result.
        items_[i] = m ? std::make_shared<CMeasurement>(*m) : nullptr;
    }
}

void COcclResult::Load(const tavra::XmlElement& element, const std::shared_ptr<tavra::HostLog>& log) {
    if (element.isNull() || element.Name() != QLatin1String(X::kTestResult)) {
        tavra::RaiseError(kModule, MUtils::edeResultWrongElement, kCOcclResultName, 8);
    }
    MUtils::Guard(kCOcclResultName, {}, [&] {
        testNo_ = MUtils::WholeNumber(element.GetAttribute(QLatin1String(X::kTestNO)));
        // Cleared first, so an element without a record does not keep the previous one.
        record_ = {};
        for (const tavra::XmlElement& child : element.ChildElements()) {
            if (child.Name() == QLatin1String(X::kRecord)) {
                record_ = ReceivedRecord::Load(child);
                continue;
            }
            const int i = IndexOf(child.GetAttribute(QLatin1String(X::kKey)));
            if (i < 0) continue;
            auto m = std::make_shared<CMeasurement>();
            m->Load(child, log);
            items_[static_cast<std::size_t>(i)] = m;
        }
    });
}

tavra::XmlElement COcclResult::Save(tavra::XmlDocument& document) {
    tavra::XmlElement saved;
    MUtils::Guard(kCOcclResultName, {MUtils::edeResultSaveFailed}, [&] {
        tavra::XmlElement root =
            MUtils::NewRoot(document, X::kTestResult, MUtils::edeResultSaveFailed, kCOcclResultName);
        root.SetAttribute(QLatin1String(X::kTestNO), tavra::ValueToText(testNo_));
        for (const std::shared_ptr<CMeasurement>& m : items_) {
            if (!m) continue;
            const tavra::XmlElement e = m->Save(document);
            if (!e.isNull()) root.AppendChild(e);
        }
        if (const tavra::XmlElement e = record_.Save(document); !e.isNull()) root.AppendChild(e);
        // Returned even without children, unlike in SaveResultItem, because the test number is
        // written in any case.
        saved = root;
    });
    return saved;
}

}  // namespace dravo
