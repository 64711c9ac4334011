/*
 * Checks which texts IsValidJsonText and ParseJsonText accept and what the parse yields. The
 * nesting and NUL tests run both on the same texts, as the two must agree. ParseJsonText also
 * fills a value and, if given a pointer, the nesting depth. An ordinary text is then compared with
 * the library's own parse.
 */
#include "documents/pure/json_text.h"

#include <gtest/gtest.h>

#include <string>

namespace VxTolvar {
namespace portable {
namespace {

std::string Nested(std::size_t levels, char open = '[', char close = ']') {
    return std::string(levels, open) + std::string(levels, close);
}

TEST(JsonText, NestingUpToTheLimit) {
    struct Case {
        // For an invalid text depth is not compared, so its 0 is a filler.
        std::string text;
        bool valid;
        std::size_t depth;
    };
    const Case cases[] = {
        {Nested(kMaxJsonDepth), true, kMaxJsonDepth},
        {Nested(kMaxJsonDepth + 1), false, 0},
        {Nested(100000), false, 0},
        {std::string(100000, '{'), false, 0},
        {"{\"a\":[{\"b\":[1]}]}", true, 4},
        {"[[1],[2],[3],[[4]]]", true, 3},  // siblings do not add up
        {"42", true, 0},
        {" \t\r\n\"s\" ", true, 0},
        {"[\"" + Nested(1000) + "\"]", true, 1},  // brackets inside a string do not count
        {"[\"\\\"[[[[\"]", true, 1},
        {"]]]]" + Nested(5), false, 0},
        {"", false, 0},
        {"{\"a\":1,}", false, 0},
    };
    for (const Case& c : cases) {
        nlohmann::json value;
        // 99 is no expected depth, so a call that did not write the depth would be noticed.
        std::size_t depth = 99;
        EXPECT_EQ(IsValidJsonText(c.text), c.valid) << c.text.substr(0, 40);
        EXPECT_EQ(ParseJsonText(c.text, value, &depth), c.valid) << c.text.substr(0, 40);
        if (c.valid) EXPECT_EQ(depth, c.depth) << c.text.substr(0, 40);
    }
}

// The library's reader stops at a NUL as if the text ended there; here the whole length counts.
TEST(JsonText, ANulAnywhereMakesTheTextInvalid) {
    for (const std::string& text :
         {std::string("123\0", 4), std::string("{}\0garbage", 10), std::string("[1]\0]]]", 7), std::string("\0", 1),
          std::string("\0[]", 3), std::string("[\"a\0b\"]", 7), std::string("{\"a\":1} \0 ", 10)}) {
        nlohmann::json value;
        EXPECT_FALSE(IsValidJsonText(text)) << text.size();
        EXPECT_FALSE(ParseJsonText(text, value)) << text.size();
    }
    nlohmann::json value;
    // The doubled backslash puts the six characters of the escape into the text, not a NUL byte.
    ASSERT_TRUE(ParseJsonText(std::string("[\"a\\u0000b\"]"), value));  // an escaped NUL is a character
    EXPECT_EQ(value[0].get<std::string>(), std::string("a\0b", 3));
}

TEST(JsonText, ParsesAsTheLibraryDoes) {
    const std::string text = "{\"b\":[1,-2,3.5,18446744073709551615,true,null],\"a\":{\"s\":\"\\u00e9\"},\"a\":7}";
    nlohmann::json value;
    ASSERT_TRUE(ParseJsonText(text, value));
    EXPECT_EQ(value, nlohmann::json::parse(text));
    // The library treats 1 and 1.0 as equal, so the written texts are compared too, which tells
    // integers from floating point.
    EXPECT_EQ(value.dump(), nlohmann::json::parse(text).dump());
}

}  // namespace
}  // namespace portable
}  // namespace VxTolvar
