/*
 * Reads and edits single elements of a pugixml tree through light handles. A handle pairs a node
 * with a share in its document's data, so copies refer to the same node and the tree lives as long
 * as any handle to it. Access to the node goes through node(), which raises xecNullElement on a
 * null handle, while SourceLine answers 0 instead. Names and values are converted between QString
 * and the tree's UTF-8 at this boundary.
 */
#include "tavra/XmlElement.h"
#include "core/HostText.h"

#include "XmlDocumentData.h"
#include "tavra/HostError.h"
#include "tavra/XmlDocument.h"

namespace tavra {

namespace {

// Character data can be split over both node types: a<![CDATA[b]]> is two nodes that together read
// as "ab".
bool IsText(const pugi::xml_node& n) {
    return n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata;
}
}  // namespace

XmlElement::XmlElement(std::shared_ptr<XmlDocumentData> doc, pugi::xml_node node)
    : doc_(std::move(doc)), node_(node) {}

bool XmlElement::isNull() const {
    return !doc_ || !node_;
}

pugi::xml_node XmlElement::node() const {
    if (isNull()) RaiseError(kSource, xecNullElement, QStringLiteral("no element"), 4);
    return node_;
}

int XmlElement::SourceLine() const {
    // pugixml reports a negative offset for an element that was not parsed from text, and lineOf
    // turns that into 0.
    return isNull() ? 0 : doc_->lineOf(node_.offset_debug());
}

QString XmlElement::Name() const {
    return QString::fromUtf8(node().name());
}

void XmlElement::Rename(const QString& name) {
    CheckXmlName(name);
    node().set_name(name.toUtf8().constData());
}

// A missing attribute reads as an empty string, just like an empty one; HasAttribute tells them
// apart.
QString XmlElement::GetAttribute(const QString& name) const {
    return QString::fromUtf8(node().attribute(name.toUtf8().constData()).value());
}

bool XmlElement::HasAttribute(const QString& name) const {
    return static_cast<bool>(node().attribute(name.toUtf8().constData()));
}

void XmlElement::SetAttribute(const QString& name, const QString& value) {
    CheckXmlName(name);
    pugi::xml_node n = node();
    const QByteArray key = name.toUtf8();
    // An existing attribute is changed in place, which keeps the attribute order and avoids a
    // second one of the same name.
    pugi::xml_attribute a = n.attribute(key.constData());
    if (!a) a = n.append_attribute(key.constData());
    a.set_value(value.toUtf8().constData());
}

void XmlElement::RemoveAttribute(const QString& name) {
    node().remove_attribute(name.toUtf8().constData());
}

// Moves the node rather than copying it, so a child that already stands elsewhere in the tree
// leaves its old place and its handles stay valid.
void XmlElement::AppendChild(const XmlElement& child) {
    pugi::xml_node parent = node();
    const pugi::xml_node c = child.node();
    if (child.doc_ != doc_)
        RaiseError(kSource, xecForeignNode, QStringLiteral("element of another document"), 4);
    // pugixml refuses to move a node into its own subtree and returns an empty node.
    if (!parent.append_move(c))
        RaiseError(kSource, xecForeignNode, QStringLiteral("cannot append an ancestor"), 4);
}

void XmlElement::InsertChildAfter(const XmlElement& child, const XmlElement& after) {
    pugi::xml_node parent = node();
    const pugi::xml_node c = child.node();
    if (child.doc_ != doc_)
        RaiseError(kSource, xecForeignNode, QStringLiteral("element of another document"), 4);
    // A null `after` means the first position. Otherwise it must be a child of this element and
    // not `child` itself, or pugixml returns an empty node.
    const pugi::xml_node moved =
        after.isNull() ? parent.prepend_move(c) : parent.insert_move_after(c, after.node());
    if (!moved) RaiseError(kSource, xecForeignNode, QStringLiteral("cannot insert the element there"), 4);
}

void XmlElement::CopyAttribute(const XmlElement& from, const QString& name) {
    const pugi::xml_attribute a = from.node().attribute(name.toUtf8().constData());
    if (a) node().append_copy(a);
}

QStringList XmlElement::AttributeNames() const {
    QStringList names;
    for (pugi::xml_attribute a = node().first_attribute(); a; a = a.next_attribute())
        names << QString::fromUtf8(a.name());
    return names;
}

XmlElement XmlElement::AddChildElement(const QString& name, const QString& text) {
    CheckXmlName(name);
    pugi::xml_node child = node().append_child(name.toUtf8().constData());
    // Empty text adds no text node, so the new element has no children at all.
    if (!text.isEmpty()) child.append_child(pugi::node_pcdata).set_value(text.toUtf8().constData());
    return XmlElement(doc_, child);
}

XmlElement XmlElement::FindChildElement(const QString& name) const {
    pugi::xml_node c = node().child(name.toUtf8().constData());
    return c ? XmlElement(doc_, c) : XmlElement();
}

// The list is built in full before it is returned, so a caller may move elements while going
// through it.
QList<XmlElement> XmlElement::ChildElements() const {
    QList<XmlElement> out;
    for (pugi::xml_node c = node().first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element) out.append(XmlElement(doc_, c));
    }
    return out;
}

bool XmlElement::HasChildElements() const {
    for (pugi::xml_node c = node().first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element) return true;
    }
    return false;
}

// Joins only the element's own text and skips that of nested elements: <a>x<b>y</b>z</a> gives
// "xz".
QByteArray XmlElement::TextUtf8() const {
    QByteArray out;
    for (pugi::xml_node c = node().first_child(); c; c = c.next_sibling()) {
        if (IsText(c)) out.append(c.value());
    }
    return out;
}

QString XmlElement::Text() const {
    return QString::fromUtf8(TextUtf8());
}

void XmlElement::SetTextUtf8(const QByteArray& text) {
    pugi::xml_node n = node();
    for (pugi::xml_node c = n.first_child(); c;) {
        // Fetched before the removal, which destroys `c` and its link to the next sibling.
        const pugi::xml_node next = c.next_sibling();
        if (IsText(c)) n.remove_child(c);
        c = next;
    }
    // The new text goes ahead of the child elements: setting "z" on <a>x<b/>y</a> gives
    // <a>z<b/></a>.
    if (!text.isEmpty()) n.prepend_child(pugi::node_pcdata).set_value(text.constData());
}

void XmlElement::SetText(const QString& text) {
    SetTextUtf8(text.toUtf8());
}

XmlDocument XmlElement::OwnerDocument() const {
    (void)node();  // a null element has no document
    return XmlDocument(doc_);
}

}  // namespace tavra
