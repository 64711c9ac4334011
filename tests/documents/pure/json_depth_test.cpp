#include "documents/pure/json_depth.h"

#include <gtest/gtest.h>

#include <string>

namespace VxTolvar {
namespace portable {
namespace {

std::string Nested(std::size_t levels, char open = '[', char close = ']') {
    return std::string(levels, open) + std::string(levels, close);
}

TEST(JsonDepth, CountsLevelsOutsideStrings) {
    EXPECT_TRUE(JsonDepthWithin(Nested(kMaxJsonDepth)));
    EXPECT_FALSE(JsonDepthWithin(Nested(kMaxJsonDepth + 1)));
    EXPECT_FALSE(JsonDepthWithin(Nested(100000)));
    EXPECT_FALSE(JsonDepthWithin(std::string(100000, '{')));  // unclosed: stops early all the same
    EXPECT_TRUE(JsonDepthWithin(Nested(3, '{', '}'), 3));
    EXPECT_FALSE(JsonDepthWithin("{\"a\":[{\"b\":[1]}]}", 3));
    EXPECT_TRUE(JsonDepthWithin("{\"a\":[{\"b\":[1]}]}", 4));
    // Siblings do not add up.
    EXPECT_TRUE(JsonDepthWithin("[[1],[2],[3],[[4]]]", 3));
    EXPECT_TRUE(JsonDepthWithin("", 0));
    EXPECT_TRUE(JsonDepthWithin("42", 0));
}

TEST(JsonDepth, BracketsInsideStringsDoNotCount) {
    const std::string deepInString = "[\"" + Nested(1000) + "\"]";
    EXPECT_TRUE(JsonDepthWithin(deepInString, 1));
    // An escaped quote does not end the string; an escaped backslash before the quote does.
    EXPECT_TRUE(JsonDepthWithin("[\"\\\"[[[[\"]", 1));
    EXPECT_FALSE(JsonDepthWithin("[\"\\\\\"[[[]]]]", 3));
    // A text that closes more than it opens cannot hide depth from the count.
    EXPECT_FALSE(JsonDepthWithin("]]]]" + Nested(5), 4));
}

}  // namespace
}  // namespace portable
}  // namespace VxTolvar
