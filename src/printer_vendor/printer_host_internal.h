// Pieces of the printer-host queries shared with the vendor loader and reached by the tests.
#pragma once

#include <windows.h>

#include <string>

namespace VxTolvar {
namespace host_detail {

constexpr DWORD kPathChars = MAX_PATH;       // the fixed buffers of the host queries
constexpr DWORD kLongestModulePath = 32768;  // the longest path Windows can report

// The full file name of `module` (null: the main module) through `read` (GetModuleFileNameW/A
// or a stand-in with their contract). The first try uses the usual 260-character buffer; a
// name the system had to cut would give the wrong folder (a parent, or one whose name is cut
// short), so a longer one is read again into a buffer large enough for it. "" on failure.
template <typename Char, typename Reader>
std::basic_string<Char> ModuleFileName(Reader read, HMODULE module = nullptr) {
    // Doubling alone would stop at 16640 characters; the last try takes the longest size.
    for (DWORD size = kPathChars;; size = size < kLongestModulePath / 2 ? size * 2 : kLongestModulePath) {
        std::basic_string<Char> buffer(size, Char());
        DWORD length = read(module, &buffer[0], size);
        if (length == 0) return {};
        if (length < size) {
            buffer.resize(length);
            return buffer;
        }
        if (size == kLongestModulePath) return {};
    }
}

// `text` in the ANSI code page, character for character; "" when some character has no ANSI
// form (no best-fit look-alikes, no "?"): such a text would name another file.
std::string ExactAnsi(const std::wstring& text);

// The folder part of a file name, as PathRemoveFileSpec leaves it.
std::wstring FolderOf(std::wstring path);
std::string FolderOf(std::string path);

}  // namespace host_detail
}  // namespace VxTolvar
