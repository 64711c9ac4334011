#include "core/pure/command_line.h"

#include <algorithm>
#include <utility>

namespace VxTolvar {
namespace portable {

namespace {

bool IsSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r'; }

std::wstring ReadArgument(const std::wstring& line, size_t& i) {
    const size_t n = line.size();
    std::wstring argument;
    bool quoted = false;
    while (i < n && line[i] != L'\0' && (quoted || !IsSpace(line[i]))) {
        const wchar_t c = line[i];
        if (c == L'\\') {
            size_t slashes = 0;
            while (i < n && line[i] == L'\\') {
                ++slashes;
                ++i;
            }
            if (i < n && line[i] == L'"') {
                argument.append(slashes / 2, L'\\');
                // Three backslashes and a quote give one backslash and a literal quote, which is
                // consumed here; after an even count the quote stays unread, so the next turn
                // handles it as a switch.
                if (slashes % 2 == 1) {
                    argument += L'"';
                    ++i;
                }
            } else {
                argument.append(slashes, L'\\');
            }
        } else if (c == L'"') {
            if (quoted && i + 1 < n && line[i + 1] == L'"') {
                argument += L'"';
                i += 2;
            } else {
                quoted = !quoted;
                ++i;
            }
        } else {
            argument += c;
            ++i;
        }
    }
    return argument;
}

}  // namespace

std::vector<std::wstring> SplitCommandLine(const std::wstring& line) {
    std::vector<std::wstring> arguments;
    const size_t n = line.size();
    size_t i = 0;
    for (;;) {
        while (i < n && IsSpace(line[i])) ++i;
        if (i >= n || line[i] == L'\0') return arguments;
        arguments.push_back(ReadArgument(line, i));
    }
}

std::vector<std::wstring> SplitProcessArguments(const std::wstring& line) {
    // Everything from the first NUL on is not part of the text.
    const size_t n = std::min(line.size(), line.find(L'\0'));
    auto separates = [](wchar_t c) { return c <= L' '; };
    std::vector<std::wstring> words;
    size_t i = 0;
    for (;;) {
        for (;;) {
            while (i < n && separates(line[i])) ++i;
            if (i + 1 < n && line[i] == L'"' && line[i + 1] == L'"') {
                i += 2;
            } else {
                break;
            }
        }
        std::wstring word;
        bool quoted = false;
        while (i < n && (quoted || !separates(line[i]))) {
            if (line[i] == L'"') {
                quoted = !quoted;
            } else {
                word += line[i];
            }
            ++i;
        }
        if (word.empty()) return words;
        words.push_back(std::move(word));
    }
}

}  // namespace portable
}  // namespace VxTolvar
