// The small conversions and readers the vendor SDK manager shares: ANSI text, upper-case
// hexadecimal, and the text of a named XML child.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tolvar/documents/xml_document.h"
#include "tolvar/printer_vendor/printer_host.h"

namespace {

TEST(HostAnsiText, EmptyInEmptyOut) {
    EXPECT_EQ(Tolvar::StringToWString(""), L"");
    EXPECT_EQ(Tolvar::WStringToString(L""), "");
}

TEST(HostAnsiText, KeepsEmbeddedNulsBothWays) {
    // The length 7 is given because a string built from the bare literal would end at "abc". A
    // conversion that stops at the first NUL fails both checks.
    const std::string narrow("abc\0def", 7);
    const std::wstring wide(L"abc\0def", 7);
    EXPECT_EQ(Tolvar::StringToWString(narrow), wide);
    EXPECT_EQ(Tolvar::WStringToString(wide), narrow);
}

TEST(HostAnsiText, UsesTheAnsiCodePage) {
    if (GetACP() != 1252) GTEST_SKIP() << "the cases are written for code page 1252, this is " << GetACP();
    // The two characters test different things: \xE9 has the same number in Unicode, while \x80 is
    // the euro sign, U+20AC, so merely widening each byte would fail.
    EXPECT_EQ(Tolvar::StringToWString("caf\xE9 \x80"), L"caf\u00e9 \u20ac");
    EXPECT_EQ(Tolvar::WStringToString(L"caf\u00e9 \u20ac"), "caf\xE9 \x80");
    // Not in the code page: the system's replacement, never an empty or cut result.
    EXPECT_EQ(Tolvar::WStringToString(L"a\u4e2db"), "a?b");
}

// The width is a minimum. 10 at width 4 is padded to "000A", while 0x12D1 at width 2 keeps its
// four digits. Zero and negative widths add no padding, and the number 0 still gives one digit.
TEST(HostDecimalToHexUp, PadsButNeverCuts) {
    struct Case {
        unsigned short number;
        int width;
        const char* text;
    } cases[] = {
        {0x12D1, 4, "12D1"}, {10, 4, "000A"}, {0x12D1, 2, "12D1"}, {0x4B, 4, "004B"},
        {0xABC, 0, "ABC"},   {0, 2, "00"},    {0, 0, "0"},         {0xFFFF, 6, "00FFFF"},
        {0xbeef, -3, "BEEF"}, {0x1a, 1, "1A"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Tolvar::DecimalToHexUp(c.number, c.width), c.text) << c.number << " width " << c.width;
    }
}

// Parses one small document for each test. root_ is taken from doc_ and declared after it, so it
// is destroyed first.
class HostReadXmlNodeValue : public ::testing::Test {
protected:
    void SetUp() override {
        // Parse returns 0 on success; the assertion stops the test before a root element is taken
        // from a document that failed to parse.
        ASSERT_EQ(doc_.Parse("<cfg><first>one</first><version></version><name>Kvo &amp; co</name>"
                             "<nested><x>1</x>tail</nested></cfg>"),
                  0);
        root_ = doc_.RootElement();
        ASSERT_FALSE(root_.IsElementNull());
    }
    VxXMLDocument doc_;
    VxXmlElement root_;
};

TEST_F(HostReadXmlNodeValue, PresentChildGivesItsText) {
    std::string value = "stale";
    EXPECT_TRUE(Tolvar::ReadXmlNodeValue(root_, "name", value));
    // The entity &amp; arrives decoded, as a plain "&".
    EXPECT_EQ(value, "Kvo & co");
}

TEST_F(HostReadXmlNodeValue, EmptyChildIsPresentWithEmptyText) {
    std::string value = "stale";
    // The return value tells an empty child from a missing one: both leave the text empty, but
    // only the present child gives true.
    EXPECT_TRUE(Tolvar::ReadXmlNodeValue(root_, "version", value));
    EXPECT_EQ(value, "");
    // A child whose first node is an element has no text of its own.
    value = "stale";
    EXPECT_TRUE(Tolvar::ReadXmlNodeValue(root_, "nested", value));
    // The text "tail" after the inner element is not picked up either.
    EXPECT_EQ(value, "");
}

TEST_F(HostReadXmlNodeValue, MissingChildOrNullParentIsFalseAndClearsTheValue) {
    std::string value = "stale";
    EXPECT_FALSE(Tolvar::ReadXmlNodeValue(root_, "Version", value));  // names are case-sensitive
    EXPECT_EQ(value, "");
    value = "stale";
    // A default-constructed element stands for the null parent.
    EXPECT_FALSE(Tolvar::ReadXmlNodeValue(VxXmlElement(), "version", value));
    EXPECT_EQ(value, "");
}

TEST_F(HostReadXmlNodeValue, EmptyNameTakesTheFirstChild) {
    std::string value;
    // An empty name matches whichever element comes first, here "first", and not an element
    // without a name.
    EXPECT_TRUE(Tolvar::ReadXmlNodeValue(root_, "", value));
    EXPECT_EQ(value, "one");
    VxXmlElement leaf = root_.FirstNode("first");
    value = "stale";
    EXPECT_FALSE(Tolvar::ReadXmlNodeValue(leaf, "", value));  // only a text node below it
    EXPECT_EQ(value, "");
}

}  // namespace
