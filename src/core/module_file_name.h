// The full file name of a module, read whole however long it is.
#pragma once

#include <windows.h>

#include <string>

namespace VxTolvar {

constexpr DWORD kLongestModulePath = 32768;  // the longest path Windows can report

// The full file name of `module` (null: the main module) through `read` (GetModuleFileNameW/A
// or a stand-in with their contract). The first try uses the usual 260-character buffer; a
// name the system had to cut would give the wrong folder (a parent, or one whose name is cut
// short), so a longer one is read again into a buffer large enough for it. "" on failure.
template <typename Char, typename Reader>
std::basic_string<Char> ModuleFileName(Reader read, HMODULE module = nullptr) {
    // Doubling alone would stop at 16640 characters; the last try takes the longest size.
    for (DWORD size = MAX_PATH;; size = size < kLongestModulePath / 2 ? size * 2 : kLongestModulePath) {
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

}  // namespace VxTolvar
