// tolvar shares [--json]: the share folders in effect for both brands, with their subfolders.
// Nothing is created; as the library does, a default folder is stored in the console user's
// registry hive when none is stored yet.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "args.h"
#include "commands.h"
#include "console.h"
#include "tolvar/printer_vendor/share_folders.h"

namespace tolvar_cli {

namespace {

// Walks both brands and asks the library for the default folder, the folder in effect and each
// subfolder in the table. The JSON list and the text are built side by side in the same loop, and
// the --json switch only picks which one is printed. The exit code depends on the folders in
// effect alone.
const char kSharesUsage[] =
    "usage: tolvar shares [--json]\n"
    "  the share folders in effect (the stored \"ReceivePath\" or the default on the data drive)\n"
    "  and their subfolders, for both brands; a default is stored when none is\n";

struct Brand {
    const char* title;
    FileInfo::VeltrixShareName name;
};

// One row ties a JSON key and a text label to the library function that answers for them, so a new
// row appears in both outputs without other changes.
struct Subfolder {
    const char* key;    // JSON
    const char* label;  // text
    std::wstring (*get)(FileInfo::VeltrixShareName, bool);
};

const Subfolder kSubfolders[] = {
    {"backup", "Backup:", FileInfo::GetVxShareBackupPath},
    {"document", "Document:", FileInfo::GetVxShareDocumentPath},
    {"screenshot", "Screenshot:", FileInfo::GetVxShareScreenShotPath},
    {"mirror", "Mirror:", FileInfo::GetVxMirrorPath},
    {"receivedFiles", "Received files:", FileInfo::GetVxShareRecvFilePath},
    {"receive", "Receive:", FileInfo::GetReceiveSavePath},
};

std::string Line(const char* label, const std::wstring& value) {
    std::string text = std::string("  ") + label;
    text.resize(text.size() < 20 ? 20 : text.size(), ' ');
    return text + (value.empty() ? std::string("unknown") : Shown(value)) + "\n";
}

}  // namespace

int RunShares(const Args& args) {
    ParsedArgs parsed;
    int early = ParseArgs("shares", kSharesUsage, args, CommandOptions{{}, {}, 0, 0}, parsed);
    if (early >= 0) return early;
    const Brand brands[] = {{"Veltrix Share", FileInfo::VeltrixShare}, {"ORVEL Mivra-link", FileInfo::OrvelMivraLink}};
    bool any = false;
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    std::string text;
    for (const Brand& brand : brands) {
        std::wstring defaultFolder;
        FileInfo::GetVxSharePath(defaultFolder, brand.name);
        const std::wstring folder = FileInfo::GetGlobalVxSharePath(brand.name, false);
        any = any || !folder.empty();
        nlohmann::ordered_json entry;
        entry["brand"] = brand.title;
        entry["default"] = defaultFolder.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(Utf8(defaultFolder));
        entry["folder"] = folder.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(Utf8(folder));
        text += std::string(brand.title) + "\n" + Line("Default:", defaultFolder) + Line("Folder:", folder);
        for (const Subfolder& sub : kSubfolders) {
            const std::wstring path = sub.get(brand.name, false);
            entry[sub.key] = path.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(Utf8(path));
            text += Line(sub.label, path);
        }
        list.push_back(entry);
    }
    nlohmann::ordered_json j;
    j["shares"] = list;
    if (!any) {
        if (!parsed.json()) Out(text);
        return Fail("shares", parsed.json(), "no share folder could be determined (no data drive and no stored ReceivePath)",
                    nullptr, j);
    }
    Out(parsed.json() ? Dump(j) : text);
    return kExitDone;
}

}  // namespace tolvar_cli
