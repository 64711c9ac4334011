/*
 * Checks the portable file rules on plain values: open modes, system message texts, junction
 * attributes, and the choice of a save drive. No file or drive is touched. What Windows would
 * answer is passed in as attribute bits, tags, a list of drive roots and two callbacks, one
 * telling which drives are fixed and one recording those skipped. The message tests run on narrow
 * and wide text, since both forms of the trim must cut alike.
 */
#include "files/pure/file_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace VxTolvar {
namespace portable {
namespace {

// The lowest hex digit picks the access (0 read, 1 write, 2 both) and the next one the sharing.
// 0x0042 thus splits into 2, read and write, and 0x40, sharing for both. 0xFFFF is the one value
// that means create, so it has to be recognised before the digits are judged: its own digits would
// be refused, as 0xFFFE shows.
TEST(OpenModes, TheTableOfAccessAndSharing) {
    struct Case {
        unsigned mode;
        bool valid, create;
        std::uint32_t access, share;
    } cases[] = {
        {0x0000, true, false, kGenericRead, 0},
        {0x0001, true, false, kGenericWrite, 0},
        {0x0002, true, false, kGenericRead | kGenericWrite, 0},
        {0x0003, false, false, 0, 0},
        {0x0010, true, false, kGenericRead, 0},
        {0x0020, true, false, kGenericRead, kShareRead},
        {0x0031, true, false, kGenericWrite, kShareWrite},
        {0x0042, true, false, kGenericRead | kGenericWrite, kShareRead | kShareWrite},
        {0x0050, false, false, 0, 0},
        {0x00F0, false, false, 0, 0},
        {0x0043, false, false, 0, 0},
        {0xFFFF, true, true, kGenericRead | kGenericWrite, 0},
        {0x1FFFF, true, true, kGenericRead | kGenericWrite, 0},  // only the low 16 bits decide
        {0xFFFE, false, false, 0, 0},                           // sharing 0xF0
        {0x0F00 | 0x22, true, false, kGenericRead | kGenericWrite, kShareRead},  // other bits ignored
    };
    for (const Case& c : cases) {
        OpenMode m = DecodeOpenMode(c.mode);
        EXPECT_EQ(m.valid, c.valid) << std::hex << c.mode;
        // For a refused mode only the flag counts; the zeros in those rows are not compared.
        if (!c.valid) continue;
        EXPECT_EQ(m.create, c.create) << std::hex << c.mode;
        EXPECT_EQ(m.access, c.access) << std::hex << c.mode;
        EXPECT_EQ(m.share, c.share) << std::hex << c.mode;
    }
}

TEST(SystemMessages, TrailingBlanksAndFullStopsAreCut) {
    EXPECT_EQ(TrimSystemMessage(std::string("The system cannot find the file specified.\r\n"), 256),
              "The system cannot find the file specified");
    // Blanks, control characters and full stops are cut in any mixture, not just one line break
    // after one stop.
    EXPECT_EQ(TrimSystemMessage(std::wstring(L"Done. \t..\r\n"), 256), L"Done");
    // Nothing but cuttable characters: the trim has to stop at the start of the text.
    EXPECT_EQ(TrimSystemMessage(std::string(". \r\n"), 256), "");
    EXPECT_EQ(TrimSystemMessage(std::string(), 256), "");
    // A text that fills the buffer stays as it is.
    std::string full(255, 'x');
    // 255 characters and the ending NUL make up the 256 of the buffer, so even the last full stop
    // must stay.
    full.back() = '.';
    EXPECT_EQ(TrimSystemMessage(full, 256), full);
}

// Bytes from 0x80 up are negative where char is signed. A plain "not above 32" test would then cut
// A9, 81 or FF and leave half a character behind.
TEST(SystemMessages, TheNarrowTrimNeverCutsBytesOfAMultiByteCharacter) {
    // UTF-8 "é" (C3 A9) and a DBCS character whose trail byte is 0x81, then a line break.
    EXPECT_EQ(TrimSystemMessage(std::string("caf\xC3\xA9\r\n"), 256), "caf\xC3\xA9");
    EXPECT_EQ(TrimSystemMessage(std::string("x\x83\x81.\r\n"), 256), "x\x83\x81");
    EXPECT_EQ(TrimSystemMessage(std::string("\xA0\xFF"), 256), "\xA0\xFF");
    // Wide text keeps characters above 32 as well (U+00A0 is not cut).
    EXPECT_EQ(TrimSystemMessage(std::wstring(L"a\u00a0\r\n"), 256), L"a\u00a0");
}

// The verdict is 1 only if the folder and reparse bits are both set, the tag could be read and it
// is not the symbolic link tag.
TEST(Junctions, VerdictFromAttributesAndTag) {
    const std::uint32_t folderLink = kAttributeDirectory | kAttributeReparsePoint;
    EXPECT_EQ(JunctionVerdict(folderLink, true, 0xA0000003u), 1);            // mount point (junction)
    EXPECT_EQ(JunctionVerdict(folderLink | 0x20, true, 0x80000017u), 1);     // another folder reparse point
    EXPECT_EQ(JunctionVerdict(folderLink, true, kReparseTagSymlink), 0);     // folder symbolic link
    EXPECT_EQ(JunctionVerdict(folderLink, false, 0), 0);                     // tag unreadable (Wine)
    EXPECT_EQ(JunctionVerdict(kAttributeDirectory, true, 0xA0000003u), 0);   // plain folder
    EXPECT_EQ(JunctionVerdict(kAttributeReparsePoint, true, 0xA0000003u), 0);  // a file
    // The Windows value for invalid attributes has every bit set, so testing bits alone would take
    // a missing path for a folder link.
    EXPECT_EQ(JunctionVerdict(kInvalidAttributes, true, 0xA0000003u), 0);    // missing
    // IsLinkEntry goes by the reparse bit alone, so it also accepts links to files and needs no
    // tag.
    EXPECT_TRUE(IsLinkEntry(folderLink));
    EXPECT_TRUE(IsLinkEntry(kAttributeReparsePoint | 0x20));
    EXPECT_FALSE(IsLinkEntry(kAttributeDirectory));
}

TEST(SaveDrive, FirstFixedDriveOtherThanTheSystemDrive) {
    const std::vector<std::wstring> roots = {L"A:\\", L"C:\\", L"D:\\", L"E:\\", L"Z:\\"};
    auto fixed = [](std::vector<wchar_t> letters) {
        // The letters are captured by value because the returned function outlives the parameter.
        return [letters](const std::wstring& root) {
            for (wchar_t l : letters) {
                if (root[0] == l) return true;
            }
            return false;
        };
    };
    std::vector<std::wstring> skipped;
    auto onSkip = [&](const std::wstring& root) { skipped.push_back(root); };

    EXPECT_EQ(ChooseSaveDrive(L'C', roots, L"", fixed({L'C', L'D', L'Z'}), onSkip), L'D');
    EXPECT_EQ(ChooseSaveDrive(L'C', {L"C:\\"}, L"", fixed({L'C'}), onSkip), L'C');  // C alone
    EXPECT_EQ(ChooseSaveDrive(L'C', roots, L"", fixed({L'C'}), onSkip), L'C');      // others removable
    // A lower-case system letter must still match "C:\", or C itself would be chosen as the other
    // drive.
    EXPECT_EQ(ChooseSaveDrive(L'c', roots, L"", fixed({L'C', L'Z'}), onSkip), L'Z');  // system letter case
    // Passing over the system drive or a drive that is not fixed is not reported; only the DFS
    // skip is.
    EXPECT_TRUE(skipped.empty());

    // The DFS drive is skipped whatever the case of the stored letter, each skip reported.
    EXPECT_EQ(ChooseSaveDrive(L'C', roots, L"d:", fixed({L'C', L'D', L'Z'}), onSkip), L'Z');
    EXPECT_EQ(skipped, std::vector<std::wstring>{L"D:\\"});
    skipped.clear();
    // D is the only other drive and is skipped, so the choice falls back to the system drive.
    EXPECT_EQ(ChooseSaveDrive(L'C', {L"C:\\", L"D:\\"}, L"Dfs", fixed({L'C', L'D'}), onSkip), L'C');
    EXPECT_EQ(skipped, std::vector<std::wstring>{L"D:\\"});
    // With no roots the system letter comes back as given, even 0.
    EXPECT_EQ(ChooseSaveDrive(0, {}, L"", fixed({}), onSkip), 0);
}

TEST(SaveDrive, DriveStringsSplitAtNuls) {
    // The length is given because a literal would otherwise end at its first NUL. The nine
    // characters are two roots of three, their NULs and the closing NUL.
    EXPECT_EQ(SplitDriveStrings(std::wstring(L"C:\\\0Z:\\\0\0", 9)), (std::vector<std::wstring>{L"C:\\", L"Z:\\"}));
    // The last root counts even without a NUL after it.
    EXPECT_EQ(SplitDriveStrings(std::wstring(L"C:\\\0D:\\", 7)), (std::vector<std::wstring>{L"C:\\", L"D:\\"}));
    EXPECT_TRUE(SplitDriveStrings(std::wstring()).empty());
    EXPECT_TRUE(SplitDriveStrings(std::wstring(1, L'\0')).empty());
}

}  // namespace
}  // namespace portable
}  // namespace VxTolvar
