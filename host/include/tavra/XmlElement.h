#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

#include <pugixml.hpp>

namespace tavra {

class XmlDocument;
struct XmlDocumentData;

// An element of a host XML document. A cheap handle: copies refer to the same element and keep its
// document alive. A default-constructed handle is null ("no element").
class XmlElement {
public:
    XmlElement() = default;

    [[nodiscard]] bool isNull() const;
    explicit operator bool() const { return !isNull(); }

    [[nodiscard]] QString Name() const;
    void Rename(const QString& name);

    [[nodiscard]] QString GetAttribute(const QString& name) const;  // empty when absent
    [[nodiscard]] bool HasAttribute(const QString& name) const;
    void SetAttribute(const QString& name, const QString& value);
    void RemoveAttribute(const QString& name);
    // The names of its attributes, in document order.
    [[nodiscard]] QStringList AttributeNames() const;
    // Appends a copy of `from`'s attribute `name` exactly as it was read (its name is not checked
    // again: what the parser took, the parser takes back).
    void CopyAttribute(const XmlElement& from, const QString& name);

    // Moves `child` (an element of the same document, attached or not) to the end of this element.
    void AppendChild(const XmlElement& child);
    // Moves `child` right after `after` (a child of this element), or to the front when `after` is null.
    void InsertChildAfter(const XmlElement& child, const XmlElement& after);
    // Creates a child element holding `text` and appends it.
    XmlElement AddChildElement(const QString& name, const QString& text = {});
    // The first child element with this name, or a null element.
    [[nodiscard]] XmlElement FindChildElement(const QString& name) const;
    [[nodiscard]] QList<XmlElement> ChildElements() const;
    [[nodiscard]] bool HasChildElements() const;

    // The character data directly inside this element.
    [[nodiscard]] QString Text() const;
    // The same as UTF-8 without building a QString (for large number lists).
    [[nodiscard]] QByteArray TextUtf8() const;
    // Replaces the character data of this element (child elements stay).
    void SetText(const QString& text);
    void SetTextUtf8(const QByteArray& text);

    [[nodiscard]] XmlDocument OwnerDocument() const;
    // The line of the parsed text this element starts on; 0 for an element built in memory.
    [[nodiscard]] int SourceLine() const;

private:
    friend class XmlDocument;
    XmlElement(std::shared_ptr<XmlDocumentData> doc, pugi::xml_node node);
    // The node, or a host error for a null element.
    [[nodiscard]] pugi::xml_node node() const;

    std::shared_ptr<XmlDocumentData> doc_;
    pugi::xml_node node_;
};

}  // namespace tavra
