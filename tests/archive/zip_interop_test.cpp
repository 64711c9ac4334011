// The Windows half of the interop check (interop-test.sh runs it): archives made by Info-ZIP
// zip, 7z and Python's zipfile from one tree are extracted and compared with the tree, and
// archives of the same tree are made with ToZip and ZipingFiles for those tools to read back.
// TOLVAR_INTEROP_DIR names the script's work folder.
#include <windows.h>

#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "tolvar/archive/zip_helper.h"
#include "vxlogger/vxlogger.h"
#include "zip_fixture.h"

namespace tolvar_test {
namespace {

std::wstring WorkDir() {
    wchar_t value[MAX_PATH] = {};
    const DWORD n = GetEnvironmentVariableW(L"TOLVAR_INTEROP_DIR", value, MAX_PATH);
    return n > 0 && n < MAX_PATH ? std::wstring(value) : std::wstring();
}

class Interop : public ::testing::Test {
protected:
    void SetUp() override {
        work_ = WorkDir();
        if (work_.empty()) GTEST_SKIP() << "run by interop-test.sh, which makes the archives";
        tree_ = work_ + L"\\tree";
    }
    std::string A(const std::wstring& relative) const { return Ansi(work_ + L"\\" + relative); }
    // Extracts archives\<name> into out\<name>\ and checks every file and folder of the tree.
    void ExpectExtractsToTheTree(const std::wstring& name, const char* password) {
        SCOPED_TRACE(Narrow(name));
        const std::wstring out = work_ + L"\\out\\" + name;
        ASSERT_TRUE(ZipCompress::UnCompress(A(L"archives\\" + name).c_str(), Ansi(out).c_str(), password, nullptr));
        const std::vector<std::wstring> expected = ListTree(tree_);
        EXPECT_EQ(ListTree(out), expected);
        for (const std::wstring& path : expected) {
            const DWORD attributes = GetFileAttributesW((tree_ + L"\\" + path).c_str());
            if (attributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            EXPECT_EQ(ReadFileBytes(out + L"\\" + path), ReadFileBytes(tree_ + L"\\" + path)) << Narrow(path);
        }
    }
    std::wstring work_;
    std::wstring tree_;
};

TEST_F(Interop, ArchivesOfOtherToolsExtract) {
    ExpectExtractsToTheTree(L"infozip.zip", nullptr);
    ExpectExtractsToTheTree(L"infozip-nodirs.zip", nullptr);  // no folder entries at all
    ExpectExtractsToTheTree(L"infozip-password.zip", "interop secret");
    ExpectExtractsToTheTree(L"infozip-mixed.zip", "interop secret");  // some entries encrypted
    ExpectExtractsToTheTree(L"7z.zip", nullptr);
    ExpectExtractsToTheTree(L"7z-password.zip", "interop secret");
    ExpectExtractsToTheTree(L"python.zip", nullptr);
    ExpectExtractsToTheTree(L"python-stored.zip", nullptr);
}

TEST_F(Interop, WrongPasswordsFail) {
    for (const wchar_t* name : {L"infozip-password.zip", L"7z-password.zip"}) {
        SCOPED_TRACE(Narrow(name));
        const std::wstring out = work_ + L"\\wrong\\" + name;
        EXPECT_FALSE(ZipCompress::UnCompress(A(std::wstring(L"archives\\") + name).c_str(), Ansi(out).c_str(),
                                             "not the secret", nullptr));
        // Whatever failed left no file behind that looks complete.
        for (const std::wstring& path : ListTree(out)) {
            const std::wstring full = out + L"\\" + path;
            if (GetFileAttributesW(full.c_str()) & FILE_ATTRIBUTE_DIRECTORY) continue;
            EXPECT_EQ(ReadFileBytes(full), ReadFileBytes(tree_ + L"\\" + path)) << Narrow(path);
        }
    }
}

// Python flags its non-ASCII names as UTF-8; they arrive under their exact names, whether or
// not the ANSI code page has them.
TEST_F(Interop, Utf8NamesOfPython) {
    const std::wstring out = work_ + L"\\out\\utf8";
    ASSERT_TRUE(ZipCompress::UnCompress(A(L"archives\\python-utf8.zip").c_str(), Ansi(out).c_str(), nullptr, nullptr));
    EXPECT_EQ(ReadFileBytes(out + L"\\caf\u00e9\\cr\u00e8me.txt"), "br\xc3\xbbl\xc3\xa9" "e\n");
    const std::wstring cjk = work_ + L"\\out\\cjk";
    EXPECT_TRUE(ZipCompress::UnCompress(A(L"archives\\python-cjk.zip").c_str(), Ansi(cjk).c_str(), nullptr, nullptr));
    EXPECT_EQ(ListTree(cjk), std::vector<std::wstring>{L"\u65e5\u672c.txt"});
}

// File links already in the target (Wine shows a Linux file link as a plain file): neither
// the one to a file outside nor the dangling one is written through.
TEST_F(Interop, NeverWritesThroughAFileLink) {
    for (const char* name : {"victim.txt", "dangling.txt"}) {
        SCOPED_TRACE(name);
        ZipHelper helper;  // an archive of just that entry
        const std::string one = A(L"archives\\one-") + name + ".zip";
        const std::wstring source = work_ + L"\\out\\source-" + Wide(name);
        WriteFileBytes(source + L"\\" + Wide(name), "written through a link");
        ASSERT_TRUE(helper.AddFile(Ansi(source + L"\\" + Wide(name)), name).ToZip(one));
        EXPECT_FALSE(ZipCompress::UnCompress(one.c_str(), A(L"filelinks").c_str(), nullptr, nullptr));
    }
    EXPECT_EQ(ListTree(work_ + L"\\outside-files"), std::vector<std::wstring>{L"victim.txt"});
    EXPECT_EQ(ReadFileBytes(work_ + L"\\outside-files\\victim.txt"), "canary\n");
}

// AddDir records what is in the folder, never what a link in it leads to.
TEST_F(Interop, AddDirLeavesLinksOut) {
    ZipHelper helper;
    const std::string zip = A(L"made\\linktree.zip");
    CreateDirectoryW((work_ + L"\\made").c_str(), nullptr);
    ASSERT_TRUE(helper.AddDir(A(L"linktree"), nullptr).ToZip(zip));
    std::vector<std::string> names;
    ASSERT_TRUE(ZipHelper().GetZipFileNameList(zip, names));
    EXPECT_EQ(names, std::vector<std::string>{"sub\\mine.txt"});
}

// A folder of the extraction renamed and replaced by a link to outside-race after its sixth
// file (from the Linux side, which Wine's share modes do not stop): the rest of the entries
// go to the folder that was held, or are refused; none reaches outside-race.
TEST_F(Interop, AFolderSwappedForALinkMidwayIsNotFollowed) {
    struct Swap {
        std::wstring sixth;
        std::wstring race;
        bool swapped = false;
        static void OnLine(void* context, LOG_MESSAGE_LEVEL, const wchar_t* line) {
            auto* self = static_cast<Swap*>(context);
            if (self->swapped || !line || std::wstring(line).find(self->sixth) == std::wstring::npos) return;
            WriteFileBytes(self->race + L"\\go", "");
            for (int i = 0; i < 6000 && !PathExists(self->race + L"\\done"); ++i) Sleep(10);  // the helper's move
            self->swapped = PathExists(self->race + L"\\done");
        }
    } swap;
    swap.race = work_ + L"\\race";
    swap.sixth = L"\\victim\\f0006(";
    VxLogger::GetInstance()->SetSink(&Swap::OnLine, &swap);
    ZipCompress::UnCompress(A(L"archives\\race.zip").c_str(), A(L"race\\target").c_str(), nullptr, nullptr);
    VxLogger::GetInstance()->SetSink(nullptr, nullptr);
    ASSERT_TRUE(swap.swapped) << "the Linux side did not swap the folder";
    EXPECT_EQ(ListTree(work_ + L"\\outside-race"), std::vector<std::wstring>{});
}

// A link inside the target (a Linux symbolic link here, which Wine shows as a reparse point)
// is never written through.
TEST_F(Interop, NeverWritesThroughALink) {
    const std::wstring target = work_ + L"\\linktarget";
    ASSERT_NE(GetFileAttributesW((target + L"\\escape").c_str()) & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
    EXPECT_FALSE(ZipCompress::UnCompress(A(L"archives\\through-link.zip").c_str(), Ansi(target).c_str(), nullptr,
                                         nullptr));
    EXPECT_EQ(ListTree(work_ + L"\\outside"), std::vector<std::wstring>{});
}

TEST_F(Interop, MakeArchivesForTheOtherTools) {
    CreateDirectoryW((work_ + L"\\made").c_str(), nullptr);
    ZipHelper helper;
    ASSERT_TRUE(helper.AddDir(Ansi(tree_), nullptr).ToZip(A(L"made\\tozip.zip")));

    std::list<std::string> files;
    for (const std::wstring& path : ListTree(tree_)) {
        if (path.find(L'\\') == std::wstring::npos &&
            !(GetFileAttributesW((tree_ + L"\\" + path).c_str()) & FILE_ATTRIBUTE_DIRECTORY))
            files.push_back(Ansi(tree_ + L"\\" + path));
    }
    ASSERT_FALSE(files.empty());
    std::string zip = A(L"made\\ziping.zip");
    ASSERT_TRUE(ZipCompress::ZipingFiles(files, zip));
}

}  // namespace
}  // namespace tolvar_test
