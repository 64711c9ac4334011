/*
 * Tests process and module enumeration against real processes whose names, paths, DLLs and access
 * rights the tests control. A helper program is copied into a temporary folder, started, and
 * waited for until it reports its DLLs loaded. The tests then query it by name, by id, in the full
 * process list or through its modules, and compare the answers with what the helper object knows.
 * Cases about ended processes must stop the helper, release its handle and wait until the id can
 * no longer be opened. The temporary folder is declared before the helper, so the helper ends
 * before its folder is removed.
 */
#include "tolvar/process/process_utils.h"

#include <windows.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/win_handles.h"
#include "support/temp_dir.h"

namespace {

using tolvar_test::ExeDir;
using tolvar_test::Narrow;
using tolvar_test::TempDir;
using VxTolvar::ModuleInformation;
using VxTolvar::MonProcStruct;
using VxTolvar::ProcessUtils;

// The process id keeps helpers of parallel test runs apart. Without it, a lookup by name could
// count another run's process.
std::wstring Unique(const std::wstring& stem) { return stem + std::to_wstring(GetCurrentProcessId()) + L".exe"; }

std::wstring OwnPath() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

// Windows paths ignore case, and different calls may report the same file in different case.
bool SamePath(const std::wstring& a, const std::wstring& b) { return lstrcmpiW(a.c_str(), b.c_str()) == 0; }

// The length test has to come first, because the subtraction after it would point before the start
// of a shorter text.
bool EndsWith(const std::wstring& text, const std::wstring& tail) {
    return text.size() >= tail.size() && lstrcmpiW(text.c_str() + text.size() - tail.size(), tail.c_str()) == 0;
}

// The waiting helper, copied to `folder` under `name`, started and waited for until it has
// loaded `dlls`. It is told to go (and made to, if need be) when the object goes.
class Waiter {
public:
    // A step that fails returns early with `started_` still false. Callers must therefore check
    // `started()` before using the pid.
    Waiter(const std::wstring& folder, const std::wstring& name, const std::vector<std::wstring>& dlls = {},
           const wchar_t* sddl = nullptr)
        : path_(folder + L"\\" + name) {
        // Counting helpers gives each its own event names within this process, such as
        // `..._1_ready` and `..._2_ready`. With shared names, one helper's signal would count for
        // another.
        static int sequence = 0;
        const std::wstring stem =
            L"tolvar_enum_" + std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(++sequence);
        // Both events must exist before the process starts, since the helper opens them by name
        // and gives up if they are missing. They are manual-reset, so a signal stays set until
        // someone looks.
        ready_.reset(CreateEventW(nullptr, TRUE, FALSE, (stem + L"_ready").c_str()));
        quit_.reset(CreateEventW(nullptr, TRUE, FALSE, (stem + L"_quit").c_str()));
        if (!ready_ || !quit_) return;
        // A second helper with the same folder and name reuses the file. Copying again would fail,
        // as the program may already be running from it.
        if (GetFileAttributesW(path_.c_str()) == INVALID_FILE_ATTRIBUTES &&
            !CopyFileW((ExeDir() + L"\\enum_waiter.exe").c_str(), path_.c_str(), TRUE))
            return;

        // The paths are quoted because they may contain spaces. The event names contain none.
        std::wstring commandLine = L"\"" + path_ + L"\" " + stem + L"_ready " + stem + L"_quit";
        for (const std::wstring& dll : dlls) commandLine += L" \"" + dll + L"\"";
        SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, FALSE};
        VxTolvar::win::UniqueLocal sd;
        PSECURITY_DESCRIPTOR raw = nullptr;
        // `sd` owns the descriptor and frees it at the end of the constructor, so it outlives the
        // CreateProcessW call that reads it. If the text cannot be converted, the process gets
        // default security.
        if (sddl && ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &raw, nullptr)) {
            sd.reset(raw);
            sa.lpSecurityDescriptor = raw;
        }
        STARTUPINFOW si = {};
        si.cb = sizeof si;
        PROCESS_INFORMATION started = {};
        // CreateProcessW may write into the command line, so it needs a modifiable buffer. The
        // access list is applied to the process and not to its thread.
        if (!CreateProcessW(path_.c_str(), &commandLine[0], sd ? &sa : nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                            nullptr, nullptr, &si, &started))
            return;
        process_.reset(started.hProcess);
        VxTolvar::win::UniqueHandle thread(started.hThread);
        pid_ = started.dwProcessId;
        // Waiting on the process as well ends the wait at once if the helper exits early, for
        // instance because a DLL did not load. In that case index 1 is signalled and `started_`
        // stays false.
        HANDLE both[2] = {ready_.get(), process_.get()};
        started_ = WaitForMultipleObjects(2, both, FALSE, 60000) == WAIT_OBJECT_0;
    }
    ~Waiter() { Stop(); }
    Waiter(const Waiter&) = delete;
    Waiter& operator=(const Waiter&) = delete;

    bool started() const { return started_; }
    unsigned long pid() const { return pid_; }
    const std::wstring& path() const { return path_; }

    // Ends the helper and lets go of every handle to it, so that its id no longer opens.
    void Stop() {
        // Makes a second call harmless, such as the destructor's after an explicit `Stop`, and
        // covers a helper that was never created.
        if (!process_) return;
        SetEvent(quit_.get());
        if (WaitForSingleObject(process_.get(), 10000) != WAIT_OBJECT_0) {
            TerminateProcess(process_.get(), 1);
            // Termination only begins with the call above, so the end has to be waited for
            // separately.
            WaitForSingleObject(process_.get(), 5000);
        }
        // The process object lives on while a handle to it is open, so this must be released
        // before its id can stop opening. `pid_` keeps its value for later comparisons.
        process_.reset();
    }

private:
    std::wstring path_;
    VxTolvar::win::UniqueHandle ready_;
    VxTolvar::win::UniqueHandle quit_;
    VxTolvar::win::UniqueHandle process_;
    unsigned long pid_ = 0;
    bool started_ = false;
};

// An ended process can still be opened while anyone holds a handle to it (under Wine for
// about half a second after it ends, longer on a loaded machine): wait until its id no longer
// opens.
bool WaitUntilGone(unsigned long pid) {
    const ULONGLONG deadline = GetTickCount64() + 60000;
    for (;;) {
        // The temporary handle is closed before the sleep. Holding it across the loop would keep
        // the ended process openable and the wait would never succeed.
        if (!VxTolvar::win::UniqueHandle(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid))) return true;
        if (GetTickCount64() > deadline) return false;
        Sleep(50);
    }
}

// The id of a helper that was started in `folder` and has ended since; 0 when it did not start
// or did not go away.
unsigned long EndedProcessId(const std::wstring& folder, const std::wstring& name) {
    Waiter helper(folder, name);
    if (!helper.started()) return 0;
    const unsigned long pid = helper.pid();
    // Stopping explicitly matters here: the destructor would run only after the wait below, with
    // the helper's own handle still keeping the id alive.
    helper.Stop();
    return WaitUntilGone(pid) ? pid : 0;
}

// Works on a copy, so the caller's list keeps its order. Tests use it where the order of
// enumeration is not promised.
std::vector<unsigned long> Sorted(std::vector<unsigned long> ids) {
    std::sort(ids.begin(), ids.end());
    return ids;
}

TEST(ProcessEnumByName, ExactCaseSensitiveNames) {
    TempDir dir;
    const std::wstring name = Unique(L"EnumCase");
    Waiter helper(dir.path(), name);
    ASSERT_TRUE(helper.started());

    // The made-up id must be gone afterwards, which shows that the result replaces the list and is
    // not appended to it.
    std::vector<unsigned long> pids = {12345};
    EXPECT_EQ(ProcessUtils::QueryPidByProcessName(name, pids, VxTolvar::QueryAllProcesses), 0);
    EXPECT_EQ(pids, std::vector<unsigned long>{helper.pid()});
    EXPECT_TRUE(ProcessUtils::IsProcessExists(name));

    std::wstring lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::towlower);
    // The near misses are another case, a missing first letter, an extra last letter and the full
    // path. Each has to give 2 and an empty list, so the match is on the exact file name.
    for (const std::wstring& other : {lower, name.substr(1), name + L"x", dir.File(name)}) {
        SCOPED_TRACE(Narrow(other));
        EXPECT_EQ(ProcessUtils::QueryPidByProcessName(other, pids, VxTolvar::QueryAllProcesses), 2);
        EXPECT_TRUE(pids.empty());
        EXPECT_FALSE(ProcessUtils::IsProcessExists(other));
    }
}

TEST(ProcessEnumByName, AllOrFirstOfSeveral) {
    TempDir dir;
    const std::wstring name = Unique(L"EnumTwin");
    Waiter first(dir.path(), name);
    Waiter second(dir.path(), name);
    ASSERT_TRUE(first.started());
    ASSERT_TRUE(second.started());
    const std::vector<unsigned long> both = Sorted({first.pid(), second.pid()});

    std::vector<unsigned long> pids;
    EXPECT_EQ(ProcessUtils::QueryPidByProcessName(name, pids, VxTolvar::QueryAllProcesses), 0);
    EXPECT_EQ(Sorted(pids), both);

    EXPECT_EQ(ProcessUtils::QueryPidByProcessName(name, pids, VxTolvar::QueryFirstProcess), 0);
    ASSERT_EQ(pids.size(), 1u);
    // Either instance may be listed first, so both ids are accepted.
    EXPECT_TRUE(pids[0] == both[0] || pids[0] == both[1]);
    // Only the first match is asked for, so two instances still count as "exists".
    EXPECT_TRUE(ProcessUtils::IsProcessExists(name));

    second.Stop();
    EXPECT_EQ(ProcessUtils::QueryPidByProcessName(name, pids, VxTolvar::QueryAllProcesses), 0);
    EXPECT_EQ(pids, std::vector<unsigned long>{first.pid()});
}

TEST(ProcessEnumByName, InvalidArgumentsFindNothing) {
    const std::wstring self = OwnPath().substr(OwnPath().find_last_of(L'\\') + 1);
    std::vector<unsigned long> pids = {1, 2, 3};
    EXPECT_EQ(ProcessUtils::QueryPidByProcessName(L"", pids, VxTolvar::QueryAllProcesses), 2);
    EXPECT_TRUE(pids.empty());
    pids = {1};
    // The name belongs to a running process, so the result 2 can come only from the query type,
    // which lies outside the two values used elsewhere.
    EXPECT_EQ(ProcessUtils::QueryPidByProcessName(self, pids, static_cast<VxTolvar::QueryProcessType>(2)), 2);
    EXPECT_TRUE(pids.empty());
    EXPECT_EQ(ProcessUtils::QueryPidByProcessName(self, pids, static_cast<VxTolvar::QueryProcessType>(-1)), 2);
    EXPECT_FALSE(ProcessUtils::IsProcessExists(L""));
    // The test program itself is found by its own name.
    EXPECT_EQ(ProcessUtils::QueryPidByProcessName(self, pids, VxTolvar::QueryAllProcesses), 0);
    EXPECT_NE(std::find(pids.begin(), pids.end(), GetCurrentProcessId()), pids.end());
}

TEST(ProcessEnumImagePath, OpenableProcessesOnly) {
    std::wstring path = L"unchanged";
    // Here 1 means success and 0 failure, the reverse of the lookup by name, where 0 is success.
    EXPECT_EQ(ProcessUtils::QueryProcessNameByPid(GetCurrentProcessId(), path), 1);
    EXPECT_TRUE(SamePath(path, OwnPath())) << Narrow(path);

    TempDir dir;
    const unsigned long ended = EndedProcessId(dir.path(), Unique(L"EnumEnded"));
    ASSERT_NE(ended, 0ul) << "the helper did not start or did not end";

    // 0 and 4 are the idle and system processes. For these and for the ended one the path must
    // stay as it was, so callers cannot rely on its being cleared.
    for (unsigned long pid : {0ul, 4ul, ended}) {
        SCOPED_TRACE(pid);
        path = L"unchanged";
        EXPECT_EQ(ProcessUtils::QueryProcessNameByPid(pid, path), 0);
        EXPECT_EQ(path, L"unchanged");
    }
}

// The mask 0x101000 is SYNCHRONIZE (0x100000) plus PROCESS_QUERY_LIMITED_INFORMATION (0x1000). The
// helper's handle from CreateProcessW has full access regardless, so `Stop` can still end it.
TEST(ProcessEnumImagePath, LimitedQueryAccessStillGivesThePath) {
    TempDir dir;
    // Everyone may only ask for limited information and wait; the creator keeps its own handle.
    Waiter helper(dir.path(), Unique(L"EnumLimited"), {}, L"D:(A;;0x101000;;;WD)");
    ASSERT_TRUE(helper.started());
    std::wstring path;
    EXPECT_EQ(ProcessUtils::QueryProcessNameByPid(helper.pid(), path), 1);
    EXPECT_TRUE(SamePath(path, helper.path())) << Narrow(path);

    // If the fuller right is granted too, the checks above have passed without proving the limited
    // path. The test is then reported as skipped instead of passed.
    if (VxTolvar::win::UniqueHandle(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, helper.pid()))) {
        GTEST_SKIP() << "this system grants PROCESS_QUERY_INFORMATION despite the process's DACL (Wine does), "
                        "so the limited-access retry was not the one that answered";
    }
}

TEST(ProcessEnumAll, ReportsParentsAndKeepsEndedEntries) {
    TempDir dir;
    Waiter helper(dir.path(), Unique(L"EnumChild"));
    ASSERT_TRUE(helper.started());
    const unsigned long self = GetCurrentProcessId();

    std::map<unsigned long, MonProcStruct> processes;
    // Two entries are planted before the call: one for an id that is not running, which must
    // survive untouched, and one for this process with a wrong path, which must be corrected.
    MonProcStruct stale = {};
    stale.present = 7;
    stale.pid = 0x7FFFFFF0;
    wcscpy(stale.imagePath, L"C:\\gone.exe");
    processes[0x7FFFFFF0] = stale;
    MonProcStruct old = {};
    wcscpy(old.imagePath, L"C:\\old.exe");
    processes[self] = old;

    ASSERT_EQ(ProcessUtils::EnumAllProcess(processes), 0);
    EXPECT_EQ(processes.count(0), 0u);
    EXPECT_EQ(processes.count(4), 0u);
    EXPECT_EQ(processes[0x7FFFFFF0].present, 7);  // not running, left as it was
    EXPECT_STREQ(processes[0x7FFFFFF0].imagePath, L"C:\\gone.exe");

    // The count is checked first because `operator[]` would insert an empty entry for a missing id
    // and hide its absence.
    ASSERT_EQ(processes.count(self), 1u);
    EXPECT_EQ(processes[self].present, 1);
    EXPECT_EQ(processes[self].pid, self);
    EXPECT_TRUE(SamePath(processes[self].imagePath, OwnPath())) << Narrow(processes[self].imagePath);

    ASSERT_EQ(processes.count(helper.pid()), 1u);
    const MonProcStruct child = processes[helper.pid()];
    EXPECT_EQ(child.present, 1);
    EXPECT_EQ(child.pid, helper.pid());
    EXPECT_TRUE(SamePath(child.imagePath, helper.path())) << Narrow(child.imagePath);
    EXPECT_EQ(child.parentPid, self);
    EXPECT_TRUE(SamePath(child.parentImagePath, OwnPath())) << Narrow(child.parentImagePath);
    // The planted entry passes too, since its key and pid were set alike. Index 260 is checked as
    // the terminator, leaving room for 260 characters before it.
    for (const auto& entry : processes) {
        EXPECT_EQ(entry.first, entry.second.pid);
        EXPECT_EQ(entry.second.imagePath[260], L'\0');
        EXPECT_EQ(entry.second.parentImagePath[260], L'\0');
    }

    // Ended since the first call: its entry stays as it was; running ones are refreshed.
    helper.Stop();
    // The path is spoiled again so that the second call has something to repair. Otherwise an
    // untouched entry would look the same as a refreshed one.
    wcscpy(processes[self].imagePath, L"C:\\old.exe");
    ASSERT_EQ(ProcessUtils::EnumAllProcess(processes), 0);
    // The map is a running record, not a snapshot: an ended process keeps its entry, so presence
    // in the map does not prove that it still runs.
    ASSERT_EQ(processes.count(helper.pid()), 1u);
    EXPECT_TRUE(SamePath(processes[helper.pid()].imagePath, helper.path()));
    EXPECT_EQ(processes[helper.pid()].parentPid, self);
    EXPECT_TRUE(SamePath(processes[self].imagePath, OwnPath()));
}

// The pointer refers into the caller's vector, so it is valid only while that vector is not
// changed. No match gives null.
const ModuleInformation* FindModule(const std::vector<ModuleInformation>& modules, const std::wstring& tail) {
    for (const ModuleInformation& m : modules)
        if (EndsWith(m.modulePath, tail)) return &m;
    return nullptr;
}

std::wstring Repeat(const std::wstring& piece, int times) {
    std::wstring text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

TEST(ProcessEnumModules, ModulesOfAnotherProcessWithTheirVersionTexts) {
    TempDir dir;
    const std::wstring longTexts = ExeDir() + L"\\enum_longtexts.dll";
    const std::wstring noVersion = ExeDir() + L"\\enum_noversion.dll";
    Waiter helper(dir.path(), Unique(L"EnumModules"), {longTexts, noVersion});
    ASSERT_TRUE(helper.started());

    // One marked entry is put in first, so what the call finds starts at index 1.
    std::vector<ModuleInformation> modules(1);
    wcscpy(modules[0].modulePath, L"kept");
    // Nonzero means success here and 0 failure, unlike the process list, which returns 0 on
    // success.
    EXPECT_NE(ProcessUtils::EnumAllModule(helper.pid(), modules), 0);
    ASSERT_GT(modules.size(), 3u);
    EXPECT_STREQ(modules[0].modulePath, L"kept");  // appended, not cleared

    // The program comes first.
    EXPECT_TRUE(SamePath(modules[1].modulePath, helper.path())) << Narrow(modules[1].modulePath);
    EXPECT_STREQ(modules[1].fileDescription, L"Tolvar enumeration test helper");

    const ModuleInformation* texts = FindModule(modules, L"\\enum_longtexts.dll");
    ASSERT_NE(texts, nullptr);
    EXPECT_TRUE(SamePath(texts->modulePath, longTexts));
    // The company text has 8 + 23 * 4 = 100 characters and the description 12 + 32 * 4 = 140. Both
    // exceed their fields, so they are cut to 63 and 127 characters, leaving room for the
    // terminator.
    const std::wstring company = L"Company-" + Repeat(L"0123", 23);
    const std::wstring description = L"Description-" + Repeat(L"abcd", 32);
    ASSERT_EQ(company.size(), 100u);
    EXPECT_EQ(std::wstring(texts->companyName), company.substr(0, 63));
    EXPECT_EQ(std::wstring(texts->fileDescription), description.substr(0, 127));
    EXPECT_NE(texts->baseAddress, 0u);
    EXPECT_GT(texts->imageSize, 0u);

    // A module without version information is still listed, with its address and empty texts.
    const ModuleInformation* bare = FindModule(modules, L"\\enum_noversion.dll");
    ASSERT_NE(bare, nullptr);
    EXPECT_STREQ(bare->companyName, L"");
    EXPECT_STREQ(bare->fileDescription, L"");
    EXPECT_NE(bare->baseAddress, 0u);
    EXPECT_NE(bare->baseAddress, texts->baseAddress);

    // System DLLs come with their own version texts.
    const ModuleInformation* kernel32 = FindModule(modules, L"\\kernel32.dll");
    ASSERT_NE(kernel32, nullptr);
    EXPECT_STRNE(kernel32->companyName, L"");
}

TEST(ProcessEnumModules, OwnModulesAtTheirLoadAddresses) {
    std::vector<ModuleInformation> modules;
    ASSERT_NE(ProcessUtils::EnumAllModule(GetCurrentProcessId(), modules), 0);
    ASSERT_FALSE(modules.empty());
    EXPECT_TRUE(SamePath(modules[0].modulePath, OwnPath()));
    // A module handle is the address where the module is loaded, so it can be compared directly
    // with the reported base.
    EXPECT_EQ(modules[0].baseAddress, reinterpret_cast<ULONG_PTR>(GetModuleHandleW(nullptr)));

    const ModuleInformation* library = FindModule(modules, L"\\Tolvar.dll");
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(library->baseAddress, reinterpret_cast<ULONG_PTR>(GetModuleHandleW(L"Tolvar.dll")));
    EXPECT_STREQ(library->fileDescription, L"Tolvar system-utility library");
    for (const ModuleInformation& m : modules) {
        // The last element of each array must be the terminator, even where a longer text had to
        // be cut.
        EXPECT_EQ(m.modulePath[259], L'\0');
        EXPECT_EQ(m.fileDescription[127], L'\0');
        EXPECT_EQ(m.companyName[63], L'\0');
    }
}

TEST(ProcessEnumModules, ProcessThatCannotBeOpened) {
    TempDir dir;
    const unsigned long ended = EndedProcessId(dir.path(), Unique(L"EnumGone"));
    ASSERT_NE(ended, 0ul) << "the helper did not start or did not end";

    // Two blank entries are supplied so that the final size shows that a failed call neither adds
    // to the list nor clears it.
    std::vector<ModuleInformation> modules(2);
    EXPECT_EQ(ProcessUtils::EnumAllModule(ended, modules), 0);
    EXPECT_EQ(ProcessUtils::EnumAllModule(0, modules), 0);
    EXPECT_EQ(modules.size(), 2u);
}

}  // namespace
