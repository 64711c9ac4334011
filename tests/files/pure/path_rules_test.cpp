#include "files/pure/path_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace VxTolvar {
namespace portable {
namespace {

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }
std::string Narrowed(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// The delimiter stays with the folder, so folder and name joined give the path again. In "a:b\c:d"
// the later colon wins over the backslash.
TEST(PathRules, FilePathAndNameSplitAtTheLastBackslashOrColon) {
    struct Case {
        std::string path, folder, name;
    } cases[] = {
        {"C:\\a\\b.txt", "C:\\a\\", "b.txt"},
        {"C:file.txt", "C:", "file.txt"},
        {"a/b.txt", "", "a/b.txt"},  // "/" is an ordinary character
        {"C:\\a\\", "C:\\a\\", ""},
        {"\\\\server\\share\\x", "\\\\server\\share\\", "x"},
        {"name", "", "name"},
        {"", "", ""},
        {"a:b\\c:d", "a:b\\c:", "d"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExtractFilePath(c.path), c.folder) << c.path;
        EXPECT_EQ(ExtractFileName(c.path), c.name) << c.path;
        EXPECT_EQ(ExtractFilePath(Wide(c.path)), Wide(c.folder)) << c.path;
        EXPECT_EQ(ExtractFileName(Wide(c.path)), Wide(c.name)) << c.path;
    }
}

TEST(PathRules, TrailingDelimiters) {
    // An empty path turns into "\", the root of the current drive, so callers that delete must
    // refuse "" first.
    EXPECT_EQ(IncludeTrailingPathDelimiter(std::string()), "\\");
    EXPECT_EQ(IncludeTrailingPathDelimiter(std::string("C:\\a")), "C:\\a\\");
    EXPECT_EQ(IncludeTrailingPathDelimiter(std::string("C:\\a\\")), "C:\\a\\");
    // "/" does not count as a delimiter here, so a backslash is still added.
    EXPECT_EQ(IncludeTrailingPathDelimiter(std::string("a/")), "a/\\");
    EXPECT_EQ(ExcludeTrailingPathDelimiter(std::string("C:\\")), "C:");
    EXPECT_EQ(ExcludeTrailingPathDelimiter(std::string("a\\\\")), "a\\");  // one only
    EXPECT_EQ(ExcludeTrailingPathDelimiter(std::string()), "");
    EXPECT_EQ(IncludeTrailingPathDelimiter(std::wstring(L"x")), L"x\\");
    EXPECT_EQ(ExcludeTrailingPathDelimiter(std::wstring(L"x\\")), L"x");
}

// Positions count from 0: in "a\b:c\d" the backslashes are at 1 and 5 and the colon at 3. The
// first argument is a set of characters, and the last match of any of them wins; -1 means none.
TEST(PathRules, DelimiterPositions) {
    const std::string s = "a\\b:c\\d";
    EXPECT_EQ(LastDelimiter(std::string("\\"), s), 5);
    EXPECT_EQ(LastDelimiter(std::string(":"), s), 3);
    EXPECT_EQ(LastDelimiter(std::string("xyz"), s), -1);
    EXPECT_EQ(LastDelimiter(std::string(), s), -1);
    EXPECT_EQ(LastDelimiter(std::wstring(L"\\:"), Wide(s)), 5);
    EXPECT_TRUE(IsPathDelimiter(s, 1));
    EXPECT_FALSE(IsPathDelimiter(s, 0));
    // An index outside the text gives false and must not be read.
    EXPECT_FALSE(IsPathDelimiter(s, -1));
    EXPECT_FALSE(IsPathDelimiter(s, static_cast<int>(s.size())));
    EXPECT_FALSE(IsPathDelimiter(std::string(), 0));
    EXPECT_TRUE(IsPathDelimiter(std::wstring(L"\\"), 0));
}

// The extension starts at the last dot, provided it lies after the last backslash or colon. In
// "a.b\c" the dot belongs to the folder, so ".log" is appended. The new extension is used as
// given: no dot is put before "log".
TEST(PathRules, ChangeFileExtReplacesOnlyAnExtensionOfTheLastElement) {
    struct Case {
        std::string name, ext, result;
    } cases[] = {
        {"a\\b.txt", ".log", "a\\b.log"},
        {"a.b\\c", ".log", "a.b\\c.log"},
        {"C:a.b", "", "C:a"},
        {"x.tar.gz", ".zip", "x.tar.zip"},
        {"noext", "log", "noextlog"},
        {"d:.x", ".y", "d:.y"},
        {"e:", ".y", "e:.y"},
        {"", ".y", ".y"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChangeFileExt(c.name, c.ext), c.result) << c.name;
        EXPECT_EQ(ChangeFileExt(Wide(c.name), Wide(c.ext)), Wide(c.result)) << c.name;
    }
}

TEST(PathRules, FindPathSeparatorPrefersASlashAnywhereAfterStart) {
    EXPECT_EQ(FindPathSeparator("a\\b/c", 0), 3);  // the "/" later wins over the earlier "\"
    EXPECT_EQ(FindPathSeparator("a\\bc", 0), 1);
    EXPECT_EQ(FindPathSeparator("a\\b\\c", 2), 3);
    EXPECT_EQ(FindPathSeparator("abc", 0), -1);
    // A start at or past the end, or below 0, finds nothing.
    EXPECT_EQ(FindPathSeparator("a/b", 3), -1);
    EXPECT_EQ(FindPathSeparator("a/b", 99), -1);
    EXPECT_EQ(FindPathSeparator("a/b", -1), -1);
    EXPECT_EQ(FindPathSeparator("", 0), -1);
}

TEST(PathRules, FileNameFromPath) {
    EXPECT_EQ(FileNameFromPath("C:\\a\\b.txt"), "b.txt");
    EXPECT_EQ(FileNameFromPath("a/b/c.txt"), "c.txt");
    // The reverse of FindPathSeparator: "/" is looked at only when there is no backslash.
    EXPECT_EQ(FileNameFromPath("a/b\\c/d"), "c/d");  // a backslash decides first
    // Without a separator the result is empty, where ExtractFileName gives the whole name.
    EXPECT_EQ(FileNameFromPath("bare.txt"), "");
    EXPECT_EQ(FileNameFromPath("C:\\dir\\"), "");
    EXPECT_EQ(FileNameFromPath(""), "");
}

TEST(PathRules, TreeWalksRefuseMisreadPaths) {
    // Creating: a leading separator would lose its meaning once the path is cut into parts.
    for (const char* path : {"\\\\server\\share\\x", "\\x\\y", "/x/y", "\\\\?\\C:\\x", "C:\\a*", "C:\\a?b"}) {
        EXPECT_TRUE(IsRefusedCreateTreePath(path)) << path;
    }
    for (const char* path : {"C:\\x\\y", "x\\y", "C:x", "C:\\"}) EXPECT_FALSE(IsRefusedCreateTreePath(path)) << path;
    // Deleting: "" and "X:" would become a drive root once "\" is added; wildcards widen.
    for (const char* path : {"", "C:", "z:", "C:\\t*", "C:\\t?mp", "*"}) {
        EXPECT_TRUE(IsRefusedDeleteTreePath(std::string(path))) << path;
        EXPECT_TRUE(IsRefusedDeleteTreePath(Wide(path))) << path;
    }
    // Windows calls end a path at the NUL, so the delete would work on "C:\tmp" and not on the
    // text given.
    EXPECT_TRUE(IsRefusedDeleteTreePath(std::wstring(L"C:\\tmp\0x", 8)));
    // Network paths and a written-out root such as "C:\" pass: this guard judges the spelling, not
    // how much would be deleted. "1:" passes since 1 is no drive letter.
    for (const char* path : {"C:\\x", "C:\\", "\\\\server\\share\\x", "x", "1:"}) {
        EXPECT_FALSE(IsRefusedDeleteTreePath(std::string(path))) << path;
    }
}

TEST(PathRules, ContainedRelativePaths) {
    // Dots within a name, as in "..a", and a single "." as an element do not lead upwards.
    for (const char* path : {"a.txt", "a\\b\\c.txt", "a/b.txt", "..a\\b..", "a\\.\\b"}) {
        EXPECT_TRUE(IsContainedRelativePath(path)) << path;
    }
    // Windows drops blanks and dots at the end of a name, so ".. " and "..." are refused like
    // "..". A colon is refused anywhere, as it can name a drive or a stream.
    for (const char* path : {"", "..\\x", "a\\..\\..\\x", "a/../x", "..", "a\\.. \\x", "a\\...\\x", "\\x", "/x",
                             "C:\\x", "C:x", "a.txt:stream"}) {
        EXPECT_FALSE(IsContainedRelativePath(path)) << path;
    }
    EXPECT_FALSE(IsContainedRelativePath(std::string("a\0..\\x", 7)));
}

TEST(PathRules, RelativeElementsAsWin32ReadsThem) {
    using Elements = std::vector<std::wstring>;
    struct Case {
        const wchar_t* path;
        Elements elements;
    } cases[] = {
        {L"a.txt", {L"a.txt"}},
        {L"sub\\x.txt", {L"sub", L"x.txt"}},
        {L"a/b\\c", {L"a", L"b", L"c"}},
        {L"a\\\\.\\b", {L"a", L"b"}},       // runs of separators and "." vanish
        {L"dir.\\x.txt. .", {L"dir", L"x.txt"}},  // one final period of an inner element, all of the last
        {L"..a\\b..c", {L"..a", L"b..c"}},
    };
    for (const Case& c : cases) {
        Elements got;
        EXPECT_TRUE(SplitRelativeElements(c.path, got)) << Narrowed(c.path);
        EXPECT_EQ(got, c.elements) << Narrowed(c.path);
    }
    for (const wchar_t* path : {L"", L"\\", L"a\\", L"a/", L"..", L"a\\..\\b", L".", L"a\\...", L". ."}) {
        Elements got{L"kept"};
        EXPECT_FALSE(SplitRelativeElements(path, got)) << Narrowed(path);
        EXPECT_EQ(got, Elements{L"kept"}) << Narrowed(path);
    }
}

TEST(PathRules, EmbeddedNulsAndDriveLetters) {
    EXPECT_FALSE(HasEmbeddedNul(std::string("abc")));
    EXPECT_TRUE(HasEmbeddedNul(std::string("a\0c", 3)));
    EXPECT_TRUE(HasEmbeddedNul(std::wstring(L"a\0", 2)));
    EXPECT_TRUE(SameDriveLetter(L'd', L'D'));
    EXPECT_TRUE(SameDriveLetter(L'C', L'C'));
    EXPECT_FALSE(SameDriveLetter(L'C', L'D'));
    // "[" and "{" differ by 0x20, just as upper and lower case do, so folding by that bit alone
    // would make them equal.
    EXPECT_FALSE(SameDriveLetter(L'[', L'{'));  // only letters fold
}

}  // namespace
}  // namespace portable
}  // namespace VxTolvar
