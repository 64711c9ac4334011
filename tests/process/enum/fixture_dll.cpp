// An empty DLL loaded by the waiting helper: only its version resource matters.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
