// The library's one home for code-page conversions: every MultiByteToWideChar and
// WideCharToMultiByte call of the library is made here, under one of three named rules.
//  - lossy: no flags, invalid input is replaced by the system, never refused (display text,
//    log lines, values a caller hands over as they are);
//  - exact: refused (false / "") unless every character converts to a form of its own, proved
//    by a round trip for the narrow direction (paths and names: a look-alike or "?" in the
//    place of a character would name another file);
//  - up to the first NUL: the lossy rule over the text as a C string sees it.
#pragma once

#include <string>

namespace VxTolvar {
namespace text_convert {

// Up to the first NUL of the input; "" when the measure gives 0.
std::wstring ToWideUpToNul(const std::string& text, unsigned int codePage);
std::string ToNarrowUpToNul(const std::wstring& text, unsigned int codePage);

// Up to the first NUL, as ToNarrowUpToNul, except that running out of memory throws
// std::bad_alloc instead of giving "" (for callers that must not mistake it for an empty text).
std::string ToNarrowUpToNulOrThrow(const std::wstring& text, unsigned int codePage);

// A new NUL-terminated copy of the C string `text` in `codePage`, allocated with the
// non-throwing new[] (the caller releases it with delete[]); null for a null text, a failed
// conversion or no memory.
char* NewNarrowCopy(const wchar_t* text, unsigned int codePage);

// Lossy, over the whole input, embedded NULs kept.
std::wstring ToWide(const std::string& text, unsigned int codePage);
std::string ToNarrow(const std::wstring& text, unsigned int codePage);

// Exact, over the whole input, NULs included. False when a byte sequence is not valid in
// `codePage`; "" converts to "" and true.
bool ToWideExact(const std::string& text, unsigned int codePage, std::wstring& wide);
// False when a character has no form of its own in the ANSI code page: the system would put a
// best-fit look-alike or a default character in its place. Some code pages map characters
// without reporting a default, so only a round trip back to the same UTF-16 text proves the
// ANSI text names the same thing. "" converts to "" and true.
bool ToAnsiExact(const std::wstring& wide, std::string& ansi);
// The same, with "" for a text that has no exact ANSI form.
std::string ExactAnsi(const std::wstring& text);

// Shorthands for the code pages used throughout the library.
inline std::wstring Utf8ToWide(const std::string& text) { return ToWideUpToNul(text, 65001); }
inline std::string WideToUtf8(const std::wstring& text) { return ToNarrowUpToNul(text, 65001); }
inline std::wstring AnsiToWide(const std::string& text) { return ToWideUpToNul(text, 0); }
inline std::string WideToAnsi(const std::wstring& text) { return ToNarrowUpToNul(text, 0); }

}  // namespace text_convert
}  // namespace VxTolvar
