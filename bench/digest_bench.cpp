// File digests of a 1 GiB file against a raw CryptHashData loop over the same file in this
// process, and against md5sum/sha1sum/sha256sum on the same file, timed by digest.prepare.sh.
// TOLVAR_BENCH_FILE names the file; without it a file is made in the temporary folder.
#include <windows.h>
#include <wincrypt.h>

#include <cstdint>
#include <memory>
#include <string>

#include "bench.h"
#include "core/win_handles.h"
#include "tolvar/digest/digest.h"

namespace {

// Also the figure that Bytes reports per iteration, so a file named by TOLVAR_BENCH_FILE must have
// this size for the throughput to be right. The ratios do not depend on it.
constexpr long long kFileBytes = 1LL << 30;
constexpr DWORD kRawBlock = 1u << 20;

std::wstring Widen(const std::string& text) {
    return std::wstring(text.begin(), text.end());  // the script's paths are ASCII
}

const std::wstring& BenchFile() {
    // The path is settled once per process, so the library and the baseline read the same file.
    static const std::wstring path = [] {
        std::string given = bench::Env("TOLVAR_BENCH_FILE");
        if (!given.empty()) return Widen(given);
        wchar_t temp[MAX_PATH + 1];
        DWORD n = GetTempPathW(MAX_PATH + 1, temp);
        std::wstring made = std::wstring(temp, n) + L"tolvar-bench-digest-1gib.bin";
        WIN32_FILE_ATTRIBUTE_DATA data;
        // A file left by an earlier run is reused only if its size is exactly 1 GiB (high part 0,
        // low part 0x40000000). A shorter one, say from an interrupted run, is written again from
        // the start.
        if (!GetFileAttributesExW(made.c_str(), GetFileExInfoStandard, &data) ||
            ((static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow) != kFileBytes) {
            VxTolvar::win::UniqueFile file(CreateFileW(made.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
            std::unique_ptr<uint64_t[]> block(new uint64_t[kRawBlock / 8]);
            // A fixed start value gives the same contents whenever the file is made. x carries on
            // from block to block, so the 1,024 blocks are not copies of each other; the unsigned
            // arithmetic wraps by definition.
            uint64_t x = 0x9E3779B97F4A7C15ull;
            for (long long done = 0; done < kFileBytes; done += kRawBlock) {
                for (DWORD i = 0; i < kRawBlock / 8; ++i) block[i] = (x = x * 6364136223846793005ull + 1442695040888963407ull);
                DWORD written = 0;
                WriteFile(file.get(), block.get(), kRawBlock, &written, nullptr);
            }
        }
        return made;
    }();
    return path;
}

// What a careful caller writes without the library: 1 MiB reads, each hashed where it landed.
std::string RawCryptoApi(const std::wstring& path, ALG_ID algorithm, DWORD providerType) {
    using namespace VxTolvar::win;
    // Declared before the hash so that it is destroyed after it: a hash object belongs to its
    // provider and has to go first.
    UniqueCryptProv provider;
    UniqueCryptHash hash;
    // CRYPT_VERIFYCONTEXT asks for no stored key container, which hashing does not need.
    if (!CryptAcquireContextW(provider.put(), nullptr, nullptr, providerType, CRYPT_VERIFYCONTEXT)) return {};
    if (!CryptCreateHash(provider.get(), algorithm, 0, 0, hash.put())) return {};
    UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return {};
    std::unique_ptr<BYTE[]> buffer(new BYTE[kRawBlock]);
    DWORD got = 0;
    // At the end of the file ReadFile succeeds with got at 0, which ends the loop. Passing got
    // rather than the block size keeps a short last read correct.
    while (ReadFile(file.get(), buffer.get(), kRawBlock, &got, nullptr) && got > 0) {
        if (!CryptHashData(hash.get(), buffer.get(), got, 0)) return {};
    }
    BYTE value[64];
    // Goes in as the buffer's capacity and comes back as the digest's length: 32 bytes for
    // SHA-256, 20 for SHA-1, 16 for MD5.
    DWORD length = sizeof value;
    if (!CryptGetHashParam(hash.get(), HP_HASHVAL, value, &length, 0)) return {};
    // The raw digest bytes, not hex text. The benchmark only checks that the result is not empty,
    // which is how every failure above is reported.
    return std::string(reinterpret_cast<char*>(value), length);
}

void Bytes(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileBytes);
}

void Register(const char* name, const char* label, const char* tool, std::string (*library)(const std::wstring&), ALG_ID algorithm,
              DWORD providerType) {
    const std::string operation = std::string(name) + "/1GiB";
    bench::Compare(
        operation,
        [library](benchmark::State& state) {
            // The lambdas run long after Register has returned, so they capture the function
            // pointer and the algorithm values by copy.
            for (auto _ : state) {
                if (library(BenchFile()).empty()) state.SkipWithError("no digest");
            }
            Bytes(state);
        },
        std::string("CryptHashData-loop-") + label + "/1GiB",
        [algorithm, providerType](benchmark::State& state) {
            for (auto _ : state) {
                if (RawCryptoApi(BenchFile(), algorithm, providerType).empty()) state.SkipWithError("no digest");
            }
            Bytes(state);
        },
        [](bench::Benchmark* b) { b->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true); });
    // Needs the same string as the registration above, since the ratio is looked up by that key.
    bench::CompareExternal(operation, tool);
}

}  // namespace

void RegisterBenchmarks() {
    // SHA-256 needs the PROV_RSA_AES provider type; PROV_RSA_FULL offers only the older SHA-1 and
    // MD5 used below.
    Register("GetFileSha256Hex", "SHA256", "sha256sum", VxTolvar::GetFileSha256Hex, CALG_SHA_256, PROV_RSA_AES);
    Register("GetFileSha1Hex", "SHA1", "sha1sum", VxTolvar::GetFileSha1Hex, CALG_SHA1, PROV_RSA_FULL);
    Register("GetFileMd5Hex", "MD5", "md5sum", VxTolvar::GetFileMd5Hex, CALG_MD5, PROV_RSA_FULL);
}
