/*
 * Looks for an export of ntdll that Wine adds, and keeps the first answer in a static.
 */
#include "support/wine.h"

#include <windows.h>

namespace tolvar_test {

bool RunningUnderWine() {
    static const bool wine = [] {
        HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
    }();
    return wine;
}

}  // namespace tolvar_test
