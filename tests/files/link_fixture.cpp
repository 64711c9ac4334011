/*
 * Provides a folder tree with links that lead out of it and back into it, together with a separate
 * canary folder that shows whether a walk did damage behind those links. Opening a tree reuses one
 * that is already laid out or, outside Wine, builds it, and then checks that its links really are
 * links. A non-empty reason in the result means the caller should skip. Callers compare the
 * canary's actual contents with the expected ones before and after their walk.
 */
#include "link_fixture.h"

#include <windows.h>

#include <vector>

#include "core/win_handles.h"
#include "support/temp_dir.h"
#include "support/wine.h"

namespace files_test {

namespace {

const std::wstring kBase = L"C:\\tolvar-links";

bool IsFolderLink(const std::wstring& path) {
    DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) && (a & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Creation alone is not trusted; the new link must also show as a folder with a reparse point.
bool MakeLink(const std::wstring& link, const std::wstring& target) {
    // 0x3: a folder link, allowed without elevation where developer mode is on.
    return CreateSymbolicLinkW(link.c_str(), target.c_str(), 0x1 | 0x2) && IsFolderLink(link);
}

// Recurses into every folder, links included, so it must not be given a tree that contains a loop.
// Keys are paths relative to the start, such as inner\keep2.txt.
void ListInto(const std::wstring& folder, const std::wstring& relative, std::map<std::wstring, std::string>& out) {
    WIN32_FIND_DATAW entry;
    VxTolvar::win::UniqueFind find(FindFirstFileW((folder + L"\\*").c_str(), &entry));
    // A missing folder adds nothing, so a lost canary gives an empty map and fails the comparison.
    if (!find) return;
    do {
        std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..") continue;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            ListInto(folder + L"\\" + name, relative + name + L"\\", out);
        } else {
            out[relative + name] = tolvar_test::ReadFileBytes(folder + L"\\" + name);
        }
    } while (FindNextFileW(find.get(), &entry));
}

// Windows without the fixture script: the same layout, made here.
std::string MakeTreeHere(const std::wstring& root) {
    if (tolvar_test::RunningUnderWine()) {
        return "the link fixture was not made (tests/wine/setup.d/30-files-fixtures.sh runs in wine_prefix_setup)";
    }
    const std::wstring canary = kBase + L"\\canary";
    // While keep1.txt exists the canary is not rewritten, so damage to it stays visible.
    if (!tolvar_test::PathExists(canary + L"\\keep1.txt")) {
        tolvar_test::WriteFileBytes(canary + L"\\keep1.txt", "canary one\n");
        tolvar_test::WriteFileBytes(canary + L"\\inner\\keep2.txt", "canary two\n");
    }
    tolvar_test::RemoveTree(root);
    if (!tolvar_test::WriteFileBytes(root + L"\\top.txt", "top\n") ||
        !tolvar_test::WriteFileBytes(root + L"\\sub\\file.txt", "sub\n") ||
        !tolvar_test::WriteFileBytes(root + L"\\sub\\deeper\\file.txt", "deeper\n")) {
        return "cannot lay out the tree";
    }
    // Relative targets start at the link's own folder: from sub, three steps up lead to the base
    // folder, and the loop's single step leads back to the root.
    if (!MakeLink(root + L"\\sub\\to-canary", L"..\\..\\..\\canary") || !MakeLink(root + L"\\abs-canary", canary) ||
        !MakeLink(root + L"\\sub\\loop", L"..")) {
        return "symbolic links cannot be made here (developer mode or elevation needed)";
    }
    return "";
}

}  // namespace

LinkTree OpenLinkTree(const std::wstring& name) {
    LinkTree tree;
    tree.root = kBase + L"\\trees\\" + name;
    // The loop is the last link made, so its presence stands for a finished tree.
    if (!tolvar_test::PathExists(tree.root + L"\\sub\\loop")) tree.unusable = MakeTreeHere(tree.root);
    if (!tree.unusable.empty()) return tree;
    // A damaged canary is a failure of an earlier walk, never a reason to skip: the caller's
    // check of the canary reports it.
    if (CanaryFiles() != ExpectedCanaryFiles()) return tree;
    for (const wchar_t* link : {L"\\abs-canary", L"\\sub\\to-canary", L"\\sub\\loop"}) {
        if (!IsFolderLink(tree.root + link)) tree.unusable = "a link of the fixture does not show as a reparse point";
    }
    return tree;
}

std::map<std::wstring, std::string> CanaryFiles() {
    std::map<std::wstring, std::string> files;
    ListInto(kBase + L"\\canary", L"", files);
    return files;
}

std::map<std::wstring, std::string> ExpectedCanaryFiles() {
    return {{L"keep1.txt", "canary one\n"}, {L"inner\\keep2.txt", "canary two\n"}};
}

}  // namespace files_test
