// Decisions of the file functions that need no Windows call: the open modes of FileOpen, the
// trim of system message texts, the junction verdict and the choice of a data drive.
// Portable: no Windows header (the few Windows constants are spelled out).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace VxTolvar {
namespace portable {

constexpr std::uint32_t kGenericRead = 0x80000000u;
constexpr std::uint32_t kGenericWrite = 0x40000000u;
constexpr std::uint32_t kShareRead = 0x1u;
constexpr std::uint32_t kShareWrite = 0x2u;

// What a FileOpen mode asks for. Low 16 bits 0xFFFF: create (read and write, no sharing,
// CREATE_ALWAYS). Otherwise bits 0-1 are the access (0 read, 1 write, 2 both, 3 refused) and
// bits 4-7 the sharing (0x00 and 0x10 none, 0x20 read, 0x30 write, 0x40 both, above refused);
// every other bit is ignored, and everything but create opens an existing file only.
struct OpenMode {
    bool valid = false;
    bool create = false;
    std::uint32_t access = 0;  // kGenericRead / kGenericWrite bits
    std::uint32_t share = 0;   // kShareRead / kShareWrite bits
};
OpenMode DecodeOpenMode(unsigned int mode);

// A system message text as the library returns it: when it did not fill the buffer of
// `capacity` characters (its length is below capacity - 1), trailing characters with codes of
// 32 or less and trailing full stops are cut. Narrow bytes of 128 and above are never cut, so
// a multi-byte character at the end stays whole.
std::string TrimSystemMessage(const std::string& text, std::size_t capacity);
std::wstring TrimSystemMessage(const std::wstring& text, std::size_t capacity);

constexpr std::uint32_t kAttributeDirectory = 0x10u;
constexpr std::uint32_t kAttributeReparsePoint = 0x400u;
constexpr std::uint32_t kReparseTagSymlink = 0xA000000Cu;
constexpr std::uint32_t kInvalidAttributes = 0xFFFFFFFFu;

// 1 when the entry is a folder reparse point other than a symbolic link: the attributes hold
// both the folder and the reparse-point bit, and the tag could be read and is not the
// symbolic-link tag; else 0.
int JunctionVerdict(std::uint32_t attributes, bool tagRead, std::uint32_t tag);

// True when an entry with these attributes is a link a tree walk must not enter or list.
inline bool IsLinkEntry(std::uint32_t attributes) { return (attributes & kAttributeReparsePoint) != 0; }

// The data drive of the shared folders: walking `roots` ("C:\" ...) in order, a root whose
// letter matches the first character of `dfsName` (case ignored) is skipped and reported
// through `onDfsSkip`; the first root for which `isFixed` holds and whose letter differs from
// `systemLetter` (case ignored) is the result. Otherwise `systemLetter`.
wchar_t ChooseSaveDrive(wchar_t systemLetter, const std::vector<std::wstring>& roots, const std::wstring& dfsName,
                        const std::function<bool(const std::wstring& root)>& isFixed,
                        const std::function<void(const std::wstring& root)>& onDfsSkip);

// The drive roots of a GetLogicalDriveStrings buffer: NUL-separated texts up to an empty one
// or the end of `buffer`.
std::vector<std::wstring> SplitDriveStrings(const std::wstring& buffer);

}  // namespace portable
}  // namespace VxTolvar
