// Allocation failures inside the registry functions: each one returns its failure result with
// one "out of memory" log line, and no exception leaves it. This program links the library's
// objects and replaces operator new, so that the n-th allocation after arming fails (once);
// every n is tried until a call makes fewer allocations than that.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "registry/registry_test_support.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace {
long g_countdown = -1;  // allocations left before the one that fails; -1: disarmed
bool g_injected = false;
}  // namespace

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"  // malloc and free pair up here

void* operator new(std::size_t size) {
    if (g_countdown >= 0 && g_countdown-- == 0) {
        g_countdown = -1;
        g_injected = true;
        throw std::bad_alloc();
    }
    if (void* block = std::malloc(size ? size : 1)) return block;
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace regtest {
namespace {

constexpr long kMaxAllocations = 400;

struct Outcome {
    bool failed;  // the call gave its failure result
    bool escaped;
};

// One "out of memory" line: for the function called, or for the one inside it that ran out.
bool OneOutOfMemoryLine(const tolvar_test::LogCapture& log) {
    std::vector<tolvar_test::LogCapture::Entry> entries = log.Entries();
    return entries.size() == 1 && entries[0].level == LOG_LEVEL_ERROR &&
           entries[0].line.rfind(L"out of memory(VxTolvar::", 0) == 0;
}

// Runs `call` with the n-th allocation failing, for every n the call reaches. Each failure
// must give the failure result and one log line; `operation` names the call for the traces.
void Sweep(const std::string& operation, const std::function<void()>& prepare, const std::function<bool()>& call,
           const std::function<void()>& check = {}) {
    long n = 0;
    for (; n < kMaxAllocations; ++n) {
        SCOPED_TRACE(testing::Message() << operation << ", allocation " << n << " fails");
        if (prepare) prepare();
        tolvar_test::LogCapture log;
        Outcome outcome{false, false};
        g_injected = false;
        g_countdown = n;
        try {
            outcome.failed = call();
        } catch (...) {
            outcome.escaped = true;
        }
        g_countdown = -1;
        if (!g_injected) break;  // every allocation of the call succeeded: done
        EXPECT_FALSE(outcome.escaped) << "an exception left the library";
        EXPECT_TRUE(outcome.failed) << "not the failure result";
        EXPECT_TRUE(OneOutOfMemoryLine(log)) << "not one log line";
        if (check) check();
        if (::testing::Test::HasFailure()) return;
    }
    EXPECT_GT(n, 0) << operation << " allocates nothing: the sweep tried nothing";
    EXPECT_LT(n, kMaxAllocations);
}

using AllocationFailure = ScratchKeyTest;

TEST_F(AllocationFailure, KeysAndPathsGiveTheFailureResult) {
    MakeKey(L"A\\B");
    RegistryUtils registry;
    const std::wstring scratch = L"\\" + path_;
    auto atScratch = [&] { ASSERT_TRUE(registry.OpenKey(scratch, false)); };
    auto unchanged = [&] { EXPECT_EQ(registry.GetCurrentPath(), path_); };
    const std::wstring a = L"A", ab = L"A\\B";
    Sweep("RegistryUtils::OpenKey", atScratch, [&] { return !registry.OpenKey(a, false); }, unchanged);
    Sweep("RegistryUtils::OpenKey", atScratch, [&] { return !registry.OpenKey(HKEY_CURRENT_USER, ab, true); },
          unchanged);
    Sweep("RegistryUtils::OpenKeyReadOnly", atScratch, [&] { return !registry.OpenKeyReadOnly(a); }, unchanged);
    Sweep("RegistryUtils::OpenKeyReadOnly", atScratch,
          [&] { return !registry.OpenKeyReadOnly(HKEY_CURRENT_USER, ab); }, unchanged);
    Sweep("RegistryUtils::GetCurrentPath", atScratch, [&] { return registry.GetCurrentPath().empty(); });

    std::wstring path, rest;
    Sweep("RegistryUtils::FeathRootKey", [&] { path = L"HKEY_LOCAL_MACHINE\\Software\\A-name-past-the-short-form"; },
          [&] { return RegistryUtilsProbe::FeathRootKeyMoved(registry, std::move(path), rest) == registry.GetRootKey(); });
}

TEST_F(AllocationFailure, CopiesStartWithoutACurrentKey) {
    RegistryUtils original;
    ASSERT_TRUE(original.OpenKey(path_, false));
    Sweep("RegistryUtils::RegistryUtils", nullptr, [&] {
        RegistryUtils copy(original);
        return copy.GetCurrentKey() == nullptr && copy.GetRootKey() == HKEY_CURRENT_USER;
    });
    RegistryUtils assigned;
    Sweep("RegistryUtils::operator=", [&] { assigned.CloseKey(); }, [&] {
        assigned = original;
        return assigned.GetCurrentKey() == nullptr;
    });
}

TEST_F(AllocationFailure, EnumerationAndValuesGiveTheFailureResult) {
    MakeKey(L"E\\one");
    MakeKey(L"E\\two");
    SetRawString(L"E", L"v", L"value");
    SetRawString(L"E", L"w", L"other");
    SetRawString(L"E", L"a-value-name-past-the-short-form", L"long");
    RegistryUtils registry;
    ASSERT_TRUE(registry.OpenKey(Sub(L"E"), false));
    std::vector<std::wstring> list;
    auto stale = [&] { list = {L"stale"}; };
    auto listUntouched = [&] { EXPECT_EQ(list, std::vector<std::wstring>{L"stale"}); };
    Sweep("RegistryUtils::GetKeyNames", stale, [&] { return !registry.GetKeyNames(list); }, listUntouched);
    Sweep("RegistryUtils::GetValueNames", stale, [&] { return !registry.GetValueNames(list); }, listUntouched);
    // Every argument is made before the sweep: only the library's own allocations fail.
    const std::wstring keyE = Sub(L"E");
    const std::string w = "a-value-name-past-the-short-form", two = "two";
    Sweep("RegistryUtils::IsSubKeyExist", nullptr,
          [&] { return !RegistryUtils::IsSubKeyExist(HKEY_CURRENT_USER, keyE, w); });
    Sweep("RegistryUtils::IsRegKeyExist", nullptr,
          [&] { return !RegistryUtils::IsRegKeyExist(HKEY_CURRENT_USER, keyE, two); });

    std::wstring text;
    const std::wstring v = L"v";
    Sweep("RegistryUtils::ReadString", nullptr, [&] { return !registry.ReadString(v, text) && text.empty(); });
    std::wstring target = L"renamed";
    Sweep("RegistryUtils::RenameValue", nullptr, [&] { return !registry.RenameValue(v, target); }, [&] {
        EXPECT_EQ(Raw(L"E", L"v").bytes, Bytes(L"value", 12));
        EXPECT_EQ(Raw(L"E", L"renamed").status, ERROR_FILE_NOT_FOUND);
    });
}

TEST_F(AllocationFailure, TreeDeletesGiveTheFailureResult) {
    auto tree = [&] {
        MakeKey(L"T\\a\\b\\c");
        MakeKey(L"T\\d");
    };
    RegistryUtils registry;
    const std::wstring keyT = Sub(L"T"), t = L"T";
    Sweep("RegistryUtils::DeleteKey", tree, [&] { return !registry.DeleteKey(keyT); });
    Sweep("RegistryUtils::RegDeleteAll", tree, [&] { return !RegistryUtils::RegDeleteAll(key_, t); });
}

TEST(AllocationFailureServicePath, TheRewriteGivesUpWithALogLine) {
    constexpr wchar_t kServiceKey[] = L"SYSTEM\\CurrentControlSet\\Services\\TezoMainService";
    ASSERT_FALSE(RawKeyExists(HKEY_LOCAL_MACHINE, kServiceKey)) << "the prefix already has the service key";
    const std::wstring path = L"C:\\Program Files\\a.exe";
    auto store = [&] {
        ASSERT_TRUE(RegistryUtils::SetValue(HKEY_LOCAL_MACHINE, kServiceKey, L"ImagePath", path, KEY_ALL_ACCESS));
    };
    Sweep("RegistryUtils::SetRegTezoServicePath", store, [&] {
        RegistryUtils::SetRegTezoServicePath(true);
        return true;
    }, [&] {
        // Either nothing was written or the whole quoted path: never a part of it.
        std::wstring stored;
        EXPECT_TRUE(RegistryUtils::GetValue(HKEY_LOCAL_MACHINE, kServiceKey, L"ImagePath", stored, KEY_READ));
        EXPECT_TRUE(stored == path || stored == L"\"" + path + L"\"") << tolvar_test::Narrow(stored);
    });
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, kServiceKey);
}

}  // namespace
}  // namespace regtest
