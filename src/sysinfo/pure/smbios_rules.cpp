/*
 * Classifies a machine by comparing its device code and enclosure type with fixed values, and
 * looks a SKU up in a list. The code tests overlap, so one code can satisfy several of them.
 */
#include "sysinfo/pure/smbios_rules.h"

#include <algorithm>

namespace VxTolvar {
namespace portable {

bool IsVeltrixCode(uint16_t c) { return c == '1' || c == 0; }
bool IsOrvelCode(uint16_t c) { return c == '2' || c == '3' || c == '4'; }
bool IsPallioCode(uint16_t c) { return c == '5'; }
bool IsFalvinCode(uint16_t c) { return c == '4'; }
bool IsMivraBookCode(uint16_t c, uint8_t t) { return (c == '2' || c == '3') && t == 10; }
bool IsMivraStationCode(uint16_t c, uint8_t t) { return (c == '2' || c == '3') && t == 3; }
bool IsVeltrixStationCode(uint16_t c, uint8_t t) { return c == '1' && t == 3; }

// The code '4' passes both IsOrvelCode and IsFalvinCode but gives 1 here, since Falvin has no
// brand number of its own.
int BrandOfCode(uint16_t c) {
    if (IsVeltrixCode(c)) return 0;
    if (IsOrvelCode(c)) return 1;
    if (IsPallioCode(c)) return 2;
    return 3;
}

bool IsSkuListed(const std::vector<std::string>& list, const std::string& sku) {
    if (sku.empty()) return false;
    return std::find(list.begin(), list.end(), sku) != list.end();
}

}  // namespace portable
}  // namespace VxTolvar
