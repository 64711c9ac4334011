// ZipCompress::UnCompress on archives built byte by byte: hostile names, lying headers,
// passwords, UTF-8 names, missing folders, time stamps and the progress and failure log lines.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "tolvar/archive/zip_helper.h"
#include "zip_fixture.h"

namespace tolvar_test {
namespace {

const wchar_t kRefusedPrefix[] = L"DoExtractCurFile refused entry ";
const wchar_t kCurFileOp[] = L"(`anonymous-namespace'::DoExtractCurFile)";
const wchar_t kExtractingOp[] = L"(`anonymous-namespace'::ExtractingFile)";

RawEntry File(const std::string& name, const std::string& data = "content") {
    RawEntry e;
    e.name = name;
    e.data = data;
    return e;
}

bool HasLineStartingWith(const LogCapture& log, const std::wstring& start) {
    for (const std::wstring& line : log.Lines()) {
        if (line.rfind(start, 0) == 0) return true;
    }
    return false;
}

// A line that starts with `start` and ends with `end` (the name in between is widened byte by
// byte, as the log does with narrow text).
bool HasLineContaining(const LogCapture& log, const std::wstring& start, const std::wstring& end) {
    for (const std::wstring& line : log.Lines()) {
        if (line.rfind(start, 0) == 0 && line.size() >= end.size() &&
            line.compare(line.size() - end.size(), end.size(), end) == 0)
            return true;
    }
    return false;
}

class UnCompress : public ZipTest {
protected:
    bool Extract(const std::vector<RawEntry>& entries, const char* password = nullptr,
                 const std::string& targetA = "") {
        const std::string zip = PutArchive("t" + std::to_string(++count_) + ".zip", BuildZip(entries));
        const std::string where = targetA.empty() ? TargetA() : targetA;
        return ZipCompress::UnCompress(zip.c_str(), where.c_str(), password, nullptr);
    }
    std::string Read(const std::wstring& relative) { return ReadFileBytes(target() + L"\\" + relative); }
    int count_ = 0;
};

// Every name an attacker would choose; each is refused, the entry before it stays, the entry
// after it is never reached, and nothing appears outside the target.
TEST_F(UnCompress, HostileNamesAreRefusedAndNothingLandsOutside) {
    const std::vector<std::string> names = {
        "../escaped.txt",
        "..\\escaped.txt",
        "inner/../../escaped.txt",
        "inner\\..\\..\\..\\..\\escaped.txt",
        "/escaped.txt",
        "\\escaped.txt",
        "C:escaped.txt",
        "C:\\escaped.txt",
        "\\\\?\\C:\\escaped.txt",
        "\\\\localhost\\c$\\escaped.txt",
        "ok.txt:hidden",
        "escaped.txt.",
        "escaped.txt ",
        "CON",
        "nul.txt",
        "sub/COM1.log",
        "LPT1",
        "a*b",
        std::string("escaped.txt\0.jpg", 16),
        "",
        "/",
        std::string(300, 'x'),
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        LogCapture log;
        RemoveTree(target());
        MakeDirs(target());
        EXPECT_FALSE(Extract({File("before.txt", "kept"), File(name, "evil"), File("after.txt")}));
        EXPECT_EQ(Read(L"before.txt"), "kept");
        EXPECT_FALSE(PathExists(target() + L"\\after.txt"));
        EXPECT_EQ(WrittenOutside(), std::vector<std::wstring>{});
        if (name.size() >= 260) {
            EXPECT_TRUE(log.Contains(std::wstring(L"cat path is long than MAX_PATH") + kCurFileOp));
        } else {
            EXPECT_TRUE(HasLineStartingWith(log, kRefusedPrefix)) << name;
        }
    }
    // Only before.txt was ever written.
    EXPECT_EQ(ListTree(target()), std::vector<std::wstring>{L"before.txt"});
}

// A log line would end at the NUL and lose the part that makes the name hostile.
TEST_F(UnCompress, ARefusedNameShowsItsNul) {
    LogCapture log;
    EXPECT_FALSE(Extract({File(std::string("te\0st/../../escaped.txt", 23), "evil")}));
    EXPECT_TRUE(log.Contains(std::wstring(kRefusedPrefix) +
                             L"te\\x00st/../../escaped.txt: the name holds a NUL character" + kCurFileOp))
        << ::testing::PrintToString(log.Lines());
    EXPECT_EQ(ListTree(target()), std::vector<std::wstring>{});
}

// The target and each folder below it are held from their creation to the end of the
// extraction, without delete sharing: while entries are written below them they cannot be
// renamed away (and so not replaced by a link that leads elsewhere).
TEST_F(UnCompress, FoldersAreHeldWhileEntriesAreWritten) {
    struct Mover {
        std::wstring target;
        std::vector<DWORD> results;  // one per rename tried: 0 when it succeeded
        static void OnLine(void* context, LOG_MESSAGE_LEVEL, const wchar_t* line) {
            auto* self = static_cast<Mover*>(context);
            if (!line || std::wstring(line).find(L"\\deep\\f6(") == std::wstring::npos) return;
            for (const wchar_t* folder : {L"", L"\\held", L"\\held\\deep"}) {
                const std::wstring from = self->target + folder;
                self->results.push_back(MoveFileW(from.c_str(), (from + L"-moved").c_str()) ? 0 : GetLastError());
            }
        }
    } mover;
    mover.target = target();
    std::vector<RawEntry> entries = {File("held/")};
    for (int i = 1; i <= 8; ++i) entries.push_back(File("held/deep/f" + std::to_string(i), "data"));
    VxLogger::GetInstance()->SetSink(&Mover::OnLine, &mover);
    const bool extracted = Extract(entries);
    VxLogger::GetInstance()->SetSink(nullptr, nullptr);
    EXPECT_TRUE(extracted);
    ASSERT_EQ(mover.results.size(), 3u);
    for (DWORD result : mover.results) EXPECT_EQ(result, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(Read(L"held\\deep\\f8"), "data");
}

TEST_F(UnCompress, AFileAndAFolderOfOneNameAreRefused) {
    LogCapture log;
    EXPECT_FALSE(Extract({File("dup/"), File("dup", "x")}));
    EXPECT_TRUE(log.Contains(std::wstring(kRefusedPrefix) + L"dup: a folder of the same name comes earlier in the archive" +
                             kCurFileOp));
    RemoveTree(target());
    EXPECT_FALSE(Extract({File("dup", "x"), File("DUP/inner.txt")}));
    EXPECT_EQ(Read(L"dup"), "x");
    EXPECT_EQ(WrittenOutside(), std::vector<std::wstring>{});
}

// Tools that write no folder entries are common; the folders are made, inside the target.
TEST_F(UnCompress, MissingFoldersAndTargetAreCreated) {
    const std::string missing = Ansi(target() + L"\\not\\yet");
    EXPECT_TRUE(Extract({File("a/b/c.txt", "deep"), File("x\\y.txt", "back")}, nullptr, missing));
    EXPECT_EQ(Read(L"not\\yet\\a\\b\\c.txt"), "deep");
    EXPECT_EQ(Read(L"not\\yet\\x\\y.txt"), "back");
}

// Without a trailing "\" the target's name would be a prefix and files would land beside it.
TEST_F(UnCompress, ATargetWithoutTrailingSeparatorGetsOne) {
    ASSERT_EQ(TargetA().back(), 't');
    EXPECT_TRUE(Extract({File("inside.txt", "1")}));
    EXPECT_EQ(Read(L"inside.txt"), "1");
    EXPECT_FALSE(PathExists(target() + L"inside.txt"));
    EXPECT_TRUE(Extract({File("slash.txt", "2")}, nullptr, TargetA() + "\\"));
    EXPECT_EQ(Read(L"slash.txt"), "2");
    EXPECT_TRUE(Extract({File("forward.txt", "3"), File("in/deeper.txt", "4")}, nullptr, TargetA() + "/"));
    EXPECT_EQ(Read(L"forward.txt"), "3");
    EXPECT_EQ(Read(L"in\\deeper.txt"), "4");
}

TEST_F(UnCompress, LogLinesFolderEntriesAndTimes) {
    LogCapture log;
    RawEntry file = File("sub/file.txt", "data");
    file.dosStamp = 0x58A16000;  // 2024-05-01 12:00:00 local time
    EXPECT_TRUE(Extract({File("sub/"), file}));
    EXPECT_TRUE(log.Contains(L"securityValue is empty(ZipCompress::UnCompress)"));
    EXPECT_TRUE(log.Contains(std::wstring(L"DoExtractCurFile creating directory: sub/") + kCurFileOp));
    EXPECT_TRUE(log.Contains(L"DoExtractCurFile extracting: " + target() + L"\\sub\\file.txt" + kExtractingOp));

    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExW((target() + L"\\sub\\file.txt").c_str(), GetFileExInfoStandard, &data));
    FILETIME local, expected;
    ASSERT_TRUE(DosDateTimeToFileTime(0x58A1, 0x6000, &local));
    ASSERT_TRUE(LocalFileTimeToFileTime(&local, &expected));
    EXPECT_EQ(CompareFileTime(&data.ftLastWriteTime, &expected), 0);
    EXPECT_EQ(CompareFileTime(&data.ftCreationTime, &expected), 0);

    EXPECT_FALSE(ZipCompress::UnCompress(nullptr, TargetA().c_str(), nullptr, nullptr));
    EXPECT_FALSE(ZipCompress::UnCompress(PutArchive("x.zip", "not a zip").c_str(), nullptr, nullptr, nullptr));
    EXPECT_FALSE(ZipCompress::UnCompress(PutArchive("y.zip", "not a zip").c_str(), TargetA().c_str(), nullptr, nullptr));
    // An empty target has no place for anything.
    const std::string zip = PutArchive("nowhere.zip", BuildZip({File("nowhere.txt")}));
    EXPECT_FALSE(ZipCompress::UnCompress(zip.c_str(), "", nullptr, nullptr));
}

TEST_F(UnCompress, WithSecurityAttributes) {
    const std::string zip = PutArchive("sa.zip", BuildZip({File("f.txt", "secured")}));
    WriteFileBytes(target() + L"\\f.txt", "old content, longer");
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, FALSE};
    // A second name of the old file (a hard link) keeps the old content: the file is new.
    const std::wstring second = root_.File(L"second-name.txt");
    ASSERT_TRUE(CreateHardLinkW(second.c_str(), (target() + L"\\f.txt").c_str(), nullptr));
    EXPECT_TRUE(ZipCompress::UnCompress(zip.c_str(), TargetA().c_str(), nullptr, &sa));
    EXPECT_EQ(Read(L"f.txt"), "secured");
    EXPECT_EQ(ReadFileBytes(second), "old content, longer");
    DeleteFileW(second.c_str());
}

TEST_F(UnCompress, PasswordsAndOnlyForEncryptedEntries) {
    RawEntry locked = File("locked.txt", std::string(5000, 'L') + "end");
    locked.password = "s3cret";
    RawEntry storedLocked = File("stored.txt", "plain stored bytes");
    storedLocked.method = 0;
    storedLocked.password = "s3cret";
    const std::vector<RawEntry> mixed = {File("open.txt", "open"), locked, storedLocked};

    EXPECT_TRUE(Extract(mixed, "s3cret"));
    EXPECT_EQ(Read(L"open.txt"), "open");
    EXPECT_EQ(Read(L"locked.txt"), locked.data);
    EXPECT_EQ(Read(L"stored.txt"), storedLocked.data);

    for (const char* wrong : {"S3cret", "", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(wrong ? wrong : "(null)");
        RemoveTree(target());
        EXPECT_FALSE(Extract({locked}, wrong));
        EXPECT_FALSE(PathExists(target() + L"\\locked.txt"));  // never left looking complete
        RemoveTree(target());
        EXPECT_FALSE(Extract({storedLocked}, wrong));
        EXPECT_FALSE(PathExists(target() + L"\\stored.txt"));
    }
}

TEST_F(UnCompress, DataThatLieAboutTheirSizeOrCrcAreRemoved) {
    const std::string big(1 << 20, 'B');
    const std::string declared = big.substr(0, 1000);
    struct Case {
        const char* what;
        RawEntry entry;
        const wchar_t* line;
    };
    RawEntry bomb = File("bomb.bin", declared);  // CRC and size of the first 1000 bytes...
    bomb.rawDeflated = Deflate(big);              // ...of data that inflate to 1 MiB
    RawEntry storedLong = File("stored.bin", big);
    storedLong.method = 0;
    storedLong.declaredSize = 1000;
    storedLong.declaredCrc = Crc32(declared);
    RawEntry shortData = File("short.bin", declared);
    shortData.declaredSize = 2000;
    RawEntry badCrc = File("crc.bin", declared);
    badCrc.declaredCrc = Crc32(declared) ^ 1;
    RawEntry storedBadCrc = badCrc;
    storedBadCrc.method = 0;
    RawEntry garbage = File("garbage.bin", declared);
    garbage.rawDeflated = std::string(100, '\xFF');
    const Case cases[] = {
        {"bomb", bomb, L"DoExtractCurFile error -103 with zipfile in unzReadCurrentFile"},
        {"stored data longer than declared", storedLong, L"DoExtractCurFile error -103 with zipfile in unzReadCurrentFile"},
        {"data shorter than declared", shortData, L"DoExtractCurFile error -103 with zipfile in unzReadCurrentFile"},
        {"CRC mismatch", badCrc, L"DoExtractCurFile error -105 with zipfile in unzCloseCurrentFile"},
        {"CRC mismatch, stored", storedBadCrc, L"DoExtractCurFile error -105 with zipfile in unzCloseCurrentFile"},
        {"not deflate data", garbage, L"DoExtractCurFile error -3 with zipfile in unzReadCurrentFile"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        RemoveTree(target());
        EXPECT_FALSE(Extract({File("first.txt", "kept"), c.entry}));
        EXPECT_EQ(Read(L"first.txt"), "kept");
        EXPECT_EQ(ListTree(target()), std::vector<std::wstring>{L"first.txt"});  // the damaged file is gone
        EXPECT_TRUE(log.Contains(std::wstring(c.line) + kExtractingOp));
    }
}

// An overlapping-entry bomb: every entry honest about its size, all of them one stretch of
// data. Refused as a whole before anything is written.
TEST_F(UnCompress, EntriesSharingTheirDataAreRefused) {
    LogCapture log;
    std::vector<RawEntry> entries = {File("k000.bin", std::string(1 << 20, '\0'))};
    for (int i = 1; i < 50; ++i) {
        RawEntry copy = entries[0];
        copy.name = "k" + std::string(i < 10 ? "00" : "0") + std::to_string(i) + ".bin";
        copy.sameDataAs = 0;
        entries.push_back(copy);
    }
    EXPECT_FALSE(Extract(entries));
    EXPECT_EQ(ListTree(target()), std::vector<std::wstring>{});
    EXPECT_TRUE(HasLineStartingWith(log, L"DoExtract refused the archive: the data of entries k000.bin and k001.bin"));
}

// The same bomb with compressed sizes that lie in zip64 fields: the end of each entry's data,
// its start plus a size near 2^64, must not wrap around and hide the overlap. (The stored
// entry after them gives minizip the bytes it reads ahead.)
TEST_F(UnCompress, EntriesSharingTheirDataAreRefusedWhateverSizeTheyClaim) {
    for (std::uint64_t claimed : {~0ULL, ~0ULL - 40, 1ULL << 63}) {
        SCOPED_TRACE(claimed);
        LogCapture log;
        RawEntry first = File("k000.bin", std::string(1 << 20, '\0'));
        first.zip64CompressedSize = claimed;
        std::vector<RawEntry> entries = {first};
        for (int i = 1; i < 20; ++i) {
            RawEntry copy = first;
            copy.name = "k0" + std::to_string(10 + i) + ".bin";
            copy.sameDataAs = 0;
            entries.push_back(copy);
        }
        RawEntry padding = File("padding.bin", std::string(64 << 10, 'p'));
        padding.method = 0;
        entries.push_back(padding);
        RemoveTree(target());
        EXPECT_FALSE(Extract(entries));
        EXPECT_EQ(ListTree(target()), std::vector<std::wstring>{});
        EXPECT_TRUE(HasLineStartingWith(log, L"DoExtract refused the archive: the data of entries k000.bin and k011.bin"));
    }
}

// Stored and deflated are the methods there are: minizip hands out the bytes of any other
// (bzip2 included) undecoded and unchecked, which would pass for the file's content.
TEST_F(UnCompress, EntriesOfOtherMethodsAreRefused) {
    for (std::uint16_t method : {1, 9, 12, 14, 93, 99}) {
        SCOPED_TRACE(method);
        LogCapture log;
        RawEntry e = File("other.bin", "plain bytes");  // stored as they are, declared as another method's
        e.method = method;
        RemoveTree(target());
        EXPECT_FALSE(Extract({File("first.txt", "kept"), e}));
        EXPECT_EQ(ListTree(target()), std::vector<std::wstring>{L"first.txt"});
        EXPECT_TRUE(log.Contains(std::wstring(L"DoExtractCurFile error -103 with zipfile in unzOpenCurrentFilePassword") +
                                 kExtractingOp));
    }
}

TEST_F(UnCompress, CountsThatLie) {
    LogCapture log;
    const std::string zip = PutArchive("count.zip", BuildZip({File("one.txt"), File("two.txt")}, 3));
    EXPECT_FALSE(ZipCompress::UnCompress(zip.c_str(), TargetA().c_str(), nullptr, nullptr));
    EXPECT_TRUE(HasLineStartingWith(log, L"DoExtract error "));
    EXPECT_EQ(WrittenOutside(), std::vector<std::wstring>{});
}

// Bit 11 says UTF-8; without it the name is ANSI. A UTF-8 name is written under its exact
// Unicode name, with or without an ANSI form (never under a look-alike such as "?" or a
// best-fit character), after the same checks as any name; a flagged name whose bytes are not
// UTF-8 is read as ANSI, as an unflagged one.
TEST_F(UnCompress, Utf8FlaggedNames) {
    ASSERT_EQ(GetACP(), 1252u) << "the cases below assume the Western code page";
    struct Case {
        const char* name;
        bool utf8;
        const wchar_t* written;
    };
    const Case cases[] = {
        {"caf\xC3\xA9.txt", true, L"caf\u00e9.txt"},
        {"na\xEFve.txt", false, L"na\u00efve.txt"},
        {"\xE6\x97\xA5\xE6\x9C\xAC.txt", true, L"\u65e5\u672c.txt"},                      // no ANSI form
        {"\xE6\x97\xA5/\xD0\xB6\xD1\x83\xD1\x80.txt", true, L"\u65e5\\\u0436\u0443\u0440.txt"},  // and its folder
        {"\xEF\xBC\x8E\xEF\xBC\x8E\xEF\xBC\x8F" "escaped.txt", true,  // fullwidth "../": a name, not a path
         L"\uff0e\uff0e\uff0f" L"escaped.txt"},
        {"bad\xC3.txt", true, L"bad\u00c3.txt"},  // not UTF-8: the bytes as ANSI
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawEntry e = File(c.name, c.name);
        e.utf8Name = c.utf8;
        RemoveTree(target());
        EXPECT_TRUE(Extract({e}));
        EXPECT_EQ(Read(c.written), c.name);
        EXPECT_EQ(WrittenOutside(), std::vector<std::wstring>{});
    }

    // The decoded name is checked as any other.
    const char* const refused[] = {
        "\xE6\x97\xA5/../../escaped.txt",
        "\xE6\x97\xA5/CON",
        "\xE6\x97\xA5:stream",
        "\xE6\x97\xA5\x01.txt",
    };
    for (const char* name : refused) {
        SCOPED_TRACE(name);
        LogCapture log;
        RawEntry e = File(name, "x");
        e.utf8Name = true;
        RemoveTree(target());
        EXPECT_FALSE(Extract({e}));
        EXPECT_EQ(ListTree(target()), std::vector<std::wstring>{});
        EXPECT_TRUE(HasLineStartingWith(log, kRefusedPrefix));
        EXPECT_EQ(WrittenOutside(), std::vector<std::wstring>{});
    }
}

TEST_F(UnCompress, PathLengthLimit) {
    const size_t base = TargetA().size() + 1;  // with the added "\"
    EXPECT_TRUE(Extract({File(std::string(259 - base, 'n'), "fits")}));
    RemoveTree(target());
    EXPECT_FALSE(Extract({File(std::string(260 - base, 'n'))}));  // no room for the NUL
    LogCapture log;
    EXPECT_FALSE(Extract({File(std::string(261 - base, 'n'))}));
    EXPECT_TRUE(log.Contains(std::wstring(L"cat path is long than MAX_PATH") + kCurFileOp));
    EXPECT_EQ(WrittenOutside(), std::vector<std::wstring>{});
}

}  // namespace
}  // namespace tolvar_test
