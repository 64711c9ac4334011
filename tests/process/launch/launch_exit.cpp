// Test program: `launch_exit <code> [file]` writes "exit <code>" to the file, if named, and
// exits with <code>.
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    const int code = static_cast<int>(wcstol(argv[1], nullptr, 10));
    if (argc > 2) {
        FILE* out = _wfopen(argv[2], L"wb");
        if (!out) return 3;
        fprintf(out, "exit %d\n", code);
        fclose(out);
    }
    return code;
}
