// The memory stream's block requests, seen through its allocator seam: the capacity steps,
// geometric growth, and growth that fails.
#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "streams/memory_stream_internal.h"
#include "support/log_capture.h"
#include "tolvar/streams/memory_stream.h"

using namespace VxTolvar;

namespace {

// Recording and Poisoning are plain functions, so what they share with the tests sits in globals,
// which SetUp resets.
std::vector<size_t> g_requests;
bool g_fail = false;

void* Recording(size_t size) {
    // Noted before the outcome is decided, so refused requests count too.
    g_requests.push_back(size);
    return g_fail ? nullptr : std::malloc(size);
}

// Poisons a block as it goes, as a real allocator may reuse it at once.
void Poisoning(void* block) {
    // The size has to be asked for while the block is still allocated.
    if (block) std::memset(block, 0xDD, _msize(block));
    std::free(block);
}

class MemoryStreamBlocks : public ::testing::Test {
protected:
    void SetUp() override {
        g_requests.clear();
        g_fail = false;
        previous_ = memory_stream_internal::SetAllocator({&Recording, &Poisoning});
    }
    // Streams local to a test body are gone by now, so their blocks were freed by the allocator
    // that made them.
    void TearDown() override { memory_stream_internal::SetAllocator(previous_); }

private:
    memory_stream_internal::Allocator previous_{nullptr, nullptr};
};

TEST_F(MemoryStreamBlocks, BlocksAreCapacityPlusTwoInSteps) {
    MemoryrStream s;
    s.Write("x", 1);
    EXPECT_EQ(g_requests, (std::vector<size_t>{8192 + 2}));
    const std::string more(8192, 'y');
    s.Write(more.data(), 8192);  // 8193 in all
    // 1 + 8192 = 8193 bytes no longer fit the first step of 8192, so the capacity goes to 16384.
    EXPECT_EQ(g_requests.back(), 16384u + 2);
    EXPECT_EQ(s.ToString(), "x" + more);
    s.SetSize(100);
    s.SetSize(100);  // the present size: trimmed to exactly the content
    EXPECT_EQ(g_requests.back(), 100u + 2);
    EXPECT_EQ(s.ToString(), "x" + more.substr(0, 99));
}

TEST_F(MemoryStreamBlocks, PiecewiseWritingGrowsGeometrically) {
    MemoryrStream s;
    const std::string piece(4096, 'p');
    for (int i = 0; i < 4096; ++i) ASSERT_EQ(s.Write(piece.data(), 4096), 4096u);  // 16 MiB
    EXPECT_EQ(s.Size(), 16 << 20);
    // Doubling from 8192 reaches 16 MiB with the 12th request; growing by 8192 each time would
    // take 2048.
    EXPECT_LE(g_requests.size(), 12u);
    // Appending character runs grows the same way.
    g_requests.clear();
    MemoryrStream t;
    for (int i = 0; i < 100000; ++i) t.Append('c', 3);
    EXPECT_EQ(t.Size(), 300000);
    // Seven doubling steps, 8192 to 524288, hold 300000 bytes.
    EXPECT_LE(g_requests.size(), 8u);
}

TEST_F(MemoryStreamBlocks, FailedGrowthLeavesContentSizeAndPosition) {
    MemoryrStream s("content");
    s.Seek(2, SeekBegin);
    const std::string big(10000, 'b');
    // Set after the stream has its first block, so that just the growth fails.
    g_fail = true;
    tolvar_test::LogCapture log;
    // 2 + 10000 bytes exceed the 8192 available.
    EXPECT_EQ(s.Write(big.data(), 10000), 0u);
    s.Seek(0, SeekEnd);
    s.Append('z', 9000);
    s.Append(big.c_str());
    EXPECT_TRUE(log.Contains(LOG_LEVEL_ERROR, L"Realloc Failed!(VxTolvar::MemoryrStream::Realloc)"));
    EXPECT_TRUE(log.Contains(LOG_LEVEL_ERROR, L"stream write error!(VxTolvar::MemoryrStream::Append)"));
    EXPECT_EQ(s.ToString(), "content");
    // The Seek to the end put it here; the refused appends did not move it.
    EXPECT_EQ(s.Position(), 7);
    EXPECT_STREQ(s.c_str(), "content");

    MemoryrStream fresh;
    EXPECT_EQ(fresh.Write("a", 1), 0u);
    EXPECT_EQ(fresh.Size(), 0);
    // Without a first block there is no memory at all, and reading still has to cope.
    EXPECT_EQ(fresh.Memory(), nullptr);
    char c;
    EXPECT_EQ(fresh.Read(&c, 1), 0u);

    g_fail = false;
    EXPECT_EQ(s.Write("!", 1), 1u);
    EXPECT_EQ(s.ToString(), "content!");
}

TEST_F(MemoryStreamBlocks, CopiesFromItsOwnBlockSurviveTheBlockMoving) {
    std::string text(6000, '\0');
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
    MemoryrStream s(text.c_str());
    s.Append(s);  // 12000 bytes: the block moves while its own bytes are copied
    EXPECT_EQ(s.ToString(), text + text);
    // The source pointer goes stale when the block moves; the freed block is full of 0xDD, so a
    // late copy would show.
    s.Append(s.Memory() + 1, 9000);  // 21000: moves again
    EXPECT_EQ(s.ToString(), text + text + (text + text).substr(1, 9000));
    s.Assign(s.Memory() + 5, 10);
    EXPECT_EQ(s.ToString(), text.substr(5, 10));
}

}  // namespace
