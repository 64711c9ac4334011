#include "core/pure/time_format.h"

namespace VxTolvar {
namespace portable {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsPrintFlag(char c) { return c == '-' || c == '+' || c == ' ' || c == '0'; }

}  // namespace

bool IsSafeTimeFormat(const char* format, TimeFormatUse use) {
    if (format == nullptr) return false;
    int fields = 0;
    for (const char* p = format; *p != '\0'; ++p) {
        if (*p != '%') continue;
        ++p;
        if (*p == '%') continue;
        if (use == TimeFormatUse::Print) {
            while (IsPrintFlag(*p)) ++p;
        }
        if (IsDigit(*p)) {
            int width = 0;
            while (IsDigit(*p)) {
                width = width * 10 + (*p - '0');
                if (width > kMaxTimeFieldWidth) return false;
                ++p;
            }
            if (width == 0) return false;  // "%0d" in scanf: a width that reads nothing
        }
        if (*p != 'd' && *p != 'i') return false;  // also the NUL of a lone '%' at the end
        if (++fields > kTimeFieldCount) return false;
    }
    return true;
}

}  // namespace portable
}  // namespace VxTolvar
