// Devices present on the machine, through SetupAPI's device properties and the configuration
// manager: hardware ids and descriptions of a setup class, one property of a device found by
// its first hardware id or its description, its first-install time, classless devices,
// software components under a parent, the internal flag, and removal. Nothing here keeps
// state, logs or throws; failures give empty results, 0, or a Windows error code.
//
// Matching: a device's first hardware id is the first string of its hardware-id list read
// into a 260-character buffer (a longer list cannot be read, so such a device is never found);
// ids and descriptions compare exactly, case included; the first device in enumeration order
// wins. Lookups by id or description search every present device of every class, whatever
// class GUID is given (the GUID only matters to the class listings and removals).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "tolvar/export.h"

// The device properties the getters read, each a Windows device property key.
enum EnumDeviceProperty : int {
    DevicePropertyDeviceDesc = 0,       // DEVPKEY_Device_DeviceDesc, string
    DevicePropertyManufacturer = 1,     // DEVPKEY_Device_Manufacturer, string
    DevicePropertyDriverVersion = 2,    // DEVPKEY_Device_DriverVersion, string
    DevicePropertyHardwareIds = 3,      // DEVPKEY_Device_HardwareIds, string list
    DevicePropertyEnumeratorName = 4,   // DEVPKEY_Device_EnumeratorName, string
    DevicePropertyInstanceKey90 = 5,    // {78C34FC8-104A-4ACA-9EA4-524D52996E57} 90, string
    DevicePropertyFriendlyName = 6,     // DEVPKEY_Device_FriendlyName, string
    DevicePropertyName = 7,             // DEVPKEY_NAME, string
    DevicePropertyDriverInfPath = 8,    // DEVPKEY_Device_DriverInfPath, string
    DevicePropertyInstanceId = 9,       // DEVPKEY_Device_InstanceId, string
    DevicePropertyDriverProvider = 10,  // DEVPKEY_Device_DriverProvider, string
    DevicePropertyStack = 11,           // DEVPKEY_Device_Stack, string list
    DevicePropertyParent = 12,          // DEVPKEY_Device_Parent, string
    DevicePropertyLocationInfo = 13,    // DEVPKEY_Device_LocationInfo, string
    DevicePropertyProblemCode = 14,     // DEVPKEY_Device_ProblemCode, 32-bit number
    DevicePropertyAddress = 15,         // DEVPKEY_Device_Address, 32-bit number
};

// A device of a class with its internal flag.
struct HardWareIdInfo {
    std::wstring hardwareId;  // first hardware id
    int isInternal;           // 1 when the node status lacks DN_REMOVABLE (0x4000), else 0
};

class TOLVAR_API DeviceInformention {
public:
    DeviceInformention();
    ~DeviceInformention();

    // One entry per present device of the class (an empty string for a device whose value
    // cannot be read): its first hardware id / its description.
    std::vector<std::wstring> GetDeviceHardwareId(GUID classGuid);
    std::vector<std::wstring> GetDeviceDesc(GUID classGuid);

    // A string (or string list: its first entry) property of the device with that first
    // hardware id; property 3 returns `hardwareId` itself without looking. "" when there is no
    // such device or value, or the value is not a string. The Ex forms pass no GUID when
    // `allClasses` is true, which finds the same devices.
    std::wstring GetDeviceStrInfoByHardwareId(const std::wstring& hardwareId, GUID classGuid, EnumDeviceProperty property);
    std::wstring GetDeviceStrInfoByHardwareIdEx(const std::wstring& hardwareId, GUID classGuid,
                                                EnumDeviceProperty property, bool allClasses);
    // A 32-bit number property (type UINT32, 4 bytes); 0 otherwise.
    unsigned long GetDeviceULONGInfoByHardwareId(const std::wstring& hardwareId, GUID classGuid,
                                                 EnumDeviceProperty property);
    unsigned long GetDeviceULONGInfoByHardwareIdEx(const std::wstring& hardwareId, GUID classGuid,
                                                   EnumDeviceProperty property, bool allClasses);
    // The same by description; property 0 returns `deviceDesc` itself.
    std::wstring GetDeviceStrInfoByDesc(const std::wstring& deviceDesc, GUID classGuid, EnumDeviceProperty property);
    std::wstring GetDeviceStrInfoByDescEx(const std::wstring& deviceDesc, GUID classGuid, EnumDeviceProperty property,
                                          bool allClasses);
    unsigned long GetDeviceULONGInfoByDesc(const std::wstring& deviceDesc, GUID classGuid, EnumDeviceProperty property);
    unsigned long GetDeviceULONGInfoByDescEx(const std::wstring& deviceDesc, GUID classGuid,
                                             EnumDeviceProperty property, bool allClasses);

    // Appends every non-empty string of the property of the device with that first hardware
    // id; `ids` is not cleared.
    void GetDevicePropertyByhardId(GUID classGuid, const std::wstring& hardwareId, EnumDeviceProperty property,
                                   std::vector<std::wstring>& ids);
    // All hardware ids of the first present device of the class with that first id.
    std::vector<std::wstring> GetDeviceHardwareIDList(GUID classGuid, const std::wstring& hardwareId);
    // First-install time in milliseconds since 1970-01-01 UTC; 0 when it cannot be read or
    // lies before 1970.
    unsigned long long GetLastIntallTime(const std::wstring& hardwareId, GUID classGuid);
    // First hardware ids of the present devices that have no setup class ("" where the ids
    // cannot be read).
    std::vector<std::wstring> GetUnknownDeviceHardId();
    // GetAllDeviceHardwareIdEx(ids, "PCI").
    void GetAllDeviceHardwareId(std::vector<std::wstring>& ids);
    // Replaces `ids` with the first hardware ids of present devices that begin with `prefix`
    // (case-sensitive; an empty prefix lists every readable one).
    void GetAllDeviceHardwareIdEx(std::vector<std::wstring>& ids, const std::wstring& prefix);
    // Appends the first hardware ids of present devices whose parent instance id contains
    // `parentId` (case-sensitive); `ids` is not cleared.
    void GetSoftComponentItems(std::vector<std::wstring>& ids, const std::wstring& parentId);
    // Present devices of the class with their internal flag.
    std::vector<HardWareIdInfo> GetInternalDeviceHardwareId(GUID classGuid);

    // Removes the first present device of the class with that first hardware id: 0 when it
    // was removed, 0xFFFFFFFF when there is no such device, else a nonzero Windows error code.
    unsigned long UnstallDeviceByHardwareId(const std::wstring& hardwareId, GUID classGuid);
    // The same through the class installer (DIF_REMOVE, global scope): 0 when the installer
    // succeeds, also when the device stays until a restart (that gets a level-3 log line); a
    // failed step gives its Windows error (a configuration manager result mapped to one), or
    // ERROR_GEN_FAILURE when the step set none, never 0.
    unsigned long UnstallDeviceByHardwareIdEx(const std::wstring& hardwareId, GUID classGuid);
};
