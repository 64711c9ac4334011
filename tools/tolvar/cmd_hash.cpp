// tolvar hash [--md5|--sha1|--sha256] FILE... [--json]: file digests in the form sha256sum
// prints them ("<lower-case hex>  <name>"), so the output can be checked with `sha256sum -c`;
// names are printed as given on the command line. "-" is standard input.
// tolvar hash -c LIST...: checks the digests a list in that form gives, as `sha256sum -c` does.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "args.h"
#include "commands.h"
#include "console.h"
#include "tolvar/core/text_utils.h"
#include "tolvar/digest/digest.h"
#include "tolvar/streams/stream.h"

namespace tolvar_cli {

namespace {

const char kHashUsage[] =
    "usage: tolvar hash [--md5|--sha1|--sha256] FILE... [--json]\n"
    "       tolvar hash [--md5|--sha1|--sha256] -c LIST... [--json]\n"
    "  prints \"<digest>  <file>\" per file, as md5sum/sha1sum/sha256sum do (SHA-256 by default),\n"
    "  the name as given; \"-\" reads standard input. Above 64 MiB a progress line goes to\n"
    "  standard error when that is a console.\n"
    "  -c, --check: reads \"<digest>  <file>\" lines from each LIST (\"-\": standard input) and\n"
    "  prints \"<file>: OK\" or \"<file>: FAILED\"; the algorithm follows the digest's length\n"
    "  unless one is chosen. Exit code 1 when a digest does not match or a file cannot be read.\n"
    "  --json: {\"algorithm\", \"files\": [{\"file\", \"digest\"} or {\"file\", \"error\"}]}; with -c\n"
    "  {\"checked\": [{\"file\", \"algorithm\", \"ok\"} or {\"file\", \"error\"}], \"mismatched\", \"unreadable\", \"badLines\"}\n";

// Files above this size show a progress line on a console.
constexpr long long kProgressAbove = 64LL << 20;
// Bytes hashed between two updates of the progress line.
constexpr long long kProgressStep = 16LL << 20;

struct Algorithm {
    const char* flag;
    const char* name;
    size_t hexLength;
    unsigned int openMode;  // as the library's file digest opens the file
    VxTolvar::CryptBase* (*make)();
};

const Algorithm kAlgorithms[] = {
    {"--md5", "md5", 32, 0x40, [] { return static_cast<VxTolvar::CryptBase*>(new VxTolvar::CryptMD5); }},
    {"--sha1", "sha1", 40, 0x00, [] { return static_cast<VxTolvar::CryptBase*>(new VxTolvar::CryptSHA1); }},
    {"--sha256", "sha256", 64, 0x40, [] { return static_cast<VxTolvar::CryptBase*>(new VxTolvar::CryptSHA256); }},
};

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

std::string Finish(VxTolvar::CryptBase& digest) {
    if (!digest.IsReady()) return std::string();
    std::vector<unsigned char> raw(digest.DigestLen());
    digest.Final(raw.data());
    return ToHex(raw.data(), raw.size());
}

// The size in bytes, or -1 when the attributes cannot be read. RunHash then takes the one-call
// path, which meets the file's problem itself.
long long SizeOf(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return -1;
    return static_cast<long long>((static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

bool stdinUsed = false;

// The digest of standard input.
std::string HashStdin(const Algorithm& algorithm, std::string& why) {
    if (stdinUsed) {
        why = "standard input was read already";
        return std::string();
    }
    stdinUsed = true;
    _setmode(_fileno(stdin), _O_BINARY);
    std::unique_ptr<VxTolvar::CryptBase> digest(algorithm.make());
    digest->Init();
    std::vector<char> buffer(1 << 16);
    size_t got;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), stdin)) > 0) digest->Update(buffer.data(), got);
    if (std::ferror(stdin)) {
        why = "standard input cannot be read";
        return std::string();
    }
    std::string hex = Finish(*digest);
    if (hex.empty()) why = "the digest could not be computed";
    return hex;
}

// The digest of a file through the digest object, with a progress line above 64 MiB on a
// console; "" on failure, with `why` and `code`.
std::string HashFile(const Algorithm& algorithm, const std::wstring& given, bool progress, std::string& why,
                     ordered_json& code) {
    if (given == L"-") return HashStdin(algorithm, why);
    why = NotAFile(given, code);
    if (!why.empty()) return std::string();
    VxTolvar::FileStream file(given, algorithm.openMode);
    if (!file.IsOpened()) {
        const DWORD error = GetLastError();
        why = error ? ErrorWords(error) : "cannot be opened";
        if (error) code = error;
        return std::string();
    }
    const long long size = SizeOf(given);
    const bool show = progress && size > kProgressAbove;
    const std::string name = Shown(given);
    std::unique_ptr<VxTolvar::CryptBase> digest(algorithm.make());
    digest->Init();
    for (long long done = 0; done < size && digest->IsReady();) {
        const long long n = size - done < kProgressStep ? size - done : kProgressStep;
        digest->Update(file, n);
        done += n;
        if (show) Err("\r" + name + ": " + std::to_string(done * 100 / size) + "%");
    }
    if (show) Err("\r" + std::string(name.size() + 6, ' ') + "\r");
    std::string hex = Finish(*digest);
    if (hex.empty()) why = "cannot be read";
    return hex;
}

ordered_json ErrorObject(const std::string& message, const ordered_json& code) {
    ordered_json error;
    error["message"] = message;
    error["code"] = code;
    return error;
}

bool IsHex(const std::string& text) {
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    }
    return !text.empty();
}

// Changes ASCII letters only, independent of the locale. It brings the one-call digests to the
// lower case that ToHex produces.
std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return text;
}

int Check(const Algorithm* chosen, const ParsedArgs& parsed) {
    const bool json = parsed.json();
    ordered_json checked = ordered_json::array();
    size_t mismatched = 0, unreadable = 0, badLines = 0, good = 0;
    std::string text;
    for (const std::wstring& list : parsed.positional) {
        std::string content;
        if (list == L"-") {
            _setmode(_fileno(stdin), _O_BINARY);
            stdinUsed = true;
            content.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
        } else {
            ordered_json code;
            std::string why = NotAFile(list, code);
            std::ifstream file(list.c_str(), std::ios::binary);
            if (why.empty() && !file) why = "cannot be read";
            if (!why.empty()) {
                ordered_json doc;
                doc["checked"] = checked;
                return Fail("hash", json, Shown(list) + ": " + why, code, doc);
            }
            content.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        }
        std::istringstream lines(content);
        std::string line;
        while (std::getline(lines, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.empty()) continue;
            const size_t space = line.find(' ');
            const std::string digest = Lower(line.substr(0, space));
            const Algorithm* algorithm = chosen;
            if (!algorithm) {
                for (const Algorithm& a : kAlgorithms) {
                    if (a.hexLength == digest.size()) algorithm = &a;
                }
            }
            if (space == std::string::npos || space + 2 > line.size() || (line[space + 1] != ' ' && line[space + 1] != '*') ||
                !IsHex(digest) || !algorithm || algorithm->hexLength != digest.size()) {
                ++badLines;
                continue;
            }
            const std::string name = line.substr(space + 2);
            const std::wstring path = VxTolvar::TextUtils::StringToWString(name, 65001);
            std::string why;
            ordered_json code;
            const std::string actual = HashFile(*algorithm, path, false, why, code);
            ordered_json entry;
            entry["file"] = name;
            entry["algorithm"] = algorithm->name;
            if (actual.empty()) {
                ++unreadable;
                entry["error"] = ErrorObject(why, code);
                text += Shown(name) + ": FAILED open or read\n";
                if (!json) Err("tolvar hash: " + Shown(name) + ": " + why + "\n");
            } else {
                ++good;
                entry["ok"] = actual == digest;
                if (actual != digest) ++mismatched;
                text += Shown(name) + (actual == digest ? ": OK\n" : ": FAILED\n");
            }
            checked.push_back(entry);
            if (!json) {
                Out(text);
                text.clear();
            }
        }
    }
    std::string problem;
    if (mismatched) problem += std::to_string(mismatched) + " computed checksum(s) did NOT match";
    if (unreadable) problem += (problem.empty() ? "" : "; ") + std::to_string(unreadable) + " listed file(s) could not be read";
    if (badLines && (good + unreadable) == 0) problem += (problem.empty() ? "" : "; ") + std::string("no properly formatted checksum lines found");
    ordered_json doc;
    doc["checked"] = checked;
    doc["mismatched"] = mismatched;
    doc["unreadable"] = unreadable;
    doc["badLines"] = badLines;
    if (!json && badLines && good + unreadable > 0)
        Err("tolvar hash: WARNING: " + std::to_string(badLines) + " line(s) are improperly formatted\n");
    if (!problem.empty()) return Fail("hash", json, problem, nullptr, doc);
    if (json) Out(Dump(doc));
    return kExitDone;
}

}  // namespace

int RunHash(const Args& args) {
    ParsedArgs parsed;
    int early = ParseArgs("hash", kHashUsage, args,
                          CommandOptions{{L"--md5", L"--sha1", L"--sha256", L"-c", L"--check"}, {}, 1}, parsed);
    if (early >= 0) return early;
    const Algorithm* chosen = nullptr;
    int count = 0;
    for (const Algorithm& a : kAlgorithms) {
        if (parsed.Has(std::wstring(a.flag, a.flag + strlen(a.flag)))) {
            chosen = &a;
            ++count;
        }
    }
    if (count > 1) return UsageError("hash", kHashUsage, "choose one of --md5, --sha1, --sha256");

    // Lines end in "\n" alone, as the Linux tools write them, so `sha256sum -c` reads them.
    std::fflush(stdout);
    _setmode(_fileno(stdout), _O_BINARY);
    if (parsed.Has(L"-c") || parsed.Has(L"--check")) return Check(chosen, parsed);

    const Algorithm& algorithm = chosen ? *chosen : kAlgorithms[2];
    DWORD mode = 0;
    const bool progress = !parsed.json() && GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != FALSE;
    ordered_json files = ordered_json::array();
    size_t failed = 0;
    for (const std::wstring& path : parsed.positional) {
        std::string why;
        ordered_json code;
        const std::string digest = HashFile(algorithm, path, progress, why, code);
        ordered_json entry;
        entry["file"] = Utf8(path);
        if (digest.empty()) {
            ++failed;
            entry["error"] = ErrorObject(why, code);
            if (!parsed.json()) Err("tolvar hash: " + Shown(path) + ": " + why + "\n");
        } else {
            entry["digest"] = digest;
            if (!parsed.json()) Out(digest + "  " + Shown(path) + "\n");
        }
        files.push_back(entry);
    }
    ordered_json doc;
    doc["algorithm"] = algorithm.name;
    doc["files"] = files;
    if (failed) {
        const std::string message = std::to_string(failed) + " of " + std::to_string(files.size()) + " file(s) could not be read";
        if (!parsed.json()) return kExitFailed;  // each one is named above
        return Fail("hash", true, message, nullptr, doc);
    }
    if (parsed.json()) Out(Dump(doc));
    return kExitDone;
}

}  // namespace tolvar_cli
