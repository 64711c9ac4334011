// The text rules of the environment information, on any text. Properties:
// - CleanOemVersion keeps the bytes that are not control characters, in order, trims spaces,
//   then cuts before the first "_" (so "1.0 _x" keeps the space before the cut); without a
//   cut it is idempotent;
// - IsCVersionCode is "C" and three ASCII digits, nothing else;
// - FindCVersionCode gives the first such code of the text, or "", and a code on its own
//   finds itself.
#include <string>

#include "fuzz_target.h"
#include "sysinfo/pure/environment_rules.h"

using namespace VxTolvar::portable;

namespace {

bool IsControl(unsigned char c) { return c <= 0x1F || c == 0x7F; }
bool Digit(char c) { return c >= '0' && c <= '9'; }

// Control characters dropped, spaces trimmed at both ends: the text before the cut.
std::string Kept(const std::string& text) {
    std::string kept;
    for (unsigned char c : text) {
        if (!IsControl(c)) kept += static_cast<char>(c);
    }
    size_t begin = 0, end = kept.size();
    while (begin < end && kept[begin] == ' ') ++begin;
    while (end > begin && kept[end - 1] == ' ') --end;
    return kept.substr(begin, end - begin);
}

}  // namespace

void WriteSeeds(tolvar_fuzz::Seeds& seeds) {
    for (const char* text : {"9.1.0.120(C233E3R1P1)", "C233", "C23", "c233", "C2333", " C233 ", "1.0.0.1_beta\r\n",
                             "  _x", "\t 1.2 \x7F", "xxC12C345", "C\xD9\xA3\xD9\xA4\xD9\xA5", "", " ", "C 123",
                             "C\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x93", "1.0 _x"}) {
        seeds.Add(std::string(text));
    }
    seeds.Add(std::string("1.2\0_3", 6));
    seeds.Add(std::string("C\0" "123", 5));
}

void FuzzOne(const uint8_t* data, size_t size) {
    if (size > 8192) return;
    const std::string text(reinterpret_cast<const char*>(data), size);

    const std::string clean = CleanOemVersion(text);
    const std::string kept = Kept(text);
    FUZZ_CHECK(clean == kept.substr(0, kept.find('_')));
    for (unsigned char c : clean) FUZZ_CHECK(!IsControl(c) && c != '_');
    FUZZ_CHECK(clean.empty() || clean.front() != ' ');
    if (kept.find('_') == std::string::npos) {
        FUZZ_CHECK(clean.empty() || clean.back() != ' ');
        FUZZ_CHECK(CleanOemVersion(clean) == clean);
    } else {
        // Trimmed before the cut: a space before the "_" stays, and a second pass trims it.
        FUZZ_CHECK(CleanOemVersion(clean) == Kept(clean));
    }

    const bool code = text.size() == 4 && text[0] == 'C' && Digit(text[1]) && Digit(text[2]) && Digit(text[3]);
    FUZZ_CHECK(IsCVersionCode(text) == code);

    std::string first;
    for (size_t i = 0; i + 4 <= text.size(); ++i) {
        if (IsCVersionCode(text.substr(i, 4))) {
            first = text.substr(i, 4);
            break;
        }
    }
    const std::string found = FindCVersionCode(text);
    FUZZ_CHECK(found == first);
    FUZZ_CHECK(found.empty() || (IsCVersionCode(found) && text.find(found) != std::string::npos));
    if (code) FUZZ_CHECK(found == text);
    FUZZ_CHECK(FindCVersionCode(clean).empty() || IsCVersionCode(FindCVersionCode(clean)));
}
