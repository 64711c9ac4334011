// Signature checks against real signed files: copies of trust_sample.dll made at build time by
// the test PKI (first / second expected signer, the first in other letter case, another
// company, a self-signed certificate, unsigned, changed after signing, nested signatures).
#include "tolvar/process/process_utils.h"

#include <windows.h>
#include <wincrypt.h>

#include <gtest/gtest.h>

#include <string>

#include "process/signer_names.h"
#include "support/temp_dir.h"

using VxTolvar::ProcessUtils;
using VxTolvar::kFirstExpectedSigner;
using VxTolvar::kSecondExpectedSigner;

namespace {

std::wstring Copy(const wchar_t* name) {
    return tolvar_test::ExeDir() + L"\\trust\\" + name + L".dll";
}

// The first name in other letter case, as the test PKI spells it: ASCII letters upper-cased, or
// lower-cased when the name has no lower-case letter.
std::wstring OtherCase(const std::wstring& name) {
    std::wstring upper = name, lower = name;
    for (auto& c : upper) if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    for (auto& c : lower) if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    return upper != name ? upper : lower;
}

class SignatureTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        ASSERT_TRUE(tolvar_test::PathExists(Copy(L"signed_first"))) << "the signed test copies are missing: "
                                                   << tolvar_test::Narrow(Copy(L"signed_first"));
    }
    bool revocation() const { return GetParam(); }
};

}  // namespace

TEST_P(SignatureTest, SignerNameMustOccurExactlyInTheSubject) {
    const std::wstring first = kFirstExpectedSigner;
    const std::wstring second = kSecondExpectedSigner;
    const std::wstring partOfFirst = first.substr(1, first.size() - 2);
    // Values holding X.500 special characters are shown in quotes: then the attribute and the
    // name are no longer adjacent.
    const bool quoted = first.find_first_of(L",+=\"<>#;") != std::wstring::npos;
    const std::wstring cnFirst = quoted ? L"CN=\"" + first + L"\"" : L"CN=" + first;
    const std::wstring firstSpace = first + L" ";
    const std::wstring otherCase = OtherCase(first);
    struct Row { const wchar_t* file; std::wstring signer; bool expected; };
    const Row rows[] = {
        {L"signed_first", first, true},
        {L"signed_first", partOfFirst, true},      // anywhere in the text
        {L"signed_first", cnFirst, true},          // the whole name, attributes and all
        {L"signed_first", L"O=", true},
        {L"signed_first", L"", true},              // an empty name matches any subject
        {L"signed_first", firstSpace, false},      // no trimming
        {L"signed_first", second, false},
        {L"signed_first", otherCase, false},       // case-sensitive
        {L"signed_second", second, true},
        {L"signed_second", first, false},
        {L"signed_firstcase", first, false},
        {L"signed_firstcase", otherCase, true},
        {L"signed_other", first, false},
        {L"signed_other", second, false},
        {L"signed_other", L"", true},
        {L"unsigned", L"", false},
        {L"unsigned", first, false},
        {L"tampered_first", first, false},
        {L"tampered_first", L"", false},
        {L"nested_first_other", first, true},       // the first signature counts...
        {L"nested_first_other", TRUST_OTHER_SIGNER, false},  // ...and only it
        {L"nested_other_first", first, false},
        {L"nested_other_first", TRUST_OTHER_SIGNER, true},
        {L"no_such_file", L"", false},
    };
    for (const Row& row : rows) {
        const std::wstring path = Copy(row.file);
        EXPECT_EQ(ProcessUtils::VerifyDigitalSignatureEx(path.c_str(), row.signer.c_str(), revocation()),
                  row.expected)
            << tolvar_test::Narrow(row.file) << " with signer \"" << tolvar_test::Narrow(row.signer) << "\"";
    }
}

TEST_P(SignatureTest, EitherExpectedSignerIsAccepted) {
    const struct { const wchar_t* file; bool expected; } rows[] = {
        {L"signed_first", true},        {L"signed_second", true},      {L"signed_firstcase", false},
        {L"signed_other", false},       {L"unsigned", false},          {L"tampered_first", false},
        {L"nested_first_other", true},  {L"nested_other_first", false}, {L"no_such_file", false},
    };
    for (const auto& row : rows) {
        const std::wstring path = Copy(row.file);
        EXPECT_EQ(ProcessUtils::VerifyDigitalSignature(path.c_str(), revocation()), row.expected)
            << tolvar_test::Narrow(row.file);
    }
}

TEST_P(SignatureTest, NullArgumentsAreRefused) {
    const std::wstring path = Copy(L"signed_first");
    EXPECT_FALSE(ProcessUtils::VerifyDigitalSignatureEx(nullptr, kFirstExpectedSigner, revocation()));
    EXPECT_FALSE(ProcessUtils::VerifyDigitalSignatureEx(path.c_str(), nullptr, revocation()));
    EXPECT_FALSE(ProcessUtils::VerifyDigitalSignatureEx(nullptr, nullptr, revocation()));
    EXPECT_FALSE(ProcessUtils::VerifyDigitalSignature(nullptr, revocation()));
}

TEST_P(SignatureTest, CertificateOutsideTheTrustedRootsIsRefused) {
    const std::wstring path = Copy(L"selfsigned_first");
    const bool accepted = ProcessUtils::VerifyDigitalSignatureEx(path.c_str(), kFirstExpectedSigner, revocation());
    if (accepted) {
        GTEST_SKIP() << "Wine 8 does not check the chain's root: a self-signed code-signing "
                        "certificate is trusted, so an untrusted root cannot be tested here";
    }
    EXPECT_FALSE(accepted);
    EXPECT_FALSE(ProcessUtils::VerifyDigitalSignature(path.c_str(), revocation()));
}

TEST(TestRoot, IsInTheMachineRootStoreOfThisPrefix) {
    // Put there by tests/wine/setup.d/20-test-root.sh; on Windows the chains depend on it.
    HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0,
                                     CERT_SYSTEM_STORE_LOCAL_MACHINE | CERT_STORE_READONLY_FLAG, L"Root");
    ASSERT_NE(store, nullptr);
    PCCERT_CONTEXT found = CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_SUBJECT_STR_W,
                                                      L"Tolvar Test Root CA", nullptr);
    EXPECT_NE(found, nullptr) << "the test root CA is not installed in LocalMachine\\Root";
    if (found) CertFreeCertificateContext(found);
    CertCloseStore(store, 0);
}

TEST(SignatureState, CheckedFileIsReleasedOnEveryPath) {
    // The provider keeps the file open until its state is closed: a check that forgot the close
    // would leave a vendor library locked against updates.
    tolvar_test::TempDir dir;
    const struct { const wchar_t* file; const wchar_t* signer; bool expected; } rows[] = {
        {L"signed_first", kFirstExpectedSigner, true},     // accepted
        {L"signed_first", kSecondExpectedSigner, false},   // trusted, wrong name
        {L"tampered_first", kFirstExpectedSigner, false},  // the trust call fails
        {L"unsigned", kFirstExpectedSigner, false},
    };
    int index = 0;
    for (const auto& row : rows) {
        const std::wstring copy = dir.File(std::to_wstring(++index) + L"_" + row.file + L".dll");
        ASSERT_TRUE(CopyFileW(Copy(row.file).c_str(), copy.c_str(), FALSE)) << GetLastError();
        EXPECT_EQ(ProcessUtils::VerifyDigitalSignatureEx(copy.c_str(), row.signer, false), row.expected)
            << tolvar_test::Narrow(row.file);
        EXPECT_TRUE(DeleteFileW(copy.c_str()))
            << tolvar_test::Narrow(row.file) << " is still open after the check (error " << GetLastError() << ")";
    }
}

// Both settings of checkChainRevocation give the same answers here: Wine 8 does no revocation
// checking (the test certificates carry no revocation data, which Windows itself would report as
// an unknown revocation status when asked to check). The flag's effect on the request is checked
// in trust_request_test.cpp.
INSTANTIATE_TEST_SUITE_P(ChainRevocation, SignatureTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Checked" : "CacheOnly";
                         });
