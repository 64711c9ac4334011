/*
 * Checks two decisions behind a signature check, using plain values and no real certificate.
 * SubjectNamesSigner looks for the signer's text inside a subject, and ChainStatusAcceptable
 * judges a set of chain status bits. Each table row pairs an input with its expected answer, and
 * the chain rows are judged both with and without revocation asked for.
 */
#include "process/pure/trust_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace VxTolvar {
namespace portable {
namespace {

const std::wstring kSubject = L"C=US, O=Example Signer Ltd., CN=Example Signer Ltd.";

TEST(SubjectNamesSigner, AnywhereInTheSubjectExactlyAsWritten) {
    const struct {
        std::wstring signer;
        bool expected;
    } rows[] = {
        {L"Example Signer Ltd.", true},
        {L"O=Example Signer Ltd., CN", true},  // the whole text counts, attributes and all
        {L"ample Sig", true},
        {L"", true},                           // empty: any subject
        {L"example signer ltd.", false},       // case-sensitive
        {L"Example Signer Ltd. ", false},      // no trimming
        {L"=Example Signer Ltd.,", true},
        {L"Example Signer Ltd.X", false},
        {kSubject + L"!", false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(SubjectNamesSigner(kSubject, row.signer), row.expected) << std::string(row.signer.begin(), row.signer.end());
    }
    // An empty subject contains no name, yet the empty signer still matches it.
    EXPECT_FALSE(SubjectNamesSigner(L"", L"x"));
    EXPECT_TRUE(SubjectNamesSigner(L"", L""));
}

TEST(SubjectNamesSigner, TextEndsAtTheFirstNul) {
    // The explicit length keeps the text behind the NUL in the string; construction from the bare
    // literal would stop there.
    const std::wstring hidden(L"C=US, O=Other Corp\0Example Signer Ltd., CN=Other Corp", 52);
    ASSERT_EQ(hidden.size(), 52u);
    EXPECT_FALSE(SubjectNamesSigner(hidden, L"Example Signer Ltd."));
    // This name also stands before the NUL, so it is found.
    EXPECT_TRUE(SubjectNamesSigner(hidden, L"Other Corp"));
    // The signer is read as a C string too: what follows its NUL is not asked for.
    EXPECT_TRUE(SubjectNamesSigner(kSubject, std::wstring(L"Example\0Nothing", 15)));
}

TEST(ChainStatusAcceptable, RefusesEveryBrokenChainAndRevocationGapsOnlyWhenAsked) {
    using namespace chain_status;
    const struct {
        // Bits can be combined: an unknown revocation status alone passes when revocation is not
        // asked for, but together with an untrusted root it is refused either way. A certificate
        // known to be revoked is refused even when revocation is not asked for.
        std::uint32_t status;
        bool withoutRevocation;
        bool withRevocation;
    } rows[] = {
        {0, true, true},
        {kUntrustedRoot, false, false},
        {kNotTimeValid, false, false},
        {kRevoked, false, false},
        {kNotSignatureValid, false, false},
        {kPartialChain, false, false},
        {kCyclic, false, false},
        {kExplicitDistrust, false, false},
        {kRevocationStatusUnknown, true, false},
        {kOfflineRevocation | kRevocationStatusUnknown, true, false},
        {kRevocationStatusUnknown | kUntrustedRoot, false, false},
        {0x00000010, true, true},  // not valid for the usage asked: the provider's own verdict rules
    };
    for (const auto& row : rows) {
        EXPECT_EQ(ChainStatusAcceptable(row.status, false), row.withoutRevocation) << std::hex << row.status;
        EXPECT_EQ(ChainStatusAcceptable(row.status, true), row.withRevocation) << std::hex << row.status;
    }
}

}  // namespace
}  // namespace portable
}  // namespace VxTolvar
