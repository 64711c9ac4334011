// Root-enumerated devices made by the tests with chosen properties, through SetupAPI. They
// persist in the machine's device registry, so every one is removed when its object goes, and
// a test program sweeps its private class once before it starts (leftovers of a killed run).
#pragma once

#include <windows.h>
#include <cfgmgr32.h>
#include <devpropdef.h>
#include <setupapi.h>

#include <string>
#include <vector>

#include "core/win_handles.h"

namespace tolvar_test {

// Declared here because mingw's setupapi.h lacks it (libsetupapi.a has it).
extern "C" WINSETUPAPI BOOL WINAPI SetupDiSetDevicePropertyW(HDEVINFO, PSP_DEVINFO_DATA, const DEVPROPKEY*, DEVPROPTYPE,
                                                             const BYTE*, DWORD, DWORD);

// Property keys the tests set.
namespace keys {
constexpr GUID kDevice = {0xa45c254e, 0xdf1c, 0x4efd, {0x80, 0x20, 0x67, 0xd1, 0x46, 0xa8, 0x50, 0xe0}};
constexpr GUID kDriver = {0xa8b865dd, 0x2e3d, 0x4094, {0xad, 0x97, 0xe5, 0x93, 0xa7, 0x0c, 0x75, 0xd6}};
constexpr GUID kInstance = {0x78c34fc8, 0x104a, 0x4aca, {0x9e, 0xa4, 0x52, 0x4d, 0x52, 0x99, 0x6e, 0x57}};
constexpr GUID kName = {0xb725f130, 0x47ef, 0x101a, {0xa5, 0xf1, 0x02, 0x60, 0x8c, 0x9e, 0xeb, 0xac}};
constexpr GUID kStack = {0x540b947e, 0x8b40, 0x45bc, {0xa8, 0xa2, 0x6a, 0x0b, 0x89, 0x4c, 0xbd, 0xa2}};
constexpr GUID kRelation = {0x4340a6c5, 0x93fa, 0x4706, {0x97, 0x2c, 0x7b, 0x64, 0x80, 0x08, 0xa5, 0xa7}};
constexpr GUID kInstall = {0x83da6326, 0x97a6, 0x4088, {0x94, 0x53, 0xa1, 0x92, 0x3f, 0x57, 0x3b, 0x29}};
// EnumDeviceProperty 0-15.
constexpr DEVPROPKEY kTable[16] = {
    {kDevice, 2},     {kDevice, 13},    {kDriver, 3},   {kDevice, 3},   {kDevice, 24},   {kInstance, 90},
    {kDevice, 14},    {kName, 10},      {kDriver, 5},   {kInstance, 256}, {kDriver, 9},  {kStack, 14},
    {kRelation, 8},   {kDevice, 15},    {kRelation, 3}, {kDevice, 30},
};
constexpr DEVPROPKEY kHardwareIds = {kDevice, 3};
constexpr DEVPROPKEY kDeviceDesc = {kDevice, 2};
constexpr DEVPROPKEY kClass = {kDevice, 9};
constexpr DEVPROPKEY kParent = {kRelation, 8};
constexpr DEVPROPKEY kFirstInstallDate = {kInstall, 101};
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
