// A stand-in vendor SDK library for the loader tests. When it is loaded it leaves a marker file
// "<its own path>.loaded" beside itself, so a test can tell whether the loader ever mapped it
// (and ran its code), not just what the loader returned. A copy without a signature (its image
// has no certificate table) also leaves "<its own path>.unsigned-ran": the one thing the
// loader must never let happen, told apart even where signed and unsigned copies take turns
// at one path.
#include <windows.h>

#include <string>

#include "core/win_handles.h"

extern "C" __declspec(dllexport) const char* VendorFixtureTag() { return "vendor-fixture"; }

namespace {

bool ImageHasCertificateTable(HINSTANCE instance) {
    const auto* base = reinterpret_cast<const unsigned char*>(instance);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    return nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_SECURITY].Size != 0;
}

void Touch(const std::wstring& path) {
    // Created and closed at once: only its being there counts.
    VxTolvar::win::UniqueFile(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
}

}  // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        wchar_t path[1024] = {};
        DWORD length = GetModuleFileNameW(instance, path, 1024);
        if (length > 0 && length < 1000) {
            const std::wstring self(path, length);
            Touch(self + L".loaded");
            if (!ImageHasCertificateTable(instance)) Touch(self + L".unsigned-ran");
        }
    }
    return TRUE;
}
