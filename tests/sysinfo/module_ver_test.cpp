/*
 * Checks that version numbers and texts are read from a module's version resource and handed back
 * through caller-supplied buffers. Tests give Init a path, usually a fixture DLL beside the test
 * program, then collect the results with helpers that turn out-parameters into values comparable
 * as a whole. Init's return value has to be checked first, because an object that has read nothing
 * still answers its getters, with zeros and empty strings. The fixtures differ in which strings
 * they carry, which separates a missing text from a failed read.
 */
#include "tolvar/sysinfo/module_ver.h"

#include <gtest/gtest.h>

#include <array>
#include <cwchar>
#include <string>

#include "support/temp_dir.h"

namespace {

using tolvar_test::ExeDir;
using VxTolvar::ModuleVer;

std::wstring Fixture(const wchar_t* name) { return ExeDir() + L"\\" + name; }

// Ten letters repeated 26 times give the 260 characters expected of the cut company name. A count
// of zero or less gives an empty string.
std::wstring Repeat(const std::wstring& piece, int times) {
    std::wstring text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

struct Texts {
    std::wstring company, description, product;
};

// Ignores the getters' results, so a cut text would show only in the comparison. The buffers start
// uninitialised, and building the strings relies on each getter writing a terminator even when its
// text is missing.
Texts ReadTexts(const ModuleVer& version) {
    wchar_t company[ModuleVer::kTextCapacity];
    wchar_t description[ModuleVer::kTextCapacity];
    wchar_t product[ModuleVer::kTextCapacity];
    version.GetCompanyName(company, ModuleVer::kTextCapacity);
    version.GetFileDescription(description, ModuleVer::kTextCapacity);
    version.GetProductName(product, ModuleVer::kTextCapacity);
    return {company, description, product};
}

std::array<unsigned short, 4> FileVersion(const ModuleVer& version) {
    // The nines show up in a comparison if the getter reports success without writing. Zeros would
    // not, since they are the expected answer of an object that has read nothing.
    std::array<unsigned short, 4> v = {9, 9, 9, 9};
    // EXPECT rather than ASSERT, because ASSERT can be used only in functions returning void.
    EXPECT_EQ(version.GetFileVersion(v.data()), 1);
    return v;
}

std::array<unsigned short, 4> ProductVersion(const ModuleVer& version) {
    std::array<unsigned short, 4> v = {9, 9, 9, 9};
    EXPECT_EQ(version.GetProductVersion(v.data()), 1);
    return v;
}

using Quad = std::array<unsigned short, 4>;

TEST(ModuleVer, ReadsEveryFieldOfTheResource) {
    ModuleVer version;
    ASSERT_NE(version.Init(Fixture(L"sysinfo_full.dll").c_str()), 0);
    EXPECT_EQ(FileVersion(version), (Quad{1, 2, 3, 4}));
    EXPECT_EQ(ProductVersion(version), (Quad{5, 6, 7, 8}));
    unsigned long flags = 0, os = 0, type = 0, subtype = 0;
    EXPECT_EQ(version.GetFileFlags(flags), 1);
    EXPECT_EQ(version.GetFileOS(os), 1);
    EXPECT_EQ(version.GetFileType(type), 1);
    EXPECT_EQ(version.GetFileSubtype(subtype), 1);
    EXPECT_EQ(flags, 0x3u);  // as stored, not masked with FILEFLAGSMASK 0x1
    EXPECT_EQ(os, 0x40004u);
    EXPECT_EQ(type, 0x3u);
    EXPECT_EQ(subtype, 0x5u);

    Texts texts = ReadTexts(version);
    // The 300-character company name is kept cut to 260.
    EXPECT_EQ(texts.company, Repeat(L"abcdefghij", 26));
    EXPECT_EQ(texts.description, L"Fixture with every field");
    EXPECT_EQ(texts.product, L"Probe Twelve");
}

TEST(ModuleVer, TextGettersCutToTheBufferAndReportIt) {
    ModuleVer version;
    ASSERT_NE(version.Init(Fixture(L"sysinfo_full.dll").c_str()), 0);

    // With a size of 5 the getter may store four characters and the terminator, "Prob". The array
    // is larger than the size passed, so a write beyond it lands on a '#' instead of outside the
    // array.
    wchar_t small[8];
    std::wmemset(small, L'#', 8);
    EXPECT_EQ(version.GetProductName(small, 5), 0);  // twelve characters into five
    EXPECT_STREQ(small, L"Prob");
    EXPECT_EQ(small[6], L'#');  // nothing written past `size`

    // The size counts the terminator: twelve characters need 13. At 12 the last letter is dropped
    // and the result turns to 0.
    wchar_t exact[13];
    EXPECT_EQ(version.GetProductName(exact, 13), 1);
    EXPECT_STREQ(exact, L"Probe Twelve");
    EXPECT_EQ(version.GetProductName(exact, 12), 0);
    EXPECT_STREQ(exact, L"Probe Twelv");

    // The whole buffer of `size` characters is cleared, not only its first `size` bytes: no
    // stale characters follow the terminator.
    wchar_t wide[40];
    std::wmemset(wide, L'#', 40);
    EXPECT_EQ(version.GetProductName(wide, 32), 1);
    EXPECT_STREQ(wide, L"Probe Twelve");
    // Clearing 32 bytes would reach only 16 two-byte characters and leave '#' in places 16 to 31,
    // so the loop runs up to the full size.
    for (int i = 12; i < 32; ++i) EXPECT_EQ(wide[i], L'\0') << i;
    EXPECT_EQ(wide[32], L'#');  // nothing past `size`

    // A null buffer or a size below 1 is refused and the buffer left alone.
    wchar_t untouched[4] = {L'x', L'y', L'z', L'\0'};
    EXPECT_EQ(version.GetCompanyName(nullptr, 10), 0);
    EXPECT_EQ(version.GetCompanyName(untouched, 0), 0);
    EXPECT_EQ(version.GetFileDescription(untouched, -3), 0);
    EXPECT_STREQ(untouched, L"xyz");
    EXPECT_EQ(version.GetFileVersion(nullptr), 0);
    EXPECT_EQ(version.GetProductVersion(nullptr), 0);
}

// A resource whose strings are not found still counts as read: Init returns 1 and both version
// quads are filled, while the missing texts come back empty.
TEST(ModuleVer, MissingTextsAreEmpty) {
    struct Case {
        const wchar_t* file;
        Quad fileVersion;
        Quad productVersion;
        Texts texts;
    } cases[] = {
        {L"sysinfo_partial.dll", {9, 8, 7, 6}, {9, 8, 7, 6}, {L"", L"", L"Partial Product"}},
        // The first translation decides which string table is read.
        {L"sysinfo_othertrans.dll", {3, 1, 4, 1}, {5, 9, 2, 6}, {L"", L"", L""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(tolvar_test::Narrow(c.file));
        // A new object for each file, so that no text of the previous case can stand in for a
        // missing one.
        ModuleVer version;
        EXPECT_EQ(version.Init(Fixture(c.file).c_str()), 1);
        EXPECT_EQ(FileVersion(version), c.fileVersion);
        EXPECT_EQ(ProductVersion(version), c.productVersion);
        Texts texts = ReadTexts(version);
        EXPECT_EQ(texts.company, c.texts.company);
        EXPECT_EQ(texts.description, c.texts.description);
        EXPECT_EQ(texts.product, c.texts.product);
    }
}

// Covers a file without a version resource, a null path and a file that does not exist. The
// version getters still return 1 afterwards, so their result does not tell whether Init succeeded.
TEST(ModuleVer, FailedInitLeavesTheValues) {
    ModuleVer fresh;
    EXPECT_EQ(fresh.Init(Fixture(L"sysinfo_noversion.dll").c_str()), 0);
    EXPECT_EQ(fresh.Init(nullptr), 0);
    EXPECT_EQ(fresh.Init(Fixture(L"no_such_file.dll").c_str()), 0);
    EXPECT_EQ(FileVersion(fresh), (Quad{0, 0, 0, 0}));
    EXPECT_EQ(ProductVersion(fresh), (Quad{0, 0, 0, 0}));
    // Starting at 7 proves that the getters store a zero rather than leave the variable alone.
    unsigned long flags = 7, type = 7;
    fresh.GetFileFlags(flags);
    fresh.GetFileType(type);
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(type, 0u);
    Texts empty = ReadTexts(fresh);
    EXPECT_EQ(empty.company + empty.description + empty.product, L"");

    // An object that read a resource keeps it when a later read fails.
    ModuleVer used;
    ASSERT_EQ(used.Init(Fixture(L"sysinfo_partial.dll").c_str()), 1);
    EXPECT_EQ(used.Init(Fixture(L"sysinfo_noversion.dll").c_str()), 0);
    EXPECT_EQ(FileVersion(used), (Quad{9, 8, 7, 6}));
    EXPECT_EQ(ReadTexts(used).product, L"Partial Product");

    // A second successful read replaces everything, missing texts included.
    ModuleVer reused;
    ASSERT_EQ(reused.Init(Fixture(L"sysinfo_full.dll").c_str()), 1);
    // The order matters: the first file has a company name and the second has none, so an empty
    // company shows that the old text was cleared.
    ASSERT_EQ(reused.Init(Fixture(L"sysinfo_partial.dll").c_str()), 1);
    Texts texts = ReadTexts(reused);
    EXPECT_EQ(texts.company, L"");
    EXPECT_EQ(texts.product, L"Partial Product");
}

TEST(ModuleVer, CopiesCarryEverything) {
    ModuleVer original;
    ASSERT_EQ(original.Init(Fixture(L"sysinfo_full.dll").c_str()), 1);
    ModuleVer copy(original);
    ModuleVer assigned;
    // Assigned in a separate statement, because an initialiser with = would call the copy
    // constructor a second time.
    assigned = original;
    for (const ModuleVer* v : {&copy, &assigned}) {
        EXPECT_EQ(FileVersion(*v), (Quad{1, 2, 3, 4}));
        EXPECT_EQ(ReadTexts(*v).product, L"Probe Twelve");
        EXPECT_EQ(ReadTexts(*v).company.size(), 260u);
    }
}

TEST(ModuleVer, ReadsASystemDll) {
    ModuleVer version;
    // A bare name leaves finding the file to the system. The checks stay loose because the exact
    // numbers depend on the Windows that runs the test.
    ASSERT_EQ(version.Init(L"kernel32.dll"), 1);
    Quad product = ProductVersion(version);
    EXPECT_GE(product[0], 6);
    EXPECT_FALSE(ReadTexts(version).company.empty());
}

}  // namespace
