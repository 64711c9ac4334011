/*
 * Checks RewriteServicePath, which adds or removes the quotes around a service command line and
 * reports whether there is something to write. A table covers single calls, and a second test
 * feeds the quoted result back in to show that the two directions undo each other. A refusal
 * returns false and leaves the output empty.
 */
#include "printer_vendor/pure/service_path.h"

#include <gtest/gtest.h>

#include <string>

namespace VxTolvar {
namespace portable {
namespace {

TEST(ServicePathRewrite, QuotesUnquotesAndRefuses) {
    struct {
        std::wstring text;
        bool quote;
        bool written;
        std::wstring rewritten;
    } cases[] = {
        {L"C:\\Program Files\\a.exe", true, true, L"\"C:\\Program Files\\a.exe\""},
        {L"\"C:\\x.exe\"", true, false, L""},
        {L"\"C:\\x.exe", true, false, L""},  // begins with a quote: counts as quoted
        {L"\"C:\\a b\\x.exe\" -k \"v w\"", false, true, L"C:\\a b\\x.exe -k v w"},
        {L"C:\\x.exe", false, false, L""},
        {L"C:\\x \"y\".exe", false, false, L""},  // quotes inside only: not quoted
        {L"", true, true, L"\"\""},
        {L"", false, false, L""},
        {L"\"\"", false, false, L""},  // nothing left to write
        {L"\"\"\"", false, false, L""},
        {std::wstring(257, L'a'), true, true, L"\"" + std::wstring(257, L'a') + L"\""},
        {std::wstring(258, L'a'), true, false, L""},
        {L"\"" + std::wstring(258, L'a'), false, true, std::wstring(258, L'a')},
        {L"\"" + std::wstring(259, L'a'), false, false, L""},  // longer than can be read
    };
    // The limit is 259 characters for the text read and for the text written: 257 plus two quotes
    // fits and 258 plus two does not, while a quote followed by 258 can be unquoted and one
    // followed by 259 cannot.
    for (const auto& c : cases) {
        std::wstring rewritten = L"stale";
        EXPECT_EQ(RewriteServicePath(c.text, c.quote, rewritten), c.written)
            << c.text.size() << (c.quote ? " quote" : " unquote");
        EXPECT_EQ(rewritten, c.rewritten) << c.text.size();
    }
}

TEST(ServicePathRewrite, QuotingThenUnquotingGivesTheTextBack) {
    // These texts hold no quotes of their own. Unquoting removes inner quotes too, so a text with
    // some would not come back unchanged.
    for (const std::wstring text : {L"C:\\a.exe", L"C:\\Program Files\\Tezo\\svc.exe -run", L"x"}) {
        std::wstring quoted, plain;
        ASSERT_TRUE(RewriteServicePath(text, true, quoted));
        ASSERT_TRUE(RewriteServicePath(quoted, false, plain));
        EXPECT_EQ(plain, text);
        EXPECT_FALSE(RewriteServicePath(quoted, true, plain));  // already quoted
    }
}

}  // namespace
}  // namespace portable
}  // namespace VxTolvar
