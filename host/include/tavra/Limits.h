#pragma once

// The host's limit objects: limit (also a relative limit), limit standard, standards collection.

#include "tavra/ILimit.h"
#include "tavra/ILimitStandard.h"

#include <QList>

#include <cstdint>
#include <memory>
#include <optional>

namespace tavra {

// Codes of the limit objects.
enum LimitErrorCode : std::uint32_t {
    lscNoSuchItem = 0x8004B501,     // a limit or standard number out of range
    lscBadLimitValue = 0x8004B502,  // a stored bound that is not a number
};

// A limit on a time in seconds as it is shown and entered: "hh:mm:ss", hours past a day as they
// come ("100:00:00"), whole seconds.
QString LimitTimeText(double seconds);
// A limit's bound of one kind as it was entered (a time as "hh:mm:ss", a number in `format`, a
// percentage with " %"); empty when that kind is not set.
QString EnteredLimitText(const ILimit& limit, int kind, const QString& format = {});
// The seconds of an entered "h:mm:ss" (minutes and seconds 0 to 59); nothing for any other text.
std::optional<double> ParseLimitTimeText(const QString& text);

// A single-precision number as the decimal it was written as (its shortest text): 90.4f is 90.4,
// not 90.40000152.
double DecimalOf(float value);
// The decimal places of that text (at most 6).
int DecimalsOf(float value);
// Half a unit in the last decimal place of that text: how far the number written may be from
// what was measured.
double RoundingOf(float value);
// The decimal places a number format ("# ##0.00") shows.
int FormatDecimals(const QString& format);
// Whether `value` lies beyond `bound` (above an upper bound, kind 0; below a lower one, kind 1),
// compared at the value's own precision: the bound, computed from decimals, is rounded half away
// from zero to the decimal places the value was stored with (at least `minDecimals`, those it is
// printed with), and a value equal to it passes.
bool Beyond(float value, double bound, int kind, int minDecimals = 0);
// `bound` rounded so (the limit that `value` is judged against).
double BoundAt(double bound, int decimals);

class Limit : public ILimit, public IRelativeLimit {
public:
    void Initialize(const QString& key, const QString& unit, const QString& text1,
                    const QString& text2) override;
    [[nodiscard]] QString Key() const override { return key_; }
    [[nodiscard]] QString Unit() const override { return unit_; }
    void SetUnit(const QString& unit) override { unit_ = unit; }
    [[nodiscard]] QString Formula() const override { return formula_; }
    void SetFormula(const QString& formula) override { formula_ = formula; }
    [[nodiscard]] bool Enabled(int kind) const override;
    void SetEnabled(int kind, bool enabled) override;
    [[nodiscard]] float Value(int kind) const override;
    void SetValue(int kind, float value) override;
    [[nodiscard]] std::shared_ptr<ILimit> Clone() const override;
    [[nodiscard]] float RelativeValue(int kind, float nominal) const override;

private:
    QString key_, unit_, formula_;
    bool enabled_[2] = {false, false};
    float value_[2] = {0, 0};
};

class LimitStandard : public ILimitStandard {
public:
    void Initialize(const QVariant& name, const QVariant& description, int flags) override;
    [[nodiscard]] QString Name() const override { return name_; }
    void SetName(const QString& name) override { name_ = name; }
    [[nodiscard]] QString Description() const override { return description_; }
    void SetDescription(const QString& description) override { description_ = description; }
    [[nodiscard]] int Flags() const { return flags_; }
    [[nodiscard]] int LimitCount() const override { return static_cast<int>(limits_.size()); }
    [[nodiscard]] std::shared_ptr<ILimit> Limit(int index) const override;
    void AddLimit(const std::shared_ptr<ILimit>& limit) override;
    void RemoveLimit(int index) override;
    [[nodiscard]] std::shared_ptr<ILimitStandard> Clone() const override;

private:
    QString name_, description_;
    int flags_ = 0;
    QList<std::shared_ptr<ILimit>> limits_;
};

class LimitStandards : public ILimitStandards {
public:
    [[nodiscard]] int Count() const override { return static_cast<int>(standards_.size()); }
    [[nodiscard]] std::shared_ptr<ILimitStandard> Item(int index) const override;
    void Add(const std::shared_ptr<ILimitStandard>& standard) override;
    void Remove(int index) override;
    [[nodiscard]] std::shared_ptr<ILimitStandards> Clone() const override;
    std::shared_ptr<ILimitStandard> FindFailed(const std::shared_ptr<IMeasurement>& measurement,
                                               const std::shared_ptr<ILimitStandard>& standard) override;
    [[nodiscard]] std::shared_ptr<ILimitStandard> Find(int number, const QString& name,
                                                       const QString& description) const override;
    void Print(IReport* report, const std::shared_ptr<ILimitStandard>& selected,
               const VariantTable& table) override;
    [[nodiscard]] XmlElement Save(XmlDocument& document) const override;
    void Load(const XmlElement& element, const std::shared_ptr<HostLog>& log) override;
    void SetElement(const std::shared_ptr<ITestElement>& element) override { element_ = element; }
    [[nodiscard]] std::shared_ptr<ITestElement> Element() const override { return element_.lock(); }
    void Terminate() override;

private:
    QList<std::shared_ptr<ILimitStandard>> standards_;
    std::weak_ptr<ITestElement> element_;
};

}  // namespace tavra
