// What a process holds, for leak checks: open handles and heap bytes in use.
// GetProcessHandleCount always answers 0 under Wine, so handles are counted by probing the
// handle values; heap use is summed over every heap of the process with HeapWalk.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace tolvar_test {

// Handle values 4, 8, ... up to `limit` that name an open handle of this process.
size_t CountOpenHandles(unsigned long limit = 0x100000);
// Bytes of busy heap blocks over all heaps of the process.
long long HeapBytesInUse();

struct Growth {
    long long handles = 0;
    long long heapBytes = 0;
};

// Runs `operation` `warmUp` times (caches, singletons and lazy loads settle), measures, runs it
// `iterations` more times and measures again.
Growth MeasureGrowth(const std::function<void()>& operation, int warmUp, int iterations);

}  // namespace tolvar_test
