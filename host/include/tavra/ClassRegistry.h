#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

namespace tavra {

// Creatable classes by ProgID. Each library registers its classes when it is loaded; a ProgID
// whose library is not loaded yet is resolved by loading the library named by its prefix.
class ClassRegistry {
public:
    using Factory = std::function<QObject*()>;
    void registerClass(const QString& progId, Factory factory);
    [[nodiscard]] bool contains(const QString& progId) const { return factories_.contains(progId); }
    // A new instance (the caller owns it), or nullptr when the class is unknown.
    QObject* create(const QString& progId);

private:
    QHash<QString, Factory> factories_;
};

// Registers a class at library load time: `static tavra::ClassRegistration r("X.Y", [] { ... });`
struct ClassRegistration {
    ClassRegistration(const QString& progId, ClassRegistry::Factory factory);
};

}  // namespace tavra
