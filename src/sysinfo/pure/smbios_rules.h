// The brand, model-line and consumer rules over the device code of OEM string 1 and the
// enclosure type, and the unsupported Wi-Fi/Bluetooth SKU list. Portable: no Windows header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace VxTolvar {
namespace portable {

// The device code: the tenth character (index 9) of OEM string 1, 0 when it is shorter.
template <typename String>
uint16_t DeviceCodeOf(const String& oemString1) {
    return oemString1.size() >= 10 ? static_cast<uint16_t>(oemString1[9]) : 0;
}

// With c the device code and t the enclosure type byte (compared whole, so the chassis-lock
// bit 0x80 matches neither 3 nor 10).
bool IsVeltrixCode(uint16_t c);                     // "1", or no code (0)
bool IsOrvelCode(uint16_t c);                       // "2", "3", "4"
bool IsPallioCode(uint16_t c);                      // "5"
bool IsFalvinCode(uint16_t c);                      // "4"
bool IsMivraBookCode(uint16_t c, uint8_t t);        // "2" or "3", notebook (10)
bool IsMivraStationCode(uint16_t c, uint8_t t);     // "2" or "3", desktop (3)
bool IsVeltrixStationCode(uint16_t c, uint8_t t);   // "1", desktop (3)
// 0 Veltrix, 1 Orvel, 2 Pallio, 3 other.
int BrandOfCode(uint16_t c);

// The consumer type from OEM string 1: false when it has fewer than 11 characters (type 0);
// else true with type 1 or 2 for an eleventh character (index 10) "1" or "2", 0 otherwise.
template <typename String>
bool ConsumerTypeOf(const String& oemString1, int& type) {
    type = 0;
    if (oemString1.size() < 11) return false;
    if (oemString1[10] == '1') type = 1;
    if (oemString1[10] == '2') type = 2;
    return true;
}

// True when `sku` (UTF-8) equals an entry of `list` byte for byte. An empty SKU is never
// listed: a machine without an enclosure SKU is not one of the listed models, even when the
// list holds an empty entry (a trailing ";").
bool IsSkuListed(const std::vector<std::string>& list, const std::string& sku);

}  // namespace portable
}  // namespace VxTolvar
