// Decisions of the signature checks over plain values: whether a certificate subject names an
// expected signer, whether a certificate chain's status may be trusted, and whether the signer's
// certificate may sign code. Portable: no Windows header; the Windows side decodes the
// certificate and hands the decoded values in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace VxTolvar {
namespace portable {

// One attribute of a certificate's subject name, as decoded: its object identifier in dotted
// form ("2.5.4.10") and its value, every character kept (an embedded NUL included).
struct SubjectAttribute {
    std::string oid;
    std::wstring value;
};
using SubjectName = std::vector<SubjectAttribute>;

namespace name_oid {
constexpr const char* kCommonName = "2.5.4.3";
constexpr const char* kOrganization = "2.5.4.10";
}  // namespace name_oid

// True when the subject's organisation (O) or common name (CN) is `signer`, the whole value,
// compared exactly (case as stored, no trimming). A name that is only part of a value ("CN=Not
// <signer> at all") or stands in another attribute (an OU under another organisation) does not
// match. `signer` ends at its first NUL, as a C string does; a value that holds a NUL never
// equals it. An empty signer matches every subject.
bool SubjectNamesSigner(const SubjectName& subject, const std::wstring& signer);

// Error bits of a certificate chain's trust status (the values of the CERT_TRUST_* error
// flags) that the chain rule below names.
namespace chain_status {
constexpr std::uint32_t kNotTimeValid = 0x00000001;        // a certificate expired or not yet valid
constexpr std::uint32_t kRevoked = 0x00000004;
constexpr std::uint32_t kNotSignatureValid = 0x00000008;
constexpr std::uint32_t kNotValidForUsage = 0x00000010;
constexpr std::uint32_t kUntrustedRoot = 0x00000020;
constexpr std::uint32_t kRevocationStatusUnknown = 0x00000040;
constexpr std::uint32_t kCyclic = 0x00000080;
constexpr std::uint32_t kInvalidBasicConstraints = 0x00000400;  // an issuer that is no CA
constexpr std::uint32_t kPartialChain = 0x00010000;
constexpr std::uint32_t kOfflineRevocation = 0x01000000;
constexpr std::uint32_t kExplicitDistrust = 0x04000000;
}  // namespace chain_status

// True when a signer's chain with these error bits may be trusted. Every error bit refuses the
// chain, those a later system may add included, except the two that say the revocation status
// could not be had (unknown, offline): those refuse it only when revocation checking was asked
// for (`revocationChecked`); without it the status was never looked up.
bool ChainStatusAcceptable(std::uint32_t errorStatus, bool revocationChecked);

// The extended key usage object identifier of code signing.
namespace usage_oid {
constexpr const char* kCodeSigning = "1.3.6.1.5.5.7.3.3";
}  // namespace usage_oid

// True when a signer's own certificate may sign code by its extended key usage: it carries no
// extended key usage extension (no restriction), or every such extension it carries lists code
// signing. `extensions` holds the decoded purposes of each extension found, in certificate
// order; an extension that lists nothing allows nothing.
bool UsageAllowsCodeSigning(const std::vector<std::vector<std::string>>& extensions);

}  // namespace portable
}  // namespace VxTolvar
