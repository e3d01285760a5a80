#pragma once

namespace tavra {
class XmlDocument;
class XmlElement;
}  // namespace tavra

namespace dravo {

// The axis settings of one graph: automatic or a fixed range, per axis. x in seconds, y in ml/h
// (flow graph) or percent (trumpet graph).
class CGraphScale {
public:
    bool AutoScaleX = true;
    float XMax = 0;
    float XMin = 0;
    bool AutoScaleY = true;
    float YMax = 0;
    float YMin = 0;

    // Reads the "Scale" children of a graph element.
    void LoadXML(const tavra::XmlElement& ixeIn);
    // An element "Scale" holding one "Scale" per axis; the caller renames it.
    [[nodiscard]] tavra::XmlElement SaveXML(tavra::XmlDocument& ixdOwner) const;
};

}  // namespace dravo
