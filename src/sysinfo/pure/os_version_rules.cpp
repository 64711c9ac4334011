/*
 * Turns version numbers that the caller has already gathered into a name, a yes/no comparison and
 * a build number. The three functions are independent and ask the system nothing, so their results
 * depend on the arguments alone.
 */
#include "sysinfo/pure/os_version_rules.h"

namespace VxTolvar {
namespace portable {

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

bool AtLeast(const VersionLevels& have, const VersionLevels& want, int levels) {
    // A level decides as soon as it differs or is the last one asked for. So 6.1 with no service
    // pack is at least 6.0 with service pack 2, even with levels 3.
    if (have.major != want.major || levels == 1) return have.major >= want.major;
    if (have.minor != want.minor || levels == 2) return have.minor >= want.minor;
    return have.servicePack >= want.servicePack;
}

int ChooseBuild(const BuildSources& sources) {
    // The order matters when both readings agree. With 10.0 settled, a versionEx of 6.2 is passed
    // over and a kernel32 of 10.0 build 19041 gives 19041.
    for (const VersionReading* reading : {&sources.versionEx, &sources.kernel32}) {
        if (reading->read && reading->major == sources.major && reading->minor == sources.minor)
            return reading->build;
    }
    return 0;
}

}  // namespace portable
}  // namespace VxTolvar
