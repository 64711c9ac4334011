/*
 * Checks the portable encoder, decoder and file-item record functions against in-memory byte
 * strings, without any Windows stream. Tests encode into a StringSink or spell the bytes out in
 * hex, then decode them from a StringSource that can limit each read and report what is left. The
 * global operator new and delete are replaced so that tests can bound how much a decoder allocates
 * when a count or length is false. These counters are shared by the whole program, so a test must
 * reset the one it checks right before the decoding it measures.
 */
#include "streams/pure/binary_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <new>
#include <string>

#include "streams/pure/file_item_record.h"
#include "hex_text.h"

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// The largest single allocation the program made since the last reset: decoding a lying
// length must not allocate what it claims.
static std::atomic<size_t> g_largestAllocation{0};
// Bytes allocated and not yet freed, and the most of them at any time since the last reset:
// what a decoder holds while it reads.
static std::atomic<size_t> g_liveBytes{0};
// Start a measurement by setting this to the current g_liveBytes, not to 0, and subtract that same
// value afterwards; otherwise memory that was already held counts as the decoder's.
static std::atomic<size_t> g_peakLiveBytes{0};
namespace {
constexpr size_t kSizeHeader = 16;  // keeps the block's alignment
}
// Replaces the allocator for the whole test program, including what the standard containers
// request. The default array form forwards to this function, so arrays are counted too. Each block
// is preceded by a header that records its size.
void* operator new(size_t size) {
    size_t seen = g_largestAllocation.load();
    // A failed exchange loads the current maximum into `seen`, so the loop ends as soon as this
    // size is stored or another thread has stored one at least as large.
    while (size > seen && !g_largestAllocation.compare_exchange_weak(seen, size)) {
    }
    auto* block = static_cast<unsigned char*>(std::malloc(size + kSizeHeader));
    if (!block) throw std::bad_alloc();
    // The unsized delete receives only a pointer, so the size must be kept with the block to bring
    // g_liveBytes down again.
    std::memcpy(block, &size, sizeof size);
    // The atomic += returns the new total, so each thread compares the peak with the value its own
    // addition produced.
    const size_t live = g_liveBytes += size;
    size_t peak = g_peakLiveBytes.load();
    while (live > peak && !g_peakLiveBytes.compare_exchange_weak(peak, live)) {
    }
    // The caller gets the address behind the header. With a header of 16 bytes the result is as
    // well aligned for 16 as the block from malloc.
    return block + kSizeHeader;
}
// Steps back over the header to reach the address malloc returned. Null must leave first: deleting
// it is allowed, and there is no header in front of it to read.
void operator delete(void* p) noexcept {
    if (!p) return;
    auto* block = static_cast<unsigned char*>(p) - kSizeHeader;
    size_t size = 0;
    std::memcpy(&size, block, sizeof size);
    g_liveBytes -= size;
    std::free(block);
}
// The size passed in is not needed because the header has it. Forwarding keeps both forms of
// delete on the same bookkeeping, so g_liveBytes drops whichever the compiler picks.
void operator delete(void* p, size_t) noexcept { operator delete(p); }

namespace VxTolvar {
namespace portable {
namespace {

// Collects what an encoder writes. An encoder that refuses a value can be checked by seeing that
// `bytes` has not grown.
class StringSink : public ByteSink {
public:
    void Put(const void* data, size_t size) override { bytes.append(static_cast<const char*>(data), size); }
    std::string bytes;
};

// Hands out at most `step` bytes per call, as a pipe may.
class StringSource : public ByteSource {
public:
    // The default step is the largest size_t, which means no limit per call.
    explicit StringSource(std::string data, size_t step = static_cast<size_t>(-1))
        : data_(std::move(data)), step_(step) {}
    // Returns the smallest of the request, the step and the rest of the data. A short count is
    // therefore normal and does not mean the end; only at the end does a non-empty request give 0.
    size_t Get(void* out, size_t size) override {
        size_t n = std::min({size, step_, data_.size() - at_});
        std::memcpy(out, data_.data() + at_, n);
        at_ += n;
        return n;
    }
    // Tells how far a decoder got: 0 means the input was used up, and the original size minus this
    // is what was consumed.
    size_t left() const { return data_.size() - at_; }

private:
    std::string data_;
    size_t step_;
    size_t at_ = 0;
};

using tolvar_test::Hex;

// Turns hex text into bytes. Blanks between pairs are skipped in any number, so the tables can
// group their fields, but the two digits of a byte must stand together.
std::string Bytes(const char* hex) {
    std::string out;
    for (const char* p = hex; *p;) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        // strtoul gets a copy of just two characters, because on the original text it would run on
        // into following digits: "61626" would not stop at 61.
        out += static_cast<char>(std::strtoul(std::string(p, 2).c_str(), nullptr, 16));
        p += 2;
    }
    return out;
}

// Runs one encode callback on a fresh sink and returns the bytes, so no row sees the output of
// another.
template <typename Write>
std::string Encode(Write write) {
    StringSink sink;
    BinaryEncoder encoder(sink);
    write(encoder);
    return sink.bytes;
}

using Map = std::map<std::string, std::string>;
using WMap = std::map<std::u16string, std::u16string>;

// One row per value: the value's encoding, checked both ways. `decode` reads the bytes back
// and compares with the value; the whole encoding must be used up.
struct Row {
    const char* what;
    const char* hex;
    std::function<void(BinaryEncoder&)> encode;
    std::function<bool(BinaryDecoder&)> decodeMatches;
};

TEST(BinaryCodec, KnownEncodingsByteForByteBothWays) {
    // The codec has no signed integer calls here; signed values go through a cast, so -2 is FF FF
    // FF FE. In the non-ASCII row U+1F600 becomes a surrogate pair: less 0x10000 it is 0xF600,
    // whose upper part 0x3D gives D83D and whose lower ten bits 0x200 give DE00. With the two
    // characters before it that makes 4 units, hence the length 8.
    const std::vector<Row> rows = {
        {"uint32 1", "00 00 00 01", [](BinaryEncoder& e) { e.UInt32(1); },
         [](BinaryDecoder& d) { uint32_t v; return d.UInt32(v) && v == 1; }},
        {"int32 -2", "FF FF FF FE", [](BinaryEncoder& e) { e.UInt32(static_cast<uint32_t>(-2)); },
         [](BinaryDecoder& d) { uint32_t v; return d.UInt32(v) && static_cast<int32_t>(v) == -2; }},
        {"uint64 1", "00 00 00 00 00 00 00 01", [](BinaryEncoder& e) { e.UInt64(1); },
         [](BinaryDecoder& d) { uint64_t v; return d.UInt64(v) && v == 1; }},
        {"uint64 order", "01 02 03 04 05 06 07 08", [](BinaryEncoder& e) { e.UInt64(0x0102030405060708ull); },
         [](BinaryDecoder& d) { uint64_t v; return d.UInt64(v) && v == 0x0102030405060708ull; }},
        {"int64 -1", "FF FF FF FF FF FF FF FF", [](BinaryEncoder& e) { e.UInt64(static_cast<uint64_t>(-1LL)); },
         [](BinaryDecoder& d) { uint64_t v; return d.UInt64(v) && static_cast<int64_t>(v) == -1; }},
        {"string abc", "00 00 00 03 61 62 63", [](BinaryEncoder& e) { e.Bytes(std::string("abc")); },
         [](BinaryDecoder& d) { std::string s; return d.Bytes(s) && s == "abc"; }},
        {"empty string", "00 00 00 00", [](BinaryEncoder& e) { e.Bytes(std::string()); },
         [](BinaryDecoder& d) { std::string s = "x"; return d.Bytes(s) && s.empty(); }},
        {"string with NUL", "00 00 00 03 61 00 62", [](BinaryEncoder& e) { e.Bytes(std::string("a\0b", 3)); },
         [](BinaryDecoder& d) { std::string s; return d.Bytes(s) && s == std::string("a\0b", 3); }},
        {"wide abc", "00 00 00 06 00 61 00 62 00 63", [](BinaryEncoder& e) { e.Utf16(std::u16string(u"abc")); },
         [](BinaryDecoder& d) { std::u16string s; return d.Utf16(s) && s == u"abc"; }},
        {"empty wide", "00 00 00 00", [](BinaryEncoder& e) { e.Utf16(std::u16string()); },
         [](BinaryDecoder& d) { std::u16string s = u"x"; return d.Utf16(s) && s.empty(); }},
        {"wide non-ASCII as UTF-16BE", "00 00 00 08 00 FC 67 71 D8 3D DE 00",
         [](BinaryEncoder& e) { e.Utf16(std::u16string(u"\u00fc\u6771\U0001F600")); },
         [](BinaryDecoder& d) { std::u16string s; return d.Utf16(s) && s == u"\u00fc\u6771\U0001F600"; }},
        {"int vector", "00 00 00 02 00 00 00 01 FF FF FF FF",
         [](BinaryEncoder& e) { e.Int32Vector(std::vector<int32_t>{1, -1}); },
         [](BinaryDecoder& d) { std::vector<int32_t> v; return d.Int32Vector(v) && v == std::vector<int32_t>{1, -1}; }},
        {"empty vector", "00 00 00 00", [](BinaryEncoder& e) { e.StringVector(std::vector<std::string>{}); },
         [](BinaryDecoder& d) { std::vector<std::string> v; return d.StringVector(v) && v.empty(); }},
        {"string vector with an empty string", "00 00 00 02 00 00 00 01 61 00 00 00 00",
         [](BinaryEncoder& e) { e.StringVector(std::vector<std::string>{"a", ""}); },
         [](BinaryDecoder& d) { std::vector<std::string> v; return d.StringVector(v) && v == std::vector<std::string>{"a", ""}; }},
        {"wide vector", "00 00 00 01 00 00 00 02 00 E9",
         [](BinaryEncoder& e) { e.StringVector(std::vector<std::u16string>{u"\u00e9"}); },
         [](BinaryDecoder& d) { std::vector<std::u16string> v; return d.StringVector(v) && v == std::vector<std::u16string>{u"\u00e9"}; }},
        {"map in key order", "00 00 00 02 00 00 00 01 61 00 00 00 01 31 00 00 00 01 62 00 00 00 01 32",
         [](BinaryEncoder& e) { e.StringMap(Map{{"b", "2"}, {"a", "1"}}); },
         [](BinaryDecoder& d) { Map m; return d.StringMap(m) && m == Map{{"a", "1"}, {"b", "2"}}; }},
        {"wide map", "00 00 00 01 00 00 00 02 00 6B 00 00 00 02 00 76",
         [](BinaryEncoder& e) { e.StringMap(WMap{{u"k", u"v"}}); },
         [](BinaryDecoder& d) { WMap m; return d.StringMap(m) && m == WMap{{u"k", u"v"}}; }},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Hex(Encode(row.encode)), row.hex) << row.what;
        // Decoding starts from the table's text and not from the encoder's output, so an error
        // made the same way on both sides cannot cancel out.
        StringSource source(Bytes(row.hex));
        BinaryDecoder decoder(source);
        EXPECT_TRUE(row.decodeMatches(decoder)) << row.what;
        // A decoder that returned the right value but read too little would leave bytes here, and
        // the next value in a real stream would start in the wrong place.
        EXPECT_EQ(source.left(), 0u) << row.what;
        EXPECT_FALSE(decoder.Failed()) << row.what;
    }
}

TEST(BinaryCodec, MapWithDuplicateKeyLaterWinsAndOverwritesExistingKeys) {
    // Two pairs with key "k" (values 1 and 2), then "z" -> "9".
    StringSource source(Bytes("00 00 00 03  00 00 00 01 6B 00 00 00 01 31  00 00 00 01 6B 00 00 00 01 32"
                              "  00 00 00 01 7A 00 00 00 01 39"));
    BinaryDecoder decoder(source);
    // The map holds one key the data repeats and one it does not, so the result shows replacement
    // and preservation at once.
    Map m{{"z", "old"}, {"keep", "x"}};
    ASSERT_TRUE(decoder.StringMap(m));
    EXPECT_EQ(m, (Map{{"k", "2"}, {"z", "9"}, {"keep", "x"}}));
}

TEST(BinaryCodec, ReadersAppendToWhatIsThere) {
    StringSource source(Bytes("00 00 00 01 00 00 00 01 62"));
    BinaryDecoder decoder(source);
    // The vector is not cleared before reading, so a caller that wants only the decoded elements
    // must pass an empty one.
    std::vector<std::string> v{"a"};
    ASSERT_TRUE(decoder.StringVector(v));
    EXPECT_EQ(v, (std::vector<std::string>{"a", "b"}));
}

TEST(BinaryCodec, SourcesThatHandOverOneByteAtATimeDecodeTheSame) {
    // With a step of 1 even a 32-bit number takes four Get calls, so the decoder has to go on
    // asking until a field is full and may not take a short read for the end.
    StringSource source(Encode([](BinaryEncoder& e) {
                            e.StringMap(WMap{{u"key", u"\u6771\u4eac"}, {u"a", u""}});
                            e.UInt64(42);
                        }),
                        1);
    BinaryDecoder decoder(source);
    WMap m;
    uint64_t v = 0;
    ASSERT_TRUE(decoder.StringMap(m));
    ASSERT_TRUE(decoder.UInt64(v));
    EXPECT_EQ(m, (WMap{{u"key", u"\u6771\u4eac"}, {u"a", u""}}));
    EXPECT_EQ(v, 42u);
}

// Damaged input: each case gives the empty or failure result, leaves the container alone,
// never reads past the end and never allocates what a count claims.
TEST(BinaryCodec, LyingLengthsAndCountsAreBoundedByTheData) {
    // A row for one damaged input: its bytes and a check of what the decoder leaves in the target.
    struct Case {
        const char* what;
        const char* hex;
        std::function<bool(BinaryDecoder&)> decode;  // true when the result is the failure result
    };
    // The targets behave in three ways on failure: a string becomes empty even if it held "keep",
    // an integer becomes 0, and a vector or map keeps exactly what it had. In the odd-length row
    // the first element is good and the second claims 3 bytes; the good one is discarded too, and
    // OddLengths counts the other.
    const std::vector<Case> cases = {
        {"string length 2 GiB, 3 bytes there", "7F FF FF FF 61 62 63",
         [](BinaryDecoder& d) { std::string s = "keep"; return !d.Bytes(s) && s.empty(); }},
        {"string length larger than the rest", "00 00 00 05 61 62",
         [](BinaryDecoder& d) { std::string s; return !d.Bytes(s) && s.empty(); }},
        {"wide length 2 GiB - 2", "7F FF FF FE 00 61",
         [](BinaryDecoder& d) { std::u16string s; return !d.Utf16(s) && s.empty(); }},
        {"truncated wide body", "00 00 00 04 00 61 00",
         [](BinaryDecoder& d) { std::u16string s; return !d.Utf16(s) && s.empty(); }},
        {"vector count 0x7FFFFFFF, two elements there", "7F FF FF FF 00 00 00 01 00 00 00 02",
         [](BinaryDecoder& d) { std::vector<int32_t> v{9}; return !d.Int32Vector(v) && v == std::vector<int32_t>{9}; }},
        {"string vector count 0x7FFFFFFF", "7F FF FF FF 00 00 00 01 61",
         [](BinaryDecoder& d) { std::vector<std::string> v; return !d.StringVector(v) && v.empty(); }},
        {"map missing its last value", "00 00 00 02 00 00 00 01 61 00 00 00 01 31 00 00 00 01 62",
         [](BinaryDecoder& d) { Map m{{"a", "old"}}; return !d.StringMap(m) && m == Map{{"a", "old"}}; }},
        {"wide vector with an odd element length", "00 00 00 02 00 00 00 02 00 61 00 00 00 03 00 62 00",
         [](BinaryDecoder& d) { std::vector<std::u16string> v; return !d.StringVector(v) && v.empty() && d.OddLengths() == 1; }},
        {"truncated uint32", "00 01",
         [](BinaryDecoder& d) { uint32_t v = 7; return !d.UInt32(v) && v == 0; }},
        {"truncated uint64", "00 00 00 00 00 01",
         [](BinaryDecoder& d) { uint64_t v = 7; return !d.UInt64(v) && v == 0; }},
        {"empty input", "",
         [](BinaryDecoder& d) { std::string s; return !d.Bytes(s) && s.empty(); }},
    };
    for (const Case& c : cases) {
        // The maximum only grows, so without a reset one large allocation made earlier would fail
        // each case after it.
        g_largestAllocation = 0;
        StringSource source(Bytes(c.hex));
        BinaryDecoder decoder(source);
        EXPECT_TRUE(c.decode(decoder)) << c.what;
        // The decoder also remembers the failure, so a caller that ignored a single result can
        // still ask afterwards.
        EXPECT_TRUE(decoder.Failed()) << c.what;
        // The limit allows for a buffer that grows as data arrives in steps, yet stays independent
        // of the claimed length.
        EXPECT_LE(g_largestAllocation.load(), 4 * kReadStep) << c.what;
    }
}

TEST(BinaryCodec, NegativeCountsAreEmptyNotHuge) {
    // 0xFFFFFFFF and 0x80000000 read as signed numbers below 1: no elements, nothing consumed
    // beyond the count.
    for (const char* count : {"FF FF FF FF", "80 00 00 00", "00 00 00 00"}) {
        // A 7 is placed behind the count. Reading it back as the next number proves that four
        // bytes were consumed and no element was tried.
        StringSource source(Bytes((std::string(count) + " 00 00 00 07").c_str()));
        BinaryDecoder decoder(source);
        std::vector<int32_t> v;
        std::string s = "x";
        EXPECT_TRUE(decoder.Int32Vector(v)) << count;
        EXPECT_TRUE(v.empty()) << count;
        uint32_t next = 0;
        ASSERT_TRUE(decoder.UInt32(next));
        EXPECT_EQ(next, 7u) << count;
    }
    // The same rule holds for a string length: FF FF FF FF is read as -1, giving an empty string
    // and success, and the byte 61 is not touched.
    StringSource source(Bytes("FF FF FF FF 61"));
    BinaryDecoder decoder(source);
    std::string s = "x";
    EXPECT_TRUE(decoder.Bytes(s));
    EXPECT_EQ(s, "");
    EXPECT_EQ(source.left(), 1u);
}

TEST(BinaryCodec, OddWideLengthLeavesItsBytesForTheNextRead) {
    // The length 3 is odd and cannot hold whole 16-bit units. If the decoder skipped three bytes,
    // the following number would no longer read as 9.
    StringSource source(Bytes("00 00 00 03 00 00 00 09"));
    BinaryDecoder decoder(source);
    std::u16string s = u"x";
    EXPECT_FALSE(decoder.Utf16(s));
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(decoder.OddLengths(), 1u);
    uint32_t next = 0;
    ASSERT_TRUE(decoder.UInt32(next));
    EXPECT_EQ(next, 9u);
}

TEST(BinaryCodec, TooLongForTheEncodingWritesNothingAtAll) {
    // Neither call reads its data: the length alone refuses it.
    const char byte = 0;
    const char16_t unit = 0;
    StringSink sink;
    BinaryEncoder encoder(sink);
    // The pointer leads to a single unit while the length claims far more, so the check on the
    // length has to come before any access to the data.
    EXPECT_FALSE(encoder.Utf16(&unit, kMaxEncodedUnits + 1));
    EXPECT_FALSE(encoder.Bytes(&byte, kMaxEncodedBytes + 1));
    // Not even a length prefix may be written; a prefix without its body would shift everything
    // that follows in the stream.
    EXPECT_TRUE(sink.bytes.empty());
    // A refusal does not disable the encoder: the next valid call writes normally, and an empty
    // string is just its zero length.
    EXPECT_TRUE(encoder.Utf16(&unit, 0));
    EXPECT_EQ(Hex(sink.bytes), "00 00 00 00");
}

TEST(BinaryCodec, LongStringsRoundTripAcrossReadSteps) {
    // The length is not a multiple of kReadStep, so the decoder needs several full steps and then
    // a partial one.
    std::string text(3 * kReadStep + 17, '\0');
    // Neighbouring bytes differ, so a piece that was lost, repeated or moved by a few bytes at a
    // step boundary changes the comparison.
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(i * 7);
    std::u16string wide(kReadStep + 3, u'\0');
    for (size_t i = 0; i < wide.size(); ++i) wide[i] = static_cast<char16_t>(i * 31);
    // The wide string follows the byte string in the same data, so it decodes only if the first
    // one consumed exactly its own bytes.
    StringSource source(Encode([&](BinaryEncoder& e) {
        e.Bytes(text);
        e.Utf16(wide);
    }));
    BinaryDecoder decoder(source);
    std::string t;
    std::u16string w;
    ASSERT_TRUE(decoder.Bytes(t));
    ASSERT_TRUE(decoder.Utf16(w));
    EXPECT_EQ(t, text);
    EXPECT_EQ(w, wide);
}

// ---- file-item records ---------------------------------------------------------------------
struct Time {
    // These are the member names of the Windows FILETIME, which lets the record functions handle
    // this type without windows.h.
    uint32_t dwLowDateTime = 0;
    uint32_t dwHighDateTime = 0;
};
// A plain type the record functions accept because they work with any item that has these member
// names. The names must therefore stay as they are; the strings are UTF-16 here, where wchar_t may
// be wider than 16 bits.
struct Item {
    int32_t IsFile = 0;
    std::u16string BasePath;
    std::u16string RelativeName;
    int64_t FileSize = 0;
    uint32_t Attributes = 0;
    int32_t ScanResult = 0;
    uint32_t Reserved = 0;
    Time CreationTime, LastAccessTime, LastWriteTime;
    int32_t Recurse = 0;
};

TEST(FileItemRecord, EmptyItemIsSixtyBytesAndAFilledOneMatchesItsTable) {
    Item empty;
    // The fixed size includes the two 4-byte string lengths, which are present even when the
    // strings are empty.
    EXPECT_EQ(Encode([&](BinaryEncoder& e) { EncodeFileItem(e, empty); }).size(), kFileItemFixedBytes);

    Item item;
    item.IsFile = 1;
    item.BasePath = u"C:\\";
    item.RelativeName = u"a\u00e9";
    // The two halves differ, 1 above and 2 below, so the expected bytes show that the upper half
    // is written first. The times below have their low half first instead.
    item.FileSize = 0x100000002LL;
    item.Attributes = 0x20;
    item.ScanResult = -1;
    item.CreationTime = {0x11111111, 0x01D00000};
    item.LastAccessTime = {2, 3};
    item.LastWriteTime = {4, 5};
    item.Recurse = 1;
    const char* expected =
        "00 00 00 01 "                                  // IsFile
        "00 00 00 06 00 43 00 3A 00 5C "                // BasePath C:\ .
        "00 00 00 04 00 61 00 E9 "                      // RelativeName
        "00 00 00 01 00 00 00 02 "                      // FileSize
        "00 00 00 20 FF FF FF FF 00 00 00 00 "          // Attributes, ScanResult, Reserved
        "11 11 11 11 01 D0 00 00 00 00 00 02 00 00 00 03 00 00 00 04 00 00 00 05 "
        "00 00 00 01";                                  // Recurse
    const std::string bytes = Encode([&](BinaryEncoder& e) { EncodeFileItem(e, item); });
    // The expected text goes through Bytes and Hex so that its extra blanks and field grouping do
    // not matter.
    EXPECT_EQ(Hex(bytes), Hex(Bytes(expected)));
    // The paths have 3 and 2 characters of two bytes each, so the record takes 70 bytes.
    EXPECT_EQ(bytes.size(), kFileItemFixedBytes + 2 * (3 + 2));

    StringSource source(bytes);
    BinaryDecoder decoder(source);
    Item back;
    ASSERT_TRUE(DecodeFileItem(decoder, back));
    // Encoding the decoded item again compares every field the record carries without needing an
    // equality operator for Item.
    EXPECT_EQ(Encode([&](BinaryEncoder& e) { EncodeFileItem(e, back); }), bytes);
}

TEST(FileItemRecord, FlagsAreNormalisedAndDamagedRecordsLeaveTheItemAlone) {
    Item item;
    // Neither flag is 0 or 1. Whatever non-zero number goes in, 7 or -3, the reader of a record
    // sees 1 and can compare with it directly.
    item.IsFile = 7;
    item.Recurse = -3;
    std::string bytes = Encode([&](BinaryEncoder& e) { EncodeFileItem(e, item); });
    {
        StringSource source(bytes);
        BinaryDecoder decoder(source);
        Item back;
        ASSERT_TRUE(DecodeFileItem(decoder, back));
        EXPECT_EQ(back.IsFile, 1);
        EXPECT_EQ(back.Recurse, 1);
    }
    Item keep;
    keep.RelativeName = u"keep";
    // With empty strings the record has 60 bytes. The cuts leave nothing, part of IsFile, part of
    // Reserved, and all but the last byte of Recurse, so failure is tried before, between and
    // after the strings.
    for (size_t cut : {size_t(0), size_t(3), size_t(30), bytes.size() - 1}) {
        StringSource source(bytes.substr(0, cut));
        BinaryDecoder decoder(source);
        // Each cut gets a fresh copy, so damage done by one cannot show up in the next.
        Item target = keep;
        EXPECT_FALSE(DecodeFileItem(decoder, target)) << cut;
        EXPECT_EQ(target.RelativeName, u"keep") << cut;
    }
}

TEST(FileItemRecord, ListWithALyingCountAppendsNothing) {
    Item a;
    a.RelativeName = u"a";
    const std::string one = Encode([&](BinaryEncoder& e) { EncodeFileItem(e, a); });
    {
        StringSource source(Bytes("00 00 00 02") + one + one);
        BinaryDecoder decoder(source);
        // One element is there already; two decoded records make three, so the list is appended to
        // and the last new item is at index 2.
        std::vector<Item> list(1);
        ASSERT_TRUE(DecodeFileItemList(decoder, list));
        ASSERT_EQ(list.size(), 3u);
        EXPECT_EQ(list[2].RelativeName, u"a");
    }
    g_largestAllocation = 0;
    // The same two good records under a count of 0x7FFFFFFF. Both can be decoded, but the third
    // read finds no data and neither is delivered.
    StringSource source(Bytes("7F FF FF FF") + one + one);
    BinaryDecoder decoder(source);
    std::vector<Item> list;
    EXPECT_FALSE(DecodeFileItemList(decoder, list));
    EXPECT_TRUE(list.empty());
    // Reserving room for the claimed number of items would need a single huge block and exceed
    // this limit.
    EXPECT_LE(g_largestAllocation.load(), 4 * kReadStep);
}

// A count that lies over a zero-filled tail (a sparse file, say): the first zero record names
// nothing, so the list ends there, having read one record and holding next to nothing; before,
// every 60 zero bytes became one more item until the data ran out.
TEST(FileItemRecord, ListStopsAtTheFirstRecordThatNamesNothing) {
    Item a;
    a.BasePath = u"C:\\data\\";
    a.RelativeName = u"a";
    const std::string one = Encode([&](BinaryEncoder& e) { EncodeFileItem(e, a); });
    // Enough zeros for 10,000 records of 60 bytes.
    const std::string zeros(600000, '\0');
    struct Case {
        // The position must end right behind the first nameless record. A good record here has 78
        // bytes, so the second case stops at 4 + 156 + 60 = 220. The third stops at 4 + 78 + 60 =
        // 142 and leaves the last good record unread, although its count is honest.
        const char* what;
        std::string bytes;
        size_t consumed;  // where the reader must stop
    } cases[] = {
        {"lying count, zeros", Bytes("7F FF FF FF") + zeros, 4 + kFileItemFixedBytes},
        {"two good records, then zeros", Bytes("7F FF FF FF") + one + one + zeros, 4 + 2 * one.size() + kFileItemFixedBytes},
        {"honest count, an unnamed record inside", Bytes("00 00 00 03") + one + std::string(kFileItemFixedBytes, '\0') + one,
         4 + one.size() + kFileItemFixedBytes},
    };
    for (const Case& c : cases) {
        StringSource source(c.bytes);
        BinaryDecoder decoder(source);
        std::vector<Item> list;
        // Taken after the source has copied its input, so the measured growth is the decoder's
        // own.
        g_peakLiveBytes = g_liveBytes.load();
        const size_t before = g_liveBytes.load();
        EXPECT_FALSE(DecodeFileItemList(decoder, list)) << c.what;
        EXPECT_TRUE(list.empty()) << c.what;
        // The list call returns false, but the decoder reports no failure: every byte it asked for
        // was there. This tells a list ended by a nameless record from one whose data ran out.
        EXPECT_FALSE(decoder.Failed()) << c.what;
        EXPECT_EQ(c.bytes.size() - source.left(), c.consumed) << c.what;
        EXPECT_LE(g_peakLiveBytes.load() - before, 64u * 1024) << c.what;
    }
}

// Many good records under a count that claims more: what the reader holds stays within a small
// multiple of the bytes it consumed, and nothing is appended when the data runs out.
TEST(FileItemRecord, ListMemoryFollowsTheBytesRead) {
    Item a;
    a.BasePath = u"C:\\";
    a.RelativeName = u"n";
    const std::string one = Encode([&](BinaryEncoder& e) { EncodeFileItem(e, a); });
    std::string bytes = Bytes("7F FF FF FF");
    // A record here has 68 bytes, so the whole input is 1,360,004 bytes, far less than the count
    // would need.
    for (int i = 0; i < 20000; ++i) bytes += one;
    StringSource source(bytes);
    BinaryDecoder decoder(source);
    std::vector<Item> list;
    // The source with its copy of the input exists already and so is part of the baseline, not of
    // the growth measured below.
    g_peakLiveBytes = g_liveBytes.load();
    const size_t before = g_liveBytes.load();
    EXPECT_FALSE(DecodeFileItemList(decoder, list));
    EXPECT_TRUE(list.empty());
    // Every record was consumed before the shortage showed; the reader cannot know earlier that
    // the count is false.
    EXPECT_EQ(source.left(), 0u);
    // Items held until the list is complete take more room than their encoded form, so the limit
    // is a multiple of the input. It grows with the bytes present and not with the count.
    EXPECT_LE(g_peakLiveBytes.load() - before, 8 * bytes.size());
}

}  // namespace
}  // namespace portable
}  // namespace VxTolvar
