#pragma once

#include "tavra/XmlElement.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

namespace tavra {

struct XmlDocumentData;

// Codes of the host's XML objects.
enum XmlErrorCode : std::uint32_t {
    xecInvalidName = 0x8004B101,  // an element or attribute name that XML does not allow
    xecLoadFailed = 0x8004B102,   // file unreadable or not well-formed
    xecSaveFailed = 0x8004B103,   // file could not be written
    xecForeignNode = 0x8004B104,  // a node of another document, or an ancestor, was appended
    xecNullElement = 0x8004B105,  // an operation on a null element
};

// A host XML document. Elements created with CreateElement belong to the document but stay outside
// its tree until they are appended somewhere. Copies share the same document.
class XmlDocument {
public:
    XmlDocument();
    ~XmlDocument();
    XmlDocument(const XmlDocument&);
    XmlDocument& operator=(const XmlDocument&);

    XmlElement CreateElement(const QString& name);
    // A deep copy of an element of any document, owned by this one and not yet appended.
    XmlElement ImportNode(const XmlElement& element);

    // The root element, or a null element.
    [[nodiscard]] XmlElement DocumentElement() const;
    // Makes `element` the root, replacing any previous one.
    void SetDocumentElement(const XmlElement& element);

    // Test documents nest a handful of levels; anything this deep is not one, and would cost memory
    // out of all proportion when written again (every level is indented).
    static constexpr int kMaxDepth = 64;

    // Parse a document with exactly one root element, nested at most kMaxDepth levels. DOCTYPE
    // entities are never expanded. On success the document gets the new content; elements taken
    // before keep the old one.
    void LoadXml(const QByteArray& xml);
    // Reads a regular file only: a device, a pipe or a folder is refused without being read.
    void Load(const QString& path);
    [[nodiscard]] QByteArray ToXml() const;
    // Writes atomically: the file holds either the old or the new document.
    void Save(const QString& path) const;

private:
    friend class XmlElement;
    explicit XmlDocument(std::shared_ptr<XmlDocumentData> data);
    std::shared_ptr<XmlDocumentData> data_;
};

}  // namespace tavra
