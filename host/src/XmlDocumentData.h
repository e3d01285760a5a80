#pragma once

#include <QString>

#include <pugixml.hpp>

namespace tavra {

// What a document and all its element handles share. Elements created but not yet appended wait
// under `spare`, a node outside the saved tree, because pugixml nodes always have a parent.
struct XmlDocumentData {
    XmlDocumentData();
    pugi::xml_document doc;
    pugi::xml_node spare;
    void reset();
};

// Raises xecInvalidName unless `name` is an XML name (letters, digits, "_", "-", ".", ":"; not
// starting with a digit, "-" or ".").
void CheckXmlName(const QString& name);

}  // namespace tavra
