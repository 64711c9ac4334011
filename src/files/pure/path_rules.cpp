#include "files/pure/path_rules.h"

namespace VxTolvar {
namespace portable {

namespace {

template <typename String>
int LastOf(const String& delimiters, const String& s) {
    // The index is tested before it is lowered, so the unsigned count ends cleanly at 0 and an
    // empty text is never read.
    for (size_t i = s.size(); i-- > 0;) {
        if (delimiters.find(s[i]) != String::npos) return static_cast<int>(i);
    }
    return -1;
}

template <typename String>
bool IsDelimiterAt(const String& s, int index) {
    // The sign is tested before the cast, since a negative index would turn into a huge unsigned
    // one.
    return index >= 0 && static_cast<size_t>(index) < s.size() && s[static_cast<size_t>(index)] == '\\';
}

template <typename String>
String WithTrailing(const String& s) {
    if (!s.empty() && s.back() == '\\') return s;
    String result = s;
    result += typename String::value_type('\\');
    return result;
}

template <typename String>
String WithoutTrailing(const String& s) {
    // Only one "\" goes, even when several end the text. A root loses its meaning too: "C:\"
    // becomes "C:", which Windows reads as the current folder of that drive.
    if (!s.empty() && s.back() == '\\') return s.substr(0, s.size() - 1);
    return s;
}

template <typename String>
String DriveAndFolderDelimiters() {
    return String{typename String::value_type(':'), typename String::value_type('\\')};
}

template <typename String>
String FilePathOf(const String& path) {
    int at = LastOf(DriveAndFolderDelimiters<String>(), path);
    // The delimiter itself is kept, so "C:\a\b.txt" gives "C:\a\" and "C:b.txt" gives "C:". Joined
    // with FileNameOf of the same path, the result is the whole path again.
    return at < 0 ? String() : path.substr(0, static_cast<size_t>(at) + 1);
}

template <typename String>
String FileNameOf(const String& path) {
    int at = LastOf(DriveAndFolderDelimiters<String>(), path);
    // With no delimiter, -1 + 1 starts the copy at 0 and returns the whole path.
    return path.substr(static_cast<size_t>(at + 1));
}

template <typename String>
String WithExtension(const String& name, const String& ext) {
    using Char = typename String::value_type;
    // Searching for all three characters at once shows whether the last "." belongs to the name or
    // to a folder. With ".txt", "a.tar.gz" becomes "a.tar.txt", while "a.b\c" finds the "\" last
    // and becomes "a.b\c.txt".
    int at = LastOf(String{Char('.'), Char('\\'), Char(':')}, name);
    if (at >= 0 && name[static_cast<size_t>(at)] == '.') return name.substr(0, static_cast<size_t>(at)) + ext;
    return name + ext;
}

template <typename String>
bool HasNul(const String& text) {
    return text.find(typename String::value_type()) != String::npos;
}

template <typename String>
bool HasWildcard(const String& text) {
    for (auto c : text) {
        if (c == '*' || c == '?') return true;
    }
    return false;
}

template <typename String>
bool IsBareDrive(const String& path) {
    if (path.size() != 2 || path[1] != ':') return false;
    auto c = path[0];
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

template <typename String>
bool RefusedForDelete(const String& path) {
    return path.empty() || HasNul(path) || IsBareDrive(path) || HasWildcard(path);
}

// "..", and the forms Windows reads as ".." because it drops trailing dots and spaces.
bool IsParentElement(const std::string& element) {
    size_t dots = 0;
    for (char c : element) {
        if (c == '.') {
            ++dots;
        } else if (c != ' ') {
            return false;
        }
    }
    // A single "." means the current folder and passes; ". ." and "..." count as parent elements.
    return dots >= 2;
}

wchar_t AsciiUpper(wchar_t c) { return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

}  // namespace

int LastDelimiter(const std::string& delimiters, const std::string& s) { return LastOf(delimiters, s); }
int LastDelimiter(const std::wstring& delimiters, const std::wstring& s) { return LastOf(delimiters, s); }

bool IsPathDelimiter(const std::string& s, int index) { return IsDelimiterAt(s, index); }
bool IsPathDelimiter(const std::wstring& s, int index) { return IsDelimiterAt(s, index); }

std::string IncludeTrailingPathDelimiter(const std::string& s) { return WithTrailing(s); }
std::wstring IncludeTrailingPathDelimiter(const std::wstring& s) { return WithTrailing(s); }
std::string ExcludeTrailingPathDelimiter(const std::string& s) { return WithoutTrailing(s); }
std::wstring ExcludeTrailingPathDelimiter(const std::wstring& s) { return WithoutTrailing(s); }

std::string ExtractFilePath(const std::string& path) { return FilePathOf(path); }
std::wstring ExtractFilePath(const std::wstring& path) { return FilePathOf(path); }
std::string ExtractFileName(const std::string& path) { return FileNameOf(path); }
std::wstring ExtractFileName(const std::wstring& path) { return FileNameOf(path); }

std::string ChangeFileExt(const std::string& name, const std::string& ext) { return WithExtension(name, ext); }
std::wstring ChangeFileExt(const std::wstring& name, const std::wstring& ext) { return WithExtension(name, ext); }

int FindPathSeparator(const std::string& path, int start) {
    if (start < 0 || static_cast<size_t>(start) >= path.size()) return -1;
    size_t at = path.find('/', static_cast<size_t>(start));
    // Reached only when no "/" follows `start`, so "a\b/c" searched from 0 gives 3, not 1.
    if (at == std::string::npos) at = path.find('\\', static_cast<size_t>(start));
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

std::string FileNameFromPath(const std::string& path) {
    // Here "\" wins wherever it stands: "a\b/c" gives "b/c". Unlike ExtractFileName, a path
    // without separators gives "".
    size_t at = path.rfind('\\');
    if (at == std::string::npos) at = path.rfind('/');
    return at == std::string::npos ? std::string() : path.substr(at + 1);
}

bool HasEmbeddedNul(const std::string& text) { return HasNul(text); }
bool HasEmbeddedNul(const std::wstring& text) { return HasNul(text); }

bool IsRefusedCreateTreePath(const std::string& path) {
    // The empty test guards path[0], and an empty path is not refused here.
    return !path.empty() && (path[0] == '\\' || path[0] == '/' || HasWildcard(path));
}

bool IsRefusedDeleteTreePath(const std::string& path) { return RefusedForDelete(path); }
bool IsRefusedDeleteTreePath(const std::wstring& path) { return RefusedForDelete(path); }

bool IsContainedRelativePath(const std::string& path) {
    if (path.empty() || HasNul(path) || path[0] == '\\' || path[0] == '/') return false;
    if (path.find(':') != std::string::npos) return false;
    size_t begin = 0;
    for (;;) {
        size_t end = path.find_first_of("\\/", begin);
        std::string element = path.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        // Each element is checked alone, so "a\..\b" is refused even though it would end inside
        // the folder, while "a..b" passes. A trailing separator leaves an empty last element,
        // which is accepted.
        if (IsParentElement(element)) return false;
        if (end == std::string::npos) return true;
        begin = end + 1;
    }
}

bool SplitRelativeElements(const std::wstring& path, std::vector<std::wstring>& elements) {
    if (path.empty() || path.back() == L'\\' || path.back() == L'/') return false;
    std::vector<std::wstring> parts;
    size_t begin = 0;
    for (;;) {
        const size_t end = path.find_first_of(L"\\/", begin);
        const bool last = end == std::wstring::npos;
        std::wstring element = path.substr(begin, last ? std::wstring::npos : end - begin);
        if (element == L"..") return false;
        if (!element.empty() && element != L".") {
            if (last) {
                while (!element.empty() && (element.back() == L'.' || element.back() == L' ')) element.pop_back();
            } else if (element.back() == L'.') {
                element.pop_back();
            }
            if (element.empty()) return false;
            parts.push_back(std::move(element));
        }
        if (last) break;
        begin = end + 1;
    }
    if (parts.empty()) return false;
    elements = std::move(parts);
    return true;
}

bool SameDriveLetter(wchar_t a, wchar_t b) { return AsciiUpper(a) == AsciiUpper(b); }

}  // namespace portable
}  // namespace VxTolvar
