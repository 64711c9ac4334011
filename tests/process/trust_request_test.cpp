// The shape of the trust request: sizes and flags the provider is given (Wine accepts more than
// Windows does, so these are checked here rather than through the call).
#include <windows.h>
#include <wintrust.h>
#include <softpub.h>

#include <gtest/gtest.h>

#include <cstring>

#include "process/signature_verify_internal.h"
#include "process/signer_names.h"

using VxTolvar::trust::InitTrustRequest;
using VxTolvar::trust::TrustRequest;

TEST(TrustRequest, VerifyRequestForAnEmbeddedSignatureWithoutUi) {
    for (bool revocation : {false, true}) {
        TrustRequest request;
        std::memset(static_cast<void*>(&request), 0xCD, sizeof request);
        const wchar_t* path = L"C:\\vendor\\sdk.dll";
        InitTrustRequest(request, path, revocation);

        EXPECT_EQ(request.file.cbStruct, 32u);
        EXPECT_EQ(request.file.pcwszFilePath, path);
        EXPECT_EQ(request.file.hFile, nullptr);
        EXPECT_EQ(request.file.pgKnownSubject, nullptr);

        const auto& d = request.data;
        EXPECT_EQ(d.cbStruct, 88u);
        EXPECT_EQ(d.pPolicyCallbackData, nullptr);
        EXPECT_EQ(d.pSIPClientData, nullptr);
        EXPECT_EQ(d.dwUIChoice, static_cast<DWORD>(WTD_UI_NONE));
        EXPECT_EQ(d.fdwRevocationChecks, static_cast<DWORD>(WTD_REVOKE_NONE));
        EXPECT_EQ(d.dwUnionChoice, static_cast<DWORD>(WTD_CHOICE_FILE));
        EXPECT_EQ(d.pFile, &request.file);
        EXPECT_EQ(d.dwStateAction, static_cast<DWORD>(WTD_STATEACTION_VERIFY));
        EXPECT_EQ(d.hWVTStateData, nullptr);
        EXPECT_EQ(d.pwszURLReference, nullptr);
        EXPECT_EQ(d.dwUIContext, 0u);
        EXPECT_EQ(d.pSignatureSettings, nullptr);
        // Revocation of the chain (not the root) when asked; otherwise nothing from the network.
        EXPECT_EQ(d.dwProvFlags, revocation ? 0x80u : 0x1000u) << "checkChainRevocation=" << revocation;
    }
}

TEST(TrustRequest, ExpectedSignersAreTwoDistinctNonEmptyNames) {
    const std::wstring first = VxTolvar::kFirstExpectedSigner;
    const std::wstring second = VxTolvar::kSecondExpectedSigner;
    EXPECT_FALSE(first.empty());
    EXPECT_FALSE(second.empty());
    EXPECT_NE(first, second);
    EXPECT_EQ(first, TOLVAR_SIGNER_NAME_1);
}
