// The version resource of an executable file: the fixed version numbers and flags and three
// texts of its string table (first translation). Never logs or throws. Results of type int
// are Windows BOOL values.
#pragma once

#include "tolvar/export.h"

struct tagVS_FIXEDFILEINFO;  // <winver.h>; kept out of this header

namespace VxTolvar {

class TOLVAR_API ModuleVer {
public:
    static constexpr int kTextCapacity = 261;  // 260 characters and a terminator

    ModuleVer();  // every field zero

    // Reads the version resource of the file at `path`: non-zero when it was read. 0 for a
    // null path or a file without a resource, and the object keeps its values. When the
    // resource has no fixed block the result is non-zero and the values are kept too. Texts
    // longer than 260 characters are stored cut; missing texts are stored empty.
    int Init(const wchar_t* path);

    // version[0..3] = major, minor, build, revision; 1 (0 for a null pointer).
    int GetFileVersion(unsigned short* version) const;
    int GetProductVersion(unsigned short* version) const;
    // dwFileFlags as stored (not masked), dwFileOS, dwFileType, dwFileSubtype; 1.
    int GetFileFlags(unsigned long& value) const;
    int GetFileOS(unsigned long& value) const;
    int GetFileType(unsigned long& value) const;
    int GetFileSubtype(unsigned long& value) const;
    // Copy the text into `buffer` of `size` characters, cut to size - 1 and always terminated:
    // 1 when the whole text fit, 0 when it was cut, or for a null buffer or a size below 1
    // (the buffer is then left alone).
    int GetCompanyName(wchar_t* buffer, int size) const;
    int GetFileDescription(wchar_t* buffer, int size) const;
    int GetProductName(wchar_t* buffer, int size) const;

private:
    friend struct ModuleVerLayout;  // compile-time check of the field layout
    int GetFixedInfo(const unsigned char* data, tagVS_FIXEDFILEINFO& info);
    int GetModStringInfo(const unsigned char* data, const wchar_t* name, wchar_t* text, unsigned long size);

    unsigned short fileVersion_[4];
    unsigned short productVersion_[4];
    unsigned long fileFlags_;
    unsigned long fileOS_;
    unsigned long fileType_;
    unsigned long fileSubtype_;
    wchar_t companyName_[kTextCapacity];
    wchar_t productName_[kTextCapacity];
    wchar_t fileDescription_[kTextCapacity];
};

}  // namespace VxTolvar
