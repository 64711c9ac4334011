#include "archive/pure/extract_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace VxTolvar {
namespace portable {
namespace {

const std::string kTarget = "C:\\out\\";

TEST(ExtractPath, AcceptedNamesAndWhereTheyGo) {
    struct Case {
        std::string name;
        EntryKind kind;
        std::string path;
    };
    const Case cases[] = {
        {"a.txt", EntryKind::kFile, "C:\\out\\a.txt"},
        {"sub/a.txt", EntryKind::kFile, "C:\\out\\sub\\a.txt"},
        {"sub\\deeper\\a.txt", EntryKind::kFile, "C:\\out\\sub\\deeper\\a.txt"},
        {"sub/", EntryKind::kFolder, "C:\\out\\sub"},
        {"sub\\", EntryKind::kFolder, "C:\\out\\sub"},
        {"./a//b/./c.txt", EntryKind::kFile, "C:\\out\\a\\b\\c.txt"},
        {"a/../b.txt", EntryKind::kFile, "C:\\out\\b.txt"},  // stays inside: allowed
        {"./", EntryKind::kFolder, "C:\\out\\"},             // the target itself
        {".hidden", EntryKind::kFile, "C:\\out\\.hidden"},
        {"CONSOLE.txt", EntryKind::kFile, "C:\\out\\CONSOLE.txt"},
        {"COM10", EntryKind::kFile, "C:\\out\\COM10"},
        {"a b.txt", EntryKind::kFile, "C:\\out\\a b.txt"},
        {"\xC3\xA9t\xC3\xA9.txt", EntryKind::kFile, "C:\\out\\\xC3\xA9t\xC3\xA9.txt"},
        {"...a", EntryKind::kFile, "C:\\out\\...a"},
    };
    for (const Case& c : cases) {
        EntryDecision d = DecideEntryPath(kTarget, c.name);
        EXPECT_EQ(d.kind, c.kind) << c.name << ": " << d.reason;
        EXPECT_EQ(d.path, c.path) << c.name;
    }
    EntryDecision d = DecideEntryPath(kTarget, "x/y/z.bin");
    EXPECT_EQ(d.parts, (std::vector<std::string>{"x", "y", "z.bin"}));
}

// Every name an attacker would try: none may be written, and none may be written elsewhere.
TEST(ExtractPath, HostileNamesAreRefused) {
    const std::string cases[] = {
        "",                        // empty
        std::string("a\0b", 3),    // NUL: the C string would name another file
        "../evil.txt",             // parent of the target
        "..\\evil.txt",
        "a/../../evil.txt",        // canonicalises outside
        "a\\..\\..\\evil.txt",
        "sub/../..",
        "/etc/passwd",             // absolute
        "\\windows\\evil.dll",
        "\\\\server\\share\\x",    // UNC
        "\\\\?\\C:\\x",            // device path
        "//?/C:/x",
        "C:x",                     // drive-relative
        "C:\\x",
        "c:/x",
        "a.txt:stream",            // alternate data stream
        "a.txt::$DATA",
        "dir/a:b",
        "trailing.",               // Windows strips the dot
        "trailing ",
        "dir./a.txt",
        "dir /a.txt",
        "...",
        "CON",                     // devices, with and without extension, any case
        "con.txt",
        "sub/NUL",
        "Aux.tar.gz",
        "PRN ",
        "COM1",
        "lpt9.log",
        "COM\xC2\xB9",             // superscript one
        "LPT\xC2\xB3.txt",
        "CONIN$",
        "conout$.txt",
        "a?b",                     // wildcards and other characters Windows refuses
        "a*b",
        "a<b",
        "a>b",
        "a|b",
        "a\"b",
        "a\tb",
        "a\x01" "b",
        "\xC3",                    // not UTF-8
        "\xC0\xAF",                // overlong "/"
        "\xED\xA0\x80",            // a surrogate
        ".",                       // a file entry that is the target itself
        "./.",
        "a/..",
    };
    for (const std::string& name : cases) {
        EntryDecision d = DecideEntryPath(kTarget, name);
        EXPECT_EQ(d.kind, EntryKind::kRefused) << "\"" << name << "\" went to " << d.path;
        EXPECT_FALSE(d.reason.empty()) << name;
        EXPECT_TRUE(d.path.empty()) << name;
    }
}

TEST(ExtractPath, TargetSeparatorAndLength) {
    EXPECT_EQ(WithTrailingSeparator("C:\\out"), "C:\\out\\");
    EXPECT_EQ(WithTrailingSeparator("C:\\out\\"), "C:\\out\\");
    EXPECT_EQ(WithTrailingSeparator("C:/out/"), "C:/out/");
    EXPECT_EQ(WithTrailingSeparator(""), "");
    // Without the separator the file would land beside the folder, in "C:\outa.txt".
    EXPECT_EQ(DecideEntryPath("C:\\out", "a.txt").path, "C:\\out\\a.txt");
    EXPECT_EQ(DecideEntryPath("", "a.txt").kind, EntryKind::kRefused);

    // 259 UTF-16 units is the longest path; a character outside the BMP counts twice.
    const std::string target = "C:\\t\\";  // 5
    EXPECT_EQ(DecideEntryPath(target, std::string(254, 'a')).kind, EntryKind::kFile);
    EXPECT_EQ(DecideEntryPath(target, std::string(255, 'a')).kind, EntryKind::kRefused);
    const std::string clef = "\xF0\x9D\x84\x9E";  // U+1D11E
    EXPECT_EQ(DecideEntryPath(target, std::string(252, 'a') + clef).kind, EntryKind::kFile);
    EXPECT_EQ(DecideEntryPath(target, std::string(253, 'a') + clef).kind, EntryKind::kRefused);
    // Three-byte characters count once.
    std::string euros;
    for (int i = 0; i < 254; ++i) euros += "\xE2\x82\xAC";
    EXPECT_EQ(DecideEntryPath(target, euros).kind, EntryKind::kFile);
}

TEST(ExtractedEntries, AFileAndAFolderOfOneNameContradictEachOther) {
    struct Step {
        const char* name;
        bool fits;
    };
    const std::vector<std::vector<Step>> runs = {
        {{"a/", true}, {"A", false}},                 // folder, then a file of that name
        {{"a", true}, {"a/", false}},                 // file, then a folder of that name
        {{"a/b.txt", true}, {"a", false}},            // the folder is implied by a deeper file
        {{"a", true}, {"a/b.txt", false}},            // a file below an earlier file
        {{"a", true}, {"A/b/", false}},
        {{"a.txt", true}, {"a.txt", true}},           // a duplicate file replaces the first
        {{"a/", true}, {"a/", true}, {"a/x", true}},  // a folder listed twice
        {{"x/y/", true}, {"x/y/z", true}, {"x", false}},
    };
    for (const auto& run : runs) {
        ExtractedEntries entries;
        std::string trail;
        for (const Step& step : run) {
            trail += std::string(step.name) + " ";
            std::string conflict = entries.Record(DecideEntryPath(kTarget, step.name));
            EXPECT_EQ(conflict.empty(), step.fits) << trail << conflict;
        }
    }
    ExtractedEntries entries;
    EXPECT_FALSE(entries.Record(DecideEntryPath(kTarget, "../x")).empty());
}

}  // namespace
}  // namespace portable
}  // namespace VxTolvar
