/*
 * Drives VxXMLDocument through text in memory and files on disk, and pins the numeric result
 * codes, the printed text and what the document holds afterwards. Content is read back through
 * Printed, which also checks the NUL that Print appends, and through the element handles that
 * RootElement and FirstNode return. Tests that need files use the XmlFiles fixture, whose Path
 * turns a wide path into the ANSI string the document methods take. A code of 0 is success; a
 * failed parse or load leaves the document cleared, while a failed save keeps it.
 */
#include "tolvar/documents/xml_document.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace {

using tolvar_test::ReadFileBytes;
using tolvar_test::TempDir;
using tolvar_test::WriteFileBytes;

// "Grüße, 東京 🙂" in UTF-8.
const std::string kUtf8 = "Gr\xc3\xbc\xc3\x9f" "e, \xe6\x9d\xb1\xe4\xba\xac \xf0\x9f\x99\x82";
// The printer ends a lone declaration without a line break.
const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// With a length of -1 the conversion runs through the terminating NUL, so the size from the first
// call counts it and the resize drops it again: "a.xml" gives 6 and ends as 5 bytes. If sizing
// fails with 0, one byte is still allocated, because size() - 1 on an empty string would wrap
// around to a huge length.
std::string Ansi(const std::wstring& wide) {
    int size = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size > 0 ? size : 1), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, &out[0], size, nullptr, nullptr);
    out.resize(out.size() - 1);
    return out;
}

// The printed text without the NUL that Print appends (checked separately).
std::string Printed(VxXMLDocument& doc) {
    // The starting text shows whether Print wrote at all: left alone it does not end in a NUL, so
    // the caller gets the marked string and its comparison fails. An empty result therefore means
    // that Print wrote a lone NUL.
    std::string out = "untouched";
    doc.Print(out);
    if (out.empty() || out.back() != '\0') return "<no trailing NUL>" + out;
    out.pop_back();
    return out;
}

// GoogleTest builds a new fixture object for each test, so every test works with its own dir_.
class XmlFiles : public ::testing::Test {
protected:
    std::string Path(const std::wstring& name) const { return Ansi(dir_.File(name)); }
    TempDir dir_;
};

// The wrapper starts without a document, and the calls up to the second IsDocumentNull must not
// create one. The parse of <a> comes after them since it ends that state.
TEST(XmlDocument, EmptyWrapperAndEmptyArgumentsChangeNothing) {
    tolvar_test::LogCapture log;
    VxXMLDocument doc;
    EXPECT_TRUE(doc.IsDocumentNull());
    EXPECT_EQ(doc.Parse(""), 16);
    EXPECT_EQ(doc.LoadFile(""), 16);
    EXPECT_EQ(doc.SaveFile("C:\\never-written.xml"), 16);
    EXPECT_EQ(doc.SaveFile(""), 16);
    // An empty path is not the same as no argument: InsertDeclaration() adds a declaration even to
    // a fresh wrapper, while this call fails and adds nothing.
    EXPECT_EQ(doc.InsertDeclaration(""), 14);
    EXPECT_EQ(doc.CreateNewXmlFile("C:\\never-written.xml", ""), 14);
    EXPECT_TRUE(doc.RootElement().IsElementNull());
    EXPECT_TRUE(doc.FirstNode("").IsElementNull());
    EXPECT_EQ(doc.NewText("text"), nullptr);
    doc.InsertEndChild(nullptr);
    std::string out = "untouched";
    doc.Print(out);
    EXPECT_EQ(out, "untouched");
    EXPECT_TRUE(doc.IsDocumentNull());
    EXPECT_EQ(GetFileAttributesW(L"C:\\never-written.xml"), INVALID_FILE_ATTRIBUTES);

    // Bad input on a live document is no reason to log either.
    EXPECT_NE(doc.Parse("<a>"), 0);
    EXPECT_NE(doc.LoadFile("C:\\no\\such\\file.xml"), 0);
    EXPECT_TRUE(log.Lines().empty());
}

TEST(XmlDocument, ParsesCommentsTextAndNestedElements) {
    VxXMLDocument doc;
    ASSERT_EQ(doc.Parse("<!--head--><root a=\"1\"><!--c--><x>t</x><y><z>deep</z></y></root>"), 0);
    EXPECT_FALSE(doc.IsDocumentNull());
    VxXmlElement root = doc.RootElement();
    EXPECT_EQ(root.Name(), "root");
    EXPECT_EQ(doc.FirstNode("root").Name(), "root");
    EXPECT_TRUE(doc.FirstNode("x").IsElementNull());  // only top-level elements count
    EXPECT_EQ(root.FirstNode("y").FirstNode("z").Value(), "deep");
    EXPECT_EQ(Printed(doc),
              "<!--head-->\n"
              "<root a=\"1\">\n"
              "    <!--c-->\n"
              "    <x>t</x>\n"
              "    <y>\n"
              "        <z>deep</z>\n"
              "    </y>\n"
              "</root>\n");
}

TEST(XmlDocument, PrintEndsWithExactlyOneNul) {
    VxXMLDocument doc;
    ASSERT_EQ(doc.Parse("<a/>"), 0);
    std::string out;
    doc.Print(out);
    // The explicit length of 6 counts the four characters of <a/>, the line break and the NUL.
    // Without it the literal would end at the NUL and the expected string would lack that last
    // byte.
    EXPECT_EQ(out, std::string("<a/>\n\0", 6));

    VxXMLDocument fresh;
    fresh.InsertDeclaration();
    out.clear();
    fresh.Print(out);
    EXPECT_EQ(out, kDeclaration + '\0');
}

TEST(XmlDocument, ParseReplacesContentAndStopsAtNul) {
    VxXMLDocument doc;
    ASSERT_EQ(doc.Parse("<first/>"), 0);
    // 18 is 9 bytes for <second/>, 1 for the NUL and 8 for <third/>, so the third element really
    // reaches Parse and is left out there.
    ASSERT_EQ(doc.Parse(std::string("<second/>\0<third/>", 18)), 0);
    EXPECT_EQ(doc.RootElement().Name(), "second");
    EXPECT_TRUE(doc.RootElement().NextSiblingElement("").IsElementNull());
    // Nothing before the NUL: the parser's "empty document".
    EXPECT_EQ(doc.Parse(std::string("\0<a/>", 5)), 13);
    EXPECT_TRUE(doc.RootElement().IsElementNull());
}

TEST(XmlDocument, MalformedTextGivesTheParsersCodeAndClearsTheDocument) {
    struct Case {
        const char* text;
        int code;
    } cases[] = {
        {"<a>", 14},                 // unclosed start tag
        {"<a><b></a>", 14},          // mismatched end tag
        {"<a x=1/>", 7},             // unquoted attribute
        {"<a><!-- open </a>", 10},   // unterminated comment
        {"   \n\t", 13},             // nothing but white space
    };
    for (const Case& c : cases) {
        VxXMLDocument doc;
        ASSERT_EQ(doc.Parse("<old/>"), 0);
        EXPECT_EQ(doc.Parse(c.text), c.code) << c.text;
        EXPECT_TRUE(doc.RootElement().IsElementNull()) << c.text;
        // Cleared is not the same as null: Print still writes its NUL here, whereas a wrapper
        // without a document leaves the output alone.
        EXPECT_EQ(Printed(doc), "") << c.text;
    }
}

TEST_F(XmlFiles, SavedFileLoadsBackWithUtf8TextByteForByte) {
    VxXMLDocument doc;
    doc.InsertDeclaration();
    VxXmlElement root = doc.NewElement("config");
    doc.InsertEndChild(&root);
    root.AppendAttribute("name", kUtf8);
    root.AppendNode(doc, "item", kUtf8 + " <&>\"'");
    root.AppendNode(doc, "empty", "");

    const std::string path = Path(L"round.xml");
    ASSERT_EQ(doc.SaveFile(path), 0);
    const std::string bytes = ReadFileBytes(dir_.File(L"round.xml"));
    EXPECT_NE(bytes.find(kUtf8), std::string::npos) << "UTF-8 must be written as it is, not escaped";

    VxXMLDocument loaded;
    ASSERT_EQ(loaded.LoadFile(path), 0);
    VxXmlElement config = loaded.RootElement();
    EXPECT_EQ(config.Name(), "config");
    EXPECT_EQ(config.Attribute("name"), kUtf8);
    EXPECT_EQ(config.FirstNode("item").GetText(), kUtf8 + " <&>\"'");
    // ValueSize counts bytes after unescaping: the suffix is a space and five special characters,
    // 6 in all, however long their escapes are in the file.
    EXPECT_EQ(config.FirstNode("item").ValueSize(), kUtf8.size() + 6);
    EXPECT_FALSE(config.FirstNode("empty").IsElementNull());
    EXPECT_EQ(Printed(loaded), Printed(doc));
}

TEST_F(XmlFiles, PathsAreInTheAnsiCodePage) {
    const std::wstring name = L"caf\u00e9.xml";
    const std::string ansi = Ansi(name);
    wchar_t back[64] = {};
    MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, back, 64);
    // The conversion may replace a character the code page lacks, so only a name that survives the
    // way there and back can be tested.
    if (name != back) GTEST_SKIP() << "the ANSI code page " << GetACP() << " has no \u00e9";

    VxXMLDocument doc;
    ASSERT_EQ(doc.Parse("<a/>"), 0);
    ASSERT_EQ(doc.SaveFile(Path(name)), 0);
    // Looking the file up by its wide name shows that the path was read in the ANSI code page;
    // read in a different one, it would have been created under another name.
    EXPECT_NE(GetFileAttributesW(dir_.File(name).c_str()), INVALID_FILE_ATTRIBUTES);
    VxXMLDocument loaded;
    EXPECT_EQ(loaded.LoadFile(Path(name)), 0);
    EXPECT_EQ(loaded.RootElement().Name(), "a");
}

TEST_F(XmlFiles, LoadFailuresGiveTheParsersCode) {
    ASSERT_TRUE(WriteFileBytes(dir_.File(L"empty.xml"), ""));
    ASSERT_TRUE(WriteFileBytes(dir_.File(L"unclosed.xml"), "<root><child></root>"));
    ASSERT_TRUE(WriteFileBytes(dir_.File(L"open.xml"), "<root>"));
    struct Case {
        const wchar_t* name;
        int code;
    } cases[] = {
        {L"missing.xml", 3},
        {L"empty.xml", 13},
        {L"unclosed.xml", 14},
        {L"open.xml", 14},
    };
    // As with Parse, <old/> is there first to show that a failing load, even of a missing file,
    // empties the document.
    for (const Case& c : cases) {
        VxXMLDocument doc;
        ASSERT_EQ(doc.Parse("<old/>"), 0);
        EXPECT_EQ(doc.LoadFile(Path(c.name)), c.code) << tolvar_test::Narrow(c.name);
        EXPECT_TRUE(doc.RootElement().IsElementNull()) << tolvar_test::Narrow(c.name);
    }
}

TEST_F(XmlFiles, SaveFailureIsReportedAs20) {
    VxXMLDocument doc;
    ASSERT_EQ(doc.Parse("<a/>"), 0);
    EXPECT_EQ(doc.SaveFile(Path(L"no-such-folder\\a.xml")), 20);
    EXPECT_EQ(doc.SaveFile(Ansi(dir_.path())), 20);  // a folder is no file
    EXPECT_EQ(doc.RootElement().Name(), "a");       // the document is kept
}

TEST_F(XmlFiles, DeclarationGoesOnlyIntoAnExistingEmptyFile) {
    ASSERT_TRUE(WriteFileBytes(dir_.File(L"empty.xml"), ""));
    ASSERT_TRUE(WriteFileBytes(dir_.File(L"full.xml"), "<root/>"));

    VxXMLDocument doc;
    EXPECT_EQ(doc.InsertDeclaration(Path(L"empty.xml")), 0);
    EXPECT_EQ(Printed(doc), kDeclaration);
    EXPECT_EQ(ReadFileBytes(dir_.File(L"empty.xml")), "");  // the file is not written

    VxXMLDocument full;
    // The file is loaded before the check: the call returns 14, yet its <root/> is now in the
    // document, without a declaration.
    EXPECT_EQ(full.InsertDeclaration(Path(L"full.xml")), 14);
    EXPECT_EQ(Printed(full), "<root/>\n");
    VxXMLDocument missing;
    EXPECT_EQ(missing.InsertDeclaration(Path(L"missing.xml")), 14);
    EXPECT_EQ(Printed(missing), "");
}

TEST(XmlDocument, DeclarationGoesFirst) {
    VxXMLDocument doc;
    ASSERT_EQ(doc.Parse("<root/>"), 0);
    doc.InsertDeclaration();
    EXPECT_EQ(Printed(doc), kDeclaration + "\n<root/>\n");
    EXPECT_EQ(doc.RootElement().Name(), "root");
}

TEST_F(XmlFiles, CreateNewXmlFile) {
    const std::string content = "<?xml version=\"1.0\"?><cfg><v>1</v></cfg>";
    VxXMLDocument doc;
    ASSERT_EQ(doc.CreateNewXmlFile(Path(L"new.xml"), content), 0);
    VxXMLDocument loaded;
    ASSERT_EQ(loaded.LoadFile(Path(L"new.xml")), 0);
    EXPECT_EQ(loaded.RootElement().FirstNode("v").Value(), "1");
    EXPECT_EQ(Printed(loaded), Printed(doc));

    VxXMLDocument bad;
    // Content that does not parse is not written, so no file appears; 14 is the parser's code for
    // the unclosed <cfg>.
    EXPECT_EQ(bad.CreateNewXmlFile(Path(L"bad.xml"), "<cfg><v>1</v>"), 14);
    EXPECT_EQ(GetFileAttributesW(dir_.File(L"bad.xml").c_str()), INVALID_FILE_ATTRIBUTES);

    // The content is still taken in when there is nowhere to save it.
    VxXMLDocument nowhere;
    EXPECT_EQ(nowhere.CreateNewXmlFile("", content), 16);
    EXPECT_EQ(nowhere.RootElement().Name(), "cfg");

    // The content is good, so 20 comes from the save step alone.
    VxXMLDocument unwritable;
    EXPECT_EQ(unwritable.CreateNewXmlFile(Path(L"no-such-folder\\x.xml"), content), 20);

    // An existing file is replaced.
    ASSERT_EQ(doc.CreateNewXmlFile(Path(L"new.xml"), "<other/>"), 0);
    ASSERT_EQ(loaded.LoadFile(Path(L"new.xml")), 0);
    EXPECT_EQ(loaded.RootElement().Name(), "other");
}

TEST(XmlDocument, TopLevelElementsAreAppendedInOrder) {
    VxXMLDocument doc;
    VxXmlElement first = doc.NewElement("first");
    // Making an element creates the underlying document on demand, even before anything is linked.
    EXPECT_FALSE(doc.IsDocumentNull());
    EXPECT_TRUE(doc.NewElement("").IsElementNull());
    EXPECT_TRUE(doc.RootElement().IsElementNull());  // not linked yet
    doc.InsertEndChild(&first);
    VxXmlElement second = doc.NewElement("second");
    doc.InsertEndChild(&second);
    doc.InsertDeclaration();
    const std::string printed = Printed(doc);
    // A result of 0 means the text starts with the declaration, although it was inserted after
    // both elements.
    EXPECT_EQ(printed.find(kDeclaration + "\n<first/>\n"), 0u) << printed;
    EXPECT_NE(printed.find("<second/>"), std::string::npos) << printed;
    EXPECT_EQ(doc.RootElement().Name(), "first");
    EXPECT_EQ(doc.RootElement().NextSiblingElement("").Name(), "second");
    EXPECT_TRUE(doc.FirstNode("second").NextSiblingElement("").IsElementNull());

    // Elements of another document are refused, and so are null handles.
    VxXMLDocument other;
    VxXmlElement foreign = other.NewElement("foreign");
    doc.InsertEndChild(&foreign);
    VxXmlElement null;
    doc.InsertEndChild(&null);
    EXPECT_EQ(Printed(doc), printed);
    EXPECT_EQ(other.RootElement().IsElementNull(), true);

    // NewText needs a live document and a non-empty text; on a wrapper without a document even
    // "text" gives null.
    EXPECT_NE(doc.NewText("t"), nullptr);
    EXPECT_EQ(doc.NewText(""), nullptr);
}

}  // namespace
