#include "process/pure/trust_rules.h"

#include <algorithm>

namespace VxTolvar {
namespace portable {

bool SubjectNamesSigner(const SubjectName& subject, const std::wstring& signer) {
    const std::wstring name = signer.substr(0, signer.find(L'\0'));
    if (name.empty()) return true;
    return std::any_of(subject.begin(), subject.end(), [&](const SubjectAttribute& attribute) {
        return (attribute.oid == name_oid::kOrganization || attribute.oid == name_oid::kCommonName) &&
               attribute.value == name;
    });
}

bool ChainStatusAcceptable(std::uint32_t errorStatus, bool revocationChecked) {
    using namespace chain_status;
    // An allow-list: a bit nobody here knows of yet is a reason to refuse, not to trust.
    const std::uint32_t tolerated = revocationChecked ? 0 : (kRevocationStatusUnknown | kOfflineRevocation);
    return (errorStatus & ~tolerated) == 0;
}

bool UsageAllowsCodeSigning(const std::vector<std::vector<std::string>>& extensions) {
    return std::all_of(extensions.begin(), extensions.end(), [](const std::vector<std::string>& purposes) {
        return std::find(purposes.begin(), purposes.end(), usage_oid::kCodeSigning) != purposes.end();
    });
}

}  // namespace portable
}  // namespace VxTolvar
