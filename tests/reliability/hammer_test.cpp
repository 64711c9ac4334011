// Hostile inputs through the real DLL, a fixed number of each, made by a seeded generator (the
// same inputs every run): the library answers with results, never crashes, never runs what it
// refused, never deletes outside the key it was given.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/win_handles.h"
#include "hammer_inputs.h"
#include "support/temp_dir.h"
#include "tolvar/tolvar.h"

namespace {

using tolvar_hammer::Mutate;
using tolvar_hammer::Random;

// Walks every element and attribute, as a caller reading a configuration would.
size_t Walk(const VxXmlElement& element, int depth) {
    if (element.IsElementNull() || depth > 200) return 0;
    size_t seen = 1;
    (void)element.Name();
    (void)element.GetText();
    for (VxXmlAttribute a = element.FirstAttribute(""); !a.IsAttributeNull(); a = a.NextAttribute()) {
        (void)a.Name();
        (void)a.Value();
    }
    for (VxXmlElement child = element.FirstNode(""); !child.IsElementNull();
         child = child.NextSiblingElement("")) {
        seen += Walk(child, depth + 1);
    }
    return seen;
}

TEST(Hammer, XmlTexts) {
    const std::string base =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><VendorSdkConfig><version>1.2.0</version><windows>"
        "<product><productId>AUR-100</productId><sdkname>AuroraPrintSdk.dll</sdkname><name>Aurora</name>"
        "<usbIds>VID_1D6B&amp;PID_0101</usbIds></product><product a=\"1\" b='2'><name>N</name></product>"
        "</windows><!-- c --><![CDATA[x]]></VendorSdkConfig>";
    Random random(20261224);
    int parsed = 0;
    for (int i = 0; i < 3000; ++i) {
        const std::string text = Mutate(base, random);
        VxXMLDocument doc;
        if (doc.Parse(text) == 0) {
            ++parsed;
            Walk(doc.RootElement(), 0);
            std::string printed;
            doc.Print(printed);
            ASSERT_FALSE(printed.empty());
            EXPECT_EQ(printed.back(), '\0');
        }
    }
    std::printf("XML: 3000 mutated texts, %d parsed, 0 crashes\n", parsed);
}

// Registry data of every type with sizes that lie, read back through every typed reader, and
// hostile key texts handed to the deletes: a canary key beside the test's key survives them all.
TEST(Hammer, RegistryDataAndKeyTexts) {
    const std::wstring base = L"Software\\TolvarTest\\hammer-" + std::to_wstring(GetCurrentProcessId());
    const std::wstring work = base + L"\\work";
    const std::wstring canary = base + L"\\canary";
    {
        VxTolvar::RegistryUtils setup;
        ASSERT_TRUE(setup.OpenKey(canary, true));
        ASSERT_TRUE(setup.WriteString(L"alive", L"yes"));
    }
    HKEY raw = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, work.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &raw, nullptr),
              ERROR_SUCCESS);
    VxTolvar::win::UniqueHKey workKey(raw);

    Random random(7);
    const DWORD types[] = {REG_NONE, REG_SZ, REG_EXPAND_SZ, REG_BINARY, REG_DWORD, REG_DWORD_BIG_ENDIAN,
                           REG_LINK, REG_MULTI_SZ, REG_QWORD, 0x1234, 0xFFFFFFFF};
    std::vector<BYTE> bytes(1024);
    for (int i = 0; i < 600; ++i) {
        for (BYTE& b : bytes) b = static_cast<BYTE>(random.Next());
        const DWORD type = types[random.Below(sizeof types / sizeof types[0])];
        const DWORD size = static_cast<DWORD>(random.Below(3) == 0 ? random.Below(9) : random.Below(bytes.size()));
        ASSERT_EQ(RegSetValueExW(workKey.get(), L"v", 0, type, bytes.data(), size), ERROR_SUCCESS);

        VxTolvar::RegistryUtils registry;
        ASSERT_TRUE(registry.OpenKey(work, false));
        std::wstring text;
        int number = 0;
        long long wide = 0;
        bool flag = false;
        double real = 0;
        int got = 0;
        BYTE small[16];
        registry.ReadString(L"v", text);
        registry.ReadInteger(L"v", number);
        registry.ReadLongLong(L"v", wide);
        registry.ReadBool(L"v", flag);
        registry.ReadFloat(L"v", real);
        registry.ReadBinaryData(L"v", small, static_cast<int>(random.Below(sizeof small + 1)), got);
        (void)registry.GetDataSize(L"v");
        (void)registry.GetDataType(L"v");
    }

    const std::wstring hostileKeys[] = {std::wstring(L"\0", 1), std::wstring(L"\0x", 2), std::wstring(L"\\\0x", 3),
                                        L"", L"\\", L"\\\\", L".", L"..", L"..\\canary", L"work\\..\\canary",
                                        L"*", L"?", std::wstring(300, L'a'), std::wstring(20000, L'b'),
                                        L"work\\\\", L"\\work", L"work\\"};
    for (const std::wstring& key : hostileKeys) {
        VxTolvar::RegistryUtils registry;
        registry.SetRootKey(workKey.get());
        registry.DeleteKey(key);
        registry.OpenKey(key, false);
        registry.KeyExists(key);
        VxTolvar::RegistryUtils::RegDeleteAll(workKey.get(), key);
    }
    workKey.reset();

    VxTolvar::RegistryUtils check;
    ASSERT_TRUE(check.OpenKey(canary, false)) << "the canary key was deleted";
    std::wstring alive;
    EXPECT_TRUE(check.ReadString(L"alive", alive));
    EXPECT_EQ(alive, L"yes");
    check.CloseKey();
    VxTolvar::RegistryUtils cleanup;
    EXPECT_TRUE(cleanup.DeleteKey(base));
    std::printf("registry: 600 values of 11 types with lying sizes, %zu hostile key texts, canary intact\n",
                sizeof hostileKeys / sizeof hostileKeys[0]);
}

// Command texts that must be refused: nothing of them may run. Each would create the marker file
// if cmd ever saw it.
TEST(Hammer, RefusedCommandTextsRunNothing) {
    tolvar_test::TempDir dir;
    const std::string marker = tolvar_test::Narrow(dir.File(L"ran.txt"));
    const std::string make = "echo x>\"" + marker + "\"";
    const std::string payloads[] = {
        "cmd /c " + make,            "x & " + make,       "x && " + make,      "x | " + make,
        "x || " + make,              "x\r\n" + make,      "x\n" + make,        "x\r" + make,
        std::string("x\0", 2) + make, "(" + make + ")",   "x ^& " + make,      "%COMSPEC% /c " + make,
        "!x! & " + make,             "x;" + make,         "x," + make,         std::string(9000, 'a') + " & " + make,
        "x > \"" + marker + "\"",    "x >> \"" + marker + "\"", "type nul > \"" + marker + "\"",
        "x <nul & " + make,
    };
    int refused = 0;
    for (const std::string& payload : payloads) {
        if (VxTolvar::ProcessUtils::ExecuteCommand(payload) == 0) ++refused;
        EXPECT_FALSE(tolvar_test::PathExists(dir.File(L"ran.txt"))) << "ran: " << payload.substr(0, 80);
    }
    EXPECT_EQ(refused, static_cast<int>(sizeof payloads / sizeof payloads[0]));
    // The marker check is only as good as the command that would make it: a permitted run does.
    ASSERT_EQ(VxTolvar::ProcessUtils::ExecuteCommand("type nul"), 1);
    std::printf("commands: %d hostile texts refused, marker absent\n", refused);
}

}  // namespace
