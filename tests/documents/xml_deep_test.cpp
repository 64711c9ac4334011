// Trees far deeper than any parsed file (the parser stops at 100 levels), built through the
// handles: freeing them must not recurse once per level.
#include "tolvar/documents/xml_document.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace {

// Deep enough that freeing level by level on the stack overflows it many times over.
constexpr int kLevels = 100000;

// Appends a chain of `levels` elements below `top`; returns the innermost one.
VxXmlElement Chain(VxXMLDocument& doc, VxXmlElement top, int levels) {
    VxXmlElement at = top;
    for (int i = 0; i < levels; ++i) {
        at.AppendNode(doc, "e", "");
        at = at.LastNode("e");
    }
    return at;
}

// The same built from the inside out, its outermost element linked nowhere.
VxXmlElement UnlinkedChain(VxXMLDocument& doc, int levels) {
    VxXmlElement outer = doc.NewElement("e");
    for (int i = 1; i < levels; ++i) {
        VxXmlElement next = doc.NewElement("e");
        next.AppendNode(&outer);
        outer = next;
    }
    return outer;
}

TEST(XmlDeepTrees, AreFreedWhateverReleasesThem) {
    tolvar_test::TempDir dir;
    const std::string missing = tolvar_test::Narrow(dir.File(L"missing.xml"));
    struct Case {
        const char* how;
        std::function<void(VxXMLDocument&)> release;  // after the deep tree is built below <r>
    };
    const Case cases[] = {
        {"the document's destructor", [](VxXMLDocument&) {}},
        {"Parse", [](VxXMLDocument& doc) { EXPECT_EQ(doc.Parse("<n/>"), 0); }},
        {"a failing LoadFile", [&](VxXMLDocument& doc) { EXPECT_EQ(doc.LoadFile(missing), 3); }},
        {"CreateNewXmlFile", [](VxXMLDocument& doc) { EXPECT_EQ(doc.CreateNewXmlFile("", "<n/>"), 16); }},
        {"RemoveNode",
         [](VxXMLDocument& doc) {
             VxXmlElement r = doc.RootElement();
             VxXmlElement deep = r.FirstNode("e");
             r.RemoveNode(deep);
             EXPECT_TRUE(deep.IsElementNull());
             EXPECT_EQ(r.FirstNode("").Name(), "keep");
         }},
        {"RemoveAllChildNode",
         [](VxXMLDocument& doc) {
             doc.RootElement().RemoveAllChildNode();
             EXPECT_TRUE(doc.RootElement().FirstNode("").IsElementNull());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        VxXMLDocument doc;
        ASSERT_EQ(doc.Parse("<r><keep/></r>"), 0);
        EXPECT_EQ(Chain(doc, doc.RootElement(), kLevels).Name(), "e");
        c.release(doc);
    }
}

TEST(XmlDeepTrees, ATreeLinkedNowhereIsFreedWithTheDocument) {
    for (bool reparse : {false, true}) {
        VxXMLDocument doc;
        ASSERT_EQ(doc.Parse("<r/>"), 0);
        VxXmlElement outer = UnlinkedChain(doc, kLevels);
        EXPECT_EQ(outer.FirstNode("e").FirstNode("e").FirstNode("").Name(), "e");
        Chain(doc, outer, 10);  // more levels below an element that is linked nowhere
        if (reparse) {
            EXPECT_EQ(doc.Parse("<n/>"), 0);
        }
    }
}

TEST(XmlDeepTrees, RemoveNodeKeepsTheRestOfTheTreeInOrder) {
    VxXMLDocument doc;
    ASSERT_EQ(doc.Parse("<r><a><x/><y/></a><b/><c/></r>"), 0);
    VxXmlElement r = doc.RootElement();
    VxXmlElement b = r.FirstNode("b");
    Chain(doc, b, 1000);
    r.RemoveNode(b);
    std::string out;
    doc.Print(out);
    EXPECT_EQ(out, std::string("<r>\n    <a>\n        <x/>\n        <y/>\n    </a>\n    <c/>\n</r>\n") + '\0');
}

// The printer recurses once per level: a tree it could not walk is refused, not written.
TEST(XmlDeepTrees, PrintAndSaveFileRefuseTreesDeeperThanTheirLimit) {
    tolvar_test::TempDir dir;
    const std::wstring path = dir.File(L"deep.xml");
    VxXMLDocument doc;
    ASSERT_EQ(doc.Parse("<r/>"), 0);
    VxXmlElement innermost = Chain(doc, doc.RootElement(), kLevels);

    tolvar_test::LogCapture log;
    std::string out = "untouched";
    doc.Print(out);
    EXPECT_EQ(out, "untouched");
    EXPECT_EQ(doc.SaveFile(tolvar_test::Narrow(path)), 20);
    EXPECT_FALSE(tolvar_test::PathExists(path));
    EXPECT_EQ(log.Lines(), (std::vector<std::wstring>{
                               L"document deeper than 10000 levels(VxXMLDocument::Print)",
                               L"document deeper than 10000 levels(VxXMLDocument::SaveFile)"}));

    // Cut back to 1000 levels below <r>, it prints and saves again.
    VxXmlElement keep = doc.RootElement();
    for (int i = 0; i < 1000; ++i) keep = keep.FirstNode("e");
    VxXmlElement cut = keep.FirstNode("e");
    keep.RemoveNode(cut);
    doc.Print(out);
    size_t closed = 0;
    for (size_t at = out.find("</e>"); at != std::string::npos; at = out.find("</e>", at + 1)) ++closed;
    EXPECT_EQ(closed, 999u);
    EXPECT_EQ(out.substr(out.size() - 6), std::string("</r>\n") + '\0');
    EXPECT_EQ(doc.SaveFile(tolvar_test::Narrow(path)), 0);
    (void)innermost;
}

}  // namespace
