// Stream, HandleStream and FileStream: the copy operations, sizes and positions, the open
// modes and the failure results.
#include <windows.h>

#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>
#include <string>
#include <type_traits>
#include <vector>

#include "core/win_handles.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "tolvar/streams/memory_stream.h"
#include "tolvar/streams/stream.h"

using namespace VxTolvar;
using tolvar_test::LogCapture;
using tolvar_test::TempDir;

namespace {

// Two copies would both close one handle, and the second close could hit an unrelated handle that
// has taken over the value.
static_assert(!std::is_copy_constructible<FileStream>::value, "a FileStream owns its handle alone");
static_assert(!std::is_copy_assignable<FileStream>::value, "a FileStream owns its handle alone");

const wchar_t kReadBufferError[] = L"read buffer error!(VxTolvar::Stream::ReadBuffer)";
const wchar_t kWriteBufferError[] = L"write buffer error!(VxTolvar::Stream::WriteBuffer)";

// The period of 23 does not divide the 61440-byte copy block, so a repeated or misplaced block
// changes the text. A shorter pattern is a prefix of a longer one, which lets tests compare
// partial copies with Pattern(n).
std::string Pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 23);
    return s;
}

// A stream over a string that records each Read size, hands out at most `readLimit` bytes in
// all (then reads give 0, as at an end that came early) and accepts at most `writeLimit` bytes.
class ScriptedStream : public Stream {
public:
    explicit ScriptedStream(std::string data = "") : data_(std::move(data)) {}
    unsigned int Read(void* buffer, unsigned int count) override {
        // Records the size asked for, before any limit applies, so tests can see how a copy splits
        // its work.
        reads.push_back(count);
        size_t left = position_ < static_cast<long long>(data_.size()) ? data_.size() - position_ : 0;
        // The limit counts bytes over all reads, and Seek does not reset it. With a limit of
        // 70000, reads of 61440 and 38560 give 61440 and 8560 bytes.
        size_t allowed = readLimit > given_ ? readLimit - given_ : 0;
        size_t n = std::min<size_t>({count, left, allowed});
        memcpy(buffer, data_.data() + position_, n);
        position_ += n;
        given_ += n;
        return static_cast<unsigned int>(n);
    }
    unsigned int Write(const void* buffer, unsigned int count) override {
        size_t n = std::min<size_t>(count, writeLimit > written_ ? writeLimit - written_ : 0);
        // Grows the string only when the write passes its end; a write inside the data overwrites
        // and keeps the length.
        if (position_ + n > data_.size()) data_.resize(position_ + n);
        memcpy(&data_[position_], buffer, n);
        position_ += n;
        written_ += n;
        return static_cast<unsigned int>(n);
    }
    long long Seek(long long offset, SeekOrigin origin) override {
        long long base = origin == SeekBegin ? 0 : origin == SeekCurrent ? position_ : static_cast<long long>(data_.size());
        position_ = base + offset;
        return position_;
    }
    void SetSize(long long size) override { data_.resize(static_cast<size_t>(size)); }
    const std::string& data() const { return data_; }

    std::vector<unsigned int> reads;
    size_t readLimit = static_cast<size_t>(-1);
    size_t writeLimit = static_cast<size_t>(-1);

private:
    std::string data_;
    long long position_ = 0;
    size_t given_ = 0;
    size_t written_ = 0;
};

// Accepts `limit` bytes, then fails (badbit).
class LimitedBuf : public std::streambuf {
public:
    explicit LimitedBuf(size_t limit) : limit_(limit) {}
    std::string data;

protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        // Both write paths keep data.size() at or below limit_, so the subtraction cannot wrap.
        // Returning less than n is what makes ostream::write set badbit.
        std::streamsize take = std::min<std::streamsize>(n, static_cast<std::streamsize>(limit_ - data.size()));
        data.append(s, static_cast<size_t>(take));
        return take;
    }
    // No put area is set, so characters put singly arrive here and must obey the same limit.
    int_type overflow(int_type c) override {
        if (data.size() >= limit_ || c == traits_type::eof()) return traits_type::eof();
        data += static_cast<char>(c);
        return c;
    }

private:
    size_t limit_;
};

TEST(StreamCopy, CountZeroCopiesTheWholeSourceFromItsStartAndNegativeCopiesNothing) {
    ScriptedStream source(Pattern(1000));
    // Starting at 700 tells the two behaviours apart: a copy from the current position would
    // deliver 300 bytes, not 1000.
    source.Seek(700, SeekBegin);
    ScriptedStream target;
    EXPECT_EQ(target.CopyFrom(source, 0), 1000);
    EXPECT_EQ(target.data(), Pattern(1000));
    EXPECT_EQ(target.CopyFrom(source, -5), 0);
    EXPECT_EQ(target.data().size(), 1000u);
}

TEST(StreamCopy, MovesDataInBlocksOf61440Bytes) {
    ScriptedStream source(Pattern(100000));
    ScriptedStream target;
    EXPECT_EQ(source.CopyTo(target, 100000), 100000);
    // The second request is cut to the 38560 bytes still due, and no further read follows to look
    // for the end.
    EXPECT_EQ(source.reads, (std::vector<unsigned int>{61440, 100000 - 61440}));
    EXPECT_EQ(target.data(), Pattern(100000));
}

TEST(StreamCopy, AShortReadCopiesAndReportsOnlyTheBytesThatArrived) {
    // The source ends after 70000 of the 100000 bytes asked for: no stale buffer bytes are
    // written in the missing places.
    ScriptedStream source(Pattern(100000));
    source.readLimit = 70000;
    ScriptedStream target;
    LogCapture log;
    // The first read gives 61440 bytes and the second 8560 of the 38560 asked for, which makes
    // 70000. The missing part shows in the returned count and in the log.
    EXPECT_EQ(target.CopyFrom(source, 100000), 70000);
    EXPECT_EQ(target.data(), Pattern(70000));
    EXPECT_TRUE(log.Contains(LOG_LEVEL_ERROR, kReadBufferError));
}

TEST(StreamCopy, AShortWriteEndsTheCopyWithTheBytesWritten) {
    ScriptedStream source(Pattern(100000));
    ScriptedStream target;
    target.writeLimit = 5000;
    LogCapture log;
    EXPECT_EQ(target.CopyFrom(source, 100000), 5000);
    // A single read shows that the copy stops at once. The source has by then moved past the 5000
    // bytes that the target took, so the two positions no longer match.
    EXPECT_EQ(source.reads.size(), 1u);
    EXPECT_TRUE(log.Contains(LOG_LEVEL_ERROR, kWriteBufferError));
}

TEST(StreamCopy, StandardStreamsBothWaysStoppingAtTheFirstFailedWrite) {
    MemoryrStream stream;
    std::istringstream in(Pattern(150000));
    // 150000 is two full blocks and one of 27120 bytes. An istream::read that meets the end sets
    // failbit even though bytes arrived, so that last part has to be counted all the same.
    EXPECT_EQ(stream.CopyFrom(in), 150000);
    EXPECT_EQ(stream.ToString(), Pattern(150000));

    stream.Seek(0, SeekBegin);
    std::ostringstream out;
    EXPECT_EQ(stream.CopyTo(out), 150000);
    EXPECT_EQ(out.str(), Pattern(150000));

    stream.Seek(0, SeekBegin);
    LimitedBuf limited(70000);  // the second 61440-byte block fails
    std::ostream failing(&limited);
    // The buffer takes 8560 bytes of the second block before it fails, but the result counts only
    // blocks written whole: 61440, not 70000.
    EXPECT_EQ(stream.CopyTo(failing), 61440);

    MemoryrStream empty;
    std::ostringstream none;
    EXPECT_EQ(empty.CopyTo(none), 0);
    EXPECT_TRUE(none.str().empty());
}

TEST(StreamBuffers, NullOrZeroLogsNothingAndShortTransfersAreLogged) {
    MemoryrStream stream("abc");
    stream.Seek(0, SeekBegin);
    char buffer[16];
    LogCapture log;
    stream.ReadBuffer(nullptr, 10);
    stream.ReadBuffer(buffer, 0);
    stream.WriteBuffer(nullptr, 10);
    // This must come before the short read below, which adds a line to the same capture.
    EXPECT_TRUE(log.Lines().empty());
    // Asks for 10 bytes where 3 remain: the shortfall is logged, yet the bytes that did arrive
    // stay in the buffer.
    stream.ReadBuffer(buffer, 10);
    EXPECT_TRUE(log.Contains(LOG_LEVEL_ERROR, kReadBufferError));
    EXPECT_EQ(std::string(buffer, 3), "abc");
}

TEST(FileStreamTest, MissingFileIsNotOpenedAndEveryOperationFails) {
    TempDir dir;
    // Mode 0 opens an existing file for reading and does not create one. The negation and the
    // pointer conversion below must agree with IsOpened().
    FileStream stream(dir.File(L"missing.bin"), 0);
    EXPECT_FALSE(stream.IsOpened());
    EXPECT_TRUE(!stream);
    EXPECT_EQ(static_cast<void*>(stream), nullptr);
    char buffer[4];
    EXPECT_EQ(stream.Read(buffer, 4), 0u);
    EXPECT_EQ(stream.Seek(0, SeekBegin), -1);
    EXPECT_EQ(stream.Size(), -1);
}

TEST(FileStreamTest, CreateWriteSeekReadAndSize) {
    TempDir dir;
    const std::wstring path = dir.File(L"f\u00fcr.bin");
    {
        FileStream stream(path, 0xFFFF);
        ASSERT_TRUE(stream.IsOpened());
        EXPECT_EQ(static_cast<void*>(stream), static_cast<void*>(&stream));
        EXPECT_EQ(stream.Write("hello world", 11), 11u);
        EXPECT_EQ(stream.Seek(6, SeekBegin), 6);
        EXPECT_EQ(stream.Size(), 11);
        EXPECT_EQ(stream.Position(), 6);  // Size() keeps the position
        char buffer[8] = {};
        // Only 5 bytes follow offset 6, so asking for 8 gives a short count and not a failure.
        EXPECT_EQ(stream.Read(buffer, 8), 5u);
        EXPECT_EQ(std::string(buffer, 5), "world");
        stream.SetSize(5);
        EXPECT_EQ(stream.Size(), 5);
        // The read left the position at 11; SetSize moves it to the new end.
        EXPECT_EQ(stream.Position(), 5);
    }
    // The block above has ended, so its stream has closed the file before it is read back by path.
    EXPECT_EQ(tolvar_test::ReadFileBytes(path), "hello");
    {
        FileStream again(path, 0xFFFF);  // truncates
        EXPECT_EQ(again.Size(), 0);
    }
}

TEST(FileStreamTest, ModesChooseAccessAndSharingAndRefuseTheRest) {
    TempDir dir;
    const std::wstring path = dir.File(L"m.bin");
    ASSERT_TRUE(tolvar_test::WriteFileBytes(path, "data"));
    // In the modes opened below, the low hex digit chooses access (0 read, 1 write) and the next
    // one sharing (2 others read, 4 others read and write). Mode 3 fails on its access digit,
    // since sharing 0 works in mode 0; 0x50 fails on its sharing digit, since access 0 works.
    for (unsigned long refused : {3ul, 0x50ul, 0x52ul, 0x73ul}) {
        FileStream stream(path, refused);
        EXPECT_FALSE(stream.IsOpened()) << refused;
    }
    {
        FileStream reader(path, 0);  // read, no sharing
        ASSERT_TRUE(reader.IsOpened());
        EXPECT_EQ(reader.Write("x", 1), 0u);
        // This open would share everything, but the first handle allows no sharing and that
        // decides.
        FileStream second(path, 0x40);
        EXPECT_FALSE(second.IsOpened());
        // Reads the error left by the failed open, so no other Windows call should be put in
        // between.
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    }
    {
        FileStream shared(path, 0x40);  // read, others may read and write
        ASSERT_TRUE(shared.IsOpened());
        FileStream writer(path, 0x41);  // write, others may read and write
        ASSERT_TRUE(writer.IsOpened());
        EXPECT_EQ(writer.Write("D", 1), 1u);
        // Windows checks sharing in both directions: the new open must also allow the access that
        // existing handles already have.
        FileStream readOnlyShare(path, 0x20);  // others may only read: the writer is in the way
        EXPECT_FALSE(readOnlyShare.IsOpened());
    }
    {
        FileStream writeOnly(path, 0x01);
        ASSERT_TRUE(writeOnly.IsOpened());
        char c;
        EXPECT_EQ(writeOnly.Read(&c, 1), 0u);
    }
    // Only the writer's one byte changed, so none of the opens above truncated the file.
    EXPECT_EQ(tolvar_test::ReadFileBytes(path), "Data");
}

TEST(HandleStreamTest, SetSizeOnAReadOnlyHandleIsLoggedAndTheHandleIsNotOwned) {
    TempDir dir;
    const std::wstring path = dir.File(L"r.bin");
    ASSERT_TRUE(tolvar_test::WriteFileBytes(path, "0123456789"));
    VxTolvar::win::UniqueFile file(
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(file.valid());
    {
        HandleStream stream(file.get());
        HandleStream copy(stream);
        EXPECT_EQ(copy.Handle(), file.get());
        LogCapture log;
        // The handle lacks write access, so the size cannot change. SetSize returns nothing, which
        // leaves the log as the only sign of failure.
        stream.SetSize(4);
        EXPECT_TRUE(log.Contains(LOG_LEVEL_ERROR, L"set stream size failed!(VxTolvar::HandleStream::SetSize)"));
        EXPECT_EQ(stream.Size(), 10);
        // Two streams over one handle share its position.
        copy.Seek(3, SeekBegin);
        char c = 0;
        // The position belongs to the open file and not to the stream object, so the seek through
        // copy decides what stream reads.
        EXPECT_EQ(stream.Read(&c, 1), 1u);
        EXPECT_EQ(c, '3');
    }
    // Still open after both streams went.
    LARGE_INTEGER size;
    // Succeeds only if neither stream closed the handle when it was destroyed.
    EXPECT_TRUE(GetFileSizeEx(file.get(), &size));
    file.reset();

    HandleStream null(nullptr);
    char c;
    EXPECT_EQ(null.Read(&c, 1), 0u);
    EXPECT_EQ(null.Seek(0, SeekBegin), -1);
    EXPECT_EQ(null.Size(), -1);
    EXPECT_EQ(null.Write(nullptr, 1), 0u);
}

}  // namespace
