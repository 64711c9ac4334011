/*
 * Reads the user SID from the process token and turns it into text; a failure at any step gives an
 * empty string.
 */
#include "support/own_user.h"

#include <windows.h>
#include <sddl.h>

#include "core/win_handles.h"

namespace tolvar_test {

std::wstring OwnSid() {
    VxTolvar::win::UniqueHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put())) return L"";
    // User.Sid points into this same buffer, so it has to stay alive until the conversion is done.
    BYTE buffer[256];
    DWORD size = 0;
    if (!GetTokenInformation(token.get(), TokenUser, buffer, sizeof buffer, &size)) return L"";
    VxTolvar::win::UniqueLocal text;
    if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid,
                                reinterpret_cast<LPWSTR*>(text.put())))
        return L"";
    return static_cast<const wchar_t*>(text.get());
}

}  // namespace tolvar_test
