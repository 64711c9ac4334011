// The name checks of RegistryUtils against the raw calls they stand for, on keys of 1k, 4k and
// 16k values (IsSubKeyExist) and subkeys (IsRegKeyExist), made under a scratch key of
// HKEY_CURRENT_USER that is removed at the end. The name asked for is one in the middle, in
// another letter case. Two baselines each: the single raw call on a key already open (what a
// caller holding the key pays), and the open, ask, close a caller without one writes. The time
// per check at 16k against 1k tells whether the cost grows with the number of names.
#include <windows.h>

#include <cstdint>
#include <string>

#include "bench.h"
#include "core/win_handles.h"
#include "tolvar/registry/registry_utils.h"

namespace {

using VxTolvar::RegistryUtils;
using VxTolvar::win::UniqueHKey;

constexpr int64_t kSizes[] = {1024, 4096, 16384};

const std::wstring& ScratchPath() {
    static const std::wstring path = L"Software\\TolvarRegistryBench-" + std::to_wstring(GetCurrentProcessId());
    return path;
}

std::wstring SizePath(int64_t size, bool subKeys) {
    return ScratchPath() + (subKeys ? L"\\keys" : L"\\values") + std::to_wstring(static_cast<long long>(size));
}

std::wstring Name(int64_t index) { return L"Entry-" + std::to_wstring(static_cast<long long>(index)); }
// The middle entry in upper case, as a caller might spell it.
std::string AskedName(int64_t size) { return "ENTRY-" + std::to_string(static_cast<long long>(size / 2)); }
std::wstring AskedWide(int64_t size) { return L"ENTRY-" + std::to_wstring(static_cast<long long>(size / 2)); }

// Made once per size and kind, on first use.
void Prepare(int64_t size, bool subKeys) {
    UniqueHKey key;
    DWORD disposition = 0;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, SizePath(size, subKeys).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        key.put(), &disposition) != ERROR_SUCCESS ||
        disposition == REG_OPENED_EXISTING_KEY) {
        return;
    }
    const DWORD data = 1;
    for (int64_t i = 0; i < size; ++i) {
        if (subKeys) {
            UniqueHKey child;
            RegCreateKeyExW(key.get(), Name(i).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, child.put(), nullptr);
        } else {
            RegSetValueExW(key.get(), Name(i).c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data);
        }
    }
}

struct Cleanup {
    ~Cleanup() {
        RegDeleteTreeW(HKEY_CURRENT_USER, ScratchPath().c_str());
        RegDeleteKeyW(HKEY_CURRENT_USER, ScratchPath().c_str());
    }
};

void Fail(benchmark::State& state, const char* what) { state.SkipWithError(what); }

void IsSubKeyExistBody(benchmark::State& state) {
    Prepare(state.range(0), false);
    const std::wstring key = SizePath(state.range(0), false);
    const std::string name = AskedName(state.range(0));
    if (!RegistryUtils::IsSubKeyExist(HKEY_CURRENT_USER, key, name)) return Fail(state, "value not found");
    for (auto _ : state) benchmark::DoNotOptimize(RegistryUtils::IsSubKeyExist(HKEY_CURRENT_USER, key, name));
}

void RawQueryValueBody(benchmark::State& state) {
    Prepare(state.range(0), false);
    UniqueHKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, SizePath(state.range(0), false).c_str(), 0, KEY_QUERY_VALUE, key.put()) !=
        ERROR_SUCCESS) {
        return Fail(state, "key missing");
    }
    const std::wstring name = AskedWide(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(RegQueryValueExW(key.get(), name.c_str(), nullptr, nullptr, nullptr, nullptr));
    }
}

void RawOpenQueryCloseBody(benchmark::State& state) {
    Prepare(state.range(0), false);
    const std::wstring path = SizePath(state.range(0), false);
    const std::wstring name = AskedWide(state.range(0));
    for (auto _ : state) {
        UniqueHKey key;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_QUERY_VALUE, key.put()) == ERROR_SUCCESS) {
            benchmark::DoNotOptimize(RegQueryValueExW(key.get(), name.c_str(), nullptr, nullptr, nullptr, nullptr));
        }
    }
}

void IsRegKeyExistBody(benchmark::State& state) {
    Prepare(state.range(0), true);
    const std::wstring key = SizePath(state.range(0), true);
    const std::string name = AskedName(state.range(0));
    if (!RegistryUtils::IsRegKeyExist(HKEY_CURRENT_USER, key, name)) return Fail(state, "subkey not found");
    for (auto _ : state) benchmark::DoNotOptimize(RegistryUtils::IsRegKeyExist(HKEY_CURRENT_USER, key, name));
}

// A subkey opened from its parent's handle and closed again.
void RawOpenKeyBody(benchmark::State& state) {
    Prepare(state.range(0), true);
    UniqueHKey parent;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, SizePath(state.range(0), true).c_str(), 0, KEY_ENUMERATE_SUB_KEYS,
                      parent.put()) != ERROR_SUCCESS) {
        return Fail(state, "key missing");
    }
    const std::wstring name = AskedWide(state.range(0));
    for (auto _ : state) {
        UniqueHKey child;
        benchmark::DoNotOptimize(RegOpenKeyExW(parent.get(), name.c_str(), 0, KEY_QUERY_VALUE, child.put()));
    }
}

// Without a parent handle: the whole path from the root, then closed.
void RawOpenPathBody(benchmark::State& state) {
    Prepare(state.range(0), true);
    const std::wstring path = SizePath(state.range(0), true) + L"\\" + AskedWide(state.range(0));
    for (auto _ : state) {
        UniqueHKey child;
        benchmark::DoNotOptimize(RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_QUERY_VALUE, child.put()));
    }
}

}  // namespace

void RegisterBenchmarks() {
    static Cleanup cleanup;
    // Every key is made before the first measurement, so no run pays for the making.
    for (int64_t size : kSizes) {
        Prepare(size, false);
        Prepare(size, true);
    }
    const auto us = [](bench::Benchmark* b) { b->Unit(benchmark::kMicrosecond); };
    const std::vector<int64_t> sizes(std::begin(kSizes), std::end(kSizes));
    bench::Compare("IsSubKeyExist", IsSubKeyExistBody, "RegQueryValueExW", RawQueryValueBody, us, sizes);
    bench::Compare("RegistryUtils::IsSubKeyExist", IsSubKeyExistBody, "RegOpenKeyExW+RegQueryValueExW+RegCloseKey",
                   RawOpenQueryCloseBody, us, sizes);
    bench::Compare("IsRegKeyExist", IsRegKeyExistBody, "RegOpenKeyExW(parent handle)+RegCloseKey", RawOpenKeyBody, us,
                   sizes);
    bench::Compare("RegistryUtils::IsRegKeyExist", IsRegKeyExistBody, "RegOpenKeyExW(full path)+RegCloseKey",
                   RawOpenPathBody, us, sizes);
    bench::ComparePerUnit("IsSubKeyExist/16384", 1, "IsSubKeyExist/1024", 1);
    bench::ComparePerUnit("IsRegKeyExist/16384", 1, "IsRegKeyExist/1024", 1);
}
