// Zip archives on a generated tree of about 200 MiB (bench/archive.prepare.sh makes it):
//   ToZip of the tree against Info-ZIP `zip -r -6` of it, and UnCompress of Info-ZIP's archive
//   against `unzip` of it, both timed natively by the script (external baselines);
//   each also against a file-system-only replay in this process: the same files read (or
//   written, with the same folders, 8 KiB pieces and time stamps) without any compression.
//   Under Wine that replay is what the file system calls cost; its ratio is their share.
// UnCompress of archives of 1k, 4k and 16k small entries into one flat folder, against the
// same extraction written directly on minizip and _wfopen (each file created, written, time
// stamped); the time per entry at 16k against that at 1k shows whether it grows linearly.
#include <windows.h>
#include <direct.h>
#include <io.h>

#include <cstdio>
#include <string>
#include <vector>

#include <unzip.h>
#include <zip.h>

#include "bench.h"
#include "core/win_handles.h"
#include "tolvar/archive/zip_helper.h"

namespace {

struct TreeFile {
    std::wstring relative;
    ULONGLONG size;
};

std::wstring Wide(const std::string& text) {
    std::wstring out(text.size(), L'\0');
    out.resize(static_cast<size_t>(
        MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &out[0], static_cast<int>(out.size()))));
    return out;
}

void Walk(const std::wstring& root, const std::wstring& relative, std::vector<TreeFile>& files,
          std::vector<std::wstring>& folders) {
    WIN32_FIND_DATAW found;
    VxTolvar::win::UniqueFind find(FindFirstFileW((root + relative + L"*").c_str(), &found));
    if (!find) return;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            folders.push_back(relative + name);
            Walk(root, relative + name + L"\\", files, folders);
        } else {
            files.push_back({relative + name, (static_cast<ULONGLONG>(found.nFileSizeHigh) << 32) | found.nFileSizeLow});
        }
    } while (FindNextFileW(find.get(), &found));
}

void RemoveTree(const std::wstring& path) {
    WIN32_FIND_DATAW found;
    // The search is closed before the folder itself is removed.
    if (VxTolvar::win::UniqueFind find(FindFirstFileW((path + L"\\*").c_str(), &found)); find) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring full = path + L"\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(full);
            } else {
                DeleteFileW(full.c_str());
            }
        } while (FindNextFileW(find.get(), &found));
    }
    RemoveDirectoryW(path.c_str());
}

struct Inputs {
    std::string dir;  // ANSI
    std::string tree;
    std::string infozipArchive;
    std::vector<TreeFile> files;
    std::vector<std::wstring> folders;
    ULONGLONG bytes = 0;
    ULONGLONG archiveBytes = 0;
};

Inputs& In() {
    static Inputs inputs;
    return inputs;
}

void Bytes(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(In().bytes));
}

void ToZipTree(benchmark::State& state) {
    const std::string out = In().dir + "\\tolvar.zip";
    for (auto _ : state) {
        state.PauseTiming();
        DeleteFileA(out.c_str());
        state.ResumeTiming();
        ZipHelper zip;
        if (!zip.AddDir(In().tree, nullptr).ToZip(out)) state.SkipWithError("ToZip failed");
    }
    Bytes(state);
}

// What ToZip does to the file system: every file read in 8 KiB pieces (with its find for the
// time stamp), and an archive of the same size written in 8 KiB pieces.
void ReadTreeWriteArchive(benchmark::State& state) {
    const std::wstring tree = Wide(In().tree) + L"\\";
    const std::wstring out = Wide(In().dir) + L"\\replay.zip";
    std::vector<char> buffer(8192);
    for (auto _ : state) {
        std::FILE* archive = _wfopen(out.c_str(), L"wb");
        ULONGLONG left = In().archiveBytes;
        for (const TreeFile& f : In().files) {
            WIN32_FIND_DATAW found;
            VxTolvar::win::UniqueFind(FindFirstFileW((tree + f.relative).c_str(), &found));  // opened and closed
            std::FILE* in = _wfopen((tree + f.relative).c_str(), L"rb");
            if (!in) continue;
            size_t got;
            ULONGLONG read = 0;
            while ((got = std::fread(buffer.data(), 1, buffer.size(), in)) > 0) read += got;
            std::fclose(in);
            // The archive grows in step with the input, at the archive's overall ratio.
            ULONGLONG share = In().bytes ? In().archiveBytes * read / In().bytes : 0;
            for (; share > 0 && left > 0;) {
                const size_t piece = static_cast<size_t>(share < buffer.size() ? share : buffer.size());
                std::fwrite(buffer.data(), 1, piece, archive);
                share -= piece;
                left -= piece < left ? piece : left;
            }
        }
        std::fclose(archive);
    }
    Bytes(state);
}

void UnCompressInfozip(benchmark::State& state) {
    const std::string out = In().dir + "\\tolvar-out";
    for (auto _ : state) {
        state.PauseTiming();
        RemoveTree(Wide(out));
        state.ResumeTiming();
        if (!ZipCompress::UnCompress(In().infozipArchive.c_str(), out.c_str(), nullptr, nullptr))
            state.SkipWithError("UnCompress failed");
    }
    Bytes(state);
}

// What UnCompress does to the file system: the tree's folders made, every file created and
// written in 8 KiB pieces, its time stamps set; no inflating.
void WriteTree(benchmark::State& state) {
    const std::wstring out = Wide(In().dir) + L"\\replay-out";
    std::vector<char> buffer(8192, 'r');
    FILETIME stamp;
    DosDateTimeToFileTime(0x58A1, 0x6000, &stamp);
    for (auto _ : state) {
        state.PauseTiming();
        RemoveTree(out);
        state.ResumeTiming();
        _wmkdir(out.c_str());
        for (const std::wstring& folder : In().folders) _wmkdir((out + L"\\" + folder).c_str());
        for (const TreeFile& f : In().files) {
            const std::wstring path = out + L"\\" + f.relative;
            std::FILE* file = _wfopen(path.c_str(), L"wb");
            if (!file) continue;
            std::setvbuf(file, nullptr, _IOFBF, 64 * 1024);  // as the extraction does
            for (ULONGLONG left = f.size; left > 0;) {
                const size_t piece = static_cast<size_t>(left < buffer.size() ? left : buffer.size());
                std::fwrite(buffer.data(), 1, piece, file);
                left -= piece;
            }
            std::fflush(file);
            SetFileTime(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))), &stamp, nullptr, &stamp);
            std::fclose(file);
        }
    }
    Bytes(state);
}

// ---- flat extraction -------------------------------------------------------------------------

constexpr int64_t kFlatSizes[] = {1024, 4096, 16384};

std::string FlatArchive(int64_t entries) { return In().dir + "\\flat-" + std::to_string(entries) + ".zip"; }

// Made once and kept: `entries` deflated entries of about 100 bytes, all in the top folder.
bool MakeFlatArchive(int64_t entries) {
    const std::string path = FlatArchive(entries);
    if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    const std::string temporary = path + ".part";
    zipFile zip = zipOpen(temporary.c_str(), APPEND_STATUS_CREATE);
    if (!zip) return false;
    bool ok = true;
    for (int64_t i = 0; i < entries && ok; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "file%06lld.txt", static_cast<long long>(i));
        const std::string data = std::string("entry ") + name + " of a flat archive, a small text file\r\n" +
                                 std::string(static_cast<size_t>(i % 40), 'x');
        zip_fileinfo info = {};
        info.dosDate = 0x58A16000;
        ok = zipOpenNewFileInZip(zip, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION) ==
                 ZIP_OK &&
             zipWriteInFileInZip(zip, data.data(), static_cast<unsigned>(data.size())) == ZIP_OK &&
             zipCloseFileInZip(zip) == ZIP_OK;
    }
    ok = zipClose(zip, nullptr) == ZIP_OK && ok;
    return ok && MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

void UnCompressFlat(benchmark::State& state) {
    const std::string zip = FlatArchive(state.range(0));
    const std::string out = In().dir + "\\flat-out";
    for (auto _ : state) {
        state.PauseTiming();
        RemoveTree(Wide(out));
        state.ResumeTiming();
        if (!ZipCompress::UnCompress(zip.c_str(), out.c_str(), nullptr, nullptr)) state.SkipWithError("UnCompress failed");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The same extraction written directly: minizip reads each entry, _wfopen creates its file,
// 8 KiB pieces are written and the entry's time stamps set.
void MinizipWfopenFlat(benchmark::State& state) {
    const std::string zip = FlatArchive(state.range(0));
    const std::wstring out = Wide(In().dir) + L"\\flat-raw";
    std::vector<char> buffer(8192);
    for (auto _ : state) {
        state.PauseTiming();
        RemoveTree(out);
        state.ResumeTiming();
        _wmkdir(out.c_str());
        unzFile archive = unzOpen(zip.c_str());
        if (!archive) {
            state.SkipWithError("unzOpen failed");
            break;
        }
        for (int code = unzGoToFirstFile(archive); code == UNZ_OK; code = unzGoToNextFile(archive)) {
            char name[261] = {};
            unz_file_info64 info;
            if (unzGetCurrentFileInfo64(archive, &info, name, 260, nullptr, 0, nullptr, 0) != UNZ_OK ||
                unzOpenCurrentFile(archive) != UNZ_OK)
                break;
            std::FILE* file = _wfopen((out + L"\\" + Wide(name)).c_str(), L"wb");
            if (file) {
                std::setvbuf(file, nullptr, _IOFBF, 64 * 1024);
                int got;
                while ((got = unzReadCurrentFile(archive, buffer.data(), static_cast<unsigned>(buffer.size()))) > 0)
                    std::fwrite(buffer.data(), 1, static_cast<size_t>(got), file);
                std::fflush(file);
                FILETIME local, stamp;
                DosDateTimeToFileTime(static_cast<WORD>(info.dosDate >> 16), static_cast<WORD>(info.dosDate), &local);
                LocalFileTimeToFileTime(&local, &stamp);
                SetFileTime(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))), &stamp, nullptr, &stamp);
                std::fclose(file);
            }
            unzCloseCurrentFile(archive);
        }
        unzClose(archive);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

void RegisterBenchmarks() {
    Inputs& in = In();
    in.dir = bench::Env("TOLVAR_BENCH_ARCHIVE_DIR");
    if (in.dir.empty()) {
        std::printf("bench_archive: no inputs (TOLVAR_BENCH_ARCHIVE_DIR): run it through scripts/dev bench\n");
        return;
    }
    in.tree = in.dir + "\\tree";
    in.infozipArchive = in.dir + "\\infozip.zip";
    Walk(Wide(in.tree) + L"\\", L"", in.files, in.folders);
    for (const TreeFile& f : in.files) in.bytes += f.size;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (GetFileAttributesExA(in.infozipArchive.c_str(), GetFileExInfoStandard, &data))
        in.archiveBytes = (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    std::printf("bench_archive: %zu files, %.1f MiB; Info-ZIP's archive %.1f MiB\n", in.files.size(),
                static_cast<double>(in.bytes) / (1 << 20), static_cast<double>(in.archiveBytes) / (1 << 20));

    const bench::Setup once = [](bench::Benchmark* b) { b->Iterations(1)->Repetitions(2)->Unit(benchmark::kMillisecond); };
    bench::Compare("ToZip/tree", ToZipTree, "FileSystemOnly/read tree, write archive", ReadTreeWriteArchive, once);
    bench::CompareExternal("ToZip/tree", "infozip_zip");
    bench::Compare("UnCompress/infozip.zip", UnCompressInfozip, "FileSystemOnly/write tree", WriteTree, once);
    bench::CompareExternal("UnCompress/infozip.zip", "infozip_unzip");

    std::vector<int64_t> sizes;
    for (int64_t entries : kFlatSizes) {
        if (MakeFlatArchive(entries)) {
            sizes.push_back(entries);
        } else {
            std::printf("bench_archive: cannot make %s\n", FlatArchive(entries).c_str());
        }
    }
    if (sizes.empty()) return;
    const bench::Setup flat = [](bench::Benchmark* b) { b->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond); };
    bench::Compare("UnCompress/flat", UnCompressFlat, "MinizipWfopen/flat", MinizipWfopenFlat, flat, sizes);
    const double first = static_cast<double>(sizes.front());
    for (size_t i = 1; i < sizes.size(); ++i) {
        const std::string n = std::to_string(static_cast<long long>(sizes[i]));
        const std::string f = std::to_string(static_cast<long long>(sizes.front()));
        bench::ComparePerUnit("UnCompress/flat/" + n, static_cast<double>(sizes[i]), "UnCompress/flat/" + f, first);
        bench::ComparePerUnit("MinizipWfopen/flat/" + n, static_cast<double>(sizes[i]), "MinizipWfopen/flat/" + f,
                              first);
    }
}
