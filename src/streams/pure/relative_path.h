// Whether a relative name from a record stays below the folder it is joined to. Portable.
#pragma once

#include <string>

namespace VxTolvar {
namespace portable {

namespace relative_path_detail {

template <typename Char>
Char AsciiUpper(Char c) {
    return c >= Char('a') && c <= Char('z') ? static_cast<Char>(c - Char('a') + Char('A')) : c;
}

// Whether name[start, end) is one that Windows opens as a device in any folder: CON, PRN, AUX,
// NUL, COM0-9, LPT0-9 (superscript one to three too), CONIN$, CONOUT$, in any case, with any
// extension and with the trailing dots and spaces Windows drops.
template <typename Char>
bool IsDeviceElement(const std::basic_string<Char>& name, size_t start, size_t end) {
    while (end > start && (name[end - 1] == Char('.') || name[end - 1] == Char(' '))) --end;
    size_t stop = start;
    while (stop < end && name[stop] != Char('.')) ++stop;
    while (stop > start && name[stop - 1] == Char(' ')) --stop;
    std::string base;
    for (size_t i = start; i < stop; ++i) {
        const Char c = AsciiUpper(name[i]);
        if (c == Char(0xB9) || c == Char(0xB2) || c == Char(0xB3)) {
            base += '1';  // the superscript digits count as digits
        } else if (c > Char(0) && c < Char(0x7F)) {
            base += static_cast<char>(c);
        } else {
            return false;
        }
    }
    if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL" || base == "CONIN$" || base == "CONOUT$")
        return true;
    return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
           base[3] >= '0' && base[3] <= '9';
}

}  // namespace relative_path_detail

// False for a name that could reach outside the folder once appended to it: one that starts
// with a separator (appended to a root of "\" it would name a share, "\\server\..."), a
// component of two or more dots (with or without trailing dots and spaces, which Windows
// drops), a colon (a drive, or a stream of another file), an embedded NUL, or a component that
// Windows opens as a device instead of a file (CON, NUL, COM1, ...). Both "\" and "/" separate
// components, as Windows treats them.
template <typename Char>
bool StaysBelowRoot(const std::basic_string<Char>& name) {
    if (!name.empty() && (name[0] == Char('\\') || name[0] == Char('/'))) return false;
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
        if (relative_path_detail::IsDeviceElement(name, start, end)) return false;
        start = end + 1;
    }
    return true;
}

}  // namespace portable
}  // namespace VxTolvar
