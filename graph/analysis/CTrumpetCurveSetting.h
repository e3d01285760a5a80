#pragma once

#include "TrumpetTypes.h"

#include <QString>
#include <QVariant>
#include <QVector>

#include <cstdint>
#include <memory>

namespace tavra {
class RegistryKey;
class XmlDocument;
class XmlElement;
}  // namespace tavra

namespace dravo {

// A named list of trumpet-curve time spans in one unit, e.g. "1,2,5-10" (dT or minutes) or
// "00:05,00:30" (hh:mm). Kept inside flow configurations and in the registry library of settings.
class CTrumpetCurveSetting {
public:
    [[nodiscard]] bool Locked() const { return locked_; }
    void SetLocked(bool fLocked) { locked_ = fLocked; }
    [[nodiscard]] const QString& Key() const { return key_; }
    [[nodiscard]] EParseStatus Status() const { return status_; }
    [[nodiscard]] const QString& Name() const { return name_; }
    void SetName(const QString& sName);
    [[nodiscard]] const QString& Description() const { return description_; }
    void SetDescription(const QString& sDescription);
    [[nodiscard]] ETCTimeUnit Unit() const { return unit_; }
    void SetUnit(ETCTimeUnit etu);
    // What the windows average; instantaneous flow unless chosen otherwise.
    [[nodiscard]] ETCSource Source() const { return source_; }
    void SetSource(ETCSource ets);
    // esfString: the spans text (QString); esfArray: the expanded spans (QVector<qint32>).
    [[nodiscard]] QVariant TimeSpans(ESpanFormat esf) const;

    // Reads "TCSettings"; a null element does nothing. Failing steps are skipped and recorded.
    void Load(const tavra::XmlElement& ixeIn);
    [[nodiscard]] tavra::XmlElement Save(tavra::XmlDocument& ixdOwner) const;
    [[nodiscard]] std::shared_ptr<CTrumpetCurveSetting> Clone() const;
    void Initialize(const QString& sKey) { key_ = sKey; }
    // Reads the setting from an open key (may be null); false on a failed read or parse.
    bool RegLoad(const tavra::RegistryKey* crkIn);
    void RegSave(std::uint32_t hKey, const QString& sRegKey) const;
    EParseStatus Parse(const QString& sSpans);

    // Library-internal.
    void CopyFrom(const CTrumpetCurveSetting& source);
    // The spans expanded into whole numbers, in text order, at most kMaxSpanCount of them;
    // failing items are skipped.
    [[nodiscard]] QVector<std::int32_t> SpanList() const;

    // Most observation windows one setting expands to. Every window is computed over the whole
    // test, so a typing slip such as "1-99999999" must not turn into that many windows.
    static constexpr std::int64_t kMaxSpanCount = 1000;
    [[nodiscard]] const QString& SpansText() const { return spans_; }

private:
    void checkNumberList(const QString& text);
    void checkTimeList(const QString& text);

    QString name_;
    QString description_;
    ETCTimeUnit unit_ = etu_dT;
    ETCSource source_ = etsInstantFlow;
    QString spans_;
    EParseStatus status_ = epsSuccess;
    QString key_;
    bool locked_ = false;
};

}  // namespace dravo
