// The tolvar commands of the file subsystem, run as a user would: text, JSON, refusals, usage.
#include <windows.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

using tolvar_test::Narrow;

// The program's output with line ends as "\n" (the console run-time writes "\r\n").
tolvar_test::ChildResult Tolvar(const std::wstring& arguments) {
    // The program is expected beside the test executable. Its exit code passes through untouched;
    // only the output is changed.
    tolvar_test::ChildResult r = tolvar_test::RunChild(tolvar_test::ExeDir() + L"\\tolvar.exe", arguments);
    std::string output;
    for (char c : r.output) {
        if (c != '\r') output += c;
    }
    r.output = output;
    return r;
}

TEST(TolvarVersionCommand, VersionsAndTextsOfAModule) {
    const std::wstring dll = tolvar_test::ExeDir() + L"\\files_versioned.dll";
    tolvar_test::ChildResult text = Tolvar(L"version \"" + dll + L"\"");
    // Stops here if the child never ran to its end, since its exit code and output would then mean
    // nothing.
    ASSERT_TRUE(text.started && !text.timedOut);
    EXPECT_EQ(text.exitCode, 0u) << text.output;
    for (const std::string& line : {"File:             " + Narrow(dll), std::string("File version:     2.0.0.41"),
                                    std::string("Product version:  3.1.4.1"),
                                    std::string("Company:          Files Fixture Company"),
                                    std::string("Description:      Files fixture library"),
                                    std::string("Product name:     Files Fixture")}) {
        EXPECT_NE(text.output.find(line + "\n"), std::string::npos) << line << "\n" << text.output;
    }

    tolvar_test::ChildResult json = Tolvar(L"version --json \"" + dll + L"\"");
    EXPECT_EQ(json.exitCode, 0u) << json.output;
    // ordered_json keeps the keys as printed, where plain json would sort them and hide a changed
    // order. The last argument, false, makes bad input a discarded value instead of an exception.
    nlohmann::ordered_json j = nlohmann::ordered_json::parse(json.output, nullptr, false);
    ASSERT_FALSE(j.is_discarded()) << json.output;
    std::string keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys += it.key() + " ";
    EXPECT_EQ(keys, "file size fileVersion productVersion companyName fileDescription productName ");
    EXPECT_EQ(j["file"], Narrow(dll));
    EXPECT_EQ(j["fileVersion"], "2.0.0.41");
    EXPECT_EQ(j["productVersion"], "3.1.4.1");
    EXPECT_EQ(j["productName"], "Files Fixture");
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExW(dll.c_str(), GetFileExInfoStandard, &data));
    // The low half alone is the whole size for a file below 4 GiB, as this small library is.
    EXPECT_EQ(j["size"], data.nFileSizeLow);
}

TEST(TolvarVersionCommand, RefusalsAndUsage) {
    const std::wstring bare = tolvar_test::ExeDir() + L"\\files_noversion.dll";
    tolvar_test::ChildResult r = Tolvar(L"version \"" + bare + L"\"");
    // Exit code 1 means the command was understood but could not be done; wrong usage gives 2 and
    // asking for help 0.
    EXPECT_EQ(r.exitCode, 1u);
    EXPECT_NE(r.output.find("tolvar version: " + Narrow(bare) + " has no version resource"), std::string::npos) << r.output;
    r = Tolvar(L"version --json \"" + bare + L"\"");
    EXPECT_EQ(r.exitCode, 1u);
    // With --json a refusal is JSON too, and the whole output has to parse, so no plain text may
    // be mixed in.
    nlohmann::json j = nlohmann::json::parse(r.output, nullptr, false);
    ASSERT_FALSE(j.is_discarded()) << r.output;
    // rfind with position 0 matches only at the start, so the message must begin with the path but
    // may go on after these words.
    EXPECT_EQ(j["error"]["message"].get<std::string>().rfind(Narrow(bare) + " has no version resource", 0), 0u) << r.output;
    // No system error lies behind this refusal, so the code is null rather than 0.
    EXPECT_TRUE(j["error"]["code"].is_null());

    r = Tolvar(L"version C:\\no\\such\\file.dll");
    EXPECT_EQ(r.exitCode, 1u);
    EXPECT_NE(r.output.find("C:\\no\\such\\file.dll: no such file or folder (error 3)"), std::string::npos) << r.output;
    // A folder is not a module: said in those words, not as a denied access.
    r = Tolvar(L"version \"" + tolvar_test::ExeDir() + L"\"");
    EXPECT_EQ(r.exitCode, 1u);
    EXPECT_NE(r.output.find(": is a folder"), std::string::npos) << r.output;
    // Exactly one file is wanted: none and two are both usage errors.
    EXPECT_EQ(Tolvar(L"version").exitCode, 2u);
    EXPECT_EQ(Tolvar(L"version a b").exitCode, 2u);
    r = Tolvar(L"version --help");
    EXPECT_EQ(r.exitCode, 0u);
    EXPECT_NE(r.output.find("usage: tolvar version FILE [--json]"), std::string::npos) << r.output;
}

}  // namespace
