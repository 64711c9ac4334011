// Pure pieces of OSVersion, reachable by the white-box tests.
#pragma once

#include <string>

namespace VxTolvar {
namespace os_version_detail {

// Display name for major.minor. `workstation`: wProductType is VER_NT_WORKSTATION;
// `amd64`: the native processor is x64; `serverR2`: GetSystemMetrics(SM_SERVERR2) != 0.
// Returns `fallback` when no row matches (10 and later, unknown versions).
std::wstring NameFor(int major, int minor, bool workstation, bool amd64, bool serverR2,
                     const std::wstring& fallback);

// "At least" comparison over up to three levels (levels 1..3: major, minor, service pack).
bool AtLeast(int haveMajor, int haveMinor, int haveServicePack, int levels, int major, int minor,
             int servicePack);

// The build to report once the workstation information has settled major.minor: the first
// build whose own major.minor agrees (GetVersionExW's, then kernel32.dll's), else 0.
int ChooseBuild(int finalMajor, int finalMinor, int versionMajor, int versionMinor, int versionBuild,
                bool kernel32Read, int kernel32Major, int kernel32Minor, int kernel32Build);

// Product version of kernel32.dll (major, minor, build), which follows the installed system
// rather than the compatibility mode; read is false when the resource cannot be had.
struct FileVersionNumbers {
    bool read = false;
    int major = 0;
    int minor = 0;
    int build = 0;
};
FileVersionNumbers Kernel32ProductVersion();

}  // namespace os_version_detail
}  // namespace VxTolvar
