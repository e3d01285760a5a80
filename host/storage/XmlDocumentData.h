#pragma once

#include <QString>
#include <QVector>

#include <pugixml.hpp>

namespace tavra {

// What a document and all its element handles share. Elements created but not yet appended wait
// under `spare`, a node outside the saved tree, because pugixml nodes always have a parent.
struct XmlDocumentData {
    XmlDocumentData();
    pugi::xml_document doc;
    pugi::xml_node spare;
    // Byte offsets at which the lines of the parsed text start (empty for a built document).
    QVector<qsizetype> lineStarts;
    void reset();
    // 1-based line of a byte offset in the parsed text; 0 when unknown.
    [[nodiscard]] int lineOf(std::ptrdiff_t offset) const;
};

// Raises xecInvalidName unless `name` is an XML name (letters, digits, "_", "-", ".", ":"; not
// starting with a digit, "-" or ".").
void CheckXmlName(const QString& name);
// Line starts of a text.
QVector<qsizetype> LineStarts(const QByteArray& text);

}  // namespace tavra
