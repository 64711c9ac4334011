#include "tolvar/process/process_utils.h"

#include <windows.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/win_handles.h"
#include "support/temp_dir.h"

namespace {

// The SID of the user this process runs as, from its own token.
std::wstring OwnUserSid() {
    VxTolvar::win::UniqueHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put())) return L"";
    std::vector<BYTE> buffer(512);
    DWORD size = 0;
    std::wstring text;
    if (GetTokenInformation(token.get(), TokenUser, buffer.data(), static_cast<DWORD>(buffer.size()), &size)) {
        LPWSTR raw = nullptr;
        if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &raw)) {
            VxTolvar::win::UniqueLocal owner(raw);
            text = raw;
        }
    }
    return text;
}

// The console user is this process's own user here (session 1 is ours under Wine; on Windows
// the test runs in the signed-in user's session).
TEST(ConsoleUser, SidOfTheSignedInUser) {
    const std::wstring sid = VxTolvar::ProcessUtils::GetCurrentUserSidstr();
    ASSERT_EQ(sid.rfind(L"S-1-5-", 0), 0u) << tolvar_test::Narrow(sid);
    EXPECT_EQ(sid, OwnUserSid());
    EXPECT_EQ(VxTolvar::ProcessUtils::GetCurrentUserSidstr(), sid);
}

}  // namespace
