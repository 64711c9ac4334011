// The version-text rules, on any texts. The input is split at "|" into up to three version
// texts. Properties:
// - CompareVersions is a total order: 1, 0 or -1; reflexive; antisymmetric; transitive on
//   the three texts; and equal to comparing the components one by one, read as atoi reads
//   them (saturating), missing ones as 0;
// - VersionNumber follows its weights (the sum of value * 10^(3-k), truncated, the last
//   component plain, wrapping to 32 bits), and orders texts as CompareVersions does where
//   the header says it can: four single-digit components.
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "files/pure/version_rules.h"
#include "fuzz_target.h"

using namespace VxTolvar::portable;

namespace {

std::vector<std::string> Split(const std::string& text, char at) {
    std::vector<std::string> parts;
    size_t begin = 0;
    for (;;) {
        size_t end = text.find(at, begin);
        parts.push_back(text.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
        if (end == std::string::npos) return parts;
        begin = end + 1;
    }
}

// atoi's reading, saturated to the int range.
long long Atoi(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\v' || s[i] == '\f' || s[i] == '\r')) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    long long value = 0;
    bool big = false;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        if (!big) value = value * 10 + (s[i] - '0');
        if (value > 1LL << 40) big = true;
    }
    if (negative) return big || -value < INT_MIN ? INT_MIN : -value;
    return big || value > INT_MAX ? INT_MAX : value;
}

int ReferenceCompare(const std::string& a, const std::string& b) {
    const std::vector<std::string> x = Split(a, '.'), y = Split(b, '.');
    for (size_t i = 0; i < x.size() || i < y.size(); ++i) {
        const long long p = i < x.size() ? Atoi(x[i]) : 0;
        const long long q = i < y.size() ? Atoi(y[i]) : 0;
        if (p != q) return p > q ? 1 : -1;
    }
    return 0;
}

std::int32_t ReferenceNumber(const std::string& text) {
    const std::vector<std::string> parts = Split(text, '.');
    std::uint32_t sum = 0;
    for (size_t k = 0; k < parts.size(); ++k) {
        const long long value = Atoi(parts[k]);
        long long term = value;
        if (k + 1 < parts.size()) {
            if (k <= 3) {
                for (size_t e = k; e < 3; ++e) term *= 10;
            } else {
                // 10^-(k-3): a divisor past the int range leaves nothing of any int value.
                long long divisor = 1;
                for (size_t e = 3; e < k && divisor <= INT_MAX; ++e) divisor *= 10;
                term = value / divisor;
            }
        }
        sum += static_cast<std::uint32_t>(term);
    }
    return static_cast<std::int32_t>(sum);
}

// Four components, each one digit: where the number orders like the comparison.
bool FourSingleDigits(const std::string& text) {
    if (text.size() != 7) return false;
    for (size_t i = 0; i < 7; ++i) {
        if (i % 2 ? text[i] != '.' : (text[i] < '0' || text[i] > '9')) return false;
    }
    return true;
}

int Sign(long long v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

}  // namespace

void WriteSeeds(tolvar_fuzz::Seeds& seeds) {
    for (const char* text :
         {"1.2.3.4|1.2.3.5|1.2.3.4", "1.10.0.0|2.0.0.0|1.9", "1.0.0.9|1.0.1.0|1.0.0.10", "1.2|1.2.0.0|1.2.0.0.0",
          "1.2.3.4.5|1.2.3|", "|.|..", "a.b|0.0|-0", " 1. +2.-3|1.2.-3|1.2.-2", "2147483647|2147483648|99999999999999",
          "-2147483648|-2147483649|-99999999999999", "1.2.3.4.5.6.7.8.9.10.11.12|1.2.3.4.5.6.7.8.9.10.11.13|1",
          "9.9.9.9|0.0.0.0|5.5.5.5", "4294967295.4294967295|1.1|0x10", "\t\n7|7|07", "1..2|1.0.2|1.0.2.0",
          "10.0.19041.1|10.0.22621.2|6.3.9600.0"}) {
        seeds.Add(std::string(text));
    }
    std::string dots(200, '.');
    seeds.Add(dots + "|" + dots + "1");
}

void FuzzOne(const uint8_t* data, size_t size) {
    if (size > 512) return;  // version texts are short; longer ones only slow the run
    std::vector<std::string> v = Split(std::string(reinterpret_cast<const char*>(data), size), '|');
    v.resize(3);

    int c[3][3];
    for (size_t i = 0; i < 3; ++i) {
        const std::string& a = v[i];
        FUZZ_CHECK(CompareVersions(a, a) == 0);
        FUZZ_CHECK(CompareVersions(a, a + ".0") == 0);  // a missing component counts as 0
        FUZZ_CHECK(VersionNumber(a) == ReferenceNumber(a));
        for (size_t j = 0; j < 3; ++j) {
            const std::string& b = v[j];
            c[i][j] = CompareVersions(a, b);
            FUZZ_CHECK(c[i][j] == 1 || c[i][j] == 0 || c[i][j] == -1);
            FUZZ_CHECK(c[i][j] == ReferenceCompare(a, b));
            if (FourSingleDigits(a) && FourSingleDigits(b)) {
                FUZZ_CHECK(Sign(static_cast<long long>(VersionNumber(a)) - VersionNumber(b)) == c[i][j]);
            }
        }
    }
    for (size_t i = 0; i < 3; ++i) {
        for (size_t j = 0; j < 3; ++j) {
            FUZZ_CHECK(c[i][j] == -c[j][i]);
            for (size_t k = 0; k < 3; ++k) {
                if (c[i][j] >= 0 && c[j][k] >= 0) FUZZ_CHECK(c[i][k] >= 0);
                if (c[i][j] > 0 && c[j][k] >= 0) FUZZ_CHECK(c[i][k] > 0);
                if (c[i][j] == 0 && c[j][k] == 0) FUZZ_CHECK(c[i][k] == 0);
            }
        }
    }
}
