/*
 * Decodes a chain of variable-length entries byte by byte, so neither host byte order nor buffer
 * alignment matters.
 */
#include "process/pure/process_list.h"

namespace VxTolvar {
namespace portable {

namespace {

// Little-endian, as the x64 buffer is, whatever the host.
std::uint64_t ReadLittleEndian(const unsigned char* at, std::size_t bytes) {
    std::uint64_t value = 0;
    // Goes from the highest byte down: bytes 34 12 give 0x1234.
    for (std::size_t i = bytes; i > 0; --i) value = (value << 8) | at[i - 1];
    return value;
}

}  // namespace

std::vector<ProcessListEntry> WalkProcessList(const unsigned char* buffer, std::size_t size) {
    std::vector<ProcessListEntry> entries;
    if (!buffer) return entries;
    std::size_t offset = 0;
    // The size test comes first: below 96 the subtraction would wrap and let reads run past the
    // buffer.
    while (size >= kProcessEntryHeadSize && offset <= size - kProcessEntryHeadSize) {
        const unsigned char* entry = buffer + offset;
        ProcessListEntry record;
        record.pid = ReadLittleEndian(entry + kProcessEntryPidOffset, 8);
        record.parentPid = ReadLittleEndian(entry + kProcessEntryParentOffset, 8);
        entries.push_back(record);
        const std::uint64_t next = ReadLittleEndian(entry + kProcessEntryNextOffset, 4);
        // With size 200 and offset 96, a next of 104 passes, but offset 200 then ends the loop.
        if (next < kProcessEntryHeadSize || next > size - offset) break;  // 0 included: the end
        offset += static_cast<std::size_t>(next);
    }
    return entries;
}

}  // namespace portable
}  // namespace VxTolvar
