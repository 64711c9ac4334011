// The path-string rules of the file functions, on any text. The input is two texts split at
// its first "|": a path and a second text (a relative path to join, an extension, delimiters).
// Properties:
// - delimiters: adding a trailing "\" is idempotent (twice is once), removing takes exactly
//   one, and the narrow and wide forms agree;
// - ExtractFilePath + ExtractFileName give back the path, the name holds no "\" or ":";
// - ChangeFileExt keeps the folder part, ends with the extension and is idempotent for a
//   plain ".ext";
// - a relative path IsContainedRelativePath accepts, joined to any folder, adds no element
//   that Windows could read as ".." and resolves below that folder;
// - the refusal rules refuse what they say (wildcards, leading separators, bare drives, NUL).
#include <string>
#include <vector>

#include "files/pure/path_rules.h"
#include "fuzz_target.h"

using namespace VxTolvar::portable;

namespace {

std::wstring Widen(const std::string& s) {
    std::wstring w;
    for (unsigned char c : s) w += static_cast<wchar_t>(c);
    return w;
}

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The elements of a path, "\" and "/" both separating.
std::vector<std::string> Elements(const std::string& path) {
    std::vector<std::string> out;
    size_t begin = 0;
    for (;;) {
        size_t end = path.find_first_of("\\/", begin);
        out.push_back(path.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
        if (end == std::string::npos) return out;
        begin = end + 1;
    }
}

// An element Windows may read as the parent: dots and spaces only (it drops trailing dots and
// spaces of an element), two dots at least.
bool MayBeParent(const std::string& e) {
    size_t dots = 0;
    for (char c : e) {
        if (c == '.') {
            ++dots;
        } else if (c != ' ') {
            return false;
        }
    }
    return dots >= 2;
}
bool IsCurrent(const std::string& e) { return e.empty() || (e.find_first_not_of(". ") == std::string::npos); }

size_t ParentCount(const std::string& path) {
    size_t n = 0;
    for (const std::string& e : Elements(path)) n += MayBeParent(e);
    return n;
}

// The lexical resolution: "" and "." elements dropped, a parent element takes one back (and
// `escaped` is set when there is nothing left to take).
std::vector<std::string> Resolve(const std::string& path, bool& escaped) {
    std::vector<std::string> out;
    escaped = false;
    for (const std::string& e : Elements(path)) {
        if (MayBeParent(e)) {
            if (out.empty()) {
                escaped = true;
            } else {
                out.pop_back();
            }
        } else if (!IsCurrent(e)) {
            out.push_back(e);
        }
    }
    return out;
}

int ReferenceLastDelimiter(const std::string& delimiters, const std::string& s) {
    for (size_t i = s.size(); i-- > 0;) {
        if (delimiters.find(s[i]) != std::string::npos) return static_cast<int>(i);
    }
    return -1;
}

void CheckDelimiters(const std::string& s) {
    const std::wstring w = Widen(s);
    const std::string with = IncludeTrailingPathDelimiter(s);
    FUZZ_CHECK(!with.empty() && with.back() == '\\');
    FUZZ_CHECK(with == s || with == s + "\\");
    FUZZ_CHECK(IncludeTrailingPathDelimiter(with) == with);  // twice is once
    FUZZ_CHECK(Widen(with) == IncludeTrailingPathDelimiter(w));
    const std::string without = ExcludeTrailingPathDelimiter(s);
    FUZZ_CHECK(without == (!s.empty() && s.back() == '\\' ? s.substr(0, s.size() - 1) : s));
    FUZZ_CHECK(Widen(without) == ExcludeTrailingPathDelimiter(w));
    FUZZ_CHECK(ExcludeTrailingPathDelimiter(with) + (EndsWith(s, "\\") ? "\\" : "") == s);
    if (!EndsWith(without, "\\")) FUZZ_CHECK(IncludeTrailingPathDelimiter(without) == with);

    for (int index : {-1, 0, static_cast<int>(s.size()) / 2, static_cast<int>(s.size()) - 1,
                      static_cast<int>(s.size())}) {
        const bool at = index >= 0 && static_cast<size_t>(index) < s.size() && s[static_cast<size_t>(index)] == '\\';
        FUZZ_CHECK(IsPathDelimiter(s, index) == at);
        FUZZ_CHECK(IsPathDelimiter(w, index) == at);
    }
}

void CheckExtract(const std::string& path) {
    const std::wstring w = Widen(path);
    const std::string folder = ExtractFilePath(path);
    const std::string name = ExtractFileName(path);
    FUZZ_CHECK(folder + name == path);
    FUZZ_CHECK(name.find_first_of("\\:") == std::string::npos);
    FUZZ_CHECK(folder.empty() || folder.back() == '\\' || folder.back() == ':');
    FUZZ_CHECK(ExtractFilePath(folder) == folder);
    FUZZ_CHECK(ExtractFileName(name) == name);
    FUZZ_CHECK(Widen(folder) == ExtractFilePath(w));
    FUZZ_CHECK(Widen(name) == ExtractFileName(w));

    const std::string tail = FileNameFromPath(path);
    size_t at = path.rfind('\\');
    if (at == std::string::npos) at = path.rfind('/');
    FUZZ_CHECK(tail == (at == std::string::npos ? std::string() : path.substr(at + 1)));
    FUZZ_CHECK(tail.find('\\') == std::string::npos);
    FUZZ_CHECK(EndsWith(path, tail));
}

void CheckChangeExt(const std::string& name, const std::string& ext) {
    const std::string result = ChangeFileExt(name, ext);
    FUZZ_CHECK(Widen(result) == ChangeFileExt(Widen(name), Widen(ext)));
    FUZZ_CHECK(EndsWith(result, ext));
    const std::string stem = result.substr(0, result.size() - ext.size());
    // The stem is the name, or the name cut at its extension's dot.
    const int last = ReferenceLastDelimiter(".\\:", name);
    const bool hasExtension = last >= 0 && name[static_cast<size_t>(last)] == '.';
    FUZZ_CHECK(stem == (hasExtension ? name.substr(0, static_cast<size_t>(last)) : name));
    if (ext.find_first_of("\\:") == std::string::npos) FUZZ_CHECK(ExtractFilePath(result) == ExtractFilePath(name));
    if (!ext.empty() && ext[0] == '.' && ext.find_first_of(".\\:", 1) == std::string::npos) {
        FUZZ_CHECK(ChangeFileExt(result, ext) == result);
    }
}

void CheckJoin(const std::string& folder, const std::string& relative) {
    const bool contained = IsContainedRelativePath(relative);
    if (!contained) return;
    FUZZ_CHECK(!relative.empty());
    FUZZ_CHECK(relative.find('\0') == std::string::npos);
    FUZZ_CHECK(relative.find(':') == std::string::npos);
    FUZZ_CHECK(relative[0] != '\\' && relative[0] != '/');
    FUZZ_CHECK(ParentCount(relative) == 0);
    // Joined to a folder, the path gains no ".." and resolves below the folder.
    const std::string joined = IncludeTrailingPathDelimiter(folder) + relative;
    FUZZ_CHECK(ParentCount(joined) == ParentCount(folder));
    bool folderEscaped = false, joinedEscaped = false;
    const std::vector<std::string> base = Resolve(IncludeTrailingPathDelimiter(folder), folderEscaped);
    const std::vector<std::string> full = Resolve(joined, joinedEscaped);
    FUZZ_CHECK(joinedEscaped == folderEscaped);
    FUZZ_CHECK(full.size() >= base.size());
    for (size_t i = 0; i < base.size(); ++i) FUZZ_CHECK(full[i] == base[i]);
}

void CheckRefusals(const std::string& path) {
    const std::wstring w = Widen(path);
    const bool wildcard = path.find_first_of("*?") != std::string::npos;
    const bool nul = path.find('\0') != std::string::npos;
    FUZZ_CHECK(HasEmbeddedNul(path) == nul);
    FUZZ_CHECK(HasEmbeddedNul(w) == nul);

    const bool createRefused = IsRefusedCreateTreePath(path);
    if (!createRefused) {
        FUZZ_CHECK(!wildcard);
        FUZZ_CHECK(path.empty() || (path[0] != '\\' && path[0] != '/'));
    }
    if (wildcard || (!path.empty() && (path[0] == '\\' || path[0] == '/'))) FUZZ_CHECK(createRefused);

    const bool deleteRefused = IsRefusedDeleteTreePath(path);
    FUZZ_CHECK(IsRefusedDeleteTreePath(w) == deleteRefused);
    const bool bareDrive = path.size() == 2 && path[1] == ':' &&
                           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    FUZZ_CHECK(deleteRefused == (path.empty() || nul || bareDrive || wildcard));
}

}  // namespace

void WriteSeeds(tolvar_fuzz::Seeds& seeds) {
    for (const char* text :
         {"C:\\a\\b.txt|.log", "C:file.txt|.bak", "a/b.txt|", "|", "\\|\\", "C:\\|a\\b", "C:|x", "a.b\\c|.log",
          "C:\\data\\|sub\\file.txt", "C:\\data|..\\x", "C:\\data|a\\..\\..\\x", "C:\\data|a/../b", "C:\\data|.. ",
          "C:\\data|. .", "C:\\data|...", "C:\\data|a\\.\\b", "C:\\data|\\\\server\\share", "C:\\data|/abs",
          "C:\\data|c:x", "C:\\data|file.txt:stream", "C:\\data\\..|a", "..\\up|a", "x:|*", "a?b|",
          "\\\\?\\C:\\long|x", "C:\\a\\\\|b\\\\", "name.|.ext", "name|...", "dir.x\\file|.e"}) {
        seeds.Add(std::string(text));
    }
    seeds.Add(std::string("C:\\a\0b|c\0d", 10));
    seeds.Add(std::string(300, '\\') + "|" + std::string(300, '.'));
}

void FuzzOne(const uint8_t* data, size_t size) {
    if (size > 4096) return;  // paths past a few thousand characters say nothing new
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t bar = input.find('|');
    const std::string first = input.substr(0, bar);
    const std::string second = bar == std::string::npos ? std::string() : input.substr(bar + 1);

    for (const std::string* s : {&input, &first, &second}) {
        CheckDelimiters(*s);
        CheckExtract(*s);
        CheckRefusals(*s);
    }
    CheckChangeExt(first, second);
    CheckJoin(first, second);
    CheckJoin(second, first);

    FUZZ_CHECK(LastDelimiter(second, first) == ReferenceLastDelimiter(second, first));
    FUZZ_CHECK(LastDelimiter(Widen(second), Widen(first)) == ReferenceLastDelimiter(second, first));

    for (int start : {-1, 0, static_cast<int>(first.size()) / 2, static_cast<int>(first.size()) - 1,
                      static_cast<int>(first.size()), static_cast<int>(first.size()) + 1}) {
        int expected = -1;
        if (start >= 0 && static_cast<size_t>(start) < first.size()) {
            size_t at = first.find('/', static_cast<size_t>(start));
            if (at == std::string::npos) at = first.find('\\', static_cast<size_t>(start));
            expected = at == std::string::npos ? -1 : static_cast<int>(at);
        }
        FUZZ_CHECK(FindPathSeparator(first, start) == expected);
    }

    if (size >= 2) {
        auto upper = [](wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - 32) : c; };
        const wchar_t a = data[0], b = data[1];
        FUZZ_CHECK(SameDriveLetter(a, b) == (upper(a) == upper(b)));
        FUZZ_CHECK(SameDriveLetter(a, b) == SameDriveLetter(b, a));
        FUZZ_CHECK(SameDriveLetter(a, a));
    }
}
