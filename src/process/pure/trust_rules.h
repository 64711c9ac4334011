// Decisions of the signature checks over plain values: whether a certificate subject names an
// expected signer, and whether a certificate chain's status may be trusted. Portable: no
// Windows header.
#pragma once

#include <cstdint>
#include <string>

namespace VxTolvar {
namespace portable {

// True when `signer` occurs anywhere in `subject`, compared exactly (case-sensitive, no
// trimming). Both texts end at their first NUL, as C strings do: a subject attribute that
// hides text behind a NUL ("O=Other\0Expected Name") does not match what follows it. An empty
// signer matches every subject.
bool SubjectNamesSigner(const std::wstring& subject, const std::wstring& signer);

// Error bits of a certificate chain's trust status (the values of the CERT_TRUST_* error
// flags), those the chain rule below looks at.
namespace chain_status {
constexpr std::uint32_t kNotTimeValid = 0x00000001;        // a certificate expired or not yet valid
constexpr std::uint32_t kRevoked = 0x00000004;
constexpr std::uint32_t kNotSignatureValid = 0x00000008;
constexpr std::uint32_t kUntrustedRoot = 0x00000020;
constexpr std::uint32_t kRevocationStatusUnknown = 0x00000040;
constexpr std::uint32_t kCyclic = 0x00000080;
constexpr std::uint32_t kPartialChain = 0x00010000;
constexpr std::uint32_t kOfflineRevocation = 0x01000000;
constexpr std::uint32_t kExplicitDistrust = 0x04000000;
}  // namespace chain_status

// True when a signer's chain with these error bits may be trusted: it ends in a trusted root,
// is whole, and no certificate in it is expired, revoked, distrusted or badly signed. An
// unknown or offline revocation status refuses the chain only when revocation checking was
// asked for (`revocationChecked`); without it the status was never looked up.
bool ChainStatusAcceptable(std::uint32_t errorStatus, bool revocationChecked);

}  // namespace portable
}  // namespace VxTolvar
