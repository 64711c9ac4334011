/*
 * Cleans a raw factory version into display text and looks for a four-character version code in
 * free text. The functions keep no state, share small helpers, and return an empty string when
 * nothing usable is left.
 */
#include "sysinfo/pure/environment_rules.h"

namespace VxTolvar {
namespace portable {

namespace {

std::string TrimSpaces(const std::string& text) {
    size_t begin = text.find_first_not_of(' ');
    if (begin == std::string::npos) return std::string();
    size_t end = text.find_last_not_of(' ');
    return text.substr(begin, end - begin + 1);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads text[i] to text[i + 3] without a bounds check, so i + 4 must not exceed the size; both
// callers test that first.
bool CodeAt(const std::string& text, size_t i) {
    return text[i] == 'C' && IsDigit(text[i + 1]) && IsDigit(text[i + 2]) && IsDigit(text[i + 3]);
}

}  // namespace

std::string CleanOemVersion(const std::string& text) {
    std::string kept;
    for (char c : text) {
        // As a signed char, a byte from 0x80 up would be negative, fail the test below and be
        // dropped.
        unsigned char u = static_cast<unsigned char>(c);
        if (u > 0x1F && u != 0x7F) kept.push_back(c);
    }
    // Trimming comes before the cut, so " A1 _x" gives "A1 " and keeps the space before the
    // underscore.
    kept = TrimSpaces(kept);
    size_t underscore = kept.find('_');
    return underscore == std::string::npos ? kept : kept.substr(0, underscore);
}

bool IsCVersionCode(const std::string& text) { return text.size() == 4 && CodeAt(text, 0); }

std::string FindCVersionCode(const std::string& text) {
    std::string trimmed = TrimSpaces(text);
    if (trimmed.size() < 4) return std::string();
    for (size_t i = 0; i + 4 <= trimmed.size(); ++i) {
        if (CodeAt(trimmed, i)) return trimmed.substr(i, 4);
    }
    return std::string();
}

}  // namespace portable
}  // namespace VxTolvar
