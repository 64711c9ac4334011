// Authenticode checks of ProcessUtils: is a file's embedded signature trusted, and does its
// first signer's certificate name the expected company.
#include "tolvar/process/process_utils.h"

#include <windows.h>
#include <wincrypt.h>
#include <wintrust.h>
#include <softpub.h>

#include <cwchar>

#include "core/win_handles.h"
#include "process/signature_verify_internal.h"
#include "process/signer_names.h"

namespace VxTolvar {
namespace trust {

static_assert(sizeof(WINTRUST_FILE_INFO) == 32, "WINTRUST_FILE_INFO layout");
static_assert(sizeof(TrustData) == 88, "WINTRUST_DATA layout with pSignatureSettings");

void InitTrustRequest(TrustRequest& request, const wchar_t* path, bool checkChainRevocation) {
    request.file = {};
    request.file.cbStruct = sizeof(WINTRUST_FILE_INFO);
    request.file.pcwszFilePath = path;
    request.file.hFile = nullptr;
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

// No window: the provider never shows a dialog.
HWND NoWindow() { return static_cast<HWND>(INVALID_HANDLE_VALUE); }

// Owns the provider state a verify call leaves in the trust data; closing it is one more
// WinVerifyTrust call with the same action, whatever the verify returned.
class TrustStateCloser {
public:
    TrustStateCloser(TrustData& data, GUID& action) : data_(data), action_(action) {}
    ~TrustStateCloser() {
        data_.dwUIChoice = WTD_UI_NONE;
        data_.dwStateAction = WTD_STATEACTION_CLOSE;
        WinVerifyTrust(NoWindow(), &action_, &data_);
    }
    TrustStateCloser(const TrustStateCloser&) = delete;
    TrustStateCloser& operator=(const TrustStateCloser&) = delete;

private:
    TrustData& data_;
    GUID& action_;
};

// The whole distinguished name of `cert` in X.500 form ("C=.., O=.., CN=..") contains `signer`,
// compared exactly.
bool SubjectContains(PCCERT_CONTEXT cert, const wchar_t* signer) {
    DWORD type = CERT_X500_NAME_STR;
    DWORD length = CertGetNameStringW(cert, CERT_NAME_RDN_TYPE, 0, &type, nullptr, 0);
    if (length == 0) return false;
    win::UniqueLocal buffer(LocalAlloc(LMEM_FIXED, static_cast<SIZE_T>(length) * sizeof(wchar_t)));
    if (!buffer) return false;
    auto* subject = static_cast<wchar_t*>(buffer.get());
    // A second answer of 0 would leave the buffer unwritten: never search it then.
    if (CertGetNameStringW(cert, CERT_NAME_RDN_TYPE, 0, &type, subject, length) == 0) return false;
    subject[length - 1] = L'\0';
    return std::wcsstr(subject, signer) != nullptr;
}

}  // namespace
}  // namespace trust

bool ProcessUtils::VerifyDigitalSignatureEx(const wchar_t* path, const wchar_t* signer,
                                            bool checkChainRevocation) {
    if (path == nullptr || signer == nullptr) return false;

    trust::TrustRequest request;
    trust::InitTrustRequest(request, path, checkChainRevocation);
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;

    LONG status = WinVerifyTrust(trust::NoWindow(), &action, &request.data);
    trust::TrustStateCloser closer(request.data, action);
    // Any failure (no signature, a broken or untrusted chain, a changed file, a revoked
    // certificate) rejects the file.
    if (status != 0) return false;

    CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(request.data.hWVTStateData);
    if (provider == nullptr) return false;
    // Only the first signature counts, and of it only the signer's own certificate.
    CRYPT_PROVIDER_SGNR* firstSigner = WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0);
    if (firstSigner == nullptr) return false;
    CRYPT_PROVIDER_CERT* signerCert = WTHelperGetProvCertFromChain(firstSigner, 0);
    if (signerCert == nullptr || signerCert->pCert == nullptr) return false;
    return trust::SubjectContains(signerCert->pCert, signer);
}

bool ProcessUtils::VerifyDigitalSignature(const wchar_t* path, bool checkChainRevocation) {
    if (VerifyDigitalSignatureEx(path, kFirstExpectedSigner, checkChainRevocation)) return true;
    return VerifyDigitalSignatureEx(path, kSecondExpectedSigner, checkChainRevocation);
}

}  // namespace VxTolvar
