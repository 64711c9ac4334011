// The binary value decoder on any bytes, for every kind of value, against a reference decoder
// written here over the plain byte array:
//   - the library and the reference agree on success, the value, and the bytes consumed (a
//     truncated value uses up what is there; an odd UTF-16 count uses up only the count);
//   - a decoded value re-encodes to exactly the bytes consumed whenever those bytes are in the
//     canonical form (no negative counts, flags 0 or 1, map keys ascending without duplicates),
//     and always decodes back from its re-encoding to the same value;
//   - a failed container or record read leaves its output as it was; a successful one appends;
//   - decoding allocates in proportion to the input, never what a lying count asks for.
// ASan sees any read past the input.
//
// Input: byte 0 picks the kind (low 4 bits) and how the source hands over its bytes (bits
// 4-5: all at once, one byte, three bytes or 4096 bytes per call, as a pipe may); the rest is
// decoded as values of that kind, one after another, until a read fails or the bytes run out.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include <sanitizer/allocator_interface.h>

#include "fuzz_target.h"
#include "streams/pure/binary_codec.h"
#include "streams/pure/file_item_record.h"

using namespace VxTolvar::portable;

// ---- allocation count -------------------------------------------------------------------------
// The sanitizer's allocation hooks see every allocation, operator new included. While one input
// runs, they keep the bytes allocated on this thread since it started, and the highest figure.
namespace {

thread_local bool t_counting = false;
thread_local long long t_live = 0;
thread_local long long t_peak = 0;

void OnAllocate(const volatile void*, size_t size) {
    if (!t_counting) return;
    t_live += static_cast<long long>(size);
    if (t_live > t_peak) t_peak = t_live;
}
void OnFree(const volatile void* p) {
    if (t_counting && p) t_live -= static_cast<long long>(__sanitizer_get_allocated_size(p));
}
const int g_hooks = __sanitizer_install_malloc_and_free_hooks(&OnAllocate, &OnFree);

}  // namespace

namespace {

// ---- the library's side -------------------------------------------------------------------------
class StringSink : public ByteSink {
public:
    void Put(const void* data, size_t size) override { bytes.append(static_cast<const char*>(data), size); }
    std::string bytes;
};

class CountingSource : public ByteSource {
public:
    CountingSource(const uint8_t* data, size_t size, size_t step) : data_(data), size_(size), step_(step) {}
    size_t Get(void* out, size_t size) override {
        const size_t n = std::min({size, step_, size_ - at_});
        if (n) std::memcpy(out, data_ + at_, n);
        at_ += n;
        return n;
    }
    size_t at() const { return at_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t step_;
    size_t at_ = 0;
};

struct Time {
    uint32_t dwLowDateTime = 0;
    uint32_t dwHighDateTime = 0;
};

struct Item {
    int IsFile = 0;
    std::u16string BasePath;
    std::u16string RelativeName;
    long long FileSize = 0;
    unsigned int Attributes = 0;
    int ScanResult = 0;
    unsigned int Reserved = 0;
    Time CreationTime, LastAccessTime, LastWriteTime;
    int Recurse = 0;
};

bool operator==(const Time& a, const Time& b) {
    return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}
bool operator==(const Item& a, const Item& b) {
    return a.IsFile == b.IsFile && a.BasePath == b.BasePath && a.RelativeName == b.RelativeName &&
           a.FileSize == b.FileSize && a.Attributes == b.Attributes && a.ScanResult == b.ScanResult &&
           a.Reserved == b.Reserved && a.CreationTime == b.CreationTime && a.LastAccessTime == b.LastAccessTime &&
           a.LastWriteTime == b.LastWriteTime && a.Recurse == b.Recurse;
}

// A value that no decoder produces from nothing, to see that a failed read left it alone.
Item Sentinel() {
    Item item;
    item.IsFile = 1;
    item.BasePath = u"sentinel\\";
    item.RelativeName = u"kept";
    item.FileSize = -5;
    item.Attributes = 0x20;
    item.ScanResult = -1;
    item.Reserved = 7;
    item.LastWriteTime.dwHighDateTime = 9;
    item.Recurse = 1;
    return item;
}

// ---- the reference decoder ----------------------------------------------------------------------
// Reads the encoding straight from the array. `end` is where the library's source must stand
// afterwards; `canonical` whether the consumed bytes are what the encoder writes for the value.
struct Ref {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool ok = true;
    bool canonical = true;
    unsigned odd = 0;

    bool Fail(bool consumeAll) {
        if (consumeAll) at = size;
        ok = false;
        return false;
    }
    bool U32(uint32_t& v) {
        v = 0;
        if (size - at < 4) return Fail(true);
        v = (uint32_t(data[at]) << 24) | (uint32_t(data[at + 1]) << 16) | (uint32_t(data[at + 2]) << 8) | data[at + 3];
        at += 4;
        return true;
    }
    bool U64(uint64_t& v) {
        uint32_t high = 0, low = 0;
        v = 0;
        if (size - at < 8) return Fail(true);
        U32(high);
        U32(low);
        v = (uint64_t(high) << 32) | low;
        return true;
    }
    bool Count(size_t& n) {
        uint32_t raw = 0;
        n = 0;
        if (!U32(raw)) return false;
        if (raw >= 0x80000000u) canonical = false;  // negative: read as none, written as 0
        n = raw >= 0x80000000u ? 0 : raw;
        return true;
    }
    bool Str(std::string& s) {
        s.clear();
        size_t n = 0;
        if (!Count(n)) return false;
        if (size - at < n) return Fail(true);
        s.assign(reinterpret_cast<const char*>(data + at), n);
        at += n;
        return true;
    }
    bool Str(std::u16string& s) {
        s.clear();
        uint32_t n = 0;
        if (!U32(n)) return false;
        if (n & 1u) {
            ++odd;
            return Fail(false);  // the count is used up, its bytes are not
        }
        if (n >= 0x80000000u) {
            canonical = false;
            return true;
        }
        if (size - at < n) return Fail(true);
        for (size_t i = 0; i < n / 2; ++i) s += char16_t((data[at + 2 * i] << 8) | data[at + 2 * i + 1]);
        at += n;
        return true;
    }
    bool Ints(std::vector<uint32_t>& out) {
        size_t n = 0;
        if (!Count(n)) return false;
        if ((size - at) / 4 < n) return Fail(true);
        for (size_t i = 0; i < n; ++i) {
            uint32_t v;
            U32(v);
            out.push_back(v);
        }
        return true;
    }
    template <typename S>
    bool Strings(std::vector<S>& out) {
        size_t n = 0;
        if (!Count(n)) return false;
        for (size_t i = 0; i < n; ++i) {
            S s;
            if (!Str(s)) return false;
            out.push_back(s);
        }
        return true;
    }
    template <typename S>
    bool Map(std::map<S, S>& out) {
        size_t n = 0;
        if (!Count(n)) return false;
        S last;
        for (size_t i = 0; i < n; ++i) {
            S key, value;
            if (!Str(key) || !Str(value)) return false;
            // The encoder writes each key once, in ascending order.
            if (i > 0 && !(last < key)) canonical = false;
            last = key;
            out[key] = value;
        }
        return true;
    }
    bool Record(Item& item) {
        uint32_t u = 0;
        uint64_t u64 = 0;
        if (!U32(u)) return false;
        if (u > 1) canonical = false;
        item.IsFile = u ? 1 : 0;
        if (!Str(item.BasePath) || !Str(item.RelativeName) || !U64(u64)) return false;
        item.FileSize = static_cast<long long>(u64);
        if (!U32(u)) return false;
        item.Attributes = u;
        if (!U32(u)) return false;
        item.ScanResult = static_cast<int>(u);
        if (!U32(u)) return false;
        item.Reserved = u;
        for (Time* t : {&item.CreationTime, &item.LastAccessTime, &item.LastWriteTime}) {
            if (!U32(t->dwLowDateTime) || !U32(t->dwHighDateTime)) return false;
        }
        if (!U32(u)) return false;
        if (u > 1) canonical = false;
        item.Recurse = u ? 1 : 0;
        return true;
    }
    bool Records(std::vector<Item>& out) {
        size_t n = 0;
        if (!Count(n)) return false;
        for (size_t i = 0; i < n; ++i) {
            Item item;
            if (!Record(item)) return false;
            if (item.RelativeName.empty()) return false;  // names nothing: the list ends there
            out.push_back(item);
        }
        return true;
    }
};

// ---- one kind of value ----------------------------------------------------------------------------
// Each kind: how the library decodes it, how the reference does, and how it is encoded.
enum Kind {
    kUInt32,
    kUInt64,
    kNarrow,
    kWide,
    kIntVector,
    kUIntVector,
    kNarrowVector,
    kWideVector,
    kNarrowMap,
    kWideMap,
    kRecord,
    kRecordList,
    kKinds
};

// Outputs start holding something, to see that a read appends, sets or leaves them alone.
void PrimeOutput(uint32_t& v) { v = 0xDEADBEEF; }
void PrimeOutput(uint64_t& v) { v = 0xDEADBEEFCAFEull; }
void PrimeOutput(std::string& s) { s = "old"; }
void PrimeOutput(std::u16string& s) { s = u"old"; }
void PrimeOutput(Item& item) { item = Sentinel(); }
void PrimeOutput(std::vector<Item>& v) { v.assign(1, Sentinel()); }
template <typename E>
void PrimeOutput(std::vector<E>& v) {
    v.assign(1, E());
}
template <typename S>
void PrimeOutput(std::map<S, S>& m) {
    m.clear();
    m[S(1, '\x01')] = S(1, 'p');
}

bool LibDecode(BinaryDecoder& d, uint32_t& v) { return d.UInt32(v); }
bool LibDecode(BinaryDecoder& d, uint64_t& v) { return d.UInt64(v); }
bool LibDecode(BinaryDecoder& d, std::string& v) { return d.Bytes(v); }
bool LibDecode(BinaryDecoder& d, std::u16string& v) { return d.Utf16(v); }
bool LibDecode(BinaryDecoder& d, std::vector<int>& v) { return d.Int32Vector(v); }
bool LibDecode(BinaryDecoder& d, std::vector<unsigned int>& v) { return d.Int32Vector(v); }
template <typename S>
bool LibDecode(BinaryDecoder& d, std::vector<S>& v) {
    return d.StringVector(v);
}
template <typename S>
bool LibDecode(BinaryDecoder& d, std::map<S, S>& v) {
    return d.StringMap(v);
}
bool LibDecode(BinaryDecoder& d, Item& v) { return DecodeFileItem(d, v); }
bool LibDecode(BinaryDecoder& d, std::vector<Item>& v) { return DecodeFileItemList(d, v); }

// The reference appends to (or sets in) `out` the same way; on failure `out` must stay.
bool RefDecode(Ref& r, uint32_t& v) { return r.U32(v); }
bool RefDecode(Ref& r, uint64_t& v) { return r.U64(v); }
bool RefDecode(Ref& r, std::string& v) { return r.Str(v); }
bool RefDecode(Ref& r, std::u16string& v) { return r.Str(v); }
template <typename Int>
bool RefDecodeInts(Ref& r, std::vector<Int>& v) {
    std::vector<uint32_t> raw;
    if (!r.Ints(raw)) return false;
    for (uint32_t x : raw) v.push_back(static_cast<Int>(x));
    return true;
}
bool RefDecode(Ref& r, std::vector<int>& v) { return RefDecodeInts(r, v); }
bool RefDecode(Ref& r, std::vector<unsigned int>& v) { return RefDecodeInts(r, v); }
template <typename S>
bool RefDecode(Ref& r, std::vector<S>& v) {
    std::vector<S> read;
    if (!r.Strings(read)) return false;
    v.insert(v.end(), read.begin(), read.end());
    return true;
}
template <typename S>
bool RefDecode(Ref& r, std::map<S, S>& v) {
    std::map<S, S> read;
    if (!r.Map(read)) return false;
    for (auto& pair : read) v[pair.first] = pair.second;
    return true;
}
bool RefDecode(Ref& r, Item& v) {
    Item read;
    if (!r.Record(read)) return false;
    v = read;
    return true;
}
bool RefDecode(Ref& r, std::vector<Item>& v) {
    std::vector<Item> read;
    if (!r.Records(read)) return false;
    v.insert(v.end(), read.begin(), read.end());
    return true;
}

void Encode(BinaryEncoder& e, uint32_t v) { e.UInt32(v); }
void Encode(BinaryEncoder& e, uint64_t v) { e.UInt64(v); }
void Encode(BinaryEncoder& e, const std::string& v) { FUZZ_CHECK(e.Bytes(v)); }
void Encode(BinaryEncoder& e, const std::u16string& v) { FUZZ_CHECK(e.Utf16(v)); }
void Encode(BinaryEncoder& e, const std::vector<int>& v) { FUZZ_CHECK(e.Int32Vector(v)); }
void Encode(BinaryEncoder& e, const std::vector<unsigned int>& v) { FUZZ_CHECK(e.Int32Vector(v)); }
template <typename S>
void Encode(BinaryEncoder& e, const std::vector<S>& v) {
    FUZZ_CHECK(e.StringVector(v));
}
template <typename S>
void Encode(BinaryEncoder& e, const std::map<S, S>& v) {
    FUZZ_CHECK(e.StringMap(v));
}
void Encode(BinaryEncoder& e, const Item& v) { FUZZ_CHECK(EncodeFileItem(e, v)); }
void Encode(BinaryEncoder& e, const std::vector<Item>& v) {
    e.UInt32(static_cast<uint32_t>(v.size()));
    for (const Item& item : v) FUZZ_CHECK(EncodeFileItem(e, item));
}

template <typename T>
std::string Encoded(const T& value) {
    StringSink sink;
    BinaryEncoder encoder(sink);
    Encode(encoder, value);
    return sink.bytes;
}

// What a failed read leaves in a primed output: numbers and strings come back 0 or empty;
// containers and records keep what they held.
template <typename T>
T AfterFailure(const T& primed) {
    return std::is_class<T>::value ? primed : T();
}
std::string AfterFailure(const std::string&) { return std::string(); }
std::u16string AfterFailure(const std::u16string&) { return std::u16string(); }

// Decodes values of type T one after another, checking each against the reference.
template <typename T>
void Run(const uint8_t* data, size_t size, size_t step) {
    CountingSource source(data, size, step);
    BinaryDecoder decoder(source);
    Ref ref{data, size};
    for (int round = 0; round < 64 && source.at() < size; ++round) {
        const size_t start = source.at();
        FUZZ_CHECK(start == ref.at);
        T lib, expected, primed;
        PrimeOutput(lib);
        PrimeOutput(expected);
        PrimeOutput(primed);
        // The value alone, as the reference reads it into an empty output.
        Ref alone = ref;
        T value{};
        RefDecode(alone, value);
        ref.canonical = true;
        const bool ok = LibDecode(decoder, lib);
        const bool refOk = RefDecode(ref, expected);
        FUZZ_CHECK(ok == refOk);
        FUZZ_CHECK(source.at() == ref.at);
        FUZZ_CHECK(decoder.Failed() == !ref.ok);
        FUZZ_CHECK(decoder.OddLengths() == ref.odd);
        if (!ok) {
            FUZZ_CHECK(lib == AfterFailure(primed));
            break;
        }
        FUZZ_CHECK(lib == expected);
        const std::string again = Encoded(value);
        if (ref.canonical) {
            FUZZ_CHECK(again.size() == source.at() - start);
            FUZZ_CHECK(std::memcmp(again.data(), data + start, again.size()) == 0);
        }
        // The re-encoding is canonical: it decodes to the same value, using up every byte.
        CountingSource second(reinterpret_cast<const uint8_t*>(again.data()), again.size(), step);
        BinaryDecoder decoder2(second);
        T back{};
        FUZZ_CHECK(LibDecode(decoder2, back));
        FUZZ_CHECK(second.at() == again.size());
        FUZZ_CHECK(back == value);
    }
}

void FuzzKind(int kind, const uint8_t* data, size_t size, size_t step) {
    switch (kind) {
        case kUInt32: Run<uint32_t>(data, size, step); break;
        case kUInt64: Run<uint64_t>(data, size, step); break;
        case kNarrow: Run<std::string>(data, size, step); break;
        case kWide: Run<std::u16string>(data, size, step); break;
        case kIntVector: Run<std::vector<int>>(data, size, step); break;
        case kUIntVector: Run<std::vector<unsigned int>>(data, size, step); break;
        case kNarrowVector: Run<std::vector<std::string>>(data, size, step); break;
        case kWideVector: Run<std::vector<std::u16string>>(data, size, step); break;
        case kNarrowMap: Run<std::map<std::string, std::string>>(data, size, step); break;
        case kWideMap: Run<std::map<std::u16string, std::u16string>>(data, size, step); break;
        case kRecord: Run<Item>(data, size, step); break;
        case kRecordList: Run<std::vector<Item>>(data, size, step); break;
        default: break;
    }
}

const size_t kSteps[] = {static_cast<size_t>(-1), 1, 3, 4096};

// ---- seeds ------------------------------------------------------------------------------------------
uint8_t Selector(int kind, int step) { return static_cast<uint8_t>(kind | (step << 4)); }

void AddSeed(tolvar_fuzz::Seeds& seeds, int kind, const std::string& bytes, int step = 0) {
    seeds.Add(std::string(1, static_cast<char>(Selector(kind, step))) + bytes);
}

std::string Be32(uint32_t v) {
    std::string s(4, '\0');
    StoreBigEndian32(v, reinterpret_cast<unsigned char*>(&s[0]));
    return s;
}

// A value's encoding as a seed, alone, twice in a row, and cut short in the middle.
template <typename T>
void AddValue(tolvar_fuzz::Seeds& seeds, int kind, const T& value) {
    const std::string bytes = Encoded(value);
    AddSeed(seeds, kind, bytes);
    AddSeed(seeds, kind, bytes + bytes, 1);
    if (bytes.size() > 1) AddSeed(seeds, kind, bytes.substr(0, bytes.size() / 2 + 1), 2);
}

}  // namespace

void WriteSeeds(tolvar_fuzz::Seeds& seeds) {
    const std::string nul("a\0b", 3);
    const std::u16string wnul(u"a\0b", 3);
    const std::u16string surrogates = u"\xD83D\xDE00 \xDC00\xD800\xFFFF";

    AddValue(seeds, kUInt32, uint32_t(1));
    AddValue(seeds, kUInt32, uint32_t(0xFFFFFFFF));
    AddValue(seeds, kUInt64, uint64_t(1));
    AddValue(seeds, kUInt64, uint64_t(0x8000000000000001ull));
    for (const std::string& s : {std::string(), std::string("abc"), nul, std::string(300, 'x')}) AddValue(seeds, kNarrow, s);
    for (const std::u16string& s : {std::u16string(), std::u16string(u"abc"), wnul, surrogates}) AddValue(seeds, kWide, s);
    // Longer than one read step of the decoder.
    AddSeed(seeds, kNarrow, Encoded(std::string(kReadStep + 10, 'L')));
    AddSeed(seeds, kWide, Encoded(std::u16string(3000, u'\x4E2D')), 3);
    AddValue(seeds, kIntVector, std::vector<int>{});
    AddValue(seeds, kIntVector, std::vector<int>{1, -1, 0x7FFFFFFF, int(0x80000000)});
    AddValue(seeds, kUIntVector, std::vector<unsigned int>{0, 0xFFFFFFFF, 42});
    AddValue(seeds, kNarrowVector, std::vector<std::string>{"", "one", nul, ""});
    AddValue(seeds, kWideVector, std::vector<std::u16string>{u"", u"one", wnul, surrogates});
    AddValue(seeds, kNarrowMap, std::map<std::string, std::string>{{"b", "2"}, {"a", "1"}, {"", ""}, {nul, "z"}});
    AddValue(seeds, kWideMap, std::map<std::u16string, std::u16string>{{u"b", u"2"}, {u"a", u"1"}, {surrogates, u""}});
    Item empty;
    Item item = Sentinel();
    item.RelativeName = u"sub\\dir\\file.txt";
    item.FileSize = 0x123456789ABCLL;
    item.CreationTime = {0x01020304, 0x05060708};
    AddValue(seeds, kRecord, empty);
    AddValue(seeds, kRecord, item);
    AddValue(seeds, kRecordList, std::vector<Item>{});
    AddValue(seeds, kRecordList, std::vector<Item>{item, empty, item});

    // Hostile: lengths and counts that lie, 0xFFFFFFFF and negative counts, odd UTF-16 counts.
    for (int kind : {kNarrow, kWide, kIntVector, kNarrowVector, kWideVector, kNarrowMap, kWideMap, kRecordList}) {
        AddSeed(seeds, kind, Be32(0xFFFFFFFF) + "abcd");
        AddSeed(seeds, kind, Be32(0x7FFFFFFF) + "abcd");
        AddSeed(seeds, kind, Be32(0x80000000) + Be32(0));
        AddSeed(seeds, kind, Be32(0x7FFFFFFE) + Be32(2) + "ab", 1);
    }
    AddSeed(seeds, kWide, Be32(3) + "abcd" + Be32(2) + "xy");  // odd: the next read starts at abcd
    AddSeed(seeds, kWideVector, Be32(2) + Be32(2) + "ab" + Be32(5) + "abcde");
    AddSeed(seeds, kWideMap, Be32(1) + Be32(2) + "ab" + Be32(0xFFFFFFFF));
    AddSeed(seeds, kNarrowMap, Be32(3) + Be32(1) + "k" + Be32(1) + "1" + Be32(1) + "k" + Be32(1) + "2" + Be32(0) + Be32(0));
    std::string record = Encoded(item);
    std::string flags = record;
    flags[3] = 7;                       // IsFile 7: read as 1, not canonical
    flags[flags.size() - 1] = 2;        // Recurse 2
    AddSeed(seeds, kRecord, flags);
    std::string oddRecord = record;
    oddRecord[7] = 1;                   // BasePath's count made odd
    AddSeed(seeds, kRecord, oddRecord);
    AddSeed(seeds, kRecordList, Be32(0xFFFFFFFF) + record + record);
    AddSeed(seeds, kRecordList, Be32(3) + record + record.substr(0, 30));
    AddSeed(seeds, kUInt64, "\x01\x02\x03", 1);
}

void FuzzOne(const uint8_t* data, size_t size) {
    if (size == 0) return;
    const int kind = (data[0] & 0x0F) % kKinds;
    const size_t step = kSteps[(data[0] >> 4) & 3];
    FUZZ_CHECK(g_hooks > 0);
    t_live = t_peak = 0;
    t_counting = true;
    FuzzKind(kind, data + 1, size - 1, step);
    t_counting = false;
    // Each input byte may become an element of some 40 bytes in the decoded container (and its
    // copy in the reference); strings grow in read steps. Nothing near a lying count's size.
    FUZZ_CHECK(t_peak <= static_cast<long long>(256 * size + 8 * kReadStep));
}
