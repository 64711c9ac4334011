// The rules of the device queries, on any bytes. Properties:
// - FileTimeToUnixMilliseconds is 0 before 1970, the exact count after, and never decreases;
// - NonEmptyStrings gives the non-empty NUL-free runs of the list, in order, each read inside
//   `count` (ASan: the list is an exact copy);
// - ListUpToEmpty gives the first string and those after it up to an empty one: joined by NULs
//   they are the start of the list.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_target.h"
#include "sysinfo/pure/device_rules.h"

using namespace VxTolvar::portable;

namespace {

uint64_t Le64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
    return v;
}

template <typename Char>
void CheckLists(const Char* list, size_t count) {
    using String = std::basic_string<Char>;
    const std::vector<String> strings = NonEmptyStrings(list, count);
    std::vector<String> want;
    String current;
    for (size_t i = 0; i < count; ++i) {
        if (list[i] == Char()) {
            if (!current.empty()) want.push_back(current);
            current.clear();
        } else {
            current += list[i];
        }
    }
    if (!current.empty()) want.push_back(current);
    FUZZ_CHECK(strings == want);

    const std::vector<String> upTo = ListUpToEmpty(list, count);
    String joined;
    for (size_t i = 0; i < upTo.size(); ++i) {
        FUZZ_CHECK(upTo[i].find(Char()) == String::npos);
        if (i > 0) FUZZ_CHECK(!upTo[i].empty());  // only the first may be empty
        if (i) joined += Char();
        joined += upTo[i];
    }
    FUZZ_CHECK(joined.size() <= count);
    FUZZ_CHECK(String(list, joined.size()) == joined);
    FUZZ_CHECK(upTo.empty() == (count == 0));
    // It stopped at the end of the list or at an empty string.
    if (joined.size() < count) {
        FUZZ_CHECK(list[joined.size()] == Char());
        FUZZ_CHECK(joined.size() + 1 == count || list[joined.size() + 1] == Char());
    }
    FUZZ_CHECK(NonEmptyStrings<Char>(nullptr, count).empty());
    FUZZ_CHECK(ListUpToEmpty<Char>(nullptr, count).empty());
}

}  // namespace

void WriteSeeds(tolvar_fuzz::Seeds& seeds) {
    const uint64_t times[] = {0, kFileTimeOf1970 - 1, kFileTimeOf1970, kFileTimeOf1970 + 9999, kFileTimeOf1970 + 10000,
                              133500000000000000ull, ~0ull};
    for (uint64_t t : times) {
        std::string bytes(reinterpret_cast<const char*>(&t), 8);
        bytes += bytes;
        seeds.Add(bytes + std::string("PCI\\VEN_8086&DEV_1234\0PCI\\VEN_8086\0\0", 37));
    }
    seeds.Add(std::string(16, '\0') + std::string("\0\0a\0\0b", 6));
    seeds.Add(std::string(16, '\x01') + "no terminator");
    seeds.Add(std::string(16, '\x02'));
}

void FuzzOne(const uint8_t* data, size_t size) {
    if (size < 16) return;
    const uint64_t a = Le64(data), b = Le64(data + 8);
    for (uint64_t t : {a, b}) {
        const uint64_t ms = FileTimeToUnixMilliseconds(t);
        FUZZ_CHECK(ms == (t < kFileTimeOf1970 ? 0 : (t - kFileTimeOf1970) / 10000));
    }
    if (a <= b) FUZZ_CHECK(FileTimeToUnixMilliseconds(a) <= FileTimeToUnixMilliseconds(b));

    const size_t count = size - 16;
    std::unique_ptr<char[]> narrow(new char[count]);
    if (count) std::memcpy(narrow.get(), data + 16, count);
    CheckLists<char>(narrow.get(), count);
    // Wide: two bytes per character.
    const size_t wideCount = count / 2;
    std::unique_ptr<wchar_t[]> wide(new wchar_t[wideCount]);
    for (size_t i = 0; i < wideCount; ++i) wide[i] = static_cast<wchar_t>(data[16 + 2 * i] | data[17 + 2 * i] << 8);
    CheckLists<wchar_t>(wide.get(), wideCount);
}
