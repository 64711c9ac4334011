#include "tolvar/sysinfo/device_information.h"

#include "core/layout_check.h"

#include <windows.h>
#include <cfgmgr32.h>
#include <devpropdef.h>
#include <setupapi.h>
#include <shlwapi.h>

#include <cwchar>
#include <cstring>
#include <memory>
#include <new>

#include "core/log.h"
#include "core/win_handles.h"
#include "sysinfo/device_information_internal.h"
#include "sysinfo/pure/device_rules.h"

namespace VxTolvar {
namespace {

using win::UniqueDevInfo;

// The property keys, spelled out (mingw's devpkey.h would need initguid.h in one unit).
constexpr GUID kDeviceGroup = {0xa45c254e, 0xdf1c, 0x4efd, {0x80, 0x20, 0x67, 0xd1, 0x46, 0xa8, 0x50, 0xe0}};
constexpr GUID kDriverGroup = {0xa8b865dd, 0x2e3d, 0x4094, {0xad, 0x97, 0xe5, 0x93, 0xa7, 0x0c, 0x75, 0xd6}};
constexpr GUID kInstanceGroup = {0x78c34fc8, 0x104a, 0x4aca, {0x9e, 0xa4, 0x52, 0x4d, 0x52, 0x99, 0x6e, 0x57}};
constexpr GUID kNameGroup = {0xb725f130, 0x47ef, 0x101a, {0xa5, 0xf1, 0x02, 0x60, 0x8c, 0x9e, 0xeb, 0xac}};
constexpr GUID kStackGroup = {0x540b947e, 0x8b40, 0x45bc, {0xa8, 0xa2, 0x6a, 0x0b, 0x89, 0x4c, 0xbd, 0xa2}};
constexpr GUID kRelationGroup = {0x4340a6c5, 0x93fa, 0x4706, {0x97, 0x2c, 0x7b, 0x64, 0x80, 0x08, 0xa5, 0xa7}};
constexpr GUID kInstallGroup = {0x83da6326, 0x97a6, 0x4088, {0x94, 0x53, 0xa1, 0x92, 0x3f, 0x57, 0x3b, 0x29}};

constexpr DEVPROPKEY kHardwareIds = {kDeviceGroup, 3};
constexpr DEVPROPKEY kDeviceDesc = {kDeviceGroup, 2};
constexpr DEVPROPKEY kDeviceClass = {kDeviceGroup, 9};
constexpr DEVPROPKEY kParent = {kRelationGroup, 8};
constexpr DEVPROPKEY kFirstInstallDate = {kInstallGroup, 101};

// EnumDeviceProperty 0-15, in order.
constexpr DEVPROPKEY kPropertyTable[16] = {
    {kDeviceGroup, 2},     {kDeviceGroup, 13},    {kDriverGroup, 3},    {kDeviceGroup, 3},
    {kDeviceGroup, 24},    {kInstanceGroup, 90},  {kDeviceGroup, 14},   {kNameGroup, 10},
    {kDriverGroup, 5},     {kInstanceGroup, 256}, {kDriverGroup, 9},    {kStackGroup, 14},
    {kRelationGroup, 8},   {kDeviceGroup, 15},    {kRelationGroup, 3},  {kDeviceGroup, 30},
};

const DEVPROPKEY* PropertyKey(EnumDeviceProperty property) {
    int index = static_cast<int>(property);
    return index >= 0 && index < 16 ? &kPropertyTable[index] : nullptr;
}

// The fixed buffers the reads use: 260 wide characters (520 bytes), or 261 (522 bytes).
constexpr size_t kIdChars = 260;
constexpr size_t kWideIdChars = 261;
constexpr DWORD kClassBufferBytes = 16;
constexpr DWORD kDeviceIdChars = 200;
constexpr DEVPROPTYPE kTypeString = 0x12;
constexpr DEVPROPTYPE kTypeStringList = 0x2012;
constexpr DEVPROPTYPE kTypeUInt32 = 7;
constexpr unsigned long kNoDevice = 0xFFFFFFFFul;

UniqueDevInfo OpenClassSet(const GUID& classGuid) {
    return UniqueDevInfo(SetupDiGetClassDevsW(&classGuid, nullptr, nullptr, DIGCF_PRESENT));
}
// With DIGCF_ALLCLASSES the GUID is ignored: every present device of every class.
UniqueDevInfo OpenAllDeviceSet(const GUID* classGuid) {
    return UniqueDevInfo(SetupDiGetClassDevsW(classGuid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES));
}

SP_DEVINFO_DATA NewDeviceData() {
    SP_DEVINFO_DATA device = {};
    device.cbSize = sizeof device;
    return device;
}

// Calls `visit(device)` for each device of the set from index 0 until the enumeration fails
// or `visit` returns false.
template <typename Visit>
void ForEachDevice(HDEVINFO set, Visit&& visit) {
    for (DWORD index = 0;; ++index) {
        SP_DEVINFO_DATA device = NewDeviceData();
        if (!SetupDiEnumDeviceInfo(set, index, &device)) return;
        if (!visit(device)) return;
    }
}

// Reads `key` into `buffer` of `chars` wide characters, zero-filled first.
template <size_t Chars>
bool ReadFixed(HDEVINFO set, SP_DEVINFO_DATA& device, const DEVPROPKEY& key, wchar_t (&buffer)[Chars],
               DWORD* size = nullptr) {
    std::memset(buffer, 0, sizeof buffer);
    DEVPROPTYPE type = 0;
    DWORD required = 0;
    BOOL ok = SetupDiGetDevicePropertyW(set, &device, &key, &type, reinterpret_cast<PBYTE>(buffer), sizeof buffer,
                                        &required, 0);
    if (size) *size = required;
    return ok != FALSE;
}

template <size_t Chars>
std::wstring FirstString(const wchar_t (&buffer)[Chars]) {
    return std::wstring(buffer, wcsnlen(buffer, Chars));
}

// The first device of the set whose `matchKey` value (read into the 520-byte buffer) equals
// `text` up to its first NUL, case included.
bool FindDevice(HDEVINFO set, const DEVPROPKEY& matchKey, const std::wstring& text, SP_DEVINFO_DATA& found) {
    bool matched = false;
    ForEachDevice(set, [&](SP_DEVINFO_DATA& device) {
        wchar_t buffer[kIdChars];
        if (!ReadFixed(set, device, matchKey, buffer)) return true;
        if (FirstString(buffer) != text) return true;
        found = device;
        matched = true;
        return false;
    });
    return matched;
}

// A property value in a buffer of its own size plus one NUL wide character.
struct PropertyValue {
    std::unique_ptr<BYTE[]> data;
    DWORD size = 0;
    DEVPROPTYPE type = 0;
    size_t Chars() const { return size / sizeof(wchar_t) + 1; }
    const wchar_t* Text() const { return reinterpret_cast<const wchar_t*>(data.get()); }
};

bool ReadValue(HDEVINFO set, SP_DEVINFO_DATA& device, const DEVPROPKEY& key, PropertyValue& value) {
    DEVPROPTYPE type = 0;
    DWORD size = 0;
    SetLastError(ERROR_SUCCESS);
    if (SetupDiGetDevicePropertyW(set, &device, &key, &type, nullptr, 0, &size, 0)) return false;
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return false;
    // Room for the value and one NUL wide character, so a text that lacks its own NUL still ends.
    size_t bytes = static_cast<size_t>(size) + sizeof(wchar_t);
    value.data.reset(new (std::nothrow) BYTE[bytes]());
    if (!value.data) return false;
    DWORD read = 0;
    if (!SetupDiGetDevicePropertyW(set, &device, &key, &value.type, value.data.get(), size, &read, 0)) return false;
    value.size = read <= size ? read : size;
    return true;
}

bool IsStringType(DEVPROPTYPE type) { return type == kTypeString || type == kTypeStringList; }

// Steps 2-8 of the getters: the device whose `matchKey` equals `text` among all present
// devices, and its `property` as a string / as a 32-bit number.
std::wstring StringProperty(const DEVPROPKEY& matchKey, const std::wstring& text, const GUID* classGuid,
                            EnumDeviceProperty property) {
    UniqueDevInfo set = OpenAllDeviceSet(classGuid);
    if (!set) return std::wstring();
    const DEVPROPKEY* key = PropertyKey(property);
    SP_DEVINFO_DATA device = NewDeviceData();
    if (!key || !FindDevice(set.get(), matchKey, text, device)) return std::wstring();
    PropertyValue value;
    if (!ReadValue(set.get(), device, *key, value) || !IsStringType(value.type)) return std::wstring();
    return std::wstring(value.Text(), wcsnlen(value.Text(), value.Chars()));
}

unsigned long NumberProperty(const DEVPROPKEY& matchKey, const std::wstring& text, const GUID* classGuid,
                             EnumDeviceProperty property) {
    UniqueDevInfo set = OpenAllDeviceSet(classGuid);
    if (!set) return 0;
    const DEVPROPKEY* key = PropertyKey(property);
    SP_DEVINFO_DATA device = NewDeviceData();
    if (!key || !FindDevice(set.get(), matchKey, text, device)) return 0;
    PropertyValue value;
    if (!ReadValue(set.get(), device, *key, value) || value.type != kTypeUInt32 || value.size != 4) return 0;
    DWORD number = 0;
    std::memcpy(&number, value.data.get(), sizeof number);
    return number;
}

// A failed call's error, never 0: a call that fails without setting one gives
// ERROR_GEN_FAILURE, so a failure cannot read as success.
unsigned long FailureCode() {
    DWORD error = GetLastError();
    return error != ERROR_SUCCESS ? error : ERROR_GEN_FAILURE;
}

std::wstring InstanceIdOf(HDEVINFO set, SP_DEVINFO_DATA& device) {
    wchar_t id[MAX_DEVICE_ID_LEN + 1] = {};
    if (!SetupDiGetDeviceInstanceIdW(set, &device, id, MAX_DEVICE_ID_LEN + 1, nullptr)) return std::wstring();
    return std::wstring(id, wcsnlen(id, MAX_DEVICE_ID_LEN + 1));
}

}  // namespace

namespace device_detail {

const ClassInstallerCalls& SystemClassInstallerCalls() {
    static const ClassInstallerCalls calls = {&::SetupDiGetDeviceInfoListDetailW, &::CM_Get_Device_ID_ExW,
                                              &::SetupDiSetClassInstallParamsW, &::SetupDiCallClassInstaller};
    return calls;
}

std::vector<HardWareIdInfo> InternalDevices(const GUID& classGuid, decltype(&::CM_Get_DevNode_Status) getStatus) {
    std::vector<HardWareIdInfo> devices;
    UniqueDevInfo set = OpenClassSet(classGuid);
    if (!set) return devices;
    ForEachDevice(set.get(), [&](SP_DEVINFO_DATA& device) {
        wchar_t buffer[kIdChars];
        if (!ReadFixed(set.get(), device, kHardwareIds, buffer)) return true;
        ULONG status = 0, problem = 0;
        if (getStatus(&status, &problem, device.DevInst, 0) != CR_SUCCESS) return true;
        devices.push_back(HardWareIdInfo{FirstString(buffer), (status & DN_REMOVABLE) ? 0 : 1});
        return true;
    });
    return devices;
}

unsigned long ConfigRetToWin32(CONFIGRET result, unsigned long fallback) {
    switch (result) {
        case CR_SUCCESS: return ERROR_SUCCESS;
        case CR_OUT_OF_MEMORY: return ERROR_NOT_ENOUGH_MEMORY;
        case CR_INVALID_POINTER: return ERROR_INVALID_USER_BUFFER;
        case CR_INVALID_FLAG: return ERROR_INVALID_FLAGS;
        case CR_INVALID_DEVNODE:
        case CR_INVALID_DEVICE_ID:
        case CR_INVALID_MACHINENAME:
        case CR_INVALID_PROPERTY:
        case CR_INVALID_REFERENCE_STRING:
        case CR_INVALID_DATA: return ERROR_INVALID_DATA;
        case CR_NO_SUCH_DEVNODE:
        case CR_NO_SUCH_VALUE:
        case CR_NO_SUCH_DEVICE_INTERFACE: return ERROR_NOT_FOUND;
        case CR_ALREADY_SUCH_DEVNODE: return ERROR_ALREADY_EXISTS;
        case CR_BUFFER_SMALL: return ERROR_INSUFFICIENT_BUFFER;
        case CR_NO_REGISTRY_HANDLE: return ERROR_INVALID_HANDLE;
        case CR_REGISTRY_ERROR: return ERROR_REGISTRY_CORRUPT;
        case CR_NO_SUCH_REGISTRY_KEY: return ERROR_FILE_NOT_FOUND;
        case CR_REMOTE_COMM_FAILURE:
        case CR_MACHINE_UNAVAILABLE:
        case CR_NO_CM_SERVICES: return ERROR_SERVICE_NOT_ACTIVE;
        case CR_ACCESS_DENIED: return ERROR_ACCESS_DENIED;
        case CR_CALL_NOT_IMPLEMENTED: return ERROR_CALL_NOT_IMPLEMENTED;
        default: return fallback;
    }
}

unsigned long RemoveThroughClassInstaller(const std::wstring& hardwareId, const GUID& classGuid,
                                          const ClassInstallerCalls& calls) {
    UniqueDevInfo set = OpenClassSet(classGuid);
    if (!set) return kNoDevice;
    SP_DEVINFO_DATA device = NewDeviceData();
    if (!FindDevice(set.get(), kHardwareIds, hardwareId, device)) return kNoDevice;
    // Each step clears the last error first: some calls fail without setting one (Wine's
    // SetupDiSetClassInstallParamsW), and a stale code from an earlier call would mislead.
    SP_DEVINFO_LIST_DETAIL_DATA_W detail = {};
    detail.cbSize = sizeof detail;
    SetLastError(ERROR_SUCCESS);
    if (!calls.getListDetail(set.get(), &detail)) return FailureCode();

    // The configuration manager reports through its result, not the last error.
    wchar_t deviceId[kDeviceIdChars] = {};
    CONFIGRET result = calls.getDeviceIdEx(device.DevInst, deviceId, kDeviceIdChars, 0, detail.RemoteMachineHandle);
    if (result != CR_SUCCESS) return ConfigRetToWin32(result, ERROR_GEN_FAILURE);

    SP_REMOVEDEVICE_PARAMS params = {};
    params.ClassInstallHeader.cbSize = sizeof(SP_CLASSINSTALL_HEADER);
    params.ClassInstallHeader.InstallFunction = DIF_REMOVE;
    params.Scope = DI_REMOVEDEVICE_GLOBAL;
    params.HwProfile = 0;
    SetLastError(ERROR_SUCCESS);
    if (!calls.setClassInstallParams(set.get(), &device, &params.ClassInstallHeader, sizeof params)) {
        return FailureCode();
    }
    SetLastError(ERROR_SUCCESS);
    if (!calls.callClassInstaller(DIF_REMOVE, set.get(), &device)) return FailureCode();

    // The installer's success is the result: callers test for 0. A device in use stays until
    // the next restart; that is worth a line, not a different result.
    SP_DEVINSTALL_PARAMS_W install = {};
    install.cbSize = sizeof install;
    if (SetupDiGetDeviceInstallParamsW(set.get(), &device, &install) &&
        (install.Flags & (DI_NEEDREBOOT | DI_NEEDRESTART))) {
        LogInfo("DeviceInformention::UnstallDeviceByHardwareIdEx", "device removal needs a restart: ",
                InstanceIdOf(set.get(), device));
    }
    return ERROR_SUCCESS;
}

}  // namespace device_detail
}  // namespace VxTolvar

using namespace VxTolvar;
using VxTolvar::win::UniqueDevInfo;

DeviceInformention::DeviceInformention() = default;
DeviceInformention::~DeviceInformention() = default;

std::vector<std::wstring> DeviceInformention::GetDeviceHardwareId(GUID classGuid) {
    return Guarded("DeviceInformention::GetDeviceHardwareId", std::vector<std::wstring>(), [&] {
        std::vector<std::wstring> ids;
        UniqueDevInfo set = OpenClassSet(classGuid);
        if (!set) return ids;
        ForEachDevice(set.get(), [&](SP_DEVINFO_DATA& device) {
            wchar_t buffer[kIdChars];
            ReadFixed(set.get(), device, kHardwareIds, buffer);  // a failed read leaves it empty
            ids.push_back(FirstString(buffer));
            return true;
        });
        return ids;
    });
}

std::vector<std::wstring> DeviceInformention::GetDeviceDesc(GUID classGuid) {
    return Guarded("DeviceInformention::GetDeviceDesc", std::vector<std::wstring>(), [&] {
        std::vector<std::wstring> descriptions;
        UniqueDevInfo set = OpenClassSet(classGuid);
        if (!set) return descriptions;
        ForEachDevice(set.get(), [&](SP_DEVINFO_DATA& device) {
            wchar_t buffer[kIdChars];
            ReadFixed(set.get(), device, kDeviceDesc, buffer);
            descriptions.push_back(FirstString(buffer));
            return true;
        });
        return descriptions;
    });
}

std::wstring DeviceInformention::GetDeviceStrInfoByHardwareId(const std::wstring& hardwareId, GUID classGuid,
                                                              EnumDeviceProperty property) {
    return GetDeviceStrInfoByHardwareIdEx(hardwareId, classGuid, property, false);
}

std::wstring DeviceInformention::GetDeviceStrInfoByHardwareIdEx(const std::wstring& hardwareId, GUID classGuid,
                                                                EnumDeviceProperty property, bool allClasses) {
    return Guarded("DeviceInformention::GetDeviceStrInfoByHardwareIdEx", std::wstring(), [&] {
        if (property == DevicePropertyHardwareIds) return hardwareId;
        return StringProperty(kHardwareIds, hardwareId, allClasses ? nullptr : &classGuid, property);
    });
}

unsigned long DeviceInformention::GetDeviceULONGInfoByHardwareId(const std::wstring& hardwareId, GUID classGuid,
                                                                 EnumDeviceProperty property) {
    return GetDeviceULONGInfoByHardwareIdEx(hardwareId, classGuid, property, false);
}

unsigned long DeviceInformention::GetDeviceULONGInfoByHardwareIdEx(const std::wstring& hardwareId, GUID classGuid,
                                                                   EnumDeviceProperty property, bool allClasses) {
    return Guarded("DeviceInformention::GetDeviceULONGInfoByHardwareIdEx", 0ul, [&] {
        return NumberProperty(kHardwareIds, hardwareId, allClasses ? nullptr : &classGuid, property);
    });
}

std::wstring DeviceInformention::GetDeviceStrInfoByDesc(const std::wstring& deviceDesc, GUID classGuid,
                                                        EnumDeviceProperty property) {
    return GetDeviceStrInfoByDescEx(deviceDesc, classGuid, property, false);
}

std::wstring DeviceInformention::GetDeviceStrInfoByDescEx(const std::wstring& deviceDesc, GUID classGuid,
                                                          EnumDeviceProperty property, bool allClasses) {
    return Guarded("DeviceInformention::GetDeviceStrInfoByDescEx", std::wstring(), [&] {
        if (property == DevicePropertyDeviceDesc) return deviceDesc;
        return StringProperty(kDeviceDesc, deviceDesc, allClasses ? nullptr : &classGuid, property);
    });
}

unsigned long DeviceInformention::GetDeviceULONGInfoByDesc(const std::wstring& deviceDesc, GUID classGuid,
                                                           EnumDeviceProperty property) {
    return GetDeviceULONGInfoByDescEx(deviceDesc, classGuid, property, false);
}

unsigned long DeviceInformention::GetDeviceULONGInfoByDescEx(const std::wstring& deviceDesc, GUID classGuid,
                                                             EnumDeviceProperty property, bool allClasses) {
    return Guarded("DeviceInformention::GetDeviceULONGInfoByDescEx", 0ul, [&] {
        return NumberProperty(kDeviceDesc, deviceDesc, allClasses ? nullptr : &classGuid, property);
    });
}

void DeviceInformention::GetDevicePropertyByhardId(GUID classGuid, const std::wstring& hardwareId,
                                                   EnumDeviceProperty property, std::vector<std::wstring>& ids) {
    GuardedVoid("DeviceInformention::GetDevicePropertyByhardId", [&] {
        UniqueDevInfo set = OpenAllDeviceSet(&classGuid);
        if (!set) return;
        const DEVPROPKEY* key = PropertyKey(property);
        SP_DEVINFO_DATA device = NewDeviceData();
        if (!key || !FindDevice(set.get(), kHardwareIds, hardwareId, device)) return;
        PropertyValue value;
        if (!ReadValue(set.get(), device, *key, value) || !IsStringType(value.type) || value.size <= 1) return;
        for (std::wstring& s : portable::NonEmptyStrings(value.Text(), value.size / sizeof(wchar_t))) {
            ids.push_back(std::move(s));
        }
    });
}

std::vector<std::wstring> DeviceInformention::GetDeviceHardwareIDList(GUID classGuid, const std::wstring& hardwareId) {
    return Guarded("DeviceInformention::GetDeviceHardwareIDList", std::vector<std::wstring>(), [&] {
        std::vector<std::wstring> list;
        UniqueDevInfo set = OpenClassSet(classGuid);
        if (!set) return list;
        ForEachDevice(set.get(), [&](SP_DEVINFO_DATA& device) {
            wchar_t buffer[kIdChars];
            ReadFixed(set.get(), device, kHardwareIds, buffer);
            if (FirstString(buffer) != hardwareId) return true;
            list = portable::ListUpToEmpty(buffer, kIdChars);
            return false;
        });
        return list;
    });
}

unsigned long long DeviceInformention::GetLastIntallTime(const std::wstring& hardwareId, GUID classGuid) {
    return Guarded("DeviceInformention::GetLastIntallTime", 0ull, [&]() -> unsigned long long {
        UniqueDevInfo set = OpenClassSet(classGuid);
        if (!set) return 0;
        SP_DEVINFO_DATA device = NewDeviceData();
        if (!FindDevice(set.get(), kHardwareIds, hardwareId, device)) return 0;
        wchar_t buffer[kIdChars];
        DWORD size = 0;
        if (!ReadFixed(set.get(), device, kFirstInstallDate, buffer, &size) || size > 8) return 0;
        uint64_t fileTime = 0;
        std::memcpy(&fileTime, buffer, sizeof fileTime);
        return portable::FileTimeToUnixMilliseconds(fileTime);
    });
}

std::vector<std::wstring> DeviceInformention::GetUnknownDeviceHardId() {
    return Guarded("DeviceInformention::GetUnknownDeviceHardId", std::vector<std::wstring>(), [&] {
        std::vector<std::wstring> ids;
        UniqueDevInfo set = OpenAllDeviceSet(nullptr);
        if (!set) return ids;
        ForEachDevice(set.get(), [&](SP_DEVINFO_DATA& device) {
            BYTE classGuid[kClassBufferBytes] = {};
            DEVPROPTYPE type = 0;
            DWORD size = 0;
            SetLastError(ERROR_SUCCESS);
            if (SetupDiGetDevicePropertyW(set.get(), &device, &kDeviceClass, &type, classGuid, sizeof classGuid, &size,
                                          0) ||
                GetLastError() != ERROR_NOT_FOUND) {
                return true;
            }
            wchar_t buffer[kWideIdChars];
            ReadFixed(set.get(), device, kHardwareIds, buffer);
            ids.push_back(FirstString(buffer));
            return true;
        });
        return ids;
    });
}

void DeviceInformention::GetAllDeviceHardwareId(std::vector<std::wstring>& ids) { GetAllDeviceHardwareIdEx(ids, L"PCI"); }

void DeviceInformention::GetAllDeviceHardwareIdEx(std::vector<std::wstring>& ids, const std::wstring& prefix) {
    GuardedVoid("DeviceInformention::GetAllDeviceHardwareIdEx", [&] {
        ids.clear();
        UniqueDevInfo set = OpenAllDeviceSet(nullptr);
        if (!set) return;
        ForEachDevice(set.get(), [&](SP_DEVINFO_DATA& device) {
            wchar_t buffer[kWideIdChars];
            if (!ReadFixed(set.get(), device, kHardwareIds, buffer)) return true;
            std::wstring id = FirstString(buffer);
            if (prefix.empty() || id.compare(0, prefix.size(), prefix) == 0) ids.push_back(id);
            return true;
        });
    });
}

void DeviceInformention::GetSoftComponentItems(std::vector<std::wstring>& ids, const std::wstring& parentId) {
    GuardedVoid("DeviceInformention::GetSoftComponentItems", [&] {
        UniqueDevInfo set = OpenAllDeviceSet(nullptr);
        if (!set) return;
        ForEachDevice(set.get(), [&](SP_DEVINFO_DATA& device) {
            wchar_t parent[kWideIdChars];
            if (!ReadFixed(set.get(), device, kParent, parent)) return true;
            if (!StrStrW(parent, parentId.c_str())) return true;
            wchar_t buffer[kWideIdChars];
            if (ReadFixed(set.get(), device, kHardwareIds, buffer)) ids.push_back(FirstString(buffer));
            return true;
        });
    });
}

std::vector<HardWareIdInfo> DeviceInformention::GetInternalDeviceHardwareId(GUID classGuid) {
    return Guarded("DeviceInformention::GetInternalDeviceHardwareId", std::vector<HardWareIdInfo>(),
                   [&] { return device_detail::InternalDevices(classGuid, &::CM_Get_DevNode_Status); });
}

unsigned long DeviceInformention::UnstallDeviceByHardwareId(const std::wstring& hardwareId, GUID classGuid) {
    return Guarded("DeviceInformention::UnstallDeviceByHardwareId", static_cast<unsigned long>(ERROR_GEN_FAILURE), [&]() -> unsigned long {
        UniqueDevInfo set = OpenClassSet(classGuid);
        if (!set) return kNoDevice;
        SP_DEVINFO_DATA device = NewDeviceData();
        if (!FindDevice(set.get(), kHardwareIds, hardwareId, device)) return kNoDevice;
        SetLastError(ERROR_SUCCESS);
        if (!SetupDiRemoveDevice(set.get(), &device)) return FailureCode();
        return ERROR_SUCCESS;
    });
}

unsigned long DeviceInformention::UnstallDeviceByHardwareIdEx(const std::wstring& hardwareId, GUID classGuid) {
    return Guarded("DeviceInformention::UnstallDeviceByHardwareIdEx", static_cast<unsigned long>(ERROR_GEN_FAILURE), [&] {
        return device_detail::RemoveThroughClassInstaller(hardwareId, classGuid,
                                                          device_detail::SystemClassInstallerCalls());
    });
}

// ---- the binary layout callers were built against (x64) ----

struct DeviceInformentionLayout {
    TOLVAR_FIELD(HardWareIdInfo, hardwareId, std::wstring, 0);
    TOLVAR_FIELD(HardWareIdInfo, isInternal, int, 32);
    TOLVAR_SIZE(HardWareIdInfo, 40);
    static_assert(std::is_empty<DeviceInformention>::value, "DeviceInformention has no data members");
    static_assert(sizeof(EnumDeviceProperty) == 4, "EnumDeviceProperty is int-sized");
};
