// The tolvar program's subcommands. Each returns the process exit code.
#pragma once

#include <string>
#include <vector>

namespace tolvar_cli {

using Args = std::vector<std::wstring>;

struct Command {
    const wchar_t* name;
    const char* summary;
    int (*run)(const Args& args);
};

// All subcommands, in the order `tolvar help` lists them.
const std::vector<Command>& Commands();

int RunSelfTest(const Args& args);
int RunVendors(const Args& args);
int RunHost(const Args& args);
int RunDevices(const Args& args);
int RunSmbios(const Args& args);
int RunEnv(const Args& args);
int RunVersion(const Args& args);
int RunShares(const Args& args);
int RunZip(const Args& args);
int RunUnzip(const Args& args);
int RunLs(const Args& args);
int RunHash(const Args& args);
int RunUrls(const Args& args);
int RunOpen(const Args& args);

}  // namespace tolvar_cli
