// The memory stream's rules on any numbers, the ends of the 64-bit range included (the
// memory_stream target keeps to sizes it can allocate):
//   - RequestedCapacity: a request equal to the size is taken exactly, another positive one is
//     rounded up to the next multiple of 8192, 0 stays 0, a negative or unroundable one is -1;
//   - GrowthCapacity: a multiple of 8192, at least what is needed, and at least twice the
//     present capacity where that can be represented; -1 only when `needed` cannot be rounded;
//   - WriteEnd: position + count when the write is allowed (bytes, a position from 0, an end
//     below 2^32), else -1, with no overflow on the way (UBSan);
//   - CompareContent: the sign of a byte-wise comparison of content + NUL with text + NUL,
//     ASCII letters folded or not, written here with std::string.
//
// Input: byte 0 picks the rule; then little-endian 64-bit numbers, or for the comparison the
// byte 1 split point between the content and the text.
#include <climits>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_target.h"
#include "streams/pure/memory_rules.h"

using namespace VxTolvar::portable;

namespace {

long long Number(const uint8_t* data, size_t size, size_t index) {
    unsigned long long v = 0;
    for (size_t i = 0; i < 8; ++i) {
        const size_t at = index * 8 + i;
        v |= static_cast<unsigned long long>(at < size ? data[at] : 0) << (8 * i);
    }
    return static_cast<long long>(v);
}

// Rounds up to the step, or false when the result would not fit in a long long.
bool RoundUp(long long v, long long& out) {
    const long long step = kCapacityStep;
    if (v > LLONG_MAX - (step - 1)) return false;
    out = (v + step - 1) / step * step;
    return true;
}

// Above this a rule may refuse a request, as rounding it up could overflow.
constexpr long long kNearTop = LLONG_MAX - 2 * kCapacityStep;

int Sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

std::string Folded(std::string s) {
    for (char& c : s) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    return s;
}

int ExpectedCompare(std::string a, std::string b, bool fold) {
    if (fold) {
        a = Folded(a);
        b = Folded(b);
    }
    a += '\0';
    b += '\0';
    const int r = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
    if (r != 0) return Sign(r);
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

void Add(tolvar_fuzz::Seeds& seeds, int rule, std::initializer_list<long long> numbers) {
    std::string s(1, static_cast<char>(rule));
    for (long long n : numbers) {
        for (int i = 0; i < 8; ++i) s += static_cast<char>((static_cast<unsigned long long>(n) >> (8 * i)) & 0xFF);
    }
    seeds.Add(s);
}

}  // namespace

void WriteSeeds(tolvar_fuzz::Seeds& seeds) {
    for (long long n : {0LL, 1LL, 8191LL, 8192LL, 8193LL, 100LL, -1LL, LLONG_MAX, LLONG_MAX - 8191, LLONG_MAX - 8192,
                        LLONG_MIN, 0xFFFFFFFFLL, 0x100000000LL}) {
        Add(seeds, 0, {n, 100});
        Add(seeds, 0, {n, n});
        Add(seeds, 1, {n, 8192});
        Add(seeds, 1, {n, LLONG_MAX / 2 + 1});
        Add(seeds, 2, {n, 1});
        Add(seeds, 2, {n, 0xFFFFFFFF});
    }
    seeds.Add(std::string("\x03\x03" "abcabc", 8));
    seeds.Add(std::string("\x07\x03" "abcABC", 8));
    seeds.Add(std::string("\x03\x04" "ab\0cab", 8));
    seeds.Add(std::string("\x03\x02" "ab\xFF" "ab", 7));
}

void FuzzOne(const uint8_t* data, size_t size) {
    if (size == 0) return;
    const int rule = data[0] & 3;
    const uint8_t* rest = data + 1;
    const size_t n = size - 1;
    const long long a = Number(rest, n, 0);
    const long long b = Number(rest, n, 1);
    switch (rule) {
        case 0: {
            const long long c = RequestedCapacity(a, b);
            long long rounded = 0;
            if (a < 0) {
                FUZZ_CHECK(c == -1);
            } else if (c == -1) {
                FUZZ_CHECK(a > kNearTop);  // refused only where rounding up could overflow
            } else if (a == 0 || a == b) {
                FUZZ_CHECK(c == a);
            } else {
                FUZZ_CHECK(RoundUp(a, rounded) && c == rounded);
            }
            break;
        }
        case 1: {
            const long long g = GrowthCapacity(a, b);
            long long rounded = 0;
            if (a < 0) {
                FUZZ_CHECK(g == -1);
            } else if (g == -1) {
                FUZZ_CHECK(a > kNearTop);
            } else if (b > 0 && b <= LLONG_MAX / 4) {
                FUZZ_CHECK(RoundUp(std::max(a, 2 * b), rounded) && g == rounded);
            } else if (b <= 0) {
                FUZZ_CHECK(RoundUp(a, rounded) && g == rounded);
            } else {
                FUZZ_CHECK(g >= a && g % kCapacityStep == 0);
            }
            break;
        }
        case 2: {
            const unsigned count = static_cast<unsigned>(b);
            const long long end = WriteEnd(a, count);
            const bool allowed = count != 0 && a >= 0 && a <= 0xFFFFFFFFLL &&
                                 a + static_cast<long long>(count) <= 0xFFFFFFFFLL;
            FUZZ_CHECK(end == (allowed ? a + static_cast<long long>(count) : -1));
            break;
        }
        case 3: {
            if (n == 0) break;
            const size_t split = rest[0] % n;
            const std::string content(reinterpret_cast<const char*>(rest + 1), split);
            const std::string text(reinterpret_cast<const char*>(rest + 1 + split), n - 1 - split);
            const bool fold = (data[0] & 4) != 0;
            // Exactly sized copies, so that ASan sees a read past either end.
            std::unique_ptr<char[]> c(new char[std::max<size_t>(content.size(), 1)]);
            std::unique_ptr<char[]> t(new char[std::max<size_t>(text.size(), 1)]);
            std::memcpy(c.get(), content.data(), content.size());
            std::memcpy(t.get(), text.data(), text.size());
            FUZZ_CHECK(Sign(CompareContent(c.get(), content.size(), t.get(), text.size(), fold)) ==
                       ExpectedCompare(content, text, fold));
            FUZZ_CHECK(CompareContent(c.get(), content.size(), c.get(), content.size(), fold) == 0);
            break;
        }
    }
}
