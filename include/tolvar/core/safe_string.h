// Bounded string functions in the manner of C11 Annex K, as a small layer of our own.
//
// The C run-time's forms of these functions end the process on Windows when a bound is hit
// (the invalid-parameter handler), and mingw's run-time lacks memset_s altogether. These
// return an error code instead and never write past `destSize` elements:
//   0        success
//   EINVAL   a null pointer or a zero size (dest, when usable, is set to "")
//   ERANGE   the result does not fit (dest is set to "")
//   STRUNCATE (80) the text was cut because `count` was VxSafe::kTruncate
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <cwchar>

namespace VxSafe {

using errno_t = int;
constexpr size_t kTruncate = static_cast<size_t>(-1);
constexpr errno_t kTruncated = 80;

namespace detail {
template <typename Char>
inline size_t Length(const Char* text, size_t limit) {
    size_t n = 0;
    while (n < limit && text[n] != Char()) ++n;
    return n;
}

template <typename Char>
inline errno_t Copy(Char* dest, size_t destSize, const Char* src, size_t count) {
    if (!dest || destSize == 0) return EINVAL;
    if (!src) {
        dest[0] = Char();
        return EINVAL;
    }
    const bool truncate = (count == kTruncate);
    size_t n = Length(src, truncate ? destSize : count);
    if (truncate && n >= destSize) {
        std::memmove(dest, src, (destSize - 1) * sizeof(Char));
        dest[destSize - 1] = Char();
        return kTruncated;
    }
    if (n >= destSize) {
        dest[0] = Char();
        return ERANGE;
    }
    std::memmove(dest, src, n * sizeof(Char));
    dest[n] = Char();
    return 0;
}

template <typename Char>
inline errno_t Append(Char* dest, size_t destSize, const Char* src, size_t count) {
    if (!dest || destSize == 0) return EINVAL;
    size_t used = Length(dest, destSize);
    if (used == destSize) {  // dest was not terminated inside its bound
        dest[0] = Char();
        return EINVAL;
    }
    if (!src) {
        dest[0] = Char();
        return EINVAL;
    }
    errno_t rc = Copy(dest + used, destSize - used, src, count);
    if (rc == ERANGE) dest[0] = Char();
    return rc;
}
}  // namespace detail

inline errno_t strcpy_s(char* dest, size_t destSize, const char* src) {
    return detail::Copy(dest, destSize, src, kTruncate - 1);
}
inline errno_t wcscpy_s(wchar_t* dest, size_t destSize, const wchar_t* src) {
    return detail::Copy(dest, destSize, src, kTruncate - 1);
}
// Copies at most `count` characters (or as many as fit, when count is kTruncate).
inline errno_t strncpy_s(char* dest, size_t destSize, const char* src, size_t count) {
    return detail::Copy(dest, destSize, src, count);
}
inline errno_t strncat_s(char* dest, size_t destSize, const char* src, size_t count) {
    return detail::Append(dest, destSize, src, count);
}
inline errno_t wcscat_s(wchar_t* dest, size_t destSize, const wchar_t* src) {
    return detail::Append(dest, destSize, src, kTruncate - 1);
}
// Unlike memset, never optimised away; fills min(count, destSize) bytes.
inline errno_t memset_s(void* dest, size_t destSize, int value, size_t count) {
    if (!dest) return EINVAL;
    volatile unsigned char* p = static_cast<volatile unsigned char*>(dest);
    size_t n = count < destSize ? count : destSize;
    for (size_t i = 0; i < n; ++i) p[i] = static_cast<unsigned char>(value);
    return count > destSize ? ERANGE : 0;
}
// The Windows form: strtok_s(text, delimiters, &context). Null on a null `delimiters` or
// `context`, or when no token is left.
inline char* strtok_s(char* text, const char* delimiters, char** context) {
    if (!delimiters || !context) return nullptr;
    char* p = text ? text : *context;
    if (!p) return nullptr;
    p += std::strspn(p, delimiters);
    if (*p == '\0') {
        *context = p;
        return nullptr;
    }
    char* end = p + std::strcspn(p, delimiters);
    if (*end != '\0') *end++ = '\0';
    *context = end;
    return p;
}

}  // namespace VxSafe
