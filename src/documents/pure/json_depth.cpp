/*
 * Scans the bytes once, carrying only an in-string flag and a count of open brackets, so its own
 * stack use stays constant however deep the text nests.
 */
#include "documents/pure/json_depth.h"

namespace VxTolvar {
namespace portable {

bool JsonDepthWithin(const char* text, std::size_t length, std::size_t limit) {
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < length; ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;  // the escaped character cannot end the string
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        switch (c) {
            case '"':
                inString = true;
                break;
            case '[':
            case '{':
                // With limit 2, "[[" reaches 2 and passes; a third "[" makes 3 and fails.
                if (++depth > limit) return false;
                break;
            case ']':
            case '}':
                // An unmatched closer leaves zero alone, since the unsigned count would wrap.
                if (depth > 0) --depth;
                break;
            default:
                break;
        }
    }
    return true;
}

}  // namespace portable
}  // namespace VxTolvar
