// The shape of the trust request: sizes and flags the provider is given (Wine accepts more than
// Windows does, so these are checked here rather than through the call); and the one
// verification behind every check.
#include <windows.h>
#include <wintrust.h>
#include <softpub.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "process/signature_verify_internal.h"
#include "process/signer_names.h"
#include "support/temp_dir.h"
#include "tolvar/process/process_utils.h"

using VxTolvar::trust::InitTrustRequest;
using VxTolvar::trust::TrustRequest;

TEST(TrustRequest, VerifyRequestForAnEmbeddedSignatureWithoutUi) {
    for (bool revocation : {false, true}) {
        TrustRequest request;
        std::memset(static_cast<void*>(&request), 0xCD, sizeof request);
        const wchar_t* path = L"C:\\vendor\\sdk.dll";
        const HANDLE held = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x1234));
        InitTrustRequest(request, path, held, revocation);

        EXPECT_EQ(request.file.cbStruct, 32u);
        EXPECT_EQ(request.file.pcwszFilePath, path);
        EXPECT_EQ(request.file.hFile, held);  // the bytes checked are those of the held file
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

namespace {

std::wstring TrustCopy(const wchar_t* name) { return tolvar_test::ExeDir() + L"\\trust\\" + name + L".dll"; }

}  // namespace

// The provider is asked once per check: VerifyDigitalSignature matches both accepted names
// against the subject of that one verification.
TEST(TrustCheck, EachFileIsVerifiedOnce) {
    using VxTolvar::ProcessUtils;
    using VxTolvar::trust::ProviderVerifyCallsForTesting;
    const struct {
        const wchar_t* file;
        bool expected;
    } rows[] = {{L"signed_second", true}, {L"signed_first", true}, {L"signed_other", false}};
    for (const auto& row : rows) {
        const std::wstring path = TrustCopy(row.file);
        const unsigned long before = ProviderVerifyCallsForTesting();
        EXPECT_EQ(ProcessUtils::VerifyDigitalSignature(path.c_str(), false), row.expected);
        EXPECT_EQ(ProviderVerifyCallsForTesting() - before, 1u) << tolvar_test::Narrow(row.file);
    }
}

// The bytes judged are those of the held handle, whatever file the path names by then.
TEST(TrustCheck, TheHeldFileIsWhatIsVerified) {
    using namespace VxTolvar::trust;
    const std::wstring signedPath = TrustCopy(L"signed_first");
    const std::wstring unsignedPath = TrustCopy(L"unsigned");
    VxTolvar::portable::SubjectName subject;
    {
        VxTolvar::win::UniqueFile held = OpenFileForCheck(signedPath.c_str());
        ASSERT_TRUE(held);
        EXPECT_TRUE(VerifyFileSignature(held.get(), unsignedPath.c_str(), false, subject));
        EXPECT_TRUE(VxTolvar::portable::SubjectNamesSigner(subject, VxTolvar::kFirstExpectedSigner));
        // Twice through one handle: the certificate-table reads leave it where the provider
        // expects it.
        EXPECT_TRUE(VerifyFileSignature(held.get(), signedPath.c_str(), false, subject));
    }
    {
        VxTolvar::win::UniqueFile held = OpenFileForCheck(unsignedPath.c_str());
        ASSERT_TRUE(held);
        EXPECT_FALSE(VerifyFileSignature(held.get(), signedPath.c_str(), false, subject));
    }
    {
        // Held for reading only: nobody can change the bytes while they are checked.
        VxTolvar::win::UniqueFile held = OpenFileForCheck(signedPath.c_str());
        ASSERT_TRUE(held);
        VxTolvar::win::UniqueFile writer(CreateFileW(signedPath.c_str(), GENERIC_WRITE,
                                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                     OPEN_EXISTING, 0, nullptr));
        EXPECT_FALSE(writer);
    }
}
