// Internals of the vendor library loader: the hold on a library's path, and the seam for
// white-box tests (not exported).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "core/win_handles.h"

namespace VxTolvar {
namespace vendor_detail {

// Holds a library file and every folder of its path, from the application folder down (from
// the volume root for a path that leads outside it), so that none of them can be renamed,
// moved, replaced or deleted while held: the folders without delete sharing, the file shared
// for reading only. The path the loader resolves afterwards therefore names the held file.
// Refuses a path any of whose folders (or the file) is a reparse point: a link can be pointed
// elsewhere while its target is held.
class HeldPath {
public:
    HeldPath() = default;
    HeldPath(const HeldPath&) = delete;
    HeldPath& operator=(const HeldPath&) = delete;

    // False when some part cannot be held or is a link; what was held is then released.
    bool Hold(const std::wstring& appFolder, const std::wstring& path);
    // The held library file (open for reading, sharing reading only).
    HANDLE file() const { return file_.get(); }

private:
    std::vector<win::UniqueFile> folders_;
    win::UniqueFile file_;
};

// True when `path` opens (following links) to the very file or folder open in `held`.
bool SameFile(HANDLE held, const std::wstring& path);

// Called by VendorDllMgr::GetDeviceHandle once the signature check has passed, just before the
// load, with the full path; lets a test act in the window between the check and the load.
using VerifiedHook = void (*)(const std::wstring& path, void* context);
void SetVerifiedHookForTesting(VerifiedHook hook, void* context);

}  // namespace vendor_detail
}  // namespace VxTolvar
