// tolvar ls ARCHIVE [--json]: every entry name of an archive, folders included, in archive order,
// decoded as the extraction decodes them (UTF-8 when the entry's flag says so, else ANSI).
#include <string>
#include <vector>

#include "archive_cli.h"
#include "args.h"
#include "commands.h"
#include "console.h"

namespace tolvar_cli {

namespace {
const char kLsUsage[] =
    "usage: tolvar ls ARCHIVE [--json]\n"
    "  Lists the entry names of a zip archive, one a line, in archive order (UTF-8 names by\n"
    "  their flag, others in the ANSI code page; control characters shown as escapes).\n"
    "  --json: {\"archive\": path, \"entries\": [names]}. ARCHIVE must have an ANSI form.\n";
}  // namespace

// Opens the archive for ls and unzip: the three ways it can be missing are told apart.
bool OpenArchive(const char* command, bool json, const std::wstring& given, std::string& ansi,
                 std::vector<ArchiveEntry>& entries, ordered_json& doc, int& exitCode) {
    const std::wstring full = FullPath(given);
    ordered_json code;
    std::string problem = ArchiveProblem(full, code);
    if (!problem.empty()) {
        exitCode = Fail(command, json, "cannot open the archive " + Shown(given) + ": " + problem, code, doc);
        return false;
    }
    if (!AnsiFullPath(full, ansi)) {
        exitCode = Fail(command, json, "the archive path has no ANSI form (the zip functions take ANSI paths): " +
                                           Shown(given), nullptr, doc);
        return false;
    }
    if (!ReadEntries(ansi, entries, problem, code)) {
        exitCode = Fail(command, json, Shown(given) + " is " +
                                           (code.is_null() ? problem : "not a readable zip archive: " + problem),
                        code, doc);
        return false;
    }
    return true;
}

int RunLs(const Args& args) {
    ParsedArgs parsed;
    int early = ParseArgs("ls", kLsUsage, args, CommandOptions{{}, {}, 1, 1}, parsed);
    if (early >= 0) return early;
    ordered_json doc;
    doc["archive"] = Utf8(FullPath(parsed.positional[0]));
    std::string archive;
    std::vector<ArchiveEntry> entries;
    int exitCode = 0;
    if (!OpenArchive("ls", parsed.json(), parsed.positional[0], archive, entries, doc, exitCode)) return exitCode;
    if (parsed.json()) {
        doc["entries"] = ordered_json::array();
        for (const ArchiveEntry& entry : entries) doc["entries"].push_back(Utf8(entry.Text()));
        Out(Dump(doc));
    } else {
        std::string text;
        for (const ArchiveEntry& entry : entries) text += Shown(entry.Text()) + "\n";
        Out(text);
    }
    return kExitDone;
}

}  // namespace tolvar_cli
