// Out of memory, the text operations give their empty result and one log line, and leave their
// in-out arguments alone: nothing escapes to the caller.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/failing_allocation.h"
#include "support/log_capture.h"
#include "tolvar/core/string_util.h"
#include "tolvar/core/text_utils.h"

namespace {

using VxTolvar::StringUtil;
using VxTolvar::TextUtils;

// Inputs of 2 Mi characters, allocations from 1 MiB failing.
constexpr size_t kBig = 2 << 20;
// Half of kBig, so a copy of the long run fails in narrow and wide form alike, while small
// allocations such as a log line still succeed.
constexpr size_t kFailFrom = 1 << 20;

TEST(TextOutOfMemory, GivesTheEmptyResultAndOneLogLine) {
    // The long run sits before the delimiter and spaces stand at both ends, so trimming or taking
    // the left part has to build a large result.
    const std::string narrow = " " + std::string(kBig, 'a') + ";b ";
    // The part right of "=" is only "b ", too short to fail. SeparateRight is therefore given "#",
    // which does not occur, and has to return the whole text.
    const std::wstring wide = L" " + std::wstring(kBig, L'a') + L"=b ";
    std::wstring value = wide;
    // The split cases must leave these vectors with their one element, neither cleared nor partly
    // extended.
    std::vector<std::wstring> wideParts = {L"kept"};
    std::vector<std::string> narrowParts = {"kept"};

    struct Case {
        const char* operation;
        // Wrapped in a function so that the call runs later, inside the scope where allocations
        // fail. It returns true when the result is empty and any in-out argument is unchanged.
        std::function<bool()> emptyResult;
    };
    // The first member is the name expected in the log, not always the function called: wide
    // StringUtil::UpperCase reports as TextUtils::ToUpper.
    const Case cases[] = {
        {"TextUtils::TrimSPLeft", [&] { return TextUtils::TrimSPLeft(narrow).empty(); }},
        {"TextUtils::TrimSPRight", [&] { return TextUtils::TrimSPRight(wide).empty(); }},
        {"TextUtils::TrimSP", [&] { return TextUtils::TrimSP(narrow).empty() && TextUtils::TrimSP(wide).empty(); }},
        {"TextUtils::SeparateLeft", [&] { return TextUtils::SeparateLeft(wide, L"=").empty(); }},
        {"TextUtils::SeparateRight", [&] { return TextUtils::SeparateRight(wide, L"#").empty(); }},
        {"TextUtils::FetchBin", [&] { return TextUtils::FetchBin(value, L"=").empty() && value == wide; }},
        {"TextUtils::Fetch", [&] { return TextUtils::Fetch(value, L"=").empty() && value == wide; }},
        {"TextUtils::SplitW",
         [&] {
             TextUtils::SplitW(wide, L"=", wideParts);
             return wideParts == std::vector<std::wstring>{L"kept"};
         }},
        {"TextUtils::StringSplit",
         [&] {
             TextUtils::StringSplit(narrow, ";", narrowParts);
             return narrowParts == std::vector<std::string>{"kept"};
         }},
        {"TextUtils::ToUpper", [&] { return StringUtil::UpperCase(wide).empty(); }},
        {"TextUtils::DesensitizationForLog",
         [&] { return TextUtils::DesensitizationForLog(narrow).empty() && TextUtils::DesensitizationForLog(wide).empty(); }},
        {"StringUtil::UpperCase", [&] { return StringUtil::UpperCase(narrow).empty(); }},
        {"StringUtil::LowerCase",
         [&] { return StringUtil::LowerCase(narrow).empty() && StringUtil::LowerCase(wide).empty(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        // A new capture for each case, so that a line logged by one operation cannot satisfy the
        // check of the next.
        tolvar_test::LogCapture log;
        bool empty = false;
        {
            // The scope ends before the expectations, because building the expected line and
            // reporting a failure allocate memory themselves.
            tolvar_test::FailLargeAllocations fail(kFailFrom);
            empty = c.emptyResult();
        }
        EXPECT_TRUE(empty);
        const std::string operation = c.operation;
        const std::wstring line = L"out of memory(VxTolvar::" + std::wstring(operation.begin(), operation.end()) + L")";
        EXPECT_TRUE(log.Contains(LOG_LEVEL_ERROR, line)) << log.Lines().size();
    }
    // With memory, the same calls work.
    EXPECT_EQ(TextUtils::FetchBin(value, L"=").size(), kBig + 1);
    // FetchBin took the leading space and the long run, kBig + 1 characters, and removed the "=".
    // This also shows that the failed calls above had left value whole.
    EXPECT_EQ(value, L"b ");
}

}  // namespace
