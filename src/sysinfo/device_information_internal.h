// Internals of DeviceInformention, reachable by the white-box tests: the removal through the
// class installer with its calls replaceable (some are stubs under Wine), and the mapping of
// configuration manager results to Windows errors.
#pragma once

#include <windows.h>
#include <cfgmgr32.h>
#include <setupapi.h>

#include <string>
#include <vector>

#include "tolvar/sysinfo/device_information.h"

namespace VxTolvar {
namespace device_detail {

struct ClassInstallerCalls {
    decltype(&::SetupDiGetDeviceInfoListDetailW) getListDetail;
    decltype(&::CM_Get_Device_ID_ExW) getDeviceIdEx;
    decltype(&::SetupDiSetClassInstallParamsW) setClassInstallParams;
    decltype(&::SetupDiCallClassInstaller) callClassInstaller;
};

// The system's own functions.
const ClassInstallerCalls& SystemClassInstallerCalls();

// UnstallDeviceByHardwareIdEx with `calls` in place of the system's functions.
unsigned long RemoveThroughClassInstaller(const std::wstring& hardwareId, const GUID& classGuid,
                                          const ClassInstallerCalls& calls);

// GetInternalDeviceHardwareId with `getStatus` in place of CM_Get_DevNode_Status (which
// answers status 0 for every device under Wine).
std::vector<HardWareIdInfo> InternalDevices(const GUID& classGuid, decltype(&::CM_Get_DevNode_Status) getStatus);

// The Windows error for a configuration manager result: 0 for CR_SUCCESS, `fallback` for a
// result without a closer error.
unsigned long ConfigRetToWin32(CONFIGRET result, unsigned long fallback);

}  // namespace device_detail
}  // namespace VxTolvar
