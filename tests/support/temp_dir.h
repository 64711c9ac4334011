// A unique temporary folder, deleted with everything in it when the object goes.
#pragma once

#include <string>

namespace tolvar_test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The folder, without a trailing backslash.
    const std::wstring& path() const { return path_; }
    // path() + "\" + relative.
    std::wstring File(const std::wstring& relative) const;

private:
    std::wstring path_;
};

// Writes `bytes` to `path`, creating missing folders; false on failure.
bool WriteFileBytes(const std::wstring& path, const std::string& bytes);
// The whole file, or "" when it cannot be read.
std::string ReadFileBytes(const std::wstring& path);
// True when a file or folder is at `path`.
bool PathExists(const std::wstring& path);
// Creates `path` and its missing parents.
bool MakeDirs(const std::wstring& path);
// Deletes a folder tree (plain files and folders; a folder link is removed, never entered).
void RemoveTree(const std::wstring& path);
// The folder of the running test program, without a trailing backslash.
std::wstring ExeDir();
// UTF-16 to UTF-8 (for messages).
std::string Narrow(const std::wstring& text);

}  // namespace tolvar_test
