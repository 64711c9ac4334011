// The walk over the process list that ZwQuerySystemInformation(SystemProcessInformation)
// writes: a chain of SYSTEM_PROCESS_INFORMATION entries, each naming the offset of the next.
// Portable: no Windows header; the x64 layout is spelled out below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace VxTolvar {
namespace portable {

// The part of an x64 SYSTEM_PROCESS_INFORMATION entry that is read: the offset of the next
// entry (32-bit, at 0; 0 ends the list), the process id (at 80) and the id of the process
// that created it (at 88), both pointer-sized.
constexpr std::size_t kProcessEntryNextOffset = 0;
constexpr std::size_t kProcessEntryPidOffset = 80;
constexpr std::size_t kProcessEntryParentOffset = 88;
constexpr std::size_t kProcessEntryHeadSize = 96;

struct ProcessListEntry {
    std::uint64_t pid = 0;
    std::uint64_t parentPid = 0;
};

// The entries of the first `size` bytes of `buffer`, in list order. The walk stops at an
// offset of 0, and also, keeping what it has read, where the list cannot be trusted: an entry
// whose head does not lie whole inside `size`, or a next offset smaller than a head (entries
// would overlap; 0 excepted). So no byte outside the buffer is read and the walk always ends.
std::vector<ProcessListEntry> WalkProcessList(const unsigned char* buffer, std::size_t size);

// The idle process (0) and the system process (4): no program, no image path.
inline bool IsPseudoProcess(std::uint64_t pid) { return pid == 0 || pid == 4; }

}  // namespace portable
}  // namespace VxTolvar
