// tolvar devices, smbios and env run as a user would, in text and JSON, checked against what
// the library answers in this process and against devices, dumps and values the tests make.
#include <windows.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "fake_device.h"
#include "pure/smbios_fixtures.h"
#include "support/child_process.h"
#include "support/registry_guard.h"
#include "support/temp_dir.h"
#include "support/wine.h"
#include "tolvar/core/text_utils.h"
#include "tolvar/sysinfo/environment_info.h"
#include "tolvar/sysinfo/smbios_helper.h"

namespace {

using nlohmann::json;
using tolvar_test::FakeDevice;
using tolvar_test::Narrow;

// The devices are made with the GUID and the command is given this text, so the two must name the
// same class or the listing would find none of them.
const wchar_t kClass[] = L"{5E0A7C41-7D3B-4C2E-9F10-6B2D8E413A77}";  // tolvar_test::kTestClass

// exeDir picks the tolvar.exe to run and is also the folder the child runs in. A test that needs
// its own config files passes a temp folder holding a copy of the program.
tolvar_test::ChildResult Tolvar(const std::wstring& arguments, const std::wstring& exeDir = tolvar_test::ExeDir()) {
    return tolvar_test::RunChild(exeDir + L"\\tolvar.exe", arguments, exeDir);
}

json Parse(const tolvar_test::ChildResult& r) {
    // With exceptions turned off, bad output gives a discarded value, so the check below can print
    // the whole output instead of the test ending in a parse exception.
    json j = json::parse(r.output, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << r.output;
    return j;
}

std::string Utf8(const std::wstring& text) { return VxTolvar::TextUtils::UnicodeToUTF8(text); }

class TolvarDevicesCommand : public ::testing::Test {
protected:
    // Devices left in the class by a run that was cut short would upset the exact count of 3
    // below, so the class is emptied before the first test as well as after each one.
    static void SetUpTestSuite() { FakeDevice::RemoveAllOf(tolvar_test::kTestClass); }
    void TearDown() override { FakeDevice::RemoveAllOf(tolvar_test::kTestClass); }
};

// Makes three devices in the test class and lists them three ways: the class in JSON, the class
// narrowed by prefix with --all, and every class by prefix in text.
TEST_F(TolvarDevicesCommand, ListsTheDevicesOfAClassWithTheirProperties) {
    FakeDevice a(L"ROOT\\TOLVARTEST\\CLI_A", tolvar_test::kTestClass, {L"TOLVARTEST\\CLI_A", L"TOLVARTEST\\CLI_COMPAT"},
                 L"Command device A");
    FakeDevice b(L"ROOT\\TOLVARTEST\\CLI_B", tolvar_test::kTestClass, {L"OTHER\\CLI_B"}, L"Command device B");
    // The empty id list gives a device whose hardwareId comes back as null. It still counts, which
    // is why the total below is 3 and not 2.
    FakeDevice unreadable(L"ROOT\\TOLVARTEST\\CLI_C", tolvar_test::kTestClass, {});
    ASSERT_TRUE(a.ok() && b.ok() && unreadable.ok());
    // The kTable indexes pair with the JSON names checked below: the text stored under 1 is read
    // back as manufacturer, the number stored under 15 as address.
    ASSERT_TRUE(a.SetString(tolvar_test::keys::kTable[1], L"Tolvar Makers"));
    ASSERT_TRUE(a.SetNumber(tolvar_test::keys::kTable[15], 5));

    tolvar_test::ChildResult r = Tolvar(std::wstring(L"devices --class ") + kClass + L" --json");
    ASSERT_EQ(r.exitCode, 0u) << r.output;
    json j = Parse(r);
    EXPECT_EQ(j["class"], Narrow(kClass));
    ASSERT_EQ(j["count"], 3);
    // Devices are looked up by their first hardware id, so the test does not depend on the order
    // of the listing. A null id cannot be a key and is counted instead.
    json byId = json::object();
    int nullIds = 0;
    for (const json& d : j["devices"]) {
        if (d["hardwareId"].is_null()) {
            ++nullIds;
        } else {
            byId[d["hardwareId"].get<std::string>()] = d;
        }
    }
    EXPECT_EQ(nullIds, 1) << "the device whose ids cannot be read is listed without them";
    json da = byId["TOLVARTEST\\CLI_A"];
    // A braced list of two plain strings becomes a JSON array, since an object would need pairs as
    // elements. The order of the ids is therefore part of the check.
    EXPECT_EQ(da["hardwareIds"], json({"TOLVARTEST\\CLI_A", "TOLVARTEST\\CLI_COMPAT"}));
    EXPECT_EQ(da["properties"]["deviceDesc"], "Command device A");
    EXPECT_EQ(da["properties"]["manufacturer"], "Tolvar Makers");
    EXPECT_FALSE(da["properties"].contains("friendlyName")) << "only properties that answer";
    // The address was set to 5 above, yet the listing without --all leaves it out; the --all run
    // below shows it.
    EXPECT_FALSE(da["properties"].contains("address"));
    EXPECT_EQ(byId["OTHER\\CLI_B"]["properties"]["deviceDesc"], "Command device B");

    // --prefix and --all.
    r = Tolvar(std::wstring(L"devices --class ") + kClass + L" --prefix TOLVARTEST\\CLI --all --json");
    ASSERT_EQ(r.exitCode, 0u) << r.output;
    j = Parse(r);
    // The prefix drops OTHER\CLI_B and the device without ids, so only CLI_A is left of the three.
    ASSERT_EQ(j["count"], 1);
    json all = j["devices"][0];
    // With --all a property without a value is present as null, where the shorter listing has no
    // such key.
    EXPECT_TRUE(all["properties"]["friendlyName"].is_null());
    EXPECT_EQ(all["properties"]["address"], 5);
    EXPECT_TRUE(all["installTime"].is_null()) << "no install date";

    // Every class, in text.
    r = Tolvar(L"devices --prefix TOLVARTEST\\CLI_");
    ASSERT_EQ(r.exitCode, 0u) << r.output;
    // In text the first hardware id heads the block, and the hardwareIds line repeats it together
    // with the others.
    EXPECT_NE(r.output.find("TOLVARTEST\\CLI_A\r\n  hardwareIds:      TOLVARTEST\\CLI_A, TOLVARTEST\\CLI_COMPAT"),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("manufacturer:     Tolvar Makers"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("OTHER\\CLI_B"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("1 device\r\n"), std::string::npos) << r.output;
}

// Goes from refusal to removal to a second attempt on a device that is gone, checking the class
// itself after each of the first two steps and not just the exit code.
TEST_F(TolvarDevicesCommand, RemovesOnlyWithYes) {
    FakeDevice device(L"ROOT\\TOLVARTEST\\CLI_RM", tolvar_test::kTestClass, {L"TOLVARTEST\\CLI_RM"});
    ASSERT_TRUE(device.ok());
    std::wstring remove = std::wstring(L"devices --remove TOLVARTEST\\CLI_RM --class ") + kClass;
    tolvar_test::ChildResult r = Tolvar(remove);
    // Leaving out --yes counts as a refusal, exit code 1, not as a usage error, which would be 2.
    EXPECT_EQ(r.exitCode, 1u) << r.output;
    EXPECT_NE(r.output.find("add --yes"), std::string::npos) << r.output;
    EXPECT_TRUE(FakeDevice::PresentIn(tolvar_test::kTestClass, device.instanceId()));

    r = Tolvar(remove + L" --yes --class-installer --json");
    if (tolvar_test::RunningUnderWine()) {
        // SetupDiSetClassInstallParamsW is a stub there: a failure, and the device stays.
        EXPECT_EQ(r.exitCode, 1u) << r.output;
        EXPECT_NE(r.output.find("\"removed\": false"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("\"result\": 31"), std::string::npos) << r.output;
        EXPECT_TRUE(FakeDevice::PresentIn(tolvar_test::kTestClass, device.instanceId()));
        // The removal is tried again without --class-installer, so that from here on both
        // platforms are in the same state.
        r = Tolvar(remove + L" --yes");
    }
    // r is the run that should have removed the device: the class installer call on Windows, the
    // plain --yes call under Wine.
    EXPECT_EQ(r.exitCode, 0u) << r.output;
    EXPECT_FALSE(FakeDevice::PresentIn(tolvar_test::kTestClass, device.instanceId()));
    r = Tolvar(remove + L" --yes");
    // Removing a device that is no longer there is a failure, not a silent success.
    EXPECT_EQ(r.exitCode, 1u) << r.output;
    EXPECT_NE(r.output.find("no present device of class"), std::string::npos) << r.output;
}

TEST_F(TolvarDevicesCommand, UsageErrors) {
    // Of the two GUIDs in braces, one is a digit short in its last group (11 instead of 12) and
    // the other has the right length but ends in G, which is no hex digit.
    struct Case {
        const wchar_t* arguments;
        const char* message;
    } cases[] = {
        {L"devices --remove X", "--remove needs --class"},
        {L"devices --class not-a-guid", "--class needs a GUID"},
        {L"devices --class {5E0A7C41-7D3B-4C2E-9F10-6B2D8E413A7}", "--class needs a GUID"},
        {L"devices --class {5E0A7C41-7D3B-4C2E-9F10-6B2D8E413A7G}", "--class needs a GUID"},
        {L"devices --yes", "go with --remove"},
        {L"devices extra", "too many arguments"},
    };
    for (const Case& c : cases) {
        tolvar_test::ChildResult r = Tolvar(c.arguments);
        EXPECT_EQ(r.exitCode, 2u) << Narrow(c.arguments) << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    }
    tolvar_test::ChildResult help = Tolvar(L"devices --help");
    EXPECT_EQ(help.exitCode, 0u);
    EXPECT_NE(help.output.find("usage: tolvar devices"), std::string::npos);
}

// Compares the child's answers with those of the reader in this process; both look at the same
// machine, so no expected value is tied to particular hardware.
TEST(TolvarSmbiosCommand, TheFirmwareFieldsAsTheReaderHasThem) {
    tolvar_test::TempDir app;
    // The program runs from a copy so that the WifiBTConfig.xml it finds under its own folder is
    // the one written here.
    ASSERT_TRUE(tolvar_test::CopyBesideLibraries({L"tolvar.exe"}, app.path()));
    // A list with an empty entry: a machine without an enclosure SKU (Wine's) is not listed.
    ASSERT_TRUE(tolvar_test::WriteFileBytes(app.File(L"config\\product_adapter\\WifiBTConfig.xml"),
                                            "<adapter><unsupport>SKU-X;</unsupport></adapter>"));
    tolvar_test::ChildResult r = Tolvar(L"smbios --json", app.path());
    ASSERT_EQ(r.exitCode, 0u) << r.output;
    json j = Parse(r);
    SmBiosHelper* h = SmBiosHelper::GetInstance();
    EXPECT_EQ(j["source"], "firmware");
    EXPECT_EQ(j["bios"]["vendor"], Utf8(h->GetBIOSVendor()));
    EXPECT_EQ(j["bios"]["systemVersion"], Utf8(h->GetBIOSSysVersion()));
    EXPECT_EQ(j["system"]["productName"], Utf8(h->GetSysProductName()));
    EXPECT_EQ(j["system"]["serialNumber"], Utf8(h->GetSysSerialNumber()));
    EXPECT_EQ(j["baseboard"]["serialNumber"], Utf8(h->GetBoardSerialNumber()));
    EXPECT_EQ(j["enclosure"]["type"], h->GetSecType());
    EXPECT_EQ(j["enclosure"]["sku"], Utf8(h->GetSecSKU()));
    EXPECT_EQ(j["oem"]["string1"], Utf8(h->GetOemString1()));
    EXPECT_EQ(j["brand"]["deviceCode"], h->GetBiosDeviceValue());
    EXPECT_EQ(j["brand"]["veltrix"], h->IsVeltrixDevice());
    // The reader's brand type is the index into this array, so the order must follow its values
    // from 0 to 3, and a new brand type needs an entry here.
    const char* brands[] = {"VeltrixBrand", "OrvelBrand", "PallioBrand", "OtherBrand"};
    EXPECT_EQ(j["brand"]["brandType"], brands[h->GetBrandType()]);
    EXPECT_EQ(j["unsupportedWifiBt"], h->IsUnsupportWifiAndBT());
    // The trailing semicolon in the list leaves an empty item after SKU-X, and an empty SKU must
    // not be taken as equal to it.
    if (h->GetSecSKU().empty()) {
        EXPECT_EQ(j["unsupportedWifiBt"], false);
    }

    r = Tolvar(L"smbios", app.path());
    ASSERT_EQ(r.exitCode, 0u) << r.output;
    EXPECT_NE(r.output.find("Source: firmware"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("  brandType:            "), std::string::npos) << r.output;
}

TEST(TolvarSmbiosCommand, ADumpFileThroughTheSameParser) {
    tolvar_test::TempDir dir;
    smbios_test::Bytes dump = smbios_test::FullMachine().DumpV3();
    ASSERT_TRUE(tolvar_test::WriteFileBytes(dir.File(L"machine.bin"), std::string(dump.begin(), dump.end())));
    tolvar_test::ChildResult r = Tolvar(L"smbios --json --from-dump \"" + dir.File(L"machine.bin") + L"\"");
    ASSERT_EQ(r.exitCode, 0u) << r.output;
    json j = Parse(r);
    EXPECT_EQ(j["source"], Narrow(dir.File(L"machine.bin")));
    EXPECT_EQ(j["bios"]["vendor"], "Firmware Works");
    EXPECT_EQ(j["bios"]["systemVersion"], "1.05");
    // The first three UUID fields are stored little-endian, so bytes 10 11 12 13 print as
    // 13121110, while the last eight bytes print in stored order.
    EXPECT_EQ(j["system"]["uuid"], "13121110-1514-1716-1819-1A1B1C1D1E1F");
    EXPECT_EQ(j["system"]["sku"], "C233");
    EXPECT_EQ(j["baseboard"]["location"], "Bottom");
    EXPECT_EQ(j["enclosure"]["type"], 10);
    EXPECT_EQ(j["enclosure"]["sku"], "SKU-A");
    EXPECT_EQ(j["oem"]["whitePointInfo"], "D65 0.3127");
    EXPECT_EQ(j["oem"]["productName"], "Product Seven");
    // OEM string 1 "ABCDEFGHI1X1": code "1" (Veltrix), consumer character "X" (none, but found).
    EXPECT_EQ(j["brand"]["deviceCode"], '1');
    EXPECT_EQ(j["brand"]["brandType"], "VeltrixBrand");
    EXPECT_EQ(j["brand"]["veltrixStation"], false) << "a notebook enclosure";
    EXPECT_EQ(j["brand"]["consumerType"], 0);
    // A dump gets no answer here, which is null and not false; the text output says the same in
    // words.
    EXPECT_TRUE(j["unsupportedWifiBt"].is_null());

    r = Tolvar(L"smbios --from-dump \"" + dir.File(L"machine.bin") + L"\"");
    ASSERT_EQ(r.exitCode, 0u) << r.output;
    EXPECT_NE(r.output.find("  deviceCode:           '1' (0x31)"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("  unsupported:          not known for a dump"), std::string::npos) << r.output;

    // A damaged entry point, a file that is no dump, and a missing file are refused.
    dump[6] ^= 0x01;
    // One flipped bit near the start is enough: the structures are the same as in machine.bin, so
    // the refusal is due to the entry point alone.
    ASSERT_TRUE(tolvar_test::WriteFileBytes(dir.File(L"damaged.bin"), std::string(dump.begin(), dump.end())));
    ASSERT_TRUE(tolvar_test::WriteFileBytes(dir.File(L"text.bin"), "not a dump"));
    for (const wchar_t* name : {L"damaged.bin", L"text.bin", L"missing.bin"}) {
        r = Tolvar(L"smbios --from-dump \"" + dir.File(name) + L"\"");
        EXPECT_EQ(r.exitCode, 1u) << Narrow(name) << r.output;
        EXPECT_NE(r.output.find("tolvar smbios: "), std::string::npos) << r.output;
    }
    // An option without its value is a usage error, 2, while a file that cannot be used gives 1.
    EXPECT_EQ(Tolvar(L"smbios --from-dump").exitCode, 2u);
}

// Firmware texts are outside data: in plain text, control characters reach the terminal as
// escapes (an ESC could drive it, a CR or LF forge a line), while JSON carries them as they are.
TEST(TolvarSmbiosCommand, ControlCharactersOfADumpAreEscapedInText) {
    tolvar_test::TempDir dir;
    smbios_test::TableWriter w;
    // The numbers 1, 2, 3 refer to the strings after them, counted from 1, so the vendor is the
    // first text. The hex escape ends before the bracket, which is no hex digit, leaving a single
    // ESC character.
    w.Add(0, smbios_test::BiosBody(1, 2, 3), {"Evil\x1b[2J\rVendor\nforged: yes", "1.0", "x"});
    // Type 127 is the SMBIOS end-of-table structure.
    w.Add(127, {});
    const smbios_test::Bytes dump = w.DumpV3();
    ASSERT_TRUE(tolvar_test::WriteFileBytes(dir.File(L"evil.bin"), std::string(dump.begin(), dump.end())));
    tolvar_test::ChildResult r = Tolvar(L"smbios --from-dump \"" + dir.File(L"evil.bin") + L"\"");
    ASSERT_EQ(r.exitCode, 0u) << r.output;
    EXPECT_NE(r.output.find("  vendor:               Evil\\x1b[2J\\rVendor\\nforged: yes\r\n"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find('\x1b'), std::string::npos);
    // The output's own line ends contain CR, so the search is for a CR directly before the vendor
    // text and not for any CR.
    EXPECT_EQ(r.output.find("\rVendor"), std::string::npos);
    r = Tolvar(L"smbios --json --from-dump \"" + dir.File(L"evil.bin") + L"\"");
    ASSERT_EQ(r.exitCode, 0u) << r.output;
    // Parsing undoes JSON's own escapes, so equality shows that the characters arrive unchanged.
    EXPECT_EQ(Parse(r)["bios"]["vendor"], "Evil\x1b[2J\rVendor\nforged: yes");
}

TEST(TolvarEnvCommand, EveryAnswerInTextAndJson) {
    // A build revision for a full build version; put back afterwards.
    tolvar_test::ChildResult r, text;
    {
        // Both runs must stay inside this block, because the guard puts the old value back when it
        // goes out of scope, also when an ASSERT leaves the test early.
        tolvar_test::RegistryValueGuard ubr(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows NT\\CurrentVersion",
                                            L"UBR");
        ASSERT_TRUE(ubr.ok());
        ASSERT_TRUE(ubr.SetDword(3803));
        r = Tolvar(L"env --json");
        text = Tolvar(L"env");
    }
    json j = Parse(r);

    ASSERT_EQ(r.exitCode, 0u) << r.output;
    using VxTolvar::EnvironmentInfo;
    // The command reports an empty library answer as null, so the expected values are mapped the
    // same way.
    auto orNull = [](const std::string& s) { return s.empty() ? json() : json(s); };
    EXPECT_EQ(j["osUbr"], "3803");
    std::string build = EnvironmentInfo::GetOsCurrentBuildNumber();
    EXPECT_EQ(j["osCurrentBuildNumber"], orNull(build));
    // The full version needs both parts: build 19045 gives 19045.3803, and without a build number
    // it is null even though the revision is set.
    EXPECT_EQ(j["osBuildVersion"], build.empty() ? json() : json(build + ".3803"));
    // These two library answers are ANSI text, so they go through wide text to UTF-8 before they
    // can equal JSON strings.
    EXPECT_EQ(j["osVersion"], orNull(Utf8(VxTolvar::TextUtils::ANSIToUnicode(EnvironmentInfo::GetOsVersion()))));
    EXPECT_EQ(j["serialNumber"], orNull(Utf8(VxTolvar::TextUtils::ANSIToUnicode(EnvironmentInfo::GetSerialNumber()))));
    EXPECT_EQ(j["systemSku"], orNull(EnvironmentInfo::GetSystemSKU()));
    EXPECT_TRUE(j["deviceName"].is_null());
    const char* keys[] = {"productVersion", "versionFromRegistry", "productCVersion", "deviceName",
                          "systemSku",      "serialNumber",        "osVersion",       "osBuildBranch",
                          "osCurrentBuildNumber", "osUbr",         "osBuildVersion"};
    // Besides catching an added or dropped key, this keeps the index into keys within its bounds
    // in the loop below.
    ASSERT_EQ(j.size(), sizeof keys / sizeof keys[0]);
    // The plain json type sorts its keys, so the output is parsed again into a type that keeps the
    // order of the document.
    nlohmann::ordered_json ordered = nlohmann::ordered_json::parse(r.output);
    size_t i = 0;
    for (auto it = ordered.begin(); it != ordered.end(); ++it, ++i) EXPECT_EQ(it.key(), keys[i]) << "documented key order";

    ASSERT_EQ(text.exitCode, 0u) << text.output;
    EXPECT_NE(text.output.find("osUbr:                3803\r\n"), std::string::npos) << text.output;
    EXPECT_NE(text.output.find("deviceName:           (none)\r\n"), std::string::npos) << text.output;
}

}  // namespace
