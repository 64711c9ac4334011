// The certificate table of a PE file (the Authenticode signature's place, outside the bytes the
// signature covers), checked for bytes that ride along unsigned. Portable: no Windows header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace VxTolvar {
namespace portable {

// Reads exactly `size` bytes at `offset` of the file into `out`; false when it cannot.
using ReadFileAt = std::function<bool(std::uint64_t offset, void* out, std::size_t size)>;

// True when the certificate table of the PE file of `fileSize` bytes holds one signature entry
// and nothing besides it: the table lies inside the file and ends where the entry's PKCS#7
// blob (DER) ends, rounded up to 8 bytes, and the rounding bytes are zeros. Extra bytes after
// the blob, inside the entry or after it, are covered by no signature, so a file carrying them
// is not taken as signed. False too for a file without a certificate table or whose headers
// or table do not read as such.
bool CertificateTableIsTight(std::uint64_t fileSize, const ReadFileAt& read);

}  // namespace portable
}  // namespace VxTolvar
