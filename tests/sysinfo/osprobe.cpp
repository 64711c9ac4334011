// Prints what OSVersion finds, then one Check result per argument ("6", "6.1" or "6.1.1"):
//   <major> <minor> <build> <sp major> <sp minor> <architecture> <platform> <name>
//   <0|1> ...
#include <cstdio>
#include <cwchar>

#include "tolvar/sysinfo/os_version.h"

int wmain(int argc, wchar_t** argv) {
    VxTolvar::OSVersion os;
    std::wprintf(L"%d %d %d %d %d %d %d %ls\n", os.Major(), os.Minor(), os.Build(), os.ServicePackMajor(),
                 os.ServicePackMinor(), static_cast<int>(os.ArchitectureGet()), static_cast<int>(os.PlatformGet()),
                 os.Name().c_str());
    for (int i = 1; i < argc; ++i) {
        int v[3] = {0, 0, 0};
        int n = std::swscanf(argv[i], L"%d.%d.%d", &v[0], &v[1], &v[2]);
        bool result = n == 1 ? os.Check(v[0]) : n == 2 ? os.Check(v[0], v[1]) : os.Check(v[0], v[1], v[2]);
        std::wprintf(L"%ls%d", i > 1 ? L" " : L"", result ? 1 : 0);
    }
    std::wprintf(L"\n");
    return 0;
}
