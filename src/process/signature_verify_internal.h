// The one signature check behind ProcessUtils::VerifyDigitalSignature(Ex) and the vendor
// library loader: a file verified once, through the handle that holds it, with the signer's
// chain and the certificate table checked beyond what the trust provider does.
#pragma once

#include <windows.h>
#include <wintrust.h>

#include <string>

#include "core/win_handles.h"
#include "process/verified_load.h"

namespace VxTolvar {
namespace trust {

// WINTRUST_DATA with the trailing pSignatureSettings member (88 bytes on x64). The mingw-w64
// headers stop before it (80 bytes); the provider accepts either size, and the full one is the
// one current Windows documents.
struct TrustData {
    DWORD cbStruct;
    LPVOID pPolicyCallbackData;
    LPVOID pSIPClientData;
    DWORD dwUIChoice;
    DWORD fdwRevocationChecks;
    DWORD dwUnionChoice;
    WINTRUST_FILE_INFO* pFile;
    DWORD dwStateAction;
    HANDLE hWVTStateData;
    WCHAR* pwszURLReference;
    DWORD dwProvFlags;
    DWORD dwUIContext;
    void* pSignatureSettings;
};

// One file's request: the trust data points at the file information beside it, so the pair
// stays where it was built.
struct TrustRequest {
    WINTRUST_FILE_INFO file;
    TrustData data;

    TrustRequest() = default;
    TrustRequest(const TrustRequest&) = delete;
    TrustRequest& operator=(const TrustRequest&) = delete;
};

// Fills `request` for a verify of the embedded signature of the file open in `file` (`path`
// names it), no UI. The provider reads the bytes through the handle, so what it checks is what
// the handle holds. Chain revocation checking (root excluded) when `checkChainRevocation`,
// else cached URL data only.
void InitTrustRequest(TrustRequest& request, const wchar_t* path, HANDLE file, bool checkChainRevocation);

// Opens `path` for a check: read access, shared for reading only (so the bytes cannot change
// while the handle is held), and only a file on disk: a pipe or a device would have the
// provider wait for bytes that may never come. Empty when it cannot be had.
win::UniqueFile OpenFileForCheck(const wchar_t* path);

// VerifyFileSignature: see process/verified_load.h.

// How many verifications have reached the trust provider in this process (a counting seam).
unsigned long ProviderVerifyCallsForTesting();

}  // namespace trust
}  // namespace VxTolvar
