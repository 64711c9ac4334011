// Where an archive entry may be written: the decision taken for every entry before anything
// is created, from the target folder and the entry's name alone. Portable: no Windows header.
//
// Texts are UTF-8. The caller hands over the name exactly as it will be used (after any code
// page conversion), so that what is checked is what is written.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace VxTolvar {
namespace portable {

// The longest path, in UTF-16 code units, that the extraction writes (MAX_PATH less its NUL).
constexpr std::size_t kMaxExtractPathUnits = 259;

enum class EntryKind { kRefused, kFile, kFolder };

struct EntryDecision {
    EntryKind kind = EntryKind::kRefused;
    // The entry's path below the target, one element per folder level; the last is the entry
    // itself. Empty for a folder entry that names the target folder itself.
    std::vector<std::string> parts;
    // target (with its trailing "\") followed by the parts joined with "\".
    std::string path;
    // Why the entry is refused, for the log line and the command's message.
    std::string reason;
};

// `target` with a "\" appended unless it already ends with "\" or "/"; "" stays "".
std::string WithTrailingSeparator(const std::string& target);

// Decides where the entry `name` of an archive goes below `target`. A name ending with "/"
// or "\" is a folder. Both separators split the name; empty and "." elements are dropped and
// ".." takes back the previous element. Refused, with a reason:
//   - an empty target, or an empty name, or one that holds a NUL or is not valid UTF-8;
//   - a name that starts with a separator (absolute, UNC, "\\?\") or holds ":" anywhere
//     (drive letters such as "C:x", alternate data streams);
//   - a ".." that would leave the target;
//   - an element ending with "." or " " (Windows strips them, so the name would change),
//     holding a control character or one of < > " | ? *, or naming a device (CON, PRN, AUX,
//     NUL, COM0-9, LPT0-9 and their superscript forms, CONIN$, CONOUT$), with or without an
//     extension;
//   - a file entry that names the target itself;
//   - a resulting path longer than kMaxExtractPathUnits UTF-16 code units.
EntryDecision DecideEntryPath(const std::string& target, const std::string& name);

// The entries of one extraction so far, to refuse an entry whose kind contradicts an earlier
// one: a file where a folder was (listed or implied by a deeper entry) or a folder or file
// below an earlier file. Names compare without regard to ASCII case, as Windows compares them;
// differences of case beyond ASCII are not folded (the file system then refuses the write).
class ExtractedEntries {
public:
    // Records a decided entry; "" when it fits, else the reason it contradicts an earlier one.
    std::string Record(const EntryDecision& decision);

private:
    std::map<std::string, bool> isFolder_;  // folded path below the target -> folder?
};

}  // namespace portable
}  // namespace VxTolvar
