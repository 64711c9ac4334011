/*
 * Turns an archive entry's name into a path below the target folder, or into a reason for refusing
 * it, by working on text alone without touching the disk. DecideEntryPath vets the whole name,
 * then splits it and vets each element, and last measures the joined path. Its decision goes on to
 * ExtractedEntries::Record, which compares it with the entries recorded before, so one
 * ExtractedEntries object has to last for a whole extraction and see the entries in archive order.
 */
#include "archive/pure/extract_path.h"

#include <cstdint>

namespace VxTolvar {
namespace portable {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// UTF-16 length of valid UTF-8 text, or -1 when the text is not valid UTF-8 (overlong forms,
// surrogates and values past U+10FFFF included).
long long Utf16Units(const std::string& text) {
    long long units = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        std::size_t length;
        std::uint32_t value;
        if (c < 0x80) {
            length = 1;
            value = c;
        } else if ((c & 0xE0) == 0xC0) {
            length = 2;
            value = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3;
            value = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4;
            value = c & 0x07;
        } else {
            return -1;
        }
        // A sequence cut off by the end of the text stops here, before the loop below would read
        // past it.
        if (i + length > text.size()) return -1;
        for (std::size_t k = 1; k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return -1;
            value = (value << 6) | (next & 0x3F);
        }
        // Indexed by sequence length: the smallest value that needs that many bytes. C0 AF decodes
        // to 0x2F, a slash, which is below 0x80, so this overlong spelling is rejected.
        static const std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return -1;
        units += value >= 0x10000 ? 2 : 1;
        i += length;
    }
    return units;
}

// Bytes from 0x80 up pass unchanged, so multi-byte UTF-8 characters stay intact and the locale
// plays no part.
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string AsciiUpper(const std::string& text) {
    std::string upper = text;
    for (char& c : upper) c = AsciiUpper(c);
    return upper;
}

// Windows opens these as devices whatever folder they are in and whatever extension follows.
bool IsDeviceName(const std::string& element) {
    // The cut is at the first dot, not the last: "nul.tar.gz" gives "nul". "con .txt" gives "con
    // ", which the next line trims to "con".
    std::string base = element.substr(0, element.find('.'));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    base = AsciiUpper(base);
    if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL" || base == "CONIN$" ||
        base == "CONOUT$")
        return true;
    // A bare "COM" or "LPT" is an ordinary name, and so is "COM10", since exactly one digit must
    // follow.
    if (base.size() < 4 || (base.compare(0, 3, "COM") != 0 && base.compare(0, 3, "LPT") != 0)) return false;
    const std::string digit = base.substr(3);
    if (digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9') return true;
    // Superscript one, two and three count as digits here too.
    return digit == "\xC2\xB9" || digit == "\xC2\xB2" || digit == "\xC2\xB3";
}

// The reason an element cannot be a Windows file name, or "".
std::string ElementProblem(const std::string& element) {
    for (char ch : element) {
        // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass for control
        // characters without this cast.
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x20) return "holds a control character";
        if (ch == '<' || ch == '>' || ch == '"' || ch == '|' || ch == '?' || ch == '*')
            return std::string("holds the character ") + ch + ", which Windows does not allow in names";
    }
    // Needs a non-empty element; DecideEntryPath skips empty ones, and handles "." and ".." itself
    // before they could fail here for their final dot.
    const char last = element.back();
    if (last == '.' || last == ' ') return "has an element ending with a dot or a space, which Windows strips";
    if (IsDeviceName(element)) return "names a device (" + element + ")";
    return {};
}

// The kind keeps its default, kRefused, and parts and path stay empty.
EntryDecision Refuse(std::string reason) {
    EntryDecision decision;
    decision.reason = std::move(reason);
    return decision;
}

}  // namespace

std::string WithTrailingSeparator(const std::string& target) {
    // Adding a separator to an empty target would turn it into the root of the current drive.
    if (target.empty() || IsSeparator(target.back())) return target;
    return target + "\\";
}

EntryDecision DecideEntryPath(const std::string& target, const std::string& name) {
    if (target.empty()) return Refuse("there is no target folder");
    if (name.empty()) return Refuse("the name is empty");
    if (name.find('\0') != std::string::npos) return Refuse("the name holds a NUL character");
    if (Utf16Units(name) < 0) return Refuse("the name is not valid text");
    if (IsSeparator(name.front())) return Refuse("the name is an absolute path");
    if (name.find(':') != std::string::npos)
        return Refuse("the name holds \":\" (a drive or an alternate data stream)");

    const bool isFolder = IsSeparator(name.back());
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = start;
        while (end < name.size() && !IsSeparator(name[end])) ++end;
        const std::string element = name.substr(start, end - start);
        start = end + 1;
        if (element.empty() || element == ".") continue;
        if (element == "..") {
            // The depth is checked at each step, not at the end: "a/../b" gives "b", but "../a" is
            // refused at once.
            if (parts.empty()) return Refuse("the name leads out of the target folder");
            parts.pop_back();
            continue;
        }
        const std::string problem = ElementProblem(element);
        if (!problem.empty()) return Refuse("the name " + problem);
        parts.push_back(element);
    }
    if (!isFolder && parts.empty()) return Refuse("the name names the target folder, not a file");

    EntryDecision decision;
    decision.kind = isFolder ? EntryKind::kFolder : EntryKind::kFile;
    decision.path = WithTrailingSeparator(target);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) decision.path += '\\';
        decision.path += parts[i];
    }
    // The name was validated above, so a negative length can only come from the target. With
    // "C:\out\" (7 units), 252 more units reach the limit of 259 and still pass.
    const long long units = Utf16Units(decision.path);
    if (units < 0) return Refuse("the target folder is not valid text");
    if (static_cast<unsigned long long>(units) > kMaxExtractPathUnits)
        return Refuse("the path would be longer than " + std::to_string(kMaxExtractPathUnits) + " characters");
    decision.parts = std::move(parts);
    return decision;
}

std::string ExtractedEntries::Record(const EntryDecision& decision) {
    if (decision.kind == EntryKind::kRefused) return decision.reason;
    const bool isFolder = decision.kind == EntryKind::kFolder;
    std::string key;
    for (std::size_t i = 0; i < decision.parts.size(); ++i) {
        if (i) key += '\\';
        key += AsciiUpper(decision.parts[i]);
        const bool last = i + 1 == decision.parts.size();
        // Every prefix of a recorded path is in the map, so once one level is missing all deeper
        // ones are too. A contradiction is therefore found before anything is inserted, and a
        // refused entry leaves the map unchanged.
        auto found = isFolder_.find(key);
        if (found != isFolder_.end()) {
            if (!found->second) {
                // A duplicate file entry replaces the earlier file; anything else below a file
                // contradicts it.
                if (last && !isFolder) continue;
                return last ? "a file entry of the same name comes earlier in the archive"
                            : "an earlier file entry has the name of one of its folders";
            }
            if (last && !isFolder) return "a folder of the same name comes earlier in the archive";
            continue;
        }
        // Levels above the last are folders even if never listed: "a/b.txt" stores "A" as a folder
        // and "A\B.TXT" as a file, so a later file "a" is refused.
        isFolder_[key] = last ? isFolder : true;
    }
    return {};
}

}  // namespace portable
}  // namespace VxTolvar
