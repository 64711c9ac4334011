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

#include "archive/raw_zip.h"
#include "core/win_handles.h"
#include "support/resource_count.h"
#include "support/temp_dir.h"
#include "tolvar/tolvar.h"

namespace {

using tolvar_test::Growth;
using tolvar_test::MeasureGrowth;

// Passed by Expect as the second argument of MeasureGrowth. The counter test below passes 0 there
// instead, because it wants its very first call counted.
constexpr int kWarmUp = 20;
// Some warm-up growth is allowed; a leak of one handle per call, or of 100 bytes per call over a
// thousand calls, exceeds these.
constexpr long long kHandleTolerance = 8;
// 98304 bytes. A leak of 100 bytes a call over 1000 calls makes 100000 and fails by a small
// margin. With fewer rounds the smallest leak that shows is larger: about 328 bytes a call at 300
// rounds, 820 at 120 and 1639 at 60. Raising this limit or lowering a family's rounds makes its
// check blunter.
constexpr long long kHeapTolerance = 96 * 1024;

// If the counters missed growth, the family tests below would pass whatever the library leaked.
// Both halves therefore hold on to what they create and demand a minimum of growth, where the
// families demand a maximum.
TEST(LeakCounters, SeeADeliberateLeak) {
    // Declared outside the lambda so that the handles are still open when the growth is read.
    // Inside it they would be closed again in the same call and nothing would be counted.
    std::vector<VxTolvar::win::UniqueHandle> events;
    Growth handles = MeasureGrowth([&] { events.emplace_back(CreateEventW(nullptr, TRUE, FALSE, nullptr)); }, 0, 200);
    EXPECT_GE(handles.handles, 200);

    std::vector<VxTolvar::win::UniqueMalloc<void>> blocks;
    Growth heap = MeasureGrowth([&] { blocks.emplace_back(std::malloc(100)); }, 0, 200);
    // 200 blocks of 100 bytes give 20000 as a lower bound. The vector's own storage and the
    // allocator's overhead come on top, so an exact comparison would fail.
    EXPECT_GE(heap.heapBytes, 200 * 100);
}

// An aggregate: a braced list of a name and a lambda leaves iterations at 1000, and a third value
// replaces it. The name is a bare pointer, so it must outlive the check, as the string literals
// used here do.
struct Family {
    const char* name;
    std::function<void()> operation;
    int iterations = 1000;  // fewer for slow operations, never below the handle tolerance's reach
};

class FamilyLeaks : public ::testing::Test {
protected:
    // Runs the operation before it returns, so lambdas may capture the test's locals by reference.
    // The operations' results are mostly dropped: these tests ask what a call leaves behind, not
    // whether its answer is right.
    static void Expect(const Family& family) {
        // More than 32 rounds are required, so that one handle lost per round stands well clear of
        // the tolerance of 8. The smallest count used below, 60, would show 60 handles. A failure
        // here leaves Expect but not the test that called it.
        ASSERT_GT(family.iterations, 4 * kHandleTolerance);
        Growth growth = MeasureGrowth(family.operation, kWarmUp, family.iterations);
        // An upper bound alone, so a count that shrinks passes. EXPECT rather than ASSERT lets the
        // heap check and the printed line follow even when the handles fail.
        EXPECT_LE(growth.handles, kHandleTolerance) << family.name;
        EXPECT_LE(growth.heapBytes, kHeapTolerance) << family.name;
        std::printf("%-28s %6d calls: %+lld handles, %+lld heap bytes\n", family.name, family.iterations, growth.handles,
                    growth.heapBytes);
    }
};

TEST_F(FamilyLeaks, Registry) {
    // The process id keeps two runs at the same time from writing to, or deleting, each other's
    // key.
    const std::wstring key = L"Software\\TolvarTest\\leak-" + std::to_wstring(GetCurrentProcessId());
    Expect({"registry write and read", [&] {
                // Made anew in the round with no CloseKey call, so the destructor has to let go of
                // the key. The key itself stays between rounds and the same two values are
                // overwritten, which keeps the registry's content steady while growth is measured.
                VxTolvar::RegistryUtils registry;
                // Inside a lambda a failed ASSERT returns from that round alone. The failure is
                // recorded, but the remaining rounds still run.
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
                // The end tag of r arrives while a is still open, so this parse ends in an error
                // with part of the tree already read.
                VxXMLDocument broken;
                broken.Parse("<r><a></r>");
            }});
}

TEST_F(FamilyLeaks, SignatureChecks) {
    const std::wstring signedFile = tolvar_test::ExeDir() + L"\\trust\\signed_first.dll";
    const std::wstring unsignedFile = tolvar_test::ExeDir() + L"\\trust\\unsigned.dll";
    // Without this file the round would measure a failed open instead of a signature check, and
    // would pass without testing it.
    ASSERT_TRUE(tolvar_test::PathExists(signedFile));
    Expect({"signature checks", [&] {
                VxTolvar::ProcessUtils::VerifyDigitalSignature(signedFile.c_str(), false);
                VxTolvar::ProcessUtils::VerifyDigitalSignature(unsignedFile.c_str(), false);
            },
            300});
}

TEST_F(FamilyLeaks, ProcessAndModuleEnumeration) {
    Expect({"process and module lists", [] {
                // The containers live inside the round, so their memory is freed before the next
                // one. Kept outside, a process list that changed during the run would count as
                // heap growth.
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
                // The pointer is fetched in each round and not deleted here. What the first call
                // sets up once falls into the warm-up, while an object made anew per call would
                // show as growth.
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

// Each digest in each form, and the forms that fail: a missing file, a stream that ends before
// the count, a negative count, null data.
TEST_F(FamilyLeaks, Digests) {
    tolvar_test::TempDir dir;
    const std::wstring path = dir.File(L"data.bin");
    ASSERT_TRUE(tolvar_test::WriteFileBytes(path, std::string(100000, 'd')));
    const std::string narrowPath = tolvar_test::Narrow(path);
    const std::wstring missing = dir.File(L"missing.bin");
    const std::string narrowMissing = tolvar_test::Narrow(missing);
    const std::string text(3000, 't');
    Expect({"digests", [&] {
                using namespace VxTolvar;
                GetBufferMd5(text.data(), static_cast<unsigned long>(text.size()));
                GetBufferSha1Hex(text.data(), static_cast<unsigned long>(text.size()));
                GetBufferSha256(text.data(), static_cast<unsigned long>(text.size()));
                GetBufferSha256Hex(nullptr, 10);
                GetStringMd5Hex(text);
                GetStringSha1(text);
                GetStringSha256Hex(text);
                GetFileMd5Hex(path);
                GetFileSha1(narrowPath);
                GetFileSha256Hex(path);
                GetFileMd5(missing);
                GetFileSha1Hex(narrowMissing);
                GetFileSha256(missing);
                FileStream stream(path, 0);
                GetStreamMd5(stream, 4096);
                GetStreamSha1Hex(stream, 4096);
                GetStreamSha256(stream, 4096);
                // 1048576 bytes are asked of a 100000-byte file, so the count cannot be met
                // wherever the three reads before it left the stream.
                GetStreamSha256Hex(stream, 1 << 20);  // past the end: fails
                GetStreamMd5Hex(stream, -1);
                CryptSHA256 digest;
                digest.Init();
                digest.Update(text);
                // With no place for the result, whatever Init acquired must still be given back
                // when digest leaves the round.
                digest.Final(nullptr);
            },
            120});  // each digest acquires its own provider, which is slow under Wine
}

// File streams opened, written, read, sized and closed (a failed open among them), and memory
// streams that grow piece by piece, copy, save and load.
TEST_F(FamilyLeaks, Streams) {
    tolvar_test::TempDir dir;
    const std::wstring path = dir.File(L"stream.bin");
    const std::wstring saved = dir.File(L"saved.bin");
    const std::string piece(1000, 'p');
    Expect({"file and memory streams", [&] {
                using namespace VxTolvar;
                {
                    // The inner block closes this stream before the same path is opened for
                    // reading. The file then holds 600 bytes: 1000 written, cut to 500, and 100
                    // added at the end.
                    FileStream out(path, 0xFFFF);
                    out.Write(piece.data(), static_cast<unsigned int>(piece.size()));
                    out.SetSize(500);
                    out.Seek(0, SeekEnd);
                    out.WriteBuffer(piece.data(), 100);
                }
                {
                    FileStream in(path, 0x40);
                    char buffer[256];
                    in.Read(buffer, sizeof buffer);
                    // The two reads take 512 of the 600 bytes, so both buffers can be filled.
                    in.ReadBuffer(buffer, sizeof buffer);
                    (void)in.Size();
                    MemoryrStream copy;
                    copy.CopyFrom(in, 0);
                }
                FileStream none(dir.File(L"missing\\none.bin"), 0);
                (void)none.IsOpened();
                MemoryrStream memory;
                for (int i = 0; i < 40; ++i) memory.Write(piece.data(), static_cast<unsigned int>(piece.size()));
                // 40 pieces of 1000 bytes, 4 of "tail" and 20000 more make 60004 bytes, a size
                // reached through many small growths. SetCapacity then brings the capacity to
                // exactly that size.
                memory.Append("tail").Append('x', 20000);
                memory.SetCapacity(memory.Size());
                memory.SaveToFile(saved);
                MemoryrStream loaded;
                loaded.LoadFromFile(saved);
                (void)loaded.c_str();
                (void)loaded.ToString();
                char fixed[64];
                // Works on the stack array, which is declared first and so outlives the stream.
                MemoryrStream attached(fixed, sizeof fixed, true);
                attached.Write(piece.data(), 100);  // does not fit: refused
                // Fills the 64 bytes exactly, so the c_str() call that follows meets a buffer with
                // no spare byte for a terminator.
                attached.Write(piece.data(), 64);
                (void)attached.c_str();
            }});
}

// Zipping a small tree, listing the archive both ways, extracting it, and a hostile archive that
// is refused.
TEST_F(FamilyLeaks, Zip) {
    tolvar_test::TempDir dir;
    ASSERT_TRUE(tolvar_test::WriteFileBytes(dir.File(L"tree\\top.txt"), "top"));
    ASSERT_TRUE(tolvar_test::WriteFileBytes(dir.File(L"tree\\sub\\inner.txt"), std::string(20000, 'i')));
    const std::string tree = tolvar_test::Narrow(dir.File(L"tree"));
    const std::string zip = tolvar_test::Narrow(dir.File(L"made.zip"));
    const std::string target = tolvar_test::Narrow(dir.File(L"target"));
    const std::string hostile = tolvar_test::Narrow(dir.File(L"hostile.zip"));
    // The honest entry comes first, so the archive opens and reads normally before the bad name is
    // met. From the target folder that name leads to escaped.txt in the temporary folder, the path
    // checked after the rounds.
    ASSERT_TRUE(tolvar_test::WriteFileBytes(
        dir.File(L"hostile.zip"), tolvar_test::BuildZip({tolvar_test::MakeEntry("ok.txt", "ok"),
                                                          tolvar_test::MakeEntry("../escaped.txt", "evil")})));
    Expect({"zip, list and extract", [&] {
                // The temporary ZipHelper lives until the end of this statement, so the chained
                // calls are valid and the archive is finished with before it is listed. Later
                // rounds write the same archive and target again, so the folder does not fill up.
                ASSERT_TRUE(ZipHelper().AddDir(tree, nullptr).ToZip(zip));
                std::vector<std::string> names;
                ZipHelper().GetZipFileNameList(zip, names);
                ZipCompress::GetFileList(zip.c_str(), names);
                ASSERT_TRUE(ZipCompress::UnCompress(zip.c_str(), target.c_str(), nullptr, nullptr));
                ASSERT_FALSE(ZipCompress::UnCompress(hostile.c_str(), target.c_str(), nullptr, nullptr));
                ZipCompress::UnCompress((zip + ".missing").c_str(), target.c_str(), nullptr, nullptr);
                (void)ZipCompress::GetZipFileSize(zip);
            },
            200});
    EXPECT_FALSE(tolvar_test::PathExists(dir.File(L"escaped.txt")));
}

// Parsing, lookups and writes of both JSON helpers, a file load (and a missing file), and a
// text nested too deep, which is refused.
TEST_F(FamilyLeaks, JsonHelpers) {
    tolvar_test::TempDir dir;
    const std::string text = "{\"name\":\"value\",\"n\":7,\"list\":[{\"k\":\"a\",\"i\":1},{\"k\":\"b\",\"i\":2}],"
                             "\"flag\":true,\"ints\":[1,2,3]}";
    ASSERT_TRUE(tolvar_test::WriteFileBytes(dir.File(L"doc.json"), text));
    const std::string file = tolvar_test::Narrow(dir.File(L"doc.json"));
    const std::string missing = tolvar_test::Narrow(dir.File(L"missing.json"));
    // The brackets balance, so the text is well-formed and its depth of 600 is the one reason to
    // refuse it.
    const std::string deep = std::string(600, '[') + std::string(600, ']');
    Expect({"JSON parse, lookup and write", [&] {
                JsonHelper helper;
                // A char pointer is taken as JSON text, while the std::string passed further down
                // is taken as a file path. Dropping c_str() here would choose the other overload.
                // Nothing in the round frees the returned root, so that is left to the helper.
                JsonHelper::json* root = helper.CreateJsonRootHandle(text.c_str());
                (void)helper.GetHandleStrValue(helper.GetChildJsonHandleWithName(root, "name"));
                (void)helper.GetHandleIntValue(helper.GetChildJsonHandleWithName(root, "n"));
                JsonHelper::json* list = helper.GetChildJsonHandleWithName(root, "list");
                (void)helper.GetHandleChildSize(list);
                (void)helper.GetHandleStrValue(
                    helper.GetChildJsonHandleWithName(helper.GetChildJsonHandleWithPos(list, 1), "k"));
                // The same helper takes four more inputs, so a root it already holds must not be
                // lost when the next load succeeds or fails. The lookups through root and list are
                // finished before this point.
                helper.CreateJsonRootHandle(file);
                helper.CreateJsonRootHandle(missing);
                helper.CreateJsonRootHandle(deep.c_str());
                helper.CreateJsonRootHandle("{broken");

                JsonSdk sdk;
                std::string value;
                int number = 0;
                std::vector<std::string> strings;
                std::vector<int> ints;
                (void)sdk.IsJsonValid(text);
                (void)sdk.IsJsonValid(deep);
                sdk.GetJsonStringValueByKey(text, "name", value);
                sdk.GetJsonIntValueByKey(text, "n", number);
                sdk.GetJsonArrayStringValueByKey(text, "list", "k", value, 1);
                sdk.GetJsonIntArrayByKey(text, "ints", ints);
                sdk.GetJsonStringValueByKey(deep, "name", value);
                JsonSdk::StringPairs pairs;
                sdk.JsonToVecString(pairs, text);
                // The second value is itself JSON text, the first a plain string. The three
                // additions below extend this same string, which starts afresh in each round and
                // so does not pile up.
                std::string built = sdk.VectorToJson({{"a", "1"}, {"b", "{\"c\":2}"}});
                sdk.AddStringPairsToJsonString(built, {"d", "text"});
                sdk.AddIntPairsToJsonString(built, "e", 5);
                sdk.AddArrayVectorToJsonString(built, {{{"r", "1"}}, {{"r", "2"}}}, "rows");
            }});
}

TEST_F(FamilyLeaks, OperationQueueStartAndStop) {
    // Each round starts the low-power worker (a thread exists only while there is work), runs
    // an operation to its end, stops and deletes the queue.
    Expect({"operation queue rounds", [] {
                std::unique_ptr<VxTolvar::IOperationQueue> queue(VxTolvar::OperationQueueFactory::Create());
                ASSERT_TRUE(queue);
                queue->Start();
                // A manual-reset event that starts unsignalled. It stays set once signalled, so
                // the wait succeeds even if the operation finishes before the wait begins.
                VxTolvar::win::UniqueHandle done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
                // The operation captures a plain copy of the handle, while done keeps ownership
                // and closes it.
                HANDLE event = done.get();
                queue->AddOperation([event] { SetEvent(event); });
                ASSERT_EQ(WaitForSingleObject(event, 60000), WAIT_OBJECT_0);
                // Reached after the wait has shown that the operation signalled. Locals are
                // destroyed in reverse order, so the event is closed before the queue is deleted,
                // and no operation may still need it by then.
                queue->Stop();
            },
            300});
}

}  // namespace
