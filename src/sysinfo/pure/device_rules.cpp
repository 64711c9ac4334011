/*
 * Turns 100-nanosecond ticks into milliseconds, 10000 to one, dropping any remainder.
 */
#include "sysinfo/pure/device_rules.h"

namespace VxTolvar {
namespace portable {

uint64_t FileTimeToUnixMilliseconds(uint64_t fileTime) {
    if (fileTime < kFileTimeOf1970) return 0;
    return (fileTime - kFileTimeOf1970) / 10000;
}

}  // namespace portable
}  // namespace VxTolvar
