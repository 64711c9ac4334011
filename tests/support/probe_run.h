// Runs a probe program (one JSON object per output line, see probe_log_sink.h) and sorts its
// lines into the library's log lines and the results of its commands.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <utility>
#include <vector>

#include "support/child_process.h"

namespace tolvar_test {

struct ProbeRun {
    bool started = false;  // and ended within the time limit
    unsigned long exitCode = 0;
    std::string output;
    std::vector<nlohmann::json> results;            // one per command, in order
    std::vector<std::pair<int, std::string>> logs;  // level, line

    bool ok() const { return started && exitCode == 0; }
    bool HasLog(int level, const std::string& line) const {
        for (const auto& entry : logs) {
            if (entry.first == level && entry.second == line) return true;
        }
        return false;
    }
    int CountLog(const std::string& line) const {
        int count = 0;
        for (const auto& entry : logs) count += entry.second == line ? 1 : 0;
        return count;
    }
    std::string LogText() const {
        std::string text;
        for (const auto& entry : logs) text += std::to_string(entry.first) + " " + entry.second + "\n";
        return text;
    }
};

inline ProbeRun RunProbe(const std::wstring& program, const std::wstring& arguments, const std::wstring& folder) {
    ProbeRun run;
    ChildResult child = RunChild(program, arguments, folder);
    run.started = child.started && !child.timedOut;
    run.exitCode = child.exitCode;
    run.output = child.output;
    size_t start = 0;
    while (start < child.output.size()) {
        size_t end = child.output.find('\n', start);
        if (end == std::string::npos) end = child.output.size();
        std::string line = child.output.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        nlohmann::json object = nlohmann::json::parse(line, nullptr, false);
        if (!object.is_object()) continue;  // not ours (a Wine message)
        if (object.contains("log")) {
            run.logs.emplace_back(object["log"].get<int>(), object["line"].get<std::string>());
        } else {
            run.results.push_back(object);
        }
    }
    return run;
}

}  // namespace tolvar_test
