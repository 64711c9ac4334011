/*
 * Two stateless checks: a substring search and a bit-mask test.
 */
#include "process/pure/trust_rules.h"

namespace VxTolvar {
namespace portable {

bool SubjectNamesSigner(const std::wstring& subject, const std::wstring& signer) {
    // Without a NUL, find returns npos and substr keeps the whole text.
    const std::wstring::size_type subjectEnd = subject.find(L'\0');
    const std::wstring::size_type signerEnd = signer.find(L'\0');
    const std::wstring text = subject.substr(0, subjectEnd);
    const std::wstring name = signer.substr(0, signerEnd);
    return text.find(name) != std::wstring::npos;
}

bool ChainStatusAcceptable(std::uint32_t errorStatus, bool revocationChecked) {
    using namespace chain_status;
    std::uint32_t refused = kNotTimeValid | kRevoked | kNotSignatureValid | kUntrustedRoot | kCyclic |
                            kPartialChain | kExplicitDistrust;
    if (revocationChecked) refused |= kRevocationStatusUnknown | kOfflineRevocation;
    // Bits outside the mask are ignored: 0x40 alone passes when revocationChecked is false and
    // fails when it is true.
    return (errorStatus & refused) == 0;
}

}  // namespace portable
}  // namespace VxTolvar
