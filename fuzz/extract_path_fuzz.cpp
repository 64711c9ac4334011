// The zip entry-name decision on any names, against the model of windows_path_model.h:
//   - an accepted name is valid UTF-8 without NUL or ":", and the path decided for it resolves,
//     the way Windows canonicalises it, strictly inside the target folder (a folder entry may
//     name the target itself); no element of it is a device name; it fits in 259 UTF-16 units;
//   - the path is the target, a "\" and the parts, and the parts are what the model reads from
//     the raw name (both separators, "." and ".." taken away);
//   - a clean name (one that the model finds nothing wrong with) is accepted;
//   - ExtractedEntries accepts an entry exactly when it contradicts no earlier accepted entry
//     (a file where a folder was, or anything below a file), names compared ignoring ASCII case.
//
// Input: byte 0 picks the target folder; the rest is a list of entry names separated by "\n"
// (a control character, which no accepted name holds).
#include <map>
#include <string>
#include <vector>

#include "archive/pure/extract_path.h"
#include "fuzz_target.h"
#include "windows_path_model.h"

using VxTolvar::portable::DecideEntryPath;
using VxTolvar::portable::EntryDecision;
using VxTolvar::portable::EntryKind;
using VxTolvar::portable::ExtractedEntries;
using VxTolvar::portable::kMaxExtractPathUnits;
using VxTolvar::portable::WithTrailingSeparator;
namespace wm = windows_model;

namespace {

const char* const kTargets[] = {
    "C:\\out",
    "C:\\out\\",
    "C:/Users/x/unzip/",
    "D:\\a b\\c.d",
    "\\\\server\\share\\dest",
    // 240 characters: little room is left for the names.
    "C:\\long\\aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
    "C:\\\xE4\xB8\xAD\xE6\x96\x87",  // non-ASCII, two UTF-16 units
};
constexpr size_t kTargetCount = sizeof(kTargets) / sizeof(kTargets[0]);

struct Model {
    bool clean = true;              // nothing for the decision to refuse
    bool escapes = false;           // a ".." above the target
    std::vector<wm::Text> parts;    // below the target
};

bool Forbidden(char32_t c) {
    return c < 0x20 || c == '<' || c == '>' || c == '"' || c == '|' || c == '?' || c == '*' || c == ':';
}

// The name as the model reads it, and whether it holds anything a careful extractor refuses.
Model Read(const wm::Text& name) {
    Model m;
    if (name.empty() || wm::IsSeparator(name.front())) m.clean = false;
    size_t at = 0;
    while (at <= name.size()) {
        size_t end = at;
        while (end < name.size() && !wm::IsSeparator(name[end])) ++end;
        const wm::Text element = name.substr(at, end - at);
        at = end + 1;
        if (element.empty() || element == U".") continue;
        if (element == U"..") {
            if (m.parts.empty()) {
                m.escapes = true;
                m.clean = false;
            } else {
                m.parts.pop_back();
            }
            continue;
        }
        for (char32_t c : element) {
            if (Forbidden(c)) m.clean = false;
        }
        if (wm::StripTrailingDotsAndSpaces(element) != element || wm::IsDevice(element)) m.clean = false;
        m.parts.push_back(element);
    }
    return m;
}

wm::Text Utf8Text(const std::string& bytes) {
    wm::Text t;
    FUZZ_CHECK(wm::DecodeUtf8(bytes, t));
    return t;
}

// The earlier accepted entries: folded path -> folder?
using Recorded = std::map<std::vector<wm::Text>, bool>;

bool Contradicts(const Recorded& recorded, const std::vector<wm::Text>& folded, bool folder) {
    std::vector<wm::Text> prefix;
    for (size_t i = 0; i < folded.size(); ++i) {
        prefix.push_back(folded[i]);
        auto found = recorded.find(prefix);
        if (found == recorded.end()) continue;
        const bool last = i + 1 == folded.size();
        if (!last && !found->second) return true;          // below an earlier file
        if (last && found->second != folder) return true;  // a file where a folder was, or back
    }
    return false;
}

void Record(Recorded& recorded, const std::vector<wm::Text>& folded, bool folder) {
    std::vector<wm::Text> prefix;
    for (size_t i = 0; i < folded.size(); ++i) {
        prefix.push_back(folded[i]);
        recorded[prefix] = i + 1 == folded.size() ? folder : true;
    }
}

void CheckName(const std::string& target, const std::string& name, ExtractedEntries& entries, Recorded& recorded) {
    const EntryDecision decision = DecideEntryPath(target, name);
    wm::Text text;
    const bool utf8 = wm::DecodeUtf8(name, text);
    const Model model = utf8 ? Read(text) : Model{false, false, {}};
    const bool folder = !name.empty() && (name.back() == '/' || name.back() == '\\');

    if (decision.kind == EntryKind::kRefused) {
        FUZZ_CHECK(!decision.reason.empty());
        FUZZ_CHECK(decision.path.empty() && decision.parts.empty());
        // A clean name is refused only for its length, or a file entry for naming the target.
        if (utf8 && model.clean && !model.escapes && (folder || !model.parts.empty())) {
            wm::Text path = Utf8Text(WithTrailingSeparator(target));
            for (size_t i = 0; i < model.parts.size(); ++i) path += (i ? U"\\" : U"") + model.parts[i];
            FUZZ_CHECK(wm::Utf16Units(path) > kMaxExtractPathUnits);
        }
        FUZZ_CHECK(!entries.Record(decision).empty());
        return;
    }

    FUZZ_CHECK(utf8);
    FUZZ_CHECK(name.find('\0') == std::string::npos && name.find(':') == std::string::npos);
    FUZZ_CHECK(model.clean && !model.escapes);
    FUZZ_CHECK(decision.kind == (folder ? EntryKind::kFolder : EntryKind::kFile));
    FUZZ_CHECK(decision.parts.size() == model.parts.size());
    for (size_t i = 0; i < model.parts.size(); ++i) FUZZ_CHECK(Utf8Text(decision.parts[i]) == model.parts[i]);

    std::string joined = WithTrailingSeparator(target);
    for (size_t i = 0; i < decision.parts.size(); ++i) joined += (i ? "\\" : "") + decision.parts[i];
    FUZZ_CHECK(decision.path == joined);

    const wm::Text path = Utf8Text(decision.path);
    const wm::Text folderText = Utf8Text(target);
    FUZZ_CHECK(wm::Inside(folderText, path, folder));
    FUZZ_CHECK(wm::Utf16Units(path) <= kMaxExtractPathUnits);
    // Below the target: no device, no drive or stream, nothing Windows would change.
    const wm::Resolved resolved = wm::Resolve(path);
    const size_t depth = wm::Resolve(folderText).elements.size();
    FUZZ_CHECK(resolved.elements.size() == depth + decision.parts.size());
    for (size_t i = depth; i < resolved.elements.size(); ++i) {
        FUZZ_CHECK(!wm::IsDevice(resolved.elements[i]));
        FUZZ_CHECK(resolved.elements[i].find(':') == wm::Text::npos);
        FUZZ_CHECK(resolved.elements[i] == model.parts[i - depth]);
    }

    std::vector<wm::Text> folded;
    for (const wm::Text& part : model.parts) folded.push_back(wm::Fold(part));
    const bool contradicts = Contradicts(recorded, folded, folder);
    const std::string reason = entries.Record(decision);
    FUZZ_CHECK(reason.empty() == !contradicts);
    if (!contradicts) Record(recorded, folded, folder);
}

void AddSeed(tolvar_fuzz::Seeds& seeds, size_t target, const std::vector<std::string>& names) {
    std::string bytes(1, static_cast<char>(target));
    for (size_t i = 0; i < names.size(); ++i) bytes += (i ? "\n" : "") + names[i];
    seeds.Add(bytes);
}

}  // namespace

void WriteSeeds(tolvar_fuzz::Seeds& seeds) {
    // Names as zip writers store them, and the entries of a small tree in archive order.
    AddSeed(seeds, 0, {"readme.txt", "docs/", "docs/a.txt", "docs/sub/b.bin", "docs\\c.txt", "./x", "a/./b/../c"});
    AddSeed(seeds, 1, {"DOCS/a.txt", "docs/A.TXT", "docs", "docs/a.txt/x"});
    AddSeed(seeds, 2, {"a", "a/b", "A/", "b/", "b"});
    AddSeed(seeds, 3, {"\xE4\xB8\xAD\xE6\x96\x87/\xF0\x9F\x98\x80.txt", "caf\xC3\xA9"});
    AddSeed(seeds, 4, {"x/", "", "/", "./"});
    AddSeed(seeds, 5, {"short.txt", std::string(30, 'n')});
    AddSeed(seeds, 6, {"a..b.txt", "...x", ".hidden"});
    // Hostile names.
    AddSeed(seeds, 0, {"../evil", "a/../../evil", "..\\evil", "a/b/../../../c", "/etc/passwd", "\\\\?\\C:\\x",
                       "\\\\server\\share\\x", "C:evil", "C:\\Windows\\x", "file.txt:stream", "a/..", ".."});
    AddSeed(seeds, 1, {"CON", "con.txt", "a/NUL", "COM1.log", "LPT9", "COM\xC2\xB9", "CONIN$", "conout$.x",
                       "AUX .txt", "PRN.", "nul..", "COM0", "COMA", "LPT10"});
    AddSeed(seeds, 2, {"a.", "a ", "a/b./c", ". .", "...", "a/... /b", " ", "a\tb", "a<b", "a|b", "a?b", "a*b", "a\"b"});
    AddSeed(seeds, 3, {"\xC0\xAE\xC0\xAE/x", "\xE0\x80\xAE", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF", "\xC3"});
    seeds.Add(std::string("\0a\0b", 4));
    seeds.Add(std::string("\1a/\0/b", 6));
}

void FuzzOne(const uint8_t* data, size_t size) {
    if (size == 0 || size > 4096) return;
    const std::string target = kTargets[data[0] % kTargetCount];
    ExtractedEntries entries;
    Recorded recorded;
    const std::string list(reinterpret_cast<const char*>(data + 1), size - 1);
    size_t at = 0;
    while (at <= list.size()) {
        size_t end = list.find('\n', at);
        if (end == std::string::npos) end = list.size();
        CheckName(target, list.substr(at, end - at), entries, recorded);
        at = end + 1;
    }
    FUZZ_CHECK(DecideEntryPath("", "a.txt").kind == EntryKind::kRefused);
}
