// tolvar unzip ARCHIVE FOLDER [--password-file FILE] [--json]: extracts below FOLDER. The
// password is read from a file: on the command line every user's process listing shows it.
#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "archive_cli.h"
#include "args.h"
#include "commands.h"
#include "console.h"
#include "tolvar/archive/zip_helper.h"

namespace tolvar_cli {

namespace {

// Extracts through ZipCompress::UnCompress, which returns only success or failure; the details
// come from the library's log. While it runs, OnLine counts the files and shows progress;
// afterwards the captured lines are sorted into refused entries and other errors. The result goes
// out as one JSON document, or as a success line or error messages in text mode.
const char kUnzipUsage[] =
    "usage: tolvar unzip ARCHIVE FOLDER [--password-file FILE] [--json]\n"
    "  Extracts every entry below FOLDER (created when missing). Entries that would land outside\n"
    "  it, or that Windows would write under another name, are refused: the command then stops\n"
    "  with exit code 1 and names the entry and the reason. The password of encrypted entries is\n"
    "  the first line of FILE; it is never taken on the command line.\n";

// Both prefixes must match the library's log wording to the last space. If they drift apart,
// refusals show up as plain errors and the file count stays at 0.
const wchar_t kRefused[] = L"DoExtractCurFile refused entry ";
const wchar_t kExtracting[] = L"DoExtractCurFile extracting: ";

// Updated when a file's extraction starts, so the count includes one that then fails, and current
// names the last file begun.
struct Progress {
    bool console = false;
    unsigned long files = 0;
    std::wstring current;  // the file being extracted
};

void OnLine(void* context, const LibraryLog::Line& line) {
    auto* progress = static_cast<Progress*>(context);
    const std::wstring text = WithoutOperation(line.text);
    // rfind with position 0 is a starts-with test; other log lines are ignored.
    if (text.rfind(kExtracting, 0) != 0) return;
    progress->current = text.substr(wcslen(kExtracting));
    ++progress->files;
    // Reports at files 1, 65, 129 and so on. The carriage return lets the next message overwrite
    // this one.
    if (progress->console && progress->files % 64 == 1) {
        Err("tolvar unzip: " + std::to_string(progress->files) + " files...\r");
    }
}

// The first line of the file, without its line end; false when it cannot be read.
bool ReadPassword(const std::wstring& path, std::string& password) {
    std::ifstream file(path.c_str(), std::ios::binary);
    if (!file) return false;
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) return false;
    // "abc\r\ndef" gives "abc". Without a line end the whole text is taken, and an empty file
    // gives an empty password and still returns true.
    password = text.substr(0, text.find_first_of("\r\n"));
    return true;
}

}  // namespace

int RunUnzip(const Args& args) {
    // Runs before ParseArgs so that the user gets this explanation rather than a general usage
    // error. The tests are exact or include the equals sign, so --password-file passes.
    for (const std::wstring& arg : args) {
        if (arg == L"--password" || arg.rfind(L"--password=", 0) == 0 || arg == L"-P")
            return UsageError("unzip", kUnzipUsage,
                              "a password is not taken on the command line (other users can see it): use --password-file");
    }
    ParsedArgs parsed;
    int early = ParseArgs("unzip", kUnzipUsage, args, CommandOptions{{}, {L"--password-file"}, 2, 2}, parsed);
    if (early >= 0) return early;

    std::string archive;
    std::string folder;
    if (!AnsiFullPath(parsed.positional[0], archive))
        return UsageError("unzip", kUnzipUsage, "the archive path has no ANSI form: " + Utf8(parsed.positional[0]));
    if (!AnsiFullPath(parsed.positional[1], folder))
        return UsageError("unzip", kUnzipUsage, "the folder path has no ANSI form: " + Utf8(parsed.positional[1]));
    std::string password;
    // Kept apart from the password text: an empty first line is still handed over as "", while no
    // option at all means nullptr.
    const bool withPassword = parsed.HasValue(L"--password-file");
    if (withPassword && !ReadPassword(parsed.Value(L"--password-file"), password)) {
        Err("tolvar unzip: the password file " + Utf8(parsed.Value(L"--password-file")) + " cannot be read\n");
        return kExitFailed;
    }

    Progress progress;
    progress.console = ErrIsConsole();
    bool ok = false;
    std::vector<LibraryLog::Line> lines;
    {
        // Listens only within this block, and the lines are copied out before the log object is
        // destroyed.
        LibraryLog log(&OnLine, &progress);
        ok = ZipCompress::UnCompress(archive.c_str(), folder.c_str(), withPassword ? password.c_str() : nullptr,
                                     nullptr);
        lines = log.lines();
    }
    // Unlike a memset, this call is not optimized away. For an empty password it writes nothing.
    SecureZeroMemory(&password[0], password.size());
    if (progress.console) Err("                                        \r");

    nlohmann::ordered_json refused = nlohmann::ordered_json::array();
    nlohmann::ordered_json errors = nlohmann::ordered_json::array();
    for (const LibraryLog::Line& line : lines) {
        if (line.level < LOG_LEVEL_ERROR) continue;
        const std::wstring text = WithoutOperation(line.text);
        if (text.rfind(kRefused, 0) == 0) {
            // "<name>: <reason>"; no reason holds ": ", a name may.
            const std::wstring rest = text.substr(wcslen(kRefused));
            // "a: b.txt: bad name" splits into "a: b.txt" and "bad name". With no separator the
            // whole rest is the name and the reason is empty.
            const size_t colon = rest.rfind(L": ");
            nlohmann::ordered_json entry;
            entry["name"] = Utf8(rest.substr(0, colon));
            entry["reason"] = colon == std::wstring::npos ? "" : Utf8(rest.substr(colon + 2));
            refused.push_back(entry);
        } else {
            errors.push_back(Utf8(text));
        }
    }

    if (parsed.json()) {
        nlohmann::ordered_json j;
        j["archive"] = AnsiToUtf8(archive);
        j["folder"] = AnsiToUtf8(folder);
        j["ok"] = ok;
        j["files"] = progress.files;
        j["refused"] = refused;
        j["errors"] = errors;
        Out(j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
    } else if (ok) {
        Out("tolvar unzip: extracted " + std::to_string(progress.files) + " files into " + AnsiToUtf8(folder) + "\n");
    }
    if (ok) return kExitDone;
    // In JSON mode the document already holds the refusals and errors, so nothing is repeated
    // here.
    if (!parsed.json()) {
        for (const auto& entry : refused)
            Err("tolvar unzip: refused " + entry["name"].get<std::string>() + ": " + entry["reason"].get<std::string>() + "\n");
        for (const auto& error : errors) Err("tolvar unzip: " + error.get<std::string>() + "\n");
        if (refused.empty() && !progress.current.empty() && !errors.empty())
            Err("tolvar unzip: failed while extracting " + Utf8(progress.current) + " (removed)\n");
        // Covers a failure that logged nothing, so text mode does not end without a message.
        if (refused.empty() && errors.empty())
            Err("tolvar unzip: " + AnsiToUtf8(archive) + " could not be extracted (not a zip archive, or a file could not be created)\n");
    }
    return kExitFailed;
}

}  // namespace tolvar_cli
