// The verification request of ProcessUtils::VerifyDigitalSignatureEx, apart from the call, so
// its shape can be checked on its own.
#pragma once

#include <windows.h>
#include <wintrust.h>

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

// Fills `request` for a verify of the embedded signature of `path`, no UI. Chain revocation
// checking (root excluded) when `checkChainRevocation`, else cached URL data only.
void InitTrustRequest(TrustRequest& request, const wchar_t* path, bool checkChainRevocation);

}  // namespace trust
}  // namespace VxTolvar
