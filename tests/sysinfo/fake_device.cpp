// The SDK's property keys are defined here, once per program; every later inclusion of
// devpkey.h (through fake_device.h and the Windows headers) only declares them.
#include <windows.h>
#include <initguid.h>
#include <devpkey.h>
#undef INITGUID

#include "fake_device.h"

namespace tolvar_test {

using VxTolvar::win::UniqueDevInfo;

// Each string ends in a null and one more ends the list: {"a", "b"} becomes a, 0, b, 0, 0. An
// empty list is a single null.
std::wstring MultiString(const std::vector<std::wstring>& values) {
    std::wstring list;
    for (const std::wstring& v : values) {
        list += v;
        list.push_back(L'\0');
    }
    list.push_back(L'\0');
    return list;
}

FakeDevice::FakeDevice(const std::wstring& instanceId, const GUID& classGuid,
                       const std::vector<std::wstring>& hardwareIds, const std::wstring& description)
    : instanceId_(instanceId), set_(SetupDiCreateDeviceInfoList(&classGuid, nullptr)) {
    device_.cbSize = sizeof device_;
    if (!set_) return;
    // Without DICD_GENERATE_ID the given ID is taken as the full instance ID, which lets Remove
    // find the device by it later.
    if (!SetupDiCreateDeviceInfoW(set_.get(), instanceId.c_str(), &classGuid, nullptr, nullptr, 0, &device_)) return;
    // Until this call the device is only an element of the set in memory.
    if (!SetupDiRegisterDeviceInfo(set_.get(), &device_, 0, nullptr, nullptr, nullptr)) return;
    ok_ = true;
    if (!hardwareIds.empty()) ok_ = SetList(keys::kHardwareIds, hardwareIds);
    if (ok_ && !description.empty()) ok_ = SetString(keys::kDeviceDesc, description);
}

FakeDevice::~FakeDevice() { Remove(); }

bool FakeDevice::SetRaw(const DEVPROPKEY& key, DEVPROPTYPE type, const void* data, DWORD size) {
    return SetupDiSetDevicePropertyW(set_.get(), &device_, &key, type, static_cast<const BYTE*>(data), size, 0) != FALSE;
}

bool FakeDevice::SetString(const DEVPROPKEY& key, const std::wstring& value) {
    return SetRaw(key, DEVPROP_TYPE_STRING, value.c_str(), static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

bool FakeDevice::SetList(const DEVPROPKEY& key, const std::vector<std::wstring>& values) {
    std::wstring list = MultiString(values);
    return SetRaw(key, DEVPROP_TYPE_STRING_LIST, list.data(), static_cast<DWORD>(list.size() * sizeof(wchar_t)));
}

bool FakeDevice::SetNumber(const DEVPROPKEY& key, DWORD value) {
    return SetRaw(key, DEVPROP_TYPE_UINT32, &value, sizeof value);
}

// Clearing the ID at the end makes a second call do nothing, so the destructor can follow an
// explicit removal.
void FakeDevice::Remove() {
    if (instanceId_.empty()) return;
    set_.reset();
    UniqueDevInfo set(SetupDiCreateDeviceInfoList(nullptr, nullptr));
    SP_DEVINFO_DATA device = {};
    device.cbSize = sizeof device;
    if (set && SetupDiOpenDeviceInfoW(set.get(), instanceId_.c_str(), nullptr, 0, &device)) {
        SetupDiRemoveDevice(set.get(), &device);
    }
    instanceId_.clear();
}

bool FakeDevice::Exists(const std::wstring& instanceId) {
    UniqueDevInfo set(SetupDiCreateDeviceInfoList(nullptr, nullptr));
    SP_DEVINFO_DATA device = {};
    device.cbSize = sizeof device;
    return set && SetupDiOpenDeviceInfoW(set.get(), instanceId.c_str(), nullptr, 0, &device);
}

bool FakeDevice::PresentIn(const GUID& classGuid, const std::wstring& instanceId) {
    for (const std::wstring& id : EnumerationOrder(&classGuid)) {
        // Device instance IDs are not case-sensitive, and Windows may return one in another case
        // than it was given.
        if (_wcsicmp(id.c_str(), instanceId.c_str()) == 0) return true;
    }
    return false;
}

std::vector<std::wstring> FakeDevice::EnumerationOrder(const GUID* classGuid) {
    std::vector<std::wstring> ids;
    // Without a class GUID, SetupAPI needs DIGCF_ALLCLASSES to list anything.
    UniqueDevInfo set(SetupDiGetClassDevsW(classGuid, nullptr, nullptr,
                                           DIGCF_PRESENT | (classGuid ? 0 : DIGCF_ALLCLASSES)));
    if (!set) return ids;
    for (DWORD i = 0;; ++i) {
        SP_DEVINFO_DATA device = {};
        device.cbSize = sizeof device;
        if (!SetupDiEnumDeviceInfo(set.get(), i, &device)) break;
        wchar_t id[MAX_DEVICE_ID_LEN + 1] = {};
        SetupDiGetDeviceInstanceIdW(set.get(), &device, id, MAX_DEVICE_ID_LEN + 1, nullptr);
        ids.push_back(id);
    }
    return ids;
}

void FakeDevice::RemoveAllOf(const GUID& classGuid) {
    // A fresh set each time: removing a device may or may not drop it from the set it is in.
    for (int guard = 0; guard < 1000; ++guard) {
        // Without DIGCF_PRESENT the set also holds devices that are registered but not present.
        UniqueDevInfo set(SetupDiGetClassDevsW(&classGuid, nullptr, nullptr, 0));
        SP_DEVINFO_DATA device = {};
        device.cbSize = sizeof device;
        if (!set || !SetupDiEnumDeviceInfo(set.get(), 0, &device)) break;
        // A device that cannot be removed would come up first again each time, so the loop ends
        // here.
        if (!SetupDiRemoveDevice(set.get(), &device)) break;
    }
}

}  // namespace tolvar_test
