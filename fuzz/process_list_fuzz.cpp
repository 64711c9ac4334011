// The walk over a SystemProcessInformation buffer, on any bytes. Properties: the walk reads
// only entries whose head lies whole inside the size it is given (ASan: nothing outside), each
// entry past the last by at least a head, so it always ends; the entries are exactly those of
// the documented chain; a shorter size gives a prefix of the same list.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz_target.h"
#include "process/pure/process_list.h"
#include "tests/process/pure/process_list_writer.h"

using namespace VxTolvar::portable;
using process_list_test::ListBuffer;

namespace {

void AddList(tolvar_fuzz::Seeds& seeds, const ListBuffer& list, size_t size = static_cast<size_t>(-1)) {
    seeds.Add(list.data(), std::min(size, list.size()));
}

uint64_t Le(const unsigned char* p, size_t bytes) {
    uint64_t v = 0;
    for (size_t i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
    return v;
}

// The chain as documented: the entry offsets, each head inside `size`.
std::vector<size_t> ReferenceOffsets(const unsigned char* data, size_t size) {
    std::vector<size_t> offsets;
    size_t offset = 0;
    while (offset + kProcessEntryHeadSize <= size) {
        offsets.push_back(offset);
        uint64_t next = Le(data + offset + kProcessEntryNextOffset, 4);
        if (next == 0 || next < kProcessEntryHeadSize || offset + next > size) break;
        offset += next;
    }
    return offsets;
}

void CheckWalk(const unsigned char* data, size_t size) {
    const std::vector<ProcessListEntry> entries = WalkProcessList(data, size);
    const std::vector<size_t> offsets = ReferenceOffsets(data, size);
    FUZZ_CHECK(entries.size() == offsets.size());
    FUZZ_CHECK(entries.size() <= size / kProcessEntryHeadSize);
    for (size_t i = 0; i < entries.size(); ++i) {
        // Each entry lies inside the buffer, past the one before it by a head at least.
        FUZZ_CHECK(offsets[i] + kProcessEntryHeadSize <= size);
        if (i > 0) FUZZ_CHECK(offsets[i] >= offsets[i - 1] + kProcessEntryHeadSize);
        FUZZ_CHECK(entries[i].pid == Le(data + offsets[i] + kProcessEntryPidOffset, 8));
        FUZZ_CHECK(entries[i].parentPid == Le(data + offsets[i] + kProcessEntryParentOffset, 8));
    }
}

}  // namespace

void WriteSeeds(tolvar_fuzz::Seeds& seeds) {
    const size_t head = kProcessEntryHeadSize;
    // Well-formed chains: the system's idle and system processes, then ordinary ones with
    // image-name space after their heads.
    ListBuffer system(1024);
    system.Entry(0, 256, 0, 0).Entry(256, 200, 4, 0).Entry(456, 0, 0x1122334455667788ull, 0x99);
    AddList(seeds, system);
    ListBuffer minimal(20 * head);
    for (size_t i = 0; i < 20; ++i) minimal.Entry(i * head, i + 1 < 20 ? static_cast<uint32_t>(head) : 0, 100 + i, 4);
    AddList(seeds, minimal);
    AddList(seeds, ListBuffer(head).Entry(0, 0, 7, 1));
    AddList(seeds, ListBuffer(256 + head).Entry(0, 256, 7, 1).Entry(256, 0, 8, 1));  // ends at the end
    // Hostile: offsets past the end, the largest offset, overlapping entries, a next entry cut
    // short, a first entry cut short, a size shorter than the chain, nothing at all.
    AddList(seeds, ListBuffer(512).Entry(0, 0x10000000, 7, 1));
    AddList(seeds, ListBuffer(512).Entry(0, 0xFFFFFFFF, 7, 1));
    AddList(seeds, ListBuffer(1024).Entry(0, 8, 7, 1));
    AddList(seeds, ListBuffer(1024).Entry(0, static_cast<uint32_t>(head - 1), 7, 1));
    AddList(seeds, ListBuffer(300).Entry(0, 256, 7, 1).Entry(256, 0, 8, 1));
    AddList(seeds, ListBuffer(head - 1).Entry(0, 0, 7, 1));
    AddList(seeds, ListBuffer(1024).Entry(0, 256, 7, 1).Entry(256, 0, 8, 1), 300);
    AddList(seeds, ListBuffer(512).Entry(0, 512, 7, 1));  // an offset of exactly the size
    seeds.Add(std::string());
}

void FuzzOne(const uint8_t* data, size_t size) {
    CheckWalk(data, size);
    // A size shorter than the buffer: a prefix of the same list, read inside that size (an
    // exact copy, so a read past it leaves the allocation).
    const std::vector<ProcessListEntry> whole = WalkProcessList(data, size);
    for (size_t cut : {size / 2, size > 0 ? size - 1 : 0, size_t(kProcessEntryHeadSize)}) {
        if (cut > size) continue;
        std::unique_ptr<unsigned char[]> exact(new unsigned char[cut]);
        if (cut) std::memcpy(exact.get(), data, cut);
        CheckWalk(exact.get(), cut);
        const std::vector<ProcessListEntry> part = WalkProcessList(exact.get(), cut);
        FUZZ_CHECK(part.size() <= whole.size());
        for (size_t i = 0; i < part.size(); ++i) {
            FUZZ_CHECK(part[i].pid == whole[i].pid && part[i].parentPid == whole[i].parentPid);
        }
    }
    FUZZ_CHECK(WalkProcessList(nullptr, size).empty());
}
