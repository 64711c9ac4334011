// Which machine and which Windows the application runs on: the factory product version and
// its "C" version code, the system SKU and serial number, and the Windows product name, build
// branch, build number and update revision. Every function returns "" when its value cannot be
// had; nothing throws.
//
// The factory version file "c:\recovery\OEM\version.txt" (UTF-16 with a byte-order mark, or
// single-byte text) is the source; its content is copied to "Version" under
// HKLM\HARDWARE\DESCRIPTION\System\Product, which is what is read back and cleaned.
// HKLM\HARDWARE is volatile: a missing Product key is created volatile, so the copy lasts until
// the next restart and is made again from the file on the first call after it.
#pragma once

#include <string>

#include "tolvar/export.h"

namespace VxTolvar {

class TOLVAR_API EnvironmentInfo {
public:
    EnvironmentInfo& operator=(const EnvironmentInfo& other);  // nothing to copy
    EnvironmentInfo& operator=(EnvironmentInfo&& other);

    // Refreshes the registry copy from the factory file (when it can be read and is not
    // empty), then returns GetVersionFromRegistry().
    static std::string GetProductVersion();
    // The registry copy, cleaned: control characters dropped, spaces trimmed, cut before the
    // first "_". A copy of 63 characters or more gives "".
    static std::string GetVersionFromRegistry();
    // "C" and three digits: the SMBIOS system SKU when it is exactly that, else the first such
    // code in the product version.
    static std::string GetProductCVersion();
    static std::string GetDeviceName();  // always ""
    // HKLM\HARDWARE\DESCRIPTION\System\BIOS "SystemSKU", as UTF-8.
    static std::string GetSystemSKU();
    // The SMBIOS system serial number in the ANSI code page, kept once it is not empty.
    static std::string GetSerialNumber();
    // HKLM\Software\Microsoft\Windows NT\CurrentVersion values in the ANSI code page:
    // "ProductName" and "BuildBranch" (under 128 bytes), "CurrentBuildNumber" (under 129
    // characters), "UBR" (a 4-byte REG_DWORD) in decimal.
    static std::string GetOsVersion();
    static std::string GetOsBuildBranch();
    static std::string GetOsCurrentBuildNumber();
    static std::string GetOsUBR();
    // Build number "." update revision (19045.3803); "" when either is missing.
    static std::string GetOsBuildVersion();
};

}  // namespace VxTolvar
