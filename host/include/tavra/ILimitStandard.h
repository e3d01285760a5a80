#pragma once

#include "tavra/HostLog.h"
#include "tavra/ILimit.h"
#include "tavra/VariantTable.h"
#include "tavra/XmlDocument.h"
#include "tavra/XmlElement.h"

#include <QString>
#include <QVariant>

#include <memory>

namespace tavra {

class IMeasurement;
class IReport;
class ITestElement;

// A host limit standard: a named collection of limits, items numbered from 1.
class ILimitStandard {
public:
    virtual ~ILimitStandard() = default;
    // The two values name the standard and describe it; the flags are kept.
    virtual void Initialize(const QVariant& name, const QVariant& description, int flags) = 0;
    [[nodiscard]] virtual QString Name() const = 0;
    virtual void SetName(const QString& name) = 0;
    [[nodiscard]] virtual QString Description() const = 0;
    virtual void SetDescription(const QString& description) = 0;
    [[nodiscard]] virtual int LimitCount() const = 0;
    [[nodiscard]] virtual std::shared_ptr<ILimit> Limit(int index) const = 0;
    virtual void AddLimit(const std::shared_ptr<ILimit>& limit) = 0;
    virtual void RemoveLimit(int index) = 0;
    [[nodiscard]] virtual std::shared_ptr<ILimitStandard> Clone() const = 0;
};

// The limit standards of a test element ("expected result"), items numbered from 1.
class ILimitStandards {
public:
    virtual ~ILimitStandards() = default;
    [[nodiscard]] virtual int Count() const = 0;
    [[nodiscard]] virtual std::shared_ptr<ILimitStandard> Item(int index) const = 0;
    virtual void Add(const std::shared_ptr<ILimitStandard>& standard) = 0;
    virtual void Remove(int index) = 0;
    [[nodiscard]] virtual std::shared_ptr<ILimitStandards> Clone() const = 0;
    // The standard `measurement` fails, or null when it passes. Without a standard, every standard
    // is checked and the first failed one returned.
    virtual std::shared_ptr<ILimitStandard> FindFailed(const std::shared_ptr<IMeasurement>& measurement,
                                                       const std::shared_ptr<ILimitStandard>& standard) = 0;
    // Look-up as the limit-standard selector identifies a standard: by position (1-based) when
    // `number` is not 0, otherwise by name and description (an empty description matches any).
    [[nodiscard]] virtual std::shared_ptr<ILimitStandard> Find(int number, const QString& name,
                                                               const QString& description) const = 0;
    // Prints the limits of `selected` (the first standard when null) with the measured values of
    // the limit table: rows of key, description, value format and the measurement (or empty).
    virtual void Print(IReport* report, const std::shared_ptr<ILimitStandard>& selected,
                       const VariantTable& table) = 0;
    // "Standards" element with one "Standard" per standard; the caller may rename it.
    [[nodiscard]] virtual XmlElement Save(XmlDocument& document) const = 0;
    // Replaces the standards by those stored in `element` (any name).
    virtual void Load(const XmlElement& element, const std::shared_ptr<HostLog>& log) = 0;
    // The test element these standards belong to (weakly held).
    virtual void SetElement(const std::shared_ptr<ITestElement>& element) = 0;
    [[nodiscard]] virtual std::shared_ptr<ITestElement> Element() const = 0;
    // Releases the standards and the element reference.
    virtual void Terminate() = 0;
};

}  // namespace tavra
