// The seeded input generator of the hammer tests: the same sequence of inputs on every run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tolvar_hammer {

// xorshift64*: small, seeded, the same sequence on every machine.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed ? seed : 1) {}
    uint64_t Next() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return state_ * 2685821657736338717ULL;
    }
    size_t Below(size_t n) { return n ? static_cast<size_t>(Next() % n) : 0; }

private:
    uint64_t state_;
};

// One mutation of `text`: a flipped byte, an inserted piece of markup or hostile bytes, a cut,
// a doubled slice; up to `maxSteps` of them. The empty piece stands for one NUL byte.
inline std::string Mutate(std::string text, Random& random, int maxSteps = 4) {
    static const char* const pieces[] = {"<", ">", "</", "/>", "&", "&#0;", "&#xFFFF;", "&amp;", "\"", "'",
                                         "<!--", "-->", "<![CDATA[", "]]>", "<?xml ", "?>", "\xC3", "\xFF\xFE",
                                         "\r\n", "", "=", "<a>", "</a>", "<!DOCTYPE x ["};
    const int steps = 1 + static_cast<int>(random.Below(static_cast<size_t>(maxSteps)));
    for (int i = 0; i < steps; ++i) {
        const size_t at = random.Below(text.size() + 1);
        switch (random.Below(5)) {
            case 0:
                if (!text.empty()) text[random.Below(text.size())] = static_cast<char>(random.Next());
                break;
            case 1: {
                const char* piece = pieces[random.Below(sizeof pieces / sizeof pieces[0])];
                text.insert(at, piece[0] ? std::string(piece) : std::string(1, '\0'));
                break;
            }
            case 2:
                text.resize(at);
                break;
            case 3:
                if (at < text.size()) text.insert(at, text.substr(at, random.Below(64)));
                break;
            default:
                text.insert(at, std::string(random.Below(8) + 1, static_cast<char>(random.Next())));
                break;
        }
    }
    return text;
}

}  // namespace tolvar_hammer
