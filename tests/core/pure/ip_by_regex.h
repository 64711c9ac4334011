// The dotted-address rule written as the regular expression it stands for: the oracle that the
// hand-written matcher is checked against, by the native tests and by the fuzz target.
#pragma once

#include <regex>
#include <string>

namespace tolvar_oracle {

inline bool IpByRegex(const std::string& text) {
    static const std::regex pattern(
        "^(1\\d{2}|2[0-4]\\d|25[0-5]|[1-9]\\d|[1-9])\\."
        "(00?\\d|1\\d{2}|2[0-4]\\d|25[0-5]|[1-9]\\d|\\d)\\."
        "(00?\\d|1\\d{2}|2[0-4]\\d|25[0-5]|[1-9]\\d|\\d)\\."
        "(00?\\d|1\\d{2}|2[0-4]\\d|25[0-5]|[1-9]\\d|\\d)$");
    return std::regex_match(text, pattern);
}

}  // namespace tolvar_oracle
