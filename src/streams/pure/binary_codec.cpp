/*
 * Writes length-prefixed byte strings and reads them back along with integers and counts. Decoding
 * is layered: Bytes takes its length from Count, which uses UInt32, and all reads end in Exact,
 * where a short source sets the lasting failure flag.
 */
#include "streams/pure/binary_codec.h"

#include <cstring>

namespace VxTolvar {
namespace portable {

bool BinaryEncoder::Bytes(const char* data, size_t size) {
    if (size > kMaxEncodedBytes) return false;
    // The size check comes first, so a refused string leaves no stray count in the output.
    UInt32(static_cast<uint32_t>(size));
    if (size) sink_.Put(data, size);
    return true;
}

bool BinaryDecoder::Exact(void* data, size_t size) {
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

bool BinaryDecoder::UInt32(uint32_t& value) {
    unsigned char bytes[4];
    value = 0;
    if (!Exact(bytes, 4)) return false;
    value = LoadBigEndian32(bytes);
    return true;
}

bool BinaryDecoder::UInt64(uint64_t& value) {
    unsigned char bytes[8];
    value = 0;
    if (!Exact(bytes, 8)) return false;
    value = LoadBigEndian64(bytes);
    return true;
}

bool BinaryDecoder::Count(size_t& count) {
    uint32_t raw = 0;
    count = 0;
    if (!UInt32(raw)) return false;
    // Read as signed, 0xFFFFFFFF is -1 and gives 0 elements, which counts as success.
    const auto signedCount = static_cast<int32_t>(raw);
    count = signedCount < 1 ? 0 : static_cast<size_t>(signedCount);
    return true;
}

bool BinaryDecoder::Bytes(std::string& out) {
    out.clear();
    size_t length = 0;
    if (!Count(length)) return false;
    std::string text;
    // A length of 150000 is read as 65536, 65536 and 18928 bytes; if a step fails, out stays
    // empty.
    while (text.size() < length) {
        const size_t done = text.size();
        const size_t n = length - done < kReadStep ? length - done : kReadStep;
        text.resize(done + n);
        if (!Exact(&text[done], n)) return false;
    }
    out.swap(text);
    return true;
}

}  // namespace portable
}  // namespace VxTolvar
