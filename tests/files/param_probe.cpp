// Prints what ParamCount and ParamStr make of this program's command line, one line each,
// the texts in hexadecimal so that any byte comes through the pipe unchanged:
//   count=<n>
//   <i>=<hex of ParamStr(i)>     for i = 0 .. n + 1, then -1
#include <windows.h>

#include <cstdio>
#include <string>

#include "tolvar/files/file_primitives.h"

namespace {
std::string Hex(const std::string& text) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}
}  // namespace

int main() {
    const int count = VxTolvar::ParamCount();
    std::printf("count=%d\n", count);
    for (int i = 0; i <= count + 1; ++i) std::printf("%d=%s\n", i, Hex(VxTolvar::ParamStr(i)).c_str());
    std::printf("-1=%s\n", Hex(VxTolvar::ParamStr(-1)).c_str());
    return 0;
}
