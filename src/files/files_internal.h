// Pieces of the file subsystem shared between its sources and reached by the white-box tests.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "core/win_handles.h"

namespace VxTolvar {
namespace files_detail {

// The fixed path buffers of the file functions.
constexpr DWORD kPathChars = MAX_PATH;

// Appends folder + "\" + name of every file below `folder`. Folders whose name begins with "."
// are not entered; folders with FILE_ATTRIBUTE_REPARSE_POINT (links, junctions) are neither
// entered nor listed, so a link can neither lead outside the tree nor make a cycle. A file that
// is a reparse point (a file link, a deduplicated or cloud file) is listed: listing it follows
// nothing. A folder
// text holding a NUL lists nothing. When `findCloseOperation` is given, a failing FindClose is
// logged at level 3 as "FindClose failed" with that operation name.
void ListFolderFiles(const std::wstring& folder, std::vector<std::wstring>& files, const char* findCloseOperation);

// Ends a listing and reports whether FindClose succeeded (the owner alone cannot tell).
bool CloseFind(win::UniqueFind& find);

// The access list that grants the world group (S-1-1-0) every access right, without
// inheritance; null on failure. Released with LocalFree by its owner.
win::UniqueLocal EveryoneFullAccessAcl();

// A seam for the tests of the tree deletes: called with the entry's name just before the walk
// opens an entry of a held folder, so a test can swap names at the worst moment. Null (the
// library's own use) calls nothing.
using TreeWalkHook = void (*)(const std::wstring& entryName);
void SetTreeWalkHook(TreeWalkHook hook);

}  // namespace files_detail
}  // namespace VxTolvar
