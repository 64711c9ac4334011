#include "support/resource_count.h"

#include <windows.h>

#include <vector>

namespace tolvar_test {

size_t CountOpenHandles(unsigned long limit) {
    // Handle values are handed out from the bottom of the table: after 4096 unused values in a
    // row past the last open one there are no more (each probe is a server call under Wine).
    size_t count = 0;
    ULONG_PTR lastOpen = 0;
    for (ULONG_PTR value = 4; value <= limit && value <= lastOpen + 4 * 4096; value += 4) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) {
            ++count;
            lastOpen = value;
        }
    }
    return count;
}

long long HeapBytesInUse() {
    DWORD count = GetProcessHeaps(0, nullptr);
    std::vector<HANDLE> heaps(count + 16);
    count = GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data());
    long long total = 0;
    for (DWORD i = 0; i < count && i < heaps.size(); ++i) {
        if (!HeapLock(heaps[i])) continue;
        PROCESS_HEAP_ENTRY entry = {};
        while (HeapWalk(heaps[i], &entry)) {
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) total += entry.cbData;
        }
        HeapUnlock(heaps[i]);
    }
    return total;
}

Growth MeasureGrowth(const std::function<void()>& operation, int warmUp, int iterations) {
    for (int i = 0; i < warmUp; ++i) operation();
    const size_t handlesBefore = CountOpenHandles();
    const long long heapBefore = HeapBytesInUse();
    for (int i = 0; i < iterations; ++i) operation();
    Growth growth;
    growth.handles = static_cast<long long>(CountOpenHandles()) - static_cast<long long>(handlesBefore);
    growth.heapBytes = HeapBytesInUse() - heapBefore;
    return growth;
}

}  // namespace tolvar_test
