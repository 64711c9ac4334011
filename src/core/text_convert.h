// The code-page conversions behind TextUtils, shared by the library's own code.
// No flags are passed: invalid input is replaced by the system, never refused.
#pragma once

#include <string>

namespace VxTolvar {
namespace text_convert {

// Up to the first NUL of the input; "" when the measure gives 0.
std::wstring ToWideUpToNul(const std::string& text, unsigned int codePage);
std::string ToNarrowUpToNul(const std::wstring& text, unsigned int codePage);

// Over the whole input, embedded NULs kept.
std::wstring ToWide(const std::string& text, unsigned int codePage);
std::string ToNarrow(const std::wstring& text, unsigned int codePage);

// Shorthands for the code pages used throughout the library.
inline std::wstring Utf8ToWide(const std::string& text) { return ToWideUpToNul(text, 65001); }
inline std::string WideToUtf8(const std::wstring& text) { return ToNarrowUpToNul(text, 65001); }
inline std::wstring AnsiToWide(const std::string& text) { return ToWideUpToNul(text, 0); }
inline std::string WideToAnsi(const std::wstring& text) { return ToNarrowUpToNul(text, 0); }

}  // namespace text_convert
}  // namespace VxTolvar
