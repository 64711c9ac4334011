// Folders and their entries reached by handle, never through a link.
//
// A walk that checks a name and then acts on the same name leaves a gap: the name can be
// swapped for a link in between. These pieces hold each folder open and reach every entry
// relative to the held folder, opened as the entry itself (FILE_OPEN_REPARSE_POINT), so what
// was checked is what is acted on.
//
// Every child open also checks that the handle it got is parent\name itself: Windows opens
// the link itself, but Wine 8 ignores FILE_OPEN_REPARSE_POINT, opens a Linux symlink's target
// and names the handle by the target's path. A handle whose name is not the parent's name,
// "\" and the entry's name is refused (kErrorNotThisEntry), so nothing is ever read, written or
// deleted through a link there. Wine shows a folder link in a listing only (its handle looks
// like a plain folder) and a file link nowhere but in that name.
//
// Results are Win32 error codes: ERROR_SUCCESS, or why not. Share modes keep other processes
// on Windows (and other Wine processes) from renaming a held folder: a held folder does not
// share delete access. Renames made from the Linux side ignore Wine's share modes.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/win_handles.h"

namespace VxTolvar {
namespace dir_handle {

// The entry is a reparse point (a link, a junction, a mount point) where one was refused.
constexpr DWORD kErrorLinkRefused = ERROR_CANT_ACCESS_FILE;
// The handle opened is not the entry asked for (it names another path: a link was followed).
constexpr DWORD kErrorNotThisEntry = ERROR_CANT_RESOLVE_FILENAME;

// One entry of a folder as its listing shows it ("." and ".." are never listed).
struct ChildEntry {
    std::wstring name;
    DWORD attributes = 0;  // FILE_ATTRIBUTE_*
    std::int64_t size = 0;
    std::int64_t fileId = 0;
    bool IsLink() const { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }
    bool IsFolder() const { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
};

// What a handle itself says about the thing it holds.
struct HandleFacts {
    DWORD attributes = 0;
    DWORD reparseTag = 0;
    bool IsLink() const { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }
    bool IsFolder() const { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
};

// Rights of a held folder: list it, open children relative to it, read its attributes.
constexpr ACCESS_MASK kFolderRights = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
// Sharing of a held folder: others may read and write below it, never rename or delete it.
constexpr ULONG kFolderShare = FILE_SHARE_READ | FILE_SHARE_WRITE;

// A folder held open by handle. Moves, never copies; closes its handle when it ends.
class HeldFolder {
public:
    HeldFolder() = default;
    HeldFolder(HeldFolder&&) noexcept = default;
    HeldFolder& operator=(HeldFolder&&) noexcept = default;

    // Opens `path` (a Win32 path) as the folder itself (FILE_FLAG_OPEN_REPARSE_POINT): refused
    // with kErrorLinkRefused when the handle or the name's own attributes show a reparse point,
    // with ERROR_DIRECTORY when it is not a folder. `rights` are added to kFolderRights.
    static DWORD Open(const std::wstring& path, HeldFolder& out, ACCESS_MASK rights = 0, ULONG share = kFolderShare);

    // Opens `path` (a Win32 path) as the root of a confined walk: the path is the caller's own
    // and is followed as given, links in it included; what lies below it is then reached
    // relative to the folder it led to. ERROR_DIRECTORY when that is not a folder.
    static DWORD OpenRoot(const std::wstring& path, HeldFolder& out, ACCESS_MASK rights = 0,
                          ULONG share = kFolderShare);

    // Holds the folder that `elements` (plain names, outermost first) lead to below this one,
    // each level opened relative to the level above it (made when missing with `create`) and
    // refused when it is a link or not parent\name. A level that is missing or not a folder
    // gives ERROR_PATH_NOT_FOUND, as a Win32 open of the whole path would; no elements give
    // ERROR_INVALID_NAME.
    DWORD OpenFolderPath(const std::vector<std::wstring>& elements, HeldFolder& out, bool create = false) const;

    // Opens the existing child folder `name`, refusing a link (kErrorLinkRefused, also when
    // the listing-free check of the handle shows one) and anything that is not parent\name.
    DWORD OpenFolder(const std::wstring& name, HeldFolder& out, ACCESS_MASK rights = 0,
                     ULONG share = kFolderShare) const;
    // Opens the child folder `name`, creating it when missing (`created` says which); an
    // existing link or file in its place is refused.
    DWORD CreateFolder(const std::wstring& name, HeldFolder& out, bool* created = nullptr, ACCESS_MASK rights = 0,
                       ULONG share = kFolderShare) const;

    // Opens or creates the child file `name` without following a link: `disposition` is an NT
    // one (FILE_CREATE, FILE_OPEN, FILE_OPEN_IF, FILE_OVERWRITE_IF ...). An existing entry that
    // is a link, a folder, or not parent\name is refused before anything is written. FILE_CREATE
    // never opens an existing entry, a dangling link included (the safest way to make a file).
    DWORD OpenFile(const std::wstring& name, ACCESS_MASK access, ULONG share, ULONG disposition,
                   win::UniqueHandle& out, DWORD attributes = FILE_ATTRIBUTE_NORMAL) const;

    // Opens the child `name` as the entry itself, link or not, for `access` (DELETE for a
    // delete), and says what the handle shows. Refused when the handle is not parent\name.
    DWORD OpenEntry(const std::wstring& name, ACCESS_MASK access, ULONG share, win::UniqueHandle& out,
                    HandleFacts& facts) const;

    // OpenEntry without asking what the handle shows (one call fewer per entry, for a walk
    // that acts the same on whatever the entry turned out to be).
    DWORD OpenPlainEntry(const std::wstring& name, ACCESS_MASK access, ULONG share, win::UniqueHandle& out) const;

    // Every entry of the folder, through the handle, in the file system's order.
    DWORD List(std::vector<ChildEntry>& out) const;

    HANDLE get() const { return handle_.get(); }
    bool valid() const { return handle_.valid(); }
    // The name the system gives the handle (from the volume root, e.g. "\dir\sub").
    const std::wstring& handleName() const { return name_; }
    void reset() {
        handle_.reset();
        name_.clear();
    }
    // Hands the handle over (for a delete of the folder itself through DeleteByHandle).
    win::UniqueHandle release() {
        name_.clear();
        return std::move(handle_);
    }

private:
    // Takes a handle whose facts were read: refuses a link or a non-folder, learns the name.
    static DWORD Adopt(win::UniqueHandle handle, const HandleFacts& facts, HeldFolder& out);

    win::UniqueHandle handle_;
    std::wstring name_;
};

// Opens the file `relative` names below the folder `root` without following a link anywhere
// below the root: `relative` is split as the Win32 path functions read it (both "\" and "/"
// separate; a ".." element is refused with ERROR_INVALID_NAME), every folder level is opened
// relative to the one above it (made when missing with `createFolders`), and the file with
// HeldFolder::OpenFile(`disposition`). A link at any level is refused (kErrorLinkRefused or
// kErrorNotThisEntry). The root itself is followed as given (HeldFolder::OpenRoot).
DWORD OpenFileBelow(const std::wstring& root, const std::wstring& relative, ACCESS_MASK access, ULONG share,
                    ULONG disposition, win::UniqueHandle& out, bool createFolders = false,
                    DWORD attributes = FILE_ATTRIBUTE_NORMAL);

// Opens `path` (a Win32 path) as the entry itself (FILE_FLAG_OPEN_REPARSE_POINT), link or
// not, and says what the handle shows; `nameAttributes` gets what the name's own attributes show
// (under Wine only these show a folder link). No parent\name check: there is no held parent.
DWORD OpenPathEntry(const std::wstring& path, ACCESS_MASK access, ULONG share, win::UniqueHandle& out,
                    HandleFacts& facts, DWORD& nameAttributes);

// What `handle` shows of itself.
DWORD QueryFacts(HANDLE handle, HandleFacts& facts);
// The name the system gives `handle`, from the volume root.
DWORD QueryHandleName(HANDLE handle, std::wstring& name);
// Marks the entry behind `handle` (opened with DELETE) for deletion; it goes when the last
// handle to it closes. A folder must be empty by then.
DWORD DeleteByHandle(HANDLE handle);
// Replaces the attributes of the entry behind `handle` (opened with FILE_WRITE_ATTRIBUTES);
// 0 means "normal".
DWORD SetAttributesByHandle(HANDLE handle, DWORD attributes);

}  // namespace dir_handle
}  // namespace VxTolvar
