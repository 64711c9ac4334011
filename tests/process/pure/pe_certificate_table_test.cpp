/*
 * Checks that a certificate table passes only when it holds one signature blob and zero padding.
 * PeFile builds a well-formed image in memory, a test then changes fields or adds bytes, and Tight
 * hands the result to CertificateTableIsTight through a read callback. Apart from padding, three
 * lengths have to agree: the size in the data directory, the entry's own length and the DER length
 * of the blob. The last test makes the callback fail instead, one read at a time.
 */
#include "process/pure/pe_certificate_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace VxTolvar {
namespace portable {
namespace {

using Bytes = std::vector<unsigned char>;

void Put16(Bytes& b, size_t at, unsigned v) {
    b[at] = static_cast<unsigned char>(v);
    b[at + 1] = static_cast<unsigned char>(v >> 8);
}
void Put32(Bytes& b, size_t at, unsigned v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

constexpr size_t kPe = 0x80;
constexpr size_t kOptional = kPe + 24;

// A PE file's headers (PE32+ or PE32) and, at the end, a certificate table with one entry whose
// PKCS#7 blob is a SEQUENCE of `derContent` bytes, padded with zeros to 8 bytes.
struct PeFile {
    Bytes bytes;
    size_t securityEntry = 0;
    size_t table = 0;

    explicit PeFile(size_t derContent = 300, bool plus = true) {
        bytes.assign(0x400, 0);
        bytes[0] = 'M';
        bytes[1] = 'Z';
        Put32(bytes, 0x3C, kPe);
        std::memcpy(&bytes[kPe], "PE\0\0", 4);
        // 112 fixed bytes plus 16 directories of 8 make 240; PE32 has 96 fixed bytes, which makes
        // 224.
        Put16(bytes, kPe + 4 + 16, plus ? 240 : 224);  // SizeOfOptionalHeader
        Put16(bytes, kOptional, plus ? 0x20B : 0x10B);
        Put32(bytes, kOptional + (plus ? 108 : 92), 16);
        // Directory entry 4 describes the certificate table: 0x98 + 112 + 32 = 0x128 in PE32+,
        // 0x118 in PE32.
        securityEntry = kOptional + (plus ? 112 : 96) + 4 * 8;
        table = bytes.size();
        Bytes der = {0x30};
        // DER writes a length below 0x80 in one octet. Longer ones get 0x82 and two octets, high
        // one first, so 300 becomes 82 01 2C.
        if (derContent < 0x80) {
            der.push_back(static_cast<unsigned char>(derContent));
        } else {
            der.push_back(0x82);
            der.push_back(static_cast<unsigned char>(derContent >> 8));
            der.push_back(static_cast<unsigned char>(derContent));
        }
        der.resize(der.size() + derContent, 0xAB);
        const size_t entry = 8 + der.size();
        // With 300 content bytes the entry is 8 + 304 = 312, already a multiple of 8; with 301 it
        // is 313 and rounds up to 320.
        const size_t rounded = (entry + 7) / 8 * 8;
        bytes.resize(table + rounded, 0);
        Put32(bytes, table, static_cast<unsigned>(rounded));
        Put16(bytes, table + 4, 0x0200);
        Put16(bytes, table + 6, 0x0002);
        std::memcpy(&bytes[table + 8], der.data(), der.size());
        SetTable(static_cast<unsigned>(table), static_cast<unsigned>(rounded));
    }
    // Changes the directory entry alone; the entry's own length and the file's bytes stay, so a
    // test can make them disagree.
    void SetTable(unsigned offset, unsigned size) {
        Put32(bytes, securityEntry, offset);
        Put32(bytes, securityEntry + 4, size);
    }
    unsigned TableSize() const {
        return bytes[securityEntry + 4] | bytes[securityEntry + 5] << 8 | bytes[securityEntry + 6] << 16;
    }
    bool Tight() const {
        return CertificateTableIsTight(bytes.size(), [this](std::uint64_t offset, void* out, std::size_t size) {
            // The size is compared by subtraction because offset + size could wrap; the first
            // comparison keeps the subtraction from going below zero.
            if (offset > bytes.size() || size > bytes.size() - offset) return false;
            std::memcpy(out, bytes.data() + offset, size);
            return true;
        });
    }
};

TEST(CertificateTable, OneBlobPaddedToEightBytesIsTight) {
    // 300 to 307 give every remainder modulo 8, and 0x7F is the largest length in the one-octet
    // form.
    for (size_t content : {300u, 301u, 302u, 303u, 304u, 305u, 306u, 307u, 100u, 0x7Fu}) {
        EXPECT_TRUE(PeFile(content).Tight()) << content;
    }
    EXPECT_TRUE(PeFile(300, false).Tight()) << "PE32";
    // The entry's own length may leave the padding out.
    PeFile unpadded(301);  // 8 + 4 + 301 = 313, rounded 320
    Put32(unpadded.bytes, unpadded.table, 313);
    EXPECT_TRUE(unpadded.Tight());
}

TEST(CertificateTable, BytesBesideTheBlobAreRefused) {
    {
        SCOPED_TRACE("bytes after the entry, the table size grown over them");
        PeFile f;
        f.bytes.resize(f.bytes.size() + 8, 0);
        f.SetTable(static_cast<unsigned>(f.table), f.TableSize() + 8);
        EXPECT_FALSE(f.Tight());
    }
    {
        SCOPED_TRACE("bytes inside the entry after the blob");
        PeFile f;
        // Both outer lengths grow from 312 to 328 and still agree, so the blob's DER length is
        // what shows the 16 extra bytes.
        const unsigned grown = f.TableSize() + 16;
        f.bytes.resize(f.bytes.size() + 16, 'J');
        Put32(f.bytes, f.table, grown);
        f.SetTable(static_cast<unsigned>(f.table), grown);
        EXPECT_FALSE(f.Tight());
    }
    {
        SCOPED_TRACE("something other than zeros in the padding");
        PeFile f(301);  // three padding bytes
        f.bytes.back() = 'x';
        EXPECT_FALSE(f.Tight());
    }
    {
        SCOPED_TRACE("an entry length reaching past the padding");
        PeFile f;
        Put32(f.bytes, f.table, f.TableSize() + 8);
        EXPECT_FALSE(f.Tight());
    }
    {
        SCOPED_TRACE("an entry length shorter than the blob");
        PeFile f;
        Put32(f.bytes, f.table, 16);
        EXPECT_FALSE(f.Tight());
    }
}

TEST(CertificateTable, LyingOrMissingStructuresAreRefused) {
    const struct {
        const char* label;
        // Applied to a default PE32+ file, which fixes the offsets used. Entry 4 needs a directory
        // count of at least 5 and an optional header longer than 112 + 32 bytes. A high length
        // octet of 0x7F turns 300 into 0x7F2C, far past the table.
        void (*change)(PeFile&);
    } rows[] = {
        {"no table", [](PeFile& f) { f.SetTable(0, 0); }},
        {"table past the end of the file", [](PeFile& f) { f.SetTable(static_cast<unsigned>(f.table), f.TableSize() + 8); }},
        {"table offset past the end", [](PeFile& f) { f.SetTable(0xFFFFFFF0u, 16); }},
        {"table too small for an entry", [](PeFile& f) { f.SetTable(static_cast<unsigned>(f.table), 4); }},
        {"not MZ", [](PeFile& f) { f.bytes[0] = 'X'; }},
        {"no PE signature", [](PeFile& f) { f.bytes[kPe + 1] = 'X'; }},
        {"PE header offset past the end", [](PeFile& f) { Put32(f.bytes, 0x3C, 0x7FFFFFF0u); }},
        {"unknown optional header magic", [](PeFile& f) { Put16(f.bytes, kOptional, 0x107); }},
        {"too few data directories", [](PeFile& f) { Put32(f.bytes, kOptional + 108, 4); }},
        {"optional header too short for the entry", [](PeFile& f) { Put16(f.bytes, kPe + 4 + 16, 112 + 32); }},
        {"not a PKCS#7 signed-data entry", [](PeFile& f) { Put16(f.bytes, f.table + 6, 0x0001); }},
        {"blob is not a SEQUENCE", [](PeFile& f) { f.bytes[f.table + 8] = 0x31; }},
        {"indefinite length", [](PeFile& f) { f.bytes[f.table + 9] = 0x80; }},
        {"blob length past the table", [](PeFile& f) { f.bytes[f.table + 10] = 0x7F; }},
        {"five length octets", [](PeFile& f) { f.bytes[f.table + 9] = 0x85; }},
    };
    // If the unchanged file were refused, the rows below would pass without proving anything.
    ASSERT_TRUE(PeFile().Tight());
    for (const auto& row : rows) {
        PeFile f;
        row.change(f);
        EXPECT_FALSE(f.Tight()) << row.label;
    }
}

TEST(CertificateTable, AReadFailureRefuses) {
    PeFile f;
    int calls = 0;
    // Each pass fails the read after the one failed before. Once the check finishes in failAt
    // reads or fewer, the failing read was not reached, so the loop ends without knowing the
    // number of reads beforehand.
    for (int failAt = 0;; ++failAt) {
        calls = 0;
        const bool tight = CertificateTableIsTight(f.bytes.size(), [&](std::uint64_t offset, void* out, std::size_t size) {
            if (calls++ == failAt) return false;
            std::memcpy(out, f.bytes.data() + offset, size);
            return true;
        });
        if (calls <= failAt) {
            EXPECT_TRUE(tight);  // every read done, none failed
            break;
        }
        EXPECT_FALSE(tight) << "read " << failAt << " failed";
    }
}

}  // namespace
}  // namespace portable
}  // namespace VxTolvar
