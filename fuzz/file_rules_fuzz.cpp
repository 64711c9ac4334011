// The decisions of the file functions, on any bytes: the first 4 bytes are an open mode and
// attribute word, the next 4 a reparse tag, the next 2 a buffer capacity; the rest is text.
// Properties:
// - DecodeOpenMode follows its table, and only bits 0-1 and 4-7 (or the whole low half for
//   create) change its answer;
// - TrimSystemMessage cuts only trailing codes of 32 or less and full stops, never a byte of
//   128 or more, leaves a text that fills its buffer alone, and is idempotent; narrow and wide
//   agree;
// - the junction verdict and the link test follow their bits;
// - SplitDriveStrings gives back non-empty texts that, joined by NULs, are the start of the
//   buffer; ChooseSaveDrive's answer is the system letter or the first fixed, non-system,
//   non-DFS root.
#include <cstring>
#include <string>
#include <vector>

#include "files/pure/file_rules.h"
#include "fuzz_target.h"

using namespace VxTolvar::portable;

namespace {

uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

bool Same(const OpenMode& a, const OpenMode& b) {
    return a.valid == b.valid && a.create == b.create && a.access == b.access && a.share == b.share;
}

void CheckOpenMode(uint32_t mode) {
    const OpenMode got = DecodeOpenMode(mode);
    OpenMode want;
    if ((mode & 0xFFFF) == 0xFFFF) {
        want.valid = want.create = true;
        want.access = kGenericRead | kGenericWrite;
    } else if ((mode & 3) != 3 && (mode & 0xF0) <= 0x40) {
        want.valid = true;
        want.access = (mode & 3) == 0 ? kGenericRead : (mode & 3) == 1 ? kGenericWrite : kGenericRead | kGenericWrite;
        const uint32_t sharing = mode & 0xF0;
        want.share = sharing == 0x20 ? kShareRead : sharing == 0x30 ? kShareWrite : sharing == 0x40 ? kShareRead | kShareWrite : 0;
    }
    FUZZ_CHECK(Same(got, want));
    if (!got.valid) FUZZ_CHECK(got.access == 0 && got.share == 0 && !got.create);
    // Bits 2-3 and 8-31 say nothing, as long as the low half does not become 0xFFFF.
    const uint32_t other = mode ^ 0xFFFFFF0Cu;
    if ((mode & 0xFFFF) != 0xFFFF && (other & 0xFFFF) != 0xFFFF) FUZZ_CHECK(Same(DecodeOpenMode(other), got));
}

template <typename String>
void CheckTrim(const String& text, size_t capacity) {
    const String trimmed = TrimSystemMessage(text, capacity);
    FUZZ_CHECK(trimmed.size() <= text.size() && text.compare(0, trimmed.size(), trimmed) == 0);
    if (text.size() + 1 >= capacity) {
        FUZZ_CHECK(trimmed == text);  // a text that filled the buffer may be cut already
        return;
    }
    auto cut = [](auto c) {
        const uint32_t unit = sizeof(c) == 1 ? static_cast<uint8_t>(c) : static_cast<uint32_t>(c);
        return unit <= 32 || unit == '.';
    };
    for (size_t i = trimmed.size(); i < text.size(); ++i) FUZZ_CHECK(cut(text[i]));
    if (!trimmed.empty()) FUZZ_CHECK(!cut(trimmed.back()));
    FUZZ_CHECK(TrimSystemMessage(trimmed, capacity) == trimmed);
}

}  // namespace

void WriteSeeds(tolvar_fuzz::Seeds& seeds) {
    auto add = [&](uint32_t mode, uint32_t tag, uint16_t capacity, const std::string& text) {
        std::string bytes;
        for (int i = 0; i < 4; ++i) bytes += static_cast<char>(mode >> (8 * i));
        for (int i = 0; i < 4; ++i) bytes += static_cast<char>(tag >> (8 * i));
        bytes += static_cast<char>(capacity);
        bytes += static_cast<char>(capacity >> 8);
        seeds.Add(bytes + text);
    };
    add(0xFFFF, 0, 256, "The system cannot find the file specified.\r\n");
    add(0x42, kReparseTagSymlink, 256, "Access is denied. \r\n");
    add(0x50, 0xA0000003u, 256, std::string("C:\\\0D:\\\0\0E:\\\0", 12));
    add(0x3, 0, 10, "123456789.");
    add(0x12, 0, 11, "text\xE3\x81\x82...");
    add(0x10410, kReparseTagSymlink, 0, "...  ");
    add(0xFFFFFFFFu, 0xFFFFFFFFu, 1, "");
    add(0x33, 0, 0xFFFF, std::string("\0\0C:\\", 5));
}

void FuzzOne(const uint8_t* data, size_t size) {
    if (size < 10 || size > 8192) return;
    const uint32_t word = Le32(data);
    const uint32_t tag = Le32(data + 4);
    const size_t capacity = data[8] | data[9] << 8;
    const std::string text(reinterpret_cast<const char*>(data + 10), size - 10);
    std::wstring wide;
    for (unsigned char c : text) wide += static_cast<wchar_t>(c);

    CheckOpenMode(word);
    CheckOpenMode(tag);

    CheckTrim(text, capacity);
    CheckTrim(wide, capacity);
    std::wstring trimmedWide;
    for (unsigned char c : TrimSystemMessage(text, capacity)) trimmedWide += static_cast<wchar_t>(c);
    FUZZ_CHECK(trimmedWide == TrimSystemMessage(wide, capacity));

    for (bool tagRead : {false, true}) {
        const int verdict = JunctionVerdict(word, tagRead, tag);
        const bool both = (word & kAttributeDirectory) && (word & kAttributeReparsePoint);
        FUZZ_CHECK(verdict == (word != kInvalidAttributes && both && tagRead && tag != kReparseTagSymlink ? 1 : 0));
        if (verdict) FUZZ_CHECK(IsLinkEntry(word));
    }
    FUZZ_CHECK(IsLinkEntry(word) == ((word & kAttributeReparsePoint) != 0));

    // The drive strings of the text, and the drive chosen among them.
    const std::vector<std::wstring> roots = SplitDriveStrings(wide);
    std::wstring joined;
    for (size_t i = 0; i < roots.size(); ++i) {
        FUZZ_CHECK(!roots[i].empty() && roots[i].find(L'\0') == std::wstring::npos);
        if (i) joined += L'\0';
        joined += roots[i];
    }
    FUZZ_CHECK(wide.compare(0, joined.size(), joined) == 0);
    // It stops at the end or at an empty text: after what it took comes the end, or two NULs
    // (or a NUL at the very start).
    if (joined.size() < wide.size()) {
        FUZZ_CHECK(roots.empty() ? wide[0] == L'\0'
                                 : (wide[joined.size()] == L'\0' &&
                                    (joined.size() + 1 == wide.size() || wide[joined.size() + 1] == L'\0')));
    }

    const wchar_t system = static_cast<wchar_t>(data[8]);
    const std::wstring dfs = roots.empty() ? std::wstring() : roots.back();
    auto upper = [](wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - 32) : c; };
    auto isFixed = [&](const std::wstring& root) { return (root[0] & 1) != 0; };
    std::vector<std::wstring> skipped;
    const wchar_t chosen = ChooseSaveDrive(system, roots, dfs, isFixed, [&](const std::wstring& r) { skipped.push_back(r); });
    wchar_t want = system;
    std::vector<std::wstring> wantSkipped;
    for (const std::wstring& root : roots) {
        if (!dfs.empty() && upper(dfs[0]) == upper(root[0])) {
            wantSkipped.push_back(root);
            continue;
        }
        if (isFixed(root) && upper(root[0]) != upper(system)) {
            want = root[0];
            break;
        }
    }
    FUZZ_CHECK(chosen == want);
    FUZZ_CHECK(skipped == wantSkipped);
}
