// The signer-subject match, the chain-status rule and the code-signing usage rule on any
// input, against definitions written here independently of the library: the match compares the
// C-string signer with each organisation and common-name value whole, the chain rule tolerates
// only the two revocation-status bits and only without revocation checking, the usage rule asks
// every extended key usage extension to list code signing.
//
// Input: byte 0 picks the rule (0: subject match, 1: chain status, 2: usage), modulo 3.
//   subject match: bytes 1-2 the signer's length in characters (little-endian, taken modulo
//   what is there), then UTF-16LE characters of the signer, then attributes, each a kind byte
//   (modulo 4: O, CN, OU, C), a length byte (characters, cut to what is there) and UTF-16LE
//   characters.
//   chain status: bytes 1-4 the error status (little-endian), byte 5 the revocation flag.
//   usage: extensions, each a count byte then that many purpose bytes (modulo 4: code signing,
//   server authentication, any purpose, code signing with one more arc).
#include <algorithm>
#include <cstring>
#include <cwchar>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_target.h"
#include "process/pure/trust_rules.h"

using VxTolvar::portable::ChainStatusAcceptable;
using VxTolvar::portable::SubjectAttribute;
using VxTolvar::portable::SubjectName;
using VxTolvar::portable::SubjectNamesSigner;
using VxTolvar::portable::UsageAllowsCodeSigning;

namespace {

const char* const kKinds[] = {"2.5.4.10", "2.5.4.3", "2.5.4.11", "2.5.4.6"};

std::wstring Utf16(const uint8_t* data, size_t chars) {
    std::wstring text;
    for (size_t i = 0; i < chars; ++i) text += static_cast<wchar_t>(data[2 * i] | (data[2 * i + 1] << 8));
    return text;
}

// The signer as a C string, compared by hand with each O and CN value, all its characters.
bool Expected(const SubjectName& subject, const std::wstring& signer) {
    const wchar_t* name = signer.c_str();
    const size_t length = wcslen(name);
    if (length == 0) return true;
    for (const SubjectAttribute& a : subject) {
        if (a.oid != kKinds[0] && a.oid != kKinds[1]) continue;
        if (a.value.size() != length) continue;
        size_t i = 0;
        while (i < length && a.value[i] == name[i]) ++i;
        if (i == length) return true;
    }
    return false;
}

void CheckSubjectMatch(const uint8_t* data, size_t size) {
    if (size < 2) return;
    const size_t chars = (size - 2) / 2;
    const size_t signerChars = chars ? (data[0] | (data[1] << 8)) % (chars + 1) : 0;
    const std::wstring signer = Utf16(data + 2, signerChars);
    SubjectName subject;
    for (size_t at = 2 + 2 * signerChars; at + 2 <= size;) {
        const char* kind = kKinds[data[at] % 4];
        const size_t length = std::min<size_t>(data[at + 1], (size - at - 2) / 2);
        subject.push_back({kind, Utf16(data + at + 2, length)});
        at += 2 + 2 * length;
    }

    const bool match = SubjectNamesSigner(subject, signer);
    FUZZ_CHECK(match == Expected(subject, signer));
    // What stands behind the signer's NUL never matters.
    FUZZ_CHECK(SubjectNamesSigner(subject, signer + std::wstring(1, L'\0') + L"x") == match);
    const std::wstring name = signer.substr(0, signer.find(L'\0'));
    // The name as an OU, or inside a longer O or CN, adds no match.
    SubjectName more = subject;
    more.push_back({kKinds[2], name});
    more.push_back({kKinds[3], name});
    more.push_back({kKinds[0], L"x" + name});
    more.push_back({kKinds[1], name + L" "});
    more.push_back({kKinds[0], name + std::wstring(1, L'\0')});
    FUZZ_CHECK(SubjectNamesSigner(more, signer) == (match || name.empty()));
    // The name whole as an O or a CN always matches.
    SubjectName exact = subject;
    exact.push_back({kKinds[data[0] % 2], name});
    FUZZ_CHECK(SubjectNamesSigner(exact, signer));
}

void CheckChainStatus(const uint8_t* data, size_t size) {
    if (size < 5) return;
    const uint32_t status = static_cast<uint32_t>(data[0]) | (static_cast<uint32_t>(data[1]) << 8) |
                            (static_cast<uint32_t>(data[2]) << 16) | (static_cast<uint32_t>(data[3]) << 24);
    const bool revocationChecked = (data[4] & 1) != 0;
    // CERT_TRUST_REVOCATION_STATUS_UNKNOWN, _IS_OFFLINE_REVOCATION: tolerated only when
    // revocation was not asked for. Any other bit, known or not, refuses.
    const uint32_t revocationBits = 0x40 | 0x1000000;
    const bool expected = revocationChecked ? status == 0 : (status & ~revocationBits) == 0;
    const bool accepted = ChainStatusAcceptable(status, revocationChecked);
    FUZZ_CHECK(accepted == expected);
    // More error bits never make a chain acceptable; asking for revocation never does either.
    const uint32_t more = status | (status >> 7) | (status << 3);
    if (!accepted) FUZZ_CHECK(!ChainStatusAcceptable(more, revocationChecked));
    if (ChainStatusAcceptable(status, true)) FUZZ_CHECK(ChainStatusAcceptable(status, false));
    if (status == 0) FUZZ_CHECK(accepted);
}

void CheckUsage(const uint8_t* data, size_t size) {
    const char* const purposes[] = {"1.3.6.1.5.5.7.3.3", "1.3.6.1.5.5.7.3.1", "2.5.29.37.0", "1.3.6.1.5.5.7.3.3.1"};
    std::vector<std::vector<std::string>> extensions;
    bool expected = true;
    for (size_t at = 0; at < size;) {
        const size_t count = std::min<size_t>(data[at], size - at - 1);
        std::vector<std::string> list;
        bool codeSigning = false;
        for (size_t i = 0; i < count; ++i) {
            const uint8_t pick = data[at + 1 + i] % 4;
            list.emplace_back(purposes[pick]);
            codeSigning = codeSigning || pick == 0;
        }
        expected = expected && codeSigning;
        extensions.push_back(std::move(list));
        at += 1 + count;
    }
    FUZZ_CHECK(UsageAllowsCodeSigning(extensions) == expected);
    // One more extension without code signing always refuses.
    extensions.push_back({purposes[1]});
    FUZZ_CHECK(!UsageAllowsCodeSigning(extensions));
}

void AddMatchSeed(tolvar_fuzz::Seeds& seeds, const std::wstring& signer,
                  const std::vector<std::pair<uint8_t, std::wstring>>& attributes) {
    std::string bytes(1, '\0');
    bytes += static_cast<char>(signer.size() & 0xFF);
    bytes += static_cast<char>((signer.size() >> 8) & 0xFF);
    auto put = [&bytes](const std::wstring& text) {
        for (wchar_t c : text) {
            bytes += static_cast<char>(c & 0xFF);
            bytes += static_cast<char>((c >> 8) & 0xFF);
        }
    };
    put(signer);
    for (const auto& attribute : attributes) {
        bytes += static_cast<char>(attribute.first);
        bytes += static_cast<char>(attribute.second.size() & 0xFF);
        put(attribute.second);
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
    // Subjects as the test PKI issues them: C, O and CN, and the look-alikes.
    const std::wstring first = L"Tolvar Sample Signer One Ltd.";
    AddMatchSeed(seeds, first, {{3, L"US"}, {0, first}, {1, first}});
    AddMatchSeed(seeds, L"", {{3, L"US"}, {0, first}});
    AddMatchSeed(seeds, first, {{0, L"TOLVAR SAMPLE SIGNER ONE LTD."}});
    AddMatchSeed(seeds, first, {{0, L"Other"}, {1, L"Not " + first + L" at all"}});
    AddMatchSeed(seeds, first, {{0, L"Other"}, {2, first}, {1, L"Other"}});
    AddMatchSeed(seeds, first, {{0, first + std::wstring(1, L'\0')}});
    AddMatchSeed(seeds, first + std::wstring(1, L'\0') + L"junk", {{1, first}});
    AddMatchSeed(seeds, L"\xD800\xDC00", {{0, L"\xD800\xDC00\xFFFF"}});
    // A length that lies: more signer characters asked for than the input holds.
    seeds.Add(std::string("\0\xFF\xFF" "A\0B\0", 7));

    AddStatusSeed(seeds, 0, false);
    AddStatusSeed(seeds, 0, true);
    AddStatusSeed(seeds, 0x40, false);     // revocation unknown, not asked
    AddStatusSeed(seeds, 0x40, true);
    AddStatusSeed(seeds, 0x1000000, true);
    AddStatusSeed(seeds, 0x20, false);     // untrusted root
    AddStatusSeed(seeds, 0x1, false);      // expired
    AddStatusSeed(seeds, 0x100, false);    // an invalid extension: refused too
    AddStatusSeed(seeds, 0xFFFFFFFF, false);
    seeds.Add(std::string("\1\0\0", 3));   // truncated
    seeds.Add(std::string("\2", 1));      // no extension: no restriction
    seeds.Add(std::string("\2\1\0", 3));            // code signing
    seeds.Add(std::string("\2\1\1", 3));            // server authentication only
    seeds.Add(std::string("\2\0", 2));               // an empty list
    seeds.Add(std::string("\2\2\1\0\1\2", 6));   // two extensions, the second without it
}

void FuzzOne(const uint8_t* data, size_t size) {
    if (size == 0 || size > 8192) return;
    switch (data[0] % 3) {
        case 0: CheckSubjectMatch(data + 1, size - 1); break;
        case 1: CheckChainStatus(data + 1, size - 1); break;
        default: CheckUsage(data + 1, size - 1); break;
    }
}
