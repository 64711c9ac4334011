#include "tolvar/sysinfo/os_version.h"

#include "core/layout_check.h"

#include <windows.h>
#include <lm.h>

#include <cstdlib>
#include <vector>

#include "core/version_resource.h"
#include "core/win_handles.h"
#include "sysinfo/os_version_internal.h"
#include "tolvar/core/safe_string.h"

namespace VxTolvar {

namespace os_version_detail {

portable::VersionReading Kernel32ProductVersion() {
    portable::VersionReading result;
    // By its full path in the system folder: a bare name would be looked for along the DLL
    // search path, the application's own folder first.
    wchar_t path[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryW(path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH || VxSafe::wcscat_s(path, MAX_PATH, L"\\kernel32.dll") != 0)
        return result;
    std::vector<unsigned char> data;
    if (!version_resource::Read(path, data)) return result;
    VS_FIXEDFILEINFO fixedInfo = {};
    if (version_resource::FixedInfo(data.data(), fixedInfo) != 1) return result;
    const VS_FIXEDFILEINFO* fixed = &fixedInfo;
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
    // Stays 0 when GetVersionExW fails, and NameFor is then told that this is not a workstation.
    BYTE productType = 0;
    portable::VersionReading versionEx;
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
        // Kept apart from the members, which are overwritten below while ChooseBuild still needs
        // this first reading.
        versionEx = {true, major_, minor_, build_};
    }

    SYSTEM_INFO system = {};
    // Reports the machine's real architecture even to a 32-bit process on 64-bit Windows. When the
    // call is skipped, the zeroed structure reads as Intel x86 and gives ArchitectureOther.
    if (major_ > 5 || (major_ == 5 && minor_ >= 1)) GetNativeSystemInfo(&system);
    architecture_ = system.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64 ? ArchitectureAmd64
                                                                                   : ArchitectureOther;

    if (major_ > 5 || (major_ == 5 && minor_ >= 2)) {
        win::UniqueNetApiBuffer<WKSTA_INFO_100> wksta;  // freed whatever the status
        NET_API_STATUS status = NetWkstaGetInfo(nullptr, 100, reinterpret_cast<LPBYTE*>(wksta.put()));
        if (status == NERR_Success && wksta) {
            portable::BuildSources sources;
            sources.major = static_cast<int>(wksta.get()->wki100_ver_major);
            sources.minor = static_cast<int>(wksta.get()->wki100_ver_minor);
            sources.versionEx = versionEx;
            // The file is read only when the first reading is missing or disagrees. A shimmed 6.2
            // against a workstation 10.0 does so, while 10.0 against 10.0 saves the file access.
            if (!versionEx.read || sources.major != versionEx.major || sources.minor != versionEx.minor)
                sources.kernel32 = d::Kernel32ProductVersion();
            major_ = sources.major;
            minor_ = sources.minor;
            // The workstation information has no build number: keep one that agrees with it.
            build_ = portable::ChooseBuild(sources);
        } else {
            // Without workstation information the three numbers are replaced together, so that
            // they come from one source.
            const portable::VersionReading kernel32 = d::Kernel32ProductVersion();
            major_ = kernel32.major;
            minor_ = kernel32.minor;
            build_ = kernel32.build;
        }
        name_ = L"Windows";
    }

    // SM_SERVERR2 is needed because Windows Server 2003 and its R2 release share version 5.2. The
    // current name_ goes in as the last argument, so it has to be set before this call.
    name_ = portable::NameFor(major_, minor_, productType == VER_NT_WORKSTATION,
                              architecture_ == ArchitectureAmd64, GetSystemMetrics(SM_SERVERR2) != 0, name_);
}

OSVersion::OSVersion(const OSVersion& other) = default;
OSVersion& OSVersion::operator=(const OSVersion& other) = default;
OSVersion::~OSVersion() = default;

bool OSVersion::Check(int major) const {
    // The last argument is the number of parts the caller gave; the zeros merely fill the
    // remaining places.
    return portable::AtLeast({major_, minor_, servicePackMajor_}, {major, 0, 0}, 1);
}
bool OSVersion::Check(int major, int minor) const {
    return portable::AtLeast({major_, minor_, servicePackMajor_}, {major, minor, 0}, 2);
}
bool OSVersion::Check(int major, int minor, int servicePack) const {
    return portable::AtLeast({major_, minor_, servicePackMajor_}, {major, minor, servicePack}, 3);
}

// These return what the constructor stored and do not query the system again.
int OSVersion::Build() const { return build_; }
int OSVersion::Major() const { return major_; }
int OSVersion::Minor() const { return minor_; }
std::wstring OSVersion::Name() const { return name_; }
OSVersion::Platform OSVersion::PlatformGet() const { return platform_; }
OSVersion::Architecture OSVersion::ArchitectureGet() const { return architecture_; }
int OSVersion::ServicePackMajor() const { return servicePackMajor_; }
int OSVersion::ServicePackMinor() const { return servicePackMinor_; }

}  // namespace VxTolvar

// ---- the binary layout callers were built against (x64) ----

namespace VxTolvar {

struct OSVersionLayout {
    TOLVAR_LAYOUT_BEGIN
    TOLVAR_FIELD(OSVersion, architecture_, OSVersion::Architecture, 0);
    TOLVAR_FIELD(OSVersion, build_, int, 4);
    TOLVAR_FIELD(OSVersion, major_, int, 8);
    TOLVAR_FIELD(OSVersion, minor_, int, 12);
    TOLVAR_FIELD(OSVersion, name_, std::wstring, 16);
    TOLVAR_FIELD(OSVersion, platform_, OSVersion::Platform, 48);
    TOLVAR_FIELD(OSVersion, servicePackMajor_, int, 52);
    TOLVAR_FIELD(OSVersion, servicePackMinor_, int, 56);
    TOLVAR_SIZE(OSVersion, 64);
    static_assert(sizeof(OSVersion::Architecture) == 4 && sizeof(OSVersion::Platform) == 4, "32-bit enumerations");
    TOLVAR_LAYOUT_END
};

}  // namespace VxTolvar
