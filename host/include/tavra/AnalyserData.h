#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace tavra {

// The host's analyser data object: who owns the entry, under which number it is listed in a test
// setup, the identity of the device and a list of details.
class AnalyserData {
public:
    [[nodiscard]] const QString& Owner() const { return owner_; }
    [[nodiscard]] int Number() const { return number_; }
    void SetOwner(const QString& owner, int number) {
        owner_ = owner;
        number_ = number;
    }
    void SetIdentity(const QString& name, const QString& serialNo, const QString& fwVersion, int flags = 0);
    [[nodiscard]] const QString& Identity() const { return identity_; }
    // The identity as stored in a document.
    void SetIdentityText(const QString& identity) { identity_ = identity; }
    [[nodiscard]] const QString& Name() const { return name_; }
    [[nodiscard]] const QString& SerialNo() const { return serialNo_; }
    [[nodiscard]] const QString& FWVersion() const { return fwVersion_; }

    void AddDetail(const QString& name, const QString& value) { details_.append({name, value}); }
    // Replaces the detail of that name, or adds it.
    void SetDetail(const QString& name, const QString& value);
    [[nodiscard]] QString Detail(const QString& name) const;
    // Model, serial number and firmware: as set, or read from a stored identity text
    // ("mirel S/N M2-10457 FW 2.14").
    struct Parts {
        QString model, serial, firmware;
    };
    [[nodiscard]] Parts IdentityParts() const;
    [[nodiscard]] QList<QPair<QString, QString>>& Details() { return details_; }
    [[nodiscard]] const QList<QPair<QString, QString>>& Details() const { return details_; }

private:
    QString owner_;
    int number_ = 0;
    QString name_, serialNo_, fwVersion_, identity_;
    QList<QPair<QString, QString>> details_;
};

}  // namespace tavra
