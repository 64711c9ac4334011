#include "core/pure/text_rules.h"

namespace VxTolvar {
namespace portable {

namespace {

template <typename String>
bool AllDigits(const String& text) {
    if (text.empty()) return false;
    for (auto c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// One dotted part: 1 to 3 digits with a value of at most 255. The first part is 1-255 with
// no leading zero; the others may lead with zeros only below ten ("07", "007", "00").
template <typename Char>
bool IpPart(const Char* begin, const Char* end, bool first) {
    size_t length = static_cast<size_t>(end - begin);
    if (length == 0 || length > 3) return false;
    unsigned value = 0;
    for (const Char* p = begin; p != end; ++p) {
        if (*p < '0' || *p > '9') return false;
        value = value * 10 + static_cast<unsigned>(*p - '0');
    }
    if (value > 255) return false;
    if (*begin != '0' || length == 1) return !first || value != 0;
    return !first && value < 10 && (length == 2 || begin[1] == '0');
}

template <typename String>
bool DottedQuad(const String& text) {
    using Char = typename String::value_type;
    const Char* p = text.data();
    const Char* end = p + text.size();
    for (int part = 0; part < 4; ++part) {
        const Char* start = p;
        while (p != end && *p != '.') ++p;
        if (!IpPart(start, p, part == 0)) return false;
        if (part < 3) {
            if (p == end) return false;
            ++p;  // the dot
        }
    }
    return p == end;
}

}  // namespace

bool IsNumber(const std::string& text) { return AllDigits(text); }
bool IsNumber(const std::wstring& text) { return AllDigits(text); }

bool IsIpLegal(const std::string& text) { return DottedQuad(text); }
bool IsIpLegal(const std::wstring& text) { return DottedQuad(text); }

}  // namespace portable
}  // namespace VxTolvar
