// The private insert operations of the element handle, reached through their seam.
#include <gtest/gtest.h>

#include <tinyxml2.h>

#include <cstdio>
#include <functional>
#include <string>

#include "core/failing_allocation.h"
#include "documents/xml_internal.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "tolvar/documents/xml_document.h"

namespace {

namespace xd = VxTolvar::xml_detail;

// Prints the whole tree in compact mode, without indents or line breaks, so a test can compare it
// with one string literal. With a null file the printer keeps the text in its own buffer, and the
// return copies it out before the printer goes.
std::string Compact(tinyxml2::XMLDocument& doc) {
    tinyxml2::XMLPrinter printer(nullptr, true);
    doc.Print(&printer);
    return printer.CStr();
}

// Each test starts from a new tree with two empty children under r_. The document owns both r_ and
// child_, so no test deletes them. child_ starts out unlinked and shows up in Compact only once an
// insert has succeeded.
class XmlSeam : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here makes gtest skip the test body, so the null r_ and child_ are not
        // used there.
        ASSERT_EQ(doc_.Parse("<r><a/><b/></r>"), tinyxml2::XML_SUCCESS);
        r_ = doc_.RootElement();
        child_ = doc_.NewElement("n");
    }
    tinyxml2::XMLDocument doc_;
    tinyxml2::XMLElement* r_ = nullptr;
    tinyxml2::XMLElement* child_ = nullptr;
};

TEST_F(XmlSeam, InsertWithTextLastOrFirst) {
    ASSERT_TRUE(child_->InsertNewChildElement("inner"));
    // The flag sets two positions at once: where the child goes in its parent and where the text
    // goes in the child. With false both go last, so n follows b and T follows the inner element
    // it already had.
    xd::InsertChildWithText(&doc_, r_, child_, "T", false);
    EXPECT_EQ(Compact(doc_), "<r><a/><b/><n><inner/>T</n></r>");

    xd::InsertChildWithText(&doc_, r_, doc_.NewElement("m"), "F", true);
    EXPECT_EQ(Compact(doc_), "<r><m>F</m><a/><b/><n><inner/>T</n></r>");

    // This child already has an element of its own, unlike m above, so the result shows that true
    // puts the text before existing content and not only the child before its siblings.
    tinyxml2::XMLElement* front = doc_.NewElement("f");
    ASSERT_TRUE(front->InsertNewChildElement("inner"));
    xd::InsertChildWithText(&doc_, r_->FirstChildElement("a"), front, "F", true);
    EXPECT_EQ(Compact(doc_), "<r><m>F</m><a><f>F<inner/></f></a><b/><n><inner/>T</n></r>");
}

TEST_F(XmlSeam, TextIsCutAtItsFirstNulAndAnEmptyCutGivesNoTextNode) {
    // The length is passed because building the string from the literal alone would already stop
    // at the NUL. All five bytes reach the call, and only "ab" ends up in the tree.
    xd::InsertChildWithText(&doc_, r_, child_, std::string("ab\0cd", 5), false);
    EXPECT_EQ(Compact(doc_), "<r><a/><b/><n>ab</n></r>");

    tinyxml2::XMLElement* other = doc_.NewElement("o");
    // The NUL comes first, so nothing is left of the text. The element is still linked, as the
    // empty o in the last comparison of this test shows.
    xd::InsertChildWithText(&doc_, r_, other, std::string("\0cd", 3), false);
    EXPECT_EQ(other->FirstChild(), nullptr);

    // No document to make the text in: linked without it.
    tinyxml2::XMLElement* nodoc = doc_.NewElement("z");
    xd::InsertChildWithText(nullptr, r_, nodoc, "text", true);
    EXPECT_EQ(Compact(doc_), "<r><z/><a/><b/><n>ab</n><o/></r>");
}

TEST_F(XmlSeam, NullsAndLoopsChangeNothing) {
    const std::string before = Compact(doc_);
    xd::InsertChildWithText(&doc_, nullptr, child_, "t", false);
    xd::InsertChildWithText(&doc_, r_, nullptr, "t", false);
    xd::InsertChildWithText(&doc_, r_, r_, "t", false);
    xd::InsertChildWithText(&doc_, r_->FirstChildElement("a"), r_, "t", true);
    xd::LinkChild(r_->FirstChildElement("b"), r_, false);
    EXPECT_EQ(Compact(doc_), before);
    EXPECT_EQ(child_->FirstChild(), nullptr);  // no text was given to a child that was refused

    EXPECT_TRUE(xd::IsSelfOrAncestor(r_, r_));
    EXPECT_TRUE(xd::IsSelfOrAncestor(r_, r_->FirstChildElement("a")));
    EXPECT_FALSE(xd::IsSelfOrAncestor(r_->FirstChildElement("a"), r_));
    EXPECT_FALSE(xd::IsSelfOrAncestor(r_->FirstChildElement("a"), r_->FirstChildElement("b")));
    EXPECT_TRUE(xd::IsSelfOrAncestor(r_->FirstChildElement("a"), r_->FirstChildElement("a")));  // a leaf, itself
    EXPECT_FALSE(xd::IsSelfOrAncestor(child_, r_));  // unlinked leaf
}

TEST_F(XmlSeam, InsertNewChildElement) {
    // The result is 1 for an element added and 0 for an empty name or a null parent. The printed
    // tree then holds a single c, so the two refused calls left nothing behind.
    EXPECT_EQ(xd::InsertNewChildElement(r_, "c"), 1);
    EXPECT_EQ(xd::InsertNewChildElement(r_, ""), 0);
    EXPECT_EQ(xd::InsertNewChildElement(nullptr, "c"), 0);
    EXPECT_EQ(Compact(doc_), "<r><a/><b/><c/></r>");
}

TEST(XmlNewText, TextNodeBelongsToTheDocument) {
    VxXMLDocument doc;
    ASSERT_EQ(doc.Parse("<r/>"), 0);
    // The new node belongs to a document but has no parent yet. Its GetDocument leads to the
    // tinyxml2 document behind the wrapper, where the test links it by hand; reading it back
    // through the wrapper's root shows that both work on the same tree.
    tinyxml2::XMLText* text = doc.NewText("hello \xc3\xa9");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->Parent(), nullptr);
    EXPECT_STREQ(text->Value(), "hello \xc3\xa9");
    tinyxml2::XMLElement* r = text->GetDocument()->RootElement();
    ASSERT_NE(r, nullptr);
    r->InsertEndChild(text);
    EXPECT_EQ(doc.RootElement().Value(), "hello \xc3\xa9");
}

TEST(XmlSave, WriteErrorsAreNotReportedAsSaved) {
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(doc.Parse("<r><a>text</a></r>"), tinyxml2::XML_SUCCESS);
    tolvar_test::TempDir dir;
    const std::wstring path = dir.File(L"out.xml");

    // Text mode turns each line feed into a carriage return and line feed, which is why the
    // expected bytes contain \r\n. The file is read only after fclose, since buffered output may
    // not have reached the disk before.
    std::FILE* file = _wfopen(path.c_str(), L"w");
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(xd::PrintToFile(&doc, file));
    EXPECT_EQ(std::fclose(file), 0);
    EXPECT_EQ(tolvar_test::ReadFileBytes(path), "<r>\r\n    <a>text</a>\r\n</r>\r\n");

    // The printer ignores write errors: a stream that takes nothing must not pass as saved.
    file = _wfopen(path.c_str(), L"rb");
    // The file exists from the first half of the test, so it can be opened for reading. Such a
    // stream accepts no writes, which gives a write error without a full disk.
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(xd::PrintToFile(&doc, file));
    std::fclose(file);
    EXPECT_FALSE(xd::PrintToFile(nullptr, nullptr));
}

// ---- allocation failures -------------------------------------------------------------------

// Texts of 2 MiB with allocations from 1 MiB failing: the parser's copies and the printer's
// buffer fail, while the log line still gets through.
constexpr size_t kBig = 2 << 20;
// This has to stay at or below kBig, or copies of the big text would succeed and the cases would
// test nothing. It also has to stay well above the size of a log line.
constexpr size_t kFailFrom = 1 << 20;

// Every case runs one operation on a freshly parsed document while large allocations fail, and
// checks the result the caller gets. The loop at the end then checks the log line and that the
// document can still be used.
TEST(XmlAllocationFailure, GivesTheFailureResultAndOneLogLine) {
    const std::string big(kBig, 'x');
    // Twice the size of what the document holds, so a size check after a failed edit tells the old
    // value (2 MiB) from the new one (4 MiB). The cases capture these strings by reference,
    // because a copy made while allocations fail would itself fail.
    const std::string bigger = big + big;
    // <big a="big" big="1">big</big>
    const std::string bigDocument =
        "<" + big + " a=\"" + big + "\" " + big + "=\"1\">" + big + "</" + big + ">";
    tolvar_test::TempDir dir;
    const std::string bigFile = tolvar_test::Narrow(dir.File(L"big.xml"));
    ASSERT_TRUE(tolvar_test::WriteFileBytes(dir.File(L"big.xml"), bigDocument));
    const std::string created = tolvar_test::Narrow(dir.File(L"created.xml"));

    struct Case {
        // Used twice: as the trace label of a failing case and as the name expected inside the
        // "out of memory(...)" log line, so it must match the library's spelling exactly.
        const char* operation;
        std::function<void(VxXMLDocument&)> run;  // on the big document; checks its result
    };
    const Case cases[] = {
        {"VxXMLDocument::Parse",
         [&](VxXMLDocument& d) {
             // A parse that fails does not bring back the tree that was there before: the document
             // is left without a root element.
             EXPECT_EQ(d.Parse(bigDocument), 15);
             EXPECT_TRUE(d.RootElement().IsElementNull());
         }},
        {"VxXMLDocument::LoadFile",
         [&](VxXMLDocument& d) {
             EXPECT_EQ(d.LoadFile(bigFile), 15);
             EXPECT_TRUE(d.RootElement().IsElementNull());
         }},
        {"VxXMLDocument::CreateNewXmlFile",
         [&](VxXMLDocument& d) {
             std::string content;
             {
                 tolvar_test::FailLargeAllocations none(0);  // the caller's copy of the argument
                 content = bigDocument;
             }
             // The content is moved in, so the test makes no second copy of about 10 MiB (five
             // times the big text) under the limit. The failure must also leave no file on disk.
             EXPECT_EQ(d.CreateNewXmlFile(created, std::move(content)), 14);
             EXPECT_FALSE(tolvar_test::PathExists(dir.File(L"created.xml")));
         }},
        {"VxXMLDocument::Print",
         [](VxXMLDocument& d) {
             std::string out = "untouched";
             // The caller's string is changed only when printing succeeds, so its old content must
             // survive.
             d.Print(out);
             EXPECT_EQ(out, "untouched");
         }},
        {"VxXmlElement::Name",
         [](VxXMLDocument& d) {
             EXPECT_EQ(d.RootElement().Name(), "");
             EXPECT_EQ(d.RootElement().NameSize(), kBig);  // measured without a copy
         }},
        {"VxXmlElement::GetText",
         [](VxXMLDocument& d) {
             EXPECT_EQ(d.RootElement().Value(), "");
             EXPECT_EQ(d.RootElement().ValueSize(), kBig);
         }},
        {"VxXmlElement::Attribute", [&](VxXMLDocument& d) { EXPECT_EQ(d.RootElement().Attribute("a"), ""); }},
        {"VxXmlAttribute::Value",
         [](VxXMLDocument& d) {
             EXPECT_EQ(d.RootElement().FirstAttribute("a").Value(), "");
             EXPECT_EQ(d.RootElement().FirstAttribute("a").ValueSize(), kBig);
         }},
        {"VxXmlAttribute::Name",
         [](VxXMLDocument& d) {
             // An empty name gives the first attribute, whatever it is called. That is a, so the
             // next one is the attribute whose name is the big text.
             VxXmlAttribute named = d.RootElement().FirstAttribute("").NextAttribute();
             EXPECT_EQ(named.Name(), "");
             EXPECT_EQ(named.NameSize(), kBig);
         }},
        // The edits go to the linked root element, where a half-made change would be found by
        // the lookups and the printing below.
        {"VxXmlElement::AppendAttribute",
         [&](VxXMLDocument& d) {
             VxXmlElement r = d.RootElement();
             // Three places to fail: the name of a new attribute, the value of a new attribute,
             // and the value of an existing one. Afterwards there must be just the two parsed
             // attributes, so the step after the second one is null.
             r.AppendAttribute(bigger, "1");
             r.AppendAttribute("n", big);
             r.AppendAttribute("a", bigger);  // an existing one keeps its value
             EXPECT_TRUE(r.FirstAttribute("n").IsAttributeNull());
             EXPECT_EQ(r.FirstAttribute("").NextAttribute().NextAttribute().IsAttributeNull(), true);
             EXPECT_EQ(r.FirstAttribute("a").ValueSize(), kBig);
         }},
        {"VxXmlAttribute::SetAttribute",
         [&](VxXMLDocument& d) {
             VxXmlAttribute a = d.RootElement().FirstAttribute("a");
             a.SetAttribute(bigger);
             EXPECT_EQ(a.ValueSize(), kBig);
         }},
        {"VxXmlElement::SetName",
         [&](VxXMLDocument& d) {
             d.RootElement().SetName(bigger);
             EXPECT_EQ(d.RootElement().NameSize(), kBig);
         }},
        {"VxXmlElement::SetNodeValue",
         [&](VxXMLDocument& d) {
             d.RootElement().SetNodeValue(bigger);  // replaces the leading text in place
             EXPECT_EQ(d.RootElement().ValueSize(), kBig);
             VxXmlElement e = d.NewElement("small");
             e.SetNodeValue(big);  // a new text node
             EXPECT_EQ(e.Value(), "");
         }},
        {"VxXMLDocument::NewElement", [&](VxXMLDocument& d) { EXPECT_TRUE(d.NewElement(big).IsElementNull()); }},
        {"VxXMLDocument::NewText", [&](VxXMLDocument& d) { EXPECT_EQ(d.NewText(big), nullptr); }},
        {"VxXmlElement::AppendNode",
         [&](VxXMLDocument& d) {
             VxXmlElement e = d.NewElement("small");
             // First the child's name is too large, then its text. The second call must not leave
             // a child without its text, so the element has no child at all after both.
             e.AppendNode(d, big, "");
             e.AppendNode(d, "child", big);
             EXPECT_TRUE(e.FirstNode("").IsElementNull());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        VxXMLDocument doc;
        ASSERT_EQ(doc.Parse(bigDocument), 0);
        // Created after the parse, so it captures lines from the operation and not from the setup.
        // The limit ends with the inner block, because the checks below print the whole document
        // and need large buffers themselves.
        tolvar_test::LogCapture log;
        {
            tolvar_test::FailLargeAllocations fail(kFailFrom);
            c.run(doc);
        }
        // The operation names are plain ASCII, so widening them character by character gives the
        // right wide text.
        const std::string operation = c.operation;
        EXPECT_TRUE(log.Contains(LOG_LEVEL_ERROR,
                                 L"out of memory(" + std::wstring(operation.begin(), operation.end()) + L")"))
            << log.Lines().size();
        // The tree is whole afterwards: every name and text can be looked up and printed.
        EXPECT_TRUE(doc.FirstNode("none").IsElementNull());
        EXPECT_TRUE(doc.RootElement().FirstAttribute("none").IsAttributeNull());
        std::string out;
        doc.Print(out);
        EXPECT_FALSE(out.empty());
    }
}

TEST(XmlDepth, DeeperThanCountsLevelsBelowTheDocument) {
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(doc.Parse("<!--c--><r><a><b/></a><c><d><e/></d></c></r><s/>"), tinyxml2::XML_SUCCESS);
    EXPECT_FALSE(xd::DeeperThan(&doc, 4));  // r c d e
    EXPECT_TRUE(xd::DeeperThan(&doc, 3));
    tinyxml2::XMLDocument empty;
    EXPECT_FALSE(xd::DeeperThan(&empty, 0));
    EXPECT_FALSE(xd::DeeperThan(nullptr, 0));
    ASSERT_EQ(doc.Parse("<r/>"), tinyxml2::XML_SUCCESS);
    EXPECT_TRUE(xd::DeeperThan(&doc, 0));
    EXPECT_FALSE(xd::DeeperThan(&doc, 1));
    EXPECT_FALSE(xd::DeeperThan(doc.RootElement(), 0));  // below a node, not counting it
}

// Only a tree too deep for the parser's recursive free is flattened; others keep their order.
TEST(XmlDepth, FlattenIfDeepLeavesShallowTreesAlone) {
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(doc.Parse("<r><a><b/></a><c/></r>"), tinyxml2::XML_SUCCESS);
    xd::FlattenIfDeep(&doc);
    EXPECT_EQ(Compact(doc), "<r><a><b/></a><c/></r>");

    tinyxml2::XMLElement* at = doc.RootElement();
    for (int i = 1; i < xd::kMaxRecursiveDeleteDepth; ++i) at = at->InsertNewChildElement("d");
    xd::FlattenIfDeep(&doc);
    EXPECT_TRUE(xd::DeeperThan(&doc, xd::kMaxRecursiveDeleteDepth - 1));  // at the limit: kept
    at->InsertNewChildElement("e");
    xd::FlattenIfDeep(&doc);
    EXPECT_FALSE(xd::DeeperThan(&doc, 1));
}

}  // namespace
