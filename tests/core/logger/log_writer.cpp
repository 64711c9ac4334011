// Test program: `log_writer <tag> <threads> <lines> <go-event>` waits until the named event is
// set, then logs <lines> entries "<tag> T<thread> L<n> <padding>" from each of <threads> threads
// into the file named by VXLOGGER_FILE.
#include <windows.h>

#include <cwchar>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/win_handles.h"
#include "vxlogger/vxlogger.h"

int wmain(int argc, wchar_t** argv) {
    if (argc < 5) return 2;
    const std::wstring tag = argv[1];
    const int threads = static_cast<int>(wcstol(argv[2], nullptr, 10));
    const int lines = static_cast<int>(wcstol(argv[3], nullptr, 10));
    VxTolvar::win::UniqueHandle go(OpenEventW(SYNCHRONIZE, FALSE, argv[4]));
    if (!go || WaitForSingleObject(go.get(), 60000) != WAIT_OBJECT_0) return 3;

    // Long enough that an entry does not fit in one small write by chance.
    const std::wstring padding(200, L'.');
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int n = 0; n < lines; ++n) {
                std::wstringstream entry;
                entry << tag << L" T" << t << L" L" << n << L" " << padding;
                VxLogger::GetInstance()->Log(LOG_LEVEL_INFO, entry);
            }
        });
    }
    for (auto& worker : workers) worker.join();
    return 0;
}
