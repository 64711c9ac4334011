// tolvar hash [--md5|--sha1|--sha256] FILE... [--json]: file digests in the form sha256sum
// prints them ("<lower-case hex>  <name>"), so the output can be checked with `sha256sum -c`
// on Linux; names are printed as given, with "\" turned into "/".
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "args.h"
#include "commands.h"
#include "console.h"
#include "tolvar/digest/digest.h"
#include "tolvar/files/file_primitives.h"
#include "tolvar/streams/stream.h"

namespace tolvar_cli {

namespace {

const char kHashUsage[] =
    "usage: tolvar hash [--md5|--sha1|--sha256] FILE... [--json]\n"
    "  prints \"<digest>  <file>\" per file, as md5sum/sha1sum/sha256sum do (SHA-256 by default);\n"
    "  above 64 MiB a progress line goes to standard error when that is a console.\n"
    "  --json: {\"algorithm\", \"files\": [{\"file\", \"digest\"} or {\"file\", \"error\"}]}\n"
    "  exit code 1 when some file could not be read\n";

// Files above this size show a progress line on a console.
constexpr long long kProgressAbove = 64LL << 20;
// Bytes hashed between two updates of the progress line.
constexpr long long kProgressStep = 16LL << 20;

// Ties an option to two ways of computing the same digest: `file` handles a whole file in one
// call, while `openMode` and `make` let HashWithProgress feed the digest in steps. `make` returns
// a new object that the caller must delete.
struct Algorithm {
    const char* flag;
    const char* name;
    std::string (*file)(const std::wstring&);
    unsigned int openMode;  // as the library's file digest opens the file
    VxTolvar::CryptBase* (*make)();
};

// RunHash takes its default by position, so SHA-256 has to stay the third entry.
const Algorithm kAlgorithms[] = {
    {"--md5", "md5", VxTolvar::GetFileMd5Hex, 0x40, [] { return static_cast<VxTolvar::CryptBase*>(new VxTolvar::CryptMD5); }},
    {"--sha1", "sha1", VxTolvar::GetFileSha1Hex, 0x00, [] { return static_cast<VxTolvar::CryptBase*>(new VxTolvar::CryptSHA1); }},
    {"--sha256", "sha256", VxTolvar::GetFileSha256Hex, 0x40, [] { return static_cast<VxTolvar::CryptBase*>(new VxTolvar::CryptSHA256); }},
};

// Changes ASCII letters only, independent of the locale. It brings the one-call digests to the
// lower case that ToHex produces.
std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return text;
}

std::string ShownName(const std::wstring& path) {
    std::string name = Utf8(path);
    for (char& c : name) if (c == '\\') c = '/';
    return name;
}

bool StderrIsConsole() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != FALSE;
}

// High half of each byte first: 0xAF gives "af".
std::string ToHex(const unsigned char* bytes, size_t length) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (size_t i = 0; i < length; ++i) {
        hex += kDigits[bytes[i] >> 4];
        hex += kDigits[bytes[i] & 15];
    }
    return hex;
}

// The digest with a progress line, in steps through the digest object ("" on failure).
std::string HashWithProgress(const Algorithm& algorithm, const std::wstring& path, long long size) {
    VxTolvar::FileStream file(path, algorithm.openMode);
    if (!file.IsOpened()) return std::string();
    std::unique_ptr<VxTolvar::CryptBase> digest(algorithm.make());
    digest->Init();
    const std::string name = ShownName(path);
    // Only files above kProgressAbove come here, so `size` is never zero in the percentage below.
    // A digest that stops being ready ends the loop early.
    for (long long done = 0; done < size && digest->IsReady();) {
        // The last step takes the remainder: 100 MiB runs as six steps of 16 MiB and one of 4,
        // showing 16%, 32% and so on up to 96% and 100%.
        const long long n = size - done < kProgressStep ? size - done : kProgressStep;
        digest->Update(file, n);
        done += n;
        Err("\r" + name + ": " + std::to_string(done * 100 / size) + "%");
    }
    // Blanks out the progress line: 6 is the length of ": 100%", the longest text after the name.
    Err("\r" + std::string(name.size() + 6, ' ') + "\r");
    std::vector<unsigned char> raw(digest->DigestLen());
    digest->Final(raw.data());
    // Checked again after Final, so a failure in any step yields "" and not a digest of partial
    // data.
    return digest->IsReady() ? ToHex(raw.data(), raw.size()) : std::string();
}

// The size in bytes, or -1 when the attributes cannot be read. RunHash then takes the one-call
// path, which meets the file's problem itself.
long long SizeOf(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return -1;
    return static_cast<long long>((static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

}  // namespace

int RunHash(const Args& args) {
    ParsedArgs parsed;
    int early = ParseArgs("hash", kHashUsage, args, CommandOptions{{L"--md5", L"--sha1", L"--sha256"}, {}, 1}, parsed);
    if (early >= 0) return early;
    const Algorithm* algorithm = &kAlgorithms[2];
    int chosen = 0;
    for (const Algorithm& a : kAlgorithms) {
        // The flag is plain ASCII, so widening it character by character gives the key that
        // ParseArgs stored.
        if (parsed.Has(std::wstring(a.flag, a.flag + strlen(a.flag)))) {
            algorithm = &a;
            ++chosen;
        }
    }
    // Flags are kept in a set, so `--md5 --md5` counts once and is accepted; only different
    // algorithms clash.
    if (chosen > 1) return UsageError("hash", kHashUsage, "choose one of --md5, --sha1, --sha256");

    // Lines end in "\n" alone, as the Linux tools write them, so `sha256sum -c` reads them.
    std::fflush(stdout);
    // The flush above writes pending text under the old mode before the switch. The mode is not
    // set back, so the JSON output ends its lines the same way.
    _setmode(_fileno(stdout), _O_BINARY);
    const bool progress = !parsed.json() && StderrIsConsole();
    nlohmann::ordered_json files = nlohmann::ordered_json::array();
    bool allRead = true;
    for (const std::wstring& path : parsed.positional) {
        // Clears any older error, so the code read after hashing does not come from an earlier
        // file or call.
        SetLastError(0);
        const long long size = progress ? SizeOf(path) : -1;
        std::string digest = size > kProgressAbove ? HashWithProgress(*algorithm, path, size)
                                                   : Lower(algorithm->file(path));
        // Fetched at once, because the calls below could overwrite it.
        const DWORD error = GetLastError();
        nlohmann::ordered_json entry;
        entry["file"] = ShownName(path);
        // An unreadable file is reported and the loop goes on; the remaining files are still
        // hashed, and only the exit code remembers the failure.
        if (digest.empty()) {
            allRead = false;
            std::string why = error ? Utf8(VxTolvar::SysErrorMessageW(error)) : std::string("cannot be read");
            // The system may have no text for a code; the bare number then keeps the message from
            // ending in nothing.
            if (why.empty()) why = "error " + std::to_string(error);
            entry["error"] = why;
            if (!parsed.json()) Err("tolvar hash: " + ShownName(path) + ": " + why + "\n");
        } else {
            entry["digest"] = digest;
            if (!parsed.json()) Out(digest + "  " + ShownName(path) + "\n");
        }
        files.push_back(entry);
    }
    if (parsed.json()) {
        nlohmann::ordered_json j;
        j["algorithm"] = algorithm->name;
        j["files"] = files;
        Out(j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
    }
    return allRead ? kExitDone : kExitFailed;
}

}  // namespace tolvar_cli
