/*
 * Forwards JSON checking and parsing to the portable reader, so both follow the same rules and
 * depth limit, and adds the dump, text conversion and number truncation.
 */
#include "documents/json_internal.h"

#include <windows.h>

#include <limits>

#include "core/text_convert.h"
#include "documents/pure/json_text.h"

namespace VxTolvar {
namespace json_detail {

bool IsValid(const char* text, std::size_t length) { return portable::IsValidJsonText(text, length); }

bool TryParse(const char* text, std::size_t length, json& out, std::size_t* depth) {
    return portable::ParseJsonText(text, length, out, depth);
}

std::size_t MaxDepth() { return portable::kMaxJsonDepth; }

// Indent -1 selects the single-line form; false leaves non-ASCII characters unescaped.
std::string Dump(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::strict); }

std::string Converted(const std::string& ansi) {
    return text_convert::ToNarrow(text_convert::ToWide(ansi, CP_ACP), CP_UTF8);
}

long long Truncated(double value) {
    // Beyond the range the conversion is undefined; NaN cannot come out of a JSON text.
    if (!(value > -9223372036854775808.0)) return std::numeric_limits<long long>::min();
    // The bound is 2^63, as the largest long long, 2^63 - 1, has no exact double.
    if (!(value < 9223372036854775808.0)) return std::numeric_limits<long long>::max();
    return static_cast<long long>(value);
}

}  // namespace json_detail
}  // namespace VxTolvar
