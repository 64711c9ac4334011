// The decisions of OSVersion over the numbers the system gave: the display name, the
// "at least" checks and the choice of the build number. Portable: no Windows header.
#pragma once

#include <string>

namespace VxTolvar {
namespace portable {

// Display name for major.minor. `workstation`: wProductType is VER_NT_WORKSTATION;
// `amd64`: the native processor is x64; `serverR2`: GetSystemMetrics(SM_SERVERR2) != 0.
// Returns `fallback` when no row matches (10 and later, unknown versions).
std::wstring NameFor(int major, int minor, bool workstation, bool amd64, bool serverR2,
                     const std::wstring& fallback);

// A version as far as the checks compare it.
struct VersionLevels {
    int major = 0;
    int minor = 0;
    int servicePack = 0;
};

// `have` is at least `want`, comparing the first `levels` levels (1: major only, 2: major and
// minor, 3: and the service pack on equal major and minor).
bool AtLeast(const VersionLevels& have, const VersionLevels& want, int levels);

// One reading of the version; `read` is false when its source could not be had.
struct VersionReading {
    bool read = false;
    int major = 0;
    int minor = 0;
    int build = 0;
};

// What the build number is chosen from once the workstation information has settled major
// and minor (it carries no build of its own).
struct BuildSources {
    int major = 0;               // as settled
    int minor = 0;
    VersionReading versionEx;    // GetVersionExW's, shimmed by the compatibility mode
    VersionReading kernel32;     // kernel32.dll's product version, which follows the system
};

// The build of the first reading whose own major.minor agrees with the settled one
// (GetVersionExW's, then kernel32.dll's); 0 when neither does.
int ChooseBuild(const BuildSources& sources);

}  // namespace portable
}  // namespace VxTolvar
