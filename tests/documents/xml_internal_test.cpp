// The private insert operations of the element handle, reached through their seam.
#include <gtest/gtest.h>

#include <tinyxml2.h>

#include <cstdio>
#include <string>

#include "documents/xml_internal.h"
#include "support/temp_dir.h"
#include "tolvar/documents/xml_document.h"

namespace {

namespace xd = VxTolvar::xml_detail;

std::string Compact(tinyxml2::XMLDocument& doc) {
    tinyxml2::XMLPrinter printer(nullptr, true);
    doc.Print(&printer);
    return printer.CStr();
}

class XmlSeam : public ::testing::Test {
protected:
    void SetUp() override {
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
    xd::InsertChildWithText(&doc_, r_, child_, "T", false);
    EXPECT_EQ(Compact(doc_), "<r><a/><b/><n><inner/>T</n></r>");

    xd::InsertChildWithText(&doc_, r_, doc_.NewElement("m"), "F", true);
    EXPECT_EQ(Compact(doc_), "<r><m>F</m><a/><b/><n><inner/>T</n></r>");

    tinyxml2::XMLElement* front = doc_.NewElement("f");
    ASSERT_TRUE(front->InsertNewChildElement("inner"));
    xd::InsertChildWithText(&doc_, r_->FirstChildElement("a"), front, "F", true);
    EXPECT_EQ(Compact(doc_), "<r><m>F</m><a><f>F<inner/></f></a><b/><n><inner/>T</n></r>");
}

TEST_F(XmlSeam, TextIsCutAtItsFirstNulAndAnEmptyCutGivesNoTextNode) {
    xd::InsertChildWithText(&doc_, r_, child_, std::string("ab\0cd", 5), false);
    EXPECT_EQ(Compact(doc_), "<r><a/><b/><n>ab</n></r>");

    tinyxml2::XMLElement* other = doc_.NewElement("o");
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
}

TEST_F(XmlSeam, InsertNewChildElement) {
    EXPECT_EQ(xd::InsertNewChildElement(r_, "c"), 1);
    EXPECT_EQ(xd::InsertNewChildElement(r_, ""), 0);
    EXPECT_EQ(xd::InsertNewChildElement(nullptr, "c"), 0);
    EXPECT_EQ(Compact(doc_), "<r><a/><b/><c/></r>");
}

TEST(XmlNewText, TextNodeBelongsToTheDocument) {
    VxXMLDocument doc;
    ASSERT_EQ(doc.Parse("<r/>"), 0);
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

    std::FILE* file = _wfopen(path.c_str(), L"w");
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(xd::PrintToFile(&doc, file));
    EXPECT_EQ(std::fclose(file), 0);
    EXPECT_EQ(tolvar_test::ReadFileBytes(path), "<r>\r\n    <a>text</a>\r\n</r>\r\n");

    // The printer ignores write errors: a stream that takes nothing must not pass as saved.
    file = _wfopen(path.c_str(), L"rb");
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(xd::PrintToFile(&doc, file));
    std::fclose(file);
    EXPECT_FALSE(xd::PrintToFile(nullptr, nullptr));
}

}  // namespace
