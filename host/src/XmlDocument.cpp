/*
 * Creates, loads and saves XML trees held in a pugixml document that is shared with the element
 * handles given out. New and imported elements first hang under a spare node that ToXml leaves
 * out, so they reach the output only once they are moved into the real tree. Loading fills and
 * checks a fresh data object and swaps it in last, so a failed load leaves the current content in
 * place.
 */
#include "tavra/XmlDocument.h"

#include "XmlDocumentData.h"
#include "tavra/HostError.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <unordered_set>

namespace tavra {

namespace {
const QString kSource = QStringLiteral("Tavra");
constexpr const char* kSpareName = "tavra.spare";

struct ByteArrayWriter : pugi::xml_writer {
    QByteArray out;
    void write(const void* data, size_t size) override {
        out.append(static_cast<const char*>(data), static_cast<qsizetype>(size));
    }
};

// pugixml accepts duplicate attributes; a document that has them is not well-formed XML.
bool HasDuplicateAttributes(const pugi::xml_node& root) {
    // The views point into the names stored in the document, so the tree must not change during
    // the walk.
    std::unordered_set<std::string_view> seen;
    for (pugi::xml_node n = root; n;) {
        if (n.type() == pugi::node_element && n.first_attribute() && n.first_attribute().next_attribute()) {
            seen.clear();
            for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
                if (!seen.insert(a.name()).second) return true;
            }
        }
        // Depth-first walk without recursion, so deep documents cannot exhaust the stack.
        if (n.first_child()) {
            n = n.first_child();
            continue;
        }
        // Climbs until some ancestor has a next sibling. Stopping at root keeps the walk inside
        // the subtree it was given.
        while (n && n != root && !n.next_sibling())
            n = n.parent();
        if (!n || n == root) break;
        n = n.next_sibling();
    }
    return false;
}
}  // namespace

XmlDocumentData::XmlDocumentData() {
    reset();
}

int XmlDocumentData::lineOf(std::ptrdiff_t offset) const {
    if (offset < 0 || lineStarts.isEmpty()) return 0;
    const auto it = std::upper_bound(lineStarts.begin(), lineStarts.end(), static_cast<qsizetype>(offset));
    return static_cast<int>(it - lineStarts.begin());
}

// The result is ascending, as the binary search in lineOf needs, and holds 0 even for empty text.
QVector<qsizetype> LineStarts(const QByteArray& text) {
    QVector<qsizetype> starts{0};
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') starts.append(i + 1);
    }
    return starts;
}

void XmlDocumentData::reset() {
    doc.reset();
    // Resetting the document destroys the old spare node with all others, so the handle has to be
    // taken anew.
    spare = doc.append_child(kSpareName);
}

void CheckXmlName(const QString& name) {
    bool ok = !name.isEmpty();
    for (qsizetype i = 0; ok && i < name.size(); ++i) {
        const QChar c = name[i];
        const bool start = c.isLetter() || c == u'_' || c == u':';
        const bool rest = start || c.isDigit() || c == u'-' || c == u'.';
        ok = i == 0 ? start : rest;
    }
    if (!ok) RaiseError(kSource, xecInvalidName, QStringLiteral("invalid XML name '%1'").arg(name), 4);
}

XmlDocument::XmlDocument() : data_(std::make_shared<XmlDocumentData>()) {}
XmlDocument::XmlDocument(std::shared_ptr<XmlDocumentData> data) : data_(std::move(data)) {}
XmlDocument::~XmlDocument() = default;
// Copies share one data object: an edit through one shows in the other, but LoadXml gives new
// content only to the copy it is called on.
XmlDocument::XmlDocument(const XmlDocument&) = default;
XmlDocument& XmlDocument::operator=(const XmlDocument&) = default;

XmlElement XmlDocument::CreateElement(const QString& name) {
    CheckXmlName(name);
    return XmlElement(data_, data_->spare.append_child(name.toUtf8().constData()));
}

XmlElement XmlDocument::DocumentElement() const {
    for (pugi::xml_node n = data_->doc.first_child(); n; n = n.next_sibling()) {
        // The spare node is an element too and is told apart by its handle, not by its name.
        if (n.type() == pugi::node_element && n != data_->spare) return XmlElement(data_, n);
    }
    return {};
}

void XmlDocument::SetDocumentElement(const XmlElement& element) {
    const pugi::xml_node node = element.node();
    if (element.doc_ != data_)
        RaiseError(kSource, xecForeignNode, QStringLiteral("element of another document"), 4);
    XmlElement old = DocumentElement();
    // Without this return, setting the present root again would move it and then remove it as the
    // old root.
    if (old && old.node_ == node) return;
    // The move comes before the removal because the new root may sit inside the old one and would
    // be destroyed with it.
    if (!data_->doc.append_move(node)) {
        RaiseError(kSource, xecForeignNode, QStringLiteral("element cannot become the root"), 4);
    }
    if (old) data_->doc.remove_child(old.node_);
}

void XmlDocument::LoadXml(const QByteArray& xml) {
    auto fresh = std::make_shared<XmlDocumentData>();
    const pugi::xml_parse_result result = fresh->doc.load_buffer(
        xml.constData(), static_cast<size_t>(xml.size()), pugi::parse_default, pugi::encoding_auto);
    fresh->lineStarts = LineStarts(xml);
    if (!result) {
        const int line = fresh->lineOf(result.offset);
        const qsizetype column = result.offset - (line > 0 ? fresh->lineStarts[line - 1] : 0) + 1;
        RaiseError(kSource, xecLoadFailed,
                   QStringLiteral("line %1, column %2: %3")
                       .arg(line)
                       .arg(column)
                       .arg(QString::fromUtf8(result.description())),
                   4);
    }
    int roots = 0;
    // Roots are counted before the spare node is added below, since it would count as a second
    // one. Loading the buffer has already discarded the one made by the constructor.
    for (pugi::xml_node n = fresh->doc.first_child(); n; n = n.next_sibling()) {
        if (n.type() == pugi::node_element) ++roots;
    }
    if (roots != 1) {
        RaiseError(kSource, xecLoadFailed, QStringLiteral("a document needs exactly one root element"), 4);
    }
    if (HasDuplicateAttributes(fresh->doc)) {
        RaiseError(kSource, xecLoadFailed, QStringLiteral("duplicate attribute"), 4);
    }
    fresh->spare = fresh->doc.append_child(kSpareName);
    // Elements taken before keep the old content alive on their own.
    data_ = std::move(fresh);
}

void XmlDocument::Load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        RaiseError(kSource, xecLoadFailed, QStringLiteral("%1: %2").arg(path, file.errorString()), 4);
    }
    LoadXml(file.readAll());
}

XmlElement XmlDocument::ImportNode(const XmlElement& element) {
    const pugi::xml_node source = element.node();
    // This is a deep copy, so the source may belong to another document and stays where it is.
    return XmlElement(data_, data_->spare.append_copy(source));
}

QByteArray XmlDocument::ToXml() const {
    ByteArrayWriter writer;
    writer.out = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    for (pugi::xml_node n = data_->doc.first_child(); n; n = n.next_sibling()) {
        // The declaration is written by hand above, so one held in the tree is skipped to avoid a
        // second.
        if (n == data_->spare || n.type() == pugi::node_declaration) continue;
        n.print(writer, "\t", pugi::format_default, pugi::encoding_utf8);
    }
    return writer.out;
}

void XmlDocument::Save(const QString& path) const {
    const QByteArray bytes = ToXml();
    QSaveFile file(path);
    // QSaveFile puts the data in place only on commit, which runs only after a complete write, so
    // a failure before that keeps the old file.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        RaiseError(kSource, xecSaveFailed, QStringLiteral("%1: %2").arg(path, file.errorString()), 4);
    }
}

}  // namespace tavra
