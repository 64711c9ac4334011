// The SMBIOS walk and decoder on synthesized tables: the fields of each table, the raw header's
// length against the buffer, and no read outside the buffer for any cut or damaged table.
#include "sysinfo/pure/smbios_table.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "smbios_fixtures.h"
#include "smbios_writer.h"

namespace VxTolvar {
namespace portable {
namespace {

using smbios_test::Bytes;
using smbios_test::TableWriter;
using F = SmbiosField;

// A copy of `bytes` that ends exactly where a page without access begins: a read one byte past
// the end stops the test program.
class GuardedBuffer {
public:
    explicit GuardedBuffer(const Bytes& bytes) : size_(bytes.size()) {
        page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        pages_ = (size_ + page_ - 1) / page_ + 1;
        void* p = mmap(nullptr, pages_ * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        base_ = p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
        if (!base_) return;
        mprotect(base_ + (pages_ - 1) * page_, page_, PROT_NONE);
        data_ = base_ + (pages_ - 1) * page_ - size_;
        if (size_) std::memcpy(data_, bytes.data(), size_);
    }
    ~GuardedBuffer() {
        if (base_) munmap(base_, pages_ * page_);
    }
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;
    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }

private:
    size_t size_;
    size_t page_ = 0, pages_ = 0;
    uint8_t* base_ = nullptr;
    uint8_t* data_ = nullptr;
};

SmbiosTexts Decode(const Bytes& raw) {
    GuardedBuffer buffer(raw);
    SmbiosTexts texts;
    DecodeRawSmbios(buffer.data(), buffer.size(), texts);
    return texts;
}

size_t CountStructures(const Bytes& table) {
    GuardedBuffer buffer(table);
    return WalkSmbiosStructures(buffer.data(), buffer.size(), [](const SmbiosStructure&) { return true; });
}

const smbios_test::NamedTable& Fixture(const std::string& name) {
    static const std::vector<smbios_test::NamedTable> tables = smbios_test::AllTables();
    for (const auto& t : tables) {
        if (t.name == name) return t;
    }
    ADD_FAILURE() << "no fixture " << name;
    return tables.front();
}

// Every text field of `texts` not named in `expected` must be empty.
void ExpectTexts(const SmbiosTexts& texts, const std::map<F, std::string>& expected) {
    for (int i = 0; i < kSmbiosTextFieldCount; ++i) {
        auto it = expected.find(static_cast<F>(i));
        EXPECT_EQ(texts.text[i], it == expected.end() ? std::string() : it->second) << "field " << i;
    }
}

TEST(SmbiosDecode, FullMachineGivesEveryField) {
    SmbiosTexts t = Decode(smbios_test::FullMachine().Raw());
    ExpectTexts(t, {{F::BiosVendor, "Firmware Works"},
                    {F::BiosVersion, "FW 1.23"},
                    {F::BiosReleaseDate, "05/06/2024"},
                    {F::BiosSysVersion, "1.05"},
                    {F::BiosEcVersion, "2.7"},
                    {F::SysManufacturer, "Veltrix"},
                    {F::SysProductName, "Book 14"},
                    {F::SysVersion, "V2"},
                    {F::SysSerialNumber, "SN-0042"},
                    {F::SysSku, "C233"},
                    {F::SysFamily, "Book"},
                    {F::BoardManufacturer, "Veltrix Board"},
                    {F::BoardProduct, "MB-14"},
                    {F::BoardVersion, "1.0"},
                    {F::BoardSerialNumber, "BSN-7"},
                    {F::BoardAssetTag, "Asset-B"},
                    {F::BoardLocation, "Bottom"},
                    {F::SecManufacturer, "Veltrix"},
                    {F::SecVersion, "Chassis 2"},
                    {F::SecSerialNumber, "CSN-9"},
                    {F::SecAssetTagNumber, "Tag-3"},
                    {F::SecSku, "SKU-A"},
                    {F::OemString1, "ABCDEFGHI1X1"},
                    {F::OemString2, "oem two"},
                    {F::OemString3, "oem three"},
                    {F::OemString4, "oem four"},
                    {F::OemWhitePointInfo, "D65 0.3127"},
                    {F::OemProductName, "Product Seven"}});
    for (int i = 0; i < 16; ++i) EXPECT_EQ(t.uuid[i], 0x10 + i);
    EXPECT_EQ(t.enclosureType, 10);
    EXPECT_EQ(t.oemStringCounts, std::vector<unsigned>{7});
}

TEST(SmbiosDecode, ALaterStructureOfTheSameTypeWinsFieldByField) {
    SmbiosTexts t = Decode(Fixture("repeated types").table.Raw());
    EXPECT_EQ(t.Get(F::BiosVendor), "New Vendor");
    EXPECT_EQ(t.Get(F::BiosSysVersion), "10.02");
    EXPECT_EQ(t.Get(F::BiosEcVersion), "3.14");
    EXPECT_EQ(t.Get(F::SysManufacturer), "G");
    EXPECT_EQ(t.Get(F::SysVersion), "") << "string number 0 in the later structure";
    EXPECT_EQ(t.Get(F::SysFamily), "L");
    // Count 9 sets strings 1-4, 6 and 7 (5, 8 and 9 are not kept); the later count 5 sets 1-4
    // only, so the white point and product name of the first stay.
    EXPECT_EQ(t.Get(F::OemString1), "t1");
    EXPECT_EQ(t.Get(F::OemString4), "t4");
    EXPECT_EQ(t.Get(F::OemWhitePointInfo), "s6");
    EXPECT_EQ(t.Get(F::OemProductName), "s7");
    EXPECT_EQ(t.oemStringCounts, (std::vector<unsigned>{9, 5}));
}

TEST(SmbiosDecode, ShortFormattedAreasSetOnlyTheFieldsTheyHold) {
    SmbiosTexts t = Decode(Fixture("short formatted areas").table.Raw());
    // Type 1 of 25 bytes: the UUID, no SKU or family.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(t.uuid[i], 0x10 + i);
    EXPECT_EQ(t.Get(F::SysSerialNumber), "S");
    EXPECT_EQ(t.Get(F::SysSku), "");
    EXPECT_EQ(t.Get(F::SysFamily), "");
    // Type 0 of 21 bytes holds 14h but not 15h; of 22 bytes both, but not 16h-17h.
    EXPECT_EQ(t.Get(F::BiosVendor), "Short BIOS 2");
    EXPECT_EQ(t.Get(F::BiosSysVersion), "1.05");
    EXPECT_EQ(t.Get(F::BiosEcVersion), "");
    // Type 2 of 10 bytes: the asset tag at 08h, no location at 0Ah.
    EXPECT_EQ(t.Get(F::BoardAssetTag), "B5");
    EXPECT_EQ(t.Get(F::BoardLocation), "");
}

TEST(SmbiosDecode, AUuidNeedsAllSixteenBytesInTheFormattedArea) {
    // Lengths 9 to 23 end inside the UUID: the bytes after them are strings, never UUID bytes.
    for (int length = 8; length <= 0x19; ++length) {
        TableWriter w;
        w.Add(1, smbios_test::SystemBody(1, 0, 0, 0, 0, 0, static_cast<uint8_t>(length)), {"M"});
        SmbiosTexts t = Decode(w.Raw());
        bool set = t.uuid[0] != 0;
        EXPECT_EQ(set, length >= 0x18) << "length " << length;
        EXPECT_EQ(t.Get(F::SysManufacturer), "M");
    }
}

TEST(SmbiosDecode, StringNumbersPastTheStringsGiveEmptyTexts) {
    SmbiosTexts t = Decode(Fixture("string numbers past the strings").table.Raw());
    EXPECT_EQ(t.Get(F::SysManufacturer), "Only");
    EXPECT_EQ(t.Get(F::SysProductName), "") << "number 9 of 1 string, never the next structure's text";
    EXPECT_EQ(t.Get(F::SysSerialNumber), "");
    EXPECT_EQ(t.Get(F::BoardManufacturer), "second");
    EXPECT_EQ(t.Get(F::BoardProduct), "first");
    EXPECT_EQ(t.Get(F::BoardVersion), "");
}

TEST(SmbiosDecode, OemCountsZeroAndTwoHundredFiftyFive) {
    SmbiosTexts t = Decode(Fixture("oem counts 0 and 255").table.Raw());
    EXPECT_EQ(t.oemStringCounts, (std::vector<unsigned>{0, 255}));
    ExpectTexts(t, {{F::OemString1, "q1"}, {F::OemString2, "q2"}});
    // Count 5 fills strings 1-4 only; count 9 keeps 1-4, 6 and 7, never 8 or 9.
    TableWriter five;
    five.Add(11, {5}, {"a", "b", "c", "d", "e"});
    ExpectTexts(Decode(five.Raw()), {{F::OemString1, "a"}, {F::OemString2, "b"}, {F::OemString3, "c"}, {F::OemString4, "d"}});
    TableWriter nine;
    nine.Add(11, {9}, {"a", "b", "c", "d", "e", "f", "g", "h", "i"});
    ExpectTexts(Decode(nine.Raw()), {{F::OemString1, "a"}, {F::OemString2, "b"}, {F::OemString3, "c"},
                                     {F::OemString4, "d"}, {F::OemWhitePointInfo, "f"}, {F::OemProductName, "g"}});
    // Count 0 alone stores nothing.
    TableWriter w;
    w.Add(11, {0}, {"ignored"});
    ExpectTexts(Decode(w.Raw()), {});
    // A type 11 structure too short for its count byte is not read at all.
    TableWriter shortOem;
    shortOem.Add(11, {}, {"x"});
    SmbiosTexts s = Decode(shortOem.Raw());
    EXPECT_TRUE(s.oemStringCounts.empty());
    ExpectTexts(s, {});
}

TEST(SmbiosDecode, EnclosureSkuOnlyInsideTheFormattedArea) {
    SmbiosTexts t = Decode(Fixture("enclosure sku past the formatted area").table.Raw());
    EXPECT_EQ(t.Get(F::SecManufacturer), "M2");
    EXPECT_EQ(t.Get(F::SecSku), "");
    EXPECT_EQ(t.enclosureType, 0x83);
    // One element of 3 bytes and the formatted area ending just before the SKU byte: empty;
    // one byte longer: the SKU.
    for (uint8_t length : {0x18, 0x19}) {
        TableWriter w;
        w.Add(3, smbios_test::EnclosureBody(1, 3, 0, 0, 0, 1, 3, 2, length), {"Maker", "SKU-1"});
        EXPECT_EQ(Decode(w.Raw()).Get(F::SecSku), length == 0x19 ? "SKU-1" : "") << int(length);
    }
    SmbiosTexts d = Decode(Fixture("desktop enclosures").table.Raw());
    EXPECT_EQ(d.Get(F::SecSku), "DESK-2");
    EXPECT_EQ(d.enclosureType, 0x83);
}

TEST(SmbiosWalk, MalformedStructuresEndTheWalk) {
    struct Case {
        const char* fixture;
        size_t visited;
        F field;
        const char* value;
    } cases[] = {
        {"formatted length below 4", 1, F::SysManufacturer, "Before"},
        {"string set without its end", 1, F::SysManufacturer, "Kept"},
        {"formatted area past the end", 1, F::BoardManufacturer, "Board"},
        {"after the end-of-table type", 4, F::BoardManufacturer, "After End"},
        {"no structures", 0, F::SysManufacturer, ""},
    };
    for (const Case& c : cases) {
        const TableWriter& w = Fixture(c.fixture).table;
        EXPECT_EQ(CountStructures(w.Table()), c.visited) << c.fixture;
        SmbiosTexts t = Decode(w.Raw());
        EXPECT_EQ(t.Get(c.field), c.value) << c.fixture;
    }
    SmbiosTexts after = Decode(Fixture("after the end-of-table type").table.Raw());
    EXPECT_EQ(after.Get(F::SysManufacturer), "") << "a string set that starts with a NUL holds no strings";
    SmbiosTexts unterminated = Decode(Fixture("string set without its end").table.Raw());
    EXPECT_EQ(unterminated.Get(F::BoardManufacturer), "") << "a structure whose strings do not end is not read";
}

TEST(SmbiosWalk, StringSets) {
    // "\0\0" holds no strings; "a\0\0" one; "a\0b\0\0" two.
    const struct {
        Bytes set;
        unsigned count;
        std::vector<std::string> strings;
    } cases[] = {
        {{0, 0}, 0, {}},
        {{'a', 0, 0}, 1, {"a"}},
        {{'a', 0, 'b', 'c', 0, 0}, 2, {"a", "bc"}},
    };
    for (const auto& c : cases) {
        Bytes table = {1, 4, 0, 0};
        table.insert(table.end(), c.set.begin(), c.set.end());
        GuardedBuffer buffer(table);
        WalkSmbiosStructures(buffer.data(), buffer.size(), [&](const SmbiosStructure& s) {
            EXPECT_EQ(s.StringCount(), c.count);
            for (unsigned n = 0; n < c.strings.size(); ++n) EXPECT_EQ(s.String(n + 1), c.strings[n]);
            EXPECT_EQ(s.String(0), "");
            EXPECT_EQ(s.String(c.count + 1), "");
            return true;
        });
    }
}

TEST(SmbiosRawHeader, TheWalkCoversTheTableLengthButNeverMoreThanTheBuffer) {
    TableWriter w = smbios_test::FullMachine();
    // A header length larger than what the call returned: the walk stops at the buffer's end.
    EXPECT_EQ(Decode(w.Raw(0xFFFFFFFFll)).Get(F::OemProductName), "Product Seven");
    // A header length that ends inside the second structure: only the first is read.
    size_t firstSize = 24 + std::strlen("Firmware Works") + std::strlen("FW 1.23") + std::strlen("05/06/2024") + 4;
    SmbiosTexts cut = Decode(w.Raw(static_cast<int64_t>(firstSize + 10)));
    EXPECT_EQ(cut.Get(F::BiosVendor), "Firmware Works");
    EXPECT_EQ(cut.Get(F::SysManufacturer), "");
    // Exactly the 8 header bytes, and fewer: no table, nothing set.
    SmbiosTexts empty = Decode(TableWriter().Raw());
    ExpectTexts(empty, {});
    EXPECT_EQ(empty.enclosureType, 0);
    Bytes seven = w.Raw();
    seven.resize(7);
    ExpectTexts(Decode(seven), {});
    SmbiosTexts none;
    DecodeRawSmbios(nullptr, 100, none);
    ExpectTexts(none, {});
}

TEST(SmbiosRawHeader, EveryCutAndDamagedTableStaysInsideTheBuffer) {
    // Each table cut at every length (its header still announcing the whole table), and each of
    // its bytes replaced by values that break lengths, string sets and counts: the guard page
    // after the buffer catches any read past its end.
    for (const auto& named : smbios_test::AllTables()) {
        Bytes raw = named.table.Raw();
        for (size_t size = 0; size <= raw.size(); ++size) {
            Bytes cut(raw.begin(), raw.begin() + static_cast<long>(size));
            Decode(cut);
        }
        for (size_t i = 0; i < raw.size(); ++i) {
            for (uint8_t value : {0x00, 0x01, 0x03, 0x04, 0x7F, 0xFF}) {
                Bytes damaged = raw;
                damaged[i] = value;
                Decode(damaged);
            }
        }
    }
}

TEST(DmiDump, EntryPointsGiveTheirTable) {
    TableWriter w = smbios_test::FullMachine();
    for (const Bytes& file : {w.DumpV2(), w.DumpV3()}) {
        Bytes raw;
        std::string error;
        ASSERT_TRUE(RawSmbiosFromDmiDump(file, raw, error)) << error;
        ASSERT_EQ(raw.size(), w.Table().size() + kRawSmbiosHeaderSize);
        EXPECT_TRUE(std::equal(w.Table().begin(), w.Table().end(), raw.begin() + kRawSmbiosHeaderSize));
        EXPECT_EQ(Decode(raw).Get(F::OemProductName), "Product Seven");
    }
    Bytes raw;
    std::string error;
    ASSERT_TRUE(RawSmbiosFromDmiDump(w.DumpV3(3, 7), raw, error));
    EXPECT_EQ(raw[1], 3);
    EXPECT_EQ(raw[2], 7);
}

TEST(DmiDump, BrokenFilesAreRefused) {
    TableWriter w = smbios_test::FullMachine();
    Bytes badChecksum = w.DumpV2();
    badChecksum[6] ^= 1;
    Bytes badDmiChecksum = w.DumpV2();
    badDmiChecksum[0x16] ^= 1;  // the table length, covered by the second checksum
    Bytes addressOutside = w.DumpV3();
    addressOutside[0x10] = 0xFF;
    addressOutside[0x13] = 0x7F;
    addressOutside[5] = 0;
    addressOutside[5] = TableWriter::Checksum(addressOutside.data(), 0x18);
    Bytes shortV3 = w.DumpV3();
    shortV3.resize(0x10);
    Bytes notADump = {'M', 'Z', 0x90, 0};
    for (const Bytes& file : {badChecksum, badDmiChecksum, addressOutside, shortV3, notADump, Bytes()}) {
        Bytes raw = {1, 2, 3};
        std::string error;
        EXPECT_FALSE(RawSmbiosFromDmiDump(file, raw, error));
        EXPECT_FALSE(error.empty());
    }
    // A table length past the end of the file is cut there.
    Bytes longer = w.DumpV3();
    longer[0x0D] = 0x40;
    longer[5] = 0;
    longer[5] = TableWriter::Checksum(longer.data(), 0x18);
    Bytes raw;
    std::string error;
    ASSERT_TRUE(RawSmbiosFromDmiDump(longer, raw, error)) << error;
    EXPECT_EQ(raw.size(), w.Table().size() + kRawSmbiosHeaderSize);
}

}  // namespace
}  // namespace portable
}  // namespace VxTolvar
