// Owners for the WLAN client API's resources: the client handle and the buffers the API
// allocates (interface lists, query results), which only WlanFreeMemory may release.
#pragma once

#include <windows.h>
#include <wlanapi.h>

#include "core/win_handles.h"

namespace VxTolvar {
namespace win {

struct WlanHandleTraits {
    using Type = HANDLE;
    static Type Empty() { return nullptr; }
    static void Close(Type h) { WlanCloseHandle(h, nullptr); }
};

template <typename T>
struct WlanMemoryTraits {
    using Type = T*;
    static Type Empty() { return nullptr; }
    static void Close(Type p) { WlanFreeMemory(p); }
};

using UniqueWlanHandle = UniqueResource<WlanHandleTraits>;
template <typename T>
using UniqueWlanMemory = UniqueResource<WlanMemoryTraits<T>>;

}  // namespace win
}  // namespace VxTolvar
