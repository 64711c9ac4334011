// MemoryrStream as callers see it (position, size, content, c_str, ToWString) and the faults
// a plain reading of its growth and copy rules would have: wrapping writes, failed growth,
// copies from itself, shrinking, attached buffers.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <type_traits>

#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "tolvar/streams/memory_stream.h"

using namespace VxTolvar;
using tolvar_test::LogCapture;

namespace {

// Copy construction remains possible and is covered in TextOperations.
static_assert(!std::is_copy_assignable<MemoryrStream>::value, "Assign is the deep copy");

const wchar_t kCannotSetCapacity[] = L"Can not set capacity!(VxTolvar::MemoryrStream::SetCapacity)";

// Cycles through the alphabet, so a byte copied from a wrong offset differs from the expected one
// unless the shift is a multiple of 26.
std::string Pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('A' + i % 26);
    return s;
}

// Counts lines that are equal as a whole; the comparison gives 0 or 1 for each.
size_t Count(const LogCapture& log, const std::wstring& line) {
    size_t n = 0;
    for (const auto& l : log.Lines()) n += l == line;
    return n;
}

TEST(MemoryStream, WritesReadsSeeksAndSizes) {
    MemoryrStream s;
    EXPECT_EQ(s.Size(), 0);
    EXPECT_EQ(s.Write("x", 1), 1u);
    EXPECT_EQ(s.Size(), 1);
    EXPECT_EQ(s.Position(), 1);
    const std::string more = Pattern(8192);
    EXPECT_EQ(s.Write(more.data(), 8192), 8192u);
    EXPECT_EQ(s.ToString(), "x" + more);

    char buffer[8];
    EXPECT_EQ(s.Read(buffer, 8), 0u);  // at the end
    // Seeking behind the end is allowed and returns the requested position; reading there yields
    // nothing.
    EXPECT_EQ(s.Seek(100000, SeekBegin), 100000);
    EXPECT_EQ(s.Read(buffer, 8), 0u);  // past the end
    EXPECT_EQ(s.Seek(-3, SeekEnd), 8190);
    EXPECT_EQ(s.Read(buffer, 8), 3u);
    // The content is "x" followed by more, so stream offset 8190 is index 8189 of more.
    EXPECT_EQ(std::string(buffer, 3), more.substr(8189));
    // The read above ended at 8193, so going back by that many bytes lands on 0.
    EXPECT_EQ(s.Seek(-8193, SeekCurrent), 0);
    EXPECT_EQ(s.Seek(5, static_cast<SeekOrigin>(7)), 0);  // unknown origin: unchanged
    // A position before the start is accepted as well, but neither reading nor writing moves any
    // bytes from there.
    s.Seek(-1, SeekBegin);
    EXPECT_EQ(s.Read(buffer, 1), 0u);
    EXPECT_EQ(s.Write("y", 1), 0u);
    // Size() seeks to the end and back: a position before the start is kept too.
    for (long long position : {-1LL, -5LL, 100000LL}) {
        s.Seek(position, SeekBegin);
        EXPECT_EQ(s.Size(), 8193);
        EXPECT_EQ(s.Position(), position);
    }
}

TEST(MemoryStream, WritingPastTheEndFillsTheGapWithZeros) {
    MemoryrStream s;
    // The stream is empty, so this points ten bytes behind its end; the write then makes the size
    // 12.
    s.Seek(10, SeekBegin);
    ASSERT_EQ(s.Write("ab", 2), 2u);
    EXPECT_EQ(s.ToString(), std::string(10, '\0') + "ab");
    // The ull suffix selects the constructor that takes a size. The position stays at 0 instead of
    // moving to the end.
    MemoryrStream sized(5ull);
    EXPECT_EQ(sized.ToString(), std::string(5, '\0'));
    EXPECT_EQ(sized.Position(), 0);
}

TEST(MemoryStream, SetSizeKeepsContentAndMovesAPositionPastTheNewEnd) {
    MemoryrStream s(Pattern(20000).c_str());
    // Gives growth a position that is clearly inside the content, which it must leave alone.
    s.Seek(0, SeekBegin);
    s.SetSize(30000);
    EXPECT_EQ(s.ToString().substr(0, 20000), Pattern(20000));
    EXPECT_EQ(s.ToString().substr(20000), std::string(10000, '\0'));
    EXPECT_EQ(s.Position(), 0);
    // Valid at size 30000 but behind the new end, so shrinking must pull it back to 100.
    s.Seek(25000, SeekBegin);
    // Shrinking across capacity steps keeps the leading bytes.
    s.SetSize(100);
    EXPECT_EQ(s.ToString(), Pattern(100));
    EXPECT_EQ(s.Position(), 100);
    s.SetSize(100);  // the present size: trims, content kept
    EXPECT_EQ(s.ToString(), Pattern(100));
    // A negative size is ignored rather than taken as zero or as a huge unsigned number.
    s.SetSize(-1);
    EXPECT_EQ(s.Size(), 100);
}

TEST(MemoryStream, AWriteWhoseEndWouldWrapAt4GiBIsRefused) {
    MemoryrStream s("keep");
    // In 32 bits the end of each write would wrap to a small number: 0xFFFFFFFF + 26 becomes 25,
    // 0x100000000 + 26 becomes 26 and 0x1FFFFFFF0 + 26 becomes 10. Such an end would seem to fit
    // the existing block while the data went far outside it.
    for (long long position : {0xFFFFFFFFLL, 0x100000000LL, 0x1FFFFFFF0LL}) {
        s.Seek(position, SeekBegin);
        EXPECT_EQ(s.Write("abcdefghijklmnopqrstuvwxyz", 26), 0u) << position;
        EXPECT_EQ(s.ToString(), "keep") << position;
        // A refused write does not advance the position.
        EXPECT_EQ(s.Position(), position);
    }
}

TEST(MemoryStream, GrowthThatCannotBeAllocatedLeavesTheStreamAsItWas) {
    MemoryrStream s("content");
    s.Seek(3, SeekBegin);
    LogCapture log;
    s.SetSize(1LL << 50);  // a petabyte: the allocation fails
    EXPECT_TRUE(log.Contains(LOG_LEVEL_ERROR, L"Realloc Failed!(VxTolvar::MemoryrStream::Realloc)"));
    EXPECT_EQ(s.Size(), 7);
    EXPECT_EQ(s.Position(), 3);
    EXPECT_EQ(s.ToString(), "content");
    EXPECT_STREQ(s.c_str(), "content");
    // Later writes allocate again.
    s.Seek(0, SeekEnd);
    EXPECT_EQ(s.Write("!", 1), 1u);
    EXPECT_EQ(s.ToString(), "content!");
}

TEST(MemoryStream, AssignAndAppendFromItselfKeepTheContent) {
    // 6000 bytes appended to themselves cross the first capacity step, so the block moves
    // while its own bytes are being copied.
    const std::string text = Pattern(6000);
    MemoryrStream s(text.c_str());
    s.Append(s);
    EXPECT_EQ(s.ToString(), text + text);
    // Assigning must not clear the stream before reading the source, as both are the same object.
    s.Assign(s);
    EXPECT_EQ(s.ToString(), text + text);
    EXPECT_EQ(s.Position(), 12000);

    // Pointers into the block itself.
    s.Append(s.Memory() + 1, 5000);
    EXPECT_EQ(s.ToString(), text + text + text.substr(1, 5000));
    // Here source and destination overlap inside one block; three bytes from offset 2 must land at
    // offset 0.
    s.Assign(s.Memory() + 2, 3);
    EXPECT_EQ(s.ToString(), text.substr(2, 3));
    s.Assign(Pattern(9000).c_str());
    // A terminated tail of the stream's own text: 9000 - 8990 = 10 characters are left.
    s.Assign(s.c_str() + 8990);
    EXPECT_EQ(s.ToString(), Pattern(9000).substr(8990));
}

TEST(MemoryStream, TextOperations) {
    MemoryrStream s;
    s.Assign('x', 5);
    EXPECT_EQ(s.ToString(), "xxxxx");
    EXPECT_EQ(s.Position(), 5);
    s.Append('y', 2);
    EXPECT_EQ(s.ToString(), "xxxxxyy");
    EXPECT_EQ(s.Position(), 7);
    // Each call returns the stream, which allows the chain. It adds "a" from the first, "cd" from
    // the second and nothing for a null pointer or a length of 0.
    s.Append("ab", 1).Append("cd").Append(nullptr).Append("zz", 0);
    EXPECT_EQ(s.ToString(), "xxxxxyyacd");
    MemoryrStream other("tail");
    s.Append(other);
    EXPECT_EQ(s.ToString(), "xxxxxyyacdtail");
    // The explicit length keeps the NUL and the byte after it; text passed without a length would
    // end at the NUL.
    s.Assign("a\0b", 3);
    EXPECT_EQ(s.ToString(), std::string("a\0b", 3));
    s.Assign(other);
    EXPECT_EQ(s.ToString(), "tail");
    // The cast picks the overload for text. A null pointer empties the stream.
    s.Assign(static_cast<const char*>(nullptr));
    EXPECT_EQ(s.Size(), 0);
    s.Assign('q', 0);
    EXPECT_EQ(s.Size(), 0);

    MemoryrStream copy(other);
    EXPECT_EQ(copy.ToString(), "tail");
    EXPECT_EQ(copy.Position(), 4);
    MemoryrStream fromData("abcdef", 3);
    EXPECT_EQ(fromData.ToString(), "abc");
}

TEST(MemoryStream, CompareAndCStr) {
    struct Case {
        const char* content;
        const char* text;
        int sign;
        int signNoCase;
    };
    // Bytes are compared first and length decides when one text is the start of the other. "abc"
    // sorts after "ABC" because lower-case letters have higher codes, and the two are equal when
    // case is ignored.
    const Case cases[] = {
        {"", "", 0, 0},       {"abc", "", 1, 1},     {"", "abc", -1, -1},  {"abc", "abc", 0, 0},
        {"abd", "abc", 1, 1}, {"ab", "abc", -1, -1}, {"abc", "ABC", 1, 0}, {"abc", "abcd", -1, -1},
    };
    // Reduces results to -1, 0 or 1, so the table depends on the sign and not on the size of the
    // number.
    auto sign = [](int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; };
    for (const Case& c : cases) {
        MemoryrStream s(c.content);
        EXPECT_EQ(sign(s.Compare(c.text)), c.sign) << c.content << " vs " << c.text;
        EXPECT_EQ(sign(s.CompareNoCase(c.text)), c.signNoCase) << c.content << " vs " << c.text;
        MemoryrStream other(c.text);
        EXPECT_EQ(sign(s.Compare(other)), c.sign) << c.content << " vs stream " << c.text;
    }
    MemoryrStream abc("abc");
    // A null text is not treated like an empty one, which would give 1 for this content; the
    // result is exactly -1.
    EXPECT_EQ(abc.Compare(static_cast<const char*>(nullptr)), -1);
    EXPECT_STREQ(abc.c_str(), "abc");
    MemoryrStream empty;
    // Even a stream that has had nothing written to it gives a valid empty string, not a null
    // pointer.
    EXPECT_STREQ(empty.c_str(), "");
    MemoryrStream withNul("a\0b", 3);
    EXPECT_GT(withNul.Compare("a"), 0);  // equal up to "a\0", then the content is longer
}

TEST(MemoryStream, ToWStringReadsLittleEndianUnitsWithAnOddLastByte) {
    MemoryrStream three("a\0b", 3);
    // The bytes 61 00 form one unit; the lone 62 is taken as a low byte with a high byte of zero,
    // which gives "b".
    EXPECT_EQ(three.ToWString(), L"ab");
    EXPECT_EQ(three.ToWString().size(), 2u);
    // Wide literals are UTF-16 in little-endian order on Windows, so the two characters are the
    // four bytes E9 00 71 67.
    MemoryrStream wide(reinterpret_cast<const char*>(L"\u00e9\u6771"), 4);
    EXPECT_EQ(wide.ToWString(), L"\u00e9\u6771");
    MemoryrStream empty;
    EXPECT_TRUE(empty.ToWString().empty());
    EXPECT_TRUE(empty.ToString().empty());
}

TEST(MemoryStream, InvalidBufferArgumentsAreLogged) {
    char buffer[4] = {'a', 'b', 'c', 'd'};
    // Must exist before the constructors below, since they are what writes the log lines.
    LogCapture log;
    // The last argument decides between using the caller's buffer (true) and copying it (false). A
    // null buffer and a zero size are both turned down, leaving an empty stream.
    MemoryrStream none(nullptr, 4, true);
    MemoryrStream zero(buffer, 0, false);
    EXPECT_EQ(Count(log, L"invalid argument!(VxTolvar::MemoryrStream::MemoryrStream)"), 2u);
    EXPECT_EQ(none.Size(), 0);
    EXPECT_EQ(zero.Size(), 0);
}

TEST(MemoryStream, ACopiedBufferGrowsAndIsIndependent) {
    char buffer[10];
    memcpy(buffer, "0123456789", 10);
    MemoryrStream s(buffer, 10, false);
    EXPECT_EQ(s.Position(), 0);
    EXPECT_NE(s.Memory(), buffer);
    // A stream made from a buffer starts at position 0, so without this the write would replace
    // the digits.
    s.Seek(0, SeekEnd);
    EXPECT_EQ(s.Write("abcdefghij", 10), 10u);
    EXPECT_EQ(s.ToString(), "0123456789abcdefghij");
    EXPECT_EQ(std::string(buffer, 10), "0123456789");
}

// The caller's buffer sits between guard bytes that must never change.
struct GuardedBuffer {
    char before[16];
    char buffer[10];
    char after[16];
    // The three arrays are char members with no padding between them, so a single byte written too
    // far lands in a guard.
    GuardedBuffer() {
        memset(before, 0x5A, sizeof before);
        memcpy(buffer, "0123456789", 10);
        memset(after, 0xA5, sizeof after);
    }
    bool GuardsIntact() const {
        for (char c : before) if (c != 0x5A) return false;
        // 0xA5 is negative where char is signed and would not equal the int 0xA5 without the cast;
        // 0x5A needs none.
        for (char c : after) if (static_cast<unsigned char>(c) != 0xA5) return false;
        return true;
    }
};

TEST(MemoryStream, AttachedBufferIsNeverOverrunGrownOrFreed) {
    GuardedBuffer g;
    LogCapture log;
    {
        // Lives in an inner scope so that its destructor runs before the final checks on the log
        // and the buffer.
        MemoryrStream s(g.buffer, 10, true);
        EXPECT_EQ(s.Memory(), g.buffer);
        EXPECT_EQ(s.Size(), 10);
        char read[10];
        EXPECT_EQ(s.Read(read, 10), 10u);
        EXPECT_EQ(std::string(read, 10), "0123456789");

        // Writes inside the buffer work; one that would not fit stores nothing.
        s.Seek(2, SeekBegin);
        EXPECT_EQ(s.Write("ab", 2), 2u);
        s.Seek(8, SeekBegin);
        // 8 + 3 = 11 bytes do not fit into 10, and the write is refused whole instead of storing
        // the first two.
        EXPECT_EQ(s.Write("XYZ", 3), 0u);
        s.Seek(0, SeekEnd);
        s.Append("more");
        // One byte more than the buffer holds, so the size stays at 10.
        s.SetSize(11);
        EXPECT_EQ(s.Size(), 10);
        s.SetSize(1LL << 40);
        EXPECT_EQ(s.Size(), 10);
        // Full to the end: no room for a terminator, so c_str gives a terminated copy.
        const char* text = s.c_str();
        EXPECT_NE(text, g.buffer);
        EXPECT_STREQ(text, "01ab456789");

        s.SetSize(4);
        EXPECT_EQ(s.ToString(), "01ab");
        // With four bytes of content there is room for the terminator at offset 4, so no copy is
        // needed and the caller's buffer itself is returned.
        EXPECT_EQ(s.c_str(), g.buffer);
        EXPECT_STREQ(s.c_str(), "01ab");
        s.Assign('z', 12);  // does not fit: nothing filled
        // The old content is dropped before the fill is found not to fit, so a failed Assign
        // leaves an empty stream, unlike a failed Append.
        EXPECT_EQ(s.Size(), 0);
        s.Assign("hello");
        EXPECT_EQ(s.ToString(), "hello");
        // Drops the messages of the refused calls above, so the count below covers the destructor
        // alone.
        log.Clear();
    }
    // The destructor's two capacity steps are refused and logged; the buffer is left alone.
    EXPECT_EQ(Count(log, kCannotSetCapacity), 2u);
    EXPECT_TRUE(g.GuardsIntact());
    EXPECT_EQ(std::string(g.buffer, 6), std::string("hello\0", 6));
}

TEST(MemoryStream, AttachedStreamsOverOneBufferAssignWithoutLosingIt) {
    GuardedBuffer g;
    MemoryrStream a(g.buffer, 10, true);
    MemoryrStream b(g.buffer, 10, true);
    // Two different stream objects share the same bytes, so comparing object addresses would not
    // reveal that source and destination are one. Clearing b first would lose the data of a.
    b.Assign(a);
    EXPECT_EQ(b.ToString(), "0123456789");
    EXPECT_TRUE(g.GuardsIntact());
}

TEST(MemoryStream, SaveAndLoadFiles) {
    tolvar_test::TempDir dir;
    // The non-ASCII name has to reach the file system unchanged through the wide path.
    const std::wstring path = dir.File(L"\u6771\u4eac.bin");
    const std::string text = Pattern(200000);
    MemoryrStream s(text.data(), static_cast<int>(text.size()));
    s.Seek(17, SeekBegin);
    s.SaveToFile(path);
    EXPECT_EQ(tolvar_test::ReadFileBytes(path), text);  // from the start, whatever the position

    MemoryrStream loaded("old content");
    // Loading replaces the content; nothing of the old text may remain in front of or behind it.
    loaded.LoadFromFile(path);
    EXPECT_EQ(loaded.ToString(), text);

    loaded.LoadFromFile(dir.File(L"missing"));
    // A file that cannot be opened empties the stream rather than leaving the 200000 bytes loaded
    // before.
    EXPECT_EQ(loaded.Size(), 0);

    MemoryrStream narrow;
    // Uses the overload that takes a narrow path.
    narrow.LoadFromFile(tolvar_test::Narrow(dir.path()) + "\\missing");
    EXPECT_EQ(narrow.Size(), 0);

    MemoryrStream target;
    s.SaveToStream(target);
    EXPECT_EQ(target.ToString(), text);
}

}  // namespace
