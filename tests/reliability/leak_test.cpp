// Repeated calls leave nothing behind: for each family of the library, many calls must not grow
// the process's open handles or its heap use. The counters are proven first on deliberate leaks.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/win_handles.h"
#include "support/resource_count.h"
#include "support/temp_dir.h"
#include "tolvar/tolvar.h"

namespace {

using tolvar_test::Growth;
using tolvar_test::MeasureGrowth;

constexpr int kWarmUp = 20;
// Some warm-up growth is allowed; a leak of one handle per call, or of 100 bytes per call over a
// thousand calls, exceeds these.
constexpr long long kHandleTolerance = 8;
constexpr long long kHeapTolerance = 96 * 1024;

TEST(LeakCounters, SeeADeliberateLeak) {
    std::vector<VxTolvar::win::UniqueHandle> events;
    Growth handles = MeasureGrowth([&] { events.emplace_back(CreateEventW(nullptr, TRUE, FALSE, nullptr)); }, 0, 200);
    EXPECT_GE(handles.handles, 200);

    std::vector<VxTolvar::win::UniqueMalloc<void>> blocks;
    Growth heap = MeasureGrowth([&] { blocks.emplace_back(std::malloc(100)); }, 0, 200);
    EXPECT_GE(heap.heapBytes, 200 * 100);
}

struct Family {
    const char* name;
    std::function<void()> operation;
    int iterations = 1000;  // fewer for slow operations, never below the handle tolerance's reach
};

class FamilyLeaks : public ::testing::Test {
protected:
    static void Expect(const Family& family) {
        ASSERT_GT(family.iterations, 4 * kHandleTolerance);
        Growth growth = MeasureGrowth(family.operation, kWarmUp, family.iterations);
        EXPECT_LE(growth.handles, kHandleTolerance) << family.name;
        EXPECT_LE(growth.heapBytes, kHeapTolerance) << family.name;
        std::printf("%-28s %6d calls: %+lld handles, %+lld heap bytes\n", family.name, family.iterations, growth.handles,
                    growth.heapBytes);
    }
};

TEST_F(FamilyLeaks, Registry) {
    const std::wstring key = L"Software\\TolvarTest\\leak-" + std::to_wstring(GetCurrentProcessId());
    Expect({"registry write and read", [&] {
                VxTolvar::RegistryUtils registry;
                ASSERT_TRUE(registry.OpenKey(key, true));
                registry.WriteString(L"text", L"value");
                registry.WriteInteger(L"number", 7);
                std::wstring text;
                int number = 0;
                registry.ReadString(L"text", text);
                registry.ReadInteger(L"number", number);
                std::vector<std::wstring> names;
                registry.GetValueNames(names);
            }});
    VxTolvar::RegistryUtils cleanup;
    EXPECT_TRUE(cleanup.DeleteKey(L"Software\\TolvarTest\\leak-" + std::to_wstring(GetCurrentProcessId())));
}

TEST_F(FamilyLeaks, XmlDocuments) {
    tolvar_test::TempDir dir;
    const std::wstring path = dir.File(L"doc.xml");
    ASSERT_TRUE(tolvar_test::WriteFileBytes(path, "<root><a x=\"1\">text</a><b/></root>"));
    const std::string narrowPath = tolvar_test::Narrow(path);
    Expect({"XML parse, load and print", [&] {
                VxXMLDocument parsed;
                parsed.Parse("<r><a/><b c=\"d\"/></r>");
                VxXMLDocument loaded;
                loaded.LoadFile(narrowPath);
                VxXMLDocument broken;
                broken.Parse("<r><a></r>");
            }});
}

TEST_F(FamilyLeaks, SignatureChecks) {
    const std::wstring signedFile = tolvar_test::ExeDir() + L"\\trust\\signed_first.dll";
    const std::wstring unsignedFile = tolvar_test::ExeDir() + L"\\trust\\unsigned.dll";
    ASSERT_TRUE(tolvar_test::PathExists(signedFile));
    Expect({"signature checks", [&] {
                VxTolvar::ProcessUtils::VerifyDigitalSignature(signedFile.c_str(), false);
                VxTolvar::ProcessUtils::VerifyDigitalSignature(unsignedFile.c_str(), false);
            },
            300});
}

TEST_F(FamilyLeaks, ProcessAndModuleEnumeration) {
    Expect({"process and module lists", [] {
                std::map<unsigned long, VxTolvar::MonProcStruct> processes;
                VxTolvar::ProcessUtils::EnumAllProcess(processes);
                std::vector<VxTolvar::ModuleInformation> modules;
                VxTolvar::ProcessUtils::EnumAllModule(GetCurrentProcessId(), modules);
                std::wstring path;
                VxTolvar::ProcessUtils::QueryProcessNameByPid(GetCurrentProcessId(), path);
            },
            60});
}

TEST_F(FamilyLeaks, VersionsAndHostQueries) {
    Expect({"OS version and host answers", [] {
                VxTolvar::OSVersion version;
                (void)version.Build();
                (void)Tolvar::GetPCOS();
                (void)Tolvar::GetPCVersion();
                (void)Tolvar::GetCountryCode();
                (void)Tolvar::GetCurrentUserLanguage();
                std::wstring ssid;
                (void)Tolvar::GetConnectedWifiSsid(ssid);
            },
            300});
}

TEST_F(FamilyLeaks, DevicesSmbiosAndEnvironment) {
    // A class with no devices and the whole present set: Wine's own devices answer few
    // properties, but every device set and buffer is still acquired and released.
    const GUID noDevices = {0x5e0a7c41, 0x7d3b, 0x4c2e, {0x9f, 0x10, 0x6b, 0x2d, 0x8e, 0x41, 0x3a, 0x78}};
    Expect({"devices", [&] {
                DeviceInformention devices;
                std::vector<std::wstring> ids;
                devices.GetAllDeviceHardwareId(ids);
                (void)devices.GetDeviceHardwareId(noDevices);
                (void)devices.GetInternalDeviceHardwareId(noDevices);
                (void)devices.GetDeviceStrInfoByHardwareId(L"ROOT\\NO-SUCH-DEVICE", noDevices,
                                                           EnumDeviceProperty(3));
            },
            200});
    Expect({"SMBIOS and environment answers", [] {
                SmBiosHelper* smbios = SmBiosHelper::GetInstance();
                (void)smbios->GetBIOSVendor();
                (void)smbios->GetSysProductName();
                (void)smbios->GetOemString1();
                (void)VxTolvar::EnvironmentInfo::GetSystemSKU();
                (void)VxTolvar::EnvironmentInfo::GetOsVersion();
                (void)VxTolvar::EnvironmentInfo::GetOsBuildBranch();
            },
            300});
}

}  // namespace
