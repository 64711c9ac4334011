// The command-line word splitting and the command rules of process launching, on any text.
// Properties:
// - a command text the rule accepts holds none of the refused characters, line breaks or NUL,
//   and every one of them is refused wherever it stands;
// - no word of a split holds a NUL, and nothing after the first NUL changes the split;
// - the words of any split, quoted again the way the run-time reads them, split back into the
//   same words, and so does any list of words;
// - the process-argument rules (ParamStr) against a separately written reading of them; their
//   words are never empty and hold no quote or NUL, and quoted again they split back the same;
// - the program candidates are the prefixes of the line cut before each space or tab, never
//   more nor longer than the longest program path.
#include <string>
#include <vector>

#include "core/pure/command_line.h"
#include "fuzz_target.h"
#include "process/pure/command_rules.h"

using namespace VxTolvar::portable;

namespace {

// One word quoted for the argument rules: in quotes, backslashes before a quote (or the closing
// quote) doubled, a quote escaped with one more backslash.
std::wstring QuoteArgument(const std::wstring& word) {
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : word) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            out.append(backslashes * 2 + 1, L'\\');
        } else {
            out.append(backslashes, L'\\');
        }
        out += c;
        backslashes = 0;
    }
    out.append(backslashes * 2, L'\\');
    out += L'"';
    return out;
}

std::wstring Join(const std::vector<std::wstring>& words) {
    std::wstring line;
    for (size_t i = 0; i < words.size(); ++i) {
        if (i) line += L' ';
        line += QuoteArgument(words[i]);
    }
    return line;
}

// For the process-argument rules a word in quotes is read as it is (it holds no quote).
std::wstring JoinPlain(const std::vector<std::wstring>& words) {
    std::wstring line;
    for (const std::wstring& word : words) line += L"\"" + word + L"\" ";
    return line;
}

bool HasNul(const std::wstring& text) { return text.find(L'\0') != std::wstring::npos; }

void CheckRefusedRule(const std::string& text) {
    static const std::string kRefused("%<|^&,;()!>\r\n\0", 14);
    const bool refused = IsRefusedCommandText(text);
    FUZZ_CHECK(refused == (text.find_first_of(kRefused) != std::string::npos));
    if (!refused) {
        for (char c : text) FUZZ_CHECK(kRefused.find(c) == std::string::npos);
    }
    // Any one of them, at the start, in the middle or at the end, refuses the text.
    for (char c : kRefused) {
        FUZZ_CHECK(IsRefusedCommandText(std::string(1, c) + text));
        FUZZ_CHECK(IsRefusedCommandText(text.substr(0, text.size() / 2) + c + text.substr(text.size() / 2)));
        FUZZ_CHECK(IsRefusedCommandText(text + c));
    }
    FUZZ_CHECK(FitsInterpreterLine(text.size()) == (text.size() <= 8191));
}

void CheckSplit(const std::wstring& line) {
    const std::vector<std::wstring> words = SplitCommandLine(line);
    for (const std::wstring& word : words) FUZZ_CHECK(!HasNul(word));
    const size_t nul = line.find(L'\0');
    if (nul != std::wstring::npos) FUZZ_CHECK(SplitCommandLine(line.substr(0, nul)) == words);
    // Quoting the words again gives them back.
    FUZZ_CHECK(SplitCommandLine(Join(words)) == words);
}

// The process-argument rules read one character at a time with an explicit state, written
// apart from the library's loop.
std::vector<std::wstring> ReferenceProcessArguments(const std::wstring& line) {
    enum State { Between, PendingQuote, InWord } state = Between;
    std::vector<std::wstring> words;
    std::wstring word;
    bool quoted = false;
    for (size_t i = 0; i <= line.size(); ++i) {
        const bool end = i == line.size() || line[i] == L'\0';
        const wchar_t c = end ? L'\0' : line[i];
        if (state == PendingQuote) {
            // One quote seen before a word: a second makes a skipped pair, anything else
            // starts a quoted word with this character.
            if (!end && c == L'"') {
                state = Between;
                continue;
            }
            state = InWord;
            quoted = true;
        }
        if (state == Between) {
            if (end) break;
            if (c <= L' ') continue;
            if (c == L'"') {
                state = PendingQuote;
                continue;
            }
            state = InWord;
            quoted = false;
        }
        if (end || (!quoted && c <= L' ')) {
            if (word.empty()) break;
            words.push_back(word);
            word.clear();
            state = Between;
            if (end) break;
            continue;
        }
        if (c == L'"') {
            quoted = !quoted;
        } else {
            word += c;
        }
    }
    return words;
}

void CheckProcessArguments(const std::wstring& line) {
    const std::vector<std::wstring> words = SplitProcessArguments(line);
    FUZZ_CHECK(words == ReferenceProcessArguments(line));
    for (const std::wstring& word : words) {
        FUZZ_CHECK(!word.empty());
        FUZZ_CHECK(!HasNul(word));
        FUZZ_CHECK(word.find(L'"') == std::wstring::npos);
    }
    FUZZ_CHECK(SplitProcessArguments(JoinPlain(words)) == words);
}

// The runs up to `longest` characters, written plainly.
std::vector<std::wstring> ReferenceRuns(const std::wstring& line, size_t longest) {
    std::vector<std::wstring> runs;
    if (line.empty() || line[0] == L'"') return runs;
    for (size_t end = 1; end < line.size() && end <= longest; ++end) {
        if (line[end] == L' ' || line[end] == L'\t') runs.push_back(line.substr(0, end));
    }
    if (line.size() <= longest) runs.push_back(line);
    return runs;
}

void CheckLeadingRuns(const std::wstring& line) {
    const std::vector<std::wstring> runs = LeadingWordRuns(line);
    FUZZ_CHECK(runs == ReferenceRuns(line, kLongestProgramRun));
    // Bounded whatever the line: never more runs, nor longer ones, than the longest path.
    FUZZ_CHECK(runs.size() <= kLongestProgramRun);
    for (const std::wstring& run : runs) FUZZ_CHECK(run.size() <= kLongestProgramRun);
    if (line.size() <= 1024) FUZZ_CHECK(LeadingWordRuns(line, line.size()) == ReferenceRuns(line, line.size()));
}

}  // namespace

void WriteSeeds(tolvar_fuzz::Seeds& seeds) {
    for (const char* text :
         {"prog.exe a b", "  \"C:\\Program Files\\app.exe\"   --flag  ", "a.exe \"b c\" d", "a\\\\\"b c\" d",
          "a\\\"b", "a\\\\\\\"b", "a\\\\b", "\"say \"\"hi\"\"\"", "x \"\" y", "x\"\"y", "\"\"", "a\tb\r\nc",
          "\"open quote runs to the end", "\"C:\\dir\\\" x", "C:\\a\\\"b c\" d", "a.exe \\\"x", "", "   ",
          "ipconfig /all", "netsh wlan show interfaces", "dir & del x", "echo %PATH%", "a|b", "a^b", "(x)",
          "a,b;c", "hi!", "type x > y", "a < b", "line\r\nnext", "\\\\server\\share\\a b.exe arg",
          "\"\\\\\"\"", "\\\\\\\"\\\"\\", "C:\\Program Files\\Vendor App\\tool.exe /s"}) {
        seeds.Add(std::string(text));
    }
    seeds.Add(std::string("a b\0c d", 7));
    seeds.Add(std::string("ok\0& del", 8));
    seeds.Add(std::string("\xFF\x00\x20 x \xFF\x30\x00", 8));  // a wide character made of two bytes
    seeds.Add(std::string(8200, 'a'));
}

void FuzzOne(const uint8_t* data, size_t size) {
    const std::string narrow(reinterpret_cast<const char*>(data), size);
    CheckRefusedRule(narrow);

    // The wide text: each byte widened, except that 0xFF takes the next two bytes as one
    // UTF-16 unit, so any wide character can occur.
    std::wstring wide;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0xFF && i + 2 < size) {
            wide += static_cast<wchar_t>(data[i + 1] | data[i + 2] << 8);
            i += 2;
        } else {
            wide += static_cast<wchar_t>(data[i]);
        }
    }
    CheckSplit(wide);
    CheckProcessArguments(wide);
    CheckLeadingRuns(wide);

    // The same text as a list of words (cut at its NULs): quoted, they split back unchanged.
    std::vector<std::wstring> words;
    size_t begin = 0;
    for (;;) {
        size_t nul = wide.find(L'\0', begin);
        words.push_back(wide.substr(begin, nul == std::wstring::npos ? std::wstring::npos : nul - begin));
        if (nul == std::wstring::npos) break;
        begin = nul + 1;
    }
    FUZZ_CHECK(SplitCommandLine(Join(words)) == words);
    std::vector<std::wstring> plain;
    for (const std::wstring& word : words) {
        if (!word.empty() && word.find(L'"') == std::wstring::npos) plain.push_back(word);
    }
    FUZZ_CHECK(SplitProcessArguments(JoinPlain(plain)) == plain);
}
