// Bytes as spaced upper-case hex ("00 1F A0"), for byte-for-byte comparisons in the stream tests.
#pragma once

#include <string>

namespace tolvar_test {

inline std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        if (!out.empty()) out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

}  // namespace tolvar_test
