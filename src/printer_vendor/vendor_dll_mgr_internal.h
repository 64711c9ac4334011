// Internal seam of the vendor library loader, for white-box tests only (not exported).
#pragma once

#include <string>

namespace VxTolvar {
namespace vendor_detail {

// Called by VendorDllMgr::GetDeviceHandle once the signature check has passed, just before the
// load, with the full path; lets a test act in the window between the check and the load.
using VerifiedHook = void (*)(const std::wstring& path, void* context);
void SetVerifiedHookForTesting(VerifiedHook hook, void* context);

}  // namespace vendor_detail
}  // namespace VxTolvar
