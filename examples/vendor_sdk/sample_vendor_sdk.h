// The sample printer vendor SDK: the smallest library a vendor could ship for the application.
// The application loads it with VendorDllMgr::GetDeviceHandle (after checking its signature)
// and finds these C functions with GetProcAddress.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// A short UTF-8 text naming the SDK and its version; the pointer stays valid while loaded.
__declspec(dllexport) const char* VendorSdkGetGreeting(void);
// The SDK's version as major * 10000 + minor * 100 + patch.
__declspec(dllexport) int VendorSdkGetVersion(void);

#ifdef __cplusplus
}
#endif
