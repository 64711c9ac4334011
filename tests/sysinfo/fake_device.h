// Root-enumerated devices made by the tests with chosen properties, through SetupAPI. They
// persist in the machine's device registry, so every one is removed when its object goes, and
// a test program sweeps its private class once before it starts (leftovers of a killed run).
#pragma once

#include <windows.h>
#include <cfgmgr32.h>
#include <devpkey.h>  // declarations; fake_device.cpp holds the definitions
#include <devpropdef.h>
#include <setupapi.h>

#include <string>
#include <vector>

#include "core/win_handles.h"

namespace tolvar_test {

// Declared here because mingw's setupapi.h lacks it (libsetupapi.a has it).
extern "C" WINSETUPAPI BOOL WINAPI SetupDiSetDevicePropertyW(HDEVINFO, PSP_DEVINFO_DATA, const DEVPROPKEY*, DEVPROPTYPE,
                                                             const BYTE*, DWORD, DWORD);

// Property keys the tests set, by the SDK's own names: a key copied from the library's table
// would let a wrong key there pass.
namespace keys {
// EnumDeviceProperty 0-15. Value 5's key carries no device name in the SDK, which names it
// for device containers.
const DEVPROPKEY kTable[16] = {
    DEVPKEY_Device_DeviceDesc,    DEVPKEY_Device_Manufacturer,       DEVPKEY_Device_DriverVersion,
    DEVPKEY_Device_HardwareIds,   DEVPKEY_Device_EnumeratorName,     DEVPKEY_DeviceContainer_Category,
    DEVPKEY_Device_FriendlyName,  DEVPKEY_NAME,                      DEVPKEY_Device_DriverInfPath,
    DEVPKEY_Device_InstanceId,    DEVPKEY_Device_DriverProvider,     DEVPKEY_Device_Stack,
    DEVPKEY_Device_Parent,        DEVPKEY_Device_LocationInfo,       DEVPKEY_Device_ProblemCode,
    DEVPKEY_Device_Address,
};
const DEVPROPKEY kHardwareIds = DEVPKEY_Device_HardwareIds;
const DEVPROPKEY kDeviceDesc = DEVPKEY_Device_DeviceDesc;
const DEVPROPKEY kClass = DEVPKEY_Device_Class;
const DEVPROPKEY kParent = DEVPKEY_Device_Parent;
const DEVPROPKEY kFirstInstallDate = DEVPKEY_Device_FirstInstallDate;
}  // namespace keys

// Private setup classes of the tests: no system device belongs to them.
constexpr GUID kTestClass = {0x5e0a7c41, 0x7d3b, 0x4c2e, {0x9f, 0x10, 0x6b, 0x2d, 0x8e, 0x41, 0x3a, 0x77}};
constexpr GUID kOtherTestClass = {0x5e0a7c42, 0x7d3b, 0x4c2e, {0x9f, 0x10, 0x6b, 0x2d, 0x8e, 0x41, 0x3a, 0x77}};
constexpr GUID kEmptyTestClass = {0x5e0a7c43, 0x7d3b, 0x4c2e, {0x9f, 0x10, 0x6b, 0x2d, 0x8e, 0x41, 0x3a, 0x77}};

class FakeDevice {
public:
    // Creates and registers ROOT\<name>\<instance> in `classGuid` with these hardware ids (a
    // list; an empty vector sets none) and description (none when empty).
    FakeDevice(const std::wstring& instanceId, const GUID& classGuid, const std::vector<std::wstring>& hardwareIds,
               const std::wstring& description = L"");
    ~FakeDevice();
    FakeDevice(const FakeDevice&) = delete;
    FakeDevice& operator=(const FakeDevice&) = delete;

    bool ok() const { return ok_; }
    const std::wstring& instanceId() const { return instanceId_; }

    bool SetString(const DEVPROPKEY& key, const std::wstring& value);
    bool SetList(const DEVPROPKEY& key, const std::vector<std::wstring>& values);
    bool SetRaw(const DEVPROPKEY& key, DEVPROPTYPE type, const void* data, DWORD size);
    bool SetNumber(const DEVPROPKEY& key, DWORD value);

    // Removes the device now (if it is still there).
    void Remove();

    // Whether a device with that instance id is registered / present in the class.
    static bool Exists(const std::wstring& instanceId);
    static bool PresentIn(const GUID& classGuid, const std::wstring& instanceId);
    // Removes every device registered in the class.
    static void RemoveAllOf(const GUID& classGuid);
    // The instance ids of the devices of a DIGCF_PRESENT set, in enumeration order (all
    // classes when `classGuid` is null).
    static std::vector<std::wstring> EnumerationOrder(const GUID* classGuid);

private:
    std::wstring instanceId_;
    VxTolvar::win::UniqueDevInfo set_;
    SP_DEVINFO_DATA device_ = {};
    bool ok_ = false;
};

// A NUL-separated list with its final NUL, as stored in a string-list property.
std::wstring MultiString(const std::vector<std::wstring>& values);

}  // namespace tolvar_test
