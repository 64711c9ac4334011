// What another subsystem relies on to load a library only once its code signature has been
// checked: the file's signature verified through the handle that holds it, and the signer's
// subject matched against the expected signer names. The details of the check stay with the
// process subsystem.
#pragma once

#include <windows.h>

#include <string>

#include "process/pure/trust_rules.h"  // portable::SubjectNamesSigner
#include "process/signer_names.h"      // kFirstExpectedSigner, kSecondExpectedSigner

namespace VxTolvar {
namespace trust {

// One verification of the embedded signature of the disk file open in `file` (`path` names
// it). True when the provider trusts it; the first signer's chain has no error but an unknown
// revocation status when revocation was not asked for (portable::ChainStatusAcceptable); the
// system's Authenticode and basic-constraints chain policies accept that chain (every issuer a
// CA); the signer's own certificate may sign code (portable::UsageAllowsCodeSigning); and the
// certificate table holds the signature and nothing else (portable::CertificateTableIsTight).
// `subject` is then the decoded subject name of that certificate, for
// portable::SubjectNamesSigner. The provider state is released before returning, on every path.
bool VerifyFileSignature(HANDLE file, const wchar_t* path, bool checkChainRevocation,
                         portable::SubjectName& subject);

}  // namespace trust
}  // namespace VxTolvar
