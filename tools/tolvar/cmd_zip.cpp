// tolvar zip ARCHIVE PATH... [--json]: a new archive of files and folders (folders with their
// name as the first level, so several can go into one archive).
#include <windows.h>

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
const char kZipUsage[] =
    "usage: tolvar zip ARCHIVE PATH... [--json]\n"
    "  Writes a new zip archive (replacing ARCHIVE) with each PATH: a file under its own name,\n"
    "  a folder with everything below it under the folder's name. Names are stored in the\n"
    "  ANSI code page with \"\\\" between folders, time stamps as MS-DOS local time.\n";
}  // namespace

// Checks and queues every path first and calls ToZip once at the end, so a path that is missing or
// has no ANSI form ends the command before ToZip runs.
int RunZip(const Args& args) {
    ParsedArgs parsed;
    int early = ParseArgs("zip", kZipUsage, args, CommandOptions{{}, {}, 2}, parsed);
    if (early >= 0) return early;

    std::string archive;
    if (!AnsiFullPath(parsed.positional[0], archive))
        return UsageError("zip", kZipUsage, "the archive path has no ANSI form: " + Utf8(parsed.positional[0]));
    ZipHelper zip;
    // Starts at 1 because the first positional argument is the archive itself.
    for (size_t i = 1; i < parsed.positional.size(); ++i) {
        std::string path;
        if (!AnsiFullPath(parsed.positional[i], path)) {
            Err("tolvar zip: " + Utf8(parsed.positional[i]) + ": the path has no ANSI form\n");
            return kExitFailed;
        }
        const DWORD attributes = GetFileAttributesA(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            Err("tolvar zip: " + AnsiToUtf8(path) + ": not found\n");
            return kExitFailed;
        }
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            while (path.size() > 3 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
            // The folder's parent is cut from every name, so the names start with the folder.
            const size_t cut = path.find_last_of("\\/");
            // The prefix keeps its last separator: for C:\data\logs the cut is at index 7 and the
            // prefix is C:\data\, so names begin with logs. Without any separator the prefix is
            // empty.
            const std::string prefix = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
            zip.AddDir(path, prefix.c_str());
        } else {
            zip.AddFile(path, "");
        }
    }
    // Written only when stderr is a console, so redirected error output holds no progress text.
    // The \r puts the cursor back at the line start for later output to overwrite.
    if (ErrIsConsole()) Err("tolvar zip: compressing...\r");
    const bool ok = zip.ToZip(archive);
    std::vector<std::string> names;
    // The names are read back from the written archive, so the count reflects its contents and not
    // the number of arguments: one folder can add many entries. After a failed write the list
    // stays empty and the count is 0.
    if (ok) ZipHelper().GetZipFileNameList(archive, names);
    if (ErrIsConsole()) Err("                        \r");

    if (parsed.json()) {
        nlohmann::ordered_json j;
        j["archive"] = AnsiToUtf8(archive);
        j["ok"] = ok;
        j["entries"] = names.size();
        Out(j.dump(2) + "\n");
    } else if (ok) {
        Out("tolvar zip: wrote " + AnsiToUtf8(archive) + " (" + std::to_string(names.size()) + " entries)\n");
    }
    if (!ok) {
        Err("tolvar zip: " + AnsiToUtf8(archive) + " could not be written (nothing to add, or the file cannot be created)\n");
        return kExitFailed;
    }
    return kExitDone;
}

}  // namespace tolvar_cli
