// Runs TimeUtils in a process of its own, so that a test can give it a time zone through the
// TZ variable (the C run-time reads it once per process). Prints one JSON object per command:
//   gettime Y M D h m s | getunix TEXT FORMAT | unix2str T FORMAT | gettm T
#include <windows.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tolvar/core/time_utils.h"

using VxTolvar::TimeUtils;

int main(int argc, char** argv) {
    auto arg = [&](int i) { return i < argc ? std::string(argv[i]) : std::string(); };
    for (int i = 1; i < argc; ++i) {
        const std::string command = argv[i];
        nlohmann::ordered_json out;
        out["cmd"] = command;
        if (command == "gettime" && i + 6 < argc) {
            int v[6];
            for (int k = 0; k < 6; ++k) v[k] = std::atoi(argv[i + 1 + k]);
            out["result"] = TimeUtils::gettime(v[0], v[1], v[2], v[3], v[4], v[5]);
            i += 6;
        } else if (command == "getunix" && i + 2 < argc) {
            out["result"] = TimeUtils::getunix(argv[i + 1], argv[i + 2]);
            i += 2;
        } else if (command == "unix2str" && i + 2 < argc) {
            out["result"] = TimeUtils::unix2str(std::strtoll(argv[i + 1], nullptr, 10), argv[i + 2]);
            i += 2;
        } else if (command == "gettm" && i + 1 < argc) {
            struct tm t = TimeUtils::gettm(std::strtoll(argv[i + 1], nullptr, 10));
            out["result"] = {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, t.tm_isdst};
            i += 1;
        } else {
            out["error"] = "unknown or incomplete command " + arg(i);
            std::printf("%s\n", out.dump().c_str());
            return 2;
        }
        std::printf("%s\n", out.dump().c_str());
    }
    std::fflush(stdout);
    return 0;
}
