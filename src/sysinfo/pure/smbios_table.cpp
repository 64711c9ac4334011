/*
 * Turns firmware table bytes into calls on a sink. DecodeRawSmbios bounds the table by its header,
 * the walk asks StructureAt for one structure after another, and the structure type picks a
 * decoder that reads fields through ByteAt and String. Structures hold pointers into the caller's
 * buffer, so that buffer must outlive the walk, while texts reach the sink as separate strings.
 * RawSmbiosFromDmiDump is the other way in: it rebuilds the same raw layout from a dump file,
 * ready for DecodeRawSmbios.
 */
#include "sysinfo/pure/smbios_table.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace VxTolvar {
namespace portable {

bool SmbiosStructure::ByteAt(size_t offset, uint8_t& value) const {
    // Offsets count from the type byte, so 0 to 3 are the structure header and the first field of
    // a type lies at 4.
    if (!formatted || offset >= length) return false;
    value = formatted[offset];
    return true;
}

std::string SmbiosStructure::String(unsigned number) const {
    // A set that starts with a NUL holds no strings, whatever follows that NUL.
    if (number == 0 || !strings || stringsSize == 0 || strings[0] == 0) return std::string();
    size_t pos = 0;
    for (unsigned n = 1; pos < stringsSize; ++n) {
        const void* nul = std::memchr(strings + pos, 0, stringsSize - pos);
        // The last string has no NUL within stringsSize, so it runs to the end of the set. For the
        // set "AB\0CD" of size 5, String(2) starts at 3, finds no NUL and returns "CD"; pos then
        // becomes 6 and String(3) gives "".
        size_t end = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - strings) : stringsSize;
        if (n == number) return std::string(reinterpret_cast<const char*>(strings + pos), end - pos);
        pos = end + 1;
    }
    return std::string();
}

unsigned SmbiosStructure::StringCount() const {
    if (!strings || stringsSize == 0 || strings[0] == 0) return 0;
    // NULs here only separate strings, as the final one is left out of stringsSize; "AB\0CD" has
    // one NUL and counts 2.
    unsigned count = 1;
    for (size_t i = 0; i < stringsSize; ++i) count += strings[i] == 0;
    return count;
}

namespace smbios_detail {

size_t StructureAt(const uint8_t* data, size_t size, size_t pos, SmbiosStructure& s) {
    // Testing pos first keeps size - pos from wrapping around, as both are unsigned.
    if (pos >= size || size - pos < 4) return 0;
    const uint8_t* p = data + pos;
    uint8_t length = p[1];
    // A formatted length below the header's own 4 bytes cannot be walked past.
    if (length < 4 || size - pos < length) return 0;
    size_t area = pos + length;
    // The string set ends with two NULs; a set with no strings is just those two.
    size_t end = area;
    while (end + 1 < size && (data[end] != 0 || data[end + 1] != 0)) ++end;
    // The scan ran out of data before it found two NULs in a row, so the structure is cut off; s
    // has not been written yet.
    if (end + 1 >= size) return 0;
    s.type = p[0];
    s.length = length;
    s.handle = static_cast<uint16_t>(p[2] | (p[3] << 8));
    s.formatted = p;
    s.strings = data + area;
    // The strings proper: up to the NUL that ends the last one (a set "\0\0" holds none).
    s.stringsSize = end > area ? end - area : 0;
    // Steps over both NULs. A structure at 0 with length 5 and the set "AB\0\0" has area 5 and end
    // 7, so the next one starts at 9.
    return end + 2;
}

}  // namespace smbios_detail

void SmbiosTexts::OnUuid(const uint8_t (&value)[16]) { std::memcpy(uuid, value, sizeof uuid); }

namespace {

// Sets `field` from the string number at `offset`, when the formatted area holds that byte.
void StringField(const SmbiosStructure& s, size_t offset, SmbiosField field, SmbiosSink& sink) {
    uint8_t number = 0;
    // A string number of 0 still sets the field, to "". When the byte is missing there is no call,
    // and a value from an earlier structure stays.
    if (s.ByteAt(offset, number)) sink.OnText(field, s.String(number));
}

// "%d.%02d" or "%d.%d" of the two bytes at `offset`, when both lie in the formatted area.
void NumberPairField(const SmbiosStructure& s, size_t offset, const char* format, SmbiosField field,
                     SmbiosSink& sink) {
    uint8_t major = 0, minor = 0;
    if (!s.ByteAt(offset, major) || !s.ByteAt(offset + 1, minor)) return;
    char buffer[260] = {};
    // The bytes 1 and 5 give "1.05" with "%d.%02d" and "1.5" with "%d.%d".
    int written = std::snprintf(buffer, sizeof buffer, format, major, minor);
    if (written < 1) {
        sink.OnFormatFailure(field);
        sink.OnText(field, std::string());
        return;
    }
    sink.OnText(field, buffer);
}

void DecodeBios(const SmbiosStructure& s, SmbiosSink& sink) {
    StringField(s, 0x04, SmbiosField::BiosVendor, sink);
    StringField(s, 0x05, SmbiosField::BiosVersion, sink);
    StringField(s, 0x08, SmbiosField::BiosReleaseDate, sink);
    // More than 20 bytes means that offset 0x14 exists. The later bytes of the two pairs may still
    // be missing, which NumberPairField checks for itself.
    if (s.length > 20) {
        NumberPairField(s, 0x14, "%d.%02d", SmbiosField::BiosSysVersion, sink);
        NumberPairField(s, 0x16, "%d.%d", SmbiosField::BiosEcVersion, sink);
    }
}

void DecodeSystem(const SmbiosStructure& s, SmbiosSink& sink) {
    StringField(s, 0x04, SmbiosField::SysManufacturer, sink);
    StringField(s, 0x05, SmbiosField::SysProductName, sink);
    StringField(s, 0x06, SmbiosField::SysVersion, sink);
    StringField(s, 0x07, SmbiosField::SysSerialNumber, sink);
    // The UUID is 16 bytes at 08h: only a formatted area that holds all of them gives one.
    if (s.length >= 0x08 + 16) {
        // OnUuid takes a reference to an array of 16, which a pointer into the table cannot bind
        // to. The bytes keep their stored order.
        uint8_t uuid[16];
        std::memcpy(uuid, s.formatted + 0x08, sizeof uuid);
        sink.OnUuid(uuid);
    }
    if (s.length > 25) {
        StringField(s, 0x19, SmbiosField::SysSku, sink);
        StringField(s, 0x1A, SmbiosField::SysFamily, sink);
    }
}

void DecodeBaseboard(const SmbiosStructure& s, SmbiosSink& sink) {
    StringField(s, 0x04, SmbiosField::BoardManufacturer, sink);
    StringField(s, 0x05, SmbiosField::BoardProduct, sink);
    StringField(s, 0x06, SmbiosField::BoardVersion, sink);
    StringField(s, 0x07, SmbiosField::BoardSerialNumber, sink);
    StringField(s, 0x08, SmbiosField::BoardAssetTag, sink);
    if (s.length > 8) StringField(s, 0x0A, SmbiosField::BoardLocation, sink);
}

void DecodeEnclosure(const SmbiosStructure& s, SmbiosSink& sink) {
    StringField(s, 0x04, SmbiosField::SecManufacturer, sink);
    uint8_t type = 0;
    if (s.ByteAt(0x05, type)) sink.OnEnclosureType(type);
    StringField(s, 0x06, SmbiosField::SecVersion, sink);
    StringField(s, 0x07, SmbiosField::SecSerialNumber, sink);
    StringField(s, 0x08, SmbiosField::SecAssetTagNumber, sink);
    // The SKU's string number follows the contained-element records: n records of m bytes.
    uint8_t count = 0, recordLength = 0;
    size_t skuOffset = 0;
    bool haveRecords = s.ByteAt(0x13, count) && s.ByteAt(0x14, recordLength);
    // With 2 records of 3 bytes the SKU number lies at 0x15 + 6 = 0x1B. Large products pass the
    // formatted area, and ByteAt then refuses the offset.
    if (haveRecords) skuOffset = 0x15 + static_cast<size_t>(count) * recordLength;
    uint8_t number = 0;
    if (haveRecords && s.ByteAt(skuOffset, number)) {
        sink.OnText(SmbiosField::SecSku, s.String(number));
    } else {
        // Unlike the other texts, the SKU is set even when its byte is missing, so a later
        // enclosure structure without one clears an earlier value.
        sink.OnText(SmbiosField::SecSku, std::string());
    }
}

void DecodeOemStrings(const SmbiosStructure& s, SmbiosSink& sink) {
    uint8_t count = 0;
    if (!s.ByteAt(0x04, count)) return;
    sink.OnOemStringCount(count);
    if (count == 0) return;
    // Strings past the seventh are ignored and the fifth is not handed on. A count of 5 gives
    // strings 1 to 4, and a count of 6 adds the white point text. If the set holds fewer strings
    // than the count says, String returns "" for the rest.
    unsigned k = std::min<unsigned>(count, 7);
    static const SmbiosField first[4] = {SmbiosField::OemString1, SmbiosField::OemString2,
                                         SmbiosField::OemString3, SmbiosField::OemString4};
    for (unsigned n = 1; n <= std::min(k, 4u); ++n) sink.OnText(first[n - 1], s.String(n));
    if (k >= 6) sink.OnText(SmbiosField::OemWhitePointInfo, s.String(6));
    if (k == 7) sink.OnText(SmbiosField::OemProductName, s.String(7));
}

uint32_t Le32(const uint8_t* p) {
    // The casts come before the shifts because a byte of 0x80 or more shifted left by 24 would not
    // fit in an int.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// The checksum byte is chosen so that all bytes of the entry point add up to 0 modulo 256.
bool ChecksumOk(const uint8_t* p, size_t length) {
    uint8_t sum = 0;
    for (size_t i = 0; i < length; ++i) sum = static_cast<uint8_t>(sum + p[i]);
    return sum == 0;
}

}  // namespace

void DecodeRawSmbios(const uint8_t* raw, size_t size, SmbiosSink& sink) {
    if (!raw || size < kRawSmbiosHeaderSize) return;
    // The size test above must come first, as it makes both the read at offset 4 and this
    // subtraction valid.
    size_t length = std::min<size_t>(Le32(raw + 4), size - kRawSmbiosHeaderSize);
    WalkSmbiosStructures(raw + kRawSmbiosHeaderSize, length, [&](const SmbiosStructure& s) {
        switch (s.type) {
            case 0: DecodeBios(s, sink); break;
            case 1: DecodeSystem(s, sink); break;
            case 2: DecodeBaseboard(s, sink); break;
            case 3: DecodeEnclosure(s, sink); break;
            case 11: DecodeOemStrings(s, sink); break;
            default: break;  // the end-of-table type 127 too: the walk goes on to the length
        }
        return true;
    });
}

bool RawSmbiosFromDmiDump(const std::vector<uint8_t>& file, std::vector<uint8_t>& raw, std::string& error) {
    const uint8_t* p = file.data();
    const size_t size = file.size();
    uint8_t major = 0, minor = 0, revision = 0;
    uint64_t address = 0;
    uint64_t length = 0;
    if (size >= 5 && std::memcmp(p, "_SM3_", 5) == 0) {
        // The fixed fields end at 0x18. The declared length in p[6] must also fit the file,
        // because the checksum below runs over that many bytes.
        if (size < 0x18 || p[6] < 0x18 || p[6] > size) {
            error = "SMBIOS 3 entry point is too short";
            return false;
        }
        if (!ChecksumOk(p, p[6])) {
            error = "SMBIOS 3 entry point checksum is wrong";
            return false;
        }
        major = p[7];
        minor = p[8];
        revision = p[9];
        length = Le32(p + 0x0C);
        address = static_cast<uint64_t>(Le32(p + 0x10)) | static_cast<uint64_t>(Le32(p + 0x14)) << 32;
    } else if (size >= 4 && std::memcmp(p, "_SM_", 4) == 0) {
        // The file must hold 0x1F bytes even if p[5] says 0x1E, since the inner "_DMI_" part at
        // 0x10 is summed over 0x0F bytes.
        if (size < 0x1F || p[5] < 0x1E || p[5] > size) {
            error = "SMBIOS entry point is too short";
            return false;
        }
        if (!ChecksumOk(p, p[5]) || std::memcmp(p + 0x10, "_DMI_", 5) != 0 || !ChecksumOk(p + 0x10, 0x0F)) {
            error = "SMBIOS entry point checksum is wrong";
            return false;
        }
        major = p[6];
        minor = p[7];
        length = Le16(p + 0x16);
        address = Le32(p + 0x18);
    } else if (size >= 5 && std::memcmp(p, "_DMI_", 5) == 0) {
        if (size < 0x0F || !ChecksumOk(p, 0x0F)) {
            error = "DMI entry point is too short or its checksum is wrong";
            return false;
        }
        // One byte packs both numbers, a digit in each half: 0x24 gives 2 and 4. The revision
        // stays 0 for this format.
        major = p[0x0E] >> 4;
        minor = p[0x0E] & 0x0F;
        length = Le16(p + 0x06);
        address = Le32(p + 0x08);
    } else {
        error = "no SMBIOS or DMI entry point at the start of the file";
        return false;
    }
    // An address equal to the file size passes and gives a header with an empty table. The test
    // also keeps size - address below from wrapping.
    if (address > size) {
        error = "the table address lies outside the file";
        return false;
    }
    length = std::min<uint64_t>(length, size - address);
    // The output is first touched here, so a failed call leaves raw as it was. Byte 0, the calling
    // method, stays 0.
    raw.assign(kRawSmbiosHeaderSize, 0);
    raw[1] = major;
    raw[2] = minor;
    raw[3] = revision;
    // Stored low byte first, the order in which DecodeRawSmbios reads it back: 0x0123 becomes 23
    // 01 00 00.
    for (int i = 0; i < 4; ++i) raw[4 + i] = static_cast<uint8_t>(length >> (8 * i));
    raw.insert(raw.end(), p + address, p + address + length);
    return true;
}

}  // namespace portable
}  // namespace VxTolvar
