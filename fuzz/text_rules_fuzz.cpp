// The number and dotted-address rules: the hand-written matcher agrees with the regular
// expression it stands for, and the narrow and wide forms agree, on any bytes.
#include <string>

#include "core/pure/text_rules.h"
#include "fuzz_target.h"
#include "tests/core/pure/ip_by_regex.h"

using VxTolvar::portable::IsIpLegal;
using VxTolvar::portable::IsNumber;

using tolvar_oracle::IpByRegex;

void WriteSeeds(tolvar_fuzz::Seeds& seeds) {
    for (const char* text : {"192.168.1.1", "1.0.0.0", "255.255.255.255", "10.007.00.0", "0.1.1.1",
                             "1.1.1.256", "1.1.1.099", "1..1.1", "12345", "", "1.1.1.1\n"}) {
        seeds.Add(std::string(text));
    }
    seeds.Add(std::string("1.1.1.1\0", 8));
}

void FuzzOne(const uint8_t* data, size_t size) {
    if (size > 64) return;  // the rule looks at 15 characters at most; longer texts say nothing new
    const std::string text(reinterpret_cast<const char*>(data), size);
    const bool legal = IsIpLegal(text);
    FUZZ_CHECK(legal == IpByRegex(text));
    std::wstring wide;
    for (unsigned char c : text) wide += static_cast<wchar_t>(c);
    FUZZ_CHECK(IsIpLegal(wide) == legal);

    bool digits = !text.empty();
    for (char c : text) digits = digits && c >= '0' && c <= '9';
    FUZZ_CHECK(IsNumber(text) == digits);
    FUZZ_CHECK(IsNumber(wide) == digits);
}
