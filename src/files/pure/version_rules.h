// Version texts such as "1.2.3.4": the stored number of the older comparison and the
// component-wise comparison. Portable: no Windows header.
#pragma once

#include <cstdint>
#include <string>

namespace VxTolvar {
namespace portable {

// One number for a dotted text, as callers have stored it: component k from the left (of n)
// adds value * 10^(3-k), truncated, and the last component adds its plain value; each value is
// read as atoi reads it (leading white space, a sign, digits; anything else 0). The sum wraps
// to 32 bits. 1.2.3.4 gives 1234, 1.2 gives 1002, and 1.10.0.0 gives 2000 like 2.0.0.0: only
// single-digit components order correctly.
std::int32_t VersionNumber(const std::string& version);

// 1, 0 or -1 as `first` is newer than, equal to or older than `second`, comparing component
// by component from the left as numbers (so 1.10 is newer than 1.9); missing components count
// as 0 (1.2 equals 1.2.0.0). A component's value is read as atoi reads it, saturating.
int CompareVersions(const std::string& first, const std::string& second);

}  // namespace portable
}  // namespace VxTolvar
