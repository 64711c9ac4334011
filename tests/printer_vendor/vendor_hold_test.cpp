// The window between the signature check and the load: the checked file cannot be changed,
// replaced or removed in it, and a library that is not the checked file is never handed out.
// Runs in the test program's own folder (the application folder here), in a unique subfolder.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "tolvar/printer_vendor/vendor_dll_mgr.h"
#include "printer_vendor/vendor_dll_mgr_internal.h"

namespace {

using VxTolvar::vendor_detail::SetVerifiedHookForTesting;

std::wstring Fixture(const wchar_t* kind) {
    return tolvar_test::ExeDir() + L"\\vendor_fixture\\" + kind + L"\\VendorFixture.dll";
}

class VendorHold : public ::testing::Test {
protected:
    void SetUp() override {
        folderName_ = L"vendor_hold_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                      std::to_wstring(GetTickCount64());
        folder_ = tolvar_test::ExeDir() + L"\\" + folderName_;
        ASSERT_TRUE(tolvar_test::MakeDirs(folder_));
        library_ = folder_ + L"\\Vendor.dll";
        ASSERT_TRUE(CopyFileW(Fixture(L"first").c_str(), library_.c_str(), FALSE));
        original_ = tolvar_test::ReadFileBytes(library_);
    }
    void TearDown() override {
        SetVerifiedHookForTesting(nullptr, nullptr);
        tolvar_test::RemoveTree(folder_);
        tolvar_test::RemoveTree(folder_ + L"_moved");
    }
    std::string DllName() const { return tolvar_test::Narrow(folderName_) + "\\Vendor.dll"; }

    std::wstring folderName_, folder_, library_;
    std::string original_;
};

struct Attempts {
    std::wstring unsignedCopy;
    bool called = false;
    bool written = false, deleted = false, renamed = false, overwritten = false;
};

void TryToReplace(const std::wstring& path, void* context) {
    auto* a = static_cast<Attempts*>(context);
    a->called = true;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    a->written = file != INVALID_HANDLE_VALUE;
    if (a->written) CloseHandle(file);
    a->overwritten = CopyFileW(a->unsignedCopy.c_str(), path.c_str(), FALSE) != 0;
    a->renamed = MoveFileExW(path.c_str(), (path + L".old").c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
    a->deleted = DeleteFileW(path.c_str()) != 0;
}

TEST_F(VendorHold, TheCheckedFileCannotBeChangedBeforeItIsLoaded) {
    Attempts attempts;
    attempts.unsignedCopy = Fixture(L"unsigned");
    SetVerifiedHookForTesting(&TryToReplace, &attempts);
    VendorDllMgr manager;
    HMODULE module = nullptr;
    ASSERT_TRUE(manager.GetDeviceHandle(module, DllName()));
    ASSERT_NE(module, nullptr);
    EXPECT_TRUE(attempts.called);
    EXPECT_FALSE(attempts.written);
    EXPECT_FALSE(attempts.overwritten);
    EXPECT_FALSE(attempts.renamed);
    EXPECT_FALSE(attempts.deleted);
    FreeLibrary(module);
    EXPECT_EQ(tolvar_test::ReadFileBytes(library_), original_);
}

struct FolderSwap {
    std::wstring folder;
    bool swapped = false;
};

// Replaces the whole folder under the checked file. Windows refuses to rename a folder holding an
// open file; Wine allows it, and then the loader maps a file that was never checked.
void SwapFolder(const std::wstring&, void* context) {
    auto* s = static_cast<FolderSwap*>(context);
    if (!MoveFileW(s->folder.c_str(), (s->folder + L"_moved").c_str())) return;
    s->swapped = tolvar_test::MakeDirs(s->folder) &&
                 CopyFileW(Fixture(L"unsigned").c_str(), (s->folder + L"\\Vendor.dll").c_str(), FALSE);
}

TEST_F(VendorHold, ALibraryOtherThanTheCheckedFileIsNotHandedOut) {
    FolderSwap swap;
    swap.folder = folder_;
    SetVerifiedHookForTesting(&SwapFolder, &swap);
    tolvar_test::LogCapture log;
    VendorDllMgr manager;
    HMODULE module = reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x5A5A));
    const bool loaded = manager.GetDeviceHandle(module, DllName());
    if (swap.swapped) {
        EXPECT_FALSE(loaded);
        EXPECT_EQ(module, reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x5A5A)));
        EXPECT_TRUE(log.Contains(LOG_LEVEL_ERROR, L"signature is not verified(VendorDllMgr::GetDeviceHandle)"));
        // The swapped-in library was mapped and released again, not kept.
        EXPECT_EQ(GetModuleHandleW(library_.c_str()), nullptr);
    } else {
        // As on Windows: the folder could not be moved, so the checked file is what loaded.
        ASSERT_TRUE(loaded);
        FreeLibrary(module);
    }
}

// The Windows calls read the name up to its first NUL; the library loaded must be the file they
// checked, not "<that name>.dll" found because the extension sat after the NUL.
TEST_F(VendorHold, ANameWithAnEmbeddedNulLoadsTheCheckedFile) {
    ASSERT_TRUE(CopyFileW(Fixture(L"first").c_str(), (folder_ + L"\\vendorlib").c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(Fixture(L"unsigned").c_str(), (folder_ + L"\\vendorlib.dll").c_str(), FALSE));
    VendorDllMgr manager;
    HMODULE module = nullptr;
    const std::string name = tolvar_test::Narrow(folderName_) + "\\vendorlib" + std::string(1, '\0') + ".dll";
    ASSERT_TRUE(manager.GetDeviceHandle(module, name));
    FreeLibrary(module);
    EXPECT_NE(GetFileAttributesW((folder_ + L"\\vendorlib.loaded").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesW((folder_ + L"\\vendorlib.dll.loaded").c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
