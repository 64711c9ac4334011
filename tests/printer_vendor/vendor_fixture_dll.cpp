// A stand-in vendor SDK library for the loader tests. When it is loaded it leaves a marker file
// "<its own path>.loaded" beside itself, so a test can tell whether the loader ever mapped it
// (and ran its code), not just what the loader returned.
#include <windows.h>

#include <string>

extern "C" __declspec(dllexport) const char* VendorFixtureTag() { return "vendor-fixture"; }

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        wchar_t path[1024] = {};
        DWORD length = GetModuleFileNameW(instance, path, 1024);
        if (length > 0 && length < 1000) {
            std::wstring marker = std::wstring(path, length) + L".loaded";
            HANDLE file = CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
            if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        }
    }
    return TRUE;
}
