// How Windows reads a path, written for the fuzz targets independently of the library: what a
// path resolves to once the system has canonicalised it, and which names it opens as devices.
// Texts are code points (from UTF-8 or UTF-16), so the same model serves both kinds of name.
//
// The model is deliberately worst-case where Windows versions differ: every element loses its
// trailing dots and spaces (Windows strips them from the last element, older versions from
// others too), and an element made only of dots and spaces with two or more dots counts as "..".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace windows_model {

using Text = std::u32string;

inline char32_t FoldAscii(char32_t c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }
inline Text Fold(const Text& t) {
    Text out = t;
    for (char32_t& c : out) c = FoldAscii(c);
    return out;
}
inline bool IsSeparator(char32_t c) { return c == '\\' || c == '/'; }

// Strict UTF-8 (no overlong forms, surrogates or values past U+10FFFF); false when invalid.
inline bool DecodeUtf8(const std::string& bytes, Text& out) {
    out.clear();
    for (size_t i = 0; i < bytes.size();) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        size_t extra;
        if (c < 0x80) extra = 0;
        else if (c >= 0xC2 && c <= 0xDF) extra = 1;
        else if (c >= 0xE0 && c <= 0xEF) extra = 2;
        else if (c >= 0xF0 && c <= 0xF4) extra = 3;
        else return false;
        if (bytes.size() - i <= extra) return false;
        char32_t value = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
        for (size_t k = 1; k <= extra; ++k) {
            const unsigned char next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            value = (value << 6) | (next & 0x3F);
        }
        static const char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (value < kMin[extra] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
        out += value;
        i += 1 + extra;
    }
    return true;
}

// UTF-16 code units as they are (a lone surrogate stays one code point: Windows keeps it).
inline Text FromUtf16(const std::u16string& units) {
    Text out;
    for (size_t i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            out += 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(units[i + 1]) - 0xDC00);
            ++i;
        } else {
            out += u;
        }
    }
    return out;
}

inline size_t Utf16Units(const Text& t) {
    size_t n = 0;
    for (char32_t c : t) n += c >= 0x10000 ? 2 : 1;
    return n;
}

inline Text StripTrailingDotsAndSpaces(Text t) {
    while (!t.empty() && (t.back() == '.' || t.back() == ' ')) t.pop_back();
    return t;
}

// The element Windows opens as a device wherever it stands: CON, PRN, AUX, NUL, COM0-9 and
// LPT0-9 (the superscript digits one to three too), CONIN$ and CONOUT$, case-insensitive, with
// any extension, with spaces before the extension, and with trailing dots and spaces.
inline bool IsDevice(const Text& element) {
    Text base = StripTrailingDotsAndSpaces(element);
    const size_t dot = base.find('.');
    if (dot != Text::npos) base = base.substr(0, dot);
    while (!base.empty() && base.back() == ' ') base.pop_back();
    base = Fold(base);
    for (const char32_t* name : {U"CON", U"PRN", U"AUX", U"NUL", U"CONIN$", U"CONOUT$"}) {
        if (base == name) return true;
    }
    if (base.size() != 4) return false;
    const Text head = base.substr(0, 3);
    if (head != U"COM" && head != U"LPT") return false;
    const char32_t d = base[3];
    return (d >= '0' && d <= '9') || d == 0xB9 || d == 0xB2 || d == 0xB3;
}

// A path after canonicalisation: its root (folded) and its elements.
struct Resolved {
    // "drive:C", "unc:SERVER\SHARE", "rooted" (the current drive's root), "relative",
    // "device" (\\?\ and \\.\ paths, which skip canonicalisation: never inside anything).
    Text root;
    std::vector<Text> elements;
};

inline Resolved Resolve(const Text& path) {
    Text p = path;
    for (char32_t& c : p) c = IsSeparator(c) ? char32_t('\\') : c;
    Resolved r;
    size_t at = 0;
    if (p.size() >= 2 && p[0] == '\\' && p[1] == '\\') {
        if (p.size() >= 3 && (p[2] == '?' || p[2] == '.')) {
            r.root = U"device";
            return r;
        }
        // \\server\share: the two elements after the prefix are the root, never left by "..".
        at = 2;
        Text server, share;
        while (at < p.size() && p[at] != '\\') server += p[at++];
        while (at < p.size() && p[at] == '\\') ++at;
        while (at < p.size() && p[at] != '\\') share += p[at++];
        r.root = U"unc:" + Fold(server) + U"\\" + Fold(share);
    } else if (p.size() >= 2 && p[1] == ':') {
        r.root = Text(U"drive:") + FoldAscii(p[0]);
        at = 2;
        if (at >= p.size() || p[at] != '\\') r.root += U"+relative";  // C:x is relative to C:'s folder
    } else if (!p.empty() && p[0] == '\\') {
        r.root = U"rooted";
    } else {
        r.root = U"relative";
    }
    while (at <= p.size()) {
        size_t end = at;
        while (end < p.size() && p[end] != '\\') ++end;
        const Text element = p.substr(at, end - at);
        at = end + 1;
        size_t dots = 0;
        bool onlyDotsAndSpaces = true;
        for (char32_t c : element) {
            if (c == '.') ++dots;
            else if (c != ' ') onlyDotsAndSpaces = false;
        }
        if (element.empty() || (onlyDotsAndSpaces && dots <= 1)) continue;
        if (onlyDotsAndSpaces) {
            if (!r.elements.empty()) r.elements.pop_back();
            continue;
        }
        r.elements.push_back(StripTrailingDotsAndSpaces(element));
    }
    return r;
}

// True when `path` resolves below `folder` (equal allowed only with `orEqual`): same root, the
// folder's elements a case-insensitive prefix of the path's.
inline bool Inside(const Text& folder, const Text& path, bool orEqual) {
    const Resolved f = Resolve(folder);
    const Resolved p = Resolve(path);
    if (f.root == U"device" || p.root != f.root) return false;
    if (p.elements.size() < f.elements.size() + (orEqual ? 0 : 1)) return false;
    for (size_t i = 0; i < f.elements.size(); ++i) {
        if (Fold(f.elements[i]) != Fold(p.elements[i])) return false;
    }
    return true;
}

inline Text Ascii(const char* s) {
    Text t;
    while (*s) t += static_cast<unsigned char>(*s++);
    return t;
}

}  // namespace windows_model
