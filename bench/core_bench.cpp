// Throughput of the text conversions, splitting and the logger.
#include <string>
#include <vector>

#include "bench.h"
#include "tolvar/core/string_util.h"
#include "tolvar/core/text_utils.h"
#include "vxlogger/vxlogger.h"

using VxTolvar::StringUtil;
using VxTolvar::TextUtils;

int main() {
    std::wstring wide;
    while (wide.size() < (1u << 20)) wide += L"Gr\u00fc\u00dfe aus \u6771\u4eac, printer 42; ";
    const std::string utf8 = TextUtils::UnicodeToUTF8(wide);
    volatile size_t sink = 0;

    bench::Run("UnicodeToUTF8 (1 Mi chars)", static_cast<double>(utf8.size()),
               [&] { sink = TextUtils::UnicodeToUTF8(wide).size(); });
    bench::Run("UTF8ToUnicode (1 Mi chars)", static_cast<double>(utf8.size()),
               [&] { sink = TextUtils::UTF8ToUnicode(utf8).size(); });
    bench::Run("SplitW at \";, \" (1 Mi chars)", static_cast<double>(wide.size() * 2), [&] {
        std::vector<std::wstring> parts;
        TextUtils::SplitW(wide, L";, ", parts);
        sink = parts.size();
    });
    bench::Run("IsIpLegal", 0, [&] { sink = StringUtil::IsIpLegal(std::string("192.168.100.254")); });
    bench::Run("VxLogger::Log (file off)", 0, [&] {
        std::wstringstream line;
        line << L"value size error(VxTolvar::RegistryUtils::WriteString)";
        VxLogger::GetInstance()->Log(LOG_LEVEL_ERROR, line);
    });
    (void)sink;
    return 0;
}
