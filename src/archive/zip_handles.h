// Owners of minizip's archive handles, beside the library's other resource owners but kept
// with the archive code: only the subsystems that open archives see minizip.
#pragma once

#include <unzip.h>
#include <zip.h>

#include "core/win_handles.h"

namespace VxTolvar {
namespace win {

struct UnzipTraits {  // minizip's unzOpen
    using Type = unzFile;
    static Type Empty() { return nullptr; }
    static void Close(Type h) { unzClose(h); }
};
struct ZipTraits {  // minizip's zipOpen; closing writes the central directory
    using Type = zipFile;
    static Type Empty() { return nullptr; }
    static void Close(Type h) { zipClose(h, nullptr); }
};
using UniqueUnzip = UniqueResource<UnzipTraits>;
using UniqueZip = UniqueResource<ZipTraits>;

}  // namespace win
}  // namespace VxTolvar
