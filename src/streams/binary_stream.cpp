#include "tolvar/streams/binary_stream.h"

#include <cstdio>
#include <cstring>

#include "core/layout_check.h"
#include "core/log.h"
#include "core/printer_text_utils.h"
#include "streams/pure/binary_codec.h"
#include "streams/stream_codec.h"

namespace VxTolvar {

namespace stream_codec {

namespace {
// Most bytes passed to the stream in one call, so a size_t count always fits the stream's unsigned
// int parameter.
constexpr size_t kMaxTransfer = 0x40000000;
}

// Splits large blocks: 0x50000000 bytes go out as 0x40000000 and then 0x10000000. A size of 0
// makes no stream call.
void StreamSink::Put(const void* data, size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const size_t n = size < kMaxTransfer ? size : kMaxTransfer;
        stream_.WriteBuffer(bytes, static_cast<unsigned int>(n));
        bytes += n;
        size -= n;
    }
}

// Makes a single read, which may return fewer bytes than asked for, so a caller that needs them
// all has to ask again. A result of 0 is logged, which includes reaching the end of the stream.
size_t StreamSource::Get(void* data, size_t size) {
    const size_t n = size < kMaxTransfer ? size : kMaxTransfer;
    const unsigned int got = stream_.Read(data, static_cast<unsigned int>(n));
    if (got == 0) LogError("VxTolvar::Stream::ReadBuffer", "read buffer error!");
    return got;
}

}  // namespace stream_codec

namespace {

using portable::BinaryDecoder;
using portable::BinaryEncoder;
using stream_codec::StreamSink;
using stream_codec::StreamSource;

// Logged for odd wide-string counts whichever operation met them, including vectors, maps and the
// string conversions.
constexpr char kReadWStringOp[] = "VxTolvar::StreamReader::ReadWString";

// Runs `write` on an encoder that lives for this one call. Unlike Decode it has no guard, so an
// exception from the stream or the encoder reaches the caller.
template <typename Write>
void Encode(Stream& stream, Write write) {
    StreamSink sink(stream);
    BinaryEncoder encoder(sink);
    write(encoder);
}

// Runs `read` on a decoder over `stream`; logs an odd wide-string count as ReadWString does.
// Nothing escapes (a failed allocation is a failed read, leaving the empty result).
template <typename Read>
void Decode(Stream& stream, const char* operation, Read read) {
    StreamSource source(stream);
    BinaryDecoder decoder(source);
    Guarded(operation, false, [&] { return read(decoder); });
    if (decoder.OddLengths() > 0) LogError(kReadWStringOp, "stream error");
}

// The byte strings of the container conversions.
class StringSink : public portable::ByteSink {
public:
    void Put(const void* data, size_t size) override { bytes.append(static_cast<const char*>(data), size); }
    std::string bytes;
};

// Keeps a reference, so the string must outlive the source. `at_` never passes the end, which
// keeps the subtraction in Get from wrapping.
class StringSource : public portable::ByteSource {
public:
    explicit StringSource(const std::string& bytes) : bytes_(bytes) {}
    size_t Get(void* data, size_t size) override {
        // With 10 bytes, `at_` at 7 and 5 requested, this gives 3 bytes, and the next call returns
        // 0.
        const size_t n = size < bytes_.size() - at_ ? size : bytes_.size() - at_;
        std::memcpy(data, bytes_.data() + at_, n);
        at_ += n;
        return n;
    }

private:
    const std::string& bytes_;
    size_t at_ = 0;
};

// An encoder refusal or an exception gives an empty string, so output that was cut short is never
// returned.
template <typename Container>
std::string Serialize(const char* operation, const Container& values) {
    return Guarded(operation, std::string(), [&] {
        StringSink sink;
        BinaryEncoder encoder(sink);
        if (!encoder.StringMap(values)) return std::string();
        return sink.bytes;
    });
}

// Same rules as Serialize, but for vectors, which need a different encoder call.
template <typename String>
std::string SerializeVector(const char* operation, const std::vector<String>& values) {
    return Guarded(operation, std::string(), [&] {
        StringSink sink;
        BinaryEncoder encoder(sink);
        if (!encoder.StringVector(values)) return std::string();
        return sink.bytes;
    });
}

// The outcome of `read` is not passed on: the caller gets whatever `values` holds when decoding
// stops. An exception gives an empty container instead.
template <typename Container, typename Read>
Container Unserialize(const char* operation, const std::string& bytes, Read read) {
    return Guarded(operation, Container(), [&] {
        StringSource source(bytes);
        BinaryDecoder decoder(source);
        Container values;
        read(decoder, values);
        if (decoder.OddLengths() > 0) LogError(kReadWStringOp, "stream error");
        return values;
    });
}

}  // namespace

// ---- StreamWriter ---------------------------------------------------------------------------
StreamWriter::~StreamWriter() = default;

void StreamWriter::WriteString(const std::string& value) {
    Encode(stream_, [&](BinaryEncoder& e) { e.Bytes(value); });
}
void StreamWriter::WriteWString(const std::wstring& value) {
    Encode(stream_, [&](BinaryEncoder& e) { e.Utf16(value); });
}
// The cast keeps the bit pattern: -1 travels as 0xFFFFFFFF, and ReadInt32 casts it back to -1.
void StreamWriter::WriteInt32(const int& value) {
    Encode(stream_, [&](BinaryEncoder& e) { e.UInt32(static_cast<uint32_t>(value)); });
}
void StreamWriter::WriteUInt32(const unsigned int& value) {
    Encode(stream_, [&](BinaryEncoder& e) { e.UInt32(value); });
}
void StreamWriter::WriteInt64(const long long& value) {
    Encode(stream_, [&](BinaryEncoder& e) { e.UInt64(static_cast<uint64_t>(value)); });
}
void StreamWriter::WriteUInt64(const unsigned long long& value) {
    Encode(stream_, [&](BinaryEncoder& e) { e.UInt64(value); });
}
// Stores the number as text with six decimals, so 1.5 becomes "1.500000". Digits beyond the sixth
// decimal are lost, and a value such as 0.0000001 is stored as zero. ReadFloat depends on this
// text form.
void StreamWriter::WriteFloat(const float& value) {
    char text[64];
    const int length = std::snprintf(text, sizeof(text), "%f", static_cast<double>(value));
    // snprintf returns the length the full text would need, so this test catches cut text as well
    // as errors. The longest finite float takes 47 characters with its sign and fits.
    if (length < 0 || static_cast<size_t>(length) >= sizeof(text)) return;
    Encode(stream_, [&](BinaryEncoder& e) { e.Bytes(text, static_cast<size_t>(length)); });
}
void StreamWriter::WriteIntVector(const std::vector<int>& values) {
    Encode(stream_, [&](BinaryEncoder& e) { e.Int32Vector(values); });
}
void StreamWriter::WriteIntVector(const std::vector<unsigned int>& values) {
    Encode(stream_, [&](BinaryEncoder& e) { e.Int32Vector(values); });
}
void StreamWriter::WriteStringVector(const std::vector<std::string>& values) {
    Encode(stream_, [&](BinaryEncoder& e) { e.StringVector(values); });
}
void StreamWriter::WriteStringVector(const std::vector<std::wstring>& values) {
    Encode(stream_, [&](BinaryEncoder& e) { e.StringVector(values); });
}
void StreamWriter::WriteStringMap(const std::map<std::string, std::string>& values) {
    Encode(stream_, [&](BinaryEncoder& e) { e.StringMap(values); });
}
void StreamWriter::WriteStringMap(const std::map<std::wstring, std::wstring>& values) {
    Encode(stream_, [&](BinaryEncoder& e) { e.StringMap(values); });
}
// Writes the low half before the high half, the order ReadFileTime relies on.
void StreamWriter::WriteFileTime(const FILETIME& value) {
    Encode(stream_, [&](BinaryEncoder& e) {
        e.UInt32(value.dwLowDateTime);
        e.UInt32(value.dwHighDateTime);
    });
}

// ---- StreamReader ---------------------------------------------------------------------------
StreamReader::~StreamReader() = default;

std::string StreamReader::ReadString() {
    std::string value;
    Decode(stream_, "VxTolvar::StreamReader::ReadString", [&](BinaryDecoder& d) { return d.Bytes(value); });
    return value;
}
std::wstring StreamReader::ReadWString() {
    std::wstring value;
    Decode(stream_, kReadWStringOp, [&](BinaryDecoder& d) { return d.Utf16(value); });
    return value;
}
int StreamReader::ReadInt32() { return static_cast<int>(ReadUInt32()); }
unsigned int StreamReader::ReadUInt32() {
    uint32_t value = 0;
    Decode(stream_, "VxTolvar::StreamReader::ReadUInt32", [&](BinaryDecoder& d) { return d.UInt32(value); });
    return value;
}
long long StreamReader::ReadInt64() { return static_cast<long long>(ReadUInt64()); }
unsigned long long StreamReader::ReadUInt64() {
    uint64_t value = 0;
    Decode(stream_, "VxTolvar::StreamReader::ReadUInt64", [&](BinaryDecoder& d) { return d.UInt64(value); });
    return value;
}
float StreamReader::ReadFloat() { return VxPrinterTextUtils::StringToFloatDef(ReadString(), 0.0f); }

void StreamReader::ReadIntVector(std::vector<int>& values) {
    Decode(stream_, "VxTolvar::StreamReader::ReadIntVector", [&](BinaryDecoder& d) { return d.Int32Vector(values); });
}
void StreamReader::ReadIntVector(std::vector<unsigned int>& values) {
    Decode(stream_, "VxTolvar::StreamReader::ReadIntVector", [&](BinaryDecoder& d) { return d.Int32Vector(values); });
}
void StreamReader::ReadStringVector(std::vector<std::string>& values) {
    Decode(stream_, "VxTolvar::StreamReader::ReadStringVector",
           [&](BinaryDecoder& d) { return d.StringVector(values); });
}
void StreamReader::ReadStringVector(std::vector<std::wstring>& values) {
    Decode(stream_, "VxTolvar::StreamReader::ReadStringVector",
           [&](BinaryDecoder& d) { return d.StringVector(values); });
}
void StreamReader::ReadStringMap(std::map<std::string, std::string>& values) {
    Decode(stream_, "VxTolvar::StreamReader::ReadStringMap", [&](BinaryDecoder& d) { return d.StringMap(values); });
}
void StreamReader::ReadStringMap(std::map<std::wstring, std::wstring>& values) {
    Decode(stream_, "VxTolvar::StreamReader::ReadStringMap", [&](BinaryDecoder& d) { return d.StringMap(values); });
}
FILETIME StreamReader::ReadFileTime() {
    FILETIME value{0, 0};
    value.dwLowDateTime = ReadUInt32();
    value.dwHighDateTime = ReadUInt32();
    return value;
}

// ---- container conversions ------------------------------------------------------------------
std::string SerializeStringVector(const std::vector<std::string>& values) {
    return SerializeVector("VxTolvar::SerializeStringVector", values);
}
std::string SerializeWStringVector(const std::vector<std::wstring>& values) {
    return SerializeVector("VxTolvar::SerializeWStringVector", values);
}
std::string SerializeStringMap(const std::map<std::string, std::string>& values) {
    return Serialize("VxTolvar::SerializeStringMap", values);
}
std::string SerializeWStringMap(const std::map<std::wstring, std::wstring>& values) {
    return Serialize("VxTolvar::SerializeWStringMap", values);
}

// The by-value parameter lives until the function returns, which covers the reference StringSource
// keeps to it. The container type is spelled out because it cannot be deduced from the arguments.
std::vector<std::string> UnSerializeStringVector(std::string bytes) {
    return Unserialize<std::vector<std::string>>("VxTolvar::UnSerializeStringVector", bytes,
                                                 [](BinaryDecoder& d, std::vector<std::string>& v) { d.StringVector(v); });
}
std::vector<std::wstring> UnSerializeWStringVector(std::string bytes) {
    return Unserialize<std::vector<std::wstring>>("VxTolvar::UnSerializeWStringVector", bytes,
                                                  [](BinaryDecoder& d, std::vector<std::wstring>& v) { d.StringVector(v); });
}
std::map<std::string, std::string> UnSerializeStringMap(std::string bytes) {
    return Unserialize<std::map<std::string, std::string>>(
        "VxTolvar::UnSerializeStringMap", bytes,
        [](BinaryDecoder& d, std::map<std::string, std::string>& m) { d.StringMap(m); });
}
// Takes the same decoder path as ReadStringMap, but without a failure flag, so the returned map is
// all the caller learns.
std::map<std::wstring, std::wstring> UnSerializeWStringMap(std::string bytes) {
    return Unserialize<std::map<std::wstring, std::wstring>>(
        "VxTolvar::UnSerializeWStringMap", bytes,
        [](BinaryDecoder& d, std::map<std::wstring, std::wstring>& m) { d.StringMap(m); });
}

// ---- the binary layout callers were built against (x64) ----

struct BinaryStreamLayout {
    // The virtual table pointer, then the stream reference (offsetof does not apply to a
    // reference; the tests read it back at byte 8).
    static_assert(std::is_same<decltype(StreamWriter::stream_), Stream&>::value, "StreamWriter::stream_ changed its type");
    static_assert(std::is_same<decltype(StreamReader::stream_), Stream&>::value, "StreamReader::stream_ changed its type");
    TOLVAR_SIZE(StreamWriter, 16);
    TOLVAR_SIZE(StreamReader, 16);
};

}  // namespace VxTolvar
