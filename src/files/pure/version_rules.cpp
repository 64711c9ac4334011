/*
 * Reads dotted version texts in two ways that share the same splitting and number reading.
 * Components cuts the text at the dots and AtoiValue turns each piece into a bounded number.
 * VersionNumber then folds the pieces into one weighted sum, while CompareVersions stops at the
 * first pair that differs.
 */
#include "files/pure/version_rules.h"

#include <climits>
#include <vector>

namespace VxTolvar {
namespace portable {

namespace {

// atoi without its undefined overflow: saturates at the int range.
long long AtoiValue(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Clamping after each digit keeps a long run of digits from overflowing. The limit is one
        // above INT_MAX so that a negative text can still reach INT_MIN.
        if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) return -value;
    return value > INT_MAX ? INT_MAX : value;
}

std::vector<std::string> Components(const std::string& version) {
    std::vector<std::string> parts;
    size_t begin = 0;
    for (;;) {
        size_t dot = version.find('.', begin);
        // Empty pieces are kept and read as 0: "1..2" gives three parts, and "" gives one, so the
        // list is never empty.
        parts.push_back(version.substr(begin, dot == std::string::npos ? std::string::npos : dot - begin));
        if (dot == std::string::npos) return parts;
        begin = dot + 1;
    }
}

}  // namespace

std::int32_t VersionNumber(const std::string& version) {
    const std::vector<std::string> parts = Components(version);
    std::uint32_t sum = 0;  // unsigned: the wrap is defined
    long exponent = 3;
    for (size_t i = 0; i < parts.size(); ++i, --exponent) {
        const long long value = AtoiValue(parts[i]);
        long long term = value;
        if (i + 1 < parts.size()) {
            if (exponent >= 0) {
                for (long e = 0; e < exponent; ++e) term *= 10;
            } else {
                long long divisor = 1;
                // Components past the fourth are divided: in "1.2.3.4.50.6" the 50 adds 5 and the
                // final 6 adds 6, giving 1245. Growth stops once the divisor passes INT_MAX, where
                // the quotient is already 0.
                for (long e = 0; e < -exponent && divisor <= INT_MAX; ++e) divisor *= 10;
                term = value / divisor;  // truncates toward zero, as the fraction did
            }
        }
        sum += static_cast<std::uint32_t>(term);
    }
    return static_cast<std::int32_t>(sum);
}

int CompareVersions(const std::string& first, const std::string& second) {
    const std::vector<std::string> a = Components(first);
    const std::vector<std::string> b = Components(second);
    for (size_t i = 0; i < a.size() || i < b.size(); ++i) {
        const long long x = i < a.size() ? AtoiValue(a[i]) : 0;
        const long long y = i < b.size() ? AtoiValue(b[i]) : 0;
        if (x != y) return x > y ? 1 : -1;
    }
    return 0;
}

}  // namespace portable
}  // namespace VxTolvar
