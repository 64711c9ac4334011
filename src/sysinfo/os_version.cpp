#include "tolvar/sysinfo/os_version.h"

#include <windows.h>
#include <lm.h>

#include <cstdlib>
#include <memory>

#include "sysinfo/os_version_internal.h"

namespace VxTolvar {
namespace os_version_detail {

std::wstring NameFor(int major, int minor, bool workstation, bool amd64, bool serverR2,
                     const std::wstring& fallback) {
    if (major == 5) {
        switch (minor) {
            case 0: return L"Windows 2000";
            case 1: return L"Windows XP";
            case 2:
                // x64 XP reports 5.2 like Server 2003.
                if (workstation && amd64) return L"Windows XP";
                return serverR2 ? L"Windows Server 2003 R2" : L"Windows Server 2003";
            default: break;
        }
    } else if (major == 6) {
        switch (minor) {
            case 0: return workstation ? L"Windows Vista" : L"Windows Server 2008";
            case 1: return workstation ? L"Windows 7" : L"Windows Server 2008 R2";
            case 2: return workstation ? L"Windows 8" : L"Windows Server 2012";
            case 3: return workstation ? L"Windows 8.1" : L"Windows Server 2012 R2";
            case 4: return L"Windows 10";  // the preview builds of 10 reported 6.4
            default: break;
        }
    }
    return fallback;
}

bool AtLeast(int haveMajor, int haveMinor, int haveServicePack, int levels, int major, int minor,
             int servicePack) {
    if (haveMajor != major || levels == 1) return haveMajor >= major;
    if (haveMinor != minor || levels == 2) return haveMinor >= minor;
    return haveServicePack >= servicePack;
}

int ChooseBuild(int finalMajor, int finalMinor, int versionMajor, int versionMinor, int versionBuild,
                bool kernel32Read, int kernel32Major, int kernel32Minor, int kernel32Build) {
    if (versionMajor == finalMajor && versionMinor == finalMinor) return versionBuild;
    if (kernel32Read && kernel32Major == finalMajor && kernel32Minor == finalMinor) return kernel32Build;
    return 0;
}

}  // namespace os_version_detail

namespace {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

struct NetApiBufferDeleter {
    void operator()(void* p) const { NetApiBufferFree(p); }
};

}  // namespace

namespace os_version_detail {

FileVersionNumbers Kernel32ProductVersion() {
    FileVersionNumbers result;
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeW(L"kernel32.dll", &handle);
    if (size == 0) return result;
    std::unique_ptr<void, FreeDeleter> data(std::malloc(size));
    if (!data || !GetFileVersionInfoW(L"kernel32.dll", 0, size, data.get())) return result;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(data.get(), L"\\", reinterpret_cast<void**>(&fixed), &length) || !fixed ||
        length < sizeof(VS_FIXEDFILEINFO))
        return result;
    result.read = true;
    result.major = HIWORD(fixed->dwProductVersionMS);
    result.minor = LOWORD(fixed->dwProductVersionMS);
    result.build = HIWORD(fixed->dwProductVersionLS);
    return result;
}

}  // namespace os_version_detail

OSVersion::OSVersion() {
    namespace d = os_version_detail;

    OSVERSIONINFOEXW info = {};
    info.dwOSVersionInfoSize = sizeof info;
    BYTE productType = 0;
    // Deprecated, and shimmed to 6.2 without a compatibility manifest; the workstation
    // information below corrects major and minor.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info))) {
#pragma GCC diagnostic pop
        major_ = static_cast<int>(info.dwMajorVersion);
        minor_ = static_cast<int>(info.dwMinorVersion);
        build_ = static_cast<int>(info.dwBuildNumber);
        platform_ = PlatformWindowsNT;
        servicePackMajor_ = info.wServicePackMajor;
        servicePackMinor_ = info.wServicePackMinor;
        productType = info.wProductType;
    }
    const int versionMajor = major_;
    const int versionMinor = minor_;
    const int versionBuild = build_;

    SYSTEM_INFO system = {};
    if (major_ > 5 || (major_ == 5 && minor_ >= 1)) GetNativeSystemInfo(&system);
    architecture_ = system.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64 ? ArchitectureAmd64
                                                                                   : ArchitectureOther;

    if (major_ > 5 || (major_ == 5 && minor_ >= 2)) {
        int major = 0;
        int minor = 0;
        LPBYTE raw = nullptr;
        NET_API_STATUS status = NetWkstaGetInfo(nullptr, 100, &raw);
        std::unique_ptr<BYTE, NetApiBufferDeleter> buffer(raw);  // freed whatever the status
        d::FileVersionNumbers kernel32;
        if (status == NERR_Success && buffer) {
            const WKSTA_INFO_100* wksta = reinterpret_cast<const WKSTA_INFO_100*>(buffer.get());
            major = static_cast<int>(wksta->wki100_ver_major);
            minor = static_cast<int>(wksta->wki100_ver_minor);
            if (major != versionMajor || minor != versionMinor) kernel32 = d::Kernel32ProductVersion();
        } else {
            kernel32 = d::Kernel32ProductVersion();
            major = kernel32.major;
            minor = kernel32.minor;
        }
        major_ = major;
        minor_ = minor;
        if (status == NERR_Success && buffer) {
            // The workstation information has no build number: keep one that agrees with it.
            build_ = d::ChooseBuild(major, minor, versionMajor, versionMinor, versionBuild, kernel32.read,
                                    kernel32.major, kernel32.minor, kernel32.build);
        } else {
            build_ = kernel32.build;
        }
        name_ = L"Windows";
    }

    name_ = d::NameFor(major_, minor_, productType == VER_NT_WORKSTATION,
                       architecture_ == ArchitectureAmd64, GetSystemMetrics(SM_SERVERR2) != 0, name_);
}

OSVersion::OSVersion(const OSVersion& other) = default;
OSVersion& OSVersion::operator=(const OSVersion& other) = default;
OSVersion::~OSVersion() = default;

bool OSVersion::Check(int major) const {
    return os_version_detail::AtLeast(major_, minor_, servicePackMajor_, 1, major, 0, 0);
}
bool OSVersion::Check(int major, int minor) const {
    return os_version_detail::AtLeast(major_, minor_, servicePackMajor_, 2, major, minor, 0);
}
bool OSVersion::Check(int major, int minor, int servicePack) const {
    return os_version_detail::AtLeast(major_, minor_, servicePackMajor_, 3, major, minor, servicePack);
}

int OSVersion::Build() const { return build_; }
int OSVersion::Major() const { return major_; }
int OSVersion::Minor() const { return minor_; }
std::wstring OSVersion::Name() const { return name_; }
OSVersion::Platform OSVersion::PlatformGet() const { return platform_; }
OSVersion::Architecture OSVersion::ArchitectureGet() const { return architecture_; }
int OSVersion::ServicePackMajor() const { return servicePackMajor_; }
int OSVersion::ServicePackMinor() const { return servicePackMinor_; }

}  // namespace VxTolvar
