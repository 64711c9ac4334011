// tolvar ls ARCHIVE [--json]: every entry name of an archive, folders included, in archive order.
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
// Converts the archive path to its ANSI form, lets the zip helper collect the entry names, and
// prints them converted back to UTF-8. Text mode writes a line per name, while JSON mode builds
// one document and writes it whole.
const char kLsUsage[] =
    "usage: tolvar ls ARCHIVE [--json]\n"
    "  Lists the entry names of a zip archive, one a line (names of 260 bytes and more are cut\n"
    "  there). --json: {\"archive\": path, \"entries\": [names]}.\n";
}  // namespace

int RunLs(const Args& args) {
    ParsedArgs parsed;
    int early = ParseArgs("ls", kLsUsage, args, CommandOptions{{}, {}, 1, 1}, parsed);
    if (early >= 0) return early;
    std::string archive;
    if (!AnsiFullPath(parsed.positional[0], archive))
        return UsageError("ls", kLsUsage, "the archive path has no ANSI form: " + Utf8(parsed.positional[0]));
    std::vector<std::string> names;
    // Success is judged by the return value and not by the list, so a successful call that yields
    // no names prints an empty list and returns kExitDone.
    const bool ok = ZipHelper().GetZipFileNameList(archive, names);
    if (!ok) {
        Err("tolvar ls: " + AnsiToUtf8(archive) + " cannot be read as a zip archive\n");
        return kExitFailed;
    }
    if (parsed.json()) {
        nlohmann::ordered_json j;
        j["archive"] = AnsiToUtf8(archive);
        // Created before the loop so that the key exists, as [], even when there are no names.
        j["entries"] = nlohmann::ordered_json::array();
        for (const std::string& name : names) j["entries"].push_back(AnsiToUtf8(name));
        Out(j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
    } else {
        for (const std::string& name : names) Out(AnsiToUtf8(name) + "\n");
    }
    return kExitDone;
}

}  // namespace tolvar_cli
