// tolvar devices: present devices with their hardware ids, description and the properties that
// answer; --remove takes one away (only with --yes: a removal cannot be undone).
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "args.h"
#include "commands.h"
#include "console.h"
#include "tolvar/sysinfo/device_information.h"

namespace tolvar_cli {

namespace {

const char kDevicesUsage[] =
    "usage: tolvar devices [--class GUID] [--prefix TEXT] [--all] [--json]\n"
    "       tolvar devices --remove HARDWARE_ID --class GUID --yes [--class-installer] [--json]\n"
    "\n"
    "Lists present devices: without --class those of every class whose hardware ids can be\n"
    "read, with --class every device of that setup class. --prefix keeps the devices whose\n"
    "first hardware id begins with TEXT (case-sensitive). Each device shows its hardware ids\n"
    "and the string properties that answer; --all shows every property, numbers and the\n"
    "first-install time too. Devices that share a first hardware id show the first one's\n"
    "properties.\n"
    "\n"
    "--remove removes the first present device of the class with that first hardware id\n"
    "(--class-installer: through the class installer). It cannot be undone, so it is refused\n"
    "without --yes. Exit code 1 when nothing was removed.\n";

// Property names in the order of the device property table; 3 (the hardware ids) and 11 (the
// driver stack) are lists and shown whole.
const char* const kPropertyNames[16] = {
    "deviceDesc",   "manufacturer", "driverVersion",  "hardwareIds",  "enumeratorName", "instanceKey90",
    "friendlyName", "name",         "driverInfPath",  "instanceId",   "driverProvider", "stack",
    "parent",       "locationInfo", "problemCode",    "address",
};

// Reads `count` hex digits starting at `from`, most significant first. The caller must make sure
// the range lies inside `text`. Up to 16 digits fit into `value`; ParseGuid asks for at most 12.
// After a false return `value` holds only the digits before the bad one.
bool HexDigits(const std::wstring& text, size_t from, size_t count, unsigned long long& value) {
    value = 0;
    for (size_t i = from; i < from + count; ++i) {
        wchar_t c = text[i];
        int digit = c >= L'0' && c <= L'9' ? c - L'0' : c >= L'a' && c <= L'f' ? c - L'a' + 10
                                                      : c >= L'A' && c <= L'F' ? c - L'A' + 10 : -1;
        if (digit < 0) return false;
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return true;
}

// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}", braces optional.
bool ParseGuid(std::wstring text, GUID& guid) {
    // 38 is the 36 characters of the bare form plus two braces. With only one brace the text keeps
    // its wrong length and is refused by the next check.
    if (text.size() == 38 && text.front() == L'{' && text.back() == L'}') text = text.substr(1, 36);
    // The length is tested first, so the fixed indexes here and the ranges given to HexDigits stay
    // inside the text.
    if (text.size() != 36 || text[8] != L'-' || text[13] != L'-' || text[18] != L'-' || text[23] != L'-') return false;
    unsigned long long a, b, c, d, e;
    if (!HexDigits(text, 0, 8, a) || !HexDigits(text, 9, 4, b) || !HexDigits(text, 14, 4, c) ||
        !HexDigits(text, 19, 4, d) || !HexDigits(text, 24, 12, e)) {
        return false;
    }
    // Each group was limited to the width of its field, so these casts lose nothing.
    guid.Data1 = static_cast<unsigned long>(a);
    guid.Data2 = static_cast<unsigned short>(b);
    guid.Data3 = static_cast<unsigned short>(c);
    // The last two groups fill Data4 in the order they are written: "BFC1-08002BE10318" becomes BF
    // C1 08 00 2B E1 03 18. In the loop the shift falls from 40 to 0, one byte at a time.
    guid.Data4[0] = static_cast<unsigned char>(d >> 8);
    guid.Data4[1] = static_cast<unsigned char>(d);
    for (int i = 0; i < 6; ++i) guid.Data4[2 + i] = static_cast<unsigned char>(e >> (8 * (5 - i)));
    return true;
}

std::string GuidText(const GUID& g) { return "{" + GuidDigits(g) + "}"; }

// One listed device. `strings` and `numbers` are both indexed by the device property value, the
// same index as kPropertyNames; slots that Gather does not query stay empty or zero.
struct Device {
    std::wstring hardwareId;  // "" when it cannot be read
    std::vector<std::wstring> hardwareIds;
    std::vector<std::wstring> stack;
    std::wstring strings[16];
    unsigned long numbers[16] = {};
    unsigned long long installTime = 0;
};

struct Listing {
    bool haveClass = false;
    GUID classGuid = {};
    std::wstring prefix;
    bool all = false;
    std::vector<Device> devices;
};

bool StartsWith(const std::wstring& text, const std::wstring& prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

// Collects everything before any output, so ToJson and ToText work from the same data and make no
// device queries. It works in two stages: first the list of first hardware ids, then one set of
// lookups per id. A lookup knows a device only by its id, which is why devices sharing an id get
// the same properties.
Listing Gather(bool haveClass, const GUID& classGuid, const std::wstring& prefix, bool all) {
    Listing listing{haveClass, classGuid, prefix, all, {}};
    DeviceInformention info;
    std::vector<std::wstring> ids;
    if (haveClass) {
        ids = info.GetDeviceHardwareId(classGuid);
    } else {
        info.GetAllDeviceHardwareIdEx(ids, prefix);
    }
    for (const std::wstring& id : ids) {
        // This also applies the prefix to the class listing, which was fetched without it. An
        // empty id passes only when the prefix is empty, so --prefix drops the devices whose ids
        // cannot be read.
        if (!StartsWith(id, prefix)) continue;
        Device device;
        device.hardwareId = id;
        // Without an id there is nothing to look up by; the device is still listed, with its
        // default values.
        if (!id.empty()) {
            // Without a class the lookups search every class, as they do anyway.
            info.GetDevicePropertyByhardId(classGuid, id, DevicePropertyHardwareIds, device.hardwareIds);
            info.GetDevicePropertyByhardId(classGuid, id, DevicePropertyStack, device.stack);
            // Slots 0 to 13 hold texts, apart from the two lists fetched above; the numbers in 14
            // and 15 need the other lookup below.
            for (int p = 0; p < 14; ++p) {
                if (p == DevicePropertyHardwareIds || p == DevicePropertyStack) continue;
                device.strings[p] =
                    info.GetDeviceStrInfoByHardwareIdEx(id, classGuid, static_cast<EnumDeviceProperty>(p), !haveClass);
            }
            for (int p : {DevicePropertyProblemCode, DevicePropertyAddress}) {
                device.numbers[p] =
                    info.GetDeviceULONGInfoByHardwareIdEx(id, classGuid, static_cast<EnumDeviceProperty>(p), !haveClass);
            }
            // Asked only with a class; otherwise the time stays 0, which both output forms treat
            // as unknown.
            if (haveClass) device.installTime = info.GetLastIntallTime(id, classGuid);
        }
        listing.devices.push_back(std::move(device));
    }
    return listing;
}

nlohmann::ordered_json Strings(const std::vector<std::wstring>& list) {
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const std::wstring& s : list) array.push_back(Utf8(s));
    return array;
}

std::string ToJson(const Listing& l) {
    nlohmann::ordered_json j;
    j["class"] = l.haveClass ? nlohmann::ordered_json(GuidText(l.classGuid)) : nlohmann::ordered_json();
    j["prefix"] = l.prefix.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(Utf8(l.prefix));
    j["devices"] = nlohmann::ordered_json::array();
    for (const Device& d : l.devices) {
        nlohmann::ordered_json device;
        device["hardwareId"] = d.hardwareId.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(Utf8(d.hardwareId));
        device["hardwareIds"] = Strings(d.hardwareIds);
        nlohmann::ordered_json properties = nlohmann::ordered_json::object();
        for (int p = 0; p < 16; ++p) {
            if (p == DevicePropertyHardwareIds) continue;
            const char* name = kPropertyNames[p];
            if (p == DevicePropertyStack) {
                if (l.all || !d.stack.empty()) properties[name] = Strings(d.stack);
            } else if (p >= DevicePropertyProblemCode) {
                if (l.all) properties[name] = d.numbers[p];
            } else if (!d.strings[p].empty()) {
                properties[name] = Utf8(d.strings[p]);
            } else if (l.all) {
                properties[name] = nullptr;
            }
        }
        device["properties"] = properties;
        if (l.all) device["installTime"] = l.haveClass && d.installTime ? nlohmann::ordered_json(d.installTime) : nullptr;
        j["devices"].push_back(device);
    }
    j["count"] = l.devices.size();
    return Dump(j);
}

std::string Join(const std::vector<std::wstring>& list) {
    std::string text;
    for (const std::wstring& s : list) text += (text.empty() ? "" : ", ") + Shown(s);
    return text;
}

std::string Line(const std::string& label, const std::string& value) {
    std::string text = "  " + label + ":";
    // Values start after 20 columns, counting the indent and the colon: "  stack:" has 8
    // characters and gets 12 blanks. A label that fills the column still gets one blank.
    text.resize(text.size() < 20 ? 20 : text.size() + 1, ' ');
    return text + value + "\n";
}

std::string ToText(const Listing& l) {
    std::string out;
    for (const Device& d : l.devices) {
        out += d.hardwareId.empty() ? "(hardware ids not readable)\n" : Shown(d.hardwareId) + "\n";
        if (d.hardwareId.empty()) continue;
        out += Line("hardwareIds", Join(d.hardwareIds));
        for (int p = 0; p < 16; ++p) {
            if (p == DevicePropertyHardwareIds) continue;
            if (p == DevicePropertyStack) {
                if (l.all || !d.stack.empty()) out += Line(kPropertyNames[p], Join(d.stack));
            } else if (p >= DevicePropertyProblemCode) {
                if (l.all) out += Line(kPropertyNames[p], std::to_string(d.numbers[p]));
            } else if (l.all || !d.strings[p].empty()) {
                out += Line(kPropertyNames[p], Shown(d.strings[p]));
            }
        }
        if (l.all) out += Line("installTime", l.haveClass && d.installTime ? std::to_string(d.installTime) + " ms" : "");
    }
    out += std::to_string(l.devices.size()) + (l.devices.size() == 1 ? " device\n" : " devices\n");
    return out;
}

int Remove(const ParsedArgs& parsed, const GUID& classGuid) {
    std::wstring id = parsed.Value(L"--remove");
    bool ex = parsed.Has(L"--class-installer");
    nlohmann::ordered_json j;
    j["hardwareId"] = Utf8(id);
    j["class"] = GuidText(classGuid);
    j["classInstaller"] = ex;
    j["removed"] = false;
    if (!parsed.Has(L"--yes"))
        return Fail("devices", parsed.json(), "removing a device cannot be undone; add --yes to remove '" + Shown(id) + "'",
                    nullptr, j);
    DeviceInformention info;
    unsigned long result = ex ? info.UnstallDeviceByHardwareIdEx(id, classGuid) : info.UnstallDeviceByHardwareId(id, classGuid);
    j["removed"] = result == 0;
    j["result"] = result;
    if (result == 0xFFFFFFFFul)
        return Fail("devices", parsed.json(), "no present device of class " + GuidText(classGuid) +
                                                  " has the first hardware id '" + Shown(id) + "'", nullptr, j);
    if (result != 0)
        return Fail("devices", parsed.json(), "the removal failed: " + ErrorWords(result), result, j);
    if (parsed.json()) {
        Out(Dump(j));
    } else {
        Out("removed " + Shown(id) + "\n");
    }
    return kExitDone;
}

}  // namespace

int RunDevices(const Args& args) {
    ParsedArgs parsed;
    // Both positional limits are 0, so a stray word such as `tolvar devices printer` is a usage
    // error. --json need not be listed, as ParseArgs takes it for every command.
    int early = ParseArgs("devices", kDevicesUsage, args,
                          CommandOptions{{L"--all", L"--yes", L"--class-installer"}, {L"--class", L"--prefix", L"--remove"}, 0, 0},
                          parsed);
    if (early >= 0) return early;
    GUID classGuid = {};
    bool haveClass = parsed.HasValue(L"--class");
    // The GUID is checked before the choice between listing and removing, so a malformed one
    // reaches neither. Without --class it stays all zero, and `haveClass` is what tells the two
    // cases apart.
    if (haveClass && !ParseGuid(parsed.Value(L"--class"), classGuid)) {
        return UsageError("devices", kDevicesUsage, "--class needs a GUID such as {4D36E979-E325-11CE-BFC1-08002BE10318}");
    }
    if (parsed.HasValue(L"--remove")) {
        if (!haveClass) return UsageError("devices", kDevicesUsage, "--remove needs --class");
        return Remove(parsed, classGuid);
    }
    // Reached only without --remove. Refusing here keeps a forgotten --remove from quietly turning
    // into a plain listing.
    if (parsed.Has(L"--yes") || parsed.Has(L"--class-installer")) {
        return UsageError("devices", kDevicesUsage, "--yes and --class-installer go with --remove");
    }
    Listing listing = Gather(haveClass, classGuid, parsed.Value(L"--prefix"), parsed.Has(L"--all"));
    Out(parsed.json() ? ToJson(listing) : ToText(listing));
    return kExitDone;
}

}  // namespace tolvar_cli
