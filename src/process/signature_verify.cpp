// Authenticode checks of ProcessUtils: is a file's embedded signature trusted, and does its
// first signer's certificate name the expected company.
#include "tolvar/process/process_utils.h"

#include <windows.h>
#include <wincrypt.h>
#include <wintrust.h>
#include <softpub.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/log.h"
#include "core/win_handles.h"
#include "process/pure/pe_certificate_table.h"
#include "process/pure/trust_rules.h"
#include "process/signature_verify_internal.h"
#include "process/signer_names.h"

namespace VxTolvar {
namespace trust {

static_assert(sizeof(WINTRUST_FILE_INFO) == 32, "WINTRUST_FILE_INFO layout");
static_assert(sizeof(TrustData) == 88, "WINTRUST_DATA layout with pSignatureSettings");
static_assert(sizeof(wchar_t) == 2, "X509_UNICODE_NAME values are UTF-16");

namespace status = portable::chain_status;
static_assert(status::kNotTimeValid == CERT_TRUST_IS_NOT_TIME_VALID && status::kRevoked == CERT_TRUST_IS_REVOKED &&
                  status::kNotSignatureValid == CERT_TRUST_IS_NOT_SIGNATURE_VALID &&
                  status::kUntrustedRoot == CERT_TRUST_IS_UNTRUSTED_ROOT &&
                  status::kRevocationStatusUnknown == CERT_TRUST_REVOCATION_STATUS_UNKNOWN &&
                  status::kCyclic == CERT_TRUST_IS_CYCLIC && status::kPartialChain == CERT_TRUST_IS_PARTIAL_CHAIN &&
                  status::kOfflineRevocation == CERT_TRUST_IS_OFFLINE_REVOCATION &&
                  status::kExplicitDistrust == CERT_TRUST_IS_EXPLICIT_DISTRUST &&
                  status::kNotValidForUsage == CERT_TRUST_IS_NOT_VALID_FOR_USAGE &&
                  status::kInvalidBasicConstraints == CERT_TRUST_INVALID_BASIC_CONSTRAINTS,
              "the portable chain rule uses the CERT_TRUST_* values");

void InitTrustRequest(TrustRequest& request, const wchar_t* path, HANDLE file, bool checkChainRevocation) {
    request.file = {};
    request.file.cbStruct = sizeof(WINTRUST_FILE_INFO);
    request.file.pcwszFilePath = path;
    request.file.hFile = file;
    request.file.pgKnownSubject = nullptr;

    request.data = {};
    request.data.cbStruct = sizeof(TrustData);
    request.data.dwUIChoice = WTD_UI_NONE;
    request.data.fdwRevocationChecks = WTD_REVOKE_NONE;
    request.data.dwUnionChoice = WTD_CHOICE_FILE;
    request.data.pFile = &request.file;
    request.data.dwStateAction = WTD_STATEACTION_VERIFY;
    request.data.hWVTStateData = nullptr;
    // Without chain revocation the provider must not go to the network: a machine offline gets
    // the same answer as one online whenever the chain data is cached.
    request.data.dwProvFlags = checkChainRevocation ? WTD_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT
                                                    : WTD_CACHE_ONLY_URL_RETRIEVAL;
    request.data.dwUIContext = 0;
    request.data.pSignatureSettings = nullptr;
}

namespace {

std::atomic<unsigned long> g_providerVerifyCalls{0};

// No window: the provider never shows a dialog.
HWND NoWindow() { return static_cast<HWND>(INVALID_HANDLE_VALUE); }

// One verify call and the provider state it leaves, released (one more WinVerifyTrust call with
// the same action) when the session ends, whatever the verify returned.
class TrustSession {
public:
    TrustSession(HANDLE file, const wchar_t* path, bool checkChainRevocation) {
        InitTrustRequest(request_, path, file, checkChainRevocation);
        ++g_providerVerifyCalls;
        status_ = WinVerifyTrust(NoWindow(), &action_, &request_.data);
    }
    ~TrustSession() {
        request_.data.dwUIChoice = WTD_UI_NONE;
        request_.data.dwStateAction = WTD_STATEACTION_CLOSE;
        WinVerifyTrust(NoWindow(), &action_, &request_.data);
    }
    TrustSession(const TrustSession&) = delete;
    TrustSession& operator=(const TrustSession&) = delete;

    // Any failure (no signature, a broken chain, a changed file, a revoked certificate)
    // rejects the file.
    bool Trusted() const { return status_ == 0; }

    // Only the first signature counts.
    CRYPT_PROVIDER_SGNR* FirstSigner() const {
        CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(request_.data.hWVTStateData);
        return provider ? WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
    }

private:
    TrustRequest request_;
    GUID action_ = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    LONG status_ = -1;
};

// The attributes of `cert`'s subject name, decoded from the certificate itself (not from a
// text rendering of it, whose quoting a value could imitate); false when it cannot be decoded.
// A value that is no text (an octet string, an undecoded blob) is left out: it cannot be a name.
bool SubjectAttributes(PCCERT_CONTEXT cert, portable::SubjectName& subject) {
    subject.clear();
    void* decoded = nullptr;
    DWORD size = 0;
    if (!CryptDecodeObjectEx(X509_ASN_ENCODING, X509_UNICODE_NAME, cert->pCertInfo->Subject.pbData,
                             cert->pCertInfo->Subject.cbData, CRYPT_DECODE_ALLOC_FLAG, nullptr, &decoded, &size)) {
        return false;
    }
    win::UniqueLocal owner(decoded);
    const auto* name = static_cast<const CERT_NAME_INFO*>(decoded);
    for (DWORD r = 0; r < name->cRDN; ++r) {
        const CERT_RDN& rdn = name->rgRDN[r];
        for (DWORD a = 0; a < rdn.cRDNAttr; ++a) {
            const CERT_RDN_ATTR& attribute = rdn.rgRDNAttr[a];
            if (attribute.pszObjId == nullptr || attribute.dwValueType == CERT_RDN_ENCODED_BLOB ||
                attribute.dwValueType == CERT_RDN_OCTET_STRING) {
                continue;
            }
            std::wstring value(reinterpret_cast<const wchar_t*>(attribute.Value.pbData),
                               attribute.Value.cbData / sizeof(wchar_t));
            // Wine counts the terminator of a decoded UTF8String in the length (Windows does
            // not): one trailing NUL is the terminator, any other NUL stays part of the value.
            if (!value.empty() && value.back() == L'\0') value.pop_back();
            subject.push_back({attribute.pszObjId, std::move(value)});
        }
    }
    return true;
}

// The purposes of each extended key usage extension of `cert`, in certificate order; false
// when one of them cannot be decoded.
bool ExtendedKeyUsages(PCCERT_CONTEXT cert, std::vector<std::vector<std::string>>& extensions) {
    extensions.clear();
    const CERT_INFO* info = cert->pCertInfo;
    for (DWORD i = 0; i < info->cExtension; ++i) {
        const CERT_EXTENSION& extension = info->rgExtension[i];
        if (extension.pszObjId == nullptr || strcmp(extension.pszObjId, szOID_ENHANCED_KEY_USAGE) != 0) continue;
        void* decoded = nullptr;
        DWORD size = 0;
        if (!CryptDecodeObjectEx(X509_ASN_ENCODING, X509_ENHANCED_KEY_USAGE, extension.Value.pbData,
                                 extension.Value.cbData, CRYPT_DECODE_ALLOC_FLAG, nullptr, &decoded, &size)) {
            return false;
        }
        win::UniqueLocal owner(decoded);
        const auto* usage = static_cast<const CERT_ENHKEY_USAGE*>(decoded);
        std::vector<std::string> purposes;
        for (DWORD u = 0; u < usage->cUsageIdentifier; ++u) {
            if (usage->rgpszUsageIdentifier[u] != nullptr) purposes.emplace_back(usage->rgpszUsageIdentifier[u]);
        }
        extensions.push_back(std::move(purposes));
    }
    return true;
}

// One of the system's chain policies applied to the signer's chain: true only when the call
// works and the policy finds nothing wrong.
bool PolicyAccepts(LPCSTR policy, PCCERT_CHAIN_CONTEXT chain, DWORD flags) {
    CERT_CHAIN_POLICY_PARA para = {};
    para.cbSize = sizeof(para);
    para.dwFlags = flags;
    CERT_CHAIN_POLICY_STATUS status = {};
    status.cbSize = sizeof(status);
    return CertVerifyCertificateChainPolicy(policy, chain, &para, &status) && status.dwError == 0;
}

// Positional reads of the held file for the certificate-table rule.
bool ReadAt(HANDLE file, std::uint64_t offset, void* out, std::size_t size) {
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD read = 0;
    return size <= MAXDWORD && ReadFile(file, out, static_cast<DWORD>(size), &read, &at) && read == size;
}

bool CertificateTableIsTight(HANDLE file) {
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(file, &size) || size.QuadPart < 0) return false;
    const bool tight = portable::CertificateTableIsTight(
        static_cast<std::uint64_t>(size.QuadPart),
        [file](std::uint64_t offset, void* out, std::size_t count) { return ReadAt(file, offset, out, count); });
    // The provider reads through the same handle: give it back at the start.
    LARGE_INTEGER start = {};
    return SetFilePointerEx(file, start, nullptr, FILE_BEGIN) && tight;
}

}  // namespace

unsigned long ProviderVerifyCallsForTesting() { return g_providerVerifyCalls.load(); }

win::UniqueFile OpenFileForCheck(const wchar_t* path) {
    win::UniqueFile file(
        CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file && GetFileType(file.get()) != FILE_TYPE_DISK) file.reset();
    return file;
}

bool VerifyFileSignature(HANDLE file, const wchar_t* path, bool checkChainRevocation,
                         portable::SubjectName& subject) {
    if (GetFileType(file) != FILE_TYPE_DISK) return false;
    // Bytes beside the signature are signed by nobody; such a file is not taken as signed.
    if (!CertificateTableIsTight(file)) return false;

    TrustSession session(file, path, checkChainRevocation);
    if (!session.Trusted()) return false;
    CRYPT_PROVIDER_SGNR* signer = session.FirstSigner();
    if (signer == nullptr) return false;
    // The provider's own chain for the signer, built as of the signing time. Its status is
    // checked here too: not every provider refuses an untrusted root, an expired certificate or
    // an issuer that is no CA (Wine's trusts all three).
    PCCERT_CHAIN_CONTEXT chain = signer->pChainContext;
    if (chain == nullptr || !portable::ChainStatusAcceptable(chain->TrustStatus.dwErrorStatus, checkChainRevocation)) {
        return false;
    }
    // What a code-signing policy asks of the chain: every issuer a CA, a signer certificate fit
    // for code signing. Without revocation checking an unknown revocation status is no fault.
    const DWORD revocationFlags = checkChainRevocation ? 0 : CERT_CHAIN_POLICY_IGNORE_ALL_REV_UNKNOWN_FLAGS;
    if (!PolicyAccepts(CERT_CHAIN_POLICY_AUTHENTICODE, chain, revocationFlags) ||
        !PolicyAccepts(CERT_CHAIN_POLICY_BASIC_CONSTRAINTS, chain, 0)) {
        return false;
    }
    // Of the signature only the signer's own certificate names the signer.
    CRYPT_PROVIDER_CERT* signerCert = WTHelperGetProvCertFromChain(signer, 0);
    if (signerCert == nullptr || signerCert->pCert == nullptr || signerCert->pCert->pCertInfo == nullptr) {
        return false;
    }
    // The usage is checked here as well: a policy provider may let a certificate for another
    // purpose (server authentication only) pass.
    std::vector<std::vector<std::string>> usages;
    if (!ExtendedKeyUsages(signerCert->pCert, usages) || !portable::UsageAllowsCodeSigning(usages)) return false;
    return SubjectAttributes(signerCert->pCert, subject);
}

}  // namespace trust

bool ProcessUtils::VerifyDigitalSignatureEx(const wchar_t* path, const wchar_t* signer,
                                            bool checkChainRevocation) {
    if (path == nullptr || signer == nullptr) return false;
    return Guarded("ProcessUtils::VerifyDigitalSignatureEx", false, [&] {
        win::UniqueFile file = trust::OpenFileForCheck(path);
        portable::SubjectName subject;
        return file && trust::VerifyFileSignature(file.get(), path, checkChainRevocation, subject) &&
               portable::SubjectNamesSigner(subject, signer);
    });
}

bool ProcessUtils::VerifyDigitalSignature(const wchar_t* path, bool checkChainRevocation) {
    if (path == nullptr) return false;
    // One verification; the two accepted names are then matched against its subject in turn.
    return Guarded("ProcessUtils::VerifyDigitalSignature", false, [&] {
        win::UniqueFile file = trust::OpenFileForCheck(path);
        portable::SubjectName subject;
        if (!file || !trust::VerifyFileSignature(file.get(), path, checkChainRevocation, subject)) return false;
        return portable::SubjectNamesSigner(subject, kFirstExpectedSigner) ||
               portable::SubjectNamesSigner(subject, kSecondExpectedSigner);
    });
}

}  // namespace VxTolvar
