// StreamWriter and StreamReader on real streams, and the container conversions: the bytes of
// each type (the full byte tables, both ways, are in the portable core's tests), floats and
// file times, the logged failures, and damaged input.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "tolvar/streams/binary_stream.h"
#include "tolvar/streams/memory_stream.h"
#include "streams/pure/hex_text.h"

using namespace VxTolvar;
using tolvar_test::LogCapture;

namespace {

using tolvar_test::Hex;

// Runs one write callback against a fresh memory stream and returns the bytes it produced. The
// write leaves the position behind its last byte and nothing seeks back, so the rows below also
// rely on ToString giving the stream from its start, whatever the position.
template <typename Write>
std::string Written(Write write) {
    MemoryrStream stream;
    StreamWriter writer(stream);
    write(writer);
    return stream.ToString();
}

TEST(StreamWriterTest, EachTypeGivesItsBytes) {
    struct Row {
        const char* what;
        std::string bytes;
        const char* hex;
    };
    // The first member of FILETIME is the low half. The file time row expects that half first, so
    // a time is written as two 32-bit numbers and not as one 64-bit number, which would begin with
    // A0 B0 C0 D0.
    FILETIME time{0x01020304, 0xA0B0C0D0};
    // Numbers go out high byte first, and a length prefix counts bytes, not characters: L"abc" has
    // the prefix 6. A float travels as text with six decimals, so 1.5 becomes "1.500000" with the
    // prefix 8. The map row lists "b" first on purpose; std::map iterates in key order, so "a" is
    // written first.
    const Row rows[] = {
        {"int32 1", Written([](StreamWriter& w) { w.WriteInt32(1); }), "00 00 00 01"},
        {"uint32", Written([](StreamWriter& w) { w.WriteUInt32(0xFEDCBA98u); }), "FE DC BA 98"},
        {"int64 1", Written([](StreamWriter& w) { w.WriteInt64(1); }), "00 00 00 00 00 00 00 01"},
        {"uint64", Written([](StreamWriter& w) { w.WriteUInt64(0x8000000000000001ull); }), "80 00 00 00 00 00 00 01"},
        {"string abc", Written([](StreamWriter& w) { w.WriteString("abc"); }), "00 00 00 03 61 62 63"},
        {"wide abc", Written([](StreamWriter& w) { w.WriteWString(L"abc"); }), "00 00 00 06 00 61 00 62 00 63"},
        {"wide non-ASCII", Written([](StreamWriter& w) { w.WriteWString(L"\u00fc\u6771"); }), "00 00 00 04 00 FC 67 71"},
        {"float 1.5", Written([](StreamWriter& w) { w.WriteFloat(1.5f); }),
         "00 00 00 08 31 2E 35 30 30 30 30 30"},
        {"file time", Written([&](StreamWriter& w) { w.WriteFileTime(time); }), "01 02 03 04 A0 B0 C0 D0"},
        {"unsigned vector", Written([](StreamWriter& w) { w.WriteIntVector(std::vector<unsigned int>{2}); }),
         "00 00 00 01 00 00 00 02"},
        {"map a first", Written([](StreamWriter& w) { w.WriteStringMap(std::map<std::string, std::string>{{"b", "2"}, {"a", "1"}}); }),
         "00 00 00 02 00 00 00 01 61 00 00 00 01 31 00 00 00 01 62 00 00 00 01 32"},
        {"wide map", Written([](StreamWriter& w) { w.WriteStringMap(std::map<std::wstring, std::wstring>{{L"k", L""}}); }),
         "00 00 00 01 00 00 00 02 00 6B 00 00 00 00"},
    };
    for (const Row& row : rows) EXPECT_EQ(Hex(row.bytes), row.hex) << row.what;
}

// The expected layouts hold no type tags, so the reads must follow the order of the writes
// exactly. A value added to or moved on one side alone makes each later read start at the wrong
// byte.
TEST(StreamReaderTest, EveryTypeRoundTripsThroughAFile) {
    tolvar_test::TempDir dir;
    const std::wstring path = dir.File(L"values.bin");
    FILETIME time{123456789, 987654321};
    {
        // The enclosing block ends before the file is opened again, so the writing stream is
        // destroyed first and the reader works on a finished file.
        FileStream file(path, 0xFFFF);
        StreamWriter w(file);
        w.WriteInt32(-7);
        w.WriteUInt32(4000000000u);
        w.WriteInt64(-1234567890123LL);
        w.WriteUInt64(18000000000000000000ull);
        // The length is passed explicitly because the literal holds a NUL; built from the pointer
        // alone, the string would stop after "bin".
        w.WriteString(std::string("bin\0ary", 7));
        // U+1F600 takes two wchar_t units on Windows, so this also sends a surrogate pair through
        // the 16-bit encoding.
        w.WriteWString(L"Gr\u00fc\u00dfe \U0001F600");
        // The value has to survive as text with six decimals. -2.25 does so exactly, which is why
        // the read below may compare for equality without a tolerance.
        w.WriteFloat(-2.25f);
        w.WriteIntVector(std::vector<int>{1, -2, 3});
        w.WriteStringVector(std::vector<std::string>{"x", "", "z"});
        w.WriteStringVector(std::vector<std::wstring>{L"\u6771", L""});
        w.WriteStringMap(std::map<std::string, std::string>{{"k", "v"}});
        w.WriteStringMap(std::map<std::wstring, std::wstring>{{L"\u00e9", L"\u00e8"}});
        w.WriteFileTime(time);
    }
    FileStream file(path, 0);
    StreamReader r(file);
    EXPECT_EQ(r.ReadInt32(), -7);
    EXPECT_EQ(r.ReadUInt32(), 4000000000u);
    EXPECT_EQ(r.ReadInt64(), -1234567890123LL);
    EXPECT_EQ(r.ReadUInt64(), 18000000000000000000ull);
    EXPECT_EQ(r.ReadString(), std::string("bin\0ary", 7));
    EXPECT_EQ(r.ReadWString(), L"Gr\u00fc\u00dfe \U0001F600");
    EXPECT_EQ(r.ReadFloat(), -2.25f);
    // The vector starts with an element so that the result shows the reader appending: the 0 stays
    // in front of the three values read.
    std::vector<int> ints{0};
    r.ReadIntVector(ints);
    EXPECT_EQ(ints, (std::vector<int>{0, 1, -2, 3}));
    std::vector<std::string> strings;
    r.ReadStringVector(strings);
    EXPECT_EQ(strings, (std::vector<std::string>{"x", "", "z"}));
    std::vector<std::wstring> wides;
    r.ReadStringVector(wides);
    EXPECT_EQ(wides, (std::vector<std::wstring>{L"\u6771", L""}));
    // Reading into a filled map merges: the key "k" from the stream replaces "old", and "other",
    // which the stream does not name, stays.
    std::map<std::string, std::string> map{{"k", "old"}, {"other", "kept"}};
    r.ReadStringMap(map);
    EXPECT_EQ(map, (std::map<std::string, std::string>{{"k", "v"}, {"other", "kept"}}));
    std::map<std::wstring, std::wstring> wideMap;
    r.ReadStringMap(wideMap);
    EXPECT_EQ(wideMap, (std::map<std::wstring, std::wstring>{{L"\u00e9", L"\u00e8"}}));
    FILETIME back = r.ReadFileTime();
    EXPECT_EQ(back.dwLowDateTime, time.dwLowDateTime);
    EXPECT_EQ(back.dwHighDateTime, time.dwHighDateTime);

    LogCapture log;
    // The thirteen values above used up the whole file, so this read finds no bytes. It gives 0
    // and reports the failure through the log, not through an exception.
    EXPECT_EQ(r.ReadInt32(), 0);  // at the end
    EXPECT_TRUE(log.Contains(LOG_LEVEL_ERROR, L"read buffer error!(VxTolvar::Stream::ReadBuffer)"));
}

// A float is parsed from its text, so the bytes can be read without trouble and still hold no
// number. That case has its own log message, separate from the read error of a stream that ends
// early.
TEST(StreamReaderTest, FloatsWithoutANumberGiveZeroAndAreLogged) {
    for (const char* text : {"", "abc"}) {
        MemoryrStream stream;
        StreamWriter(stream).WriteString(text);
        // Writing and reading share one position, so the stream must be rewound or the read would
        // start behind the string.
        stream.Seek(0, SeekBegin);
        LogCapture log;
        EXPECT_EQ(StreamReader(stream).ReadFloat(), 0.0f) << text;
        EXPECT_TRUE(log.Contains(LOG_LEVEL_ERROR, L"The retVal is invalid.(VxPrinterTextUtils::StringToFloatDef)")) << text;
    }
    MemoryrStream stream;
    // Leading blanks are skipped and parsing stops at the first character that cannot belong to
    // the number: "3.5e2" gives 350 and "xyz" is ignored.
    StreamWriter(stream).WriteString("  3.5e2xyz");
    stream.Seek(0, SeekBegin);
    EXPECT_EQ(StreamReader(stream).ReadFloat(), 350.0f);
}

TEST(StreamReaderTest, OddWideCountIsLoggedAndLeavesItsBytes) {
    MemoryrStream stream;
    StreamWriter w(stream);
    // This number stands where ReadWString expects a byte length. Three bytes cannot be whole
    // 16-bit units, so the string is refused after its prefix alone, and the four bytes of the 77
    // are still there for the next read.
    w.WriteUInt32(3);
    w.WriteUInt32(77);
    stream.Seek(0, SeekBegin);
    StreamReader r(stream);
    LogCapture log;
    EXPECT_EQ(r.ReadWString(), L"");
    EXPECT_TRUE(log.Contains(LOG_LEVEL_ERROR, L"stream error(VxTolvar::StreamReader::ReadWString)"));
    EXPECT_EQ(r.ReadUInt32(), 77u);
}

TEST(StreamReaderTest, LyingCountsReadOnlyWhatIsThere) {
    // A 2 GiB string claimed over 3 bytes, and a vector of 0x7FFFFFFF strings over one.
    MemoryrStream stream;
    StreamWriter w(stream);
    w.WriteUInt32(0x7FFFFFFF);
    // A raw Write adds no length prefix, so the false one written above applies to these three
    // bytes.
    stream.Write("abc", 3);
    stream.Seek(0, SeekBegin);
    StreamReader r(stream);
    LogCapture log;
    // A string cut short comes back empty, not as the "abc" that could be read.
    EXPECT_EQ(r.ReadString(), "");
    EXPECT_TRUE(log.Contains(LOG_LEVEL_ERROR, L"read buffer error!(VxTolvar::Stream::ReadBuffer)"));

    MemoryrStream list;
    StreamWriter lw(list);
    lw.WriteUInt32(0x7FFFFFFF);
    lw.WriteString("one");
    list.Seek(0, SeekBegin);
    // The first claimed string, "one", decodes well, yet the result is only "kept": elements read
    // before the data runs out are not appended.
    std::vector<std::string> values{"kept"};
    StreamReader(list).ReadStringVector(values);
    EXPECT_EQ(values, (std::vector<std::string>{"kept"}));

    MemoryrStream negative;
    StreamWriter(negative).WriteUInt32(0xFFFFFFFF);
    negative.Seek(0, SeekBegin);
    std::map<std::wstring, std::wstring> map;
    StreamReader reader(negative);
    // The two damaged reads above have logged errors; without this, the check for an empty log
    // would fail on their lines.
    log.Clear();
    reader.ReadStringMap(map);
    EXPECT_TRUE(map.empty());
    EXPECT_TRUE(log.Lines().empty());  // a negative count is an empty map, not a short read
}

// What a caller compiled against the documented header reserves and reads: 16 bytes, the
// virtual table and the reference to the stream. Reading, also past the end, leaves the guard
// bytes after the 16 alone.
TEST(Layout, ACallerBuiltAgainstTheDocumentedFieldsFindsThemInPlace) {
    MemoryrStream stream;
    StreamWriter(stream).WriteUInt32(7);
    stream.Seek(0, SeekBegin);
    for (int kind = 0; kind < 2; ++kind) {
        SCOPED_TRACE(kind == 0 ? "reader" : "writer");
        // Sixteen bytes for the object and sixteen guard bytes behind it. The fill pattern shows
        // up any write beyond the object's expected end.
        alignas(8) unsigned char storage[32];
        std::memset(storage, 0xA5, sizeof storage);
        Stream* held = nullptr;
        if (kind == 0) {
            auto* reader = new (storage) StreamReader(stream);
            // With 8-byte pointers the virtual table pointer fills bytes 0 to 7, so the reference
            // to the stream is expected at offset 8. Copying it out as a pointer checks both the
            // offset and the target.
            std::memcpy(&held, storage + 8, sizeof held);
            EXPECT_EQ(reader->ReadUInt32(), 7u);
            EXPECT_EQ(reader->ReadUInt32(), 0u);  // past the end
            EXPECT_EQ(reader->ReadString(), "");
            // An object made by placement new is not destroyed by its storage going out of scope,
            // so the destructor is called by hand before the array is used again.
            reader->~StreamReader();
        } else {
            auto* writer = new (storage) StreamWriter(stream);
            std::memcpy(&held, storage + 8, sizeof held);
            writer->WriteInt32(1);
            writer->~StreamWriter();
        }
        EXPECT_EQ(held, static_cast<Stream*>(&stream));
        for (std::size_t i = 16; i < sizeof storage; ++i) EXPECT_EQ(storage[i], 0xA5) << "byte " << i;
    }

    // The memory stream: 48 bytes, the virtual table, memory, size, position, capacity and the
    // attached length; c_str of a full attached buffer keeps its copy elsewhere.
    char buffer[4] = {'a', 'b', 'c', 'd'};
    alignas(8) unsigned char memory[64];
    std::memset(memory, 0xA5, sizeof memory);
    LogCapture log;  // the attached stream's capacity refusals
    // The stream works directly on the caller's array, which is full and has no terminating NUL.
    // c_str therefore cannot add one in place, and the block pointer checked below must still be
    // the array.
    auto* attached = new (memory) MemoryrStream(buffer, 4, true);
    // A position of 1 differs from size and capacity, which are both 4, so a position field
    // swapped with either of them is noticed.
    attached->Seek(1, SeekBegin);
    EXPECT_STREQ(attached->c_str(), "abcd");
    // Copies eight bytes from an offset into the object, so the private fields can be checked
    // without access to them.
    auto field = [&](std::size_t offset) {
        long long value = 0;
        std::memcpy(&value, memory + offset, sizeof value);
        return value;
    };
    char* block = nullptr;
    std::memcpy(&block, memory + 8, sizeof block);
    EXPECT_EQ(block, buffer);
    EXPECT_EQ(field(16), 4);  // size
    EXPECT_EQ(field(24), 1);  // position
    EXPECT_EQ(field(32), 4);  // capacity
    EXPECT_EQ(field(40), 4);  // attached length
    for (std::size_t i = 48; i < sizeof memory; ++i) EXPECT_EQ(memory[i], 0xA5) << "byte " << i;
    attached->~MemoryrStream();
}

TEST(ContainerConversions, RoundTripAndDamagedBytesGiveEmptyResults) {
    // Covers the elements a separator or terminator format would lose: an empty string, one with a
    // NUL inside, and a value behind both.
    const std::vector<std::string> v{"a", "", std::string("n\0l", 3), "last"};
    EXPECT_EQ(UnSerializeStringVector(SerializeStringVector(v)), v);
    const std::vector<std::wstring> wv{L"\u6771\u4eac", L"", L"x"};
    EXPECT_EQ(UnSerializeWStringVector(SerializeWStringVector(wv)), wv);
    const std::map<std::string, std::string> m{{"b", "2"}, {"a", ""}};
    EXPECT_EQ(UnSerializeStringMap(SerializeStringMap(m)), m);
    const std::map<std::wstring, std::wstring> wm{{L"\u00e9", L"1"}, {L"", L"empty key"}};
    EXPECT_EQ(UnSerializeWStringMap(SerializeWStringMap(wm)), wm);

    EXPECT_EQ(Hex(SerializeStringVector({})), "00 00 00 00");
    // Count 1, length 2 and the two letters make 4 + 4 + 2 = 10 bytes. The length argument is
    // needed because the literal begins with NULs.
    EXPECT_EQ(SerializeStringVector({"ab"}), std::string("\0\0\0\1\0\0\0\2ab", 10));

    std::string cut = SerializeWStringVector(wv);
    // Only the last element, L"x", loses a byte. The two whole elements before it are dropped as
    // well.
    cut.resize(cut.size() - 1);
    EXPECT_TRUE(UnSerializeWStringVector(cut).empty());
    EXPECT_TRUE(UnSerializeStringMap(std::string("\x7F\xFF\xFF\xFF", 4)).empty());
    EXPECT_TRUE(UnSerializeStringVector("").empty());
}

}  // namespace
