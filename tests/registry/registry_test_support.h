// Shared pieces of the registry tests: a unique scratch key under HKEY_CURRENT_USER\Software
// (removed afterwards, whatever the test did to its rights), raw registry reads that do not
// go through RegistryUtils, and access to the object's private state.
#pragma once

#include <windows.h>
#include <winternl.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/win_handles.h"
#include "tolvar/registry/registry_utils.h"

namespace VxTolvar {
struct RegistryUtilsProbe {
    static long LastResult(const RegistryUtils& registry) { return registry.lastResult_; }
    // What RegistryUtilsConnect does with the key a connection gives.
    static void ConnectRoot(RegistryUtils& registry, HKEY connected) { registry.ConnectRootKey(connected); }
    static HKEY FeathRootKey(RegistryUtils& registry, const std::wstring& path, std::wstring& rest) {
        return registry.FeathRootKey(path, rest);
    }
    // The path moved in, so that the call itself makes no copy of it.
    static HKEY FeathRootKeyMoved(RegistryUtils& registry, std::wstring&& path, std::wstring& rest) {
        return registry.FeathRootKey(std::move(path), rest);
    }
};
}  // namespace VxTolvar

namespace regtest {

using VxTolvar::RegistryUtils;
using VxTolvar::RegistryUtilsProbe;

inline long LastResult(const RegistryUtils& registry) { return RegistryUtilsProbe::LastResult(registry); }

inline std::wstring UniqueName(const std::wstring& stem) {
    static LONG counter = 0;
    return stem + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount64()) + L"-" +
           std::to_wstring(InterlockedIncrement(&counter));
}

struct RawValue {
    LSTATUS status = ERROR_FILE_NOT_FOUND;
    DWORD type = REG_NONE;
    std::vector<BYTE> bytes;
};

inline RawValue ReadRaw(HKEY root, const std::wstring& key, const std::wstring& name, REGSAM view = 0) {
    RawValue raw;
    VxTolvar::win::UniqueHKey handle;
    raw.status = RegOpenKeyExW(root, key.c_str(), 0, KEY_QUERY_VALUE | view, handle.put());
    if (raw.status != ERROR_SUCCESS) return raw;
    DWORD size = 0;
    raw.status = RegQueryValueExW(handle.get(), name.c_str(), nullptr, &raw.type, nullptr, &size);
    if (raw.status == ERROR_SUCCESS) {
        raw.bytes.resize(size);
        raw.status = RegQueryValueExW(handle.get(), name.c_str(), nullptr, &raw.type, raw.bytes.data(), &size);
        raw.bytes.resize(size);
    }
    return raw;
}

inline bool RawKeyExists(HKEY root, const std::wstring& key, REGSAM view = 0) {
    VxTolvar::win::UniqueHKey handle;
    return RegOpenKeyExW(root, key.c_str(), 0, KEY_QUERY_VALUE | view, handle.put()) == ERROR_SUCCESS;
}

inline std::vector<BYTE> Bytes(const void* data, size_t size) {
    const BYTE* p = static_cast<const BYTE*>(data);
    return std::vector<BYTE>(p, p + size);
}

// ntdll calls for what Win32 cannot do: name a key whose name holds a NUL, read a key's NT
// path (a link's target), delete a key through its own handle (a link, not its target).
namespace nt {
using NtCreateKeyFn = LONG(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, ULONG, PUNICODE_STRING, ULONG, PULONG);
using NtOpenKeyFn = LONG(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES);
using NtDeleteKeyFn = LONG(NTAPI*)(HANDLE);
using NtQueryKeyFn = LONG(NTAPI*)(HANDLE, int, PVOID, ULONG, PULONG);

template <typename Fn>
Fn Get(const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), name)));
}

inline OBJECT_ATTRIBUTES Attributes(HKEY parent, UNICODE_STRING& name, const std::wstring& text, ULONG flags) {
    name.Buffer = const_cast<wchar_t*>(text.data());
    name.Length = name.MaximumLength = static_cast<USHORT>(text.size() * sizeof(wchar_t));
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &name, flags, parent, nullptr);
    return attributes;
}

// Creates parent\`name`, a counted name that may hold NULs.
inline LONG CreateKey(HKEY parent, const std::wstring& name) {
    UNICODE_STRING text;
    OBJECT_ATTRIBUTES attributes = Attributes(parent, text, name, 0);
    HANDLE key = nullptr;
    LONG status = Get<NtCreateKeyFn>("NtCreateKey")(&key, KEY_ALL_ACCESS, &attributes, 0, nullptr, 0, nullptr);
    VxTolvar::win::UniqueHKey owner(static_cast<HKEY>(key));
    return status;
}

// Deletes parent\`name` itself (OBJ_OPENLINK: a link is deleted, never its target).
inline LONG DeleteKey(HKEY parent, const std::wstring& name) {
    UNICODE_STRING text;
    OBJECT_ATTRIBUTES attributes = Attributes(parent, text, name, 0x100 /* OBJ_OPENLINK */);
    HANDLE key = nullptr;
    LONG status = Get<NtOpenKeyFn>("NtOpenKey")(&key, DELETE, &attributes);
    if (status != 0) return status;
    VxTolvar::win::UniqueHKey owner(static_cast<HKEY>(key));
    return Get<NtDeleteKeyFn>("NtDeleteKey")(key);
}

// The NT path of `key` ("\REGISTRY\User\<sid>\..."), the form a link's target takes.
inline std::wstring KeyPath(HKEY key) {
    std::vector<BYTE> buffer(4096);
    ULONG size = 0;
    if (Get<NtQueryKeyFn>("NtQueryKey")(key, 3 /* KeyNameInformation */, buffer.data(),
                                         static_cast<ULONG>(buffer.size()), &size) != 0) {
        return L"";
    }
    ULONG bytes = *reinterpret_cast<const ULONG*>(buffer.data());
    return std::wstring(reinterpret_cast<const wchar_t*>(buffer.data() + sizeof(ULONG)), bytes / sizeof(wchar_t));
}
}  // namespace nt

// Every key and value below `key`, as sorted lines ("path", "path : name = type bytes"):
// two snapshots are equal when nothing below changed. A subkey whose name holds a NUL
// cannot be opened by name; it is listed, not entered.
inline void Snapshot(HKEY key, const std::wstring& path, std::vector<std::wstring>& lines) {
    auto hex = [](const BYTE* data, DWORD size) {
        static const wchar_t digits[] = L"0123456789abcdef";
        std::wstring text;
        for (DWORD i = 0; i < size; ++i) {
            text += digits[data[i] >> 4];
            text += digits[data[i] & 15];
        }
        return text;
    };
    lines.push_back(path);
    for (DWORD index = 0;; ++index) {
        wchar_t name[16384];
        DWORD nameSize = 16384;
        BYTE data[4096];
        DWORD dataSize = sizeof data;
        DWORD type = 0;
        if (RegEnumValueW(key, index, name, &nameSize, nullptr, &type, data, &dataSize) != ERROR_SUCCESS) break;
        lines.push_back(path + L" : " + hex(reinterpret_cast<const BYTE*>(name), nameSize * 2) + L" = " +
                        std::to_wstring(type) + L" " + hex(data, dataSize));
    }
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        DWORD size = 256;
        if (RegEnumKeyExW(key, index, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        const std::wstring child(name, size);
        VxTolvar::win::UniqueHKey sub;
        if (child.find(L'\0') != std::wstring::npos ||
            RegOpenKeyExW(key, child.c_str(), REG_OPTION_OPEN_LINK, KEY_READ, sub.put()) != ERROR_SUCCESS) {
            lines.push_back(path + L"\\[" + hex(reinterpret_cast<const BYTE*>(name), size * 2) + L"]");
            continue;
        }
        Snapshot(sub.get(), path + L"\\" + child, lines);
    }
}

inline std::vector<std::wstring> Snapshot(HKEY key) {
    std::vector<std::wstring> lines;
    Snapshot(key, L"", lines);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// A scratch key HKCU\Software\<unique>, with helpers to fill it through the raw API.
class ScratchKeyTest : public ::testing::Test {
protected:
    void SetUp() override {
        name_ = UniqueName(L"TolvarRegTest");
        path_ = L"Software\\" + name_;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  keyOwner_.put(), nullptr),
                  ERROR_SUCCESS);
        key_ = keyOwner_.get();
    }

    void TearDown() override {
        // Give locked keys their rights back through the handles kept for that, then remove all.
        PSECURITY_DESCRIPTOR open = nullptr;
        if (ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;;KA;;;WD)", SDDL_REVISION_1, &open, nullptr)) {
            VxTolvar::win::UniqueLocal openOwner(open);
            for (const VxTolvar::win::UniqueHKey& locked : locked_) {
                RegSetKeySecurity(locked.get(), DACL_SECURITY_INFORMATION, open);
            }
        }
        locked_.clear();
        keyOwner_.reset();
        key_ = nullptr;
        RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
        RegDeleteKeyW(HKEY_CURRENT_USER, path_.c_str());
        EXPECT_FALSE(RawKeyExists(HKEY_CURRENT_USER, path_)) << "scratch key left behind";
    }

    // Creates path_\sub (and its parents).
    void MakeKey(const std::wstring& sub) {
        VxTolvar::win::UniqueHKey handle;
        ASSERT_EQ(RegCreateKeyExW(key_, sub.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, handle.put(), nullptr),
                  ERROR_SUCCESS);
    }

    void SetRaw(const std::wstring& sub, const std::wstring& name, DWORD type, const void* data, DWORD size) {
        VxTolvar::win::UniqueHKey handle;
        ASSERT_EQ(RegCreateKeyExW(key_, sub.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, handle.put(), nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExW(handle.get(), name.c_str(), 0, type, static_cast<const BYTE*>(data), size),
                  ERROR_SUCCESS);
    }

    void SetRawString(const std::wstring& sub, const std::wstring& name, const std::wstring& text,
                      DWORD type = REG_SZ) {
        SetRaw(sub, name, type, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    }

    // Creates path_\sub and gives it the DACL `sddl`; the key keeps a full-rights handle so
    // that TearDown can undo it.
    void Lock(const std::wstring& sub, const wchar_t* sddl) {
        VxTolvar::win::UniqueHKey handle;
        ASSERT_EQ(RegCreateKeyExW(key_, sub.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | WRITE_DAC, nullptr, handle.put(),
                                  nullptr),
                  ERROR_SUCCESS);
        const HKEY locked = handle.get();
        locked_.push_back(std::move(handle));
        PSECURITY_DESCRIPTOR sd = nullptr;
        ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &sd, nullptr));
        VxTolvar::win::UniqueLocal sdOwner(sd);
        ASSERT_EQ(RegSetKeySecurity(locked, DACL_SECURITY_INFORMATION, sd), ERROR_SUCCESS);
    }

    RawValue Raw(const std::wstring& sub, const std::wstring& name) {
        return ReadRaw(HKEY_CURRENT_USER, Sub(sub), name);
    }

    // path_ + "\" + sub (path_ itself for an empty sub).
    std::wstring Sub(const std::wstring& sub) const { return sub.empty() ? path_ : path_ + L"\\" + sub; }

    std::wstring name_;
    std::wstring path_;
    VxTolvar::win::UniqueHKey keyOwner_;
    HKEY key_ = nullptr;  // keyOwner_'s key
    std::vector<VxTolvar::win::UniqueHKey> locked_;
};

}  // namespace regtest
