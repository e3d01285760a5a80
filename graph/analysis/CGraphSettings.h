#pragma once

#include "CGraphScale.h"

namespace tavra {
class XmlDocument;
class XmlElement;
}  // namespace tavra

namespace dravo {

// What the user last chose to see in the two graphs of a flow test: legend switches and the axes
// of the flow graph and of the trumpet graph. Saved with the flow samples.
class CGraphSettings {
public:
    bool ShowRate = true;
    bool ShowLimits = false;
    bool ShowError = true;
    // The scales themselves; callers change them in place.
    [[nodiscard]] CGraphScale& FlowScale() { return flowScale_; }
    [[nodiscard]] CGraphScale& TrumpetScale() { return trumpetScale_; }
    [[nodiscard]] const CGraphScale& FlowScale() const { return flowScale_; }
    [[nodiscard]] const CGraphScale& TrumpetScale() const { return trumpetScale_; }

    void Load(const tavra::XmlElement& ixeIn);
    [[nodiscard]] tavra::XmlElement Save(tavra::XmlDocument& ixdOwner) const;

private:
    CGraphScale flowScale_;
    CGraphScale trumpetScale_;
};

}  // namespace dravo
