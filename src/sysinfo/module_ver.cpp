#include "tolvar/sysinfo/module_ver.h"

#include "core/layout_check.h"

#include <windows.h>

#include <cstring>
#include <vector>

#include <strsafe.h>

#include "core/version_resource.h"

namespace VxTolvar {

namespace {

// Shared by the three text getters.
int CopyText(const wchar_t* text, wchar_t* buffer, int size) {
    if (!buffer || size < 1) return 0;  // also keeps a negative size away from the fill below
    std::memset(buffer, 0, static_cast<size_t>(size) * sizeof(wchar_t));  // `size` counts characters
    // A text that does not fit is cut and terminated, and the result is 0: "abcdef" with a size of
    // 4 leaves "abc". An empty text counts as success.
    return StringCchCopyW(buffer, static_cast<size_t>(size), text) == S_OK ? 1 : 0;
}

}  // namespace

ModuleVer::ModuleVer() {
    std::memset(fileVersion_, 0, sizeof fileVersion_);
    std::memset(productVersion_, 0, sizeof productVersion_);
    fileFlags_ = fileOS_ = fileType_ = fileSubtype_ = 0;
    std::memset(companyName_, 0, sizeof companyName_);
    std::memset(productName_, 0, sizeof productName_);
    std::memset(fileDescription_, 0, sizeof fileDescription_);
}

int ModuleVer::Init(const wchar_t* path) {
    std::vector<unsigned char> data;
    if (!version_resource::Read(path, data)) return 0;
    const int read = 1;

    VS_FIXEDFILEINFO fixed = {};
    if (GetFixedInfo(data.data(), fixed) != 1) return read;

    fileVersion_[0] = HIWORD(fixed.dwFileVersionMS);
    fileVersion_[1] = LOWORD(fixed.dwFileVersionMS);
    fileVersion_[2] = HIWORD(fixed.dwFileVersionLS);
    fileVersion_[3] = LOWORD(fixed.dwFileVersionLS);
    productVersion_[0] = HIWORD(fixed.dwProductVersionMS);
    productVersion_[1] = LOWORD(fixed.dwProductVersionMS);
    productVersion_[2] = HIWORD(fixed.dwProductVersionLS);
    productVersion_[3] = LOWORD(fixed.dwProductVersionLS);
    fileFlags_ = fixed.dwFileFlags;
    fileOS_ = fixed.dwFileOS;
    fileType_ = fixed.dwFileType;
    fileSubtype_ = fixed.dwFileSubtype;

    // A text longer than its array is kept cut; a missing one leaves the array empty.
    GetModStringInfo(data.data(), L"CompanyName", companyName_, kTextCapacity);
    GetModStringInfo(data.data(), L"FileDescription", fileDescription_, kTextCapacity);
    GetModStringInfo(data.data(), L"ProductName", productName_, kTextCapacity);
    return 1;
}

int ModuleVer::GetFixedInfo(const unsigned char* data, VS_FIXEDFILEINFO& info) {
    return version_resource::FixedInfo(data, info);
}

int ModuleVer::GetModStringInfo(const unsigned char* data, const wchar_t* name, wchar_t* text,
                                unsigned long size) {
    return version_resource::CopyText(data, name, text, size);
}

int ModuleVer::GetFileVersion(unsigned short* version) const {
    if (!version) return 0;
    // The caller's array must have room for all the parts of fileVersion_; its length cannot be
    // checked here.
    std::memcpy(version, fileVersion_, sizeof fileVersion_);
    return 1;
}

int ModuleVer::GetProductVersion(unsigned short* version) const {
    if (!version) return 0;
    std::memcpy(version, productVersion_, sizeof productVersion_);
    return 1;
}

int ModuleVer::GetFileFlags(unsigned long& value) const {
    value = fileFlags_;
    return 1;
}
int ModuleVer::GetFileOS(unsigned long& value) const {
    value = fileOS_;
    return 1;
}
int ModuleVer::GetFileType(unsigned long& value) const {
    value = fileType_;
    return 1;
}
int ModuleVer::GetFileSubtype(unsigned long& value) const {
    value = fileSubtype_;
    return 1;
}

// In these three getters `size` counts characters, the terminator included.
int ModuleVer::GetCompanyName(wchar_t* buffer, int size) const { return CopyText(companyName_, buffer, size); }
int ModuleVer::GetFileDescription(wchar_t* buffer, int size) const {
    return CopyText(fileDescription_, buffer, size);
}
int ModuleVer::GetProductName(wchar_t* buffer, int size) const { return CopyText(productName_, buffer, size); }

}  // namespace VxTolvar

// ---- the binary layout callers were built against (x64) ----

namespace VxTolvar {

struct ModuleVerLayout {
    TOLVAR_LAYOUT_BEGIN
    TOLVAR_FIELD(ModuleVer, fileVersion_, unsigned short[4], 0);
    TOLVAR_FIELD(ModuleVer, productVersion_, unsigned short[4], 8);
    TOLVAR_FIELD(ModuleVer, fileFlags_, unsigned long, 16);
    TOLVAR_FIELD(ModuleVer, fileOS_, unsigned long, 20);
    TOLVAR_FIELD(ModuleVer, fileType_, unsigned long, 24);
    TOLVAR_FIELD(ModuleVer, fileSubtype_, unsigned long, 28);
    TOLVAR_FIELD(ModuleVer, companyName_, wchar_t[261], 32);
    TOLVAR_FIELD(ModuleVer, productName_, wchar_t[261], 554);
    TOLVAR_FIELD(ModuleVer, fileDescription_, wchar_t[261], 1076);
    TOLVAR_SIZE(ModuleVer, 1600);
    TOLVAR_LAYOUT_END
};

}  // namespace VxTolvar
