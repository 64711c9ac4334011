// Rules of the device queries that need no Windows call: the first-install time, and the
// strings of a NUL-separated list. Portable: no Windows header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace VxTolvar {
namespace portable {

// 100-nanosecond ticks from 1601-01-01 to 1970-01-01 UTC.
constexpr uint64_t kFileTimeOf1970 = 116444736000000000ull;

// Milliseconds since 1970-01-01 UTC of a FILETIME value; 0 for a time before 1970, which
// would otherwise wrap around to a date thousands of years ahead.
uint64_t FileTimeToUnixMilliseconds(uint64_t fileTime);

// The strings of a list of `count` characters, each ended by a NUL, in order; empty entries
// are skipped, and a last string without its NUL ends at `count`.
template <typename Char>
std::vector<std::basic_string<Char>> NonEmptyStrings(const Char* list, size_t count) {
    std::vector<std::basic_string<Char>> strings;
    size_t i = 0;
    while (list && i < count) {
        if (list[i] == Char()) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < count && list[end] != Char()) ++end;
        strings.emplace_back(list + i, end - i);
        i = end;
    }
    return strings;
}

// The first string of the list and each one after it, up to the empty string that ends the
// list or `count` characters.
template <typename Char>
std::vector<std::basic_string<Char>> ListUpToEmpty(const Char* list, size_t count) {
    std::vector<std::basic_string<Char>> strings;
    size_t i = 0;
    bool first = true;
    while (list && i < count) {
        size_t end = i;
        while (end < count && list[end] != Char()) ++end;
        if (end == i && !first) break;
        strings.emplace_back(list + i, end - i);
        first = false;
        i = end + 1;
    }
    return strings;
}

}  // namespace portable
}  // namespace VxTolvar
