// The running Windows version, found once when the object is made, with a display name and
// "at least this version" checks. Never logs or throws.
#pragma once

#include <string>

#include "tolvar/export.h"

namespace VxTolvar {

class TOLVAR_API OSVersion {
public:
    enum Platform {
        PlatformWindowsNT = 0,   // the only value produced
    };
    enum Architecture {
        ArchitectureOther = 0,   // anything but x64 (also when the native information was not asked for)
        ArchitectureAmd64 = 1,   // PROCESSOR_ARCHITECTURE_AMD64
    };

    // Gathers the version: GetVersionExW, then the workstation information (which is not
    // subject to the compatibility shims) for major and minor from 5.2 on, with kernel32.dll's
    // version resource as its fallback (which then gives the build too). When the workstation
    // information answers, Build() is the GetVersionExW build if that agrees with its
    // major.minor, else kernel32.dll's build if that agrees, else 0.
    OSVersion();
    OSVersion(const OSVersion& other);
    OSVersion& operator=(const OSVersion& other);
    ~OSVersion();

    // Major version >= major.
    bool Check(int major) const;
    // Greater major, or equal major and minor >= minor.
    bool Check(int major, int minor) const;
    // As above, but on equal major and minor the service-pack major must be >= servicePack.
    bool Check(int major, int minor, int servicePack) const;

    int Build() const;
    int Major() const;
    int Minor() const;
    // "Windows 7", "Windows Server 2012 R2" ...; plain "Windows" for 10 and later.
    std::wstring Name() const;
    Platform PlatformGet() const;
    Architecture ArchitectureGet() const;
    int ServicePackMajor() const;
    int ServicePackMinor() const;

private:
    friend struct OSVersionLayout;  // compile-time check of the field layout
    Architecture architecture_ = ArchitectureOther;
    int build_ = 0;
    int major_ = 0;
    int minor_ = 0;
    std::wstring name_;
    Platform platform_ = PlatformWindowsNT;
    int servicePackMajor_ = 0;
    int servicePackMinor_ = 0;
};

}  // namespace VxTolvar
