// tolvar smbios: every field of the SMBIOS reader with the brand and consumer answers and the
// Wi-Fi/Bluetooth flag, from this machine's firmware or, with --from-dump, from a DMI dump file
// (dmidecode --dump-bin) decoded by the same parser.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "args.h"
#include "commands.h"
#include "console.h"
#include "core/win_handles.h"
#include "sysinfo/pure/smbios_rules.h"
#include "sysinfo/pure/smbios_table.h"
#include "tolvar/core/text_utils.h"
#include "tolvar/sysinfo/smbios_helper.h"

namespace tolvar_cli {

namespace {

using VxTolvar::portable::SmbiosField;

// Fills one Report from either of two sources and prints it as JSON or text. FromFirmware copies
// the finished answers of SmBiosHelper; FromDump reads a file, decodes its texts and has
// ApplyRules work out the brand answers from them. Both renderers walk the table in Groups(), so
// they show the same fields in the same order. The texts are held in an array indexed by
// SmbiosField, and everything that fills or reads it relies on that numbering.
const char kSmbiosUsage[] =
    "usage: tolvar smbios [--from-dump FILE] [--json]\n"
    "\n"
    "Shows what the SMBIOS reader keeps of this machine's firmware table: BIOS, system,\n"
    "baseboard, enclosure and OEM strings, the brand and consumer answers from the device code\n"
    "in OEM string 1, and whether the enclosure SKU is listed in WifiBTConfig.xml as lacking\n"
    "Wi-Fi and Bluetooth. --from-dump reads the table from a DMI dump file instead (as written by\n"
    "dmidecode --dump-bin), with the same parser; the Wi-Fi/Bluetooth flag is then not given.\n";

// 16 MiB, or 16,777,216 bytes. The limit also keeps the file size within the DWORD that ReadFile
// takes.
constexpr unsigned long long kMaxDumpBytes = 16ull << 20;

// The name is the group's JSON key and the label its text heading. In a field pair, the string
// serves as both JSON key and text label, so renaming one changes both outputs.
struct Group {
    const char* name;
    const char* label;
    std::vector<std::pair<const char*, SmbiosField>> fields;
};

// Built on the first call and shared afterwards. The order of the rows is the order of the output.
// The UUID and the enclosure type are missing because they are not texts; the renderers slip them
// in after a particular field.
const std::vector<Group>& Groups() {
    static const std::vector<Group> groups = {
        {"bios", "BIOS",
         {{"vendor", SmbiosField::BiosVendor}, {"version", SmbiosField::BiosVersion},
          {"releaseDate", SmbiosField::BiosReleaseDate}, {"systemVersion", SmbiosField::BiosSysVersion},
          {"ecVersion", SmbiosField::BiosEcVersion}}},
        {"system", "System",
         {{"manufacturer", SmbiosField::SysManufacturer}, {"productName", SmbiosField::SysProductName},
          {"version", SmbiosField::SysVersion}, {"serialNumber", SmbiosField::SysSerialNumber},
          {"sku", SmbiosField::SysSku}, {"family", SmbiosField::SysFamily}}},
        {"baseboard", "Baseboard",
         {{"manufacturer", SmbiosField::BoardManufacturer}, {"productName", SmbiosField::BoardProduct},
          {"version", SmbiosField::BoardVersion}, {"serialNumber", SmbiosField::BoardSerialNumber},
          {"assetTag", SmbiosField::BoardAssetTag}, {"location", SmbiosField::BoardLocation}}},
        {"enclosure", "Enclosure",
         {{"manufacturer", SmbiosField::SecManufacturer}, {"version", SmbiosField::SecVersion},
          {"serialNumber", SmbiosField::SecSerialNumber}, {"assetTag", SmbiosField::SecAssetTagNumber},
          {"sku", SmbiosField::SecSku}}},
        {"oem", "OEM strings",
         {{"string1", SmbiosField::OemString1}, {"string2", SmbiosField::OemString2},
          {"string3", SmbiosField::OemString3}, {"string4", SmbiosField::OemString4},
          {"whitePointInfo", SmbiosField::OemWhitePointInfo}, {"productName", SmbiosField::OemProductName}}},
    };
    return groups;
}

struct Report {
    std::string source;
    // One slot for each SmbiosField, found by the enum's numeric value through At().
    std::wstring text[VxTolvar::portable::kSmbiosTextFieldCount];
    GUID uuid = {};  // the 16 bytes, first three fields little-endian as SMBIOS 2.6 and later store them
    unsigned char enclosureType = 0;
    unsigned short deviceCode = 0;
    bool veltrix = false, orvel = false, pallio = false, falvin = false;
    bool mivraBook = false, mivraStation = false, veltrixStation = false;
    int brand = 0;
    bool consumerFound = false;
    int consumer = 0;
    // Stays false for a dump, and the renderers then show the flag below as not known instead of
    // as false.
    bool haveWifiFlag = false;
    bool unsupportedWifiBt = false;
    std::wstring& At(SmbiosField f) { return text[static_cast<int>(f)]; }
    const std::wstring& At(SmbiosField f) const { return text[static_cast<int>(f)]; }
};

Report FromFirmware() {
    SmBiosHelper* h = SmBiosHelper::GetInstance();
    Report r;
    r.source = "firmware";
    // The position in this list is the SmbiosField value, so the calls must follow the enum's
    // order, and there must be at least kSmbiosTextFieldCount of them because the loop below reads
    // that many. A swapped pair would compile and show texts under the wrong names. The white
    // point text is the one that comes as a narrow string and needs widening.
    std::wstring values[] = {
        h->GetBIOSVendor(),       h->GetBIOSVersion(),      h->GetBIOSReleaseDate(),   h->GetBIOSSysVersion(),
        h->GetBIOSECVersion(),    h->GetSysManufactor(),    h->GetSysProductName(),    h->GetSysVersion(),
        h->GetSysSerialNumber(),  h->GetSysSKU(),           h->GetSysFamily(),         h->GetBoardManufactor(),
        h->GetBoardProductName(), h->GetBoardVersion(),     h->GetBoardSerialNumber(), h->GetBoardAssetTag(),
        h->GetBoardLocation(),    h->GetSecManufactor(),    h->GetSecVersion(),        h->GetSecSerialNumber(),
        h->GetSecAssetTagNumber(), h->GetSecSKU(),          h->GetOemString1(),        h->GetOemString2(),
        h->GetOemString3(),       h->GetOemString4(),       VxTolvar::TextUtils::ANSIToUnicode(h->GetOemBiosWhitePointInfo()),
        h->GetOemProductName(),
    };
    for (int i = 0; i < VxTolvar::portable::kSmbiosTextFieldCount; ++i) r.text[i] = values[i];
    r.uuid = h->GetSysUUID();
    r.enclosureType = h->GetSecType();
    r.deviceCode = h->GetBiosDeviceValue();
    r.veltrix = h->IsVeltrixDevice();
    r.orvel = h->IsOrvelDevice();
    r.pallio = h->IsPallioDevice();
    r.falvin = h->IsFalvinDevice();
    r.mivraBook = h->IsMivraBookDevice();
    r.mivraStation = h->IsMivraStationDevice();
    r.veltrixStation = h->IsVeltrixStationDevice();
    r.brand = h->GetBrandType();
    DeviceConsumerType type = DeviceConsumerNone;
    // Must run before the copy below, since it writes the type. The returned flag is kept apart so
    // that a type of 0 can be told from no answer.
    r.consumerFound = h->GetComsumerType(type);
    r.consumer = type;
    r.haveWifiFlag = true;
    r.unsupportedWifiBt = h->IsUnsupportWifiAndBT();
    return r;
}

// The brand answers from the texts, by the rules the reader itself applies.
void ApplyRules(Report& r) {
    namespace p = VxTolvar::portable;
    // OEM string 1 and the enclosure type are the only inputs, so both must be in the report
    // before this runs. The device code alone decides the brand; the enclosure type is added for
    // the three book and station answers.
    const std::wstring& oem1 = r.At(SmbiosField::OemString1);
    unsigned short c = p::DeviceCodeOf(oem1);
    r.deviceCode = c;
    r.veltrix = p::IsVeltrixCode(c);
    r.orvel = p::IsOrvelCode(c);
    r.pallio = p::IsPallioCode(c);
    r.falvin = p::IsFalvinCode(c);
    r.mivraBook = p::IsMivraBookCode(c, r.enclosureType);
    r.mivraStation = p::IsMivraStationCode(c, r.enclosureType);
    r.veltrixStation = p::IsVeltrixStationCode(c, r.enclosureType);
    r.brand = p::BrandOfCode(c);
    // Writes r.consumer by reference; the value counts only when consumerFound is true.
    r.consumerFound = p::ConsumerTypeOf(oem1, r.consumer);
}

bool ReadWholeFile(const std::wstring& path, std::vector<uint8_t>& bytes, std::string& error) {
    VxTolvar::win::UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                               FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        const DWORD code = GetLastError();
        ordered_json ignored;
        error = NotAFile(path, ignored);
        if (error.empty()) error = ErrorWords(code);
        return false;
    }
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(file.get(), &size) || size.QuadPart < 0 ||
        static_cast<unsigned long long>(size.QuadPart) > kMaxDumpBytes) {
        error = "the file is too large for a DMI dump";
        return false;
    }
    bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    if (!bytes.empty() && (!ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) ||
                           read != bytes.size())) {
        error = "cannot read the file";
        return false;
    }
    return true;
}

// Extracts the raw table from the dump, decodes it and derives the brand answers. The report is
// not touched until reading and extraction have both succeeded, so on false it is as the caller
// passed it.
bool FromDump(const std::wstring& path, Report& r, std::string& error) {
    std::vector<uint8_t> file, raw;
    if (!ReadWholeFile(path, file, error)) return false;
    if (!VxTolvar::portable::RawSmbiosFromDmiDump(file, raw, error)) return false;
    VxTolvar::portable::SmbiosTexts texts;
    VxTolvar::portable::DecodeRawSmbios(raw.data(), raw.size(), texts);
    r.source = Utf8(path);
    // The decoder's texts are narrow and use the same numbering as Report::text, so they are
    // widened slot by slot.
    for (int i = 0; i < VxTolvar::portable::kSmbiosTextFieldCount; ++i) {
        r.text[i] = VxTolvar::TextUtils::ANSIToUnicode(texts.text[i]);
    }
    static_assert(sizeof r.uuid == sizeof texts.uuid, "a UUID is 16 bytes");
    // A plain byte copy without reordering: table bytes 00 11 22 33 become a Data1 of 0x33221100.
    std::memcpy(&r.uuid, texts.uuid, sizeof r.uuid);
    r.enclosureType = texts.enclosureType;
    // Comes last because it reads OEM string 1 and the enclosure type set just above.
    ApplyRules(r);
    return true;
}

// The array position is the brand number, so the order matters. Numbers outside 0 to 3, such as -1
// or 4, also read as "OtherBrand".
const char* BrandName(int brand) {
    static const char* const names[] = {"VeltrixBrand", "OrvelBrand", "PallioBrand", "OtherBrand"};
    return brand >= 0 && brand < 4 ? names[brand] : "OtherBrand";
}

// Shows printable ASCII codes as a character too: 0x41 gives 'A' (0x41), while 0x7F gives 0x007F
// and 0 gives "none". JSON carries the plain number instead.
std::string CodeText(unsigned short c) {
    if (c == 0) return "none";
    char text[24];
    if (c >= 0x20 && c < 0x7F) {
        std::snprintf(text, sizeof text, "'%c' (0x%02X)", static_cast<char>(c), c);
    } else {
        std::snprintf(text, sizeof text, "0x%04X", c);
    }
    return text;
}

std::string ToJson(const Report& r) {
    nlohmann::ordered_json j;
    j["source"] = r.source;
    for (const Group& g : Groups()) {
        nlohmann::ordered_json group = nlohmann::ordered_json::object();
        for (const auto& [name, field] : g.fields) {
            group[name] = Utf8(r.At(field));
            if (field == SmbiosField::SysSerialNumber) group["uuid"] = GuidDigits(r.uuid);
            if (field == SmbiosField::SecManufacturer) group["type"] = r.enclosureType;
        }
        j[g.name] = group;
    }
    nlohmann::ordered_json brand;
    brand["deviceCode"] = r.deviceCode;
    brand["veltrix"] = r.veltrix;
    brand["orvel"] = r.orvel;
    brand["pallio"] = r.pallio;
    brand["falvin"] = r.falvin;
    brand["mivraBook"] = r.mivraBook;
    brand["mivraStation"] = r.mivraStation;
    brand["veltrixStation"] = r.veltrixStation;
    brand["brandType"] = BrandName(r.brand);
    brand["consumerType"] = r.consumerFound ? nlohmann::ordered_json(r.consumer) : nlohmann::ordered_json();
    j["brand"] = brand;
    j["unsupportedWifiBt"] = r.haveWifiFlag ? nlohmann::ordered_json(r.unsupportedWifiBt) : nlohmann::ordered_json();
    return Dump(j);
}

// Values start at column 24, and longer labels still get one space. "manufacturer" takes 15
// characters with indent and colon, so nine spaces follow; a 21-character label fills 24 and is
// extended to 25.
std::string Line(const std::string& label, const std::string& value) {
    std::string text = "  " + label + ":";
    text.resize(text.size() < 24 ? 24 : text.size() + 1, ' ');
    return text + value + "\n";
}

std::string YesNo(bool value) { return value ? "yes" : "no"; }

std::string ToText(const Report& r) {
    std::string out = "Source: " + Shown(r.source) + "\n";
    for (const Group& g : Groups()) {
        out += g.label + std::string("\n");
        for (const auto& [name, field] : g.fields) {
            out += Line(name, Shown(r.At(field)));
            if (field == SmbiosField::SysSerialNumber) out += Line("uuid", GuidDigits(r.uuid));
            if (field == SmbiosField::SecManufacturer) {
                char type[16];
                std::snprintf(type, sizeof type, "0x%02X", r.enclosureType);
                out += Line("type", type);
            }
        }
    }
    out += "Brand\n";
    out += Line("deviceCode", CodeText(r.deviceCode));
    out += Line("brandType", BrandName(r.brand));
    out += Line("veltrix", YesNo(r.veltrix));
    out += Line("orvel", YesNo(r.orvel));
    out += Line("pallio", YesNo(r.pallio));
    out += Line("falvin", YesNo(r.falvin));
    out += Line("mivraBook", YesNo(r.mivraBook));
    out += Line("mivraStation", YesNo(r.mivraStation));
    out += Line("veltrixStation", YesNo(r.veltrixStation));
    out += Line("consumerType", r.consumerFound ? std::to_string(r.consumer) : "none");
    out += "Wi-Fi/Bluetooth\n";
    out += Line("unsupported", r.haveWifiFlag ? YesNo(r.unsupportedWifiBt) : "not known for a dump");
    return out;
}

}  // namespace

int RunSmbios(const Args& args) {
    ParsedArgs parsed;
    int early = ParseArgs("smbios", kSmbiosUsage, args, CommandOptions{{}, {L"--from-dump"}, 0, 0}, parsed);
    if (early >= 0) return early;
    Report report;
    if (parsed.HasValue(L"--from-dump")) {
        std::string error;
        if (!FromDump(parsed.Value(L"--from-dump"), report, error)) {
            ordered_json doc;
            doc["source"] = Utf8(parsed.Value(L"--from-dump"));
            return Fail("smbios", parsed.json(), Shown(parsed.Value(L"--from-dump")) + ": " + error, nullptr, doc);
        }
    } else {
        report = FromFirmware();
    }
    Out(parsed.json() ? ToJson(report) : ToText(report));
    return kExitDone;
}

}  // namespace tolvar_cli
