// The Windows-facing piece of OSVersion reachable by the white-box tests. The decisions over
// the numbers (name, checks, build choice) are portable: sysinfo/pure/os_version_rules.h.
#pragma once

#include "sysinfo/pure/os_version_rules.h"

namespace VxTolvar {
namespace os_version_detail {

// Product version of the system folder's kernel32.dll (major, minor, build), which follows the
// installed system rather than the compatibility mode; read is false when the resource cannot
// be had.
portable::VersionReading Kernel32ProductVersion();

}  // namespace os_version_detail
}  // namespace VxTolvar
