// Internals of EnvironmentInfo, reachable by the white-box tests.
#pragma once

#include <functional>
#include <mutex>
#include <string>

namespace VxTolvar {
namespace environment_detail {

// TrimOemVersion: the cleaned text, or "" (and a log line) for a null text.
std::string TrimOemVersion(const char* oemVersion);

// The "C" version code from `sku` (the SMBIOS system SKU) or, when that is not one, from
// what `productVersion` gives (asked only then).
std::string ProductCVersion(const std::wstring& sku, const std::function<std::string()>& productVersion);

// A text filled once from its source under a lock: while it is empty, every Get asks the
// source again; once it is not, the source is never asked again.
class SerialNumberCache {
public:
    std::string Get(const std::function<std::wstring()>& source);

private:
    std::mutex mutex_;
    std::string value_;
};

// The HKLM\HARDWARE\DESCRIPTION\System\Product key, created volatile when it is missing
// (HKLM\HARDWARE takes no other kind); false when it cannot be had.
bool EnsureProductKey();

}  // namespace environment_detail
}  // namespace VxTolvar
