// UrlsManager. Under Wine the shell opens nothing for a URL, so what it is handed is seen
// through the library's seam for ShellExecuteExW; what the maker's browser receives is seen
// for real through a stand-in VeltrixBrowser.exe that writes down its command line, installed
// for the test through the browser's uninstall entry in the 32-bit registry view.
#include <windows.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>
#include <string>
#include <vector>

#include "core/win_handles.h"
#include "browser_fixture.h"
#include "endpoints/urls_manager_internal.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "tolvar/endpoints/urls_manager.h"

using VxTolvar::UrlsManager;
namespace win = VxTolvar::win;
using endpoints_test::BrowserFolder;
using endpoints_test::UninstallEntry;

namespace {

const wchar_t kRefused[] = L"not an http or https address, refused(VxTolvar::UrlsManager::OpenUrl)";

std::wstring WindowsShell() {
    wchar_t folder[MAX_PATH];
    UINT n = GetWindowsDirectoryW(folder, MAX_PATH);
    std::wstring path(folder, n);
    if (path.back() != L'\\') path += L'\\';
    return path + L"explorer.exe";
}

std::wstring LoadErrorLine(UINT_PTR instApp) {
    std::wstringstream s;
    s << L"load veltrix browser error:" << reinterpret_cast<const void*>(instApp)
      << L"(VxTolvar::UrlsManager::StartUrl)";
    return s.str();
}

// Records what would be started instead of starting it; each call's result is scripted.
struct ShellCall {
    std::wstring verb, file, parameters;
    bool hasDirectory;
    int show;
    ULONG mask;
};

class FakeShell {
public:
    struct Outcome {
        BOOL ok;
        UINT_PTR instApp;
    };
    explicit FakeShell(std::vector<Outcome> outcomes = {{TRUE, 42}}) {
        current_ = this;
        outcomes_ = std::move(outcomes);
        saved_ = VxTolvar::urls_detail::ShellExecuteHook();
        VxTolvar::urls_detail::ShellExecuteHook() = &FakeShell::Call;
    }
    ~FakeShell() {
        VxTolvar::urls_detail::ShellExecuteHook() = saved_;
        current_ = nullptr;
    }
    const std::vector<ShellCall>& calls() const { return calls_; }

private:
    static BOOL WINAPI Call(SHELLEXECUTEINFOW* info) {
        FakeShell* self = current_;
        self->calls_.push_back({info->lpVerb ? info->lpVerb : L"", info->lpFile ? info->lpFile : L"",
                                info->lpParameters ? info->lpParameters : L"", info->lpDirectory != nullptr,
                                info->nShow, info->fMask});
        const size_t i = self->calls_.size() - 1;
        const Outcome o = i < self->outcomes_.size() ? self->outcomes_[i] : self->outcomes_.back();
        info->hInstApp = reinterpret_cast<HINSTANCE>(o.instApp);
        return o.ok;
    }
    static FakeShell* current_;
    VxTolvar::urls_detail::ShellExecuteFn saved_;
    std::vector<Outcome> outcomes_;
    std::vector<ShellCall> calls_;
};
FakeShell* FakeShell::current_ = nullptr;

TEST(UrlsManagerTest, WithoutTheBrowserTheShellOfTheWindowsFolderGetsTheQuotedUrl) {
    UrlsManager manager;
    long error = -1;
    EXPECT_FALSE(manager.IsVeltrixBrowserInstalled(error));
    EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(VxTolvar::urls_detail::ShellProgram(), WindowsShell());

    FakeShell shell;
    tolvar_test::LogCapture log;
    EXPECT_TRUE(manager.OpenUrl(std::wstring(L"https://www.example.com/a?b=\"c\"")));
    EXPECT_TRUE(manager.OpenUrl(std::string("https://www.example.com/dir\\")));
    // Quotes cannot end the argument early and add others of the caller's choosing.
    EXPECT_TRUE(manager.OpenUrl(std::wstring(L"https://a.example/\" --new-window \"file:///C:/")));
    ASSERT_EQ(shell.calls().size(), 3u);
    for (const ShellCall& call : shell.calls()) {
        EXPECT_EQ(call.verb, L"Open");
        EXPECT_EQ(call.file, WindowsShell());
        EXPECT_FALSE(call.hasDirectory);
        EXPECT_EQ(call.show, SW_SHOW);
        // A failed start is the caller's to report: the shell must not put up its error box
        // (with a desktop that waits for a click, on the caller's thread).
        EXPECT_EQ(call.mask, static_cast<ULONG>(SEE_MASK_FLAG_NO_UI));
    }
    EXPECT_EQ(shell.calls()[0].parameters, L" \"https://www.example.com/a?b=%22c%22\"");
    EXPECT_EQ(shell.calls()[1].parameters, L" \"https://www.example.com/dir%5C\"");
    EXPECT_EQ(shell.calls()[2].parameters, L" \"https://a.example/%22 --new-window %22file:///C:/\"");
    EXPECT_TRUE(log.Lines().empty());
}

// A failed start tries the shell once more and reports false, with the second call's code.
TEST(UrlsManagerTest, FailedStartFallsBackToTheShellAndReportsFalse) {
    struct Case {
        std::vector<FakeShell::Outcome> outcomes;
        UINT_PTR logged;
    };
    const Case cases[] = {
        {{{FALSE, 2}, {TRUE, 33}}, 33},  // the fallback opened it: still false
        {{{FALSE, 31}, {FALSE, 2}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        UrlsManager manager;
        FakeShell shell(c.outcomes);
        tolvar_test::LogCapture log;
        EXPECT_FALSE(manager.OpenUrl(std::wstring(L"https://www.example.com/")));
        ASSERT_EQ(shell.calls().size(), 2u);
        EXPECT_EQ(shell.calls()[1].file, WindowsShell());
        EXPECT_EQ(shell.calls()[1].parameters, shell.calls()[0].parameters);
        ASSERT_EQ(log.Entries().size(), 1u);
        EXPECT_EQ(log.Entries()[0].level, LOG_LEVEL_ERROR);
        EXPECT_EQ(log.Entries()[0].line, LoadErrorLine(c.logged));
    }
}

// Texts that are not web addresses never reach the shell, which would run or open them.
TEST(UrlsManagerTest, RefusesWhatIsNotAWebAddress) {
    const std::wstring wide[] = {
        L"C:\\Windows\\System32\\calc.exe",
        L"calc",
        L"file:///C:/Windows/win.ini",
        L"\\\\server\\share\\setup.exe",
        L"javascript:alert(1)",
        L"shell:startup",
        L"https://",
        L"",
        L"https://a.example/\n",
        std::wstring(L"https://a.example/\0 calc.exe", 28),
    };
    UrlsManager manager;
    FakeShell shell;
    for (const std::wstring& url : wide) {
        SCOPED_TRACE(tolvar_test::Narrow(url));
        tolvar_test::LogCapture log;
        const size_t before = shell.calls().size();
        EXPECT_FALSE(manager.OpenUrl(url));
        EXPECT_EQ(shell.calls().size(), before);
        EXPECT_EQ(log.Lines(), std::vector<std::wstring>{kRefused});
    }
    for (const std::string& url : {std::string("notepad.exe"), std::string("file:///etc/passwd"),
                                   std::string("https://a.example/\x01", 19), std::string("https://a.example\0x", 19)}) {
        tolvar_test::LogCapture log;
        const size_t before = shell.calls().size();
        EXPECT_FALSE(manager.OpenUrl(url)) << url;
        EXPECT_EQ(shell.calls().size(), before);
        EXPECT_EQ(log.Lines(), std::vector<std::wstring>{kRefused});
    }
}

// StartUrl passes its parameters exactly as given.
TEST(UrlsManagerTest, StartUrlKeepsItsParameters) {
    UrlsManager manager;
    FakeShell shell;
    const std::wstring raw = L"--profile \"C:\\x y\" \"https://www.example.com/\"";
    EXPECT_TRUE(manager.StartUrl(raw));
    ASSERT_EQ(shell.calls().size(), 1u);
    EXPECT_EQ(shell.calls()[0].parameters, raw);
}

// ---- the maker's browser, installed for real --------------------------------------------------

TEST(UrlsManagerBrowser, TheUrlArrivesAsOneArgument) {
    BrowserFolder browser;
    ASSERT_TRUE(browser.ok());
    UninstallEntry entry;
    ASSERT_TRUE(entry.ok());
    ASSERT_TRUE(entry.SetLocation(browser.path()));

    UrlsManager manager;
    long error = -1;
    EXPECT_TRUE(manager.IsVeltrixBrowserInstalled(error));
    EXPECT_EQ(error, 0);

    struct Case {
        const char* label;
        std::wstring wide;   // used when not empty
        std::string narrow;  // UTF-8 otherwise
        std::string arrives;
    };
    const Case cases[] = {
        {"plain", L"https://www.example.com/terms", "", "https://www.example.com/terms"},
        {"quotes as %22", L"https://www.example.com/q?x=\"a b\"&y=\"", "", "https://www.example.com/q?x=%22a b%22&y=%22"},
        {"trailing backslash as %5C", L"https://www.example.com/dir\\\\", "", "https://www.example.com/dir%5C%5C"},
        {"non-ASCII UTF-8 intact", L"", "https://www.example.com/Gr\xC3\xBC\xC3\x9F" "e/\xE6\x9D\xB1\xE4\xBA\xAC",
         "https://www.example.com/Gr\xC3\xBC\xC3\x9F" "e/\xE6\x9D\xB1\xE4\xBA\xAC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_TRUE(c.wide.empty() ? manager.OpenUrl(c.narrow) : manager.OpenUrl(c.wide));
        nlohmann::json started = browser.WaitStarted();
        ASSERT_TRUE(started.is_object()) << "the stand-in browser was not started";
        EXPECT_EQ(started["args"], nlohmann::json::array({c.arrives})) << started.dump();
    }

    // StartUrl: the caller's own parameter text, split as the browser splits it.
    EXPECT_TRUE(manager.StartUrl(L" \"https://www.example.com/\" --flag"));
    nlohmann::json started = browser.WaitStarted();
    EXPECT_EQ(started["args"], nlohmann::json::array({"https://www.example.com/", "--flag"})) << started.dump();
}

// An entry that does not lead to the browser's executable: the shell is used (here seen
// through the seam), and the error code tells why.
TEST(UrlsManagerBrowser, EntriesThatDoNotLeadToTheBrowser) {
    struct Case {
        const char* label;
        REGSAM view;
        int kind;  // 0 folder without the program, 1 a DWORD value, 2 too long a folder, 3 too long a value
        long error;
    };
    const Case cases[] = {
        {"program missing in the folder", KEY_WOW64_32KEY, 0, 0},
        {"entry only in the 64-bit view", KEY_WOW64_64KEY, 0, ERROR_FILE_NOT_FOUND},
        {"location of another type", KEY_WOW64_32KEY, 1, ERROR_UNSUPPORTED_TYPE},
        {"location too long for the path", KEY_WOW64_32KEY, 2, ERROR_FILENAME_EXCED_RANGE},
        {"location longer than its buffer", KEY_WOW64_32KEY, 3, ERROR_MORE_DATA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        tolvar_test::TempDir empty;
        UninstallEntry entry(c.view);
        ASSERT_TRUE(entry.ok());
        bool set = false;
        switch (c.kind) {
            case 0: set = entry.SetLocation(empty.path()); break;
            case 1: set = entry.SetLocationDword(); break;
            case 2: set = entry.SetLocation(L"C:\\" + std::wstring(245, L'x')); break;
            default: set = entry.SetLocation(L"C:\\" + std::wstring(300, L'x')); break;
        }
        ASSERT_TRUE(set);
        UrlsManager manager;
        long error = -1;
        EXPECT_FALSE(manager.IsVeltrixBrowserInstalled(error));
        EXPECT_EQ(error, c.error);
        FakeShell shell;
        EXPECT_TRUE(manager.OpenUrl(std::wstring(L"https://www.example.com/")));
        ASSERT_EQ(shell.calls().size(), 1u);
        EXPECT_EQ(shell.calls()[0].file, WindowsShell());
    }
}

// The real calls: a "browser" that is no program fails to start, the shell is tried and the
// result is false with the shell's code in the log line; with no entry the shell starts.
TEST(UrlsManagerBrowser, RealStartsAndTheFallback) {
    {
        tolvar_test::TempDir folder;
        ASSERT_TRUE(tolvar_test::WriteFileBytes(folder.File(L"VeltrixBrowser.exe"), "not a program"));
        UninstallEntry entry;
        ASSERT_TRUE(entry.ok());
        ASSERT_TRUE(entry.SetLocation(folder.path()));
        UrlsManager manager;
        tolvar_test::LogCapture log;
        EXPECT_FALSE(manager.OpenUrl(std::wstring(L"https://www.example.com/")));
        ASSERT_EQ(log.Lines().size(), 1u);
        const std::wstring line = log.Lines()[0];
        const std::wstring head = L"load veltrix browser error:";
        const std::wstring tail = L"(VxTolvar::UrlsManager::StartUrl)";
        ASSERT_GT(line.size(), head.size() + tail.size());
        EXPECT_EQ(line.substr(0, head.size()), head);
        EXPECT_EQ(line.substr(line.size() - tail.size()), tail);
    }
    UrlsManager manager;
    EXPECT_TRUE(manager.OpenUrl(std::wstring(L"https://www.example.com/")));
    EXPECT_TRUE(UrlsManager::Instance().OpenUrl(std::string("https://www.example.com/")));
}

}  // namespace
