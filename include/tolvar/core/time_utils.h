// Time stamps: compact local date-time texts, clock readings since 1970, Unix time to and from
// text in caller-given formats, and GUID strings. Static functions only; nothing here logs or
// throws. Failures give "" or 0 (or -1 where the C run-time's mktime gives it).
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "tolvar/export.h"

namespace VxTolvar {

class TOLVAR_API TimeUtils {
public:
    // Local time as YYYYMMDDhhmmssmmm (17 characters) / YYYYMMDDhhmmss (14 characters).
    static std::string GetCurrentTimeWithMilliseconds();
    static std::string GetCurrentTimeWithSeconds();

    // `end` minus `start`, in seconds.
    static double GetDiffTime(std::int64_t start, std::int64_t end);

    // The system clock since 1970-01-01 00:00 UTC in seconds, milliseconds, microseconds
    // (its 100 ns ticks divided, truncating).
    static std::int64_t now_s();
    static std::int64_t now_ms();
    static std::int64_t now_mms();
    // The C run-time's 64-bit Unix time.
    static std::int64_t now_unix();

    // Local broken-down time of `t` (0 means now); all fields 0 when it cannot be converted.
    static struct tm gettm(std::int64_t t);

    // Caller formats receive six int fields, always in this order: year (four digits), month
    // 1-12, day, hour 0-23, minute, second. A format is used only when its conversions are
    // "%%" and at most six d or i conversions with flags and a width of at most 63 (scanf
    // formats: a width only); any other format gives "" (or 0), since it would make printf or
    // scanf read or write memory that is not there. Texts are at most 63 bytes.

    // `t` (0 = now) in local time printed with `format`; "" on failure.
    static std::string unix2str(std::int64_t t, const char* format);
    // unix2str(now, format).
    static std::string getnow(const char* format);
    // `text` read with `inFormat` and printed again with `outFormat`; fields not read are 0.
    // "" when no field was read or printing fails.
    static std::string convertfmt(const char* text, const char* inFormat, const char* outFormat);
    // `text` read with `format`, taken as local time (daylight saving decided by the date),
    // as Unix time; 0 when no field was read, -1 when the date cannot be represented (before
    // 1970 or after 3000 in the C run-time's reckoning).
    static std::int64_t getunix(const char* text, const char* format);
    // The local date-time as Unix time, daylight saving decided by the date; -1 as above.
    static std::int64_t gettime(int year, int month, int day, int hour, int minute, int second);

    // A new GUID as 32 lower-case hexadecimal digits, no braces or dashes; "" on failure.
    // The calling thread's COM state is left as it was.
    static std::string GenerateGUID();
};

}  // namespace VxTolvar
