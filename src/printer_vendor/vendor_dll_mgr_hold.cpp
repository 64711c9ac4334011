// The hold on a vendor library's path from before its signature check until after its load.
#include <windows.h>

#include <string>
#include <vector>

#include "core/win_handles.h"
#include "printer_vendor/vendor_dll_mgr_internal.h"

namespace VxTolvar {
namespace vendor_detail {

namespace {

// The absolute, normalised form of `path`, as the loader and CreateFile resolve it ("." and
// ".." applied, "/" turned into "\"); "" on failure.
std::wstring FullPath(const std::wstring& path) {
    DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    while (size != 0) {
        std::wstring buffer(size, L'\0');
        DWORD length = GetFullPathNameW(path.c_str(), size, &buffer[0], nullptr);
        if (length == 0) break;
        if (length < size) {
            buffer.resize(length);
            return buffer;
        }
        size = length;  // the name grew meanwhile: try again with the size asked for
    }
    return {};
}

bool StartsWithFolder(const std::wstring& path, const std::wstring& folder) {
    return !folder.empty() && path.size() > folder.size() + 1 && path[folder.size()] == L'\\' &&
           CompareStringOrdinal(path.c_str(), static_cast<int>(folder.size()), folder.c_str(),
                                static_cast<int>(folder.size()), TRUE) == CSTR_EQUAL;
}

// Length of the part of `full` that is not held through its own entry: the application folder
// when the path lies inside it, else the volume root ("C:\", "\\server\share\").
size_t AnchorLength(const std::wstring& full, const std::wstring& appFolder) {
    const std::wstring app = FullPath(appFolder);
    if (StartsWithFolder(full, app)) return app.size();
    std::wstring root(full.size() + 1, L'\0');
    if (!GetVolumePathNameW(full.c_str(), &root[0], static_cast<DWORD>(root.size()))) return 0;
    root.resize(wcslen(root.c_str()));
    return root.size() <= full.size() ? root.size() : 0;
}

bool Identity(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info) {
    return GetFileInformationByHandle(handle, &info) != 0;
}

// The entry held in `held` is a plain folder (or file) and is what `path` names now. The
// reparse attribute is read both through the handle (Windows opens the link itself, as asked)
// and through the name (Wine follows the link on open and shows the attribute only by name).
bool IsPlainHeldEntry(HANDLE held, const std::wstring& path, bool folder) {
    BY_HANDLE_FILE_INFORMATION info = {};
    if (!Identity(held, info)) return false;
    const DWORD byName = GetFileAttributesW(path.c_str());
    if (byName == INVALID_FILE_ATTRIBUTES) return false;
    for (DWORD attributes : {info.dwFileAttributes, byName}) {
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return false;
        if (((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) != folder) return false;
    }
    // A link swapped for a real folder between the open and the attribute read would leave
    // the link's target held under a name that now means something else.
    return SameFile(held, path);
}

}  // namespace

bool SameFile(HANDLE held, const std::wstring& path) {
    win::UniqueFile other(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION a = {};
    BY_HANDLE_FILE_INFORMATION b = {};
    if (!other || !Identity(held, a) || !Identity(other.get(), b)) return false;
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

bool HeldPath::Hold(const std::wstring& appFolder, const std::wstring& path) {
    folders_.clear();
    file_.reset();
    const std::wstring full = FullPath(path);
    const size_t anchor = full.empty() ? 0 : AnchorLength(full, appFolder);
    if (anchor == 0 || anchor >= full.size() || full.back() == L'\\') return false;

    // The anchor and each folder below it, outermost first: each is held before the next
    // name inside it is looked up. A root keeps its separator ("C:\\"), other folders do not.
    std::vector<std::wstring> folders = {full.substr(0, anchor)};
    for (size_t end = full.find(L'\\', full[anchor - 1] == L'\\' ? anchor : anchor + 1); end != std::wstring::npos;
         end = full.find(L'\\', end + 1)) {
        folders.push_back(full.substr(0, end));
    }
    for (const std::wstring& folder : folders) {
        // Traverse and list rights put the share mode on record (attribute-only opens are not
        // share-checked); without delete sharing nobody can rename or move the folder.
        win::UniqueFile held(CreateFileW(folder.c_str(),
                                         FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (!held || !IsPlainHeldEntry(held.get(), folder, true)) {
            folders_.clear();
            return false;
        }
        folders_.push_back(std::move(held));
    }

    // Without write or delete sharing: the checked bytes cannot change or be replaced.
    win::UniqueFile file(CreateFileW(full.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file || GetFileType(file.get()) != FILE_TYPE_DISK || !IsPlainHeldEntry(file.get(), full, false)) {
        folders_.clear();
        return false;
    }
    file_ = std::move(file);
    return true;
}

}  // namespace vendor_detail
}  // namespace VxTolvar
