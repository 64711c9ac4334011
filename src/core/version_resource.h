// The library's one reader of version resources (the VS_VERSIONINFO of an executable file):
// read whole, then asked for its fixed block or a text of its string table.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace VxTolvar {
namespace version_resource {

// The version resource of the file at `path` (wide or ANSI name), with room for a wide
// terminator past its end, so that a string value that is not terminated inside a damaged
// resource still ends inside the buffer. False for a null path, a file without a resource, a
// failed read or no memory; `noResource`, when given, tells the first two apart from the others.
bool Read(const wchar_t* path, std::vector<unsigned char>& data, bool* noResource = nullptr);
bool ReadA(const char* path, std::vector<unsigned char>& data, bool* noResource = nullptr);

// The fixed block ("\"). 1 when it is there whole; 0 with `info` zeroed when it is missing or
// short; the query's own result (0) when the query fails, `info` then untouched.
int FixedInfo(const unsigned char* data, VS_FIXEDFILEINFO& info);

// The text `name` ("CompanyName", "FileDescription", ...) of the first translation, copied into
// `text` of `size` characters, cut to size - 1 and always terminated: 1 when it was found and
// fit, 0 otherwise (`text` is then "" or the cut text).
int CopyText(const unsigned char* data, const wchar_t* name, wchar_t* text, unsigned long size);

}  // namespace version_resource
}  // namespace VxTolvar
