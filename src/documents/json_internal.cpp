#include "documents/json_internal.h"

#include <windows.h>

#include <limits>

#include "core/text_convert.h"
#include "documents/pure/json_depth.h"

namespace VxTolvar {
namespace json_detail {

bool IsValid(const char* text, std::size_t length) {
    if (!text || length == 0) return false;
    if (!portable::JsonDepthWithin(text, length, portable::kMaxJsonDepth)) return false;
    return json::accept(text, text + length);
}

json Parse(const std::string& text) { return json::parse(text); }

std::string Dump(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::strict); }

std::string Converted(const std::string& ansi) {
    return text_convert::ToNarrow(text_convert::ToWide(ansi, CP_ACP), CP_UTF8);
}

long long Truncated(double value) {
    // Beyond the range the conversion is undefined; NaN cannot come out of a JSON text.
    if (!(value > -9223372036854775808.0)) return std::numeric_limits<long long>::min();
    if (!(value < 9223372036854775808.0)) return std::numeric_limits<long long>::max();
    return static_cast<long long>(value);
}

}  // namespace json_detail
}  // namespace VxTolvar
