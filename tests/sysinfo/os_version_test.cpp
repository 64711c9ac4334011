/*
 * Checks the detected Windows version in this process against the numbers ntdll reports, and in
 * child processes that Wine runs under other versions. For a child, RunProbe copies a probe
 * program under its own name, stores a version for that name in the registry, runs it and parses
 * the output. The probe prints its version fields on one line and its comparison results on the
 * next, in the order of the arguments. The registry setting has to exist before the child starts
 * and is removed once the run is over.
 */
#include "tolvar/sysinfo/os_version.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

using tolvar_test::ExeDir;
using VxTolvar::OSVersion;

// The version the system itself records, untouched by any compatibility shim.
struct NtVersion {
    DWORD major = 0, minor = 0, build = 0;
};
// Looks the function up at run time. If ntdll does not export it, the version stays all zero,
// which the caller catches by requiring a nonzero major.
NtVersion RealVersion() {
    using Fn = void(WINAPI*)(DWORD*, DWORD*, DWORD*);
    NtVersion v;
    // The step through void* keeps the compiler from warning about a cast between unrelated
    // function types.
    auto fn = reinterpret_cast<Fn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetNtVersionNumbers")));
    if (fn) {
        fn(&v.major, &v.minor, &v.build);
        // The high bits of this number are flags, not part of the build: 0xF0004A65 becomes
        // 0x4A65, which is 19045.
        v.build &= 0xFFFF;
    }
    return v;
}

TEST(OSVersion, ReportsTheRunningWindows) {
    OSVersion os;
    NtVersion real = RealVersion();
    ASSERT_NE(real.major, 0u);
    EXPECT_EQ(os.Major(), static_cast<int>(real.major));
    EXPECT_EQ(os.Minor(), static_cast<int>(real.minor));
    EXPECT_EQ(os.Build(), static_cast<int>(real.build));
    EXPECT_EQ(os.PlatformGet(), OSVersion::PlatformWindowsNT);
    EXPECT_EQ(os.ArchitectureGet(), OSVersion::ArchitectureAmd64);  // a 64-bit program on x64
    if (real.major >= 10) {
        EXPECT_EQ(os.Name(), L"Windows");
        // True although the minor 0 is below 2, because the greater major decides first.
        EXPECT_TRUE(os.Check(6, 2));
        EXPECT_TRUE(os.Check(10));
        EXPECT_TRUE(os.Check(10, 0, 0));
        // Holds on Windows 11 too, which still reports major version 10.
        EXPECT_FALSE(os.Check(11));
        EXPECT_FALSE(os.Check(10, 1));
    }

    OSVersion copy(os);
    OSVersion assigned;
    assigned = os;
    for (const OSVersion* v : {&copy, &assigned}) {
        EXPECT_EQ(v->Major(), os.Major());
        EXPECT_EQ(v->Minor(), os.Minor());
        EXPECT_EQ(v->Build(), os.Build());
        EXPECT_EQ(v->ServicePackMajor(), os.ServicePackMajor());
        EXPECT_EQ(v->ServicePackMinor(), os.ServicePackMinor());
        EXPECT_EQ(v->ArchitectureGet(), os.ArchitectureGet());
        EXPECT_EQ(v->Name(), os.Name());
    }
}

// The probe program, copied under a name of its own, run with the Windows version that Wine's
// per-program setting gives it (none: the prefix's own, Windows 10).
struct ProbeResult {
    // Set once the first output line has parsed completely. Callers assert it before comparing, as
    // the other fields may otherwise hold defaults or half a line.
    bool ok = false;
    int major = -1, minor = -1, build = -1, spMajor = -1, spMinor = -1, architecture = -1, platform = -1;
    std::string name;
    std::string checks;
};

// Holds the registry setting for one program name while the object lives. The object must outlast
// the child's run, or the key would be gone before Wine looks it up.
class AppVersionSetting {
public:
    AppVersionSetting(const std::wstring& exeName, const std::wstring& version)
        : key_(L"Software\\Wine\\AppDefaults\\" + exeName) {
        // An empty version writes nothing and leaves ok_ true, so the child gets the prefix's own
        // version.
        if (version.empty()) return;
        // The size is in bytes and includes the terminator: "win7" is five characters, so 10
        // bytes.
        ok_ = RegSetKeyValueW(HKEY_CURRENT_USER, key_.c_str(), L"Version", REG_SZ, version.c_str(),
                              static_cast<DWORD>((version.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    }
    // Deletes the program's key with everything below it. The result is ignored, since with an
    // empty version there may be no key at all.
    ~AppVersionSetting() { RegDeleteTreeW(HKEY_CURRENT_USER, key_.c_str()); }
    bool ok() const { return ok_; }

private:
    std::wstring key_;
    bool ok_ = true;
};

ProbeResult RunProbe(const std::wstring& version, const std::wstring& checks, bool manifested = true) {
    ProbeResult result;
    tolvar_test::TempDir dir;
    // The process id keeps test programs running at the same time from sharing a setting. For
    // "win7" in process 1234 the name is tolvar_osv_win7_1234.exe.
    const std::wstring exeName = L"tolvar_osv_" + (version.empty() ? std::wstring(L"prefix") : version) +
                                 (manifested ? L"" : L"_plain") + L"_" + std::to_wstring(GetCurrentProcessId()) +
                                 L".exe";
    const std::wstring probe = manifested ? L"sysinfo_osprobe.exe" : L"sysinfo_osprobe_plain.exe";
    if (!tolvar_test::CopyBesideLibraries({}, dir.path()) ||
        !CopyFileW((ExeDir() + L"\\" + probe).c_str(), dir.File(exeName).c_str(), FALSE)) {
        ADD_FAILURE() << "cannot lay out the probe";
        return result;
    }
    // Declared before the child starts and destroyed on return, after its output has been
    // collected.
    AppVersionSetting setting(exeName, version);
    if (!setting.ok()) {
        ADD_FAILURE() << "cannot set the program's Windows version";
        return result;
    }
    tolvar_test::ChildResult child = tolvar_test::RunChild(dir.File(exeName), checks, dir.path());
    if (!child.started || child.exitCode != 0) {
        ADD_FAILURE() << "probe failed: " << child.output;
        return result;
    }
    std::istringstream lines(child.output);
    std::string first;
    std::getline(lines, first);
    std::istringstream fields(first);
    fields >> result.major >> result.minor >> result.build >> result.spMajor >> result.spMinor >>
        result.architecture >> result.platform;
    // The name is the rest of the line because it may contain spaces, as in "Windows Server 2008
    // R2"; std::ws drops the blank before it. A line without a name makes this read fail.
    std::getline(fields >> std::ws, result.name);
    std::getline(lines, result.checks);
    while (!result.name.empty() && result.name.back() == '\r') result.name.pop_back();
    while (!result.checks.empty() && result.checks.back() == '\r') result.checks.pop_back();
    // Looks at the first line only. The second is empty when no checks were passed, which is no
    // error.
    result.ok = !fields.fail();
    return result;
}

// Wine's per-program versions reach every row of the name table that a 64-bit program can
// see. Wine 8 swaps the product types of "win7" (server) and "win2008r2" (workstation).
TEST(OSVersion, NameTableAcrossWindowsVersions) {
    struct Case {
        const wchar_t* wineVersion;
        // The architecture is the enumerator's number as the probe prints it.
        int major, minor, build, spMajor, architecture;
        const char* name;
    } cases[] = {
        {L"", 10, 0, 18362, 0, 1, "Windows"},
        {L"win81", 6, 3, 9600, 0, 1, "Windows 8.1"},
        {L"win8", 6, 2, 9200, 0, 1, "Windows 8"},
        {L"win2008r2", 6, 1, 7601, 1, 1, "Windows 7"},
        {L"win7", 6, 1, 7601, 1, 1, "Windows Server 2008 R2"},
        {L"vista", 6, 0, 6002, 2, 1, "Windows Vista"},
        {L"win2008", 6, 0, 6002, 2, 1, "Windows Server 2008"},
        {L"win2003", 5, 2, 3790, 2, 1, "Windows Server 2003"},
        {L"winxp64", 5, 2, 3790, 2, 1, "Windows XP"},
        {L"winxp", 5, 1, 2600, 3, 1, "Windows XP"},
        // Below 5.1 the native system information is not asked for.
        {L"win2k", 5, 0, 2195, 4, 0, "Windows 2000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(tolvar_test::Narrow(c.wineVersion));
        ProbeResult r = RunProbe(c.wineVersion, L"");
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.major, c.major);
        EXPECT_EQ(r.minor, c.minor);
        EXPECT_EQ(r.build, c.build);
        EXPECT_EQ(r.spMajor, c.spMajor);
        EXPECT_EQ(r.architecture, c.architecture);
        EXPECT_EQ(r.platform, 0);
        EXPECT_EQ(r.name, c.name);
    }
}

TEST(OSVersion, ChecksCompareMajorMinorAndServicePack) {
    // Vista SP2 is 6.0 with service pack 2.
    ProbeResult vista = RunProbe(L"vista", L"6 7 5 6.0 6.1 5.2 5.9 6.0.2 6.0.3 5.2.9 6.1.0 7.0.0");
    // 6.0.3 fails because service pack 2 is below 3, while 5.2.9 passes because major 6 already
    // exceeds 5.
    ASSERT_TRUE(vista.ok);
    EXPECT_EQ(vista.checks, "1 0 1 1 0 1 1 1 0 1 0 0");
    // Windows 10: the service pack level is never reached with a greater major or minor.
    ProbeResult ten = RunProbe(L"", L"6.2 6.1.1 10.0.0 10.0.1 10 11 10.1");
    ASSERT_TRUE(ten.ok);
    // 6.1.1 passes on the major alone, but 10.0.1 ties on both numbers and then fails with service
    // pack 0.
    EXPECT_EQ(ten.checks, "1 1 1 0 1 0 0");
}

TEST(OSVersion, WithoutTheManifestTheShimmedVersionShows) {
    // Wine shims both GetVersionExW and the workstation information to 6.2.9200 for a program
    // without the Windows 10 manifest (real Windows 10 reports 10.0 from the latter).
    ProbeResult plain = RunProbe(L"", L"", /*manifested=*/false);
    // The first row of the name table runs under the same prefix version with the manifest and
    // gets 10.0.18362, so the manifest alone makes the difference.
    ASSERT_TRUE(plain.ok);
    EXPECT_EQ(plain.major, 6);
    EXPECT_EQ(plain.minor, 2);
    EXPECT_EQ(plain.build, 9200);
    EXPECT_EQ(plain.name, "Windows 8");
}

}  // namespace
