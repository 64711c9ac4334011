// Every command of the tolvar program behaves alike: --help prints its usage on stdout and
// exits 0; an unknown option is a usage error (exit 2, usage on stderr, nothing on stdout);
// with --json, stdout is exactly one JSON document whether the command succeeds or fails, a
// failure carries "error": {"message", "code"} as its last key, keys are lower camelCase, and
// nothing goes to stderr. The commands are read from `tolvar help`, so a new command is
// covered without touching this test (and fails it until it has its cases below).
#include <windows.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

using tolvar_test::ChildResult;
using tolvar_test::ExeDir;
using tolvar_test::RunChild;

std::wstring Tolvar() { return ExeDir() + L"\\tolvar.exe"; }

std::wstring CmdExe() {
    wchar_t folder[MAX_PATH] = {};
    GetSystemDirectoryW(folder, MAX_PATH);
    return std::wstring(folder) + L"\\cmd.exe";
}

struct Streams {
    ChildResult run;
    std::string out;
    std::string err;
};

// Runs tolvar with `arguments` through cmd so that stdout and stderr land in separate files.
Streams RunSplit(const std::wstring& arguments, const std::wstring& workingDir = L"") {
    tolvar_test::TempDir dir;
    const std::wstring out = dir.File(L"out.txt");
    const std::wstring err = dir.File(L"err.txt");
    Streams s;
    s.run = RunChild(CmdExe(), L"/c \"\"" + Tolvar() + L"\" " + arguments + L" >\"" + out + L"\" 2>\"" + err + L"\" <nul\"", workingDir);
    s.out = tolvar_test::ReadFileBytes(out);
    s.err = tolvar_test::ReadFileBytes(err);
    return s;
}

std::vector<std::string> CommandNames() {
    ChildResult help = RunChild(Tolvar(), L"help");
    std::vector<std::string> names;
    std::istringstream lines(help.output);
    std::string line;
    bool inCommands = false;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("commands", 0) == 0) {
            inCommands = true;
        } else if (inCommands && line.rfind("  ", 0) == 0) {
            names.push_back(line.substr(2, line.find(' ', 2) - 2));
        } else if (inCommands) {
            break;
        }
    }
    return names;
}

TEST(TolvarProgram, HelpListsCommandsAndExitCodes) {
    ChildResult help = RunChild(Tolvar(), L"help");
    ASSERT_TRUE(help.started);
    EXPECT_EQ(help.exitCode, 0u);
    EXPECT_NE(help.output.find("exit codes: 0 done, 1 refused or failed, 2 usage error"), std::string::npos);
    EXPECT_GE(CommandNames().size(), 3u) << help.output;
}

TEST(TolvarProgram, EveryCommandHasHelpAndRefusesUnknownOptions) {
    for (const std::string& name : CommandNames()) {
        const std::wstring wide(name.begin(), name.end());
        SCOPED_TRACE(name);

        Streams help = RunSplit(wide + L" --help");
        ASSERT_TRUE(help.run.started);
        EXPECT_EQ(help.run.exitCode, 0u);
        EXPECT_EQ(help.out.rfind("usage: tolvar " + name, 0), 0u) << help.out;
        EXPECT_EQ(help.err, "");

        Streams bad = RunSplit(wide + L" --no-such-option");
        EXPECT_EQ(bad.run.exitCode, 2u);
        EXPECT_EQ(bad.out, "");
        EXPECT_NE(bad.err.find("usage: tolvar " + name), std::string::npos) << bad.err;
    }
}

// Keys in one style, at every level.
void ExpectCamelCaseKeys(const nlohmann::ordered_json& value, const std::string& where) {
    static const std::regex camel("[a-z][a-zA-Z0-9]*");
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            EXPECT_TRUE(std::regex_match(it.key(), camel)) << where << ": key \"" << it.key() << "\"";
            ExpectCamelCaseKeys(it.value(), where + "." + it.key());
        }
    } else if (value.is_array()) {
        for (const auto& item : value) ExpectCamelCaseKeys(item, where + "[]");
    }
}

// One JSON document on stdout (parse refuses trailing text), nothing on stderr.
nlohmann::ordered_json OneDocument(const Streams& s, const std::string& what) {
    EXPECT_EQ(s.err, "") << what;
    nlohmann::ordered_json doc = nlohmann::ordered_json::parse(s.out, nullptr, false);
    EXPECT_TRUE(doc.is_object()) << what << ": stdout is not one JSON document:\n" << s.out;
    if (doc.is_object()) ExpectCamelCaseKeys(doc, what);
    return doc;
}

void ExpectErrorObject(const nlohmann::ordered_json& doc, const std::string& what) {
    if (!doc.is_object()) return;
    ASSERT_TRUE(doc.contains("error")) << what << ": " << doc.dump();
    EXPECT_EQ((--doc.end()).key(), "error") << what << ": the error is not the last key";
    const auto& error = doc["error"];
    ASSERT_TRUE(error.is_object()) << what;
    EXPECT_EQ(error.size(), 2u) << what;
    EXPECT_EQ(error.begin().key(), "message") << what;
    EXPECT_TRUE(error["message"].is_string() && !error["message"].get<std::string>().empty()) << what;
    EXPECT_TRUE(error.contains("code") && (error["code"].is_null() || error["code"].is_number_integer())) << what;
    // A user reads the message: the log's "(Class::Function)" suffixes stay in the log.
    EXPECT_EQ(error["message"].get<std::string>().find("::"), std::string::npos) << what << ": " << error["message"];
}

// For each command, one call that succeeds and one that fails here (run in a scratch folder that
// holds "file.txt" and "folder"); "" where the command cannot be made to succeed or fail without
// changing the machine (the usage error then stands for its failure).
const std::map<std::string, std::pair<std::wstring, std::wstring>>& Cases() {
    static const std::map<std::string, std::pair<std::wstring, std::wstring>> cases = {
        {"self-test", {L"self-test", L""}},
        {"vendors", {L"", L"vendors --load NoSuchVendor"}},
        {"host", {L"host", L""}},
        {"devices", {L"devices", L"devices --remove NO\\SUCH --class {4D36E979-E325-11CE-BFC1-08002BE10318}"}},
        {"smbios", {L"smbios", L"smbios --from-dump folder"}},
        {"env", {L"env", L""}},
        {"version", {L"version \"" + ExeDir() + L"\\Tolvar.dll\"", L"version folder"}},
        {"shares", {L"shares", L""}},
        {"zip", {L"zip made.zip file.txt folder", L"zip made2.zip missing.txt"}},
        {"unzip", {L"", L"unzip file.txt out"}},
        {"ls", {L"", L"ls folder"}},
        {"hash", {L"hash file.txt", L"hash file.txt folder"}},
        {"urls", {L"", L"urls"}},
        {"open", {L"", L"open calc"}},
    };
    return cases;
}

TEST(TolvarProgram, JsonIsOneDocumentWithAnErrorObjectOnFailure) {
    tolvar_test::TempDir dir;
    ASSERT_TRUE(tolvar_test::WriteFileBytes(dir.File(L"file.txt"), "some text\n"));
    ASSERT_TRUE(tolvar_test::MakeDirs(dir.File(L"folder")));
    for (const std::string& name : CommandNames()) {
        SCOPED_TRACE(name);
        const auto found = Cases().find(name);
        ASSERT_NE(found, Cases().end()) << "no --json cases for the command " << name;
        const std::wstring wide(name.begin(), name.end());

        // A usage error with --json answers in JSON too.
        Streams usage = RunSplit(wide + L" --json --no-such-option", dir.path());
        EXPECT_EQ(usage.run.exitCode, 2u);
        ExpectErrorObject(OneDocument(usage, name + " usage error"), name + " usage error");

        if (!found->second.first.empty()) {
            Streams ok = RunSplit(found->second.first + L" --json", dir.path());
            EXPECT_EQ(ok.run.exitCode, 0u) << ok.out;
            const auto doc = OneDocument(ok, name + " success");
            EXPECT_FALSE(doc.contains("error")) << doc.dump();
        }
        if (!found->second.second.empty()) {
            Streams failed = RunSplit(found->second.second + L" --json", dir.path());
            EXPECT_EQ(failed.run.exitCode, 1u) << failed.out;
            ExpectErrorObject(OneDocument(failed, name + " failure"), name + " failure");
            // Without --json the same failure is words on stderr, nothing on stdout but the
            // command's own partial answer.
            Streams text = RunSplit(found->second.second, dir.path());
            EXPECT_EQ(text.run.exitCode, 1u);
            EXPECT_NE(text.err.find("tolvar " + name + ": "), std::string::npos) << text.err;
            EXPECT_EQ(text.err.find("::"), std::string::npos) << text.err;
        }
    }
}

// "--option=value" is "--option value".
TEST(TolvarProgram, TakesOptionEqualsValue) {
    tolvar_test::TempDir dir;
    Streams a = RunSplit(L"smbios --json --from-dump=missing.bin", dir.path());
    Streams b = RunSplit(L"smbios --json --from-dump missing.bin", dir.path());
    EXPECT_EQ(a.run.exitCode, 1u);
    EXPECT_EQ(a.out, b.out);
    Streams flag = RunSplit(L"host --json=yes", dir.path());
    EXPECT_EQ(flag.run.exitCode, 2u);
}

// Bare "tolvar" is a usage error, as GNU tools treat a missing command: the help on stderr,
// exit code 2; asked for, the help goes to stdout with 0.
TEST(TolvarProgram, BareInvocationIsAUsageError) {
    Streams bare = RunSplit(L"");
    EXPECT_EQ(bare.run.exitCode, 2u);
    EXPECT_EQ(bare.out, "");
    EXPECT_NE(bare.err.find("usage: tolvar <command>"), std::string::npos) << bare.err;
    Streams help = RunSplit(L"--help");
    EXPECT_EQ(help.run.exitCode, 0u);
    EXPECT_EQ(help.err, "");
    EXPECT_NE(help.out.find("usage: tolvar <command>"), std::string::npos);
}

TEST(TolvarProgram, UnknownCommandIsAUsageError) {
    Streams s = RunSplit(L"no-such-command");
    EXPECT_EQ(s.run.exitCode, 2u);
    EXPECT_EQ(s.out, "");
    EXPECT_NE(s.err.find("unknown command"), std::string::npos);
}

// Arguments come from the wide command line: a path no ANSI code page can write reaches the
// command whole.
TEST(TolvarProgram, TakesPathsOutsideTheAnsiCodePage) {
    tolvar_test::TempDir dir;
    const std::wstring name = L"\u03a9\u03bc\u03ad\u03b3\u03b1-\u65e5\u672c-\u0416";
    const std::wstring folder = dir.File(name);
    ASSERT_TRUE(tolvar_test::MakeDirs(folder));
    const std::wstring file = folder + L"\\Tolvar.dll";
    ASSERT_TRUE(CopyFileW((ExeDir() + L"\\Tolvar.dll").c_str(), file.c_str(), FALSE));
    ChildResult r = RunChild(Tolvar(), L"version --json \"" + file + L"\"");
    EXPECT_EQ(r.exitCode, 0u) << r.output;
    EXPECT_NE(r.output.find(tolvar_test::Narrow(name) + "\\\\Tolvar.dll\""), std::string::npos) << r.output;
}

}  // namespace
