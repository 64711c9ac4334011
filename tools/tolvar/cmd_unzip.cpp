// tolvar unzip ARCHIVE FOLDER [--password-file FILE] [--json]: extracts below FOLDER. The
// password is read from a file: on the command line every user's process listing shows it.
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "archive/extract_log.h"
#include "archive/pure/extract_path.h"
#include "archive_cli.h"
#include "args.h"
#include "commands.h"
#include "console.h"
#include "library_log.h"
#include "tolvar/archive/zip_helper.h"

namespace tolvar_cli {

namespace {

namespace portable = VxTolvar::portable;

const char kUnzipUsage[] =
    "usage: tolvar unzip ARCHIVE FOLDER [--password-file FILE] [--json]\n"
    "  Extracts every entry below FOLDER (created when missing). Every name is checked first:\n"
    "  entries that would land outside FOLDER, or that Windows would write under another name,\n"
    "  are listed with the reason and nothing is written (exit code 1). When extracting fails\n"
    "  later (a wrong password, damaged data, a file that cannot be created), the entries\n"
    "  written before are named; they stay. The password of encrypted entries is the first\n"
    "  line of FILE (\"-\": standard input); it is never taken on the command line. ARCHIVE and\n"
    "  FOLDER must have an ANSI form.\n";

std::wstring Wide(const char* text) { return std::wstring(text, text + strlen(text)); }

struct Progress {
    bool console = false;
    std::vector<std::wstring> files;    // output paths, in order
    std::vector<std::wstring> folders;  // entry names of created folders
};

void OnLine(void* context, const LibraryLog::Line& line) {
    static const std::wstring extracting = Wide(VxTolvar::archive::kExtractingLog);
    static const std::wstring creating = Wide(VxTolvar::archive::kCreatingDirectoryLog);
    auto* progress = static_cast<Progress*>(context);
    const std::wstring text = WithoutOperation(line.text);
    if (text.rfind(extracting, 0) == 0) {
        progress->files.push_back(text.substr(extracting.size()));
        if (progress->console && progress->files.size() % 64 == 1)
            Err("tolvar unzip: " + std::to_string(progress->files.size()) + " files...\r");
    } else if (text.rfind(creating, 0) == 0) {
        progress->folders.push_back(text.substr(creating.size()));
    }
}

// The first line of the file (or of standard input for "-"), without its line end.
bool ReadPassword(const std::wstring& path, std::string& password) {
    std::string text;
    if (path == L"-") {
        text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    } else {
        std::ifstream file(path.c_str(), std::ios::binary);
        if (!file) return false;
        text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        if (file.bad()) return false;
    }
    password = text.substr(0, text.find_first_of("\r\n"));
    SecureZeroMemory(&text[0], text.size());
    return true;
}

struct Refusal {
    std::string name;
    std::string reason;
};

// The decision the library takes for each entry, taken for all of them before anything is
// written, so a refused name refuses the archive whole.
std::vector<Refusal> RefusedUpFront(const std::string& targetAnsi, const std::vector<ArchiveEntry>& entries) {
    std::vector<Refusal> refused;
    std::wstring wideTarget;
    AnsiToWideExact(portable::WithTrailingSeparator(targetAnsi), wideTarget);
    const std::string target = Utf8(wideTarget);
    portable::ExtractedEntries seen;
    for (const ArchiveEntry& entry : entries) {
        const std::string shown = Utf8(entry.Text());
        std::wstring wide;
        std::string ansi;
        if (entry.utf8 ? !Utf8ToWideExact(entry.stored, wide) : !AnsiToWideExact(entry.stored, wide)) {
            refused.push_back({shown, entry.utf8 ? "the name is flagged UTF-8 but is not" : "the name is not valid ANSI text"});
            continue;
        }
        if (entry.utf8 && !WideToAnsiExact(wide, ansi)) {
            refused.push_back({shown, "the name cannot be written in the ANSI code page"});
            continue;
        }
        if (entry.stored.size() >= 260) {
            refused.push_back({shown, "the name is longer than 259 bytes"});
            continue;
        }
        const portable::EntryDecision decision = portable::DecideEntryPath(target, Utf8(wide));
        std::string reason = decision.kind == portable::EntryKind::kRefused ? decision.reason : seen.Record(decision);
        if (!reason.empty()) refused.push_back({shown, reason});
    }
    return refused;
}

// "DoExtractCurFile error <code> with zipfile in <function>" -> code and function.
bool LibraryCode(const std::string& line, int& code, std::string& function) {
    static const char kPrefix[] = "DoExtractCurFile error ";
    static const char kIn[] = " with zipfile in ";
    if (line.rfind(kPrefix, 0) != 0) return false;
    const size_t in = line.find(kIn);
    if (in == std::string::npos) return false;
    code = std::atoi(line.c_str() + sizeof kPrefix - 1);
    function = line.substr(in + sizeof kIn - 1);
    return true;
}

}  // namespace

int RunUnzip(const Args& args) {
    for (const std::wstring& arg : args) {
        if (arg == L"--password" || arg.rfind(L"--password=", 0) == 0 || arg == L"-P")
            return UsageError("unzip", kUnzipUsage,
                              "a password is not taken on the command line (other users can see it): use --password-file");
    }
    ParsedArgs parsed;
    int early = ParseArgs("unzip", kUnzipUsage, args, CommandOptions{{}, {L"--password-file"}, 2, 2}, parsed);
    if (early >= 0) return early;
    const bool json = parsed.json();

    ordered_json doc;
    doc["archive"] = Utf8(FullPath(parsed.positional[0]));
    doc["folder"] = Utf8(FullPath(parsed.positional[1]));
    doc["ok"] = false;
    doc["files"] = 0;
    doc["written"] = ordered_json::array();
    doc["refused"] = ordered_json::array();
    std::string archive;
    std::vector<ArchiveEntry> entries;
    int exitCode = 0;
    if (!OpenArchive("unzip", json, parsed.positional[0], archive, entries, doc, exitCode)) return exitCode;
    std::string folder;
    if (!AnsiFullPath(parsed.positional[1], folder))
        return Fail("unzip", json, "the folder path has no ANSI form (the zip functions take ANSI paths): " +
                                       Shown(parsed.positional[1]), nullptr, doc);

    const std::vector<Refusal> refused = RefusedUpFront(folder, entries);
    if (!refused.empty()) {
        std::string text = "refused " + Shown(parsed.positional[0]) + ", nothing was written:";
        for (const Refusal& r : refused) {
            ordered_json entry;
            entry["name"] = r.name;
            entry["reason"] = r.reason;
            doc["refused"].push_back(entry);
            text += "\n  refused " + Shown(r.name) + ": " + r.reason;
        }
        return Fail("unzip", json, text, nullptr, doc);
    }

    std::string password;
    const bool withPassword = parsed.HasValue(L"--password-file");
    if (withPassword && !ReadPassword(parsed.Value(L"--password-file"), password))
        return Fail("unzip", json, "the password file " + Shown(parsed.Value(L"--password-file")) + " cannot be read",
                    nullptr, doc);
    bool encrypted = false;
    for (const ArchiveEntry& entry : entries) encrypted = encrypted || entry.encrypted;

    Progress progress;
    progress.console = !json && ErrIsConsole();
    bool ok = false;
    std::vector<std::string> errors;
    {
        LibraryLog log(&OnLine, &progress);
        ok = ZipCompress::UnCompress(archive.c_str(), folder.c_str(), withPassword ? password.c_str() : nullptr,
                                     nullptr);
        errors = log.Errors();
    }
    if (!password.empty()) SecureZeroMemory(&password[0], password.size());
    if (progress.console) Err("                                        \r");

    // What failed, in words; a file whose copy failed was removed by the library.
    std::string reason;
    ordered_json code;
    bool lastFileRemoved = false;
    const std::string refusedPrefix = VxTolvar::archive::kRefusedEntryLog;
    for (const std::string& line : errors) {
        int number = 0;
        std::string function;
        if (line.rfind(refusedPrefix, 0) == 0) {
            const std::string rest = line.substr(refusedPrefix.size());
            const size_t colon = rest.rfind(": ");
            ordered_json entry;
            entry["name"] = AnsiToUtf8(rest.substr(0, colon));
            entry["reason"] = colon == std::string::npos ? "" : rest.substr(colon + 2);
            doc["refused"].push_back(entry);
            reason = "refused " + Shown(entry["name"].get<std::string>()) + ": " + entry["reason"].get<std::string>();
        } else if (LibraryCode(line, number, function)) {
            code = number;
            lastFileRemoved = function != "unzOpenCurrentFilePassword";
            const bool dataFailed = function == "unzCloseCurrentFile" || function == "unzReadCurrentFile";
            if (encrypted && dataFailed && (number == -105 || number == -3)) {
                reason = withPassword ? "wrong password" : "the archive is encrypted: give its password with --password-file";
            } else if (number == -105) {
                reason = "the data of an entry are damaged (CRC mismatch)";
            } else if (function == "unzOpenCurrentFilePassword" && number == -103) {
                reason = "an entry uses a compression method other than stored or deflated";
            } else {
                reason = "an entry's data are damaged or do not match its size";
            }
            reason += " (error " + std::to_string(number) + ")";
        } else if (line == "DoExtractCurFile error in writing extracted file") {
            lastFileRemoved = true;
            reason = "a file could not be written (is the disk full?)";
        } else if (line == "cat path is long than MAX_PATH") {
            reason = "an entry's path below the folder is longer than 259 characters";
        } else if (reason.empty()) {
            reason = line;
        }
    }
    if (!ok && reason.empty()) reason = "a file or folder could not be created below " + Shown(parsed.positional[1]);

    std::vector<std::string> written;
    std::wstring target;
    AnsiToWideExact(portable::WithTrailingSeparator(folder), target);
    size_t fileCount = progress.files.size();
    if (!ok && lastFileRemoved && fileCount > 0) --fileCount;
    for (const std::wstring& name : progress.folders) written.push_back(Utf8(name));
    for (size_t i = 0; i < fileCount; ++i) {
        std::wstring path = progress.files[i];
        if (path.rfind(target, 0) == 0) path = path.substr(target.size());
        written.push_back(Utf8(path));
    }
    doc["ok"] = ok;
    doc["files"] = fileCount;
    doc["written"] = written;
    if (ok) {
        if (json) {
            Out(Dump(doc));
        } else {
            Out("tolvar unzip: extracted " + std::to_string(fileCount) + " files into " + Shown(parsed.positional[1]) + "\n");
        }
        return kExitDone;
    }
    std::string message = "could not extract " + Shown(parsed.positional[0]) + ": " + reason;
    if (written.empty()) {
        message += "; nothing was written";
    } else {
        message += "; written before it stopped (they stay):";
        for (const std::string& name : written) message += "\n  " + Shown(name);
    }
    return Fail("unzip", json, message, code, doc);
}

}  // namespace tolvar_cli
