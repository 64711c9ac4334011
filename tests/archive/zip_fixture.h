// Shared set-up of the zip tests: a temporary tree with the target folder two levels down (so
// that an escape by ".." would still land inside the tree, where it can be seen), ANSI paths
// for the narrow API, and the check that nothing was written outside the target.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "raw_zip.h"
#include "support/temp_dir.h"

namespace tolvar_test {

std::string Ansi(const std::wstring& wide);
std::wstring Wide(const std::string& ansi);

// Every file and folder below `root`, as paths relative to it ("a\b.txt").
std::vector<std::wstring> ListTree(const std::wstring& root);

class ZipTest : public ::testing::Test {
protected:
    ZipTest();
    // root\a\b\target: where archives are extracted.
    const std::wstring& target() const { return target_; }
    std::string TargetA() const { return Ansi(target_); }
    // Writes `bytes` as root\archives\<name> and gives its ANSI path.
    std::string PutArchive(const std::string& name, const std::string& bytes);
    // What the tree holds outside the target and the archives folder (should be nothing);
    // also looks for `escapee` in the tree's ancestors and the drive's root.
    std::vector<std::wstring> WrittenOutside(const std::wstring& escapee = L"escaped.txt") const;

    TempDir root_;
    std::wstring target_;
};

}  // namespace tolvar_test
