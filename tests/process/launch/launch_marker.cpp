// Test program: writes what it was started with (command line, start-up window settings,
// console, current folder) to the file named by its last argument, then exits with 0.
#include <windows.h>

#include <cstdio>

#include "core/win_handles.h"

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    STARTUPINFOW startup = {};
    GetStartupInfoW(&startup);
    // A hidden console program still has a console, just no window for it.
    const bool hasConsole = static_cast<bool>(VxTolvar::win::UniqueFile(
        CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr)));
    wchar_t folder[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, folder);
    wchar_t image[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, image, MAX_PATH);

    FILE* out = _wfopen(argv[argc - 1], L"w, ccs=UTF-8");
    if (!out) return 3;
    fwprintf(out, L"image=%ls\nflags=%lu\nshow=%u\nconsole=%d\nwindow=%d\nfolder=%ls\nargc=%d\ncommandline=%ls\n",
             image, startup.dwFlags, static_cast<unsigned>(startup.wShowWindow), hasConsole ? 1 : 0,
             GetConsoleWindow() ? 1 : 0, folder, argc, GetCommandLineW());
    fclose(out);
    return 0;
}
