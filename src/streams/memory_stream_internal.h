// Internal seam of the memory stream: its block allocator, replaceable by the tests to show
// what a failed allocation does.
#pragma once

#include <cstddef>

namespace VxTolvar {
namespace memory_stream_internal {

struct Allocator {
    void* (*allocate)(size_t size);
    void (*release)(void* block);
};
// Installs `allocator` (null members: std::malloc and std::free) and returns the previous one.
Allocator SetAllocator(Allocator allocator);

}  // namespace memory_stream_internal
}  // namespace VxTolvar
