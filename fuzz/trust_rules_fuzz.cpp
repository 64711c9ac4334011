// The signer-subject match and the chain-status rule on any input, against definitions written
// here independently of the library: the match is a C-string substring search (both texts end
// at their first NUL), the chain rule a list of refused CERT_TRUST_* error bits.
//
// Input: byte 0 picks the rule (even: subject match, odd: chain status).
//   subject match: bytes 1-2 the signer's length in characters (little-endian, taken modulo
//   what is there), then UTF-16LE characters, the signer's first, then the subject's.
//   chain status: bytes 1-4 the error status (little-endian), byte 5 the revocation flag.
#include <cstring>
#include <string>

#include "fuzz_target.h"
#include "process/pure/trust_rules.h"

using VxTolvar::portable::ChainStatusAcceptable;
using VxTolvar::portable::SubjectNamesSigner;

namespace {

// strstr over wide C strings, by hand.
bool CStringContains(const std::wstring& haystack, const std::wstring& needle) {
    const wchar_t* h = haystack.c_str();
    const wchar_t* n = needle.c_str();
    if (*n == L'\0') return true;
    for (; *h != L'\0'; ++h) {
        size_t i = 0;
        while (n[i] != L'\0' && h[i] == n[i]) ++i;
        if (n[i] == L'\0') return true;
    }
    return false;
}

std::wstring Utf16(const uint8_t* data, size_t chars) {
    std::wstring text;
    for (size_t i = 0; i < chars; ++i) text += static_cast<wchar_t>(data[2 * i] | (data[2 * i + 1] << 8));
    return text;
}

void CheckSubjectMatch(const uint8_t* data, size_t size) {
    if (size < 2) return;
    const size_t chars = (size - 2) / 2;
    const size_t signerChars = chars ? (data[0] | (data[1] << 8)) % (chars + 1) : 0;
    const std::wstring signer = Utf16(data + 2, signerChars);
    const std::wstring subject = Utf16(data + 2 + 2 * signerChars, chars - signerChars);

    const bool match = SubjectNamesSigner(subject, signer);
    FUZZ_CHECK(match == CStringContains(subject, signer));
    // What stands behind a NUL never matters, on either side.
    FUZZ_CHECK(SubjectNamesSigner(subject + std::wstring(1, L'\0') + signer, signer) == match);
    FUZZ_CHECK(SubjectNamesSigner(subject, signer + std::wstring(1, L'\0') + subject) == match);
    // A match survives text added around the subject (before its first NUL).
    if (match) {
        const std::wstring head = subject.substr(0, subject.find(L'\0'));
        FUZZ_CHECK(SubjectNamesSigner(L"O=x, " + head + L", CN=y", signer));
    }
    // Case matters: the signer with one letter's case changed no longer matches a subject that
    // holds only the original spelling.
    const std::wstring name = signer.substr(0, signer.find(L'\0'));
    for (size_t i = 0; i < name.size(); ++i) {
        wchar_t c = name[i];
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - 32);
        else if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c + 32);
        else continue;
        std::wstring other = name;
        other[i] = c;
        FUZZ_CHECK(!SubjectNamesSigner(name, other));
        break;
    }
    FUZZ_CHECK(SubjectNamesSigner(name, name));
}

void CheckChainStatus(const uint8_t* data, size_t size) {
    if (size < 5) return;
    const uint32_t status = static_cast<uint32_t>(data[0]) | (static_cast<uint32_t>(data[1]) << 8) |
                            (static_cast<uint32_t>(data[2]) << 16) | (static_cast<uint32_t>(data[3]) << 24);
    const bool revocationChecked = (data[4] & 1) != 0;
    // CERT_TRUST_IS_NOT_TIME_VALID, _IS_REVOKED, _IS_NOT_SIGNATURE_VALID, _IS_UNTRUSTED_ROOT,
    // _IS_CYCLIC, _IS_PARTIAL_CHAIN, _IS_EXPLICIT_DISTRUST: a chain with any of these is refused.
    const uint32_t alwaysRefused = 0x1 | 0x4 | 0x8 | 0x20 | 0x80 | 0x10000 | 0x4000000;
    // CERT_TRUST_REVOCATION_STATUS_UNKNOWN, _IS_OFFLINE_REVOCATION: only when revocation was asked.
    const uint32_t refusedWhenChecked = 0x40 | 0x1000000;
    const bool expected = (status & alwaysRefused) == 0 && (!revocationChecked || (status & refusedWhenChecked) == 0);
    const bool accepted = ChainStatusAcceptable(status, revocationChecked);
    FUZZ_CHECK(accepted == expected);
    // More error bits never make a chain acceptable; asking for revocation never does either.
    const uint32_t more = status | (status >> 7) | (status << 3);
    if (!accepted) FUZZ_CHECK(!ChainStatusAcceptable(more, revocationChecked));
    if (ChainStatusAcceptable(status, true)) FUZZ_CHECK(ChainStatusAcceptable(status, false));
    if (status == 0) FUZZ_CHECK(accepted);
}

void AddMatchSeed(tolvar_fuzz::Seeds& seeds, const std::wstring& signer, const std::wstring& subject) {
    std::string bytes(1, '\0');
    bytes += static_cast<char>(signer.size() & 0xFF);
    bytes += static_cast<char>((signer.size() >> 8) & 0xFF);
    for (const std::wstring* text : {&signer, &subject}) {
        for (wchar_t c : *text) {
            bytes += static_cast<char>(c & 0xFF);
            bytes += static_cast<char>((c >> 8) & 0xFF);
        }
    }
    seeds.Add(bytes);
}

void AddStatusSeed(tolvar_fuzz::Seeds& seeds, uint32_t status, bool revocationChecked) {
    std::string bytes(1, '\1');
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((status >> (8 * i)) & 0xFF);
    bytes += static_cast<char>(revocationChecked ? 1 : 0);
    seeds.Add(bytes);
}

}  // namespace

void WriteSeeds(tolvar_fuzz::Seeds& seeds) {
    // Subjects in the form the system writes them (CERT_X500_NAME_STR), as the test PKI issues.
    const std::wstring first = L"Tolvar Sample Signer One Ltd.";
    const std::wstring subject = L"C=US, O=" + first + L", CN=" + first;
    AddMatchSeed(seeds, first, subject);
    AddMatchSeed(seeds, L"", subject);
    AddMatchSeed(seeds, first, L"C=US, O=TOLVAR SAMPLE SIGNER ONE LTD., CN=x");
    AddMatchSeed(seeds, first, L"C=US, O=Other" + std::wstring(1, L'\0') + first);
    AddMatchSeed(seeds, first + std::wstring(1, L'\0') + L"junk", subject);
    AddMatchSeed(seeds, L"\xD800\xDC00", L"O=\xD800\xDC00\xFFFF");
    AddMatchSeed(seeds, L"aab", L"aaab");
    AddMatchSeed(seeds, subject + L"x", subject);  // the signer longer than the subject
    // A length that lies: more signer characters asked for than the input holds.
    seeds.Add(std::string("\0\xFF\xFF" "A\0B\0", 7));

    AddStatusSeed(seeds, 0, false);
    AddStatusSeed(seeds, 0, true);
    AddStatusSeed(seeds, 0x40, false);     // revocation unknown, not asked
    AddStatusSeed(seeds, 0x40, true);
    AddStatusSeed(seeds, 0x1000000, true);
    AddStatusSeed(seeds, 0x20, false);     // untrusted root
    AddStatusSeed(seeds, 0x1, false);      // expired
    AddStatusSeed(seeds, 0x100, false);    // a bit the rule does not look at
    AddStatusSeed(seeds, 0xFFFFFFFF, false);
    seeds.Add(std::string("\1\0\0", 3));   // truncated
}

void FuzzOne(const uint8_t* data, size_t size) {
    if (size == 0 || size > 8192) return;
    if (data[0] % 2 == 0) {
        CheckSubjectMatch(data + 1, size - 1);
    } else {
        CheckChainStatus(data + 1, size - 1);
    }
}
