// Tree deletes on one flat folder of N small files (1k, 4k, 16k): DeleteDirectory,
// DeletePathFiles and DeleteDeepDirectoryW, each beside the raw walk a caller would write
// (FindFirstFileW/FindNextFileW, DeleteFileW per file, RemoveDirectoryW). The tree is made
// again, untimed, before every iteration. Growth: the time per file at 16k against that at 1k
// (1 when linear).
#include <windows.h>

#include <string>

#include "bench.h"
#include "core/win_handles.h"
#include "tolvar/files/directory_ops.h"

namespace {

std::wstring Root() {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    return std::wstring(temp) + L"tolvar-files-bench-" + std::to_wstring(GetCurrentProcessId());
}

void MakeFlatTree(const std::wstring& root, int64_t files) {
    CreateDirectoryW(root.c_str(), nullptr);
    for (int64_t i = 0; i < files; ++i) {
        const std::wstring name = root + L"\\file-" + std::to_wstring(i) + L".txt";
        VxTolvar::win::UniqueFile f(
            CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        DWORD written = 0;
        if (f) WriteFile(f.get(), "x", 1, &written, nullptr);
    }
}

void RawWalkDelete(const std::wstring& root) {
    WIN32_FIND_DATAW found;
    if (VxTolvar::win::UniqueFind find(FindFirstFileW((root + L"\\*").c_str(), &found)); find) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            DeleteFileW((root + L"\\" + name).c_str());
        } while (FindNextFileW(find.get(), &found));
    }
    RemoveDirectoryW(root.c_str());
}

template <typename Delete>
void Run(benchmark::State& state, Delete remove) {
    const std::wstring root = Root();
    for (auto _ : state) {
        state.PauseTiming();
        RawWalkDelete(root);
        MakeFlatTree(root, state.range(0));
        state.ResumeTiming();
        remove(root);
    }
    state.PauseTiming();
    if (GetFileAttributesW(root.c_str()) != INVALID_FILE_ATTRIBUTES) state.SkipWithError("the tree was not deleted");
    RawWalkDelete(root);
    state.ResumeTiming();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void DeleteDirectoryFlat(benchmark::State& s) { Run(s, [](const std::wstring& r) { VxTolvar::DeleteDirectory(r.c_str()); }); }
void DeletePathFilesFlat(benchmark::State& s) { Run(s, [](const std::wstring& r) { VxTolvar::DeletePathFiles(r); }); }
void DeleteDeepFlat(benchmark::State& s) { Run(s, [](const std::wstring& r) { VxTolvar::DeleteDeepDirectoryW(r); }); }
void RawWalkFlat(benchmark::State& s) { Run(s, RawWalkDelete); }

}  // namespace

void RegisterBenchmarks() {
    const bench::Setup setup = [](bench::Benchmark* b) {
        b->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);
    };
    const std::vector<int64_t> sizes = {1024, 4096, 16384};
    bench::Compare("DeleteDirectory/flat", DeleteDirectoryFlat, "RawWalk/flat (for DeleteDirectory)", RawWalkFlat, setup, sizes);
    bench::Compare("DeletePathFiles/flat", DeletePathFilesFlat, "RawWalk/flat (for DeletePathFiles)", RawWalkFlat, setup, sizes);
    bench::Compare("DeleteDeepDirectoryW/flat", DeleteDeepFlat, "RawWalk/flat (for DeleteDeepDirectoryW)", RawWalkFlat, setup,
                   sizes);
    bench::ComparePerUnit("DeleteDirectory/flat/16384", 16384, "DeleteDirectory/flat/1024", 1024);
    bench::ComparePerUnit("RawWalk/flat (for DeleteDirectory)/16384", 16384, "RawWalk/flat (for DeleteDirectory)/1024", 1024);
}
