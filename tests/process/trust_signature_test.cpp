// Signature checks against real signed files: copies of trust_sample.dll made at build time by
// the test PKI (first / second expected signer, the first in other letter case, another
// company, a self-signed certificate, an expired one, one issued by an end-entity certificate,
// one for server authentication only, subjects that hold the first name only in part or as an
// OU, unsigned, changed after signing, nested signatures), and copies changed by the tests
// themselves.
#include "tolvar/process/process_utils.h"

#include <windows.h>
#include <wincrypt.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "core/win_handles.h"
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

TEST_P(SignatureTest, SignerNameIsTheWholeOrganisationOrCommonName) {
    const std::wstring first = kFirstExpectedSigner;
    const std::wstring second = kSecondExpectedSigner;
    const std::wstring partOfFirst = first.substr(1, first.size() - 2);
    const std::wstring firstSpace = first + L" ";
    const std::wstring otherCase = OtherCase(first);
    struct Row { const wchar_t* file; std::wstring signer; bool expected; };
    const Row rows[] = {
        {L"signed_first", first, true},
        {L"signed_first", partOfFirst, false},     // a part of the value
        {L"signed_first", L"CN=" + first, false},  // attribute names are no part of it
        {L"signed_first", L"O=", false},
        {L"signed_first", L"US", false},           // the country is not a name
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
        {L"notfirst", first, false},               // CN=Not <first> at all
        {L"notfirst", TRUST_OTHER_SIGNER, true},   // its organisation
        {L"firstsuffix", first, false},            // O=<first> Holdings
        {L"firstou", first, false},                // the first name as an OU of another company
        {L"firstou", TRUST_OTHER_SIGNER, true},
        {L"firstcn", first, true},                 // the first name as the common name
        {L"firstcn", TRUST_OTHER_SIGNER, true},
        {L"noeku_first", first, true},             // no usage restriction at all
        {L"selfsigned_first", first, false},   // the expected name, but no chain to a trusted root
        {L"selfsigned_first", L"", false},
        {L"expired_first", first, false},      // the expected name, issued by the root, expired
        {L"underother_first", first, false},   // issued by an end-entity certificate
        {L"underother_first", L"", false},
        {L"serverauth_first", first, false},   // not for code signing
        {L"serverauth_first", L"", false},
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
        {L"selfsigned_first", false},   {L"expired_first", false},     {L"underother_first", false},
        {L"serverauth_first", false},   {L"notfirst", false},          {L"firstsuffix", false},
        {L"firstou", false},            {L"firstcn", true},            {L"noeku_first", true},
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

// Wine's provider trusts both of these (it checks neither the root nor the validity dates); the
// library checks the signer's chain itself, so the answer is the same everywhere.
TEST_P(SignatureTest, UntrustedRootOrExpiredCertificateIsRefused) {
    for (const wchar_t* file : {L"selfsigned_first", L"expired_first"}) {
        const std::wstring path = Copy(file);
        ASSERT_TRUE(tolvar_test::PathExists(path)) << tolvar_test::Narrow(path);
        EXPECT_FALSE(ProcessUtils::VerifyDigitalSignatureEx(path.c_str(), kFirstExpectedSigner, revocation()))
            << tolvar_test::Narrow(file);
        EXPECT_FALSE(ProcessUtils::VerifyDigitalSignature(path.c_str(), revocation())) << tolvar_test::Narrow(file);
    }
    // The chain to the test root still passes.
    EXPECT_TRUE(ProcessUtils::VerifyDigitalSignatureEx(Copy(L"signed_first").c_str(), kFirstExpectedSigner, revocation()));
}

// Wine's provider trusts both, and its Authenticode chain policy accepts both too: a leaf
// named as the first signer but issued by another company's ordinary code-signing certificate
// (no CA), and one for server authentication only. The library refuses them itself: the
// chain's invalid-basic-constraints error, the basic-constraints policy, the usage rule.
TEST_P(SignatureTest, CertificatesNoCodeSigningPolicyAcceptsAreRefused) {
    for (const wchar_t* file : {L"underother_first", L"serverauth_first"}) {
        const std::wstring path = Copy(file);
        ASSERT_TRUE(tolvar_test::PathExists(path)) << tolvar_test::Narrow(path);
        EXPECT_FALSE(ProcessUtils::VerifyDigitalSignatureEx(path.c_str(), kFirstExpectedSigner, revocation()))
            << tolvar_test::Narrow(file);
        EXPECT_FALSE(ProcessUtils::VerifyDigitalSignature(path.c_str(), revocation())) << tolvar_test::Narrow(file);
    }
    EXPECT_TRUE(ProcessUtils::VerifyDigitalSignature(Copy(L"signed_first").c_str(), revocation()));
    EXPECT_TRUE(ProcessUtils::VerifyDigitalSignature(Copy(L"noeku_first").c_str(), revocation()));
}

TEST(TestRoot, IsInTheMachineRootStoreOfThisPrefix) {
    // Put there by tests/wine/setup.d/20-test-root.sh; on Windows the chains depend on it.
    VxTolvar::win::UniqueCertStore store(CertOpenStore(
        CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE | CERT_STORE_READONLY_FLAG, L"Root"));
    ASSERT_TRUE(store.valid());
    VxTolvar::win::UniqueCertContext found(CertFindCertificateInStore(
        store.get(), X509_ASN_ENCODING, 0, CERT_FIND_SUBJECT_STR_W, L"Tolvar Test Root CA", nullptr));
    EXPECT_TRUE(found.valid()) << "the test root CA is not installed in LocalMachine\\Root";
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

namespace {

unsigned Get32(const std::string& b, size_t at) {
    return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8 |
           static_cast<unsigned char>(b[at + 2]) << 16 | static_cast<unsigned>(static_cast<unsigned char>(b[at + 3])) << 24;
}
void Put32(std::string& b, size_t at, unsigned v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}

// Where a PE32+ file keeps its certificate table's directory entry.
size_t SecurityEntry(const std::string& image) {
    const size_t pe = Get32(image, 0x3C);
    return pe + 24 + 112 + 4 * 8;
}

}  // namespace

// Bytes added beside the signature are covered by no digest, so the provider still trusts the
// file; the library takes a file as signed only when its certificate table is the signature
// and nothing more.
TEST(SignatureExtraBytes, ACertificateTableWithMoreThanTheSignatureIsRefused) {
    const std::string signedImage = tolvar_test::ReadFileBytes(Copy(L"signed_first"));
    ASSERT_FALSE(signedImage.empty());
    const size_t entry = SecurityEntry(signedImage);
    const unsigned tableAt = Get32(signedImage, entry);
    const unsigned tableSize = Get32(signedImage, entry + 4);
    ASSERT_EQ(static_cast<size_t>(tableAt) + tableSize, signedImage.size()) << "the table is expected last";
    const unsigned entryLength = Get32(signedImage, tableAt);
    // The blob's DER length (a SEQUENCE with two length octets for a signature this size).
    ASSERT_EQ(static_cast<unsigned char>(signedImage[tableAt + 8]), 0x30u);
    ASSERT_EQ(static_cast<unsigned char>(signedImage[tableAt + 9]), 0x82u);
    const unsigned blobEnd = 8 + 4 + (static_cast<unsigned char>(signedImage[tableAt + 10]) << 8 |
                                      static_cast<unsigned char>(signedImage[tableAt + 11]));
    ASSERT_LE(blobEnd, tableSize);

    struct Variant {
        const char* label;
        std::string image;
        bool expected;
    };
    std::vector<Variant> variants;
    variants.push_back({"unchanged", signedImage, true});
    {
        std::string image = signedImage + std::string(8, '\0');
        Put32(image, entry + 4, tableSize + 8);
        variants.push_back({"zeros after the entry, the table grown over them", image, false});
    }
    {
        std::string image = signedImage + "EXTRA-BYTES-IN-ENTRY";
        image.resize(image.size() + (8 - image.size() % 8) % 8, '\0');
        const unsigned grown = static_cast<unsigned>(image.size()) - tableAt;
        Put32(image, tableAt, grown);
        Put32(image, entry + 4, grown);
        variants.push_back({"bytes inside the entry after the signature", image, false});
    }
    if (blobEnd < tableSize) {
        std::string image = signedImage;
        image[tableAt + blobEnd] = 'X';
        variants.push_back({"a letter in the padding after the signature", image, false});
    }
    EXPECT_GE(entryLength, blobEnd);

    tolvar_test::TempDir dir;
    int index = 0;
    for (const Variant& v : variants) {
        const std::wstring path = dir.File(L"extra_" + std::to_wstring(++index) + L".dll");
        ASSERT_TRUE(tolvar_test::WriteFileBytes(path, v.image));
        EXPECT_EQ(ProcessUtils::VerifyDigitalSignatureEx(path.c_str(), kFirstExpectedSigner, false), v.expected) << v.label;
        EXPECT_EQ(ProcessUtils::VerifyDigitalSignature(path.c_str(), true), v.expected) << v.label;
    }
}

// Only a file on disk is checked: a named pipe would make the provider wait for data that a
// hostile server never sends, a device may never answer.
TEST(SignatureNotAFile, PipesAndDevicesAreRefusedWithoutWaiting) {
    const std::wstring pipe = L"\\\\.\\pipe\\tolvar_trust_" + std::to_wstring(GetCurrentProcessId());
    VxTolvar::win::UniqueFile server(
        CreateNamedPipeW(pipe.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 4, 4096, 4096, 0, nullptr));
    ASSERT_TRUE(server.valid()) << GetLastError();
    std::atomic<int> answers{0};
    std::atomic<bool> anyTrue{false};
    std::thread caller([&] {
        for (const wchar_t* path : {pipe.c_str(), L"\\\\.\\NUL", L"NUL"}) {
            anyTrue = anyTrue || ProcessUtils::VerifyDigitalSignatureEx(path, L"", false);
            anyTrue = anyTrue || ProcessUtils::VerifyDigitalSignature(path, true);
            ++answers;
        }
    });
    const ULONGLONG deadline = GetTickCount64() + 30000;
    while (answers < 3 && GetTickCount64() < deadline) Sleep(10);
    const bool finished = answers == 3;
    server.reset();  // a caller stuck in a read on the pipe gets an error and returns
    caller.join();
    EXPECT_TRUE(finished) << "the check of a named pipe did not return within 30 seconds";
    EXPECT_FALSE(anyTrue);
}

// Both settings of checkChainRevocation give the same answers here: Wine 8 does no revocation
// checking (the test certificates carry no revocation data, which Windows itself would report as
// an unknown revocation status when asked to check). The flag's effect on the request is checked
// in trust_request_test.cpp.
INSTANTIATE_TEST_SUITE_P(ChainRevocation, SignatureTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Checked" : "CacheOnly";
                         });
