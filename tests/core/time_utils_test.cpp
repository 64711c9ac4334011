// TimeUtils: clock readings, local texts, caller formats (and the formats refused), local time
// in known zones (a child process with a TZ setting), GUIDs and the caller's COM state.
#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/temp_dir.h"
#include "tolvar/core/time_utils.h"

using VxTolvar::TimeUtils;

namespace {

const char kIso[] = "%04d-%02d-%02d %02d:%02d:%02d";
const char kCompact[] = "%04d%02d%02d%02d%02d%02d";

std::string Stamp(const SYSTEMTIME& t, bool withMilliseconds) {
    char buffer[32];
    if (withMilliseconds) {
        std::snprintf(buffer, sizeof buffer, "%04d%02d%02d%02d%02d%02d%03d", t.wYear, t.wMonth, t.wDay, t.wHour,
                      t.wMinute, t.wSecond, t.wMilliseconds);
    } else {
        std::snprintf(buffer, sizeof buffer, "%04d%02d%02d%02d%02d%02d", t.wYear, t.wMonth, t.wDay, t.wHour,
                      t.wMinute, t.wSecond);
    }
    return buffer;
}

// Days from 1970-01-01 to a civil date (proleptic Gregorian), computed without the run-time,
// so that expected Unix times do not come from the code under test.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

std::int64_t Utc(int y, int mo, int d, int h, int mi, int s) {
    return DaysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 + h * 3600 + mi * 60 + s;
}

TEST(TimeUtilsClock, ReadingsAgreeWithEachOther) {
    EXPECT_EQ(TimeUtils::GetDiffTime(10, 25), 15.0);
    EXPECT_EQ(TimeUtils::GetDiffTime(25, 10), -15.0);
    EXPECT_EQ(TimeUtils::GetDiffTime(INT64_MIN, INT64_MAX), 18446744073709551615.0);

    for (int round = 0; round < 100; ++round) {
        const std::int64_t s1 = TimeUtils::now_s();
        const std::int64_t ms = TimeUtils::now_ms();
        const std::int64_t us = TimeUtils::now_mms();
        const std::int64_t unix = TimeUtils::now_unix();
        const std::int64_t s2 = TimeUtils::now_s();
        ASSERT_LE(s1 * 1000, ms);
        ASSERT_LT(ms, (s2 + 1) * 1000);
        ASSERT_LE(ms * 1000, us);
        ASSERT_LT(us, (s2 + 1) * 1000000);
        ASSERT_LE(s1, unix);
        ASSERT_LE(unix, s2);
    }
    // Sanity of the epoch: after 2020-01-01.
    EXPECT_GT(TimeUtils::now_s(), Utc(2020, 1, 1, 0, 0, 0));
}

TEST(TimeUtilsClock, LocalStampsAndNowAreTheCurrentLocalTime) {
    SYSTEMTIME before, after;
    GetLocalTime(&before);
    const std::string withMs = TimeUtils::GetCurrentTimeWithMilliseconds();
    const std::string withS = TimeUtils::GetCurrentTimeWithSeconds();
    GetLocalTime(&after);
    ASSERT_EQ(withMs.size(), 17u) << withMs;
    ASSERT_EQ(withS.size(), 14u) << withS;
    EXPECT_EQ(withMs.find_first_not_of("0123456789"), std::string::npos);
    EXPECT_LE(Stamp(before, true), withMs);
    EXPECT_LE(withMs, Stamp(after, true));
    EXPECT_LE(Stamp(before, false), withS);
    EXPECT_LE(withS, Stamp(after, false));

    // 0 means now, for gettm, unix2str and getnow alike.
    const std::int64_t t1 = TimeUtils::now_unix();
    const std::string text = TimeUtils::unix2str(0, kCompact);
    const std::string nowText = TimeUtils::getnow(kCompact);
    struct tm broken = TimeUtils::gettm(0);
    const std::int64_t t2 = TimeUtils::now_unix();
    EXPECT_LE(TimeUtils::unix2str(t1, kCompact), text);
    EXPECT_LE(text, TimeUtils::unix2str(t2, kCompact));
    EXPECT_LE(TimeUtils::unix2str(t1, kCompact), nowText);
    EXPECT_LE(nowText, TimeUtils::unix2str(t2, kCompact));
    const std::int64_t back = TimeUtils::gettime(broken.tm_year + 1900, broken.tm_mon + 1, broken.tm_mday,
                                                 broken.tm_hour, broken.tm_min, broken.tm_sec);
    EXPECT_LE(t1, back);
    EXPECT_LE(back, t2);
}

TEST(TimeUtilsFormats, ReadAndPrintWithCallerFormats) {
    EXPECT_EQ(TimeUtils::getunix("2022-04-25 15:35:22", "%d-%d-%d %d:%d:%d"),
              TimeUtils::gettime(2022, 4, 25, 15, 35, 22));
    EXPECT_EQ(TimeUtils::getunix("", "%d"), 0);
    EXPECT_EQ(TimeUtils::getunix("abc", "%d"), 0);
    EXPECT_EQ(TimeUtils::convertfmt("abc", "%d", "%d"), "");
    EXPECT_EQ(TimeUtils::convertfmt("20220425", "%4d%2d%2d", "%d/%02d/%02d"), "2022/04/25");
    // Fields the input format did not fill are 0.
    EXPECT_EQ(TimeUtils::convertfmt("2022-7", "%d-%d-%d", "%d|%d|%d|%d|%d|%d"), "2022|7|0|0|0|0");
    EXPECT_EQ(TimeUtils::convertfmt("2022 04 25 15 35 22", "%d %d %d %d %d %d", kIso), "2022-04-25 15:35:22");
    EXPECT_EQ(TimeUtils::convertfmt("7", "%d", "100%% of %d"), "100% of 7");
    // A text of exactly 63 bytes fits the 64-byte buffer; 64 do not.
    EXPECT_EQ(TimeUtils::convertfmt("7", "%d", "%63d").size(), 63u);
    EXPECT_EQ(TimeUtils::convertfmt("7", "%d", "%63d%d"), "");
    EXPECT_EQ(TimeUtils::unix2str(1, "%63d").size(), 63u);
    EXPECT_EQ(TimeUtils::unix2str(1, "%60d%10d"), "");
    // A round trip through text keeps the time.
    const std::int64_t t = TimeUtils::gettime(2024, 2, 29, 23, 59, 58);
    EXPECT_EQ(TimeUtils::getunix(TimeUtils::unix2str(t, kIso).c_str(), "%d-%d-%d %d:%d:%d"), t);
}

// Any integer conversion of the six int fields is the caller's to choose, as printf and scanf
// read it.
TEST(TimeUtilsFormats, OtherIntegerConversionsWorkAsPrintfAndScanfReadThem) {
    const std::int64_t t = TimeUtils::gettime(2022, 4, 25, 15, 35, 22);
    EXPECT_EQ(TimeUtils::unix2str(t, "%x-%X-%o %u:%ld:%hd"), "7e6-4-31 15:35:22");
    EXPECT_EQ(TimeUtils::unix2str(t, "%#06x %.3d %c"), "0x07e6 004 \x19");
    EXPECT_EQ(TimeUtils::convertfmt("2022-04-25", "%x-%lu-%hd", "%d/%d/%d"), "8226/4/25");
    // A scanned field may be dropped: the next one takes its place.
    EXPECT_EQ(TimeUtils::convertfmt("skip 2022 4", "%*s", "%d"), "");
    EXPECT_EQ(TimeUtils::convertfmt("99 2022 4", "%*d %d %d", "%d-%d"), "2022-4");
    EXPECT_EQ(TimeUtils::getunix("x 2022-04-25 15:35:22", "x %d-%d-%d %d:%d:%d"), t);
}

// Formats that would make printf or scanf read or write beyond the six int fields are never
// handed to them.
TEST(TimeUtilsFormats, UnsafeFormatsGiveEmptyResults) {
    const char* const unsafe[] = {
        "%s", "%n", "%d%n", "%p", "%S", "%ls", "%lld", "%f", "%[0-9]", "%1$d", "%I64d", "%#d",
        "%d%d%d%d%d%d%d",  // seven fields
        "%100d",           // wider than the buffer
        "%2147483648d",    // a width that overflows an int
        "%",               // a lone percent sign
    };
    for (const char* format : unsafe) {
        SCOPED_TRACE(format);
        EXPECT_EQ(TimeUtils::unix2str(1656676800, format), "");
        EXPECT_EQ(TimeUtils::getnow(format), "");
        EXPECT_EQ(TimeUtils::convertfmt("1 2 3 4 5 6 7", format, kIso), "");
        EXPECT_EQ(TimeUtils::convertfmt("2022 04 25", "%d %d %d", format), "");
        EXPECT_EQ(TimeUtils::getunix("1 2 3 4 5 6 7", format), 0);
    }
    EXPECT_EQ(TimeUtils::unix2str(1, nullptr), "");
    EXPECT_EQ(TimeUtils::convertfmt(nullptr, "%d", "%d"), "");
    EXPECT_EQ(TimeUtils::convertfmt("1", nullptr, "%d"), "");
    EXPECT_EQ(TimeUtils::convertfmt("1", "%d", nullptr), "");
    EXPECT_EQ(TimeUtils::getunix(nullptr, "%d"), 0);
    EXPECT_EQ(TimeUtils::getunix("1", nullptr), 0);
}

TEST(TimeUtilsFormats, DatesTheRunTimeCannotRepresent) {
    EXPECT_EQ(TimeUtils::gettime(1969, 6, 1, 0, 0, 0), -1);
    EXPECT_EQ(TimeUtils::gettime(3001, 6, 1, 0, 0, 0), -1);
    // Offsets that do not fit an int, and values mktime must normalise.
    EXPECT_EQ(TimeUtils::gettime(INT_MIN, 1, 1, 0, 0, 0), -1);
    EXPECT_EQ(TimeUtils::gettime(INT_MAX, 1, 1, 0, 0, 0), -1);
    EXPECT_EQ(TimeUtils::gettime(2022, INT_MIN, 1, 0, 0, 0), -1);
    EXPECT_EQ(TimeUtils::getunix("-2147483648-1-1", "%d-%d-%d"), -1);
    EXPECT_EQ(TimeUtils::gettime(2022, 13, 1, 12, 0, 0), TimeUtils::gettime(2023, 1, 1, 12, 0, 0));
    // Before 1970 the local conversion fails: an empty text and a zero broken-down time.
    EXPECT_EQ(TimeUtils::unix2str(-1, kIso), "");
    struct tm zero = TimeUtils::gettm(-1);
    EXPECT_EQ(zero.tm_year, 0);
    EXPECT_EQ(zero.tm_mday, 0);
}

// ---- known time zones, in a child process ----------------------------------------------------

class ScopedTz {
public:
    explicit ScopedTz(const wchar_t* value) {
        wchar_t old[256];
        DWORD n = GetEnvironmentVariableW(L"TZ", old, 256);
        had_ = n > 0 && n < 256;
        if (had_) old_ = old;
        SetEnvironmentVariableW(L"TZ", value);
    }
    ~ScopedTz() { SetEnvironmentVariableW(L"TZ", had_ ? old_.c_str() : nullptr); }

private:
    bool had_ = false;
    std::wstring old_;
};

std::vector<nlohmann::json> RunProbe(const wchar_t* tz, const std::wstring& arguments) {
    tolvar_test::ChildResult child;
    {
        ScopedTz zone(tz);
        child = tolvar_test::RunChild(tolvar_test::ExeDir() + L"\\time_probe.exe", arguments);
    }
    std::vector<nlohmann::json> results;
    EXPECT_TRUE(child.started && !child.timedOut);
    EXPECT_EQ(child.exitCode, 0u) << child.output;
    size_t start = 0;
    while (start < child.output.size()) {
        size_t end = child.output.find('\n', start);
        if (end == std::string::npos) end = child.output.size();
        nlohmann::json line = nlohmann::json::parse(child.output.substr(start, end - start), nullptr, false);
        if (line.is_object() && line.contains("result")) results.push_back(line["result"]);
        start = end + 1;
    }
    return results;
}

// UTC as a POSIX zone: 1970, the 32-bit limit and beyond it, the run-time's last year.
TEST(TimeUtilsZones, UtcAroundTheLimits) {
    const std::vector<nlohmann::json> r = RunProbe(
        L"UTC0", L"gettime 1970 1 1 0 0 0 gettime 2038 1 19 3 14 7 gettime 2038 1 19 3 14 8 gettime 2106 2 7 6 28 16 "
                 L"gettime 3000 12 31 23 59 59 gettime 3001 1 1 0 0 0 gettime 1969 12 31 23 59 59 "
                 L"unix2str 2147483648 \"%04d-%02d-%02d %02d:%02d:%02d\" gettm 4294967296 "
                 L"getunix \"2038-01-19 03:14:08\" \"%d-%d-%d %d:%d:%d\"");
    ASSERT_EQ(r.size(), 10u);
    EXPECT_EQ(r[0], 0);
    EXPECT_EQ(r[1], 2147483647);
    EXPECT_EQ(r[2], 2147483648LL);
    EXPECT_EQ(r[3], Utc(2106, 2, 7, 6, 28, 16));
    EXPECT_EQ(r[4], Utc(3000, 12, 31, 23, 59, 59));
    EXPECT_EQ(r[5], -1);
    EXPECT_EQ(r[6], -1);
    EXPECT_EQ(r[7], "2038-01-19 03:14:08");
    EXPECT_EQ(r[8], nlohmann::json({2106, 2, 7, 6, 28, 16, 0}));
    EXPECT_EQ(r[9], 2147483648LL);
}

// Central European time with summer time: a summer and a winter date, read and printed. With
// the daylight flag forced to 0 the summer results would be one hour off. (The C run-time
// takes the zone's offset and names from TZ but applies the US change dates whatever the text
// says, so these dates lie far from any change.)
TEST(TimeUtilsZones, SummerAndWinterInAZoneWithDaylightSaving) {
    const std::vector<nlohmann::json> r = RunProbe(
        L"CET-1CEST,M3.5.0,M10.5.0/3",
        L"gettime 2022 7 1 14 0 0 gettime 2022 1 1 13 0 0 "
        L"getunix \"2022-07-01 14:00:00\" \"%d-%d-%d %d:%d:%d\" getunix \"2022-01-01 13:00:00\" \"%d-%d-%d %d:%d:%d\" "
        L"unix2str 1656676800 \"%04d-%02d-%02d %02d:%02d:%02d\" unix2str 1641038400 \"%04d-%02d-%02d %02d:%02d:%02d\" "
        L"gettm 1656676800 gettm 1641038400 gettime 1970 1 1 0 0 0 gettime 1970 1 1 1 0 0 "
        L"unix2str 2147483648 \"%04d-%02d-%02d %02d:%02d:%02d\"");
    ASSERT_EQ(r.size(), 11u);
    const std::int64_t summer = Utc(2022, 7, 1, 12, 0, 0);  // 14:00 CEST
    const std::int64_t winter = Utc(2022, 1, 1, 12, 0, 0);  // 13:00 CET
    EXPECT_EQ(r[0], summer);
    EXPECT_EQ(r[1], winter);
    EXPECT_EQ(r[2], summer);
    EXPECT_EQ(r[3], winter);
    EXPECT_EQ(r[4], "2022-07-01 14:00:00");
    EXPECT_EQ(r[5], "2022-01-01 13:00:00");
    EXPECT_EQ(r[6], nlohmann::json({2022, 7, 1, 14, 0, 0, 1}));
    EXPECT_EQ(r[7], nlohmann::json({2022, 1, 1, 13, 0, 0, 0}));
    EXPECT_EQ(r[8], -1);  // 1969-12-31 23:00 UTC
    EXPECT_EQ(r[9], 0);
    EXPECT_EQ(r[10], "2038-01-19 04:14:08");
}

// US Eastern time, where the run-time's change dates are the zone's own: the spring change
// from 01:59:59 EST to 03:00:00 EDT is one second, in both directions of the conversion.
TEST(TimeUtilsZones, AcrossTheSpringChange) {
    const std::vector<nlohmann::json> r = RunProbe(
        L"EST5EDT,M3.2.0,M11.1.0",
        L"gettime 2022 3 13 1 59 59 gettime 2022 3 13 3 0 0 gettm 1647154799 gettm 1647154800 "
        L"getunix \"2022-03-13 03:00:00\" \"%d-%d-%d %d:%d:%d\" gettime 2022 11 5 12 0 0 gettime 2022 11 6 3 0 0 "
        L"unix2str 1647154800 \"%04d-%02d-%02d %02d:%02d:%02d\"");
    ASSERT_EQ(r.size(), 8u);
    EXPECT_EQ(r[0], Utc(2022, 3, 13, 6, 59, 59));
    EXPECT_EQ(r[1], Utc(2022, 3, 13, 7, 0, 0));
    EXPECT_EQ(r[2], nlohmann::json({2022, 3, 13, 1, 59, 59, 0}));
    EXPECT_EQ(r[3], nlohmann::json({2022, 3, 13, 3, 0, 0, 1}));
    EXPECT_EQ(r[4], Utc(2022, 3, 13, 7, 0, 0));
    EXPECT_EQ(r[5], Utc(2022, 11, 5, 16, 0, 0));  // EDT
    EXPECT_EQ(r[6], Utc(2022, 11, 6, 8, 0, 0));   // EST again
    EXPECT_EQ(r[7], "2022-03-13 03:00:00");
}

// ---- GUIDs ------------------------------------------------------------------------------------

bool IsGuidText(const std::string& text) {
    return text.size() == 32 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST(TimeUtilsGuid, NewLowerCaseHexEachTime) {
    const std::string a = TimeUtils::GenerateGUID();
    const std::string b = TimeUtils::GenerateGUID();
    EXPECT_TRUE(IsGuidText(a)) << a;
    EXPECT_TRUE(IsGuidText(b)) << b;
    EXPECT_NE(a, b);
    // Version 4 (random) GUIDs: the version digit sits at the start of Data3.
    EXPECT_EQ(a[12], '4') << a;
}

// What CoInitializeEx answers on this thread for `apartment` (undone again when it succeeded).
HRESULT ProbeApartment(DWORD apartment) {
    HRESULT hr = CoInitializeEx(nullptr, apartment);
    if (SUCCEEDED(hr)) CoUninitialize();
    return hr;
}

// The caller's own COM initialisation stays exactly as it was: still in its apartment after
// the call, and gone after the caller's own single CoUninitialize.
TEST(TimeUtilsGuid, LeavesTheCallersComStateAsItWas) {
    struct Case {
        const char* label;
        bool initialise;
        DWORD apartment;
        DWORD other;
    };
    const Case cases[] = {
        {"single-threaded apartment", true, COINIT_APARTMENTTHREADED, COINIT_MULTITHREADED},
        {"multithreaded apartment", true, COINIT_MULTITHREADED, COINIT_APARTMENTTHREADED},
        {"no COM", false, 0, COINIT_MULTITHREADED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::thread worker([&] {
            if (c.initialise) {
                ASSERT_EQ(CoInitializeEx(nullptr, c.apartment), S_OK);
            }
            EXPECT_TRUE(IsGuidText(TimeUtils::GenerateGUID()));
            EXPECT_TRUE(IsGuidText(TimeUtils::GenerateGUID()));
            if (c.initialise) {
                EXPECT_EQ(ProbeApartment(c.other), RPC_E_CHANGED_MODE);  // still in its apartment
                EXPECT_EQ(ProbeApartment(c.apartment), S_FALSE);
                CoUninitialize();
            }
            // Nothing left initialised on the thread: either apartment can be entered afresh.
            EXPECT_EQ(ProbeApartment(c.other), S_OK);
        });
        worker.join();
    }
}

}  // namespace
