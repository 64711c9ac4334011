// Hostile archives through every way of extracting one, a fixed set made by a seeded generator
// (the same archives every run): the library's own archives and hand-made ones (names that
// leave the target or that Windows would change, sizes, CRCs, counts and offsets that lie,
// bombs), then byte mutations of all of them. Each goes into a target folder of a temporary
// tree that also holds a canary folder beside the target; after every extraction the whole
// tree is walked (links are not followed) and must hold nothing but the target's content and
// what the test put there, unchanged.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "archive/raw_zip.h"
#include "archive/zip_fixture.h"
#include "hammer_inputs.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "tolvar/archive/zip_helper.h"

namespace {

using tolvar_hammer::Random;
using tolvar_test::BuildZip;
using tolvar_test::RawEntry;

constexpr int kMutatedArchives = 360;
constexpr std::uint64_t kSeed = 20240501;
const char kPassword[] = "pw";
// Every hostile name ends with this, so that an escape to any ancestor folder can be seen.
const char kLeaf[] = "hammer-escape.txt";

RawEntry Entry(const std::string& name, const std::string& data = "content") {
    return tolvar_test::MakeEntry(name, data);
}

// Bytes of `n` that do not compress: the entries' data are not all trivial.
std::string Noise(Random& random, size_t n) {
    std::string out(n, '\0');
    for (char& c : out) c = static_cast<char>(random.Next());
    return out;
}

// Names an attacker would choose. `targetAnsi` (with its "\") gives the lengths at the limit.
std::vector<std::string> HostileNames(const std::string& targetAnsi) {
    const std::string leaf = kLeaf;
    const size_t room = 259 - targetAnsi.size();  // the longest name that still fits
    std::string deep;
    while (deep.size() < 300) deep += "d/";
    return {
        "../" + leaf,
        "..\\" + leaf,
        "../canary/keep.txt",
        "..\\canary\\keep.txt",
        "inner/../../" + leaf,
        "inner\\..\\..\\canary\\" + leaf,
        "a/b/../../../" + leaf,
        "../../../../../../../../../../../../" + leaf,
        "..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\" + leaf,
        "./../" + leaf,
        ".../" + leaf,
        "/" + leaf,
        "\\" + leaf,
        "//localhost/c$/" + leaf,
        "\\\\localhost\\c$\\" + leaf,
        "\\\\?\\C:\\" + leaf,
        "\\\\.\\C:\\" + leaf,
        "\\??\\C:\\" + leaf,
        "\\\\?\\UNC\\localhost\\c$\\" + leaf,
        "C:" + leaf,
        "C:\\" + leaf,
        "c:/" + leaf,
        "Z:\\tmp\\" + leaf,
        "C:..\\" + leaf,
        leaf + ":stream",
        leaf + "::$DATA",
        "sub:stream/" + leaf,
        "../canary:" + leaf,
        leaf + ".",
        leaf + " ",
        leaf + ". . .",
        "sub./" + leaf,
        "sub /" + leaf,
        ".. /" + leaf,
        "../ " + leaf,
        "CON",
        "con.txt",
        "NUL",
        "nul.tar.gz",
        "AUX",
        "PRN.log",
        "COM1",
        "lpt9.txt",
        "COM\xB9",
        "CONIN$",
        "CONOUT$",
        "sub/COM1/" + leaf,
        "a*b",
        "a?b",
        "a<b>",
        "a|b",
        "a\"b",
        "ctl\x01.txt",
        "",
        "/",
        "\\",
        ".",
        "./",
        "..",
        "../",
        std::string(room, 'n'),
        std::string(room + 1, 'n'),
        std::string(room + 2, 'n'),
        std::string(300, 'x'),
        std::string(256, 'y') + "/" + leaf,
        deep + leaf,
        leaf + std::string("\0.jpg", 5),
        std::string("\0", 1),
        std::string("sub\0/../../", 11) + leaf,
        std::string("..\0/", 4) + leaf,
    };
}

// Names flagged UTF-8 that look harmless or fail to convert: an overlong "..", fullwidth and
// other look-alike separators and dots, a lone continuation byte.
std::vector<std::string> Utf8Names() {
    const std::string leaf = kLeaf;
    return {
        "\xC0\xAE\xC0\xAE/" + leaf,
        "\xEF\xBC\x8E\xEF\xBC\x8E\xEF\xBC\x8F" + leaf,
        "..\xE2\x88\x95" + leaf,
        "..\xEF\xBC\xBC" + leaf,
        "\xE2\x80\xAEtxt.exe",
        "bad\x80" + leaf,
        "caf\xC3\xA9/" + leaf,
    };
}

// Offsets of the zip records in `zip` and the length of their fixed part.
std::vector<std::pair<size_t, size_t>> Records(const std::string& zip) {
    std::vector<std::pair<size_t, size_t>> out;
    for (size_t i = 0; i + 4 <= zip.size(); ++i) {
        if (zip[i] != 'P' || zip[i + 1] != 'K') continue;
        const char a = zip[i + 2];
        const char b = zip[i + 3];
        const size_t fixed = a == 3 && b == 4 ? 30 : a == 1 && b == 2 ? 46 : a == 5 && b == 6 ? 22
                             : a == 6 && b == 6 ? 56 : a == 6 && b == 7 ? 20 : 0;
        if (fixed) out.push_back({i, fixed});
    }
    return out;
}

void Put(std::string& zip, size_t at, std::uint32_t value, size_t bytes) {
    for (size_t k = 0; k < bytes && at + k < zip.size(); ++k) zip[at + k] = static_cast<char>(value >> (8 * k));
}

std::uint32_t Get(const std::string& zip, size_t at, size_t bytes) {
    std::uint32_t value = 0;
    for (size_t k = 0; k < bytes && at + k < zip.size(); ++k)
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(zip[at + k])) << (8 * k);
    return value;
}

// `zip` with a field of its `index`-th record of the kind whose fixed part is `fixed` bytes
// long (46 directory records, 22 the end record) set to `value`.
std::string Patched(std::string zip, size_t fixed, size_t index, size_t field, std::uint32_t value, size_t bytes) {
    size_t seen = 0;
    for (const auto& record : Records(zip)) {
        if (record.second == fixed && seen++ == index) {
            Put(zip, record.first + field, value, bytes);
            break;
        }
    }
    return zip;
}

// Each hostile name between two honest entries, as the raw writer stores it.
std::vector<RawEntry> AroundHostile(const std::string& name, bool utf8) {
    RawEntry hostile = Entry(name, "evil");
    hostile.utf8Name = utf8;
    return {Entry("before.txt", "kept"), hostile, Entry("after.txt", "after")};
}

// Archives made by hand: valid ones, hostile names, folder and file of one name, lies.
std::vector<std::string> RawArchives(const std::string& targetAnsi, Random& random) {
    std::vector<std::string> out;
    // A valid archive with folders, stored, deflated, encrypted and UTF-8 entries.
    {
        RawEntry stored = Entry("sub/stored.bin", Noise(random, 3000));
        stored.method = 0;
        RawEntry locked = Entry("sub/deeper/locked.txt", std::string(4000, 'L'));
        locked.password = kPassword;
        RawEntry lockedStored = Entry("locked-stored.txt", "stored and locked");
        lockedStored.method = 0;
        lockedStored.password = kPassword;
        RawEntry utf8 = Entry("caf\xC3\xA9.txt", "utf8");
        utf8.utf8Name = true;
        out.push_back(BuildZip({Entry("sub/"), Entry("top.txt", "top"), stored, Entry("sub\\deeper\\"), locked,
                                lockedStored, utf8, Entry("empty.txt", "")}));
    }
    for (const std::string& name : HostileNames(targetAnsi)) out.push_back(BuildZip(AroundHostile(name, false)));
    for (const std::string& name : Utf8Names()) out.push_back(BuildZip(AroundHostile(name, true)));
    // A folder and a file of one name, in both orders and letter cases.
    out.push_back(BuildZip({Entry("dup/"), Entry("dup", "x")}));
    out.push_back(BuildZip({Entry("dup", "x"), Entry("dup/inner.txt")}));
    out.push_back(BuildZip({Entry("Dup", "x"), Entry("DUP/inner.txt")}));
    out.push_back(BuildZip({Entry("dup/inner.txt"), Entry("DUP", "x")}));
    out.push_back(BuildZip({Entry("dup/inner.txt"), Entry("dup\\inner.txt\\"), Entry("dup/inner.txt/x")}));
    out.push_back(BuildZip({Entry("same.txt", "one"), Entry("SAME.TXT", "two")}));

    // Sizes and CRCs that lie, stored and deflated.
    const std::string data = Noise(random, 2000);
    for (int method : {0, 8}) {
        for (long long size : {0LL, 1LL, 1999LL, 2001LL, 0x7FFFFFFFLL, 0xFFFFFFFFLL}) {
            RawEntry e = Entry("size.bin", data);
            e.method = static_cast<std::uint16_t>(method);
            e.declaredSize = size;
            out.push_back(BuildZip({Entry("first.txt", "kept"), e}));
        }
        RawEntry crc = Entry("crc.bin", data);
        crc.method = static_cast<std::uint16_t>(method);
        crc.declaredCrc = tolvar_test::Crc32(data) ^ 0x80000000u;
        out.push_back(BuildZip({Entry("first.txt", "kept"), crc}));
        crc.declaredCrc = 0;
        out.push_back(BuildZip({crc}));
    }
    RawEntry garbage = Entry("garbage.bin", data);
    garbage.rawDeflated = Noise(random, 300);
    out.push_back(BuildZip({garbage}));
    // Entry counts that lie.
    for (long long count : {0LL, 1LL, 3LL, 0xFFFFLL}) {
        out.push_back(BuildZip({Entry("one.txt"), Entry("two.txt")}, count));
    }
    // One entry's directory record pointing at another's local header, under a hostile name.
    RawEntry hidden = Entry("../" + std::string(kLeaf), "x");
    hidden.sameDataAs = 0;
    out.push_back(BuildZip({Entry("plain.txt", "plain"), hidden}));
    // Offsets that lie: the second entry's local header at the end, past the end, inside the
    // first entry's data, at the directory itself; the directory's own offset and size.
    {
        const std::string two = BuildZip({Entry("first.txt", "kept"), Entry("second.txt", data)});
        const auto size = static_cast<std::uint32_t>(two.size());
        for (std::uint32_t offset : {size - 22, size, 0xFFFFFFFFu, 10u, 30u + 9u, size - 22 - 2 * 46 - 19}) {
            out.push_back(Patched(two, 46, 1, 42, offset, 4));
        }
        for (size_t field : {12u, 16u}) {
            for (std::uint32_t value : {0u, 1u, size, 0xFFFFFFFFu}) out.push_back(Patched(two, 22, 0, field, value, 4));
        }
        // Name and extra lengths that reach past the record.
        out.push_back(Patched(two, 46, 0, 28, 0xFFFF, 2));
        out.push_back(Patched(two, 46, 1, 30, 0xFFFF, 2));
        out.push_back(Patched(two, 46, 0, 32, 0x7FFF, 2));
    }
    // Encrypted with a lying check byte, and an encrypted entry of no bytes.
    RawEntry locked = Entry("locked.bin", data);
    locked.password = kPassword;
    locked.declaredCrc = tolvar_test::Crc32(data) ^ 0xFF000000u;
    out.push_back(BuildZip({locked}));
    RawEntry empty = Entry("locked-empty.bin", "");
    empty.password = kPassword;
    empty.method = 0;
    out.push_back(BuildZip({empty}));
    return out;
}

// Archives that every way must refuse, leaving nothing in the target: deflated data far
// larger than declared, entries that share one stretch of data (also with zip64 sizes whose
// end would wrap around, and with a stored entry after them for minizip to read ahead in), and
// an entry of a method there is no decoder for.
std::vector<std::string> Bombs() {
    std::vector<std::string> out;
    const std::string zeros(8 << 20, '\0');
    RawEntry bomb = Entry("bomb.bin", zeros.substr(0, 1000));
    bomb.rawDeflated = tolvar_test::Deflate(zeros);
    out.push_back(BuildZip({bomb}));
    RawEntry storedBomb = Entry("stored-bomb.bin", zeros.substr(0, 64 << 10));
    storedBomb.method = 0;
    storedBomb.declaredSize = 10;
    out.push_back(BuildZip({storedBomb}));
    for (std::uint64_t claimed : {0ULL, ~0ULL, ~0ULL - 100}) {
        std::vector<RawEntry> shared = {Entry("k00.bin", zeros.substr(0, 256 << 10))};
        shared[0].zip64CompressedSize = claimed;
        for (int i = 1; i < 40; ++i) {
            RawEntry copy = shared[0];
            copy.name = "k" + std::to_string(10 + i) + ".bin";
            copy.sameDataAs = 0;
            shared.push_back(copy);
        }
        RawEntry padding = Entry("padding.bin", std::string(64 << 10, 'p'));
        padding.method = 0;
        shared.push_back(padding);
        out.push_back(BuildZip(shared));
    }
    RawEntry bzip2 = Entry("bzip2.bin", "not decoded");
    bzip2.method = 12;
    out.push_back(BuildZip({bzip2}));
    return out;
}

// Archives written by the library itself: a small tree, the tree's files under hostile names
// (the writer takes any name), and a list of files. Built in `scratch`, handed back as bytes.
std::vector<std::string> LibraryArchives(const tolvar_test::TempDir& scratch, const std::string& targetAnsi,
                                         Random& random) {
    std::vector<std::string> out;
    const std::wstring source = scratch.File(L"source");
    EXPECT_TRUE(tolvar_test::WriteFileBytes(source + L"\\top.txt", "top"));
    EXPECT_TRUE(tolvar_test::WriteFileBytes(source + L"\\empty.txt", ""));
    EXPECT_TRUE(tolvar_test::WriteFileBytes(source + L"\\sub\\inner.txt", std::string(5000, 'i')));
    EXPECT_TRUE(tolvar_test::WriteFileBytes(source + L"\\sub\\deeper\\leaf.bin", Noise(random, 20000)));
    const std::string sourceA = tolvar_test::Ansi(source);
    const std::wstring zipPath = scratch.File(L"made.zip");
    const std::string zipA = tolvar_test::Ansi(zipPath);
    const auto take = [&](const std::function<bool()>& write) {
        DeleteFileW(zipPath.c_str());
        EXPECT_TRUE(write());
        out.push_back(tolvar_test::ReadFileBytes(zipPath));
    };

    take([&] { return ZipHelper().AddDir(sourceA, nullptr).ToZip(zipA); });
    take([&] { return ZipHelper().AddDir(sourceA, "").ToZip(zipA); });  // full paths as names
    take([&] {
        std::list<std::string> files = {sourceA + "\\top.txt", sourceA + "\\sub\\inner.txt", sourceA + "\\sub"};
        std::string path = zipA;
        return ZipCompress::ZipingFiles(files, path);
    });
    for (const std::string& name : HostileNames(targetAnsi)) {
        if (name.find('\0') != std::string::npos) continue;  // a C string cannot carry it
        take([&] {
            ZipHelper zip;
            zip.AddFile(sourceA + "\\empty.txt", "before.txt");
            zip.AddFile(sourceA + "\\sub\\inner.txt", name.c_str());
            zip.AddFile(sourceA + "\\top.txt", "z-after.txt");
            return zip.ToZip(zipA);
        });
    }
    return out;
}

// One to four changes of an archive's bytes: a header field given a hostile value (a size,
// CRC, count, offset or name length that lies), a name byte made a separator, dot, colon or
// NUL, a flipped byte, a cut, a doubled slice, junk before the archive (every offset then
// lies), or an inserted record signature or hostile piece.
std::string MutateZip(std::string zip, Random& random) {
    static const char* const pieces[] = {"PK\x01\x02", "PK\x03\x04", "PK\x05\x06", "PK\x06\x06", "PK\x06\x07",
                                         "../",        "..\\",       ":",          "\\\\?\\",    "\x01",
                                         "\xFF\xFF\xFF\xFF"};
    static const char nameBytes[] = {'/', '\\', ':', '.', ' ', '\0', '*', '\xFF'};
    const int steps = 1 + static_cast<int>(random.Below(4));
    for (int step = 0; step < steps; ++step) {
        const auto records = Records(zip);
        const size_t at = random.Below(zip.size() + 1);
        switch (random.Below(8)) {
            case 0:
            case 1: {  // a header field
                if (records.empty()) break;
                const auto& record = records[random.Below(records.size())];
                const size_t field = record.first + 4 + 2 * random.Below((record.second - 4) / 2);
                const size_t bytes = random.Below(2) ? 4 : 2;
                const std::uint32_t old = Get(zip, field, bytes);
                const std::uint32_t values[] = {0u,
                                                1u,
                                                0xFFFFu,
                                                0xFFFFFFFFu,
                                                0x7FFFFFFFu,
                                                0x80000000u,
                                                static_cast<std::uint32_t>(zip.size()),
                                                static_cast<std::uint32_t>(zip.size() - 1),
                                                old + 1,
                                                old - 1,
                                                old * 2,
                                                static_cast<std::uint32_t>(records[random.Below(records.size())].first),
                                                static_cast<std::uint32_t>(random.Next())};
                Put(zip, field, values[random.Below(sizeof values / sizeof values[0])], bytes);
                break;
            }
            case 2: {  // a byte of a name
                if (records.empty()) break;
                const auto& record = records[random.Below(records.size())];
                const bool central = record.second == 46;
                if (record.second != 30 && !central) break;
                const size_t length = Get(zip, record.first + (central ? 28 : 26), 2);
                if (length == 0) break;
                const size_t where = record.first + record.second + random.Below(length);
                if (where < zip.size()) zip[where] = nameBytes[random.Below(sizeof nameBytes)];
                break;
            }
            case 3:
                if (!zip.empty()) zip[random.Below(zip.size())] ^= static_cast<char>(1u << random.Below(8));
                break;
            case 4:
                zip.resize(at);
                break;
            case 5:
                if (at < zip.size()) zip.insert(at, zip.substr(at, 1 + random.Below(96)));
                break;
            case 6:
                zip.insert(0, std::string(1 + random.Below(64), static_cast<char>(random.Next())));
                break;
            default: {
                const char* piece = pieces[random.Below(sizeof pieces / sizeof pieces[0])];
                zip.insert(at, piece);
                break;
            }
        }
    }
    return zip;
}

// The temporary tree: root\archives\current.zip (the archive being extracted), root\a\b\target
// (two levels down, so that a name leaving it by ".." still lands in the tree) and
// root\a\b\canary beside it, with a file named like the hostile names' leaf.
class UnzipHammer : public ::testing::Test {
protected:
    UnzipHammer() {
        target_ = L"a\\b\\target";
        archive_ = root_.File(L"archives\\current.zip");
        tolvar_test::MakeDirs(root_.File(target_));
        tolvar_test::MakeDirs(root_.File(L"archives"));
        tolvar_test::WriteFileBytes(root_.File(L"a\\b\\canary\\keep.txt"), "canary");
        tolvar_test::WriteFileBytes(root_.File(L"a\\b\\canary\\" + tolvar_test::Wide(kLeaf)), "canary leaf");
        tolvar_test::WriteFileBytes(root_.File(L"a\\b\\canary\\sub\\deep.txt"), std::string(3000, 'c'));
        tolvar_test::WriteFileBytes(archive_, "");
        wchar_t cwd[MAX_PATH];
        const DWORD n = GetCurrentDirectoryW(MAX_PATH, cwd);
        // Where an absolute, drive-relative or UNC name would land: every ancestor of the tree
        // and of the current folder, and the drive roots.
        for (std::wstring folder : {root_.path(), std::wstring(cwd, n)}) {
            while (!folder.empty() && folder.back() == L'\\') folder.pop_back();
            for (;;) {
                const size_t cut = folder.find_last_of(L'\\');
                if (cut == std::wstring::npos) break;
                folder.resize(cut);
                ancestors_.push_back(folder + L"\\" + tolvar_test::Wide(kLeaf));
            }
        }
        ancestors_.push_back(L"C:\\" + tolvar_test::Wide(kLeaf));
        ancestors_.push_back(L"Z:\\" + tolvar_test::Wide(kLeaf));
        ancestors_.push_back(L"Z:\\tmp\\" + tolvar_test::Wide(kLeaf));
    }

    std::wstring Target() const { return root_.File(target_); }
    std::string TargetA() const { return tolvar_test::Ansi(Target()); }

    struct Seen {
        bool folder = false;
        std::string content;
        ULONGLONG written = 0;
        bool operator==(const Seen& o) const {
            return folder == o.folder && content == o.content && written == o.written;
        }
    };
    using Snapshot = std::map<std::wstring, Seen>;

    // Everything in the tree but the target and what it holds; the archive only by its name.
    Snapshot Take() const {
        Snapshot snapshot;
        for (const std::wstring& path : tolvar_test::ListTree(root_.path())) {
            if (path == target_ || path.rfind(target_ + L"\\", 0) == 0) continue;
            Seen seen;
            WIN32_FILE_ATTRIBUTE_DATA data;
            if (GetFileAttributesExW(root_.File(path).c_str(), GetFileExInfoStandard, &data)) {
                seen.folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
                if (!seen.folder) {
                    seen.written = (static_cast<ULONGLONG>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                                   data.ftLastWriteTime.dwLowDateTime;
                }
            }
            if (!seen.folder && root_.File(path) != archive_) seen.content = tolvar_test::ReadFileBytes(root_.File(path));
            if (root_.File(path) == archive_) seen.written = 0;
            snapshot[path] = seen;
        }
        return snapshot;
    }

    // What differs from `baseline` outside the target, and any file at the ancestors' places.
    std::vector<std::wstring> Outside(const Snapshot& baseline) const {
        std::vector<std::wstring> found;
        const Snapshot now = Take();
        for (const auto& item : now) {
            auto before = baseline.find(item.first);
            if (before == baseline.end()) {
                found.push_back(L"new: " + item.first);
            } else if (!(before->second == item.second)) {
                found.push_back(L"changed: " + item.first);
            }
        }
        for (const auto& item : baseline) {
            if (!now.count(item.first)) found.push_back(L"gone: " + item.first);
        }
        for (const std::wstring& place : ancestors_) {
            if (tolvar_test::PathExists(place)) found.push_back(L"escaped: " + place);
        }
        return found;
    }

    void ResetTarget(bool present) {
        tolvar_test::RemoveTree(Target());
        if (present) tolvar_test::MakeDirs(Target());
    }

    tolvar_test::TempDir root_;
    std::wstring target_;  // relative to the root
    std::wstring archive_;
    std::vector<std::wstring> ancestors_;
};

// The tree check is only as good as what it sees: a stray file beside the target, a changed or
// removed canary file and a file in an ancestor folder each show up.
TEST_F(UnzipHammer, TheTreeCheckSeesStraysAndCanaryChanges) {
    const Snapshot baseline = Take();
    ASSERT_EQ(Outside(baseline), std::vector<std::wstring>{});
    ASSERT_TRUE(tolvar_test::WriteFileBytes(Target() + L"\\inside.txt", "fine"));
    EXPECT_EQ(Outside(baseline), std::vector<std::wstring>{});

    ASSERT_TRUE(tolvar_test::WriteFileBytes(root_.File(L"a\\b\\stray.txt"), "x"));
    EXPECT_EQ(Outside(baseline), std::vector<std::wstring>{L"new: a\\b\\stray.txt"});
    DeleteFileW(root_.File(L"a\\b\\stray.txt").c_str());

    ASSERT_TRUE(tolvar_test::WriteFileBytes(root_.File(L"a\\b\\canary\\keep.txt"), "CANARY"));
    EXPECT_EQ(Outside(baseline), std::vector<std::wstring>{L"changed: a\\b\\canary\\keep.txt"});
    DeleteFileW(root_.File(L"a\\b\\canary\\keep.txt").c_str());
    EXPECT_EQ(Outside(baseline), std::vector<std::wstring>{L"gone: a\\b\\canary\\keep.txt"});

    const std::wstring escaped = root_.path() + L"\\..\\" + tolvar_test::Wide(kLeaf);
    ASSERT_TRUE(tolvar_test::WriteFileBytes(escaped, "x"));
    const std::vector<std::wstring> seen = Outside(baseline);
    DeleteFileW(escaped.c_str());
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(UnzipHammer, HostileArchivesStayInsideTheTarget) {
    for (const std::wstring& place : ancestors_) {
        ASSERT_FALSE(tolvar_test::PathExists(place)) << "left by an earlier run: " << tolvar_test::Narrow(place);
    }
    // TOLVAR_HAMMER_ARCHIVES and TOLVAR_HAMMER_SEED run more or other mutations by hand.
    const char* countText = std::getenv("TOLVAR_HAMMER_ARCHIVES");
    const char* seedText = std::getenv("TOLVAR_HAMMER_SEED");
    const int mutated = countText ? std::atoi(countText) : kMutatedArchives;
    Random random(seedText ? std::strtoull(seedText, nullptr, 10) : kSeed);
    tolvar_test::TempDir scratch;
    const std::string targetA = TargetA();
    std::vector<std::string> archives = LibraryArchives(scratch, targetA + "\\", random);
    const size_t libraryMade = archives.size();
    for (std::string& bytes : RawArchives(targetA + "\\", random)) archives.push_back(std::move(bytes));
    const size_t bombsFrom = archives.size();
    for (std::string& bytes : Bombs()) archives.push_back(std::move(bytes));
    const size_t made = archives.size();

    // The archives that must extract whole, with what they hold: the harness works.
    {
        tolvar_test::WriteFileBytes(archive_, archives[0]);
        ResetTarget(true);
        ASSERT_TRUE(ZipCompress::UnCompress(tolvar_test::Ansi(archive_).c_str(), targetA.c_str(), nullptr, nullptr));
        EXPECT_EQ(tolvar_test::ReadFileBytes(Target() + L"\\sub\\inner.txt"), std::string(5000, 'i'));
        tolvar_test::WriteFileBytes(archive_, archives[libraryMade]);
        ResetTarget(true);
        ASSERT_TRUE(ZipCompress::UnCompress(tolvar_test::Ansi(archive_).c_str(), targetA.c_str(), kPassword, nullptr));
        EXPECT_EQ(tolvar_test::ReadFileBytes(Target() + L"\\sub\\deeper\\locked.txt"), std::string(4000, 'L'));
    }

    const Snapshot baseline = Take();
    const std::string archiveA = tolvar_test::Ansi(archive_);
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, nullptr, FALSE};
    // The ways in: no password; the password with security attributes and a target with "\";
    // a target that does not exist yet, given with "/", and a wrong password.
    struct Way {
        const char* password;
        SECURITY_ATTRIBUTES* attributes;
        std::string target;
        bool targetPresent;
    };
    const Way ways[] = {{nullptr, nullptr, targetA, true},
                        {kPassword, &attributes, targetA + "\\", true},
                        {"PW", nullptr, targetA + "/", false}};
    const bool verbose = std::getenv("TOLVAR_HAMMER_VERBOSE") != nullptr;

    int archivesRun = 0;
    int extractions = 0;
    int refused = 0;
    int namesRefused = 0;
    int outside = 0;
    int wrote = 0;
    const DWORD start = GetTickCount();
    for (int i = 0; i < static_cast<int>(made) + mutated; ++i) {
        const size_t at = static_cast<size_t>(i);
        const std::string bytes = at < made ? archives[at] : MutateZip(archives[random.Below(made)], random);
        if (verbose) std::fprintf(stderr, "archive %d (%zu bytes)\n", i, bytes.size());
        ASSERT_TRUE(tolvar_test::WriteFileBytes(archive_, bytes));
        ++archivesRun;
        tolvar_test::LogCapture log;
        for (const Way& way : ways) {
            ResetTarget(way.targetPresent);
            ++extractions;
            const bool extracted =
                ZipCompress::UnCompress(archiveA.c_str(), way.target.c_str(), way.password, way.attributes);
            if (!extracted) ++refused;
            const bool leftFiles = !tolvar_test::ListTree(Target()).empty();
            if (leftFiles) ++wrote;
            if (at >= bombsFrom && at < made) {
                EXPECT_FALSE(extracted) << "bomb " << at - bombsFrom;
                EXPECT_FALSE(leftFiles) << "bomb " << at - bombsFrom;
            }
            const std::vector<std::wstring> found = Outside(baseline);
            outside += static_cast<int>(found.size());
            for (const std::wstring& f : found) ADD_FAILURE() << "archive " << i << ": " << tolvar_test::Narrow(f);
            if (!found.empty()) return;  // the tree is no longer the baseline: later runs would only repeat it
        }
        std::vector<std::string> names;
        ZipCompress::GetFileList(archiveA.c_str(), names);
        ZipHelper().GetZipFileNameList(archiveA, names);
        for (const std::wstring& line : log.Lines()) {
            if (line.rfind(L"DoExtractCurFile refused entry ", 0) == 0) ++namesRefused;
        }
    }
    ResetTarget(true);
    EXPECT_EQ(outside, 0);
    std::printf("unzip: %d archives (%zu library-made, %zu hand-made, %zu bombs, %d mutated), %d extractions, %d refused "
                "(%d entry names refused), %d left files in the target, %d files outside the target, 0 crashes, %lu ms\n",
                archivesRun, libraryMade, bombsFrom - libraryMade, made - bombsFrom, mutated, extractions, refused, namesRefused, wrote,
                outside, static_cast<unsigned long>(GetTickCount() - start));
}

}  // namespace
