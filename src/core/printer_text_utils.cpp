/*
 * Reads a float from the start of a text with std::stof and turns its exceptions into a fallback;
 * trailing characters are ignored, so "12.5mm" gives 12.5.
 */
#include "core/printer_text_utils.h"

#include <string>

#include "core/log.h"

namespace VxPrinterTextUtils {

float StringToFloatDef(const std::string& text, float defaultValue) {
    float value = defaultValue;
    try {
        value = std::stof(text);
    } catch (...) {  // invalid_argument (no number) or out_of_range
        VxTolvar::LogError("VxPrinterTextUtils::StringToFloatDef", "The retVal is invalid.");
        return defaultValue;
    }
    return value;
}

}  // namespace VxPrinterTextUtils
