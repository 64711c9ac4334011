// The link trees of the tree-walk tests. Under Wine, tests/wine/setup.d/30-files-fixtures.sh
// makes them from the Linux side; on Windows they are made here with symbolic links.
//   C:\tolvar-links\canary\            keep1.txt, inner\keep2.txt: must survive every walk
//   C:\tolvar-links\trees\<name>\      top.txt, abs-canary (link to the canary),
//                                      sub\file.txt, sub\deeper\file.txt,
//                                      sub\to-canary (link to the canary), sub\loop (link to the tree)
#pragma once

#include <map>
#include <string>

namespace files_test {

struct LinkTree {
    std::wstring root;  // C:\tolvar-links\trees\<name>
    std::string unusable;  // why the tree cannot be used; "" when it can
};

// The tree for one test (each walk gets its own, since deletes use it up). The links are
// checked to show as folders with FILE_ATTRIBUTE_REPARSE_POINT.
LinkTree OpenLinkTree(const std::wstring& name);

// Relative path -> contents of every file in the canary, as it must stay.
std::map<std::wstring, std::string> CanaryFiles();
std::map<std::wstring, std::string> ExpectedCanaryFiles();

}  // namespace files_test
