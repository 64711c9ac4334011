// Internal seam of the memory stream: its block allocator, replaceable by the tests to show
// what a failed allocation does.
#pragma once

#include <cstddef>

namespace VxTolvar {
namespace memory_stream_internal {

using ReallocFn = void* (*)(void* block, size_t size);
// Installs `fn` (null: std::realloc) and returns the previous allocator.
ReallocFn SetRealloc(ReallocFn fn);

}  // namespace memory_stream_internal
}  // namespace VxTolvar
