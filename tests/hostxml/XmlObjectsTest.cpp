/*
 * Builds, saves, loads and misuses small XML trees through XmlDocument and XmlElement, and pins
 * down what they accept and how they refuse. Elements are made by a document and become part of
 * what is saved only once they hang below its root. Failures arrive as HostError exceptions:
 * HostErrorCode turns one into a number to compare, and Refusal takes its detail text where the
 * reason matters as well. The refusal cases cover broken markup, excessive nesting, and paths that
 * are missing or are not regular files.
 */
#include "HostErrorCode.h"
#include "tavra/HostError.h"
#include "tavra/XmlDocument.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

using tavra::HostError;
using tavra::XmlDocument;
using tavra::XmlElement;

namespace {

// Keeps the order of the list, so one comparison checks the names, their order and their number.
QStringList Names(const QList<XmlElement>& elements) {
    QStringList out;
    for (const auto& e : elements)
        out << e.Name();
    return out;
}

TEST(XmlObjects, BuiltTreeSurvivesSaveAndLoadThroughAFile) {
    QTemporaryDir dir;
    XmlDocument doc;
    XmlElement root = doc.CreateElement(QStringLiteral("ResultItem"));
    doc.SetDocumentElement(root);
    root.SetAttribute(QStringLiteral("MTI"), QStringLiteral("1"));
    XmlElement wave = doc.CreateElement(QStringLiteral("Scale"));
    // Renamed before it is appended; the loaded tree below must show only the new name.
    wave.Rename(QStringLiteral("WaveformData"));
    XmlElement flags = doc.CreateElement(QStringLiteral("IncludeInReport"));
    flags.SetAttribute(QStringLiteral("Flow"), QStringLiteral("True"));
    flags.SetAttribute(QStringLiteral("Flow"), QStringLiteral("False"));  // replaces, never duplicates
    wave.AppendChild(flags);
    // The text mixes markup characters, quotes and a letter outside ASCII. It has to be escaped
    // and encoded on saving and come back unchanged.
    wave.AddChildElement(QStringLiteral("Values"), QStringLiteral("1.5,2,<&> \"ü\""));
    wave.AddChildElement(QStringLiteral("Empty"));
    root.AppendChild(wave);
    // Made by the document but never placed in its tree, so the saved file must not contain it.
    doc.CreateElement(QStringLiteral("NeverAppended"));

    const QString path = dir.filePath(QStringLiteral("doc.xml"));
    doc.Save(path);
    XmlDocument back;
    back.Load(path);

    XmlElement r = back.DocumentElement();
    EXPECT_EQ(r.Name(), QStringLiteral("ResultItem"));
    EXPECT_EQ(r.GetAttribute(QStringLiteral("MTI")), QStringLiteral("1"));
    EXPECT_FALSE(r.HasAttribute(QStringLiteral("Missing")));
    // A missing attribute reads as an empty string, the same as one stored empty. Only
    // HasAttribute tells the two apart.
    EXPECT_EQ(r.GetAttribute(QStringLiteral("Missing")), QString());
    EXPECT_EQ(Names(r.ChildElements()), QStringList{QStringLiteral("WaveformData")});
    XmlElement w = r.FindChildElement(QStringLiteral("WaveformData"));
    ASSERT_FALSE(w.isNull());
    EXPECT_EQ(Names(w.ChildElements()), (QStringList{QStringLiteral("IncludeInReport"),
                                                     QStringLiteral("Values"), QStringLiteral("Empty")}));
    EXPECT_EQ(w.FindChildElement(QStringLiteral("IncludeInReport")).GetAttribute(QStringLiteral("Flow")),
              QStringLiteral("False"));
    EXPECT_EQ(w.FindChildElement(QStringLiteral("Values")).Text(), QStringLiteral("1.5,2,<&> \"ü\""));
    EXPECT_TRUE(w.HasChildElements());
    EXPECT_FALSE(w.FindChildElement(QStringLiteral("Empty")).HasChildElements());
    EXPECT_TRUE(w.FindChildElement(QStringLiteral("Nope")).isNull());
    EXPECT_FALSE(back.ToXml().contains("NeverAppended"));
}

TEST(XmlObjects, TextSitsBesideChildElementsAndCanBeReplaced) {
    XmlDocument doc;
    doc.LoadXml("<a>one<b/>two</a>");
    XmlElement a = doc.DocumentElement();
    // Text joins the pieces on both sides of the child element: "one" and "two" give "onetwo".
    EXPECT_EQ(a.Text(), QStringLiteral("onetwo"));
    // Replaces both pieces of text at once, while the child element b stays where it is.
    a.SetText(QStringLiteral("new"));
    EXPECT_EQ(a.Text(), QStringLiteral("new"));
    EXPECT_EQ(Names(a.ChildElements()), QStringList{QStringLiteral("b")});
}

TEST(XmlObjects, MalformedOrAmbiguousDocumentsAreRefused) {
    const char* bad[] = {
        "<a><b></a>",                   // not well-formed
        "<a/><b/>",                     // two roots
        "",                             // no root
        "<a x=\"1\" x=\"2\"/>",         // duplicate attribute
        "<a><b y=\"1\" y=\"1\"/></a>",  // duplicate attribute further down
    };
    for (const char* xml : bad) {
        // A new document for each case, so no refused load can influence the next.
        XmlDocument doc;
        EXPECT_EQ(HostErrorCode([&] { doc.LoadXml(xml); }), tavra::xecLoadFailed) << xml;
    }
}

TEST(XmlObjects, EntitiesOfADoctypeAreNotExpanded) {
    XmlDocument doc;
    doc.LoadXml("<!DOCTYPE r [<!ENTITY e \"boom\"><!ENTITY f SYSTEM \"file:///etc/passwd\">]><r>&e;&f;</r>");
    // "boom" would show that the internal entity was replaced by its value, "root:" that the
    // external one pulled in a local file.
    EXPECT_FALSE(doc.DocumentElement().Text().contains(QStringLiteral("boom")));
    EXPECT_FALSE(doc.DocumentElement().Text().contains(QStringLiteral("root:")));
}

TEST(XmlObjects, MisuseRaisesHostErrorsInsteadOfCorruptingTheTree) {
    XmlDocument doc;
    XmlDocument other;
    XmlElement a = doc.CreateElement(QStringLiteral("a"));
    XmlElement b = a.AddChildElement(QStringLiteral("b"));
    XmlElement foreign = other.CreateElement(QStringLiteral("f"));
    // Since b already lies inside a, this would close a loop in the tree. It is refused with the
    // same code as an element of another document.
    EXPECT_EQ(HostErrorCode([&] { b.AppendChild(a); }), tavra::xecForeignNode);
    EXPECT_EQ(HostErrorCode([&] { a.AppendChild(foreign); }), tavra::xecForeignNode);
    // A default-made XmlElement stands for no node, which is also what a failed FindChildElement
    // reports through isNull. Using it raises an error.
    EXPECT_EQ(HostErrorCode([&] { (void)XmlElement().Name(); }), tavra::xecNullElement);
    // In turn: empty, a leading digit, a space, a leading hyphen, and a markup character.
    for (const char* name : {"", "1a", "a b", "-x", "a<"}) {
        EXPECT_EQ(HostErrorCode([&] { doc.CreateElement(QString::fromLatin1(name)); }), tavra::xecInvalidName)
            << name;
    }
    EXPECT_EQ(HostErrorCode([&] { a.SetAttribute(QStringLiteral("a b"), QStringLiteral("x")); }),
              tavra::xecInvalidName);
    // After all the refused calls, a still holds b and nothing else.
    EXPECT_EQ(Names(a.ChildElements()), QStringList{QStringLiteral("b")});
}

TEST(XmlObjects, LoadingAMissingFileRaises) {
    XmlDocument doc;
    EXPECT_EQ(HostErrorCode([&] { doc.Load(QStringLiteral("/nonexistent/doc.xml")); }), tavra::xecLoadFailed);
}

// The reason a load was refused.
QString Refusal(const std::function<void()>& load) {
    // Only HostError is caught; another kind of exception passes through and fails the test.
    try {
        load();
    } catch (const HostError& e) {
        return e.detail();
    }
    // A load that went through gives an empty reason, so the callers' check for a phrase fails.
    return {};
}

// Documents nest a handful of levels. One nested far deeper is refused when it is read, before it
// can cost memory out of all proportion when written again; the depth the limit allows still loads.
TEST(XmlObjects, NestingBeyondTheLimitIsRefusedWithTheReason) {
    // For example, nested(2) gives "<e><e></e></e>"; the root counts as the first level.
    const auto nested = [](int levels) {
        QByteArray xml;
        for (int i = 0; i < levels; ++i)
            xml += "<e>";
        for (int i = 0; i < levels; ++i)
            xml += "</e>";
        return xml;
    };
    XmlDocument doc;
    EXPECT_EQ(HostErrorCode([&] { doc.LoadXml(nested(XmlDocument::kMaxDepth)); }), 0u);
    // One level past the limit fixes the exact boundary; 20000 shows that far deeper input ends in
    // the same orderly refusal.
    for (int levels : {XmlDocument::kMaxDepth + 1, 20000}) {
        const QString why = Refusal([&] { doc.LoadXml(nested(levels)); });
        EXPECT_TRUE(why.contains(QStringLiteral("nest deeper than 64 levels")))
            << levels << why.toStdString();
    }
}

// A device, a pipe or a folder is never read as a document: a pipe would hold the program up, a
// device such as /dev/zero would fill its memory.
TEST(XmlObjects, OnlyARegularFileIsLoaded) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("pipe.xml"));
    // Nothing ever writes to this pipe, so an ordinary open for reading would wait without end.
    // The kind of file has to be checked without such an open.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString& path : {QStringLiteral("/dev/zero"), fifo, dir.path()}) {
        XmlDocument doc;
        const QString why = Refusal([&] { doc.Load(path); });
        EXPECT_TRUE(why.contains(QStringLiteral("not a regular file")))
            << path.toStdString() << ": " << why.toStdString();
    }
}

}  // namespace
