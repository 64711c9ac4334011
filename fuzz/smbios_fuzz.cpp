// The SMBIOS table as bytes: the structure walk, the string lookup, the decoder of the reader's
// fields, the DMI dump reader and the brand rules, on any bytes. Properties:
// - the walk visits exactly the structures of the documented rule (formatted area of at least
//   4 bytes inside the data, string set ended by two NULs inside the data), in order, each one
//   starting where the previous one ended, so it always advances and ends;
// - a looked-up string is one of the strings of that structure's own set, read in place;
// - every text the decoder hands on is "" or a string of a structure of the field's type inside
//   the header's table length, and bytes past that length change nothing; the fields end as
//   the reader's offset table gives them, the last structure of a type winning;
// - a dump the reader accepts gives a raw table whose bytes are the file's, at the address its
//   entry point names.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fuzz_target.h"
#include "sysinfo/pure/smbios_rules.h"
#include "sysinfo/pure/smbios_table.h"
#include "tests/sysinfo/pure/smbios_fixtures.h"
#include "tests/sysinfo/pure/smbios_writer.h"

using namespace VxTolvar::portable;
using smbios_test::Bytes;
using smbios_test::TableWriter;

namespace {

// ---- seeds -----------------------------------------------------------------------------------

void AddBytes(tolvar_fuzz::Seeds& seeds, const Bytes& bytes) { seeds.Add(bytes.data(), bytes.size()); }

// A checksum byte fixed again after the bytes it covers were changed.
void FixChecksum(Bytes& file, size_t at, size_t begin, size_t length) {
    file[at] = 0;
    file[at] = TableWriter::Checksum(file.data() + begin, length);
}

}  // namespace

void WriteSeeds(tolvar_fuzz::Seeds& seeds) {
    for (const smbios_test::NamedTable& t : smbios_test::AllTables()) {
        const TableWriter& w = t.table;
        const size_t n = w.Table().size();
        AddBytes(seeds, w.Raw());
        AddBytes(seeds, w.Raw(n + 64));         // the header's length larger than the data
        AddBytes(seeds, w.Raw(0xFFFFFFFFll));
        AddBytes(seeds, w.Raw(n / 2));          // a length that ends inside a structure
        Bytes cut = w.Raw();
        cut.resize(8 + n * 2 / 3);              // the data cut short of the header's length
        AddBytes(seeds, cut);
        AddBytes(seeds, w.DumpV2());
        AddBytes(seeds, w.DumpV3());
        AddBytes(seeds, w.DumpLegacy());
    }

    TableWriter hostile;
    hostile.Add(2, {}, {}, 3);  // formatted length below 4
    AddBytes(seeds, hostile.Raw());
    TableWriter lengthZero;
    lengthZero.Add(1, {}, {"a"}, 0);
    AddBytes(seeds, lengthZero.Raw());
    // No double NUL before the end: a structure, then a string that runs to the end.
    TableWriter unterminated;
    unterminated.AddRaw({11, 5, 0, 0, 3}).AddText("one");
    unterminated.AddRaw({0});
    unterminated.AddText("two");
    AddBytes(seeds, unterminated.Raw());
    // String numbers past the last string, of every kind the decoder reads.
    TableWriter pastLast;
    pastLast.Add(0, smbios_test::BiosBody(200, 255, 4), {"v"});
    pastLast.Add(1, smbios_test::SystemBody(9, 8, 7, 6, 5, 4), {"x", "y"});
    pastLast.Add(3, smbios_test::EnclosureBody(7, 3, 8, 9, 10, 0, 0, 255), {"m"});
    AddBytes(seeds, pastLast.Raw());
    // Type 11 with counts 0 and 255, and 255 strings behind a count of 255.
    TableWriter oem;
    oem.Add(11, {0});
    oem.Add(11, {255}, {"q"});
    std::vector<std::string> many;
    for (int i = 0; i < 255; ++i) many.push_back("s" + std::to_string(i));
    oem.Add(11, {255}, many);
    AddBytes(seeds, oem.Raw());
    // A table of exactly 8 bytes (the header alone), with lengths 0 and 100, and shorter ones.
    AddBytes(seeds, TableWriter().Raw());
    AddBytes(seeds, TableWriter().Raw(100));
    AddBytes(seeds, Bytes{0, 3, 4, 0, 4, 0, 0});
    seeds.Add(std::string());
    // Strings set of NULs only; a set whose first byte is NUL but which holds text after it.
    TableWriter nuls;
    nuls.AddRaw({1, 8, 0, 0, 1, 2, 1, 1, 0, 'h', 'i', 0, 0});
    nuls.AddRaw({2, 4, 0, 0, 0, 0});
    AddBytes(seeds, nuls.Raw());
    // The largest formatted area, its strings right behind.
    TableWriter big;
    big.Add(3, smbios_test::EnclosureBody(1, 3, 2, 3, 4, 50, 5, 5, 255), {"a", "b", "c", "d", "e"});
    AddBytes(seeds, big.Raw());

    // Dumps whose entry point lies: an address outside, a length past the end, short entries.
    const TableWriter full = smbios_test::FullMachine();
    Bytes v3 = full.DumpV3();
    v3[0x10] = 0xF0;
    v3[0x14] = 1;  // an address above 4 GiB
    FixChecksum(v3, 5, 0, 0x18);
    AddBytes(seeds, v3);
    Bytes v3long = full.DumpV3();
    for (int i = 0; i < 4; ++i) v3long[0x0C + i] = 0xFF;
    FixChecksum(v3long, 5, 0, 0x18);
    AddBytes(seeds, v3long);
    Bytes v3entry = full.DumpV3();
    v3entry[6] = 0xFF;  // an entry length longer than the entry point
    FixChecksum(v3entry, 5, 0, 0x18);
    AddBytes(seeds, v3entry);
    Bytes v2 = full.DumpV2();
    v2[0x18] = 0xFF;
    v2[0x19] = 0xFF;
    FixChecksum(v2, 0x15, 0x10, 0x0F);
    FixChecksum(v2, 4, 0, 0x1F);
    AddBytes(seeds, v2);
    Bytes v2end = full.DumpV2();
    v2end[0x18] = static_cast<uint8_t>(v2end.size());  // the table starts at the end of the file
    v2end[0x19] = static_cast<uint8_t>(v2end.size() >> 8);
    FixChecksum(v2end, 0x15, 0x10, 0x0F);
    FixChecksum(v2end, 4, 0, 0x1F);
    AddBytes(seeds, v2end);
    Bytes legacy = full.DumpLegacy();
    legacy.resize(0x0E);
    AddBytes(seeds, legacy);
    AddBytes(seeds, Bytes{'_', 'S', 'M', '3', '_'});
    AddBytes(seeds, Bytes{'_', 'S', 'M', '_'});
}

// ---- the reference walk ------------------------------------------------------------------------

namespace {

struct RefStructure {
    size_t pos;       // the type byte
    size_t length;    // the formatted length
    size_t setBegin;  // the string set, up to the NUL pair that ends it
    size_t setEnd;
};

// The documented rule, written plainly: a structure counts when its 4 header bytes and its
// formatted area lie inside the data and a NUL pair follows the formatted area.
std::vector<RefStructure> ReferenceWalk(const uint8_t* d, size_t n) {
    std::vector<RefStructure> out;
    size_t pos = 0;
    while (pos + 1 < n && n - pos >= 4) {
        size_t length = d[pos + 1];
        if (length < 4 || length > n - pos) break;
        size_t end = pos + length;
        bool found = false;
        for (; end + 1 < n; ++end) {
            if (d[end] == 0 && d[end + 1] == 0) {
                found = true;
                break;
            }
        }
        if (!found) break;
        out.push_back({pos, length, pos + length, end});
        pos = end + 2;
    }
    return out;
}

// The strings of a set: none when it is empty or starts with a NUL.
std::vector<std::string> ReferenceStrings(const uint8_t* d, const RefStructure& r) {
    std::vector<std::string> strings;
    if (r.setEnd == r.setBegin || d[r.setBegin] == 0) return strings;
    std::string current;
    for (size_t i = r.setBegin; i < r.setEnd; ++i) {
        if (d[i] == 0) {
            strings.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(d[i]);
        }
    }
    strings.push_back(current);
    return strings;
}

// The walk over `d` against the reference, with every string lookup of every structure.
void CheckWalk(const uint8_t* d, size_t n) {
    const std::vector<RefStructure> expected = ReferenceWalk(d, n);
    std::vector<SmbiosStructure> seen;
    size_t visited = WalkSmbiosStructures(d, n, [&](const SmbiosStructure& s) {
        seen.push_back(s);
        return true;
    });
    FUZZ_CHECK(visited == seen.size());
    FUZZ_CHECK(seen.size() == expected.size());
    FUZZ_CHECK(seen.size() <= n / 6);  // each structure takes 4 header bytes and a NUL pair at least
    const uint8_t* next = d;
    for (size_t i = 0; i < seen.size(); ++i) {
        const SmbiosStructure& s = seen[i];
        const RefStructure& r = expected[i];
        FUZZ_CHECK(s.formatted == next);  // each structure starts where the last one ended
        FUZZ_CHECK(s.formatted == d + r.pos);
        FUZZ_CHECK(s.length == r.length && s.length >= 4);
        FUZZ_CHECK(s.type == d[r.pos]);
        FUZZ_CHECK(s.handle == (d[r.pos + 2] | d[r.pos + 3] << 8));
        FUZZ_CHECK(s.strings == d + r.setBegin);
        FUZZ_CHECK(s.stringsSize == r.setEnd - r.setBegin);
        // The set and its NUL pair lie inside the data.
        FUZZ_CHECK(s.strings + s.stringsSize + 2 <= d + n);
        FUZZ_CHECK(s.strings[s.stringsSize] == 0 && s.strings[s.stringsSize + 1] == 0);
        next = s.strings + s.stringsSize + 2;

        uint8_t byte = 0;
        for (size_t offset : {size_t(0), size_t(3), size_t(s.length) - 1, size_t(s.length), size_t(255), size_t(-1)}) {
            const bool inside = offset < s.length;
            FUZZ_CHECK(s.ByteAt(offset, byte) == inside);
            if (inside) FUZZ_CHECK(byte == s.formatted[offset]);
        }

        const std::vector<std::string> strings = ReferenceStrings(d, r);
        FUZZ_CHECK(s.StringCount() == strings.size());
        const uint8_t* setEnd = s.strings + s.stringsSize;
        auto lookup = [&](unsigned number) {
            const std::string text = s.String(number);
            const bool listed = number >= 1 && number <= strings.size();
            FUZZ_CHECK(text == (listed ? strings[number - 1] : std::string()));
            FUZZ_CHECK(text.find('\0') == std::string::npos);
            if (listed) FUZZ_CHECK(!text.empty());  // a set holds no empty string before its end
            if (!text.empty()) {
                // Read in place: the bytes occur inside this structure's own set.
                FUZZ_CHECK(std::search(s.strings, setEnd, text.begin(), text.end(),
                                       [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); }) != setEnd);
            }
        };
        for (unsigned number = 0; number <= 256; ++number) lookup(number);
        lookup(static_cast<unsigned>(strings.size()) + 1);
        lookup(0xFFFFFFFFu);
    }
    // Stopping early stops at once.
    size_t calls = 0;
    size_t stopped = WalkSmbiosStructures(d, n, [&](const SmbiosStructure&) { return ++calls < 2; });
    FUZZ_CHECK(stopped == std::min<size_t>(seen.size(), 2));
}

// ---- the decoder --------------------------------------------------------------------------------

int TypeOfField(SmbiosField field) {
    const int f = static_cast<int>(field);
    if (f <= static_cast<int>(SmbiosField::BiosEcVersion)) return 0;
    if (f <= static_cast<int>(SmbiosField::SysFamily)) return 1;
    if (f <= static_cast<int>(SmbiosField::BoardLocation)) return 2;
    if (f <= static_cast<int>(SmbiosField::SecSku)) return 3;
    return 11;
}

// Everything the decoder says, in order.
struct Recorder : SmbiosSink {
    std::vector<std::pair<SmbiosField, std::string>> texts;
    std::vector<std::vector<uint8_t>> uuids;
    std::vector<uint8_t> enclosureTypes;
    std::vector<unsigned> oemCounts;
    std::vector<SmbiosField> failures;
    void OnText(SmbiosField field, const std::string& text) override { texts.emplace_back(field, text); }
    void OnUuid(const uint8_t (&uuid)[16]) override { uuids.emplace_back(uuid, uuid + 16); }
    void OnEnclosureType(uint8_t type) override { enclosureTypes.push_back(type); }
    void OnOemStringCount(unsigned count) override { oemCounts.push_back(count); }
    void OnFormatFailure(SmbiosField field) override { failures.push_back(field); }
    bool operator==(const Recorder& o) const {
        return texts == o.texts && uuids == o.uuids && enclosureTypes == o.enclosureTypes &&
               oemCounts == o.oemCounts && failures == o.failures;
    }
};

uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

std::string Pair(const char* format, uint8_t a, uint8_t b) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, format, a, b);
    return buffer;
}

// The reader's fields written from its table of offsets, over the reference walk: what the
// decoder must end with. A byte past a structure's formatted area sets nothing.
struct ReferenceFields {
    std::string text[kSmbiosTextFieldCount];
    uint8_t uuid[16] = {};
    uint8_t enclosureType = 0;
    std::vector<unsigned> oemCounts;
};

ReferenceFields ReferenceDecode(const uint8_t* table, const std::vector<RefStructure>& structures) {
    ReferenceFields out;
    for (const RefStructure& r : structures) {
        const uint8_t* f = table + r.pos;
        const std::vector<std::string> strings = ReferenceStrings(table, r);
        auto str = [&](unsigned n) { return n >= 1 && n <= strings.size() ? strings[n - 1] : std::string(); };
        auto in = [&](size_t offset) { return offset < r.length; };
        auto set = [&](size_t offset, SmbiosField field) {
            if (in(offset)) out.text[static_cast<int>(field)] = str(f[offset]);
        };
        using F = SmbiosField;
        switch (f[0]) {
            case 0:
                set(0x04, F::BiosVendor);
                set(0x05, F::BiosVersion);
                set(0x08, F::BiosReleaseDate);
                if (r.length > 20 && in(0x15))
                    out.text[static_cast<int>(F::BiosSysVersion)] = Pair("%d.%02d", f[0x14], f[0x15]);
                if (r.length > 20 && in(0x17))
                    out.text[static_cast<int>(F::BiosEcVersion)] = Pair("%d.%d", f[0x16], f[0x17]);
                break;
            case 1:
                set(0x04, F::SysManufacturer);
                set(0x05, F::SysProductName);
                set(0x06, F::SysVersion);
                set(0x07, F::SysSerialNumber);
                if (in(0x17)) std::memcpy(out.uuid, f + 0x08, 16);
                if (r.length > 25) {
                    set(0x19, F::SysSku);
                    set(0x1A, F::SysFamily);
                }
                break;
            case 2:
                set(0x04, F::BoardManufacturer);
                set(0x05, F::BoardProduct);
                set(0x06, F::BoardVersion);
                set(0x07, F::BoardSerialNumber);
                set(0x08, F::BoardAssetTag);
                if (r.length > 8) set(0x0A, F::BoardLocation);
                break;
            case 3: {
                set(0x04, F::SecManufacturer);
                if (in(0x05)) out.enclosureType = f[0x05];
                set(0x06, F::SecVersion);
                set(0x07, F::SecSerialNumber);
                set(0x08, F::SecAssetTagNumber);
                const size_t sku = in(0x14) ? 0x15 + static_cast<size_t>(f[0x13]) * f[0x14] : 0;
                out.text[static_cast<int>(F::SecSku)] = sku && in(sku) ? str(f[sku]) : std::string();
                break;
            }
            case 11: {
                if (!in(0x04)) break;
                const unsigned count = f[0x04];
                out.oemCounts.push_back(count);
                const unsigned k = std::min(count, 7u);
                const F first[4] = {F::OemString1, F::OemString2, F::OemString3, F::OemString4};
                for (unsigned n = 1; n <= std::min(k, 4u); ++n) out.text[static_cast<int>(first[n - 1])] = str(n);
                if (k >= 6) out.text[static_cast<int>(F::OemWhitePointInfo)] = str(6);
                if (k == 7) out.text[static_cast<int>(F::OemProductName)] = str(7);
                break;
            }
            default:
                break;
        }
    }
    return out;
}

// Decodes `raw` and checks what comes out against the structures inside its table length.
void CheckDecode(const uint8_t* raw, size_t size) {
    Recorder got;
    DecodeRawSmbios(raw, size, got);
    if (size < kRawSmbiosHeaderSize) {
        FUZZ_CHECK(got == Recorder());
        return;
    }
    const size_t length = std::min<size_t>(Le32(raw + 4), size - kRawSmbiosHeaderSize);
    const uint8_t* table = raw + kRawSmbiosHeaderSize;
    const std::vector<RefStructure> structures = ReferenceWalk(table, length);

    // What each field may be: "" or, per type, the strings of those structures (and the
    // number pairs of type 0).
    std::map<int, std::set<std::string>> allowed;
    std::set<std::vector<uint8_t>> uuids;
    std::multiset<uint8_t> enclosureTypes;
    std::vector<unsigned> oemCounts;
    for (const RefStructure& r : structures) {
        const uint8_t type = table[r.pos];
        for (const std::string& s : ReferenceStrings(table, r)) allowed[type].insert(s);
        if (type == 0 && r.length >= 0x16) allowed[-1].insert(Pair("%d.%02d", table[r.pos + 0x14], table[r.pos + 0x15]));
        if (type == 0 && r.length >= 0x18) allowed[-2].insert(Pair("%d.%d", table[r.pos + 0x16], table[r.pos + 0x17]));
        if (type == 1 && r.length >= 0x18) uuids.insert(std::vector<uint8_t>(table + r.pos + 8, table + r.pos + 24));
        if (type == 3 && r.length > 5) enclosureTypes.insert(table[r.pos + 5]);
        if (type == 11 && r.length > 4) oemCounts.push_back(table[r.pos + 4]);
    }
    for (const auto& [field, text] : got.texts) {
        FUZZ_CHECK(static_cast<int>(field) >= 0 && static_cast<int>(field) < kSmbiosTextFieldCount);
        if (text.empty()) continue;
        int key = TypeOfField(field);
        if (field == SmbiosField::BiosSysVersion) key = -1;
        if (field == SmbiosField::BiosEcVersion) key = -2;
        FUZZ_CHECK(allowed[key].count(text) == 1);  // never text from outside the table
    }
    for (const auto& uuid : got.uuids) FUZZ_CHECK(uuids.count(uuid) == 1);
    FUZZ_CHECK(got.enclosureTypes.size() == enclosureTypes.size());
    FUZZ_CHECK(std::multiset<uint8_t>(got.enclosureTypes.begin(), got.enclosureTypes.end()) == enclosureTypes);
    FUZZ_CHECK(got.oemCounts == oemCounts);
    FUZZ_CHECK(got.failures.empty());  // two bytes always format

    // The bytes past the table length are never read: an exact copy of the header and the
    // table alone (a read past it would leave the allocation) decodes the same.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[kRawSmbiosHeaderSize + length]);
    std::memcpy(exact.get(), raw, kRawSmbiosHeaderSize + length);
    Recorder again;
    DecodeRawSmbios(exact.get(), kRawSmbiosHeaderSize + length, again);
    FUZZ_CHECK(again == got);

    // The collected form: the fields of the offset table, the last structure winning.
    SmbiosTexts texts;
    DecodeRawSmbios(raw, size, texts);
    const ReferenceFields want = ReferenceDecode(table, structures);
    for (int i = 0; i < kSmbiosTextFieldCount; ++i) FUZZ_CHECK(texts.text[i] == want.text[i]);
    FUZZ_CHECK(std::memcmp(texts.uuid, want.uuid, 16) == 0);
    FUZZ_CHECK(texts.enclosureType == want.enclosureType);
    FUZZ_CHECK(texts.oemStringCounts == want.oemCounts);

    // The brand rules on what it holds.
    const std::string& oem1 = texts.Get(SmbiosField::OemString1);
    const uint16_t code = DeviceCodeOf(oem1);
    FUZZ_CHECK(code == (oem1.size() >= 10 ? static_cast<uint16_t>(static_cast<char>(oem1[9])) : 0));
    const int brand = BrandOfCode(code);
    FUZZ_CHECK(brand == (IsVeltrixCode(code) ? 0 : IsOrvelCode(code) ? 1 : IsPallioCode(code) ? 2 : 3));
    FUZZ_CHECK(IsVeltrixCode(code) + IsOrvelCode(code) + IsPallioCode(code) <= 1);
    const uint8_t t = texts.enclosureType;
    FUZZ_CHECK(!IsFalvinCode(code) || IsOrvelCode(code));
    FUZZ_CHECK(!IsMivraBookCode(code, t) || (IsOrvelCode(code) && t == 10));
    FUZZ_CHECK(!IsMivraStationCode(code, t) || (IsOrvelCode(code) && t == 3));
    FUZZ_CHECK(!IsVeltrixStationCode(code, t) || (IsVeltrixCode(code) && t == 3));
    int consumer = -1;
    const bool known = ConsumerTypeOf(oem1, consumer);
    FUZZ_CHECK(known == (oem1.size() >= 11));
    FUZZ_CHECK(consumer >= 0 && consumer <= 2);
    FUZZ_CHECK(!known ? consumer == 0 : consumer == (oem1[10] == '1' ? 1 : oem1[10] == '2' ? 2 : 0));
    const std::string& sku = texts.Get(SmbiosField::SecSku);
    std::vector<std::string> list;
    for (const std::string& s : allowed[3]) list.push_back(s);
    list.push_back("");
    FUZZ_CHECK(IsSkuListed(list, sku) == !sku.empty());
    FUZZ_CHECK(!IsSkuListed({}, sku));
}

// ---- the DMI dump reader ------------------------------------------------------------------------

void SetChecksum(std::vector<uint8_t>& f, size_t at, size_t begin, size_t length) {
    f[at] = 0;
    f[at] = TableWriter::Checksum(f.data() + begin, length);
}

// The entry point's checksums made right, so the mutations reach what follows them.
std::vector<uint8_t> WithChecksums(std::vector<uint8_t> f) {
    const size_t n = f.size();
    if (n >= 0x18 && std::memcmp(f.data(), "_SM3_", 5) == 0 && f[6] >= 6 && f[6] <= n) {
        SetChecksum(f, 5, 0, f[6]);
    } else if (n >= 0x1F && std::memcmp(f.data(), "_SM_", 4) == 0 && f[5] >= 5 && f[5] <= n) {
        SetChecksum(f, 0x15, 0x10, 0x0F);
        SetChecksum(f, 4, 0, f[5]);
    } else if (n >= 0x0F && std::memcmp(f.data(), "_DMI_", 5) == 0) {
        SetChecksum(f, 5, 0, 0x0F);
    }
    return f;
}

void CheckDump(const std::vector<uint8_t>& file) {
    std::vector<uint8_t> raw = {9, 9, 9};
    std::string error;
    const bool ok = RawSmbiosFromDmiDump(file, raw, error);
    if (!ok) {
        FUZZ_CHECK(!error.empty());
        return;
    }
    const uint8_t* p = file.data();
    uint64_t address = 0;
    uint8_t major = 0, minor = 0;
    if (std::memcmp(p, "_SM3_", 5) == 0) {
        address = Le32(p + 0x10) | static_cast<uint64_t>(Le32(p + 0x14)) << 32;
        major = p[7];
        minor = p[8];
    } else if (std::memcmp(p, "_SM_", 4) == 0) {
        address = Le32(p + 0x18);
        major = p[6];
        minor = p[7];
    } else {
        FUZZ_CHECK(std::memcmp(p, "_DMI_", 5) == 0);
        address = Le32(p + 0x08);
        major = p[0x0E] >> 4;
        minor = p[0x0E] & 0x0F;
    }
    FUZZ_CHECK(raw.size() >= kRawSmbiosHeaderSize);
    const size_t length = raw.size() - kRawSmbiosHeaderSize;
    FUZZ_CHECK(Le32(raw.data() + 4) == length);
    FUZZ_CHECK(raw[1] == major && raw[2] == minor);
    FUZZ_CHECK(address <= file.size() && length <= file.size() - address);
    FUZZ_CHECK(std::equal(raw.begin() + kRawSmbiosHeaderSize, raw.end(), file.begin() + static_cast<long>(address)));
    CheckDecode(raw.data(), raw.size());
}

}  // namespace

void FuzzOne(const uint8_t* data, size_t size) {
    // The bytes as a table, and as a raw firmware table (header first).
    CheckWalk(data, size);
    if (size > kRawSmbiosHeaderSize) CheckWalk(data + kRawSmbiosHeaderSize, size - kRawSmbiosHeaderSize);
    CheckDecode(data, size);
    // And as a DMI dump file, as given and with its checksums made right.
    const std::vector<uint8_t> file(data, data + size);
    CheckDump(file);
    const std::vector<uint8_t> fixed = WithChecksums(file);
    if (fixed != file) CheckDump(fixed);
}
