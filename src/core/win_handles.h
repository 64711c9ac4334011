// Small owners for Win32 resources, one per kind of handle with its own empty value.
// Resetting keeps the thread's last error, so a failure code survives the cleanup.
// Every resource the library, its program and its tests acquire is owned by one of these:
// nothing is closed by hand.
#pragma once

#include <windows.h>
#include <lm.h>
#include <objbase.h>
#include <setupapi.h>
#include <wincrypt.h>
#include <wlanapi.h>
#include <wtsapi32.h>

#include <cstdlib>
#include <utility>

namespace VxTolvar {
namespace win {

template <typename Traits>
class UniqueResource {
public:
    using Type = typename Traits::Type;

    UniqueResource() noexcept : value_(Traits::Empty()) {}
    explicit UniqueResource(Type value) noexcept : value_(value) {}
    ~UniqueResource() { reset(); }

    UniqueResource(UniqueResource&& other) noexcept : value_(other.release()) {}
    UniqueResource& operator=(UniqueResource&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueResource(const UniqueResource&) = delete;
    UniqueResource& operator=(const UniqueResource&) = delete;

    Type get() const noexcept { return value_; }
    bool valid() const noexcept { return value_ != Traits::Empty(); }
    explicit operator bool() const noexcept { return valid(); }

    Type release() noexcept { return std::exchange(value_, Traits::Empty()); }
    void reset(Type value = Traits::Empty()) noexcept {
        if (valid()) {
            DWORD error = GetLastError();
            Traits::Close(value_);
            SetLastError(error);
        }
        value_ = value;
    }
    // For out-parameters of the API calls: releases the current value first.
    Type* put() noexcept {
        reset();
        return &value_;
    }

private:
    Type value_;
};

// ---- null when empty ------------------------------------------------------------------------
struct HandleTraits {  // process, thread, token, event, mutex, file mapping...
    using Type = HANDLE;
    static Type Empty() { return nullptr; }
    static void Close(Type h) { CloseHandle(h); }
};
struct RegKeyTraits {
    using Type = HKEY;
    static Type Empty() { return nullptr; }
    static void Close(Type h) { RegCloseKey(h); }
};
struct LocalMemTraits {
    using Type = HLOCAL;
    static Type Empty() { return nullptr; }
    static void Close(Type h) { LocalFree(h); }
};
struct ModuleTraits {  // LoadLibrary(Ex) results; never GetModuleHandle's, which are not counted
    using Type = HMODULE;
    static Type Empty() { return nullptr; }
    static void Close(Type h) { FreeLibrary(h); }
};
struct SidTraits {  // AllocateAndInitializeSid
    using Type = PSID;
    static Type Empty() { return nullptr; }
    static void Close(Type p) { FreeSid(p); }
};
template <typename T>
struct WtsMemoryTraits {  // WTSEnumerateSessions, WTSQuerySessionInformation
    using Type = T*;
    static Type Empty() { return nullptr; }
    static void Close(Type p) { WTSFreeMemory(p); }
};
template <typename T>
struct NetApiBufferTraits {  // NetWkstaGetInfo and the other Net* calls
    using Type = T*;
    static Type Empty() { return nullptr; }
    static void Close(Type p) { NetApiBufferFree(p); }
};
template <typename T>
struct MallocTraits {  // std::malloc / std::realloc blocks
    using Type = T*;
    static Type Empty() { return nullptr; }
    static void Close(Type p) { std::free(p); }
};
struct WlanHandleTraits {
    using Type = HANDLE;
    static Type Empty() { return nullptr; }
    static void Close(Type h) { WlanCloseHandle(h, nullptr); }
};
template <typename T>
struct WlanMemoryTraits {  // interface lists and query results of the WLAN client API
    using Type = T*;
    static Type Empty() { return nullptr; }
    static void Close(Type p) { WlanFreeMemory(p); }
};
struct CryptProvTraits {
    using Type = HCRYPTPROV;
    static Type Empty() { return 0; }
    static void Close(Type h) { CryptReleaseContext(h, 0); }
};
struct CryptHashTraits {
    using Type = HCRYPTHASH;
    static Type Empty() { return 0; }
    static void Close(Type h) { CryptDestroyHash(h); }
};
struct CertStoreTraits {
    using Type = HCERTSTORE;
    static Type Empty() { return nullptr; }
    static void Close(Type h) { CertCloseStore(h, 0); }
};
struct CryptMsgTraits {
    using Type = HCRYPTMSG;
    static Type Empty() { return nullptr; }
    static void Close(Type h) { CryptMsgClose(h); }
};
struct CertContextTraits {
    using Type = PCCERT_CONTEXT;
    static Type Empty() { return nullptr; }
    static void Close(Type p) { CertFreeCertificateContext(p); }
};
struct CertChainTraits {
    using Type = PCCERT_CHAIN_CONTEXT;
    static Type Empty() { return nullptr; }
    static void Close(Type p) { CertFreeCertificateChain(p); }
};
struct DesktopTraits {  // CreateDesktop, OpenDesktop; never GetThreadDesktop's, which is not owned
    using Type = HDESK;
    static Type Empty() { return nullptr; }
    static void Close(Type h) { CloseDesktop(h); }
};

// ---- INVALID_HANDLE_VALUE when empty -------------------------------------------------------
struct FileHandleTraits {  // CreateFile and friends
    using Type = HANDLE;
    static Type Empty() { return INVALID_HANDLE_VALUE; }
    static void Close(Type h) { CloseHandle(h); }
};
struct SnapshotTraits {  // CreateToolhelp32Snapshot
    using Type = HANDLE;
    static Type Empty() { return INVALID_HANDLE_VALUE; }
    static void Close(Type h) { CloseHandle(h); }
};
struct FindHandleTraits {  // FindFirstFile(Ex)
    using Type = HANDLE;
    static Type Empty() { return INVALID_HANDLE_VALUE; }
    static void Close(Type h) { FindClose(h); }
};
struct DevInfoTraits {  // SetupDiGetClassDevs, SetupDiCreateDeviceInfoList
    using Type = HDEVINFO;
    static Type Empty() { return INVALID_HANDLE_VALUE; }
    static void Close(Type h) { SetupDiDestroyDeviceInfoList(h); }
};

using UniqueHandle = UniqueResource<HandleTraits>;
using UniqueFile = UniqueResource<FileHandleTraits>;
using UniqueSnapshot = UniqueResource<SnapshotTraits>;
using UniqueFind = UniqueResource<FindHandleTraits>;
using UniqueHKey = UniqueResource<RegKeyTraits>;
using UniqueLocal = UniqueResource<LocalMemTraits>;
using UniqueModule = UniqueResource<ModuleTraits>;
using UniqueSid = UniqueResource<SidTraits>;
template <typename T>
using UniqueWtsMemory = UniqueResource<WtsMemoryTraits<T>>;
template <typename T>
using UniqueNetApiBuffer = UniqueResource<NetApiBufferTraits<T>>;
template <typename T>
using UniqueMalloc = UniqueResource<MallocTraits<T>>;
using UniqueWlanHandle = UniqueResource<WlanHandleTraits>;
template <typename T>
using UniqueWlanMemory = UniqueResource<WlanMemoryTraits<T>>;
using UniqueCryptProv = UniqueResource<CryptProvTraits>;
using UniqueCryptHash = UniqueResource<CryptHashTraits>;
using UniqueCertStore = UniqueResource<CertStoreTraits>;
using UniqueCryptMsg = UniqueResource<CryptMsgTraits>;
using UniqueCertContext = UniqueResource<CertContextTraits>;
using UniqueCertChain = UniqueResource<CertChainTraits>;
using UniqueDevInfo = UniqueResource<DevInfoTraits>;
using UniqueDesktop = UniqueResource<DesktopTraits>;

// A COM interface pointer: Release on reset. put() serves CoCreateInstance and QueryInterface.
template <typename T>
class ComPtr {
public:
    ComPtr() noexcept = default;
    explicit ComPtr(T* p) noexcept : p_(p) {}
    ~ComPtr() { reset(); }
    ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    ComPtr& operator=(ComPtr&& other) noexcept {
        if (this != &other) {
            reset();
            p_ = std::exchange(other.p_, nullptr);
        }
        return *this;
    }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;

    T* get() const noexcept { return p_; }
    T* operator->() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    void reset() noexcept {
        if (p_) {
            DWORD error = GetLastError();
            p_->Release();
            SetLastError(error);
            p_ = nullptr;
        }
    }
    T** put() noexcept {
        reset();
        return &p_;
    }
    void** put_void() noexcept { return reinterpret_cast<void**>(put()); }

private:
    T* p_ = nullptr;
};

// Initialises COM on this thread for a scope and balances it: CoUninitialize only when the
// CoInitializeEx call succeeded (S_OK or S_FALSE). A thread already in the other apartment
// gets RPC_E_CHANGED_MODE, keeps its apartment, and COM is still usable there.
class ComInit {
public:
    explicit ComInit(DWORD apartment = COINIT_APARTMENTTHREADED) noexcept
        : hr_(CoInitializeEx(nullptr, apartment)) {}
    ~ComInit() {
        if (SUCCEEDED(hr_)) CoUninitialize();
    }
    ComInit(const ComInit&) = delete;
    ComInit& operator=(const ComInit&) = delete;

    // COM can be used on this thread (initialised here, before, or in the other apartment).
    bool usable() const noexcept { return SUCCEEDED(hr_) || hr_ == RPC_E_CHANGED_MODE; }
    HRESULT result() const noexcept { return hr_; }

private:
    HRESULT hr_;
};

// Runs the calling thread as the token's user for a scope (ImpersonateLoggedOnUser) and
// reverts when it ends. A null token, or a failed impersonation, leaves the thread as it is.
class Impersonation {
public:
    explicit Impersonation(HANDLE token) noexcept : active_(token && ImpersonateLoggedOnUser(token)) {}
    ~Impersonation() {
        if (active_) RevertToSelf();
    }
    Impersonation(const Impersonation&) = delete;
    Impersonation& operator=(const Impersonation&) = delete;

private:
    bool active_;
};

}  // namespace win
}  // namespace VxTolvar
