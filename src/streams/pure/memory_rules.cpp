#include "streams/pure/memory_rules.h"

#include <limits>

namespace VxTolvar {
namespace portable {
namespace {

constexpr long long kLimit = std::numeric_limits<long long>::max() - kCapacityStep;

long long RoundUp(long long value) { return (value + kCapacityStep - 1) & ~(kCapacityStep - 1); }

unsigned char Fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

}  // namespace

long long RequestedCapacity(long long requested, long long size) {
    if (requested < 0 || requested > kLimit) return -1;
    if (requested == 0 || requested == size) return requested;
    return RoundUp(requested);
}

long long GrowthCapacity(long long needed, long long capacity) {
    if (needed < 0 || needed > kLimit) return -1;
    long long target = needed;
    if (capacity > 0 && capacity <= kLimit / 2 && capacity * 2 > target) target = capacity * 2;
    return RoundUp(target);
}

int CompareContent(const char* content, size_t size, const char* text, size_t textLength,
                   bool ignoreCase) {
    const auto* a = reinterpret_cast<const unsigned char*>(content);
    const auto* b = reinterpret_cast<const unsigned char*>(text);
    // Both sides carry one zero byte after their bytes; compare up to the shorter of the two.
    const size_t common = (size < textLength ? size : textLength) + 1;
    for (size_t i = 0; i < common; ++i) {
        unsigned char x = i < size ? a[i] : 0;
        unsigned char y = i < textLength ? b[i] : 0;
        if (ignoreCase) {
            x = Fold(x);
            y = Fold(y);
        }
        if (x != y) return static_cast<int>(x) - static_cast<int>(y);
    }
    // Equal as far as the shorter side goes, terminator included: the longer one is greater.
    if (size == textLength) return 0;
    return size > textLength ? 1 : -1;
}

}  // namespace portable
}  // namespace VxTolvar
