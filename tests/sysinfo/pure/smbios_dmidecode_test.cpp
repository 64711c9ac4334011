// Cross-check with dmidecode: every synthesized table goes into a dump file, dmidecode decodes
// it with --from-dump, and what it prints for types 0-3 and 11 must be what our decoder gives
// for the same structure; both must walk the same structures. Skipped when dmidecode is
// missing (scripts/setup installs the Debian package).
#include "sysinfo/pure/smbios_table.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "smbios_fixtures.h"

namespace VxTolvar {
namespace portable {
namespace {

using smbios_test::Bytes;
using F = SmbiosField;

// Tries fixed paths because the sbin directories are often missing from an ordinary user's PATH.
// An empty result makes the fixture skip its tests.
std::string Dmidecode() {
    for (const char* path : {"/usr/sbin/dmidecode", "/sbin/dmidecode", "/usr/bin/dmidecode"}) {
        if (access(path, X_OK) == 0) return path;
    }
    return "";
}

// Returns whatever the command printed, or an empty string if it could not be started. The exit
// status is not passed on, so a failed run shows up as output without structure blocks.
std::string RunCapture(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
}

// One "Handle 0x..., DMI type N, L bytes" block of dmidecode's output: its "\tKey: Value" lines.
struct Block {
    unsigned handle = 0;
    unsigned type = 0;
    // Set when dmidecode marks the structure as cut off. The tests leave such blocks out of the
    // comparison.
    bool truncated = false;
    std::map<std::string, std::string> values;
};

// A handle line opens a block and the tabbed lines after it belong to that block. Text before the
// first handle line is dropped, as are the untabbed titles.
std::vector<Block> ParseOutput(const std::string& output) {
    std::vector<Block> blocks;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        unsigned handle, type, length;
        // All three numbers must be found for the line to count as a header. "Handle 0x0100, DMI
        // type 1, 27 bytes" gives handle 256 and type 1; the length is not kept.
        if (std::sscanf(line.c_str(), "Handle 0x%x, DMI type %u, %u bytes", &handle, &type, &length) == 3) {
            blocks.push_back(Block{handle, type, false, {}});
            continue;
        }
        // A second tab marks an item of a list printed below its key, which has no key of its own.
        // The size is tested first so that line[1] exists.
        if (blocks.empty() || line.size() < 2 || line[0] != '\t' || line[1] == '\t') continue;
        // Has to come before the search for a colon, which would discard this line.
        if (line == "\t<TRUNCATED>") {
            blocks.back().truncated = true;
            continue;
        }
        size_t colon = line.find(": ");
        if (colon == std::string::npos) continue;
        // In "\tVendor: X" the colon is at 7, so the key is the six characters from 1 and the
        // value starts at 9. If a key repeats within a block, emplace keeps the first value.
        blocks.back().values.emplace(line.substr(1, colon - 1), line.substr(colon + 2));
    }
    return blocks;
}

// dmidecode's words for a string number 0 and for one past the last string.
std::string Normalize(const std::string& value) {
    // Both cases are an empty string in our decoder, so they are made equal before comparing.
    return value == "Not Specified" || value == "<BAD INDEX>" ? std::string() : value;
}

std::string UuidText(const uint8_t (&u)[16]) {
    bool zero = true, ones = true;
    // Each flag survives only if all 16 bytes agree with it. These two patterns have to be sorted
    // out first because dmidecode prints words for them, not digits.
    for (uint8_t b : u) zero &= b == 0, ones &= b == 0xFF;
    if (zero) return "Not Settable";
    if (ones) return "Not Present";
    // SMBIOS 2.6 and later store the first three fields little-endian.
    char text[40];
    // The bytes 33 22 11 00 55 44 77 66 start the text 00112233-4455-6677; the last eight stay in
    // stored order. The result has 36 characters and a terminator, which fits the 40 available.
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", u[3], u[2],
                  u[1], u[0], u[5], u[4], u[7], u[6], u[8], u[9], u[10], u[11], u[12], u[13], u[14], u[15]);
    return text;
}

const char* ChassisTypeName(uint8_t type) {
    // The top bit is the lock flag, so 0x8A is type 10, a locked notebook. A null result tells the
    // caller not to compare the name.
    switch (type & 0x7F) {
        case 2: return "Unknown";
        case 3: return "Desktop";
        case 10: return "Notebook";
        default: return nullptr;
    }
}

// Compares what dmidecode printed for one structure with our decoding of that structure alone.
void CompareStructure(const std::string& table, const Block& block, const SmbiosTexts& ours) {
    // Maps dmidecode's labels to our fields for each structure type. The type of the block passed
    // in must be listed here, since at() throws for others.
    static const std::map<unsigned, std::vector<std::pair<std::string, F>>> keys = {
        {0, {{"Vendor", F::BiosVendor}, {"Version", F::BiosVersion}, {"Release Date", F::BiosReleaseDate},
             {"Firmware Revision", F::BiosEcVersion}}},
        {1, {{"Manufacturer", F::SysManufacturer}, {"Product Name", F::SysProductName}, {"Version", F::SysVersion},
             {"Serial Number", F::SysSerialNumber}, {"SKU Number", F::SysSku}, {"Family", F::SysFamily}}},
        {2, {{"Manufacturer", F::BoardManufacturer}, {"Product Name", F::BoardProduct}, {"Version", F::BoardVersion},
             {"Serial Number", F::BoardSerialNumber}, {"Asset Tag", F::BoardAssetTag},
             {"Location In Chassis", F::BoardLocation}}},
        {3, {{"Manufacturer", F::SecManufacturer}, {"Version", F::SecVersion}, {"Serial Number", F::SecSerialNumber},
             {"Asset Tag", F::SecAssetTagNumber}, {"SKU Number", F::SecSku}}},
        {11, {{"String 1", F::OemString1}, {"String 2", F::OemString2}, {"String 3", F::OemString3},
              {"String 4", F::OemString4}, {"String 6", F::OemWhitePointInfo}, {"String 7", F::OemProductName}}},
    };
    std::string where = table + ", handle " + std::to_string(block.handle);
    // Counts the comparisons made, so that a changed label or empty output cannot pass as
    // agreement.
    size_t compared = 0;
    for (const auto& [key, field] : keys.at(block.type)) {
        auto it = block.values.find(key);
        // dmidecode prints no line for a field that a short structure does not contain, so a
        // missing key is no error.
        if (it == block.values.end()) continue;
        EXPECT_EQ(ours.Get(field), Normalize(it->second)) << where << ", " << key;
        ++compared;
    }
    if (block.type == 0) {
        auto it = block.values.find("BIOS Revision");
        if (it != block.values.end()) {
            // dmidecode prints "%u.%u", the reader "%d.%02d": compare the numbers.
            int theirMajor = -1, theirMinor = -1, ourMajor = -2, ourMinor = -2;
            // "1.5" and "1.05" both read as 1 and 5. The starting values differ between the two
            // sides, so two texts that fail to parse do not compare as equal.
            std::sscanf(it->second.c_str(), "%d.%d", &theirMajor, &theirMinor);
            std::sscanf(ours.Get(F::BiosSysVersion).c_str(), "%d.%d", &ourMajor, &ourMinor);
            EXPECT_EQ(ourMajor, theirMajor) << where;
            EXPECT_EQ(ourMinor, theirMinor) << where;
            ++compared;
        }
    }
    if (block.type == 1 && block.values.count("UUID")) {
        EXPECT_EQ(UuidText(ours.uuid), block.values.at("UUID")) << where;
        ++compared;
    }
    if (block.type == 3 && block.values.count("Type")) {
        if (const char* name = ChassisTypeName(ours.enclosureType)) {
            EXPECT_EQ(block.values.at("Type"), name) << where;
        }
        EXPECT_EQ(block.values.at("Lock"), ours.enclosureType & 0x80 ? "Present" : "Not Present") << where;
        ++compared;
    }
    // An OEM structure with no strings gives dmidecode nothing to print, so here the absence of
    // values is the expected result.
    if (block.type == 11 && ours.oemStringCounts.size() == 1 && ours.oemStringCounts[0] == 0) {
        EXPECT_TRUE(block.values.empty()) << where;
    } else {
        EXPECT_GT(compared, 0u) << where << ": dmidecode printed none of the fields";
    }
}

// Each test gets its own temporary dump file, which Run overwrites for every table it is given.
class DmidecodeCrossCheck : public ::testing::Test {
protected:
    void SetUp() override {
        dmidecode_ = Dmidecode();
        // Skipping here keeps the test body from running, so the tests can rely on dmidecode_
        // being set.
        if (dmidecode_.empty()) GTEST_SKIP() << "dmidecode is not installed (Debian package dmidecode)";
        // A writable array, because mkstemp replaces the X characters in place. Only the name is
        // wanted, so the descriptor is closed at once.
        char name[] = "/tmp/tolvar-smbios-XXXXXX";
        int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        close(fd);
        dump_ = name;
    }
    void TearDown() override {
        // TearDown runs after a skip as well, when no file was created and the name is still
        // empty.
        if (!dump_.empty()) std::remove(dump_.c_str());
    }
    std::vector<Block> Run(const Bytes& file) {
        FILE* f = std::fopen(dump_.c_str(), "wb");
        if (!f) return {};
        std::fwrite(file.data(), 1, file.size(), f);
        // Closing writes out the buffered bytes, which must happen before dmidecode opens the
        // file.
        std::fclose(f);
        return ParseOutput(RunCapture(dmidecode_ + " --from-dump '" + dump_ + "' 2>&1"));
    }
    std::string dmidecode_;
    std::string dump_;
};

TEST_F(DmidecodeCrossCheck, EverySynthesizedTableDecodesAsDmidecodeDecodesIt) {
    for (const auto& named : smbios_test::AllTables()) {
        const Bytes& table = named.table.Table();
        std::vector<Block> blocks = Run(named.table.DumpV2());
        // The same structures, in the same order, end to end.
        std::vector<std::pair<unsigned, unsigned>> theirs, ours;
        for (const Block& b : blocks) {
            if (!b.truncated) theirs.push_back({b.handle, b.type});
        }
        // The callback returns true for every structure so that the walk continues to the end of
        // the table.
        WalkSmbiosStructures(table.data(), table.size(), [&](const SmbiosStructure& s) {
            ours.push_back({s.handle, s.type});
            return true;
        });
        // Comparing handle and type pairs as whole lists catches a structure that is missing,
        // extra or out of order.
        EXPECT_EQ(ours, theirs) << named.name;
        // Field by field, each structure decoded on its own.
        WalkSmbiosStructures(table.data(), table.size(), [&](const SmbiosStructure& s) {
            // These are the types that CompareStructure has labels for.
            if (s.type > 3 && s.type != 11) return true;
            // The structure is wrapped in a table of its own, so a decoded text cannot come from
            // another structure of the same type. A length of 27 with 20 bytes of strings copies
            // 49 bytes.
            smbios_test::TableWriter single;
            size_t size = s.length + s.stringsSize + 2;  // formatted area, strings, two NULs
            single.AddRaw(Bytes(s.formatted, s.formatted + size));
            SmbiosTexts texts;
            Bytes raw = single.Raw();
            DecodeRawSmbios(raw.data(), raw.size(), texts);
            for (const Block& b : blocks) {
                if (b.handle == s.handle && !b.truncated) CompareStructure(named.name, b, texts);
            }
            return true;
        });
    }
}

// Runs the same machine through both dump layouts. The dump is turned into the raw form first, and
// one field from each of three structure types then shows that the right table was found.
TEST_F(DmidecodeCrossCheck, TheDumpReaderFindsTheTableDmidecodeFinds) {
    smbios_test::TableWriter w = smbios_test::FullMachine();
    for (const Bytes& file : {w.DumpV2(), w.DumpV3()}) {
        std::vector<Block> blocks = Run(file);
        ASSERT_FALSE(blocks.empty());
        Bytes raw;
        std::string error;
        ASSERT_TRUE(RawSmbiosFromDmiDump(file, raw, error)) << error;
        SmbiosTexts texts;
        DecodeRawSmbios(raw.data(), raw.size(), texts);
        // Not const, because operator[] may insert into the map; a label that dmidecode did not
        // print then reads as an empty string.
        for (Block& b : blocks) {
            if (b.type == 1) {
                EXPECT_EQ(texts.Get(F::SysProductName), b.values["Product Name"]);
            }
            if (b.type == 3) {
                EXPECT_EQ(texts.Get(F::SecSku), b.values["SKU Number"]);
            }
            if (b.type == 11) {
                EXPECT_EQ(texts.Get(F::OemProductName), b.values["String 7"]);
            }
        }
    }
}

}  // namespace
}  // namespace portable
}  // namespace VxTolvar
