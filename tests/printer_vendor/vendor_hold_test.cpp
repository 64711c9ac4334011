// The window between the signature check and the load: the checked file cannot be changed,
// replaced or removed in it, and a library that is not the checked file is never handed out.
// Runs in the test program's own folder (the application folder here), in a unique subfolder.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "core/win_handles.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "tolvar/printer_vendor/vendor_dll_mgr.h"
#include "printer_vendor/vendor_dll_mgr_internal.h"
#include "process/signature_verify_internal.h"

namespace {

using VxTolvar::vendor_detail::SetVerifiedHookForTesting;
using VxTolvar::win::UniqueFile;
using VxTolvar::win::UniqueModule;

std::wstring Fixture(const wchar_t* kind) {
    return tolvar_test::ExeDir() + L"\\vendor_fixture\\" + kind + L"\\VendorFixture.dll";
}

bool ModuleIsSigned(HMODULE module) {
    const auto* base = reinterpret_cast<const unsigned char*>(module);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(
        base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    return nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_SECURITY].Size != 0;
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
    a->written = UniqueFile(CreateFileW(path.c_str(), GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, 0, nullptr))
                     .valid();
    a->overwritten = CopyFileW(a->unsignedCopy.c_str(), path.c_str(), FALSE) != 0;
    a->renamed = MoveFileExW(path.c_str(), (path + L".old").c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
    a->deleted = DeleteFileW(path.c_str()) != 0;
}

TEST_F(VendorHold, TheCheckedFileCannotBeChangedBeforeItIsLoaded) {
    Attempts attempts;
    attempts.unsignedCopy = Fixture(L"unsigned");
    SetVerifiedHookForTesting(&TryToReplace, &attempts);
    VendorDllMgr manager;
    HMODULE loaded = nullptr;
    ASSERT_TRUE(manager.GetDeviceHandle(loaded, DllName()));
    UniqueModule module(loaded);
    ASSERT_NE(module.get(), nullptr);
    EXPECT_TRUE(attempts.called);
    EXPECT_FALSE(attempts.written);
    EXPECT_FALSE(attempts.overwritten);
    EXPECT_FALSE(attempts.renamed);
    EXPECT_FALSE(attempts.deleted);
    module.reset();  // unloaded before the file is read back
    EXPECT_EQ(tolvar_test::ReadFileBytes(library_), original_);
}

struct FolderSwap {
    std::wstring folder;
    bool moved = false;
};

// Tries to replace the whole folder under the checked file.
void SwapFolder(const std::wstring&, void* context) {
    auto* s = static_cast<FolderSwap*>(context);
    s->moved = MoveFileW(s->folder.c_str(), (s->folder + L"_moved").c_str()) != 0;
    if (!s->moved) return;
    tolvar_test::MakeDirs(s->folder);
    CopyFileW(Fixture(L"unsigned").c_str(), (s->folder + L"\\Vendor.dll").c_str(), FALSE);
}

// Wine lets a folder holding an open file be renamed; the loader holds the folders themselves
// (without delete sharing), which no system lets be renamed.
TEST_F(VendorHold, TheFoldersOfTheCheckedFileCannotBeMovedBeforeItIsLoaded) {
    FolderSwap swap;
    swap.folder = folder_;
    SetVerifiedHookForTesting(&SwapFolder, &swap);
    VendorDllMgr manager;
    HMODULE loaded = nullptr;
    ASSERT_TRUE(manager.GetDeviceHandle(loaded, DllName()));
    UniqueModule module(loaded);
    EXPECT_FALSE(swap.moved);
    EXPECT_TRUE(ModuleIsSigned(module.get()));
    module.reset();
    EXPECT_FALSE(tolvar_test::PathExists(library_ + L".unsigned-ran"));
}

// A library of the second expected signer is verified once, not once per accepted name.
TEST_F(VendorHold, TheLibraryIsVerifiedOnce) {
    ASSERT_TRUE(CopyFileW(Fixture(L"second").c_str(), library_.c_str(), FALSE));
    VendorDllMgr manager;
    for (bool loads : {true, false}) {
        if (!loads) {
            ASSERT_TRUE(CopyFileW(Fixture(L"other").c_str(), library_.c_str(), FALSE));
        }
        const unsigned long before = VxTolvar::trust::ProviderVerifyCallsForTesting();
        HMODULE loaded = nullptr;
        EXPECT_EQ(manager.GetDeviceHandle(loaded, DllName()), loads);
        UniqueModule module(loaded);
        EXPECT_EQ(VxTolvar::trust::ProviderVerifyCallsForTesting() - before, 1u) << "loads=" << loads;
    }
}

// The holds share with each other: loads of one library from two threads at once all succeed.
TEST_F(VendorHold, ConcurrentLoadsOfOneLibraryAllSucceed) {
    VendorDllMgr manager;
    std::atomic<int> failures{0};
    auto load = [&] {
        for (int i = 0; i < 40; ++i) {
            HMODULE loaded = nullptr;
            if (manager.GetDeviceHandle(loaded, DllName())) {
                UniqueModule module(loaded);
            } else {
                ++failures;
            }
        }
    };
    std::thread a(load), b(load);
    a.join();
    b.join();
    EXPECT_EQ(failures.load(), 0);
}

// The Windows calls read the name up to its first NUL; the library loaded must be the file they
// checked, not "<that name>.dll" found because the extension sat after the NUL.
TEST_F(VendorHold, ANameWithAnEmbeddedNulLoadsTheCheckedFile) {
    ASSERT_TRUE(CopyFileW(Fixture(L"first").c_str(), (folder_ + L"\\vendorlib").c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(Fixture(L"unsigned").c_str(), (folder_ + L"\\vendorlib.dll").c_str(), FALSE));
    VendorDllMgr manager;
    HMODULE loaded = nullptr;
    const std::string name = tolvar_test::Narrow(folderName_) + "\\vendorlib" + std::string(1, '\0') + ".dll";
    ASSERT_TRUE(manager.GetDeviceHandle(loaded, name));
    UniqueModule(loaded).reset();  // unloaded here, before the markers are looked at
    EXPECT_NE(GetFileAttributesW((folder_ + L"\\vendorlib.loaded").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesW((folder_ + L"\\vendorlib.dll.loaded").c_str()), INVALID_FILE_ATTRIBUTES);
}

// A signed library in one folder, an unsigned one of the same name in a sibling, and a thread
// swapping the two folders by renames while the loader runs: whichever folder sits at the path
// when it is checked must be the one loaded. A fixed number of loads, each with its own chance
// of landing a swap between the check and the load.
TEST(VendorRace, SwappedFoldersNeverGetAnUnsignedLibraryLoaded) {
    const std::wstring name = L"vendor_race_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                              std::to_wstring(GetTickCount64());
    const std::wstring checked = tolvar_test::ExeDir() + L"\\" + name;
    const std::wstring other = checked + L"_other";
    const std::wstring aside = checked + L"_aside";
    ASSERT_TRUE(tolvar_test::MakeDirs(checked));
    ASSERT_TRUE(tolvar_test::MakeDirs(other));
    ASSERT_TRUE(CopyFileW(Fixture(L"first").c_str(), (checked + L"\\p.dll").c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(Fixture(L"unsigned").c_str(), (other + L"\\p.dll").c_str(), FALSE));

    std::atomic<bool> stop{false};
    std::atomic<int> swaps{0};
    std::thread swapper([&] {
        while (!stop) {
            if (!MoveFileW(checked.c_str(), aside.c_str())) continue;  // refused while the loader holds it
            // Neither of these two is ever held by the loader.
            MoveFileW(other.c_str(), checked.c_str());
            MoveFileW(aside.c_str(), other.c_str());
            ++swaps;
        }
    });

    constexpr int kRounds = 400;
    const std::string dllName = tolvar_test::Narrow(name) + "\\p.dll";
    int loaded = 0, unsignedHandedOut = 0, unsignedRan = 0;
    {
        VendorDllMgr manager;
        for (int round = 0; round < kRounds; ++round) {
            HMODULE raw = nullptr;
            if (manager.GetDeviceHandle(raw, dllName)) {
                UniqueModule module(raw);  // unloaded at the end of this block
                ++loaded;
                if (!ModuleIsSigned(module.get())) ++unsignedHandedOut;
            }
            // Wherever the swaps have taken it by now.
            for (const std::wstring& folder : {checked, other, aside}) {
                if (DeleteFileW((folder + L"\\p.dll.unsigned-ran").c_str())) ++unsignedRan;
            }
        }
    }
    stop = true;
    swapper.join();
    for (const std::wstring& folder : {checked, other, aside}) {
        if (DeleteFileW((folder + L"\\p.dll.unsigned-ran").c_str())) ++unsignedRan;
    }
    RecordProperty("loaded", loaded);
    RecordProperty("swaps", swaps.load());
    const std::string of = " of " + std::to_string(kRounds) + " loads, " + std::to_string(swaps.load()) + " swaps";
    EXPECT_EQ(unsignedRan, 0) << "times the unsigned library's DllMain ran" << of;
    EXPECT_EQ(unsignedHandedOut, 0) << "times GetDeviceHandle returned the unsigned library" << of;
    // The race did take place: folders were swapped, and the signed library still loads.
    EXPECT_GT(swaps.load(), 0);
    EXPECT_GT(loaded, 0);
    for (const std::wstring& folder : {checked, other, aside}) tolvar_test::RemoveTree(folder);
}

// The build makes "vendor_link", a folder link (a reparse point) to "vendor_link_target", which
// holds a signed library. The link could be pointed elsewhere while its target is held, so a
// path through it is refused; the same file by its real folder loads.
TEST(VendorLinks, APathThroughAFolderLinkIsRefused) {
    const std::wstring link = tolvar_test::ExeDir() + L"\\vendor_link";
    const std::wstring target = tolvar_test::ExeDir() + L"\\vendor_link_target";
    const DWORD attributes = GetFileAttributesW(link.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        GTEST_SKIP() << "no folder link beside the test program (the build makes one on Linux)";
    }
    const std::wstring marker = target + L"\\VendorFixture.dll.loaded";
    DeleteFileW(marker.c_str());
    VendorDllMgr manager;
    {
        tolvar_test::LogCapture log;
        HMODULE module = reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x5A5A));
        EXPECT_FALSE(manager.GetDeviceHandle(module, "vendor_link\\VendorFixture.dll"));
        EXPECT_EQ(module, reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x5A5A)));
        EXPECT_TRUE(log.Contains(LOG_LEVEL_ERROR, L"signature is not verified(VendorDllMgr::GetDeviceHandle)"));
        EXPECT_FALSE(tolvar_test::PathExists(marker));
    }
    HMODULE loaded = nullptr;
    ASSERT_TRUE(manager.GetDeviceHandle(loaded, "vendor_link_target\\VendorFixture.dll"));
    UniqueModule(loaded).reset();  // unloaded here, before the markers are looked at
    EXPECT_TRUE(tolvar_test::PathExists(marker));
    DeleteFileW(marker.c_str());
}

}  // namespace
