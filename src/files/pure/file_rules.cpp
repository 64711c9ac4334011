/*
 * Turns values the caller has already fetched, such as a mode word, attribute bits, a message text
 * or a drive list, into a decision. Both text widths share one trimming template. For the data
 * drive, SplitDriveStrings cuts the raw buffer into roots and ChooseSaveDrive walks them in order,
 * asking about the drive type through a callback. Nothing is remembered between calls, as the
 * static tables are constant.
 */
#include "files/pure/file_rules.h"

#include "files/pure/path_rules.h"

namespace VxTolvar {
namespace portable {

namespace {

template <typename String>
String Trimmed(const String& text, std::size_t capacity) {
    // With a capacity of 256, a text of 255 characters comes back whole and one of 254 is trimmed.
    // Adding 1 to the size, not taking 1 from the capacity, keeps a capacity of 0 from wrapping.
    if (text.size() + 1 >= capacity) return text;
    size_t length = text.size();
    for (; length > 0; --length) {
        const auto code = static_cast<std::uint32_t>(text[length - 1]);
        // Narrow text: the byte as an unsigned value, so lead and trail bytes are never cut.
        const std::uint32_t unit = sizeof(text[0]) == 1 ? (code & 0xFFu) : code;
        // Stops and codes up to 32 go in any mix, so "Done. \r\n" becomes "Done".
        if (unit > 32 && unit != '.') break;
    }
    return text.substr(0, length);
}

}  // namespace

OpenMode DecodeOpenMode(unsigned int mode) {
    OpenMode result;
    // Must come before the bit fields: 0xFFFF has access bits 3 and would be refused below.
    if ((mode & 0xFFFFu) == 0xFFFFu) {
        result.valid = true;
        result.create = true;
        result.access = kGenericRead | kGenericWrite;
        return result;
    }
    static const std::uint32_t kAccess[] = {kGenericRead, kGenericWrite, kGenericRead | kGenericWrite};
    const unsigned access = mode & 0x3u;
    const unsigned sharing = mode & 0xF0u;
    // Keeps both table indexes in range: access 0 to 2, sharing >> 4 at most 4.
    if (access == 3 || sharing > 0x40u) return result;
    static const std::uint32_t kShare[] = {0, 0, kShareRead, kShareWrite, kShareRead | kShareWrite};
    result.valid = true;
    result.access = kAccess[access];
    result.share = kShare[sharing >> 4];
    return result;
}

std::string TrimSystemMessage(const std::string& text, std::size_t capacity) { return Trimmed(text, capacity); }
std::wstring TrimSystemMessage(const std::wstring& text, std::size_t capacity) { return Trimmed(text, capacity); }

int JunctionVerdict(std::uint32_t attributes, bool tagRead, std::uint32_t tag) {
    // The invalid value has every bit set and would pass the test for both bits.
    if (attributes == kInvalidAttributes) return 0;
    const std::uint32_t both = kAttributeDirectory | kAttributeReparsePoint;
    if ((attributes & both) != both) return 0;
    return tagRead && tag != kReparseTagSymlink ? 1 : 0;
}

wchar_t ChooseSaveDrive(wchar_t systemLetter, const std::vector<std::wstring>& roots, const std::wstring& dfsName,
                        const std::function<bool(const std::wstring& root)>& isFixed,
                        const std::function<void(const std::wstring& root)>& onDfsSkip) {
    for (const std::wstring& root : roots) {
        if (root.empty()) continue;
        if (!dfsName.empty() && SameDriveLetter(dfsName[0], root[0])) {
            if (onDfsSkip) onDfsSkip(root);
            continue;
        }
        if (isFixed(root) && !SameDriveLetter(root[0], systemLetter)) return root[0];
    }
    return systemLetter;
}

std::vector<std::wstring> SplitDriveStrings(const std::wstring& buffer) {
    std::vector<std::wstring> roots;
    size_t begin = 0;
    while (begin < buffer.size()) {
        size_t end = buffer.find(L'\0', begin);
        if (end == std::wstring::npos) end = buffer.size();
        // An empty text ends the list, so "C:\", NUL, "D:\", NUL, NUL gives two roots.
        if (end == begin) break;
        roots.push_back(buffer.substr(begin, end - begin));
        begin = end + 1;
    }
    return roots;
}

}  // namespace portable
}  // namespace VxTolvar
