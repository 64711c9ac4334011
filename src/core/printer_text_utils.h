// Number conversion used inside the library (not exported).
#pragma once

#include <string>

namespace VxPrinterTextUtils {

// The standard string-to-float conversion of `text`; `defaultValue` (and a log line) when
// no number can be read or the value lies outside the float range.
float StringToFloatDef(const std::string& text, float defaultValue);

}  // namespace VxPrinterTextUtils
