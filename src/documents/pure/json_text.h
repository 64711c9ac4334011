// The JSON helpers' rule for a valid text, applied in the one pass that also builds the
// document. Portable: no Windows header.
//
// Valid: not empty, every byte of the given length part of one JSON value (with white space
// around it), and arrays and objects nested no deeper than kMaxJsonDepth. The JSON library's
// reader takes a NUL for the end of its input, so `123`, NUL, `garbage` would pass it; the JSON
// grammar has no NUL outside a string and none unescaped inside one, so a NUL anywhere makes
// the text invalid here. The depth limit stops texts that the library's serialiser, copies and
// comparisons (which recurse once per level) could not handle within a thread's stack; the
// reader is stopped at the first level too deep, so it never builds such a tree.
#pragma once

#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

namespace VxTolvar {
namespace portable {

// The deepest nesting of arrays and objects a valid text may have.
constexpr std::size_t kMaxJsonDepth = 512;

// True when `length` bytes of `text` form a valid text (see above).
bool IsValidJsonText(const char* text, std::size_t length);
inline bool IsValidJsonText(const std::string& text) { return IsValidJsonText(text.data(), text.size()); }

// Parses a valid text into `out` and sets `depth` (when given) to its deepest nesting (0 for a
// single value); false for an invalid text, with `out` and `depth` in an unspecified state.
bool ParseJsonText(const char* text, std::size_t length, nlohmann::json& out, std::size_t* depth = nullptr);
inline bool ParseJsonText(const std::string& text, nlohmann::json& out, std::size_t* depth = nullptr) {
    return ParseJsonText(text.data(), text.size(), out, depth);
}

}  // namespace portable
}  // namespace VxTolvar
