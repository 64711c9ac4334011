#include "core/pure/time_format.h"

namespace VxTolvar {
namespace portable {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsPrintFlag(char c) { return c == '-' || c == '+' || c == ' ' || c == '0' || c == '#'; }

bool IsIntConversion(char c) {
    return c == 'd' || c == 'i' || c == 'u' || c == 'o' || c == 'x' || c == 'X';
}

// Reads a number of at most kMaxTimeFieldWidth at `p`; false when it is larger.
bool ReadBoundedNumber(const char*& p, int& value) {
    value = 0;
    while (IsDigit(*p)) {
        value = value * 10 + (*p - '0');
        if (value > kMaxTimeFieldWidth) return false;
        ++p;
    }
    return true;
}

}  // namespace

bool IsSafeTimeFormat(const char* format, TimeFormatUse use) {
    if (format == nullptr) return false;
    const bool print = use == TimeFormatUse::Print;
    int fields = 0;
    for (const char* p = format; *p != '\0'; ++p) {
        if (*p != '%') continue;
        ++p;
        if (*p == '%') continue;
        bool alternate = false;
        bool assigned = true;
        if (print) {
            for (; IsPrintFlag(*p); ++p) alternate = alternate || *p == '#';
        } else if (*p == '*') {
            assigned = false;  // read and dropped: no field behind it
            ++p;
        }
        if (IsDigit(*p)) {
            int width = 0;
            if (!ReadBoundedNumber(p, width)) return false;
            if (width == 0) return false;  // "%0d" in scanf: a width that reads nothing
        }
        bool precision = false;
        if (print && *p == '.') {
            ++p;
            int digits = 0;
            if (!ReadBoundedNumber(p, digits)) return false;
            precision = true;
        }
        // "h" and "l" keep the field 32 bits or less here ("l" is 32-bit on Windows); wider
        // lengths would read or write 8 bytes of a 4-byte field.
        bool length = false;
        if (*p == 'h' || *p == 'l') {
            length = true;
            ++p;
            if (*p == 'h' || *p == 'l') return false;
        }
        if (IsIntConversion(*p)) {
            // "#" is defined for the octal and hexadecimal forms only.
            if (alternate && *p != 'o' && *p != 'x' && *p != 'X') return false;
        } else if (print && *p == 'c' && !length && !precision && !alternate) {
            // the int's low byte as a character
        } else {
            return false;  // also the NUL of a lone '%' at the end
        }
        if (assigned && ++fields > kTimeFieldCount) return false;
    }
    return true;
}

}  // namespace portable
}  // namespace VxTolvar
