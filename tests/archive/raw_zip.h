// A small zip writer for the tests: local headers, data and central directory records written
// byte by byte, so that archives normal tools refuse to make (names with "..", ":" or NULs,
// sizes, CRCs and counts that lie, traditional encryption) can be built at test time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tolvar_test {

struct RawEntry {
    std::string name;  // stored as these bytes
    std::string data;  // the entry's content before compression
    std::uint16_t method = 8;  // 0 stored, 8 deflated
    bool utf8Name = false;     // general-purpose bit 11
    std::string password;      // not empty: traditional PKWARE encryption (bit 0)
    std::uint32_t dosStamp = 0x58A16000;  // 2024-05-01 12:00:00
    // Lies told in both headers; -1 = the truth.
    long long declaredSize = -1;
    long long declaredCrc = -1;
    // Deflated data to store instead of compressing `data` (with `declaredSize`, a bomb).
    std::string rawDeflated;
    // >= 0: no local header or data of its own; its directory record points at the local
    // header of that earlier entry (entries sharing data).
    int sameDataAs = -1;
    // Not 0: the compressed size both headers give, in a zip64 extra field of the directory
    // record (the 32-bit fields say 0xFFFFFFFF), instead of the data's true length.
    std::uint64_t zip64CompressedSize = 0;
};

inline RawEntry MakeEntry(const std::string& name, const std::string& data = "") {
    RawEntry e;
    e.name = name;
    e.data = data;
    return e;
}

// What surrounds the entries: bytes before and after the archive, its comment, zip64 end
// records, and lies the end record tells.
struct ZipLayout {
    long long declaredCount = -1;  // the entry count of the end record; -1 = the truth
    // Bytes before the archive (a self-extracting program); the archive's offsets still count
    // from its own start, as when an archive is appended to a program.
    std::string prefix;
    std::string comment;            // the archive comment
    long long commentLength = -1;   // the length the end record gives; -1 = the truth
    std::string trailing;           // bytes after the comment
    // A zip64 end record and its locator before the end record, whose own fields then say
    // 0xFFFF and 0xFFFFFFFF.
    bool zip64End = false;
};

// The whole archive. `declaredCount` (-1 = the truth) is the entry count of the end record.
std::string BuildZip(const std::vector<RawEntry>& entries, long long declaredCount = -1);
std::string BuildZip(const std::vector<RawEntry>& entries, const ZipLayout& layout);

// Raw deflate of `data` (no zlib header), as zip entries carry it.
std::string Deflate(const std::string& data);

std::uint32_t Crc32(const std::string& data);

}  // namespace tolvar_test
