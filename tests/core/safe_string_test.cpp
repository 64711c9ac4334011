/*
 * Checks the bounded copy, append, fill and token functions of VxSafe by return code and by what
 * is left in the destination. Most tests reuse one small buffer through successive calls, so a
 * later expectation depends on what the earlier call wrote, and their order matters. Copies and
 * appends answered with ERANGE are expected to leave an empty string, not the old text.
 */
#include "tolvar/core/safe_string.h"

#include <gtest/gtest.h>

namespace {

TEST(SafeString, CopiesThatFitAndRefusesThatDoNot) {
    char buffer[6];
    EXPECT_EQ(VxSafe::strcpy_s(buffer, sizeof buffer, "hello"), 0);
    EXPECT_STREQ(buffer, "hello");
    // Six characters plus the NUL need seven bytes, one more than the buffer has. The "hello" from
    // the copy before must be gone afterwards.
    EXPECT_EQ(VxSafe::strcpy_s(buffer, sizeof buffer, "hello!"), ERANGE);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(VxSafe::strcpy_s(buffer, sizeof buffer, nullptr), EINVAL);
    EXPECT_EQ(VxSafe::strcpy_s(nullptr, 4, "a"), EINVAL);
    EXPECT_EQ(VxSafe::strcpy_s(buffer, 0, "a"), EINVAL);

    wchar_t wide[4];
    EXPECT_EQ(VxSafe::wcscpy_s(wide, 4, L"abc"), 0);
    EXPECT_STREQ(wide, L"abc");
    EXPECT_EQ(VxSafe::wcscpy_s(wide, 4, L"abcd"), ERANGE);
    EXPECT_STREQ(wide, L"");
}

TEST(SafeString, CountedCopyAndTruncation) {
    char buffer[5];
    EXPECT_EQ(VxSafe::strncpy_s(buffer, sizeof buffer, "abcdefgh", 3), 0);
    EXPECT_STREQ(buffer, "abc");
    // With kTruncate the copy takes what fits, four characters and the NUL in five bytes, and says
    // so by its result. An explicit count of 5 needs six bytes and is an error instead.
    EXPECT_EQ(VxSafe::strncpy_s(buffer, sizeof buffer, "abcdefgh", VxSafe::kTruncate), VxSafe::kTruncated);
    EXPECT_STREQ(buffer, "abcd");
    EXPECT_EQ(VxSafe::strncpy_s(buffer, sizeof buffer, "abcdefgh", 5), ERANGE);
    EXPECT_STREQ(buffer, "");
}

TEST(SafeString, Appending) {
    char buffer[8] = "abc";
    EXPECT_EQ(VxSafe::strncat_s(buffer, sizeof buffer, "defgh", 2), 0);
    EXPECT_STREQ(buffer, "abcde");
    EXPECT_EQ(VxSafe::strncat_s(buffer, sizeof buffer, "xyz", 3), ERANGE);
    EXPECT_STREQ(buffer, "");

    wchar_t wide[6] = L"ab";
    EXPECT_EQ(VxSafe::wcscat_s(wide, 6, L"cde"), 0);
    EXPECT_STREQ(wide, L"abcde");
    EXPECT_EQ(VxSafe::wcscat_s(wide, 6, L"f"), ERANGE);
    EXPECT_STREQ(wide, L"");

    char unterminated[3] = {'a', 'b', 'c'};
    // No NUL lies within the three bytes, so there is no end to append at.
    EXPECT_EQ(VxSafe::strncat_s(unterminated, sizeof unterminated, "d", 1), EINVAL);
}

TEST(SafeString, MemsetAndTokens) {
    unsigned char bytes[4] = {1, 2, 3, 4};
    EXPECT_EQ(VxSafe::memset_s(bytes, sizeof bytes, 0, sizeof bytes), 0);
    EXPECT_EQ(bytes[3], 0);
    // A count above the size still fills the two bytes allowed: bytes[1] becomes 7, while bytes[2]
    // keeps the 0 of the first call.
    EXPECT_EQ(VxSafe::memset_s(bytes, 2, 7, 4), ERANGE);
    EXPECT_EQ(bytes[1], 7);
    EXPECT_EQ(bytes[2], 0);
    EXPECT_EQ(VxSafe::memset_s(nullptr, 1, 0, 1), EINVAL);

    char text[] = ",,a,b;;c,";
    char* context = nullptr;
    std::vector<std::string> tokens;
    // The context carries the position between calls, so only the first one passes the text. Runs
    // such as ",," and ";;" yield no empty tokens.
    for (char* t = VxSafe::strtok_s(text, ",;", &context); t; t = VxSafe::strtok_s(nullptr, ",;", &context))
        tokens.push_back(t);
    EXPECT_EQ(tokens, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(VxSafe::strtok_s(text, nullptr, &context), nullptr);
}

}  // namespace
