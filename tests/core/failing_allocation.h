// Allocation failure on demand, for white-box tests: include this header in exactly one source
// file of an INTERNAL test program. It replaces the program's global operator new, which the
// library's objects linked into that program use too (the DLL keeps its own). While a
// FailLargeAllocations object lives on a thread, every allocation of that thread of at least
// its size throws std::bad_alloc; smaller ones (a log line's) still succeed. Size 0 lets every
// allocation through, for a scope inside one that fails them.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

namespace tolvar_test {

inline thread_local std::size_t g_failFrom = 0;  // 0: nothing fails

class FailLargeAllocations {
public:
    explicit FailLargeAllocations(std::size_t bytes) : previous_(g_failFrom) { g_failFrom = bytes; }
    ~FailLargeAllocations() { g_failFrom = previous_; }
    FailLargeAllocations(const FailLargeAllocations&) = delete;
    FailLargeAllocations& operator=(const FailLargeAllocations&) = delete;

private:
    std::size_t previous_;
};

}  // namespace tolvar_test

// The other forms (arrays, nothrow, sized and aligned deletes) reach these through the run-time.
void* operator new(std::size_t size) {
    if (tolvar_test::g_failFrom != 0 && size >= tolvar_test::g_failFrom) throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
