// The assistant service's "ImagePath", quoted or unquoted in place: printer-application
// logic, exported as a RegistryUtils member for the callers that know it there.
#include <windows.h>

#include <string>
#include <utility>

#include "core/log.h"
#include "core/text_convert.h"
#include "core/win_handles.h"
#include "printer_vendor/pure/service_path.h"
#include "tolvar/registry/registry_utils.h"

namespace VxTolvar {

namespace {

constexpr char kOpSetRegTezoServicePath[] = "VxTolvar::RegistryUtils::SetRegTezoServicePath";
constexpr wchar_t kServiceKey[] = L"SYSTEM\\CurrentControlSet\\Services\\TezoMainService";
constexpr wchar_t kImagePath[] = L"ImagePath";

// The text in the ANSI code page, or false when a character has no exact form there (a
// best-fit or substituted character would make the path name another file).
bool ToAnsi(const std::wstring& text, std::string& narrow) {
    std::string out;
    if (!text_convert::ToAnsiExact(text, out)) {
        narrow.clear();
        return false;
    }
    narrow = std::move(out);
    return true;
}

}  // namespace

void RegistryUtils::SetRegTezoServicePath(bool quote) {
    GuardedVoid(kOpSetRegTezoServicePath, [&] {
        win::UniqueHKey key;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kServiceKey, 0, KEY_ALL_ACCESS, key.put()) != ERROR_SUCCESS) return;
        // One character is kept back so that the text read is always terminated.
        wchar_t path[portable::kServicePathChars] = {};
        DWORD type = REG_NONE;
        DWORD bytes = sizeof(path) - sizeof(wchar_t);
        if (RegQueryValueExW(key.get(), kImagePath, nullptr, &type, reinterpret_cast<BYTE*>(path), &bytes) !=
            ERROR_SUCCESS) {
            return;
        }
        std::wstring rewritten;
        if (!portable::RewriteServicePath(path, quote, rewritten)) return;
        // Written with the narrow call and without a terminator, the form this value has always
        // been stored in; the narrow text must fit the same fixed buffer with its terminator.
        std::string narrow;
        if (!ToAnsi(rewritten, narrow) || narrow.empty() || narrow.size() >= portable::kServicePathChars) return;
        RegSetValueExA(key.get(), "ImagePath", 0, type, reinterpret_cast<const BYTE*>(narrow.c_str()),
                       static_cast<DWORD>(narrow.size()));
    });
}

}  // namespace VxTolvar
