// tolvar: a command-line front end over Tolvar.dll.
#include <windows.h>

#include <string>

#include <nlohmann/json.hpp>

#include "args.h"
#include "commands.h"
#include "console.h"
#include "tolvar/core/dependency_check.h"

namespace tolvar_cli {

const std::vector<Command>& Commands() {
    static const std::vector<Command> commands = {
        {L"self-test", "check that the libraries inside Tolvar.dll work", RunSelfTest},
        {L"vendors", "configured printer vendors; --load NAME verifies and loads one", RunVendors},
        {L"host", "what the printer application learns about this machine", RunHost},
        {L"devices", "present devices and their properties; --remove ID --class GUID --yes removes one", RunDevices},
        {L"smbios", "the firmware's SMBIOS texts and brand answers; --from-dump FILE reads a DMI dump", RunSmbios},
        {L"env", "factory version, C version code, SKU, serial number and Windows build values", RunEnv},
        {L"version", "file and product versions and version texts of FILE", RunVersion},
        {L"shares", "the share folders in effect and their subfolders", RunShares},
        {L"zip", "ARCHIVE PATH...: a new zip archive of files and folders", RunZip},
        {L"unzip", "ARCHIVE FOLDER [--password-file FILE]: extract, refusing unsafe entries", RunUnzip},
        {L"ls", "ARCHIVE: the entry names of a zip archive", RunLs},
        {L"hash", "MD5/SHA-1/SHA-256 of files, printed as sha256sum prints them; -c checks a list", RunHash},
        {L"urls", "the installation's service URLs (local_environment.xml)", RunUrls},
        {L"open", "open URL: an http or https address in the browser; anything else refused", RunOpen},
    };
    return commands;
}

int RunSelfTest(const Args& args) {
    static const char kUsage[] = "usage: tolvar self-test [--json]\n";
    ParsedArgs parsed;
    int early = ParseArgs("self-test", kUsage, args, CommandOptions{{}, {}, 0, 0}, parsed);
    if (early >= 0) return early;
    std::string report;
    bool ok = VxTolvar::CheckDependencies(report);
    nlohmann::ordered_json j;
    j["ok"] = ok;
    j["report"] = report;
    if (!parsed.json()) Out(report);
    if (!ok) return Fail("self-test", parsed.json(), "a library inside Tolvar.dll does not work (see the report)", nullptr, j);
    if (parsed.json()) Out(Dump(j));
    return kExitDone;
}

namespace {

std::string HelpText() {
    std::string text = (std::string("tolvar ") + VxTolvar::LibraryVersion() + " - Tolvar system-utility library\n\n"
        "usage: tolvar <command> [options]\n\n"
        "  --version          print the library version\n"
        "  help               this text\n"
        "  <command> --help   the command's usage\n\n"
        "commands (each takes --help and --json):\n");
    for (const Command& command : Commands()) {
        std::string name = Utf8(command.name);
        name.resize(name.size() < 18 ? 18 : name.size(), ' ');
        text += "  " + name + " " + command.summary + "\n";
    }
    text += "\nexit codes: 0 done, 1 refused or failed, 2 usage error\n"
            "--json: standard output is one JSON document; a failure adds \"error\": {\"message\", \"code\"}\n";
    return text;
}

}  // namespace
}  // namespace tolvar_cli

int wmain(int argc, wchar_t** argv) {
    using namespace tolvar_cli;
    Args args(argv + 1, argv + argc);
    // Without a command the help is a usage error's answer, as GNU tools give it: on stderr,
    // exit code 2. Asked for, it goes to stdout with exit code 0.
    if (args.empty()) {
        Err("tolvar: no command given\n" + HelpText());
        return kExitUsage;
    }
    if (args[0] == L"help" || args[0] == L"--help" || args[0] == L"-h") {
        Out(HelpText());
        return kExitDone;
    }
    for (const Command& command : Commands()) {
        if (args[0] == command.name) return command.run(Args(args.begin() + 1, args.end()));
    }
    if (args[0] == L"--version") {
        Out(std::string("tolvar ") + VxTolvar::LibraryVersion() + "\n");
        return 0;
    }
    Err("tolvar: unknown command '" + Shown(args[0]) + "' (try 'tolvar help')\n");
    return kExitUsage;
}
