// The SMBIOS structure table as bytes: the walk over its structures, their string sets, the
// fields the SMBIOS reader keeps (types 0, 1, 2, 3 and 11), and the table inside a DMI dump
// file. Portable: no Windows header. Nothing here reads outside the buffer it is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace VxTolvar {
namespace portable {

// Size of the header GetSystemFirmwareTable('RSMB') puts before the structures: calling
// method, major, minor, DMI revision (one byte each), table length (32-bit little-endian).
constexpr size_t kRawSmbiosHeaderSize = 8;

// One structure of the table. `formatted` points at its first byte (the type) and holds
// `length` bytes; `strings` is its string set up to, not including, the two NULs that end it
// (empty when the set is just those two NULs).
struct SmbiosStructure {
    uint8_t type = 0;
    uint8_t length = 0;
    uint16_t handle = 0;
    const uint8_t* formatted = nullptr;
    const uint8_t* strings = nullptr;
    size_t stringsSize = 0;

    // The byte at `offset` of the formatted area; false (and `value` untouched) when the
    // formatted area is too short to hold it.
    bool ByteAt(size_t offset, uint8_t& value) const;
    // String number `number` (1-based) of the set: "" for 0, for a set that starts with a NUL
    // and for a number past the last string.
    std::string String(unsigned number) const;
    // How many strings the set holds.
    unsigned StringCount() const;
};

// Walks the structures of `data` (the table itself, without the raw header) in order. A
// structure is handed to `visit` only when its formatted area (at least the 4 header bytes)
// and its string set with the two NULs that end it lie inside `data`; the first one that does
// not ends the walk, as does a formatted length below 4. The walk always advances. `visit`
// returns false to stop early. Returns the number of structures visited.
template <typename Visit>
size_t WalkSmbiosStructures(const uint8_t* data, size_t size, Visit&& visit);

// The fields of the SMBIOS reader, in the reader's order.
enum class SmbiosField {
    BiosVendor,
    BiosVersion,
    BiosReleaseDate,
    BiosSysVersion,
    BiosEcVersion,
    SysManufacturer,
    SysProductName,
    SysVersion,
    SysSerialNumber,
    SysSku,
    SysFamily,
    BoardManufacturer,
    BoardProduct,
    BoardVersion,
    BoardSerialNumber,
    BoardAssetTag,
    BoardLocation,
    SecManufacturer,
    SecVersion,
    SecSerialNumber,
    SecAssetTagNumber,
    SecSku,
    OemString1,
    OemString2,
    OemString3,
    OemString4,
    OemWhitePointInfo,
    OemProductName,
};
constexpr int kSmbiosTextFieldCount = static_cast<int>(SmbiosField::OemProductName) + 1;

// Receives what the decoder finds, in table order; a later structure of the same type sets a
// field again. Texts are the bytes as stored (the firmware's code page), without their NUL.
class SmbiosSink {
public:
    virtual ~SmbiosSink() = default;
    virtual void OnText(SmbiosField field, const std::string& text) = 0;
    virtual void OnUuid(const uint8_t (&uuid)[16]) = 0;
    virtual void OnEnclosureType(uint8_t type) = 0;
    // A type 11 structure and its string count (byte 04h), before its strings are handed on.
    virtual void OnOemStringCount(unsigned count) = 0;
    // The BIOS release or embedded controller numbers could not be formatted; the field is
    // then set to "" through OnText.
    virtual void OnFormatFailure(SmbiosField field) = 0;
};

// Decodes a raw firmware table (the 8-byte header, then the structures). The walk covers
// the header's table length, never more than `size` − 8 bytes. A buffer under 8 bytes is no
// table. Types 0, 1, 2, 3 and 11 are decoded (see the .cpp for the offsets); a field whose
// byte lies past a structure's formatted area is not set by that structure.
void DecodeRawSmbios(const uint8_t* raw, size_t size, SmbiosSink& sink);

// Collects the decoder's results, the last occurrence winning, as narrow texts.
struct SmbiosTexts : SmbiosSink {
    std::string text[kSmbiosTextFieldCount];
    uint8_t uuid[16] = {};
    uint8_t enclosureType = 0;
    std::vector<unsigned> oemStringCounts;  // one per type 11 structure

    const std::string& Get(SmbiosField field) const { return text[static_cast<int>(field)]; }

    void OnText(SmbiosField field, const std::string& value) override { text[static_cast<int>(field)] = value; }
    void OnUuid(const uint8_t (&value)[16]) override;
    void OnEnclosureType(uint8_t type) override { enclosureType = type; }
    void OnOemStringCount(unsigned count) override { oemStringCounts.push_back(count); }
    void OnFormatFailure(SmbiosField) override {}
};

// Extracts the structure table from a DMI dump file (an SMBIOS 3 entry point "_SM3_", an
// SMBIOS 2 entry point "_SM_" or a legacy "_DMI_" one at offset 0, the table at the offset
// its address field gives) and returns it as a raw firmware table: the 8-byte header with the
// entry point's version, then the table bytes. A table that runs past the end of the file is
// cut there. False, with a reason in `error`, when the entry point is missing, too short or
// fails its checksum, or its table address lies outside the file.
bool RawSmbiosFromDmiDump(const std::vector<uint8_t>& file, std::vector<uint8_t>& raw, std::string& error);

// ---- template body --------------------------------------------------------------------------

namespace smbios_detail {
// Fills `s` for the structure at `pos`; returns the offset just past it, or 0 when it does
// not lie wholly inside the data.
size_t StructureAt(const uint8_t* data, size_t size, size_t pos, SmbiosStructure& s);
}  // namespace smbios_detail

template <typename Visit>
size_t WalkSmbiosStructures(const uint8_t* data, size_t size, Visit&& visit) {
    size_t visited = 0;
    size_t pos = 0;
    while (data && pos + 1 < size) {
        SmbiosStructure s;
        size_t next = smbios_detail::StructureAt(data, size, pos, s);
        if (next == 0) break;
        ++visited;
        if (!visit(static_cast<const SmbiosStructure&>(s))) break;
        pos = next;
    }
    return visited;
}

}  // namespace portable
}  // namespace VxTolvar
