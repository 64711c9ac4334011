#include "console.h"

#include <cstdio>

#include "tolvar/core/text_utils.h"

namespace tolvar_cli {

std::string Utf8(const std::wstring& text) { return VxTolvar::TextUtils::WStringToString(text, 65001); }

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
