// DeviceInformention against the real SetupAPI, with root-enumerated devices the tests make in
// private setup classes (Wine's own devices answer none of the device properties, so nothing is
// asserted about them). The class installer removal is also driven through its internal seam,
// since one of its calls is a stub under Wine.
#include "tolvar/sysinfo/device_information.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "fake_device.h"
#include "support/log_capture.h"
#include "support/wine.h"
#include "sysinfo/device_information_internal.h"

namespace {

using tolvar_test::FakeDevice;
using tolvar_test::kEmptyTestClass;
using tolvar_test::kOtherTestClass;
using tolvar_test::kTestClass;
namespace keys = tolvar_test::keys;

constexpr GUID kNullGuid = {};

bool Contains(const std::vector<std::wstring>& list, const std::wstring& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// Devices are system state that outlives a test program, so both classes are emptied before the
// suite, in case an aborted run left some behind, and again after each test. Several tests expect
// an exact number of devices in kTestClass and would fail on leftovers.
class DeviceInformationTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        FakeDevice::RemoveAllOf(kTestClass);
        FakeDevice::RemoveAllOf(kOtherTestClass);
    }
    void TearDown() override {
        FakeDevice::RemoveAllOf(kTestClass);
        FakeDevice::RemoveAllOf(kOtherTestClass);
    }
    DeviceInformention info_;
};

// Asking for the hardware ids by hardware id, or for the description by description, returns the
// caller's own text even though the class has no such device. A lookup that really searched would
// come back empty here.
TEST_F(DeviceInformationTest, ShortcutsAnswerWithoutLookingForADevice) {
    EXPECT_EQ(info_.GetDeviceStrInfoByHardwareId(L"TOLVARTEST\\NONE", kEmptyTestClass, DevicePropertyHardwareIds),
              L"TOLVARTEST\\NONE");
    EXPECT_EQ(info_.GetDeviceStrInfoByHardwareIdEx(L"", kEmptyTestClass, DevicePropertyHardwareIds, true), L"");
    EXPECT_EQ(info_.GetDeviceStrInfoByDesc(L"No such description", kEmptyTestClass, DevicePropertyDeviceDesc),
              L"No such description");
    EXPECT_EQ(info_.GetDeviceStrInfoByDescEx(L"No such description", kEmptyTestClass, DevicePropertyDeviceDesc, true),
              L"No such description");
    // The number getters have no shortcut.
    EXPECT_EQ(info_.GetDeviceULONGInfoByHardwareId(L"TOLVARTEST\\NONE", kEmptyTestClass, DevicePropertyHardwareIds), 0u);
    EXPECT_EQ(info_.GetDeviceULONGInfoByDesc(L"No such description", kEmptyTestClass, DevicePropertyDeviceDesc), 0u);
}

// One index runs through the whole test: position p in the strings array, entry p of the key table
// and enum value p mean the same property. Entries 0 to 13 hold text, while 14 and 15 hold
// numbers. Each is written through the key table and read back through the getters.
TEST_F(DeviceInformationTest, EveryPropertyOfTheTableReadsBackByIdAndByDescription) {
    const std::wstring id = L"TOLVARTEST\\DEVINFO_A";
    const std::wstring desc = L"Tolvar Test Device A";
    FakeDevice device(L"ROOT\\TOLVARTEST\\PROPS", kTestClass, {id, L"TOLVARTEST\\COMPAT_A"}, desc);
    ASSERT_TRUE(device.ok());
    // The three null entries are skipped by the writing loop. Entries 0 and 3 are covered by the
    // description and ids given to the constructor, and entry 11 is written below as a list.
    const wchar_t* strings[14] = {
        nullptr, L"Tolvar Makers", L"1.2.3.4", nullptr, L"ROOT", L"instance ninety", L"Friendly A", L"Name A",
        L"oem42.inf", L"stored instance id", L"Tolvar Provider", nullptr, L"ROOT\\TOLVARPARENT\\0000", L"slot 3"};
    for (int p = 0; p < 14; ++p) {
        if (strings[p]) {
            ASSERT_TRUE(device.SetString(keys::kTable[p], strings[p])) << p;
        }
    }
    ASSERT_TRUE(device.SetList(keys::kTable[11], {L"\\Driver\\TolvarLower", L"\\Driver\\TolvarUpper"}));
    ASSERT_TRUE(device.SetNumber(keys::kTable[14], 22));
    ASSERT_TRUE(device.SetNumber(keys::kTable[15], 7));
    // Filled in only after the writing loop, which would otherwise store plain strings over the
    // description and the lists. The pointers stay valid because desc and id live to the end of
    // the test.
    strings[0] = desc.c_str();
    strings[3] = id.c_str();                    // a list gives its first entry
    strings[11] = L"\\Driver\\TolvarLower";

    for (int p = 0; p < 14; ++p) {
        auto property = static_cast<EnumDeviceProperty>(p);
        // All four text getters must agree, whether the device is found by id or by description
        // and whether the plain or the Ex form is used.
        EXPECT_EQ(info_.GetDeviceStrInfoByHardwareId(id, kTestClass, property), strings[p]) << p;
        EXPECT_EQ(info_.GetDeviceStrInfoByDesc(desc, kTestClass, property), strings[p]) << p;
        EXPECT_EQ(info_.GetDeviceStrInfoByHardwareIdEx(id, kTestClass, property, true), strings[p]) << p;
        EXPECT_EQ(info_.GetDeviceStrInfoByDescEx(desc, kTestClass, property, true), strings[p]) << p;
        // A string is no number.
        EXPECT_EQ(info_.GetDeviceULONGInfoByHardwareId(id, kTestClass, property), 0u) << p;
    }
    EXPECT_EQ(info_.GetDeviceULONGInfoByHardwareId(id, kTestClass, DevicePropertyProblemCode), 22u);
    EXPECT_EQ(info_.GetDeviceULONGInfoByDesc(desc, kTestClass, DevicePropertyAddress), 7u);
    EXPECT_EQ(info_.GetDeviceULONGInfoByHardwareIdEx(id, kTestClass, DevicePropertyAddress, true), 7u);
    EXPECT_EQ(info_.GetDeviceULONGInfoByDescEx(desc, kTestClass, DevicePropertyProblemCode, true), 22u);
    // A number is no string.
    EXPECT_EQ(info_.GetDeviceStrInfoByHardwareId(id, kTestClass, DevicePropertyAddress), L"");
    EXPECT_EQ(info_.GetDeviceStrInfoByDesc(desc, kTestClass, DevicePropertyProblemCode), L"");

    // Values outside the table give nothing.
    for (int p : {16, -1, 0x7FFFFFFF}) {
        // 16 is one past the last entry used above, -1 is below the first, and 0x7FFFFFFF is the
        // largest int, so both ends of the range check are covered.
        auto property = static_cast<EnumDeviceProperty>(p);
        EXPECT_EQ(info_.GetDeviceStrInfoByHardwareId(id, kTestClass, property), L"") << p;
        EXPECT_EQ(info_.GetDeviceStrInfoByDesc(desc, kTestClass, property), L"") << p;
        EXPECT_EQ(info_.GetDeviceULONGInfoByHardwareId(id, kTestClass, property), 0u) << p;
        EXPECT_EQ(info_.GetDeviceULONGInfoByDesc(desc, kTestClass, property), 0u) << p;
        // A new vector for each value, since this getter appends to what it is given.
        std::vector<std::wstring> ids;
        info_.GetDevicePropertyByhardId(kTestClass, id, property, ids);
        EXPECT_TRUE(ids.empty()) << p;
    }
    // Ids and descriptions compare with case.
    EXPECT_EQ(info_.GetDeviceStrInfoByHardwareId(L"tolvartest\\devinfo_a", kTestClass, DevicePropertyManufacturer), L"");
    EXPECT_EQ(info_.GetDeviceStrInfoByDesc(L"Tolvar test device A", kTestClass, DevicePropertyManufacturer), L"");
    // A caller's text with a NUL inside never equals a device's text.
    EXPECT_EQ(info_.GetDeviceStrInfoByHardwareId(id + std::wstring(1, L'\0') + L"x", kTestClass,
                                                 DevicePropertyManufacturer),
              L"");
}

TEST_F(DeviceInformationTest, NumbersNeedAFourByteUnsignedValue) {
    const std::wstring id = L"TOLVARTEST\\DEVINFO_TYPES";
    FakeDevice device(L"ROOT\\TOLVARTEST\\TYPES", kTestClass, {id});
    ASSERT_TRUE(device.ok());
    // In four bytes, -5 has the same bits as 4294967291, so a getter that checked only the size
    // would return that number instead of 0.
    LONG negative = -5;
    ASSERT_TRUE(device.SetRaw(keys::kTable[15], DEVPROP_TYPE_INT32, &negative, sizeof negative));
    EXPECT_EQ(info_.GetDeviceULONGInfoByHardwareId(id, kTestClass, DevicePropertyAddress), 0u) << "a signed number";
    // A value that claims the unsigned type but holds 8 bytes.
    unsigned long long wide = 0x0000000100000009ull;
    // The system may refuse to store such a mismatched value, so the check runs only when the
    // write succeeds. The low four bytes hold 9, which is what a reader that ignored the size
    // would return.
    if (device.SetRaw(keys::kTable[14], DEVPROP_TYPE_UINT32, &wide, sizeof wide)) {
        EXPECT_EQ(info_.GetDeviceULONGInfoByHardwareId(id, kTestClass, DevicePropertyProblemCode), 0u);
    }
    // A binary value is no string, even when its bytes look like one.
    ASSERT_TRUE(device.SetRaw(keys::kTable[1], DEVPROP_TYPE_BINARY, L"abc", 8));
    // The 8 bytes are three characters and their NUL, a complete string, so only the declared type
    // can rule it out.
    EXPECT_EQ(info_.GetDeviceStrInfoByHardwareId(id, kTestClass, DevicePropertyManufacturer), L"");
    // A string value without its own NUL still ends inside the buffer.
    ASSERT_TRUE(device.SetRaw(keys::kTable[2], DEVPROP_TYPE_STRING, L"9.8.7", 10));
    // The 10 bytes are exactly the five characters, with no room for a NUL. The reader has to end
    // the text itself and must not lose the last character.
    EXPECT_EQ(info_.GetDeviceStrInfoByHardwareId(id, kTestClass, DevicePropertyDriverVersion), L"9.8.7");
}

TEST_F(DeviceInformationTest, LookupsFindADeviceWhateverClassGuidIsGiven) {
    const std::wstring id = L"TOLVARTEST\\DEVINFO_ANYCLASS";
    FakeDevice device(L"ROOT\\TOLVARTEST\\ANYCLASS", kTestClass, {id}, L"Any class device");
    ASSERT_TRUE(device.ok());
    ASSERT_TRUE(device.SetString(keys::kTable[1], L"Maker"));
    // None of these GUIDs is the class the device was made in, yet each lookup must find it:
    // searches by id or description cover all devices and do not filter by the class argument.
    for (const GUID& guid : {kOtherTestClass, kEmptyTestClass, kNullGuid}) {
        EXPECT_EQ(info_.GetDeviceStrInfoByHardwareId(id, guid, DevicePropertyManufacturer), L"Maker");
        EXPECT_EQ(info_.GetDeviceStrInfoByDesc(L"Any class device", guid, DevicePropertyManufacturer), L"Maker");
        std::vector<std::wstring> ids;
        info_.GetDevicePropertyByhardId(guid, id, DevicePropertyHardwareIds, ids);
        EXPECT_EQ(ids, std::vector<std::wstring>{id});
    }
    // The class listings keep to their class.
    EXPECT_FALSE(Contains(info_.GetDeviceHardwareId(kOtherTestClass), id));
    EXPECT_TRUE(Contains(info_.GetDeviceHardwareId(kTestClass), id));
    EXPECT_TRUE(Contains(info_.GetDeviceDesc(kTestClass), L"Any class device"));
}

// Each case makes one device whose id list has an exact byte size and then asks four readers for
// it. The id search, the class listing and the class id list all stop at 520 bytes; the all-device
// listing still manages 522. The 522-byte case is therefore the one that tells the two limits
// apart.
TEST_F(DeviceInformationTest, HardwareIdListsAroundTheBufferSizes) {
    // Lists of exactly 520, 522 and 600 bytes: the search reads 520, the all-device listing 522.
    struct Case {
        const wchar_t* instance;
        const wchar_t* id;
        size_t bytes;
        // searchable means the list fits the 520-byte readers, listed that it fits the 522-byte
        // one.
        bool searchable, listed;
    } cases[] = {
        {L"ROOT\\TOLVARTEST\\LEN520", L"TOLVARTEST\\LEN520", 520, true, true},
        {L"ROOT\\TOLVARTEST\\LEN522", L"TOLVARTEST\\LEN522", 522, false, true},
        {L"ROOT\\TOLVARTEST\\LEN600", L"TOLVARTEST\\LEN600", 600, false, false},
    };
    for (const Case& c : cases) {
        // The first id, then one more id that fills the list to its size: two NULs for the
        // strings and one that ends the list.
        size_t fill = c.bytes / 2 - wcslen(c.id) - 3;
        // For 520 bytes there are 260 characters: the first id takes 17 and the three NULs 3,
        // which leaves a fill of 240. Adding up, 17 + 1 + 240 + 1 + 1 = 260.
        FakeDevice device(c.instance, kTestClass, {c.id, std::wstring(fill, L'x')}, L"Sized list");
        ASSERT_TRUE(device.ok()) << c.bytes;
        ASSERT_TRUE(device.SetString(keys::kTable[1], L"Sized"));
        EXPECT_EQ(info_.GetDeviceStrInfoByHardwareId(c.id, kTestClass, DevicePropertyManufacturer),
                  c.searchable ? L"Sized" : L"")
            << c.bytes;
        std::vector<std::wstring> listing = info_.GetDeviceHardwareId(kTestClass);
        ASSERT_EQ(listing.size(), 1u) << c.bytes;
        // The class listing keeps a place for a device it cannot read, so the count stays 1 in all
        // three cases and only the text changes.
        EXPECT_EQ(listing[0], c.searchable ? c.id : L"") << "one entry per device, empty when unreadable";
        std::vector<std::wstring> all;
        info_.GetAllDeviceHardwareIdEx(all, L"TOLVARTEST\\LEN");
        // The prefix filters out the machine's other devices, which is what allows an exact
        // comparison of a listing that spans all classes.
        EXPECT_EQ(all, c.listed ? std::vector<std::wstring>{c.id} : std::vector<std::wstring>{}) << c.bytes;
        // A readable list yields both the first id and the filler id, hence 2.
        EXPECT_EQ(info_.GetDeviceHardwareIDList(kTestClass, c.id).size(), c.searchable ? 2u : 0u) << c.bytes;
        // The next round again expects exactly one device in the class, so this one has to be gone
        // by then.
        device.Remove();
    }
}

BOOL WINAPI ParamsAccepted(HDEVINFO, PSP_DEVINFO_DATA, PSP_CLASSINSTALL_HEADER, DWORD);

// Three devices share their first hardware id but differ in the second id and the description, so
// each answer reveals which device was chosen. The expected winner is worked out from the real
// enumeration order, not from the order of creation. Removals then take the devices away one at a
// time, and the order is read afresh after the first.
TEST_F(DeviceInformationTest, DevicesWithTheSameFirstIdTheFirstInEnumerationOrderWins) {
    const std::wstring id = L"TOLVARTEST\\DEVINFO_DUP";
    const wchar_t* names[3] = {L"1", L"2", L"3"};
    std::vector<std::unique_ptr<FakeDevice>> devices;
    for (const wchar_t* n : names) {
        devices.push_back(std::make_unique<FakeDevice>(std::wstring(L"ROOT\\TOLVARTEST\\DUP") + n, kTestClass,
                                                       std::vector<std::wstring>{id, std::wstring(L"TOLVARTEST\\DUP_") + n},
                                                       std::wstring(L"Dup ") + n));
        ASSERT_TRUE(devices.back()->ok());
    }
    // Which of them each kind of set lists first among those still present.
    auto firstOf = [&](const GUID* classGuid) -> int {
        // Returns the index in names of the first of the three devices that the set lists, or -1
        // when none is left. Instance ids are compared without case because Windows does not
        // distinguish case in them.
        for (const std::wstring& instance : FakeDevice::EnumerationOrder(classGuid)) {
            for (int i = 0; i < 3; ++i) {
                if (_wcsicmp(instance.c_str(), (std::wstring(L"ROOT\\TOLVARTEST\\DUP") + names[i]).c_str()) == 0) return i;
            }
        }
        return -1;
    };
    // The two sets need not list the devices in the same order, so each has its own winner.
    // Property lookups are checked against the all-device order, and the class id list and the
    // removals against the class order.
    int all = firstOf(nullptr);
    int cls = firstOf(&kTestClass);
    ASSERT_TRUE(all >= 0 && cls >= 0);
    EXPECT_EQ(info_.GetDeviceStrInfoByHardwareId(id, kTestClass, DevicePropertyDeviceDesc), std::wstring(L"Dup ") + names[all]);
    std::vector<std::wstring> ids;
    info_.GetDevicePropertyByhardId(kTestClass, id, DevicePropertyHardwareIds, ids);
    // Only the winner's two ids may appear; ids of the other matching devices are not merged in.
    EXPECT_EQ(ids, (std::vector<std::wstring>{id, std::wstring(L"TOLVARTEST\\DUP_") + names[all]}));
    EXPECT_EQ(info_.GetDeviceHardwareIDList(kTestClass, id),
              (std::vector<std::wstring>{id, std::wstring(L"TOLVARTEST\\DUP_") + names[cls]}));

    // Each removal takes the first of the class set and leaves the others: the class installer
    // form (its stubbed step stood in for), then the plain form.
    namespace d = VxTolvar::device_detail;
    // Starts from the real calls and replaces only the parameter step, so the device is still
    // removed by the real class installer call.
    d::ClassInstallerCalls calls = d::SystemClassInstallerCalls();
    calls.setClassInstallParams = ParamsAccepted;
    EXPECT_EQ(d::RemoveThroughClassInstaller(id, kTestClass, calls), 0u);
    EXPECT_FALSE(FakeDevice::PresentIn(kTestClass, devices[cls]->instanceId()));
    // The device at index cls is gone, so the same question now gives the next one in the class
    // set.
    int next = firstOf(&kTestClass);
    ASSERT_GE(next, 0);
    EXPECT_NE(next, cls);
    EXPECT_EQ(info_.UnstallDeviceByHardwareId(id, kTestClass), 0u);
    EXPECT_FALSE(FakeDevice::PresentIn(kTestClass, devices[next]->instanceId()));
    // The indices 0, 1 and 2 add up to 3, so subtracting the two removed ones leaves the survivor:
    // with cls 0 and next 2 it is 1.
    int last = 3 - cls - next;
    EXPECT_TRUE(FakeDevice::PresentIn(kTestClass, devices[last]->instanceId()));
    // With one device left, the all-device search and the class set can only agree.
    EXPECT_EQ(info_.GetDeviceStrInfoByHardwareId(id, kTestClass, DevicePropertyDeviceDesc), std::wstring(L"Dup ") + names[last]);
}

// The second id contains "PCI" after "ACPI\", so a search anywhere in the text would wrongly
// accept it. The call without a prefix argument must list the first id and leave the second out.
TEST_F(DeviceInformationTest, ThePrefixMustStandAtTheStart) {
    FakeDevice pci(L"ROOT\\TOLVARTEST\\PCI", kTestClass, {L"PCI\\VEN_7A1B&DEV_TOLVAR"});
    FakeDevice acpi(L"ROOT\\TOLVARTEST\\ACPI", kTestClass, {L"ACPI\\PCI_TOLVAR"});
    ASSERT_TRUE(pci.ok() && acpi.ok());
    std::vector<std::wstring> ids = {L"left over"};
    info_.GetAllDeviceHardwareId(ids);
    EXPECT_TRUE(Contains(ids, L"PCI\\VEN_7A1B&DEV_TOLVAR"));
    EXPECT_FALSE(Contains(ids, L"ACPI\\PCI_TOLVAR"));
    EXPECT_FALSE(Contains(ids, L"left over")) << "the list is replaced";
    // An empty prefix stands at the start of any text, so both devices are listed.
    info_.GetAllDeviceHardwareIdEx(ids, L"");
    EXPECT_TRUE(Contains(ids, L"PCI\\VEN_7A1B&DEV_TOLVAR"));
    EXPECT_TRUE(Contains(ids, L"ACPI\\PCI_TOLVAR"));
    // The vector still holds the PCI id from the call before, so its absence afterwards shows both
    // that the list was replaced and that the lower-case prefix did not match.
    info_.GetAllDeviceHardwareIdEx(ids, L"pci\\");
    EXPECT_FALSE(Contains(ids, L"PCI\\VEN_7A1B&DEV_TOLVAR")) << "case-sensitive";
}

// The stored date counts 100-nanosecond ticks since 1601, while the result counts milliseconds
// since 1970. For the first row, 133486382456780000 - 116444736000000000 = 17041646456780000
// ticks, and dividing by 10000 gives 1704164645678. Dates before 1970 must give 0, since the
// unsigned subtraction would otherwise wrap round to a huge number.
TEST_F(DeviceInformationTest, FirstInstallTime) {
    const std::wstring id = L"TOLVARTEST\\DEVINFO_TIME";
    FakeDevice device(L"ROOT\\TOLVARTEST\\TIME", kTestClass, {id});
    ASSERT_TRUE(device.ok());
    EXPECT_EQ(info_.GetLastIntallTime(id, kTestClass), 0u) << "no install date";
    struct Case {
        const char* what;
        DEVPROPTYPE type;
        unsigned long long value;
        // Number of bytes of value that are stored; the 4-byte row writes only the first half of
        // the same date.
        DWORD size;
        unsigned long long expected;
    } cases[] = {
        // 2024-01-02 03:04:05.678 UTC
        {"a date after 1970", DEVPROP_TYPE_FILETIME, 133486382456780000ull, 8, 1704164645678ull},
        {"1970-01-01 itself", DEVPROP_TYPE_FILETIME, 116444736000000000ull, 8, 0},
        {"one tick before 1970", DEVPROP_TYPE_FILETIME, 116444735999999999ull, 8, 0},
        {"the year 1601", DEVPROP_TYPE_FILETIME, 1, 8, 0},
        {"a 4-byte value", DEVPROP_TYPE_BINARY, 133486382456780000ull, 4, 0},
    };
    // All rows use one device, and each write replaces the date left by the row before.
    for (const Case& c : cases) {
        ASSERT_TRUE(device.SetRaw(keys::kFirstInstallDate, c.type, &c.value, c.size)) << c.what;
        EXPECT_EQ(info_.GetLastIntallTime(id, kTestClass), c.expected) << c.what;
    }
    // Too long for an 8-byte date, so the read has to fail instead of using the first 8 bytes.
    BYTE twelve[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    ASSERT_TRUE(device.SetRaw(keys::kFirstInstallDate, DEVPROP_TYPE_BINARY, twelve, sizeof twelve));
    EXPECT_EQ(info_.GetLastIntallTime(id, kTestClass), 0u) << "a value longer than 8 bytes";
    EXPECT_EQ(info_.GetLastIntallTime(id, kOtherTestClass), 0u) << "the class set of another class";
}

TEST_F(DeviceInformationTest, UnknownDevicesAreThoseWithoutASetupClass) {
    FakeDevice classless(L"ROOT\\TOLVARTEST\\NOCLASS", kTestClass, {L"TOLVARTEST\\DEVINFO_NOCLASS"});
    FakeDevice classed(L"ROOT\\TOLVARTEST\\CLASSED", kTestClass, {L"TOLVARTEST\\DEVINFO_CLASSED"});
    ASSERT_TRUE(classless.ok() && classed.ok());
    // Both devices are created in kTestClass, but only this one is given the class property, so
    // that property alone decides which counts as unknown.
    ASSERT_TRUE(classed.SetRaw(keys::kClass, DEVPROP_TYPE_GUID, &kTestClass, sizeof kTestClass));
    // This listing covers the whole machine, which may have unknown devices of its own, so the
    // checks look for single ids and not for an exact list.
    std::vector<std::wstring> unknown = info_.GetUnknownDeviceHardId();
    EXPECT_TRUE(Contains(unknown, L"TOLVARTEST\\DEVINFO_NOCLASS"));
    EXPECT_FALSE(Contains(unknown, L"TOLVARTEST\\DEVINFO_CLASSED"));
}

// Both devices have ids that start with "SWC\", so only the parent property separates them. The
// search text "TOLVARPARENT" stands in the middle of "ROOT\TOLVARPARENT\0000", so it has to be
// matched anywhere in the parent's instance id. The entry already in the vector must survive,
// because this call appends.
TEST_F(DeviceInformationTest, SoftwareComponentsUnderAParent) {
    FakeDevice child(L"ROOT\\TOLVARTEST\\CHILD", kTestClass, {L"SWC\\TOLVAR_CHILD"});
    FakeDevice other(L"ROOT\\TOLVARTEST\\ORPHAN", kTestClass, {L"SWC\\TOLVAR_ORPHAN"});
    ASSERT_TRUE(child.ok() && other.ok());
    ASSERT_TRUE(child.SetString(keys::kParent, L"ROOT\\TOLVARPARENT\\0000"));
    ASSERT_TRUE(other.SetString(keys::kParent, L"ROOT\\SOMETHINGELSE\\0000"));
    std::vector<std::wstring> ids = {L"kept"};
    info_.GetSoftComponentItems(ids, L"TOLVARPARENT");
    EXPECT_EQ(ids, (std::vector<std::wstring>{L"kept", L"SWC\\TOLVAR_CHILD"}));
    // Emptied first, so that any entry found afterwards comes from the lower-case search.
    ids.clear();
    info_.GetSoftComponentItems(ids, L"tolvarparent");
    EXPECT_TRUE(ids.empty()) << "case-sensitive";
}

TEST_F(DeviceInformationTest, InternalFlagOfEachDeviceOfTheClass) {
    FakeDevice device(L"ROOT\\TOLVARTEST\\INTERNAL", kTestClass, {L"TOLVARTEST\\DEVINFO_INTERNAL"});
    // Made without any hardware id, so there is nothing to read for it, and the class of two
    // devices yields one entry.
    FakeDevice unreadable(L"ROOT\\TOLVARTEST\\NOIDS", kTestClass, {});
    ASSERT_TRUE(device.ok() && unreadable.ok());
    std::vector<HardWareIdInfo> devices = info_.GetInternalDeviceHardwareId(kTestClass);
    ASSERT_EQ(devices.size(), 1u) << "a device whose ids cannot be read is left out";
    EXPECT_EQ(devices[0].hardwareId, L"TOLVARTEST\\DEVINFO_INTERNAL");
    // A root-enumerated device is not removable hardware. (Wine's CM_Get_DevNode_Status answers
    // status 0 for every device, so there every device counts as internal.)
    EXPECT_EQ(devices[0].isInternal, 1);
}

CONFIGRET WINAPI StatusRemovable(PULONG status, PULONG problem, DEVINST, ULONG) {
    *status = DN_REMOVABLE | DN_STARTED;
    *problem = 0;
    return CR_SUCCESS;
}
CONFIGRET WINAPI StatusFixed(PULONG status, PULONG problem, DEVINST, ULONG) {
    *status = DN_STARTED;
    *problem = 0;
    return CR_SUCCESS;
}
// Leaves both outputs unwritten, so the caller has to check the return code before it looks at the
// status.
CONFIGRET WINAPI StatusNoDevnode(PULONG, PULONG, DEVINST, ULONG) { return CR_NO_SUCH_DEVNODE; }

TEST_F(DeviceInformationTest, InternalFlagFollowsTheRemovableBit) {
    FakeDevice device(L"ROOT\\TOLVARTEST\\STATUS", kTestClass, {L"TOLVARTEST\\DEVINFO_STATUS"});
    ASSERT_TRUE(device.ok());
    namespace d = VxTolvar::device_detail;
    std::vector<HardWareIdInfo> removable = d::InternalDevices(kTestClass, StatusRemovable);
    ASSERT_EQ(removable.size(), 1u);
    EXPECT_EQ(removable[0].isInternal, 0);
    std::vector<HardWareIdInfo> fixed = d::InternalDevices(kTestClass, StatusFixed);
    ASSERT_EQ(fixed.size(), 1u);
    EXPECT_EQ(fixed[0].isInternal, 1);
    EXPECT_TRUE(d::InternalDevices(kTestClass, StatusNoDevnode).empty()) << "a device without a status is left out";
}

TEST_F(DeviceInformationTest, PropertyStringsAreAppendedWithoutEmptyEntries) {
    // The empty middle entry puts two NULs in a row after GAP_A, which is also how a list ends.
    // The property getter must go past them and still deliver GAP_B, while the class id list stops
    // there.
    FakeDevice device(L"ROOT\\TOLVARTEST\\GAPS", kTestClass, {L"TOLVARTEST\\GAP_A", L"", L"TOLVARTEST\\GAP_B"});
    ASSERT_TRUE(device.ok());
    std::vector<std::wstring> ids = {L"kept"};
    info_.GetDevicePropertyByhardId(kTestClass, L"TOLVARTEST\\GAP_A", DevicePropertyHardwareIds, ids);
    EXPECT_EQ(ids, (std::vector<std::wstring>{L"kept", L"TOLVARTEST\\GAP_A", L"TOLVARTEST\\GAP_B"}));
    // The id list of the class set stops at the empty string that ends a list.
    EXPECT_EQ(info_.GetDeviceHardwareIDList(kTestClass, L"TOLVARTEST\\GAP_A"),
              std::vector<std::wstring>{L"TOLVARTEST\\GAP_A"});
}

TEST_F(DeviceInformationTest, AClassWithoutDevices) {
    EXPECT_TRUE(info_.GetDeviceHardwareId(kEmptyTestClass).empty());
    EXPECT_TRUE(info_.GetDeviceDesc(kEmptyTestClass).empty());
    EXPECT_TRUE(info_.GetDeviceHardwareIDList(kEmptyTestClass, L"TOLVARTEST\\NONE").empty());
    EXPECT_TRUE(info_.GetInternalDeviceHardwareId(kEmptyTestClass).empty());
    EXPECT_EQ(info_.GetLastIntallTime(L"TOLVARTEST\\NONE", kEmptyTestClass), 0u);
    // 0xFFFFFFFF means that no matching device was found, which keeps it apart from 0, the result
    // of a completed removal.
    EXPECT_EQ(info_.UnstallDeviceByHardwareId(L"TOLVARTEST\\NONE", kEmptyTestClass), 0xFFFFFFFFu);
    EXPECT_EQ(info_.UnstallDeviceByHardwareIdEx(L"TOLVARTEST\\NONE", kEmptyTestClass), 0xFFFFFFFFu);
    // A device of another class is not removed through this one.
    FakeDevice device(L"ROOT\\TOLVARTEST\\STAYS", kTestClass, {L"TOLVARTEST\\DEVINFO_STAYS"});
    ASSERT_TRUE(device.ok());
    // The device exists, but in another class. Property lookups would find it all the same;
    // removal must not, since a wrong class GUID would then delete a device.
    EXPECT_EQ(info_.UnstallDeviceByHardwareId(L"TOLVARTEST\\DEVINFO_STAYS", kOtherTestClass), 0xFFFFFFFFu);
    EXPECT_TRUE(FakeDevice::PresentIn(kTestClass, device.instanceId()));
}

TEST_F(DeviceInformationTest, RemovalTakesTheDeviceAway) {
    const std::wstring id = L"TOLVARTEST\\DEVINFO_REMOVE";
    FakeDevice device(L"ROOT\\TOLVARTEST\\REMOVE", kTestClass, {id}, L"Removed device");
    ASSERT_TRUE(device.ok());
    // A result of 0 is not taken on trust: the instance, the class listing and a search by
    // description must all show that the device is gone.
    EXPECT_EQ(info_.UnstallDeviceByHardwareId(id, kTestClass), 0u);
    EXPECT_FALSE(FakeDevice::Exists(device.instanceId()));
    EXPECT_TRUE(info_.GetDeviceHardwareId(kTestClass).empty());
    EXPECT_EQ(info_.GetDeviceStrInfoByDesc(L"Removed device", kTestClass, DevicePropertyHardwareIds), L"");
    EXPECT_EQ(info_.UnstallDeviceByHardwareId(id, kTestClass), 0xFFFFFFFFu) << "nothing left to remove";
}

TEST_F(DeviceInformationTest, RemovalThroughTheClassInstaller) {
    const std::wstring id = L"TOLVARTEST\\DEVINFO_REMOVE_EX";
    FakeDevice device(L"ROOT\\TOLVARTEST\\REMOVEEX", kTestClass, {id});
    ASSERT_TRUE(device.ok());
    // A stale code must not leak into the result.
    SetLastError(ERROR_FILE_NOT_FOUND);
    // The stale error set just before differs from both results accepted below, so passing it on
    // would fail the test on either platform.
    unsigned long result = info_.UnstallDeviceByHardwareIdEx(id, kTestClass);
    if (tolvar_test::RunningUnderWine()) {
        // The list detail and device id steps ran for real; SetupDiSetClassInstallParamsW is a
        // stub that fails without an error code: a failure, never 0 (nor the stale code).
        EXPECT_EQ(result, static_cast<unsigned long>(ERROR_GEN_FAILURE));
        EXPECT_TRUE(FakeDevice::PresentIn(kTestClass, device.instanceId()));
        // GTEST_SKIP returns from the test, so the checks after this block run only on Windows,
        // where the real installer has to remove the device.
        GTEST_SKIP() << "Wine: SetupDiSetClassInstallParamsW is a stub, so the class installer step is reached "
                        "only through the seam (ClassInstallerRemoval tests)";
    }
    EXPECT_EQ(result, 0u);
    EXPECT_FALSE(FakeDevice::PresentIn(kTestClass, device.instanceId()));
}

// Stand-ins for the calls of the class installer removal.
BOOL WINAPI ListDetailDenied(HDEVINFO, PSP_DEVINFO_LIST_DETAIL_DATA_W) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}
CONFIGRET WINAPI DeviceIdNoSuchDevnode(DEVINST, PWCHAR, ULONG, ULONG, HMACHINE) { return CR_NO_SUCH_DEVNODE; }
CONFIGRET WINAPI DeviceIdFailure(DEVINST, PWCHAR, ULONG, ULONG, HMACHINE) { return CR_FAILURE; }
BOOL WINAPI ParamsAccepted(HDEVINFO, PSP_DEVINFO_DATA, PSP_CLASSINSTALL_HEADER, DWORD) { return TRUE; }
// Sets no last error on purpose: the caller must still report a failure and not 0 or an older
// code.
BOOL WINAPI ParamsFailSilently(HDEVINFO, PSP_DEVINFO_DATA, PSP_CLASSINSTALL_HEADER, DWORD) { return FALSE; }
// Claims success without touching the device, so only a check of whether it is still present can
// uncover the failure.
BOOL WINAPI InstallerDoesNothing(DI_FUNCTION, HDEVINFO, PSP_DEVINFO_DATA) { return TRUE; }
// Leaves the device and asks for a restart, as an installer does for a device in use.
BOOL WINAPI InstallerNeedsRestart(DI_FUNCTION, HDEVINFO set, PSP_DEVINFO_DATA device) {
    SP_DEVINSTALL_PARAMS_W params = {};
    // SetupAPI checks cbSize and rejects the structure if it is not set before the call.
    params.cbSize = sizeof params;
    if (!SetupDiGetDeviceInstallParamsW(set, device, &params)) return FALSE;
    // The flag is added to the parameters just read, so the other settings of the device are kept.
    params.Flags |= DI_NEEDREBOOT;
    return SetupDiSetDeviceInstallParamsW(set, device, &params);
}
BOOL WINAPI InstallerFails(DI_FUNCTION, HDEVINFO, PSP_DEVINFO_DATA) {
    SetLastError(ERROR_DI_DO_DEFAULT);
    return FALSE;
}

TEST_F(DeviceInformationTest, ClassInstallerRemovalGivesZeroWhenTheInstallerSucceeds) {
    namespace d = VxTolvar::device_detail;
    const d::ClassInstallerCalls system = d::SystemClassInstallerCalls();
    const std::wstring instance = L"ROOT\\TOLVARTEST\\SEAM";
    struct Case {
        const char* what;
        d::ClassInstallerCalls calls;
        unsigned long expected;
        bool gone;
        bool restartLogged;
    } cases[] = {
        {"every step succeeds", {system.getListDetail, system.getDeviceIdEx, ParamsAccepted, system.callClassInstaller},
         0, true, false},
        // Callers test for 0: the installer's word is taken.
        {"the installer reports success but leaves the device",
         {system.getListDetail, system.getDeviceIdEx, ParamsAccepted, InstallerDoesNothing}, 0, false, false},
        {"the installer leaves the device until a restart",
         {system.getListDetail, system.getDeviceIdEx, ParamsAccepted, InstallerNeedsRestart}, 0, false, true},
        {"the installer fails", {system.getListDetail, system.getDeviceIdEx, ParamsAccepted, InstallerFails},
         static_cast<unsigned long>(ERROR_DI_DO_DEFAULT), false, false},
        {"the parameters fail without an error code",
         {system.getListDetail, system.getDeviceIdEx, ParamsFailSilently, system.callClassInstaller}, ERROR_GEN_FAILURE,
         false, false},
        {"no such device node (no last error set)",
         {system.getListDetail, DeviceIdNoSuchDevnode, ParamsAccepted, system.callClassInstaller}, ERROR_NOT_FOUND,
         false, false},
        {"a configuration manager failure", {system.getListDetail, DeviceIdFailure, ParamsAccepted,
                                             system.callClassInstaller}, ERROR_GEN_FAILURE, false, false},
        {"the list detail is denied", {ListDetailDenied, system.getDeviceIdEx, ParamsAccepted, system.callClassInstaller},
         ERROR_ACCESS_DENIED, false, false},
    };
    for (const Case& c : cases) {
        const std::wstring id = L"TOLVARTEST\\DEVINFO_SEAM";
        FakeDevice device(instance, kTestClass, {id});
        ASSERT_TRUE(device.ok()) << c.what;
        tolvar_test::LogCapture log;
        SetLastError(ERROR_FILE_NOT_FOUND);
        EXPECT_EQ(d::RemoveThroughClassInstaller(id, kTestClass, c.calls), c.expected) << c.what;
        EXPECT_EQ(FakeDevice::PresentIn(kTestClass, device.instanceId()), !c.gone) << c.what;
        const std::wstring restartLine = L"device removal needs a restart: " + device.instanceId() +
                                         L"(DeviceInformention::UnstallDeviceByHardwareIdEx)";
        std::wstring lines;
        for (const std::wstring& line : log.Lines()) lines += line + L"\n";
        EXPECT_EQ(log.Contains(LOG_LEVEL_INFO, restartLine), c.restartLogged) << c.what << "\n" << std::string(lines.begin(), lines.end());
    }
}

// The second argument is the fallback for codes without a Win32 counterpart. The last two rows,
// CR_FAILURE and CR_REMOVE_VETOED, must return it unchanged, and the others must ignore it.
TEST(ConfigRetToWin32, MapsConfigurationManagerResults) {
    namespace d = VxTolvar::device_detail;
    struct Case {
        CONFIGRET result;
        unsigned long error;
    } cases[] = {
        {CR_SUCCESS, ERROR_SUCCESS},
        {CR_OUT_OF_MEMORY, ERROR_NOT_ENOUGH_MEMORY},
        {CR_INVALID_POINTER, ERROR_INVALID_USER_BUFFER},
        {CR_INVALID_DEVNODE, ERROR_INVALID_DATA},
        {CR_NO_SUCH_DEVNODE, ERROR_NOT_FOUND},
        {CR_BUFFER_SMALL, ERROR_INSUFFICIENT_BUFFER},
        {CR_REGISTRY_ERROR, ERROR_REGISTRY_CORRUPT},
        {CR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
        {CR_CALL_NOT_IMPLEMENTED, ERROR_CALL_NOT_IMPLEMENTED},
        {CR_FAILURE, 1234},
        {CR_REMOVE_VETOED, 1234},
    };
    // 1234 differs from the errors in the mapped rows, so a row that wrongly fell back to it would
    // be noticed.
    for (const Case& c : cases) EXPECT_EQ(d::ConfigRetToWin32(c.result, 1234), c.error) << c.result;
}

}  // namespace
