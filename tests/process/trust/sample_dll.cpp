// A minimal DLL whose copies the signature tests sign, re-sign and damage.
#include <windows.h>

extern "C" __declspec(dllexport) int TrustSampleAnswer() { return 42; }

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
