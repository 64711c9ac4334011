#include "process/pure/trust_rules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace VxTolvar {
namespace portable {
namespace {

const std::wstring kName = L"Example Signer Ltd.";

SubjectName Subject(std::initializer_list<SubjectAttribute> attributes) { return SubjectName(attributes); }

const char* const kC = "2.5.4.6";
const char* const kO = name_oid::kOrganization;
const char* const kOU = "2.5.4.11";
const char* const kCN = name_oid::kCommonName;

TEST(SubjectNamesSigner, TheOrganisationOrCommonNameIsTheWholeName) {
    const struct {
        const char* label;
        SubjectName subject;
        bool expected;
    } rows[] = {
        {"O and CN", Subject({{kC, L"US"}, {kO, kName}, {kCN, kName}}), true},
        {"O only", Subject({{kC, L"US"}, {kO, kName}, {kCN, L"Build Server 7"}}), true},
        {"CN only", Subject({{kO, L"Other Corp"}, {kCN, kName}}), true},
        {"inside a longer CN", Subject({{kO, L"Other Corp"}, {kCN, L"Not " + kName + L" at all"}}), false},
        {"prefix of the O", Subject({{kO, kName + L" Holdings"}, {kCN, kName + L" Holdings"}}), false},
        {"suffix of the O", Subject({{kO, L"Fake " + kName}}), false},
        {"as an OU under another O", Subject({{kO, L"Other Corp"}, {kOU, kName}, {kCN, L"Other Corp"}}), false},
        {"as the country or another attribute", Subject({{kC, kName}, {"1.2.840.113549.1.9.1", kName}}), false},
        {"other letter case", Subject({{kO, L"EXAMPLE SIGNER LTD."}}), false},
        {"a trailing space", Subject({{kO, kName + L" "}}), false},
        {"a value with the name before a NUL", Subject({{kO, kName + std::wstring(1, L'\0') + L"x"}}), false},
        {"a value with a NUL before the name", Subject({{kO, std::wstring(1, L'\0') + kName}}), false},
        {"a quoted value", Subject({{kO, L"\"" + kName + L"\""}}), false},
        {"several attributes, one of them right", Subject({{kO, L"A"}, {kO, kName}, {kOU, L"B"}}), true},
        {"no attributes", Subject({}), false},
    };
    for (const auto& row : rows) EXPECT_EQ(SubjectNamesSigner(row.subject, kName), row.expected) << row.label;
}

TEST(SubjectNamesSigner, TheSignerIsACStringAndEmptyMatchesAnything) {
    const SubjectName subject = Subject({{kO, kName}, {kCN, kName}});
    // What follows the signer's NUL is not asked for.
    EXPECT_TRUE(SubjectNamesSigner(subject, kName + std::wstring(1, L'\0') + L"Nothing"));
    EXPECT_FALSE(SubjectNamesSigner(subject, std::wstring(L"Example\0Signer Ltd.", 19)));
    EXPECT_TRUE(SubjectNamesSigner(subject, L""));
    EXPECT_TRUE(SubjectNamesSigner(Subject({}), L""));
    EXPECT_TRUE(SubjectNamesSigner(subject, std::wstring(1, L'\0')));
}

TEST(ChainStatusAcceptable, EveryErrorRefusesButAnUnsoughtRevocationStatus) {
    using namespace chain_status;
    const struct {
        std::uint32_t status;
        bool withoutRevocation;
        bool withRevocation;
    } rows[] = {
        {0, true, true},
        {kUntrustedRoot, false, false},
        {kNotTimeValid, false, false},
        {kRevoked, false, false},
        {kNotSignatureValid, false, false},
        {kNotValidForUsage, false, false},
        {kPartialChain, false, false},
        {kCyclic, false, false},
        {kExplicitDistrust, false, false},
        {kInvalidBasicConstraints, false, false},  // an issuer that is no CA
        {0x00000002, false, false},                // not time nested
        {0x00000100, false, false},                // invalid extension
        {0x00000200, false, false},                // invalid policy constraints
        {0x00000800, false, false},                // invalid name constraints
        {0x00002000, false, false},                // name constraints not supported
        {0x00100000, false, false},                // weak signature
        {0x08000000, false, false},                // unsupported critical extension
        {0x80000000, false, false},                // a bit no system defines yet
        {0xFFFFFFFF, false, false},
        {kRevocationStatusUnknown, true, false},
        {kOfflineRevocation, true, false},
        {kOfflineRevocation | kRevocationStatusUnknown, true, false},
        {kRevocationStatusUnknown | kUntrustedRoot, false, false},
        {kRevocationStatusUnknown | kInvalidBasicConstraints, false, false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(ChainStatusAcceptable(row.status, false), row.withoutRevocation) << std::hex << row.status;
        EXPECT_EQ(ChainStatusAcceptable(row.status, true), row.withRevocation) << std::hex << row.status;
    }
    // Each single bit but the two revocation ones refuses, whatever the flag.
    for (int bit = 0; bit < 32; ++bit) {
        const std::uint32_t status = 1u << bit;
        const bool revocationBit = status == kRevocationStatusUnknown || status == kOfflineRevocation;
        EXPECT_EQ(ChainStatusAcceptable(status, false), revocationBit) << std::hex << status;
        EXPECT_FALSE(ChainStatusAcceptable(status, true)) << std::hex << status;
    }
}

TEST(UsageAllowsCodeSigning, CodeSigningListedOrNoRestriction) {
    const std::string code = usage_oid::kCodeSigning;
    const std::string server = "1.3.6.1.5.5.7.3.1";
    const std::string any = "2.5.29.37.0";
    const struct {
        const char* label;
        std::vector<std::vector<std::string>> extensions;
        bool expected;
    } rows[] = {
        {"no extended key usage", {}, true},
        {"code signing", {{code}}, true},
        {"code signing among others", {{server, code, "1.3.6.1.4.1.311.10.3.13"}}, true},
        {"server authentication only", {{server}}, false},
        {"an empty list", {{}}, false},
        {"any purpose only", {{any}}, false},
        {"a longer identifier", {{code + ".1"}}, false},
        {"a shorter identifier", {{"1.3.6.1.5.5.7.3"}}, false},
        {"two extensions, the second without code signing", {{code}, {server}}, false},
        {"two extensions, both with code signing", {{code}, {server, code}}, true},
    };
    for (const auto& row : rows) EXPECT_EQ(UsageAllowsCodeSigning(row.extensions), row.expected) << row.label;
}

}  // namespace
}  // namespace portable
}  // namespace VxTolvar
