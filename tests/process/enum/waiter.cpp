// A process that stays until told to go: loads the DLLs named after the two event names, sets
// the "ready" event, then waits for the "quit" event (two minutes at most, so that it never
// outlives a failed test for long).
//   enum_waiter.exe <ready event> <quit event> [dll ...]
#include <windows.h>

#include "core/win_handles.h"

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 2;
    for (int i = 3; i < argc; ++i) {
        if (!LoadLibraryW(argv[i])) return 3;  // kept loaded until the process ends
    }
    VxTolvar::win::UniqueHandle ready(OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[1]));
    VxTolvar::win::UniqueHandle quit(OpenEventW(SYNCHRONIZE, FALSE, argv[2]));
    if (!ready || !quit) return 4;
    SetEvent(ready.get());
    return WaitForSingleObject(quit.get(), 120000) == WAIT_OBJECT_0 ? 0 : 5;
}
