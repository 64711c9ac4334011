// A small writer of SMBIOS tables for the tests: structures with chosen formatted areas and
// string sets (or any raw bytes), as a raw firmware table (the 8-byte header GetSystemFirmware-
// Table gives) or as a DMI dump file that dmidecode reads with --from-dump. Header-only, used
// by the native tests and by the Wine tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace smbios_test {

using Bytes = std::vector<uint8_t>;

class TableWriter {
public:
    // A structure: type, the formatted bytes after the 4-byte header (from offset 04h on) and
    // its strings. The formatted length is 4 + body.size() unless `length` is given (a lying
    // length). No strings gives the two NULs of an empty set.
    TableWriter& Add(uint8_t type, const Bytes& body, const std::vector<std::string>& strings = {},
                     int length = -1) {
        uint16_t handle = nextHandle_++;
        table_.push_back(type);
        table_.push_back(static_cast<uint8_t>(length >= 0 ? length : 4 + body.size()));
        table_.push_back(static_cast<uint8_t>(handle));
        table_.push_back(static_cast<uint8_t>(handle >> 8));
        table_.insert(table_.end(), body.begin(), body.end());
        if (strings.empty()) {
            table_.push_back(0);
        } else {
            for (const std::string& s : strings) table_.insert(table_.end(), s.begin(), s.end()), table_.push_back(0);
        }
        table_.push_back(0);
        return *this;
    }
    // Bytes as they are: broken structures, a string set without its two NULs.
    TableWriter& AddRaw(const Bytes& bytes) {
        table_.insert(table_.end(), bytes.begin(), bytes.end());
        return *this;
    }
    TableWriter& AddText(const std::string& bytes) { return AddRaw(Bytes(bytes.begin(), bytes.end())); }

    const Bytes& Table() const { return table_; }

    // The raw firmware table: calling method 0, version major.minor, DMI revision 0, the table
    // length (the true one unless `lengthField` is given), then the structures.
    Bytes Raw(int64_t lengthField = -1, uint8_t major = 3, uint8_t minor = 4) const {
        uint32_t length = static_cast<uint32_t>(lengthField >= 0 ? lengthField : table_.size());
        Bytes raw = {0, major, minor, 0};
        for (int i = 0; i < 4; ++i) raw.push_back(static_cast<uint8_t>(length >> (8 * i)));
        raw.insert(raw.end(), table_.begin(), table_.end());
        return raw;
    }

    // A DMI dump with an SMBIOS 2 entry point ("_SM_" ... "_DMI_", 31 bytes) and the table at
    // offset 32, the form dmidecode --dump-bin writes for version 2 tables. The structure count
    // is 0 (not given), so readers go by the table length.
    Bytes DumpV2(uint8_t major = 2, uint8_t minor = 8) const {
        Bytes file(32, 0);
        std::memcpy(file.data(), "_SM_", 4);
        file[5] = 0x1F;
        file[6] = major;
        file[7] = minor;
        std::memcpy(file.data() + 0x10, "_DMI_", 5);
        file[0x16] = static_cast<uint8_t>(table_.size());
        file[0x17] = static_cast<uint8_t>(table_.size() >> 8);
        file[0x18] = 32;
        file[0x1E] = static_cast<uint8_t>(major << 4 | (minor & 0x0F));
        file[0x15] = Checksum(file.data() + 0x10, 0x0F);
        file[4] = Checksum(file.data(), 0x1F);
        file.insert(file.end(), table_.begin(), table_.end());
        return file;
    }

    // The same with an SMBIOS 3 entry point ("_SM3_", 24 bytes).
    Bytes DumpV3(uint8_t major = 3, uint8_t minor = 4) const {
        Bytes file(32, 0);
        std::memcpy(file.data(), "_SM3_", 5);
        file[6] = 0x18;
        file[7] = major;
        file[8] = minor;
        file[0x0A] = 1;
        for (int i = 0; i < 4; ++i) file[0x0C + i] = static_cast<uint8_t>(table_.size() >> (8 * i));
        file[0x10] = 32;
        file[5] = Checksum(file.data(), 0x18);
        file.insert(file.end(), table_.begin(), table_.end());
        return file;
    }

    // The same with a legacy "_DMI_" entry point (15 bytes) and the table at offset 16; the
    // version as one BCD byte.
    Bytes DumpLegacy(uint8_t major = 2, uint8_t minor = 1) const {
        Bytes file(16, 0);
        std::memcpy(file.data(), "_DMI_", 5);
        file[6] = static_cast<uint8_t>(table_.size());
        file[7] = static_cast<uint8_t>(table_.size() >> 8);
        file[8] = 16;
        file[0x0E] = static_cast<uint8_t>(major << 4 | (minor & 0x0F));
        file[5] = Checksum(file.data(), 0x0F);
        file.insert(file.end(), table_.begin(), table_.end());
        return file;
    }

    // The byte that makes the sum of `length` bytes (counting it as 0) equal 0.
    static uint8_t Checksum(const uint8_t* p, size_t length) {
        uint8_t sum = 0;
        for (size_t i = 0; i < length; ++i) sum = static_cast<uint8_t>(sum + p[i]);
        return static_cast<uint8_t>(0x100 - sum);
    }

private:
    Bytes table_;
    uint16_t nextHandle_ = 0;
};

// Formatted bodies (from offset 04h on) of the structures the reader decodes; string numbers
// as arguments.

// Type 0 of `length` bytes: vendor 04h, version 05h, release date 08h, release 14h-15h,
// embedded controller 16h-17h.
inline Bytes BiosBody(uint8_t vendor, uint8_t version, uint8_t date, uint8_t length = 24,
                      uint8_t biosMajor = 1, uint8_t biosMinor = 5, uint8_t ecMajor = 2, uint8_t ecMinor = 7) {
    Bytes b(length - 4, 0);
    auto at = [&](size_t offset, uint8_t v) { if (offset - 4 < b.size()) b[offset - 4] = v; };
    at(0x04, vendor);
    at(0x05, version);
    at(0x08, date);
    at(0x14, biosMajor);
    at(0x15, biosMinor);
    at(0x16, ecMajor);
    at(0x17, ecMinor);
    return b;
}

// Type 1 of `length` bytes: strings 04h-07h, UUID 08h (bytes 0x10, 0x11, ...), SKU 19h,
// family 1Ah.
inline Bytes SystemBody(uint8_t manufacturer, uint8_t product, uint8_t version, uint8_t serial,
                        uint8_t sku = 0, uint8_t family = 0, uint8_t length = 27) {
    Bytes b(length - 4, 0);
    auto at = [&](size_t offset, uint8_t v) { if (offset - 4 < b.size()) b[offset - 4] = v; };
    at(0x04, manufacturer);
    at(0x05, product);
    at(0x06, version);
    at(0x07, serial);
    for (int i = 0; i < 16; ++i) at(0x08 + i, static_cast<uint8_t>(0x10 + i));
    at(0x18, 6);  // wake-up type: power switch
    at(0x19, sku);
    at(0x1A, family);
    return b;
}

// Type 2 of `length` bytes: strings 04h-08h, location 0Ah.
inline Bytes BoardBody(uint8_t manufacturer, uint8_t product, uint8_t version, uint8_t serial, uint8_t asset,
                       uint8_t location = 0, uint8_t length = 15) {
    Bytes b(length - 4, 0);
    auto at = [&](size_t offset, uint8_t v) { if (offset - 4 < b.size()) b[offset - 4] = v; };
    at(0x04, manufacturer);
    at(0x05, product);
    at(0x06, version);
    at(0x07, serial);
    at(0x08, asset);
    at(0x09, 0x09);  // features: hosting board, replaceable
    at(0x0A, location);
    at(0x0D, 0x0A);  // board type: motherboard
    return b;
}

// Type 3: strings 04h, 06h-08h, the type byte 05h, `elements` contained-element records of
// `recordLength` bytes at 15h, then the SKU string number; `length` 0 gives the length that
// just holds the SKU byte.
inline Bytes EnclosureBody(uint8_t manufacturer, uint8_t type, uint8_t version, uint8_t serial, uint8_t asset,
                           uint8_t elements, uint8_t recordLength, uint8_t sku, uint8_t length = 0) {
    size_t skuOffset = 0x15 + static_cast<size_t>(elements) * recordLength;
    if (length == 0) length = static_cast<uint8_t>(skuOffset + 1);
    Bytes b(length - 4, 0);
    auto at = [&](size_t offset, uint8_t v) { if (offset - 4 < b.size()) b[offset - 4] = v; };
    at(0x04, manufacturer);
    at(0x05, type);
    at(0x06, version);
    at(0x07, serial);
    at(0x08, asset);
    for (int i = 0x09; i <= 0x0C; ++i) at(i, 3);  // states: safe; security: none
    at(0x13, elements);
    at(0x14, recordLength);
    for (size_t e = 0; e < elements; ++e) {
        at(0x15 + e * recordLength, 0x03);  // a baseboard-type element
        for (size_t k = 1; k < recordLength; ++k) at(0x15 + e * recordLength + k, 1);
    }
    at(skuOffset, sku);
    return b;
}

}  // namespace smbios_test
