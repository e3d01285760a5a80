/*
 * Reads, edits and writes XML documents held as pugixml trees. Load makes sure the path is a
 * regular file and hands its bytes to LoadXml, which converts them to UTF-8 where needed, parses
 * them into a fresh XmlDocumentData and adopts that only after the checks on root, depth and
 * attributes have passed. A document and its element handles share this data through a shared
 * pointer. New and imported elements start under the spare node, which ToXml, and through it Save,
 * leaves out.
 */
#include "tavra/XmlDocument.h"
#include "core/HostText.h"

#include "tavra/FileWrite.h"

#include "XmlDocumentData.h"
#include "tavra/HostError.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavra {

namespace {
// A loaded element may bear the same name without harm, because the spare node is told apart by
// its handle, not by its name.
constexpr const char* kSpareName = "tavra.spare";

// pugixml delivers its output in chunks; they are appended, so text put into `out` beforehand,
// such as the declaration in ToXml, stays in front.
struct ByteArrayWriter : pugi::xml_writer {
    QByteArray out;
    void write(const void* data, size_t size) override {
        out.append(static_cast<const char*>(data), static_cast<qsizetype>(size));
    }
};

// pugixml accepts duplicate attributes; a document that has them is not well-formed XML.
bool HasDuplicateAttributes(const pugi::xml_node& root) {
    // The views point at the names inside the tree, which must not change during the walk. The set
    // is cleared for each element, as a name may recur on another one.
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
        // Climbs to the nearest ancestor that still has a sibling to visit; arriving back at the
        // root means the walk is complete.
        while (n && n != root && !n.next_sibling())
            n = n.parent();
        if (!n || n == root) break;
        n = n.next_sibling();
    }
    return false;
}
// How deep the elements nest (the root is level 1), walked without recursion.
int Depth(const pugi::xml_node& document) {
    // `depth` counts the elements open above n. For <a><b/></a>, a is met at depth 0 and gives 1,
    // b at depth 1 and gives 2; climbing back past a reaches the document and returns 2.
    int deepest = 0, depth = 0;
    for (pugi::xml_node n = document.first_child(); n;) {
        if (n.type() == pugi::node_element) deepest = std::max(deepest, depth + 1);
        if (n.type() == pugi::node_element && n.first_child()) {
            n = n.first_child();
            ++depth;
            continue;
        }
        while (n && !n.next_sibling()) {
            n = n.parent();
            --depth;
            if (n == document) return deepest;
        }
        if (!n) break;
        n = n.next_sibling();
    }
    return deepest;
}

// Offset of the first byte that does not belong to a well-formed UTF-8 sequence; -1 when there is
// none. Overlong forms, surrogates and code points beyond U+10FFFF are not well-formed.
qsizetype FirstInvalidUtf8(const QByteArray& text, qsizetype from) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.constData());
    const qsizetype n = text.size();
    for (qsizetype i = from; i < n;) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len = 0;
        // Bounds for the second byte only; later bytes may take the full 80 to BF. The narrowed
        // cases shut out overlong forms (E0 80 80), surrogates (ED A0 80 would be U+D800) and
        // values above U+10FFFF (F4 90 80 80).
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else {
            return i;
        }
        // A sequence cut off by the end of the text is reported at its lead byte, and the check
        // keeps the reads below inside the buffer.
        if (i + len > n) return i;
        if (p[i + 1] < lo || p[i + 1] > hi) return i;
        for (int k = 2; k < len; ++k)
            if (p[i + k] < 0x80 || p[i + k] > 0xBF) return i;
        i += len;
    }
    return -1;
}

// The encoding named by the XML declaration at the start of `xml`; empty when there is none.
QString DeclaredEncoding(const QByteArray& xml, qsizetype start) {
    if (!xml.mid(start, 5).startsWith("<?xml")) return {};
    const qsizetype end = xml.indexOf("?>", start);
    if (end < 0) return {};
    static const QRegularExpression re(QStringLiteral("encoding\\s*=\\s*[\"']([^\"']*)[\"']"));
    // Latin-1 maps every byte to one character, so the declaration can be searched before the
    // encoding is known.
    const QRegularExpressionMatch m = re.match(QString::fromLatin1(xml.mid(start, end - start)));
    return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

[[noreturn]] void RefuseText(const QByteArray& xml, qsizetype offset, const QString& what) {
    const QVector<qsizetype> starts = LineStarts(xml);
    const auto it = std::upper_bound(starts.begin(), starts.end(), offset);
    RaiseError(kSource, xecLoadFailed,
               QStringLiteral("line %1: %2").arg(static_cast<int>(it - starts.begin())).arg(what), 4);
}

// The text as UTF-8 for the parser. A file in a single-byte encoding its declaration names is
// decoded; text that is not what it claims to be is refused rather than read with replacement
// characters, which a save would then keep for good. Files with a UTF-16/32 byte order mark, or
// declaring those, are left to the parser.
QByteArray AsUtf8(const QByteArray& xml, pugi::xml_encoding& encoding) {
    encoding = pugi::encoding_auto;
    const bool utf8Bom = xml.startsWith("\xEF\xBB\xBF");
    // A zero among the first two bytes marks UTF-16 or UTF-32 without a byte order mark, where "<"
    // is stored as 3C 00 or 00 3C.
    if (!utf8Bom &&
        (xml.startsWith("\xFF\xFE") || xml.startsWith("\xFE\xFF") || xml.startsWith(QByteArray("\0\0", 2)) ||
         (xml.size() > 1 && (xml[0] == '\0' || xml[1] == '\0'))))
        return xml;
    const QString declared = DeclaredEncoding(xml, utf8Bom ? 3 : 0);
    const QString name = declared.toLower();
    if (name.startsWith(QLatin1String("utf-16")) || name.startsWith(QLatin1String("utf-32")) ||
        name.startsWith(QLatin1String("ucs")))
        return xml;
    // From here on the parser is told the encoding instead of detecting it: converted text still
    // carries the declaration that names its old encoding. A UTF-8 byte order mark likewise
    // outranks whatever the declaration says.
    encoding = pugi::encoding_utf8;
    if (name.isEmpty() || name == QLatin1String("utf-8") || name == QLatin1String("utf8") || utf8Bom) {
        const qsizetype bad = FirstInvalidUtf8(xml, utf8Bom ? 3 : 0);
        if (bad >= 0) RefuseText(xml, bad, QStringLiteral("the text is not valid UTF-8"));
        return xml;
    }
    // Stateless makes an incomplete sequence at the end of the text an error instead of something
    // held back for a next call.
    QStringDecoder decoder(declared.toLatin1().constData(), QStringConverter::Flag::Stateless);
    if (!decoder.isValid())
        RefuseText(xml, 0, QStringLiteral("the encoding \"%1\" is not supported").arg(declared));
    const QString text = decoder.decode(xml);
    if (decoder.hasError() || text.contains(QChar::ReplacementCharacter))
        RefuseText(xml, 0, QStringLiteral("the text is not valid %1").arg(declared));
    return text.toUtf8();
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

QVector<qsizetype> LineStarts(const QByteArray& text) {
    // A document of a long test holds hundreds of thousands of lines: found with memchr.
    QVector<qsizetype> starts{0};
    const char* const data = text.constData();
    const char* const end = data + text.size();
    // memchr leaves p on the line break and ++p steps over it. "a\nb\n" gives 0, 2 and 4, the last
    // being the empty line at the end; an empty text gives just 0.
    for (const char* p = data; p < end; ++p) {
        p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        if (!p) break;
        starts.append(p - data + 1);
    }
    return starts;
}

// Resetting destroys every node, the spare one included, so the spare node has to be made again
// afterwards.
void XmlDocumentData::reset() {
    doc.reset();
    spare = doc.append_child(kSpareName);
}

void CheckXmlName(const QString& name) {
    bool ok = !name.isEmpty();
    for (qsizetype i = 0; ok && i < name.size(); ++i) {
        const QChar c = name[i];
        // Letters are Unicode letters, not just ASCII. Digits, "-" and "." pass only after the
        // first character: a1 is accepted, 1a is not.
        const bool start = c.isLetter() || c == u'_' || c == u':';
        const bool rest = start || c.isDigit() || c == u'-' || c == u'.';
        ok = i == 0 ? start : rest;
    }
    if (!ok) RaiseError(kSource, xecInvalidName, QStringLiteral("invalid XML name '%1'").arg(name), 4);
}

XmlDocument::XmlDocument() : data_(std::make_shared<XmlDocumentData>()) {}
XmlDocument::XmlDocument(std::shared_ptr<XmlDocumentData> data) : data_(std::move(data)) {}
XmlDocument::~XmlDocument() = default;
// A copy shares the tree, so an edit through one shows in the other. LoadXml on one of them
// replaces only its own pointer and so parts the two.
XmlDocument::XmlDocument(const XmlDocument&) = default;
XmlDocument& XmlDocument::operator=(const XmlDocument&) = default;

XmlElement XmlDocument::CreateElement(const QString& name) {
    // Checked before the node is made, so a refused name leaves nothing behind under the spare
    // node.
    CheckXmlName(name);
    return XmlElement(data_, data_->spare.append_child(name.toUtf8().constData()));
}

XmlElement XmlDocument::DocumentElement() const {
    for (pugi::xml_node n = data_->doc.first_child(); n; n = n.next_sibling()) {
        if (n.type() == pugi::node_element && n != data_->spare) return XmlElement(data_, n);
    }
    return {};
}

void XmlDocument::SetDocumentElement(const XmlElement& element) {
    const pugi::xml_node node = element.node();
    if (element.doc_ != data_)
        RaiseError(kSource, xecForeignNode, QStringLiteral("element of another document"), 4);
    // Looked up before the move, while the old root is still the only candidate. Setting the
    // present root again must stop here, or the removal below would delete the very element just
    // set.
    XmlElement old = DocumentElement();
    if (old && old.node_ == node) return;
    // Moving before removing keeps the old root when the move fails, and rescues an element that
    // lies inside the old root from being destroyed with it.
    if (!data_->doc.append_move(node)) {
        RaiseError(kSource, xecForeignNode, QStringLiteral("element cannot become the root"), 4);
    }
    if (old) data_->doc.remove_child(old.node_);
}

void XmlDocument::LoadXml(const QByteArray& xml) {
    // Everything happens on a separate object, so a load that raises leaves the present content as
    // it was.
    auto fresh = std::make_shared<XmlDocumentData>();
    pugi::xml_encoding encoding = pugi::encoding_auto;
    const QByteArray text = AsUtf8(xml, encoding);
    // load_buffer copies the text and clears the tree first, which also destroys the spare node
    // made by the constructor. The default flags keep no comments, processing instructions or
    // declaration, so these do not come back on a save.
    const pugi::xml_parse_result result = fresh->doc.load_buffer(
        text.constData(), static_cast<size_t>(text.size()), pugi::parse_default, encoding);
    // Taken from the text given to the parser, not from `xml`: a Latin-1 letter of one byte
    // becomes two in UTF-8 and would shift the columns.
    fresh->lineStarts = LineStarts(text);
    if (!result) {
        const int line = fresh->lineOf(result.offset);
        // Columns count bytes from 1: offset 7 in a line starting at offset 5 is column 3.
        const qsizetype column = result.offset - (line > 0 ? fresh->lineStarts[line - 1] : 0) + 1;
        RaiseError(kSource, xecLoadFailed,
                   QStringLiteral("line %1, column %2: %3")
                       .arg(line)
                       .arg(column)
                       .arg(QString::fromUtf8(result.description())),
                   4);
    }
    // The parser does not insist on a single top-level element, so they are counted here, while
    // the tree holds no spare node that would count as well.
    int roots = 0;
    for (pugi::xml_node n = fresh->doc.first_child(); n; n = n.next_sibling()) {
        if (n.type() == pugi::node_element) ++roots;
    }
    if (roots != 1) {
        RaiseError(kSource, xecLoadFailed, QStringLiteral("a document needs exactly one root element"), 4);
    }
    // The root is level 1, so a document exactly kMaxDepth levels deep still passes.
    if (Depth(fresh->doc) > kMaxDepth) {
        // clang-format off
        RaiseError(kSource, xecLoadFailed, Text("W2820::the elements nest deeper than %%1 levels, more than any test document does", {QString::number(kMaxDepth)}), 4);
        // clang-format on
    }
    if (HasDuplicateAttributes(fresh->doc)) {
        RaiseError(kSource, xecLoadFailed, QStringLiteral("duplicate attribute"), 4);
    }
    // Replaces the handle that parsing left stale; CreateElement and ImportNode append to it.
    fresh->spare = fresh->doc.append_child(kSpareName);
    // Elements taken before keep the old content alive on their own.
    data_ = std::move(fresh);
}

void XmlDocument::Load(const QString& path) {
    // Not blocking on open: a pipe is found to be one, never waited on.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        RaiseError(kSource, xecLoadFailed,
                   QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))), 4);
    struct stat info {};
    // Asked of the open descriptor, not of the path, so the file checked is the one that is read.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        // clang-format off
        RaiseError(kSource, xecLoadFailed, Text("W2821::%%1: not a regular file (a folder, a device or a pipe); only a document file is read", {path}), 4);
        // clang-format on
    }
    QFile file;
    // Once this succeeds the QFile owns the descriptor and closes it, also when LoadXml raises;
    // until then each failure path closes it by hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        RaiseError(kSource, xecLoadFailed, QStringLiteral("%1: %2").arg(path, file.errorString()), 4);
    }
    LoadXml(file.readAll());
}

XmlElement XmlDocument::ImportNode(const XmlElement& element) {
    const pugi::xml_node source = element.node();
    // A deep copy: the source stays in its own document, and the copy is not saved until it is
    // moved out of the spare node.
    return XmlElement(data_, data_->spare.append_copy(source));
}

QByteArray XmlDocument::ToXml() const {
    ByteArrayWriter writer;
    writer.out = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    for (pugi::xml_node n = data_->doc.first_child(); n; n = n.next_sibling()) {
        // The declaration is already written above, so one in the tree would make a second. Output
        // is UTF-8 whatever encoding the document was loaded from.
        if (n == data_->spare || n.type() == pugi::node_declaration) continue;
        n.print(writer, "\t", pugi::format_default, pugi::encoding_utf8);
    }
    return writer.out;
}

void XmlDocument::Save(const QString& path) const {
    // The whole text is built in memory before the write begins.
    const QByteArray bytes = ToXml();
    QString error;
    if (!WriteWhole(path, bytes, &error)) RaiseError(kSource, xecSaveFailed, error, 4);
}

}  // namespace tavra
