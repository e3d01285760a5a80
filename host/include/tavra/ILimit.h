#pragma once

#include <QMetaType>
#include <QString>

#include <memory>

namespace tavra {

// A host limit: one measurement key with an upper (kind 0) and a lower (kind 1) value, each with
// its own enabled flag, a unit and a formula text.
class ILimit {
public:
    virtual ~ILimit() = default;
    virtual void Initialize(const QString& key, const QString& unit, const QString& text1,
                            const QString& text2) = 0;
    [[nodiscard]] virtual QString Key() const = 0;
    [[nodiscard]] virtual QString Unit() const = 0;
    virtual void SetUnit(const QString& unit) = 0;
    [[nodiscard]] virtual QString Formula() const = 0;
    virtual void SetFormula(const QString& formula) = 0;
    [[nodiscard]] virtual bool Enabled(int kind) const = 0;
    virtual void SetEnabled(int kind, bool enabled) = 0;
    // The value entered for a kind (0 when none was set).
    [[nodiscard]] virtual float Value(int kind) const = 0;
    // Sets the value of a kind and enables that kind.
    virtual void SetValue(int kind, float value) = 0;
    [[nodiscard]] virtual std::shared_ptr<ILimit> Clone() const = 0;
};

// A limit whose value is computed around a nominal value X from the entered value Y with its
// formula: "Y" (or empty) Y, "X+Y" X + Y, "X+(X*Y%)" X + X * Y / 100.
class IRelativeLimit {
public:
    virtual ~IRelativeLimit() = default;
    [[nodiscard]] virtual float RelativeValue(int kind, float nominal) const = 0;
};

}  // namespace tavra

// A limit travels in the parameters of the limit view's "Change" event.
Q_DECLARE_METATYPE(std::shared_ptr<tavra::ILimit>)
