// The rules of the memory stream that need no memory of their own: capacity steps, the
// 32-bit end offset of a write, comparison with a text, and the UTF-16 view of the bytes.
// Portable: no Windows header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace VxTolvar {
namespace portable {

// Capacities are multiples of this step (except a request equal to the content size).
constexpr long long kCapacityStep = 8192;
// Content ends below 2^32: a write's end offset is a 32-bit number.
constexpr long long kMaxContentEnd = 0xFFFFFFFFLL;

// The capacity for an explicit request: a positive request that differs from `size` rounded
// up to the step; a request equal to `size` exactly; 0 for 0; -1 (refused) for a negative
// request or one that cannot be rounded.
long long RequestedCapacity(long long requested, long long size);

// The capacity to grow to when `needed` bytes no longer fit in `capacity`: at least double
// the present capacity (so writing piece by piece stays linear), rounded up to the step.
// -1 when `needed` cannot be rounded.
long long GrowthCapacity(long long needed, long long capacity);

// The end offset of writing `count` bytes at `position`, or -1 when the write is refused: no
// bytes, a negative position, or an end past kMaxContentEnd (it would wrap at 2^32). Inline:
// it is on the path of every small write.
inline long long WriteEnd(long long position, unsigned int count) {
    if (count == 0 || position < 0 || position > kMaxContentEnd) return -1;
    const long long end = position + static_cast<long long>(count);
    return end > kMaxContentEnd ? -1 : end;
}

// The content (followed by one zero byte) against `text` (followed by its terminator), byte by
// byte as memcmp does, with ASCII letters folded when `ignoreCase`; never reads past either.
// Negative, zero or positive.
int CompareContent(const char* content, size_t size, const char* text, size_t textLength,
                   bool ignoreCase);

// The bytes as UTF-16 little-endian code units: (size + 1) / 2 units, an odd last byte taken
// with a zero high byte. Char holds a code unit (wchar_t is wider than that off Windows).
template <typename Char>
std::basic_string<Char> BytesAsUtf16LE(const char* bytes, size_t size) {
    static_assert(sizeof(Char) >= 2, "UTF-16 code units");
    std::basic_string<Char> out((size + 1) / 2, Char(0));
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < out.size(); ++i) {
        const uint16_t low = b[2 * i];
        const uint16_t high = 2 * i + 1 < size ? b[2 * i + 1] : 0;
        out[i] = static_cast<Char>(low | (high << 8));
    }
    return out;
}

}  // namespace portable
}  // namespace VxTolvar
