/*
 * Tests the inner steps of process enumeration and of the console-user lookup without depending on
 * what happens to be running. The process walk takes its system query as a function pointer, so
 * the tests pass in the real query behind a counter, or fakes that fail, ask for a larger buffer
 * or return a crafted list. Fakes and tests share the globals for call counts and requested sizes,
 * which a test must reset before it starts the walk. The console-user steps are called directly
 * with made-up session lists, session ids and account names.
 */
#include <windows.h>
#include <winternl.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "process/process_enum_internal.h"

namespace {

namespace d = VxTolvar::process_enum_detail;
using VxTolvar::MonProcStruct;

// The status that means "buffer too small". The walk must answer it with a larger buffer, whereas
// other failures end it.
constexpr LONG kLengthMismatch = static_cast<LONG>(0xC0000004);

// ---- the process walk over a supplied query function ------------------------------------

d::QuerySystemInformationFn RealQuery() {
    // The function is looked up at run time in ntdll, which is loaded in every Windows process.
    // Going through `void*` keeps the compiler from objecting to the change of function type.
    return reinterpret_cast<d::QuerySystemInformationFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "ZwQuerySystemInformation")));
}

// A plain function pointer carries no state, so the count has to live in a global.
int g_realCalls = 0;
LONG WINAPI CountingQuery(ULONG infoClass, void* buffer, ULONG size, ULONG* returned) {
    ++g_realCalls;
    return RealQuery()(infoClass, buffer, size, returned);
}

TEST(ProcessWalk, GrowsASmallFirstBuffer) {
    g_realCalls = 0;
    std::map<unsigned long, MonProcStruct> processes;
    ASSERT_EQ(d::EnumAllProcessWith(&CountingQuery, 64, processes), 0);
    EXPECT_GE(g_realCalls, 2);  // 64 bytes cannot hold the list
    ASSERT_EQ(processes.count(GetCurrentProcessId()), 1u);
    EXPECT_EQ(processes[GetCurrentProcessId()].present, 1);
}

// A null query gives the fixed result 10, while a failing query's status comes back unchanged.
// Neither adds an entry to the map.
TEST(ProcessWalk, MissingFunctionAndFailedQuery) {
    std::map<unsigned long, MonProcStruct> processes;
    EXPECT_EQ(d::EnumAllProcessWith(nullptr, d::kFirstProcessBufferSize, processes), 10);
    auto denied = [](ULONG, void*, ULONG, ULONG*) -> LONG { return static_cast<LONG>(0xC0000022); };
    EXPECT_EQ(d::EnumAllProcessWith(denied, d::kFirstProcessBufferSize, processes), static_cast<LONG>(0xC0000022));
    EXPECT_TRUE(processes.empty());
}

// A made-up list of the idle process, the system process and one fake process (whose ids
// do not run), available only once the buffer holds 768 bytes; until then "too small" with
// no length at all.
std::vector<ULONG> g_sizesAsked;
constexpr ULONG kFakePid = 0x7FFFFFF8;
constexpr ULONG kFakeParent = 0x7FFFFFFC;
// Entries sit at 0, 256 and 512, so the list needs 3 * 256 = 768 bytes. The stride must be no
// smaller than the structure, or entries would overlap.
constexpr ULONG kEntryStride = 256;

// `next` counts from the start of this entry, not of the buffer, and 0 marks the last entry.
void PutEntry(void* buffer, ULONG offset, ULONG next, ULONG_PTR pid, ULONG_PTR parent) {
    SYSTEM_PROCESS_INFORMATION entry = {};
    entry.NextEntryOffset = next;
    entry.UniqueProcessId = reinterpret_cast<HANDLE>(pid);
    entry.InheritedFromUniqueProcessId = reinterpret_cast<HANDLE>(parent);
    std::memcpy(static_cast<BYTE*>(buffer) + offset, &entry, sizeof entry);
}

LONG WINAPI FakeQuery(ULONG infoClass, void* buffer, ULONG size, ULONG* returned) {
    g_sizesAsked.push_back(size);
    // Class 5 is the process list. Refusing other classes makes the test fail if the walk asks for
    // something else.
    if (infoClass != 5) return static_cast<LONG>(0xC0000003);
    *returned = 0;
    if (size < 3 * kEntryStride) return kLengthMismatch;
    std::memset(buffer, 0, size);
    PutEntry(buffer, 0, kEntryStride, 0, 0);
    PutEntry(buffer, kEntryStride, kEntryStride, 4, 0);
    PutEntry(buffer, 2 * kEntryStride, 0, kFakePid, kFakeParent);
    *returned = 3 * kEntryStride;
    return 0;
}

TEST(ProcessWalk, ZeroLengthAnswersStillGrowAndPseudoProcessesAreSkipped) {
    static_assert(sizeof(SYSTEM_PROCESS_INFORMATION) <= kEntryStride, "entry stride");
    g_sizesAsked.clear();
    std::map<unsigned long, MonProcStruct> processes;
    ASSERT_EQ(d::EnumAllProcessWith(&FakeQuery, 64, processes), 0);
    // With no length to go by, the walk doubles its buffer: 512 is still below 768, and 1024 is
    // the first size that fits.
    EXPECT_EQ(g_sizesAsked, (std::vector<ULONG>{64, 128, 256, 512, 1024}));
    ASSERT_EQ(processes.size(), 1u);
    const MonProcStruct& fake = processes[kFakePid];
    EXPECT_EQ(fake.present, 1);
    EXPECT_EQ(fake.pid, kFakePid);
    EXPECT_EQ(fake.parentPid, kFakeParent);
    EXPECT_STREQ(fake.imagePath, L"");  // no such process to ask
    EXPECT_STREQ(fake.parentImagePath, L"");
}

LONG WINAPI RunawayOffsetQuery(ULONG, void* buffer, ULONG size, ULONG* returned) {
    std::memset(buffer, 0, size);
    // The offset of 256 MB lies far beyond the 1024-byte buffer. Following it would read foreign
    // memory, so the walk has to end there, keep the first entry and still report success.
    PutEntry(buffer, 0, 0x10000000, kFakePid, 0);  // points far past the buffer
    *returned = sizeof(SYSTEM_PROCESS_INFORMATION);
    return 0;
}

TEST(ProcessWalk, StopsAtAnOffsetOutsideTheBuffer) {
    std::map<unsigned long, MonProcStruct> processes;
    ASSERT_EQ(d::EnumAllProcessWith(&RunawayOffsetQuery, 1024, processes), 0);
    EXPECT_EQ(processes.size(), 1u);
}

// ---- the console-user steps ----------------------------------------------------------

TEST(ConsoleUserSteps, FirstActiveSession) {
    WTS_SESSION_INFOW sessions[] = {
        {0, nullptr, WTSDisconnected},
        {3, nullptr, WTSActive},
        {5, nullptr, WTSActive},
    };
    // 99 is in none of the sessions, so it shows later whether a failed search left the output
    // alone.
    DWORD session = 99;
    EXPECT_TRUE(d::FirstActiveSession(sessions, 3, session));
    EXPECT_EQ(session, 3u);
    session = 99;
    // A count of 1 exposes just the disconnected session, so nothing active is found even though
    // the array holds two active ones.
    EXPECT_FALSE(d::FirstActiveSession(sessions, 1, session));
    EXPECT_FALSE(d::FirstActiveSession(sessions, 0, session));
    EXPECT_FALSE(d::FirstActiveSession(nullptr, 3, session));
    EXPECT_EQ(session, 99u);
}

TEST(ConsoleUserSteps, UserNameAndSidText) {
    // With the session's token (Wine hands it to any caller) and without one (no such session).
    const std::wstring consoleUser = d::SessionUserName(WTSGetActiveConsoleSessionId());
    const std::wstring ownUser = d::SessionUserName(0xFFFFFFF0);
    ASSERT_NE(consoleUser.find(L'\\'), std::wstring::npos);
    EXPECT_EQ(ownUser, consoleUser);

    const std::wstring sid = d::SidTextOfAccount(consoleUser);
    EXPECT_EQ(sid.rfind(L"S-1-5-", 0), 0u);
    EXPECT_EQ(d::SidTextOfAccount(L""), L"");  // not the computer's own SID
    EXPECT_EQ(d::SidTextOfAccount(L"no-such-user-tolvar-enum"), L"");
}

}  // namespace
