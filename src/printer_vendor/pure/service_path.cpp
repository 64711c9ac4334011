/*
 * Builds the new text aside and hands it over only on success, so each refusal leaves `rewritten`
 * empty.
 */
#include "printer_vendor/pure/service_path.h"

#include <utility>

namespace VxTolvar {
namespace portable {

bool RewriteServicePath(const std::wstring& text, bool quote, std::wstring& rewritten) {
    // Cleared first, so `text` must not be the same string.
    rewritten.clear();
    const bool quoted = !text.empty() && text[0] == L'"';
    std::wstring out;
    if (quote) {
        // 257 characters become 259, which with the terminator fill the buffer.
        if (quoted || text.size() >= kServicePathChars - 2) return false;
        out.reserve(text.size() + 2);
        out += L'"';
        out += text;
        out += L'"';
    } else {
        if (!quoted || text.size() >= kServicePathChars) return false;
        for (wchar_t c : text) {
            if (c != L'"') out += c;
        }
    }
    if (out.empty()) return false;
    rewritten = std::move(out);
    return true;
}

}  // namespace portable
}  // namespace VxTolvar
