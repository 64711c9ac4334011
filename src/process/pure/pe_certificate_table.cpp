#include "process/pure/pe_certificate_table.h"

namespace VxTolvar {
namespace portable {

namespace {

constexpr std::uint16_t kPe32Magic = 0x10B;
constexpr std::uint16_t kPe32PlusMagic = 0x20B;
constexpr std::uint32_t kSecurityDirectory = 4;      // index of the certificate table entry
constexpr std::uint16_t kPkcsSignedData = 0x0002;    // WIN_CERT_TYPE_PKCS_SIGNED_DATA
constexpr std::uint64_t kWinCertificateHeader = 8;   // dwLength, wRevision, wCertificateType

std::uint32_t Le16(const unsigned char* p) { return static_cast<std::uint32_t>(p[0] | (p[1] << 8)); }
std::uint32_t Le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

struct Extent {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

// The certificate table's place from the optional header's data directory; false when the
// headers are not those of a PE file or the file has no table.
bool LocateTable(std::uint64_t fileSize, const ReadFileAt& read, Extent& table) {
    unsigned char dos[64];
    if (fileSize < sizeof dos || !read(0, dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z') return false;
    const std::uint64_t pe = Le32(dos + 0x3C);
    unsigned char nt[4 + 20 + 2];  // signature, file header, optional header magic
    if (pe + sizeof nt > fileSize || !read(pe, nt, sizeof nt)) return false;
    if (nt[0] != 'P' || nt[1] != 'E' || nt[2] != 0 || nt[3] != 0) return false;
    const std::uint64_t optionalSize = Le16(nt + 4 + 16);
    const std::uint64_t optional = pe + 4 + 20;
    const std::uint32_t magic = Le16(nt + 24);
    std::uint64_t countAt = 0, directories = 0;
    if (magic == kPe32Magic) {
        countAt = 92;
        directories = 96;
    } else if (magic == kPe32PlusMagic) {
        countAt = 108;
        directories = 112;
    } else {
        return false;
    }
    const std::uint64_t entryAt = directories + kSecurityDirectory * 8;
    if (entryAt + 8 > optionalSize || optional + entryAt + 8 > fileSize) return false;
    unsigned char count[4], entry[8];
    if (!read(optional + countAt, count, sizeof count) || Le32(count) <= kSecurityDirectory) return false;
    if (!read(optional + entryAt, entry, sizeof entry)) return false;
    table.offset = Le32(entry);  // a file offset, not an address
    table.size = Le32(entry + 4);
    return table.size != 0;
}

// The length of the DER value starting with `header` (tag and length octets, `available`
// bytes of it at hand), or 0 when it is not a definite-length SEQUENCE.
std::uint64_t DerLength(const unsigned char* header, std::uint64_t available) {
    if (available < 2 || header[0] != 0x30) return 0;
    if (header[1] < 0x80) return 2 + static_cast<std::uint64_t>(header[1]);
    const unsigned octets = header[1] & 0x7Fu;
    if (octets == 0 || octets > 4 || available < 2u + octets) return 0;  // indefinite or absurd
    std::uint64_t content = 0;
    for (unsigned i = 0; i < octets; ++i) content = (content << 8) | header[2 + i];
    return 2 + octets + content;
}

}  // namespace

bool CertificateTableIsTight(std::uint64_t fileSize, const ReadFileAt& read) {
    Extent table;
    if (!LocateTable(fileSize, read, table)) return false;
    if (table.offset > fileSize || table.size > fileSize - table.offset) return false;
    if (table.size < kWinCertificateHeader + 2) return false;

    unsigned char head[kWinCertificateHeader + 6] = {};
    const std::uint64_t headSize = table.size < sizeof head ? table.size : sizeof head;
    if (!read(table.offset, head, static_cast<std::size_t>(headSize))) return false;
    const std::uint64_t entryLength = Le32(head);
    if (Le16(head + 6) != kPkcsSignedData) return false;
    const std::uint64_t der = DerLength(head + kWinCertificateHeader, headSize - kWinCertificateHeader);
    if (der == 0) return false;

    const std::uint64_t blobEnd = kWinCertificateHeader + der;  // relative to the table
    const std::uint64_t rounded = (blobEnd + 7) / 8 * 8;
    if (table.size != rounded) return false;                     // more (or less) than the blob
    if (entryLength < blobEnd || entryLength > rounded) return false;
    unsigned char padding[8] = {};
    const std::uint64_t paddingSize = rounded - blobEnd;
    if (paddingSize == 0) return true;
    if (!read(table.offset + blobEnd, padding, static_cast<std::size_t>(paddingSize))) return false;
    for (std::uint64_t i = 0; i < paddingSize; ++i) {
        if (padding[i] != 0) return false;
    }
    return true;
}

}  // namespace portable
}  // namespace VxTolvar
