// The certificate-table rule on any bytes taken as a PE file. The rule reads only through its
// callback, which here copies from the input (ASan sees any buffer of the rule's own that is
// too small for what it asks); it must never ask for bytes outside the file, must answer false
// whenever a read fails, and must accept exactly the files that the definition below, written
// here from the rule's contract and the PE format, calls tight.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_target.h"
#include "process/pure/pe_certificate_table.h"

using VxTolvar::portable::CertificateTableIsTight;

namespace {

uint32_t Le16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8); }
uint32_t Le32(const uint8_t* p) { return Le16(p) | (Le16(p + 2) << 16); }

// The definition: an MZ header whose e_lfanew leads to "PE\0\0"; a PE32 (0x10B) or PE32+
// (0x20B) optional header whose declared size and NumberOfRvaAndSizes both reach the fifth
// data directory (the certificate table), all inside the file; that directory names a
// non-empty range inside the file; the range holds one WIN_CERTIFICATE of type
// PKCS_SIGNED_DATA (2) whose blob is a definite-length DER SEQUENCE (at most four length
// octets); the range ends at the blob's end rounded up to 8, the rounding bytes are zero, and
// dwLength covers the blob and goes no further than the range.
bool DefinitelyTight(const uint8_t* file, uint64_t size) {
    if (size < 64 || file[0] != 'M' || file[1] != 'Z') return false;
    const uint64_t nt = Le32(file + 0x3C);
    if (nt + 26 > size || std::memcmp(file + nt, "PE\0\0", 4) != 0) return false;
    const uint64_t optionalSize = Le16(file + nt + 20);
    const uint64_t optional = nt + 24;
    const uint32_t magic = Le16(file + optional);
    const uint64_t base = magic == 0x10B ? 96 : magic == 0x20B ? 112 : 0;
    if (base == 0) return false;
    const uint64_t directory = base + 4 * 8;  // IMAGE_DIRECTORY_ENTRY_SECURITY
    if (optionalSize < directory + 8 || optional + directory + 8 > size) return false;
    if (Le32(file + optional + base - 4) < 5) return false;  // NumberOfRvaAndSizes
    const uint64_t at = Le32(file + optional + directory);
    const uint64_t length = Le32(file + optional + directory + 4);
    if (length == 0 || at + length > size) return false;

    const uint8_t* table = file + at;
    if (length < 10 || Le16(table + 6) != 2 || table[8] != 0x30) return false;
    uint64_t blob = 0;  // the DER value's whole size
    if (table[9] < 0x80) {
        blob = 2 + table[9];
    } else {
        const unsigned octets = table[9] & 0x7F;
        if (octets == 0 || octets > 4 || length < 10 + octets) return false;
        uint64_t content = 0;
        for (unsigned i = 0; i < octets; ++i) content = content * 256 + table[10 + i];
        blob = 2 + octets + content;
    }
    const uint64_t end = 8 + blob;
    if (length != (end + 7) / 8 * 8) return false;
    for (uint64_t i = end; i < length; ++i) {
        if (table[i] != 0) return false;
    }
    const uint64_t declared = Le32(table);
    return declared >= end && declared <= length;
}

// Runs the rule over `file`, with reads past `readable` bytes failing.
bool RunRule(const uint8_t* file, uint64_t size, uint64_t readable, bool& readFailed) {
    readFailed = false;
    return CertificateTableIsTight(size, [&](std::uint64_t offset, void* out, std::size_t count) {
        FUZZ_CHECK(offset <= size && count <= size - offset);  // never outside the file
        if (offset + count > readable) {
            readFailed = true;
            return false;
        }
        std::memcpy(out, file + offset, count);
        return true;
    });
}

// Seeds: PE headers with one certificate entry, written the way a signing tool lays them out.
struct Image {
    std::string bytes;
    size_t optional = 0;
    size_t directory = 0;  // offset of the certificate table's directory entry
    size_t table = 0;

    void Put16(size_t at, uint32_t v) {
        bytes[at] = static_cast<char>(v & 0xFF);
        bytes[at + 1] = static_cast<char>((v >> 8) & 0xFF);
    }
    void Put32(size_t at, uint32_t v) {
        Put16(at, v & 0xFFFF);
        Put16(at + 2, v >> 16);
    }

    Image(size_t derContent, bool plus, unsigned lengthOctets = 0) {
        const size_t nt = 0x80;
        bytes.assign(0x200, '\0');
        bytes[0] = 'M';
        bytes[1] = 'Z';
        Put32(0x3C, nt);
        std::memcpy(&bytes[nt], "PE\0\0", 4);
        Put16(nt + 4, 0x8664);
        Put16(nt + 20, plus ? 240 : 224);
        optional = nt + 24;
        Put16(optional, plus ? 0x20B : 0x10B);
        Put32(optional + (plus ? 108 : 92), 16);
        directory = optional + (plus ? 112 : 96) + 32;
        table = bytes.size();
        std::string der(1, '\x30');
        if (lengthOctets == 0 && derContent < 0x80) {
            der += static_cast<char>(derContent);
        } else {
            const unsigned octets = lengthOctets ? lengthOctets : 2;
            der += static_cast<char>(0x80 | octets);
            for (unsigned i = octets; i-- > 0;) der += static_cast<char>((derContent >> (8 * i)) & 0xFF);
        }
        der.append(derContent, '\x02');
        const size_t end = 8 + der.size();
        const size_t rounded = (end + 7) / 8 * 8;
        bytes.resize(table + rounded, '\0');
        Put32(table, static_cast<uint32_t>(rounded));
        Put16(table + 4, 0x0200);
        Put16(table + 6, 0x0002);
        std::memcpy(&bytes[table + 8], der.data(), der.size());
        Put32(directory, static_cast<uint32_t>(table));
        Put32(directory + 4, static_cast<uint32_t>(rounded));
    }
};

}  // namespace

void WriteSeeds(tolvar_fuzz::Seeds& seeds) {
    for (size_t content : {0u, 1u, 5u, 0x7Fu, 0x80u, 300u, 301u, 307u}) {
        seeds.Add(Image(content, true).bytes);
        seeds.Add(Image(content, false).bytes);
    }
    seeds.Add(Image(20, true, 4).bytes);  // a long-form length with four octets
    seeds.Add(Image(20, true, 1).bytes);

    // Hostile: truncated, lengths that lie, 0xFFFFFFFF counts and offsets.
    const Image good(300, true);
    seeds.Add(good.bytes.substr(0, good.table + 20));           // the table cut short
    seeds.Add(good.bytes.substr(0, good.directory + 4));        // the headers cut short
    seeds.Add(good.bytes.substr(0, 63));
    {
        Image i = good;
        i.Put32(i.optional + 108, 0xFFFFFFFF);  // NumberOfRvaAndSizes
        seeds.Add(i.bytes);
    }
    {
        Image i = good;
        i.Put32(i.optional + 108, 4);  // the table's entry not counted
        seeds.Add(i.bytes);
    }
    {
        Image i = good;
        i.Put32(i.directory + 4, 0xFFFFFFFF);  // table size
        seeds.Add(i.bytes);
    }
    {
        Image i = good;
        i.Put32(i.directory, 0xFFFFFFFF);  // table offset
        seeds.Add(i.bytes);
    }
    {
        Image i = good;
        i.Put32(i.directory, 0xFFFFFFF8);  // offset + size wraps in 32 bits
        i.Put32(i.directory + 4, 0x10);
        seeds.Add(i.bytes);
    }
    {
        Image i = good;
        i.Put32(i.table, 0xFFFFFFFF);  // dwLength
        seeds.Add(i.bytes);
    }
    {
        Image i = good;
        i.Put32(0x3C, 0xFFFFFFFF);  // e_lfanew
        seeds.Add(i.bytes);
    }
    {
        Image i = good;
        i.Put32(0x3C, static_cast<uint32_t>(i.bytes.size() - 4));  // "PE" at the very end
        seeds.Add(i.bytes);
    }
    {
        Image i = good;
        i.Put16(i.optional - 4, 0xFFFF);  // SizeOfOptionalHeader
        seeds.Add(i.bytes);
    }
    {
        Image i = good;
        i.Put16(i.optional - 4, 0);
        seeds.Add(i.bytes);
    }
    {
        Image i(20, true, 4);
        i.bytes[i.table + 10] = '\xFF';  // a DER length of 0xFF000014 bytes
        seeds.Add(i.bytes);
    }
    {
        Image i = good;
        i.bytes[i.table + 9] = '\x80';  // indefinite length
        seeds.Add(i.bytes);
    }
    {
        Image i = good;
        i.bytes[i.table + 9] = '\x85';  // five length octets
        seeds.Add(i.bytes);
    }
    {
        Image i(1, true);  // 8 + 3 = 11: the table is 16 bytes, with 5 of padding
        i.bytes.back() = 'J';
        seeds.Add(i.bytes);
    }
    {
        Image i = good;  // bytes after the blob, the table grown over them
        i.bytes.append(8, 'J');
        i.Put32(i.directory + 4, static_cast<uint32_t>(i.bytes.size() - i.table));
        seeds.Add(i.bytes);
    }
}

void FuzzOne(const uint8_t* data, size_t size) {
    bool readFailed = false;
    const bool tight = RunRule(data, size, size, readFailed);
    FUZZ_CHECK(!readFailed);  // every read it asks for lies inside the file
    FUZZ_CHECK(tight == DefinitelyTight(data, size));

    // With the file's tail unreadable the rule may refuse, but never accept on a failed read.
    if (size > 0) {
        const uint64_t readable = size - 1 - (size > 1 ? data[size / 2] % size : 0);
        const bool partial = RunRule(data, size, readable, readFailed);
        if (readFailed) FUZZ_CHECK(!partial);
        else FUZZ_CHECK(partial == tight);
    }
}
