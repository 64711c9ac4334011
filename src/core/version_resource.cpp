#include "core/version_resource.h"

#include <cstring>
#include <new>

#include <strsafe.h>

namespace VxTolvar {
namespace version_resource {

namespace {

constexpr size_t kSubBlockCapacity = 256;

template <typename Char, typename SizeFn, typename ReadFn>
bool ReadWith(const Char* path, std::vector<unsigned char>& data, bool* noResource, SizeFn size_of, ReadFn read) {
    data.clear();
    if (noResource) *noResource = true;
    if (!path) return false;
    DWORD handle = 0;
    const DWORD size = size_of(path, &handle);
    if (size == 0) return false;
    if (noResource) *noResource = false;
    try {
        data.assign(static_cast<size_t>(size) + sizeof(wchar_t), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!read(path, 0, size, data.data())) {
        data.clear();
        return false;
    }
    return true;
}

}  // namespace

bool Read(const wchar_t* path, std::vector<unsigned char>& data, bool* noResource) {
    return ReadWith(path, data, noResource, GetFileVersionInfoSizeW, GetFileVersionInfoW);
}

bool ReadA(const char* path, std::vector<unsigned char>& data, bool* noResource) {
    return ReadWith(path, data, noResource, GetFileVersionInfoSizeA, GetFileVersionInfoA);
}

int FixedInfo(const unsigned char* data, VS_FIXEDFILEINFO& info) {
    if (!data) return 0;
    void* block = nullptr;
    UINT length = 0;
    BOOL found = VerQueryValueW(data, L"\\", &block, &length);
    if (found != 1) return found;
    if (!block || length < sizeof(VS_FIXEDFILEINFO)) {
        std::memset(&info, 0, sizeof info);
        return 0;
    }
    std::memcpy(&info, block, sizeof info);
    return 1;
}

int CopyText(const unsigned char* data, const wchar_t* name, wchar_t* text, unsigned long size) {
    if (!data || !name || !text || size == 0) return 0;
    text[0] = L'\0';

    void* block = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(data, L"\\VarFileInfo\\Translation", &block, &length) || !block ||
        length < 2 * sizeof(WORD))
        return 0;
    const WORD* translation = static_cast<const WORD*>(block);

    wchar_t subBlock[kSubBlockCapacity];
    if (FAILED(StringCchPrintfW(subBlock, kSubBlockCapacity, L"\\StringFileInfo\\%04x%04x\\%s", translation[0],
                                translation[1], name)))
        return 0;

    void* value = nullptr;
    if (!VerQueryValueW(data, subBlock, &value, &length) || !value) return 0;
    return StringCchCopyW(text, size, static_cast<const wchar_t*>(value)) == S_OK ? 1 : 0;
}

}  // namespace version_resource
}  // namespace VxTolvar
