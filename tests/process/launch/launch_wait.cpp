// Test program: `launch_wait <milliseconds> <file>` waits, then writes "done" to the file, so a
// caller that returns before the wait is over finds no file.
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 2;
    Sleep(static_cast<DWORD>(wcstoul(argv[1], nullptr, 10)));
    FILE* out = _wfopen(argv[2], L"w");
    if (!out) return 3;
    fputs("done\n", out);
    fclose(out);
    return 0;
}
