/*
 * Returns constants only: a greeting, and 10200 for version 1.2.0 (1 * 10000 + 2 * 100).
 */
#include "sample_vendor_sdk.h"

#include <windows.h>

extern "C" const char* VendorSdkGetGreeting(void) { return "Sample printer vendor SDK 1.2.0: ready"; }

extern "C" int VendorSdkGetVersion(void) { return 10200; }

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
