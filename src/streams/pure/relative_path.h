// Whether a relative name from a record stays below the folder it is joined to. Portable.
#pragma once

#include <string>

namespace VxTolvar {
namespace portable {

// False for a name that could reach outside the folder once appended to it: a component of
// two or more dots (with or without trailing dots and spaces, which Windows drops), a colon
// (a drive, or a stream of another file) or an embedded NUL. Both "\" and "/" separate
// components, as Windows treats them.
template <typename Char>
bool StaysBelowRoot(const std::basic_string<Char>& name) {
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = start;
        while (end < name.size() && name[end] != Char('\\') && name[end] != Char('/')) ++end;
        size_t dots = 0;
        bool onlyDotsAndSpaces = end > start;
        for (size_t i = start; i < end; ++i) {
            const Char c = name[i];
            if (c == Char(0) || c == Char(':')) return false;
            if (c == Char('.')) {
                ++dots;
            } else if (c != Char(' ')) {
                onlyDotsAndSpaces = false;
            }
        }
        if (onlyDotsAndSpaces && dots >= 2) return false;
        start = end + 1;
    }
    return true;
}

}  // namespace portable
}  // namespace VxTolvar
