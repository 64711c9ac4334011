// Prints IsUnsupportWifiAndBT of a reader over a table whose enclosure SKU is argv[1] (none
// when it is empty). The list comes from this program's own folder, as in the application.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>

#include "pure/smbios_writer.h"
#include "sysinfo/smbios_helper_internal.h"
#include "tolvar/core/text_utils.h"

int wmain(int argc, wchar_t** argv) {
    _setmode(_fileno(stdout), _O_BINARY);
    std::string sku = argc > 1 ? VxTolvar::TextUtils::UnicodeToANSI(argv[1]) : std::string();
    smbios_test::TableWriter w;
    std::vector<std::string> strings = {"Maker"};
    if (!sku.empty()) strings.push_back(sku);
    w.Add(3, smbios_test::EnclosureBody(1, 3, 0, 0, 0, 0, 0, sku.empty() ? 0 : 2), strings);
    auto reader = SmBiosHelperAccess::ForTable(w.Raw());
    std::printf("unsupported=%d\n", reader->IsUnsupportWifiAndBT() ? 1 : 0);
    return 0;
}
