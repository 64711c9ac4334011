// SmBiosHelper over synthesized tables (every getter, the brand rules, the log lines), over the
// live firmware table (checked against this test's own decoding of the same table), and the
// unsupported Wi-Fi/Bluetooth SKU list.
#include "tolvar/sysinfo/smbios_helper.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pure/smbios_fixtures.h"
#include "pure/smbios_writer.h"
#include "support/child_process.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "sysinfo/pure/smbios_rules.h"
#include "sysinfo/smbios_helper_internal.h"

namespace {

using smbios_test::Bytes;
using smbios_test::TableWriter;

// Byte tables, whether built in memory or read from the firmware, go through SmBiosHelper and its
// answers are compared with known values. The synthesized tables go from a TableWriter through
// Reader to an instance of their own, so those tests share no reader. The live test instead takes
// the process-wide instance and compares it with what DecodeOwn makes of the bytes from LiveTable.
// The SKU list tests write XML into a temporary folder and call the list reader directly, while
// SmbiosSkuProbe starts a child process, since the list is looked up beside the running program.
// Ansi turns expected narrow text into the wide form the getters return.
std::wstring Ansi(const std::string& text) {
    // With -1 as the length the count includes the terminating null: "abc" gives 4, and the final
    // resize cuts that back to 3. A failed conversion gives 0 and ends as an empty string.
    int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    std::wstring out(n > 0 ? n : 1, L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &out[0], n);
    out.resize(n > 0 ? n - 1 : 0);
    return out;
}

std::unique_ptr<SmBiosHelper> Reader(const TableWriter& table) { return SmBiosHelperAccess::ForTable(table.Raw()); }

TEST(SmBiosHelperTable, EveryGetterOfAFullMachine) {
    // The capture has to exist before the reader, because the string count is logged while the
    // table is being parsed, not when a getter is called.
    tolvar_test::LogCapture log;
    auto r = Reader(smbios_test::FullMachine());
    EXPECT_EQ(r->GetBIOSVendor(), L"Firmware Works");
    EXPECT_EQ(r->GetBIOSVersion(), L"FW 1.23");
    EXPECT_EQ(r->GetBIOSReleaseDate(), L"05/06/2024");
    // The minor number of the system version is padded to two digits, so 1 and 5 give "1.05". The
    // EC version below is not padded: 2 and 7 give "2.7".
    EXPECT_EQ(r->GetBIOSSysVersion(), L"1.05");
    EXPECT_EQ(r->GetBIOSECVersion(), L"2.7");
    EXPECT_EQ(r->GetSysManufactor(), L"Veltrix");
    EXPECT_EQ(r->GetSysProductName(), L"Book 14");
    EXPECT_EQ(r->GetSysVersion(), L"V2");
    EXPECT_EQ(r->GetSysSerialNumber(), L"SN-0042");
    GUID uuid = r->GetSysUUID();
    const BYTE* bytes = reinterpret_cast<const BYTE*>(&uuid);
    // Compared as memory rather than by GUID field: the stored bytes run from 0x10 to 0x1F, and on
    // this little-endian platform Data1 alone would read as 0x13121110.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(bytes[i], 0x10 + i) << "the 16 bytes unchanged";
    EXPECT_EQ(r->GetSysSKU(), L"C233");
    EXPECT_EQ(r->GetSysFamily(), L"Book");
    EXPECT_EQ(r->GetBoardManufactor(), L"Veltrix Board");
    EXPECT_EQ(r->GetBoardProductName(), L"MB-14");
    EXPECT_EQ(r->GetBoardVersion(), L"1.0");
    EXPECT_EQ(r->GetBoardSerialNumber(), L"BSN-7");
    EXPECT_EQ(r->GetBoardAssetTag(), L"Asset-B");
    EXPECT_EQ(r->GetBoardLocation(), L"Bottom");
    EXPECT_EQ(r->GetSecManufactor(), L"Veltrix");
    EXPECT_EQ(r->GetSecType(), 10);
    EXPECT_EQ(r->GetSecVersion(), L"Chassis 2");
    EXPECT_EQ(r->GetSecSerialNumber(), L"CSN-9");
    EXPECT_EQ(r->GetSecAssetTagNumber(), L"Tag-3");
    EXPECT_EQ(r->GetSecSKU(), L"SKU-A");
    EXPECT_EQ(r->GetOemString1(), L"ABCDEFGHI1X1");
    EXPECT_EQ(r->GetOemString2(), L"oem two");
    EXPECT_EQ(r->GetOemString3(), L"oem three");
    EXPECT_EQ(r->GetOemString4(), L"oem four");
    EXPECT_EQ(r->GetOemBiosWhitePointInfo(), "D65 0.3127");
    EXPECT_EQ(r->GetOemProductName(), L"Product Seven");
    EXPECT_TRUE(log.Contains(LOG_LEVEL_INFO, L"biosType11 stringCount 7(SmBiosHelper::ProcOemString)"));
}

TEST(SmBiosHelperTable, TextsComeFromTheAnsiCodePageAndTheWhitePointStaysAsStored) {
    // The expected text is made with Ansi instead of a wide literal, since which letters the bytes
    // 0xE9, 0xC4 and 0xD6 stand for depends on the code page of the machine.
    const std::string accented = "Caf\xE9 \xC4\xD6";
    TableWriter w;
    w.Add(1, smbios_test::SystemBody(1, 0, 0, 0), {accented});
    // The single body byte is the string count. The sixth string is the white point and holds
    // control bytes, which must come back unconverted in a narrow string.
    w.Add(11, {6}, {"a", "b", "c", "d", "e", "\xE9\x01\x7F"});
    auto r = Reader(w);
    EXPECT_EQ(r->GetSysManufactor(), Ansi(accented));
    EXPECT_EQ(r->GetOemBiosWhitePointInfo(), "\xE9\x01\x7F");
    EXPECT_EQ(r->GetOemProductName(), L"") << "count 6: no seventh string";
}

TEST(SmBiosHelperTable, OemStringCountsAreLogged) {
    tolvar_test::LogCapture log;
    // The index depends on the order of the fixture list. Both log checks come before the first
    // getter, and string 3 must be empty even though one of the counts claims 255.
    auto r = Reader(smbios_test::AllTables()[4].table);  // counts 0 and 255
    EXPECT_TRUE(log.Contains(LOG_LEVEL_INFO, L"biosType11 stringCount 0(SmBiosHelper::ProcOemString)"));
    EXPECT_TRUE(log.Contains(LOG_LEVEL_INFO, L"biosType11 stringCount 255(SmBiosHelper::ProcOemString)"));
    EXPECT_EQ(r->GetOemString1(), L"q1");
    EXPECT_EQ(r->GetOemString3(), L"");
}

TEST(SmBiosHelperTable, NoTableLeavesEverythingEmpty) {
    // Three ways to have no structures: no bytes, a header with nothing after it, and seven bytes,
    // which is one short of the eight-byte header.
    for (const Bytes& raw : {Bytes(), TableWriter().Raw(), Bytes{0, 3, 4, 0, 100, 0, 0}}) {
        auto r = SmBiosHelperAccess::ForTable(raw);
        EXPECT_EQ(r->GetBIOSVendor(), L"");
        EXPECT_EQ(r->GetSysSerialNumber(), L"");
        EXPECT_EQ(r->GetSecSKU(), L"");
        EXPECT_EQ(r->GetSecType(), 0);
        GUID uuid = r->GetSysUUID();
        GUID zero = {};
        EXPECT_EQ(std::memcmp(&uuid, &zero, sizeof uuid), 0);
        EXPECT_EQ(r->GetBiosDeviceValue(), 0);
        EXPECT_TRUE(r->IsVeltrixDevice()) << "no code counts as the main brand";
        EXPECT_EQ(r->GetBrandType(), VeltrixBrand);
        // Starts at a value other than the expected one, so the check shows that the getter resets
        // its output even when it returns false.
        DeviceConsumerType type = DeviceConsumerTwo;
        EXPECT_FALSE(r->GetComsumerType(type));
        EXPECT_EQ(type, DeviceConsumerNone);
        EXPECT_FALSE(r->IsUnsupportWifiAndBT());
    }
}

TEST(SmBiosHelperBrand, EveryAnswerForEachDeviceCodeAndEnclosureType) {
    // One OEM string 1 and the answers it must lead to. The tenth character is the device code and
    // the eleventh the consumer character: "ABCDEFGHI22" has code '2' and consumer '2', while
    // "ABCDEFGHI" is too short for a code and gives 0.
    struct Row {
        const char* oem1;  // nullptr: no OEM strings structure at all
        unsigned short code;
        bool veltrix, orvel, pallio, falvin;
        BrandType brand;
        // True as soon as an eleventh character exists, even one that maps to no consumer type.
        // "ABCDEFGHI33" is found with DeviceConsumerNone, and in "ABCDEFGHI5 2 more" the space is
        // what counts, not the later 2.
        bool consumerFound;
        DeviceConsumerType consumer;
    } rows[] = {
        {"ABCDEFGHI1", '1', true, false, false, false, VeltrixBrand, false, DeviceConsumerNone},
        {"ABCDEFGHI4", '4', false, true, false, true, OrvelBrand, false, DeviceConsumerNone},
        {"ABCDEFGHI", 0, true, false, false, false, VeltrixBrand, false, DeviceConsumerNone},
        {"ABCDEFGHI2", '2', false, true, false, false, OrvelBrand, false, DeviceConsumerNone},
        {"ABCDEFGHI3", '3', false, true, false, false, OrvelBrand, false, DeviceConsumerNone},
        {"ABCDEFGHI5", '5', false, false, true, false, PallioBrand, false, DeviceConsumerNone},
        {"ABCDEFGHI9", '9', false, false, false, false, OtherBrand, false, DeviceConsumerNone},
        {"ABCDEFGHI0", '0', false, false, false, false, OtherBrand, false, DeviceConsumerNone},
        {"ABCDEFGHI11", '1', true, false, false, false, VeltrixBrand, true, DeviceConsumerOne},
        {"ABCDEFGHI22", '2', false, true, false, false, OrvelBrand, true, DeviceConsumerTwo},
        {"ABCDEFGHI33", '3', false, true, false, false, OrvelBrand, true, DeviceConsumerNone},
        {"ABCDEFGHI5 2 more", '5', false, false, true, false, PallioBrand, true, DeviceConsumerNone},
        {"", 0, true, false, false, false, VeltrixBrand, false, DeviceConsumerNone},
        {nullptr, 0, true, false, false, false, VeltrixBrand, false, DeviceConsumerNone},
    };
    for (const Row& row : rows) {
        // Type 3 is what the station checks accept and type 10 what the book check accepts, so
        // each row is tried with both and with a value that fits neither.
        for (unsigned char enclosure : {3, 10, 0x83}) {
            TableWriter w;
            w.Add(3, smbios_test::EnclosureBody(1, enclosure, 0, 0, 0, 0, 0, 0), {"Maker"});
            // A null row writes no type 11 structure, whereas the "" row writes one holding an
            // empty string. Both must give code 0.
            if (row.oem1) w.Add(11, {1}, {row.oem1});
            auto r = Reader(w);
            std::string where = std::string(row.oem1 ? row.oem1 : "(none)") + ", enclosure " + std::to_string(enclosure);
            bool mivra = row.code == '2' || row.code == '3';
            EXPECT_EQ(r->GetBiosDeviceValue(), row.code) << where;
            EXPECT_EQ(r->IsVeltrixDevice(), row.veltrix) << where;
            EXPECT_EQ(r->IsOrvelDevice(), row.orvel) << where;
            EXPECT_EQ(r->IsPallioDevice(), row.pallio) << where;
            EXPECT_EQ(r->IsFalvinDevice(), row.falvin) << where;
            // The enclosure type is compared whole: 0x83 (a desktop with a lock) is no desktop.
            EXPECT_EQ(r->IsMivraBookDevice(), mivra && enclosure == 10) << where;
            EXPECT_EQ(r->IsMivraStationDevice(), mivra && enclosure == 3) << where;
            // Code 0 counts as Veltrix in IsVeltrixDevice but not here: the station answer needs a
            // real '1'.
            EXPECT_EQ(r->IsVeltrixStationDevice(), row.code == '1' && enclosure == 3) << where;
            EXPECT_EQ(r->GetBrandType(), row.brand) << where;
            DeviceConsumerType type = DeviceConsumerTwo;
            EXPECT_EQ(r->GetComsumerType(type), row.consumerFound) << where;
            EXPECT_EQ(type, row.consumer) << where;
        }
    }
}

// ---- the live table ------------------------------------------------------------------------

// This test's own reading of the raw table: a plain walk, independent of the library's.
struct OwnDecode {
    // Four structure types, 0 to 3, with 16 slots each make 64, so At must not be called with a
    // higher type.
    std::wstring text[64];  // by "type * 16 + offset" for the string fields used below
    // Kept apart from the text slots because they are formatted from number bytes, not looked up
    // among the strings.
    std::wstring biosSys, biosEc;
    BYTE uuid[16] = {};
    unsigned char enclosureType = 0;
    // Only the low four bits of the offset pick the slot: type 1 offset 0x19 lands at 16 + 9 = 25.
    // Offsets 0x10 apart would share a slot, which the ones used for a type here do not.
    std::wstring& At(int type, int offset) { return text[type * 16 + (offset & 0x0F)]; }
};

// Walks the structures in order and copies the compared fields. A later structure of the same type
// overwrites the string fields of an earlier one. A structure that is cut short ends the walk,
// keeping what was read before it.
OwnDecode DecodeOwn(const std::vector<uint8_t>& raw) {
    OwnDecode d;
    if (raw.size() < 8) return d;
    // The length is stored low byte first. The top byte is widened to unsigned before the shift,
    // so a value of 0x80 or more does not run into the sign bit of an int.
    uint32_t length = raw[4] | raw[5] << 8 | raw[6] << 16 | static_cast<uint32_t>(raw[7]) << 24;
    const uint8_t* p = raw.data() + 8;
    // The stored length is capped at the bytes really present, so a header that claims too much
    // cannot carry the walk past the buffer.
    const uint8_t* end = p + std::min<size_t>(length, raw.size() - 8);
    // Goes on only while a four-byte header and the whole formatted area fit. A length below 4
    // stops it too, as it could not even cover the header.
    while (end - p >= 4 && p[1] >= 4 && end - p >= p[1]) {
        const int type = p[0], len = p[1];
        std::vector<std::string> strings;
        const uint8_t* s = p + len;
        // Strings follow the formatted area, each ended by a null, and an empty one closes the
        // set.
        while (s < end && *s) {
            const uint8_t* e = s;
            while (e < end && *e) ++e;
            strings.emplace_back(reinterpret_cast<const char*>(s), e - s);
            s = e + 1;
        }
        if (s + 1 > end) break;
        // A structure without strings still ends in two nulls, so with length 4 the next one
        // starts at p + 6. With the string "ab", s stops on the closing null at p + 7 and the next
        // starts at p + 8.
        const uint8_t* next = strings.empty() ? p + len + 2 : s + 1;
        auto str = [&](int offset) {
            // String numbers count from 1. Number 0, a number above the strings present, or an
            // offset beyond the structure gives empty text.
            int n = offset < len ? p[offset] : 0;
            return n >= 1 && static_cast<size_t>(n) <= strings.size() ? Ansi(strings[n - 1]) : std::wstring();
        };
        wchar_t buffer[32];
        switch (type) {
            case 0:
                for (int o : {4, 5, 8}) d.At(0, o) = str(o);
                // Needs both bytes inside the structure; a shorter one leaves the text as it was.
                // The comma keeps the assignment under the same condition as the formatting.
                if (len > 0x15) swprintf(buffer, 32, L"%d.%02d", p[0x14], p[0x15]), d.biosSys = buffer;
                if (len > 0x17) swprintf(buffer, 32, L"%d.%d", p[0x16], p[0x17]), d.biosEc = buffer;
                break;
            case 1:
                for (int o : {4, 5, 6, 7}) d.At(1, o) = str(o);
                // The UUID takes bytes 8 to 23, so the structure must be at least 0x18 long;
                // otherwise the zeros stay.
                if (len >= 0x18) std::memcpy(d.uuid, p + 8, 16);
                if (len > 0x19) d.At(1, 0x19) = str(0x19);
                if (len > 0x1A) d.At(1, 0x1A) = str(0x1A);
                break;
            case 2:
                for (int o : {4, 5, 6, 7, 8, 0x0A}) d.At(2, o) = str(o);
                break;
            case 3: {
                for (int o : {4, 6, 7, 8}) d.At(3, o) = str(o);
                d.enclosureType = len > 5 ? p[5] : 0;
                // The SKU number follows a variable list: count at 0x13, entry size at 0x14,
                // entries from 0x15. Two entries of 3 bytes put it at 0x15 + 6 = 0x1B. 0xFFFF
                // exceeds any one-byte length, so a short structure yields no SKU.
                size_t sku = len > 0x14 ? 0x15 + p[0x13] * p[0x14] : 0xFFFF;
                // Slot 0x0F merely holds the result, since the real offset varies from table to
                // table.
                d.At(3, 0x0F) = sku < static_cast<size_t>(len) ? str(static_cast<int>(sku)) : L"";
                break;
            }
            default: break;
        }
        p = next;
    }
    return d;
}

std::vector<uint8_t> LiveTable() {
    using GetTable = UINT(WINAPI*)(DWORD, DWORD, PVOID, DWORD);
    auto getTable = reinterpret_cast<GetTable>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32"), "GetSystemFirmwareTable")));
    if (!getTable) return {};
    // The first call has no buffer and returns the needed size; the second fills the buffer, which
    // is then set to the count returned. A size of 0 gives an empty vector.
    UINT size = getTable(0x52534D42, 0, nullptr, 0);
    std::vector<uint8_t> raw(size);
    if (size) raw.resize(getTable(0x52534D42, 0, raw.data(), size));
    return raw;
}

TEST(SmbiosLive, TheInstanceAgreesWithThisTestsOwnReadingOfTheFirmwareTable) {
    std::vector<uint8_t> raw = LiveTable();
    std::vector<uint8_t> internal;
    // The library's reader succeeds only with a complete eight-byte header. The next check adds
    // that on failure the output is left empty.
    ASSERT_EQ(VxTolvar::smbios_detail::ReadFirmwareTable(internal), raw.size() >= 8);
    EXPECT_EQ(internal, raw.size() >= 8 ? raw : std::vector<uint8_t>());
    OwnDecode d = DecodeOwn(raw);
    SmBiosHelper* r = SmBiosHelper::GetInstance();
    ASSERT_EQ(r, SmBiosHelper::GetInstance());
    EXPECT_EQ(r->GetBIOSVendor(), d.At(0, 4));
    EXPECT_EQ(r->GetBIOSVersion(), d.At(0, 5));
    EXPECT_EQ(r->GetBIOSReleaseDate(), d.At(0, 8));
    EXPECT_EQ(r->GetBIOSSysVersion(), d.biosSys);
    EXPECT_EQ(r->GetBIOSECVersion(), d.biosEc);
    EXPECT_EQ(r->GetSysManufactor(), d.At(1, 4));
    EXPECT_EQ(r->GetSysProductName(), d.At(1, 5));
    EXPECT_EQ(r->GetSysVersion(), d.At(1, 6));
    EXPECT_EQ(r->GetSysSerialNumber(), d.At(1, 7));
    GUID uuid = r->GetSysUUID();
    EXPECT_EQ(std::memcmp(&uuid, d.uuid, 16), 0);
    EXPECT_EQ(r->GetSysSKU(), d.At(1, 0x19));
    EXPECT_EQ(r->GetSysFamily(), d.At(1, 0x1A));
    EXPECT_EQ(r->GetBoardManufactor(), d.At(2, 4));
    EXPECT_EQ(r->GetBoardProductName(), d.At(2, 5));
    EXPECT_EQ(r->GetBoardVersion(), d.At(2, 6));
    EXPECT_EQ(r->GetBoardSerialNumber(), d.At(2, 7));
    EXPECT_EQ(r->GetBoardAssetTag(), d.At(2, 8));
    EXPECT_EQ(r->GetBoardLocation(), d.At(2, 0x0A));
    EXPECT_EQ(r->GetSecManufactor(), d.At(3, 4));
    EXPECT_EQ(r->GetSecType(), d.enclosureType);
    EXPECT_EQ(r->GetSecVersion(), d.At(3, 6));
    EXPECT_EQ(r->GetSecSerialNumber(), d.At(3, 7));
    EXPECT_EQ(r->GetSecAssetTagNumber(), d.At(3, 8));
    EXPECT_EQ(r->GetSecSKU(), d.At(3, 0x0F));
    // Wine's table has no OEM strings (type 11); the brand answers then follow from no code.
    // When the test runs with made-up firmware files (the smbios_fake_dmi test), their texts
    // must have come through.
    if (const char* vendor = std::getenv("TOLVAR_EXPECT_BIOS_VENDOR")) {
        EXPECT_EQ(r->GetBIOSVendor(), Ansi(vendor));
        // The comparisons above also hold when both decoders find nothing, so these checks make
        // sure that real text was there.
        EXPECT_FALSE(r->GetSysProductName().empty());
        EXPECT_FALSE(r->GetBoardSerialNumber().empty());
        EXPECT_FALSE(r->GetSecSerialNumber().empty());
    }
}

// ---- the unsupported SKU list --------------------------------------------------------------

std::vector<std::string> ListOf(const tolvar_test::TempDir& dir, const char* xml) {
    std::wstring path = dir.File(L"WifiBTConfig.xml");
    // ASSERT_TRUE cannot be used in a function that returns a value, so a failed write is recorded
    // and the read still runs.
    EXPECT_TRUE(tolvar_test::WriteFileBytes(path, xml));
    return VxTolvar::smbios_detail::ReadUnsupportedSkuList(tolvar_test::Narrow(path));
}

TEST(SmbiosSkuList, TheUnsupportElementUnderTheFirstTopLevelElement) {
    tolvar_test::TempDir dir;
    using List = std::vector<std::string>;
    EXPECT_EQ(ListOf(dir, "<config><unsupport>SKU-A;SKU-B</unsupport></config>"), (List{"SKU-A", "SKU-B"}));
    // The name of the top element does not matter, and a trailing separator yields a second, empty
    // entry.
    EXPECT_EQ(ListOf(dir, "<?xml version=\"1.0\"?><any><other/><unsupport>X;</unsupport></any>"), (List{"X", ""}));
    EXPECT_EQ(ListOf(dir, "<config><unsupport>ONE</unsupport><unsupport>TWO</unsupport></config>"), List{"ONE"});
    // An empty element gives no entries at all, not a single empty one.
    EXPECT_EQ(ListOf(dir, "<config><unsupport/></config>"), List{});
    EXPECT_EQ(ListOf(dir, "<config><group><unsupport>DEEP</unsupport></group></config>"), List{})
        << "only a child of the top-level element counts";
    EXPECT_EQ(ListOf(dir, "<config><Unsupport>CASE</Unsupport></config>"), List{});
    // Malformed XML gives an empty list; the text ahead of the error is not kept.
    EXPECT_EQ(ListOf(dir, "<config><unsupport>BROKEN</config>"), List{});
    EXPECT_EQ(ListOf(dir, ""), List{});
    EXPECT_EQ(VxTolvar::smbios_detail::ReadUnsupportedSkuList(tolvar_test::Narrow(dir.File(L"missing.xml"))), List{});
    ASSERT_TRUE(tolvar_test::MakeDirs(dir.File(L"folder.xml")));
    EXPECT_EQ(VxTolvar::smbios_detail::ReadUnsupportedSkuList(tolvar_test::Narrow(dir.File(L"folder.xml"))), List{});
    // An empty entry (from a trailing ";") never matches a machine without an enclosure SKU.
    EXPECT_FALSE(VxTolvar::portable::IsSkuListed({"X", ""}, ""));
    EXPECT_TRUE(VxTolvar::portable::IsSkuListed({"X", ""}, "X"));
    EXPECT_FALSE(VxTolvar::portable::IsSkuListed({"X"}, "x"));
}

// The probe builds a reader over a table whose enclosure SKU is its argument, in a process
// whose folder holds (or not) config\product_adapter\WifiBTConfig.xml, and prints
// IsUnsupportWifiAndBT.
class SmbiosSkuProbe : public ::testing::Test {
protected:
    // The probe gets a folder of its own, so the list it finds is the one the test put there. A
    // failed copy here keeps the test body from running.
    void SetUp() override { ASSERT_TRUE(tolvar_test::CopyBesideLibraries({L"sysinfo_smbios_probe.exe"}, app_.path())); }
    // The entries go into the XML unescaped, so they must not contain markup characters.
    void WriteList(const std::string& entries) {
        ASSERT_TRUE(tolvar_test::WriteFileBytes(app_.File(L"config\\product_adapter\\WifiBTConfig.xml"),
                                                "<adapter><unsupport>" + entries + "</unsupport></adapter>"));
    }
    // The quotes let an empty SKU arrive as an empty argument. The whole output is returned, so
    // the callers compare the newline as well.
    std::string Probe(const std::wstring& sku) {
        tolvar_test::ChildResult r =
            tolvar_test::RunChild(app_.File(L"sysinfo_smbios_probe.exe"), L"\"" + sku + L"\"", app_.path());
        EXPECT_TRUE(r.started && !r.timedOut && r.exitCode == 0) << r.output;
        return r.output;
    }
    tolvar_test::TempDir app_;
};

TEST_F(SmbiosSkuProbe, AListedSkuIsUnsupported) {
    WriteList("SKU-A;SKU-B");
    EXPECT_EQ(Probe(L"SKU-A"), "unsupported=1\n");
    EXPECT_EQ(Probe(L"SKU-B"), "unsupported=1\n");
    EXPECT_EQ(Probe(L"sku-a"), "unsupported=0\n") << "compared with case";
    EXPECT_EQ(Probe(L"SKU-C"), "unsupported=0\n");
}

TEST_F(SmbiosSkuProbe, AnEmptySkuIsNeverListed) {
    // The trailing separator puts an empty entry in the list, which the empty SKU would match if
    // texts were simply compared.
    WriteList("SKU-A;");
    EXPECT_EQ(Probe(L""), "unsupported=0\n");
}

TEST_F(SmbiosSkuProbe, NoListFileMeansNothingIsUnsupported) { EXPECT_EQ(Probe(L"SKU-A"), "unsupported=0\n"); }

}  // namespace
