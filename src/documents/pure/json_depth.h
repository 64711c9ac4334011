// How deeply a JSON text nests, found before it is parsed: the JSON library's serialiser,
// copies and comparisons recurse once per level, so a text of 100 000 nested arrays would run
// the stack out. Portable: no Windows header.
#pragma once

#include <cstddef>
#include <string>

namespace VxTolvar {
namespace portable {

// The deepest nesting of arrays and objects that a JSON text may have to be accepted.
constexpr std::size_t kMaxJsonDepth = 512;

// True when no "[" or "{" outside a string opens a level deeper than `limit`. Strings are
// skipped with their backslash escapes; for a valid JSON text the count is exact, and an
// invalid one is refused by the parser whatever this says. Stops at the first level too deep.
bool JsonDepthWithin(const char* text, std::size_t length, std::size_t limit);
inline bool JsonDepthWithin(const std::string& text, std::size_t limit = kMaxJsonDepth) {
    return JsonDepthWithin(text.data(), text.size(), limit);
}

}  // namespace portable
}  // namespace VxTolvar
