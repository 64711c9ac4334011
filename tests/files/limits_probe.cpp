// Calls the functions with fixed 260-character buffers on texts longer than those buffers.
// It runs as a child of the tests: an overrun (Wine's PathCanonicalizeW writes past its
// buffer instead of failing) would corrupt this process, never the test program. Prints one
// "name=result" line per call.
#include <windows.h>

#include <cstdio>
#include <string>

#include "tolvar/files/file_info.h"

int main() {
    const std::string longPath = "C:\\" + std::string(297, 'a');  // 300 characters
    std::string canonical = "untouched";
    std::printf("canonicalize300=%d\n", FileInfo::CanonicalizeFilePath(longPath, canonical) ? 1 : 0);
    std::printf("canonicalize300.out=%s\n", canonical.c_str());
    std::printf("canonicalize260=%d\n", FileInfo::CanonicalizeFilePath("C:\\" + std::string(257, 'b'), canonical) ? 1 : 0);
    std::printf("canonicalize259=%d\n",
                FileInfo::CanonicalizeFilePath("C:\\x\\..\\" + std::string(251, 'c'), canonical) ? 1 : 0);
    std::printf("canonicalize259.size=%u\n", static_cast<unsigned>(canonical.size()));

    std::string base = "C:\\" + std::string(200, 'd');
    std::string more(58, 'e');  // 261 in all
    std::printf("append261=%d\n", FileInfo::FilePathAppend(base, more) ? 1 : 0);
    std::printf("append261.size=%u\n", static_cast<unsigned>(base.size()));
    more.pop_back();  // 260 in all: with the separator it no longer fits
    std::printf("append260=%d\n", FileInfo::FilePathAppend(base, more) ? 1 : 0);
    std::printf("append260.size=%u\n", static_cast<unsigned>(base.size()));

    std::printf("mkdir260=%d\n", FileInfo::CreateRecursiveDirectory(L"C:\\" + std::wstring(257, L'f')));
    std::wstring self = L"untouched";
    std::printf("self300=%d\n", FileInfo::GetSelfFullFilePath(self, std::wstring(300, L'g')) ? 1 : 0);
    std::printf("self300.untouched=%d\n", self == L"untouched" ? 1 : 0);
    std::string selfAnsi;
    std::printf("selfansi300=%d\n", FileInfo::GetSelfFullFilePath(selfAnsi, std::string(300, 'h')) ? 1 : 0);
    return 0;
}
