/*
 * Converts wide text to UTF-8 and writes it to stdout or stderr by length, flushing after each
 * write so that output to the two streams keeps its order.
 */
#include "console.h"

#include <cstdio>

#include "tolvar/core/text_utils.h"

namespace tolvar_cli {

std::string Utf8(const std::wstring& text) { return VxTolvar::TextUtils::WStringToString(text, 65001); }

std::string GuidDigits(const GUID& g) {
    char text[40];
    // The result is 32 digits and 4 hyphens, so 37 characters with the null fit in the 40.
    std::snprintf(text, sizeof text, "%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                  static_cast<unsigned long>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2],
                  g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

void Out(const std::string& utf8) {
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    std::fflush(stdout);
}
void Out(const std::wstring& text) { Out(Utf8(text)); }
void Err(const std::string& utf8) {
    std::fwrite(utf8.data(), 1, utf8.size(), stderr);
    std::fflush(stderr);
}

}  // namespace tolvar_cli
