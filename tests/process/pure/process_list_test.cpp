/*
 * Checks the walk over a chained process list, both on a well-formed buffer and on ones whose
 * offsets or sizes are wrong. ListBuffer lays out the entries, WalkProcessList turns them into a
 * vector, and Pids reduces that to the ids compared. Entries found before the chain breaks are
 * kept, and the walk must not step outside the size it was given.
 */
#include "process/pure/process_list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "process_list_writer.h"

namespace VxTolvar {
namespace portable {
namespace {

using process_list_test::ListBuffer;

std::vector<std::uint64_t> Pids(const std::vector<ProcessListEntry>& entries) {
    std::vector<std::uint64_t> pids;
    for (const auto& e : entries) pids.push_back(e.pid);
    return pids;
}

TEST(ProcessListWalk, FollowsTheChainToItsZeroOffset) {
    ListBuffer list(1024);
    // Offsets count from the current entry, not from the buffer's start: 256 + 200 = 456. The last
    // pid needs more than 32 bits, so a truncated read would show.
    list.Entry(0, 256, 0, 0).Entry(256, 200, 4, 0).Entry(456, 0, 0x1122334455667788ull, 0x99);
    auto entries = WalkProcessList(list.data(), list.size());
    ASSERT_EQ(Pids(entries), (std::vector<std::uint64_t>{0, 4, 0x1122334455667788ull}));
    EXPECT_EQ(entries[2].parentPid, 0x99u);
    EXPECT_TRUE(IsPseudoProcess(entries[0].pid));
    EXPECT_TRUE(IsPseudoProcess(entries[1].pid));
    EXPECT_FALSE(IsPseudoProcess(entries[2].pid));
}

TEST(ProcessListWalk, HostileBuffersEndTheWalkInsideTheBuffer) {
    struct Case {
        const char* what;
        ListBuffer list;
        std::size_t size;  // bytes the walk is given
        std::vector<std::uint64_t> pids;
    };
    const std::size_t head = kProcessEntryHeadSize;
    std::vector<Case> cases;
    // Entry returns a reference to the temporary buffer, which the Case copies before the
    // temporary is gone.
    cases.push_back({"a single entry", ListBuffer(head).Entry(0, 0, 7, 1), head, {7}});
    cases.push_back({"an offset past the end", ListBuffer(512).Entry(0, 0x10000000, 7, 1), 512, {7}});
    cases.push_back({"the largest offset", ListBuffer(512).Entry(0, 0xFFFFFFFF, 7, 1), 512, {7}});
    cases.push_back({"a next entry cut short", ListBuffer(300).Entry(0, 256, 7, 1).Entry(256, 0, 8, 1), 300, {7}});
    // A head that ends on the last byte still counts, so the bound is inclusive.
    cases.push_back({"a next entry ending exactly at the end",
                     ListBuffer(256 + head).Entry(0, 256, 7, 1).Entry(256, 0, 8, 1), 256 + head, {7, 8}});
    // The second entry is whole in memory, but only 300 - 256 = 44 bytes of it are inside the
    // given size.
    cases.push_back({"a size shorter than the buffer", ListBuffer(1024).Entry(0, 256, 7, 1).Entry(256, 0, 8, 1),
                     300, {7}});
    cases.push_back({"a first entry cut short", ListBuffer(head - 1).Entry(0, 0, 7, 1), head - 1, {}});
    cases.push_back({"an empty buffer", ListBuffer(0), 0, {}});
    // The next entry would begin inside the current head, so the walk stops there.
    cases.push_back({"overlapping entries", ListBuffer(1024).Entry(0, 8, 7, 1), 1024, {7}});
    cases.push_back({"an offset of one head", ListBuffer(1024).Entry(0, head, 7, 1).Entry(head, 0, 8, 1), 1024,
                     {7, 8}});
    for (const Case& c : cases) {
        EXPECT_EQ(Pids(WalkProcessList(c.list.data(), c.size)), c.pids) << c.what;
    }
    EXPECT_TRUE(WalkProcessList(nullptr, 4096).empty());
}

TEST(ProcessListWalk, ALongChainOfMinimalEntriesEnds) {
    // Every entry one head long, all pointing on: as many entries as fit, then the end.
    const std::size_t count = 1000;
    ListBuffer list(count * kProcessEntryHeadSize);
    // The last entry points exactly at the buffer's end, so no zero offset stops this chain.
    for (std::size_t i = 0; i < count; ++i)
        list.Entry(i * kProcessEntryHeadSize, static_cast<std::uint32_t>(kProcessEntryHeadSize), i + 10, 0);
    EXPECT_EQ(WalkProcessList(list.data(), list.size()).size(), count);
}

}  // namespace
}  // namespace portable
}  // namespace VxTolvar
