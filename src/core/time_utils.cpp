#include "tolvar/core/time_utils.h"

#include <windows.h>
#include <objbase.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "core/pure/time_format.h"
#include "core/win_handles.h"

namespace VxTolvar {

namespace {

using portable::IsSafeTimeFormat;
using portable::TimeFormatUse;

constexpr size_t kStampBuffer = 32;   // the local time stamps
constexpr size_t kFormatBuffer = 64;  // texts printed with caller formats
constexpr size_t kGuidBuffer = 36;

// 100 ns ticks between 1601-01-01 (FILETIME) and 1970-01-01.
constexpr std::int64_t kEpochTicks = 116444736000000000LL;

// None of these functions logs, so the exception boundary is a plain one: a failed
// allocation of a result gives the failure value.
template <typename Result, typename Body>
Result Quietly(Result failure, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return failure;
    }
}

std::int64_t ClockTicksSince1970() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER ticks;
    ticks.LowPart = now.dwLowDateTime;
    ticks.HighPart = now.dwHighDateTime;
    return static_cast<std::int64_t>(ticks.QuadPart) - kEpochTicks;
}

// snprintf into a fixed buffer: "" when it fails or the text does not fit.
template <typename... Args>
std::string Printed(size_t capacity, const char* format, Args... args) {
    char buffer[kFormatBuffer] = {};
    if (capacity > sizeof buffer) capacity = sizeof buffer;
    // `format` has passed IsSafeTimeFormat (or is one of ours): only int fields are read.
    int length = std::snprintf(buffer, capacity, format, args...);
    if (length < 0 || static_cast<size_t>(length) >= capacity) return std::string();
    return std::string(buffer, static_cast<size_t>(length));
}

struct Fields {
    int value[portable::kTimeFieldCount] = {};  // year, month, day, hour, minute, second
};

std::string PrintFields(const char* format, const Fields& f) {
    if (!IsSafeTimeFormat(format, TimeFormatUse::Print)) return std::string();
    return Printed(kFormatBuffer, format, f.value[0], f.value[1], f.value[2], f.value[3], f.value[4], f.value[5]);
}

// The number of fields read (0 when none, or when the text or format cannot be used).
int ScanFields(const char* text, const char* format, Fields& f) {
    if (text == nullptr || !IsSafeTimeFormat(format, TimeFormatUse::Scan)) return 0;
    int read = std::sscanf(text, format, &f.value[0], &f.value[1], &f.value[2], &f.value[3], &f.value[4],
                           &f.value[5]);
    return read > 0 ? read : 0;
}

bool LocalTime(std::int64_t t, struct tm& out) {
    __time64_t value = t == 0 ? _time64(nullptr) : static_cast<__time64_t>(t);
    std::memset(&out, 0, sizeof out);
    if (_localtime64_s(&out, &value) != 0) {
        std::memset(&out, 0, sizeof out);
        return false;
    }
    return true;
}

// Local date-time to Unix time. The daylight flag is -1 so the run-time decides it from the
// date: with 0 a summer time would come out one hour off. Fields whose offsets do not fit an
// int give -1 like any other date mktime cannot represent.
std::int64_t MakeTime(const Fields& f) {
    const long long year = static_cast<long long>(f.value[0]) - 1900;
    const long long month = static_cast<long long>(f.value[1]) - 1;
    if (year < INT_MIN || year > INT_MAX || month < INT_MIN) return -1;
    struct tm local;
    std::memset(&local, 0, sizeof local);
    local.tm_year = static_cast<int>(year);
    local.tm_mon = static_cast<int>(month);
    local.tm_mday = f.value[2];
    local.tm_hour = f.value[3];
    local.tm_min = f.value[4];
    local.tm_sec = f.value[5];
    local.tm_wday = 0;
    local.tm_yday = 0;
    local.tm_isdst = -1;
    return static_cast<std::int64_t>(_mktime64(&local));
}

std::string LocalStamp(bool withMilliseconds) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    if (withMilliseconds) {
        return Printed(kStampBuffer, "%4d%02d%02d%02d%02d%02d%03d", now.wYear, now.wMonth, now.wDay, now.wHour,
                       now.wMinute, now.wSecond, now.wMilliseconds);
    }
    return Printed(kStampBuffer, "%4d%02d%02d%02d%02d%02d", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
                   now.wSecond);
}

}  // namespace

std::string TimeUtils::GetCurrentTimeWithMilliseconds() {
    return Quietly(std::string(), [] { return LocalStamp(true); });
}

std::string TimeUtils::GetCurrentTimeWithSeconds() {
    return Quietly(std::string(), [] { return LocalStamp(false); });
}

double TimeUtils::GetDiffTime(std::int64_t start, std::int64_t end) {
    // In double, so that the difference of two extreme values cannot overflow.
    return static_cast<double>(end) - static_cast<double>(start);
}

std::int64_t TimeUtils::now_s() { return ClockTicksSince1970() / 10000000; }
std::int64_t TimeUtils::now_ms() { return ClockTicksSince1970() / 10000; }
std::int64_t TimeUtils::now_mms() { return ClockTicksSince1970() / 10; }
std::int64_t TimeUtils::now_unix() { return static_cast<std::int64_t>(_time64(nullptr)); }

struct tm TimeUtils::gettm(std::int64_t t) {
    struct tm local;
    LocalTime(t, local);
    return local;
}

std::string TimeUtils::unix2str(std::int64_t t, const char* format) {
    return Quietly(std::string(), [&] {
        if (!IsSafeTimeFormat(format, TimeFormatUse::Print)) return std::string();
        struct tm local;
        if (!LocalTime(t, local)) return std::string();
        Fields f;
        f.value[0] = local.tm_year + 1900;
        f.value[1] = local.tm_mon + 1;
        f.value[2] = local.tm_mday;
        f.value[3] = local.tm_hour;
        f.value[4] = local.tm_min;
        f.value[5] = local.tm_sec;
        return PrintFields(format, f);
    });
}

std::string TimeUtils::getnow(const char* format) { return unix2str(0, format); }

std::string TimeUtils::convertfmt(const char* text, const char* inFormat, const char* outFormat) {
    return Quietly(std::string(), [&] {
        if (!IsSafeTimeFormat(outFormat, TimeFormatUse::Print)) return std::string();
        Fields f;
        if (ScanFields(text, inFormat, f) == 0) return std::string();
        return PrintFields(outFormat, f);
    });
}

std::int64_t TimeUtils::getunix(const char* text, const char* format) {
    Fields f;
    if (ScanFields(text, format, f) == 0) return 0;
    return MakeTime(f);
}

std::int64_t TimeUtils::gettime(int year, int month, int day, int hour, int minute, int second) {
    Fields f;
    f.value[0] = year;
    f.value[1] = month;
    f.value[2] = day;
    f.value[3] = hour;
    f.value[4] = minute;
    f.value[5] = second;
    return MakeTime(f);
}

std::string TimeUtils::GenerateGUID() {
    return Quietly(std::string(), [] {
        // CoCreateGuid itself needs no apartment, but the initialisation is kept as the
        // library always did it; ComInit undoes only its own successful call, so a caller's
        // STA or MTA stays exactly as it was.
        win::ComInit com(COINIT_APARTMENTTHREADED);
        GUID guid;
        if (FAILED(CoCreateGuid(&guid))) return std::string();
        return Printed(kGuidBuffer, "%08lx%04x%04x%02x%02x%02x%02x%02x%02x%02x%02x",
                       static_cast<unsigned long>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1],
                       guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    });
}

}  // namespace VxTolvar
