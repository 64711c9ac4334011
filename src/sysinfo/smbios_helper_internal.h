// Internals of SmBiosHelper, reachable by the white-box tests: readers over given tables, the
// live firmware table, and the unsupported-SKU list file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tolvar/sysinfo/smbios_helper.h"

struct SmBiosHelperAccess {
    // A reader over `raw`, decoded as the instance decodes the live table.
    static std::unique_ptr<SmBiosHelper> ForTable(const std::vector<uint8_t>& raw);
};

namespace VxTolvar {
namespace smbios_detail {

// GetSystemFirmwareTable('RSMB', 0): the raw table, or false when there is none (no function,
// a size under 8 bytes, a failed allocation or read).
bool ReadFirmwareTable(std::vector<uint8_t>& raw);

// The entries of the "unsupport" element under the first top-level element of the XML file at
// the ANSI `path`, split at ";"; empty when the file is missing, a folder, not XML, or lacks
// the element.
std::vector<std::string> ReadUnsupportedSkuList(const std::string& path);

}  // namespace smbios_detail
}  // namespace VxTolvar
