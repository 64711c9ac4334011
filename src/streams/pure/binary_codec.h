// The library's binary value encoding, over an abstract byte sink and source. Portable: no
// Windows header.
//
// Every integer is big-endian on the wire (stated by name below, never left to the host's
// order); narrow strings are a 32-bit byte count and the bytes; UTF-16 strings a 32-bit byte
// count (twice the code units) and each code unit big-endian; vectors and maps a 32-bit
// element count and the elements.
//
// Decoding is bounded by the bytes that actually arrive: a count or length is never trusted
// for an allocation. Strings are read in steps of kReadStep bytes and grow as data comes; a
// container is decoded into a temporary and handed over only when it is complete, so a lying
// count (0xFFFFFFFF elements) costs no more than the data that is really there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace VxTolvar {
namespace portable {

// ---- byte order ----------------------------------------------------------------------------
inline void StoreBigEndian32(uint32_t value, unsigned char* out) {
    out[0] = static_cast<unsigned char>(value >> 24);
    out[1] = static_cast<unsigned char>(value >> 16);
    out[2] = static_cast<unsigned char>(value >> 8);
    out[3] = static_cast<unsigned char>(value);
}
inline uint32_t LoadBigEndian32(const unsigned char* in) {
    return (static_cast<uint32_t>(in[0]) << 24) | (static_cast<uint32_t>(in[1]) << 16) |
           (static_cast<uint32_t>(in[2]) << 8) | static_cast<uint32_t>(in[3]);
}
inline void StoreBigEndian64(uint64_t value, unsigned char* out) {
    StoreBigEndian32(static_cast<uint32_t>(value >> 32), out);
    StoreBigEndian32(static_cast<uint32_t>(value), out + 4);
}
inline uint64_t LoadBigEndian64(const unsigned char* in) {
    return (static_cast<uint64_t>(LoadBigEndian32(in)) << 32) | LoadBigEndian32(in + 4);
}

// ---- where the bytes go and come from ------------------------------------------------------
class ByteSink {
public:
    virtual void Put(const void* data, size_t size) = 0;

protected:
    ~ByteSink() = default;
};

class ByteSource {
public:
    // Copies up to `size` bytes to `data` and returns how many; fewer only when the source
    // has no more.
    virtual size_t Get(void* data, size_t size) = 0;

protected:
    ~ByteSource() = default;
};

// Longest narrow string, in bytes, and longest UTF-16 string, in code units, that the encoding
// carries: counts are read back as signed 32-bit numbers, so longer ones could not round-trip.
constexpr size_t kMaxEncodedBytes = 0x7FFFFFFF;
constexpr size_t kMaxEncodedUnits = 0x3FFFFFFF;  // 0x40000000 units and more are not written
// Largest element count written for a container.
constexpr size_t kMaxEncodedCount = 0x7FFFFFFF;
// Step in which string bytes are read and the string grows.
constexpr size_t kReadStep = 64 * 1024;

// ---- encoding ------------------------------------------------------------------------------
class BinaryEncoder {
public:
    explicit BinaryEncoder(ByteSink& sink) : sink_(sink) {}

    void UInt32(uint32_t value) {
        unsigned char bytes[4];
        StoreBigEndian32(value, bytes);
        sink_.Put(bytes, 4);
    }
    void UInt64(uint64_t value) {
        unsigned char bytes[8];
        StoreBigEndian64(value, bytes);
        sink_.Put(bytes, 8);
    }

    // Count and bytes, embedded NULs kept. Longer than kMaxEncodedBytes: nothing is written.
    bool Bytes(const char* data, size_t size);
    bool Bytes(const std::string& text) { return Bytes(text.data(), text.size()); }

    // Count and code units, big-endian. kMaxEncodedUnits + 1 units or more: nothing at all is
    // written, not even the count.
    template <typename Char>
    bool Utf16(const Char* units, size_t count);
    template <typename Char>
    bool Utf16(const std::basic_string<Char>& text) {
        return Utf16(text.data(), text.size());
    }

    template <typename Int>
    bool Int32Vector(const std::vector<Int>& values);
    template <typename String>
    bool StringVector(const std::vector<String>& values);
    // Pairs in the map's ascending key order: key, then value.
    template <typename String>
    bool StringMap(const std::map<String, String>& values);

private:
    bool PutString(const std::string& s) { return Bytes(s); }
    template <typename Char>
    bool PutString(const std::basic_string<Char>& s) {
        return Utf16(s);
    }

    ByteSink& sink_;
};

// ---- decoding ------------------------------------------------------------------------------
class BinaryDecoder {
public:
    explicit BinaryDecoder(ByteSource& source) : source_(source) {}

    // false, with 0, when fewer than 4 (8) bytes remain; the bytes that were there are used up.
    bool UInt32(uint32_t& value);
    bool UInt64(uint64_t& value);
    // A count read as a signed 32-bit number: below 1 gives 0 elements.
    bool Count(size_t& count);

    // A count below 1 gives "". Fewer bytes than the count: "" and false.
    bool Bytes(std::string& out);
    // As Bytes; an odd byte count gives "" and false without consuming the bytes, and is
    // counted in OddLengths().
    template <typename Char>
    bool Utf16(std::basic_string<Char>& out);

    // Each appends (or, for maps, sets map[key] = value in stream order, so a later duplicate
    // wins) only when the whole container was read; otherwise `out` is left as it was.
    template <typename Int>
    bool Int32Vector(std::vector<Int>& out);
    template <typename String>
    bool StringVector(std::vector<String>& out);
    template <typename String>
    bool StringMap(std::map<String, String>& out);

    // Some read came short (truncated data) or a UTF-16 count was odd, since construction.
    bool Failed() const { return failed_; }
    unsigned OddLengths() const { return oddLengths_; }

    // Exactly `size` bytes, or false (and the flag) when the source ends first.
    bool Exact(void* data, size_t size);

private:
    bool GetString(std::string& s) { return Bytes(s); }
    template <typename Char>
    bool GetString(std::basic_string<Char>& s) {
        return Utf16(s);
    }
    bool Fail() {
        failed_ = true;
        return false;
    }

    ByteSource& source_;
    bool failed_ = false;
    unsigned oddLengths_ = 0;
};

// ---- single values (inline: on the path of every value) ------------------------------------
inline bool BinaryEncoder::Bytes(const char* data, size_t size) {
    if (size > kMaxEncodedBytes) return false;
    UInt32(static_cast<uint32_t>(size));
    if (size) sink_.Put(data, size);
    return true;
}

inline bool BinaryDecoder::Exact(void* data, size_t size) {
    size_t done = 0;
    auto* bytes = static_cast<unsigned char*>(data);
    // A source may hand over less than asked before its end (a pipe): ask again until it
    // gives nothing.
    while (done < size) {
        size_t got = source_.Get(bytes + done, size - done);
        if (got == 0) break;
        done += got;
    }
    if (done == size) return true;
    return Fail();
}

inline bool BinaryDecoder::UInt32(uint32_t& value) {
    unsigned char bytes[4];
    value = 0;
    if (!Exact(bytes, 4)) return false;
    value = LoadBigEndian32(bytes);
    return true;
}

inline bool BinaryDecoder::UInt64(uint64_t& value) {
    unsigned char bytes[8];
    value = 0;
    if (!Exact(bytes, 8)) return false;
    value = LoadBigEndian64(bytes);
    return true;
}

inline bool BinaryDecoder::Count(size_t& count) {
    uint32_t raw = 0;
    count = 0;
    if (!UInt32(raw)) return false;
    const auto signedCount = static_cast<int32_t>(raw);
    count = signedCount < 1 ? 0 : static_cast<size_t>(signedCount);
    return true;
}

inline bool BinaryDecoder::Bytes(std::string& out) {
    out.clear();
    size_t length = 0;
    if (!Count(length)) return false;
    // Read straight into `out`, growing it a step at a time as the bytes arrive.
    while (out.size() < length) {
        const size_t done = out.size();
        const size_t n = length - done < kReadStep ? length - done : kReadStep;
        out.resize(done + n);
        if (!Exact(&out[done], n)) {
            out.clear();
            return false;
        }
    }
    return true;
}

// ---- templates -----------------------------------------------------------------------------
template <typename Char>
bool BinaryEncoder::Utf16(const Char* units, size_t count) {
    static_assert(sizeof(Char) == 2, "UTF-16 code units");
    if (count > kMaxEncodedUnits) return false;
    UInt32(static_cast<uint32_t>(count * 2));
    unsigned char chunk[1024];  // small enough to need no stack probe
    size_t done = 0;
    while (done < count) {
        size_t n = count - done < sizeof(chunk) / 2 ? count - done : sizeof(chunk) / 2;
        for (size_t i = 0; i < n; ++i) {
            const auto unit = static_cast<uint16_t>(units[done + i]);
            chunk[2 * i] = static_cast<unsigned char>(unit >> 8);
            chunk[2 * i + 1] = static_cast<unsigned char>(unit);
        }
        sink_.Put(chunk, n * 2);
        done += n;
    }
    return true;
}

template <typename Int>
bool BinaryEncoder::Int32Vector(const std::vector<Int>& values) {
    static_assert(sizeof(Int) == 4, "32-bit elements");
    if (values.size() > kMaxEncodedCount) return false;
    UInt32(static_cast<uint32_t>(values.size()));
    for (Int v : values) UInt32(static_cast<uint32_t>(v));
    return true;
}

template <typename String>
bool BinaryEncoder::StringVector(const std::vector<String>& values) {
    if (values.size() > kMaxEncodedCount) return false;
    UInt32(static_cast<uint32_t>(values.size()));
    bool all = true;
    for (const String& v : values) all = PutString(v) && all;
    return all;
}

template <typename String>
bool BinaryEncoder::StringMap(const std::map<String, String>& values) {
    if (values.size() > kMaxEncodedCount) return false;
    UInt32(static_cast<uint32_t>(values.size()));
    bool all = true;
    for (const auto& pair : values) {
        all = PutString(pair.first) && all;
        all = PutString(pair.second) && all;
    }
    return all;
}

template <typename Char>
bool BinaryDecoder::Utf16(std::basic_string<Char>& out) {
    static_assert(sizeof(Char) == 2, "UTF-16 code units");
    out.clear();
    uint32_t bytes = 0;
    if (!UInt32(bytes)) return false;
    if (bytes & 1u) {
        ++oddLengths_;
        return Fail();
    }
    if (static_cast<int32_t>(bytes) < 1) return true;
    const size_t units = bytes / 2;
    // The big-endian units are read straight into `out`, a step at a time as they arrive, and
    // turned into host order where they lie.
    while (out.size() < units) {
        const size_t done = out.size();
        const size_t n = units - done < kReadStep / 2 ? units - done : kReadStep / 2;
        out.resize(done + n);
        unsigned char* raw = reinterpret_cast<unsigned char*>(&out[done]);
        if (!Exact(raw, n * 2)) {
            out.clear();
            return false;
        }
        for (size_t i = 0; i < n; ++i) {
            out[done + i] = static_cast<Char>((static_cast<uint16_t>(raw[2 * i]) << 8) | raw[2 * i + 1]);
        }
    }
    return true;
}

template <typename Int>
bool BinaryDecoder::Int32Vector(std::vector<Int>& out) {
    static_assert(sizeof(Int) == 4, "32-bit elements");
    size_t count = 0;
    if (!Count(count)) return false;
    std::vector<Int> values;
    for (size_t i = 0; i < count; ++i) {
        uint32_t v = 0;
        if (!UInt32(v)) return false;
        values.push_back(static_cast<Int>(v));
    }
    out.insert(out.end(), values.begin(), values.end());
    return true;
}

template <typename String>
bool BinaryDecoder::StringVector(std::vector<String>& out) {
    size_t count = 0;
    if (!Count(count)) return false;
    std::vector<String> values;
    for (size_t i = 0; i < count; ++i) {
        String v;
        if (!GetString(v)) return false;
        values.push_back(std::move(v));
    }
    for (String& v : values) out.push_back(std::move(v));
    return true;
}

template <typename String>
bool BinaryDecoder::StringMap(std::map<String, String>& out) {
    size_t count = 0;
    if (!Count(count)) return false;
    std::vector<std::pair<String, String>> pairs;
    for (size_t i = 0; i < count; ++i) {
        String key, value;
        if (!GetString(key) || !GetString(value)) return false;
        pairs.emplace_back(std::move(key), std::move(value));
    }
    for (auto& pair : pairs) out[pair.first] = std::move(pair.second);
    return true;
}

}  // namespace portable
}  // namespace VxTolvar
