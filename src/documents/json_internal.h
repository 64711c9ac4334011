// Shared pieces of the JSON helpers: the validity rule, the compact dump, the ANSI-to-UTF-8
// conversion of arguments, and the two exception policies.
#pragma once

#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

namespace VxTolvar {
namespace json_detail {

using json = nlohmann::json;

// Not empty, the whole length one JSON value (a NUL anywhere makes it invalid), nested no
// deeper than 512 levels; checked in one pass of the library's reader.
bool IsValid(const char* text, std::size_t length);
inline bool IsValid(const std::string& text) { return IsValid(text.data(), text.size()); }

// Parses a text in the same single pass: false when it is not valid, `out` then unspecified.
// `depth` (when given) receives its deepest nesting of arrays and objects.
bool TryParse(const char* text, std::size_t length, json& out, std::size_t* depth = nullptr);
inline bool TryParse(const std::string& text, json& out, std::size_t* depth = nullptr) {
    return TryParse(text.data(), text.size(), out, depth);
}

// The deepest nesting a valid text may have.
std::size_t MaxDepth();

// No spaces or line breaks, keys in ascending order, UTF-8 kept; text that is not valid UTF-8
// throws the library's type_error 316.
std::string Dump(const json& value);

// ANSI code page -> UTF-16 (Tolvar::StringToWString) -> UTF-8; "" when nothing results.
std::string Converted(const std::string& ansi);

// A float truncated toward zero, held to the range of long long.
long long Truncated(double value);

// For the operations whose header names the library's exceptions: those go on to the caller,
// anything else (an allocation failure) gives `failure`.
template <typename Result, typename Body>
Result JsonErrorsThrough(Result failure, Body&& body) {
    try {
        return body();
    } catch (const json::exception&) {
        throw;
    } catch (...) {
        return failure;
    }
}

// For every other operation: nothing escapes.
template <typename Result, typename Body>
Result NothingThrough(Result failure, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return failure;
    }
}

}  // namespace json_detail
}  // namespace VxTolvar
