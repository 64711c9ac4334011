// Run from a folder a test lays out: prints the answers that depend on the program's own
// folder, and every log line written meanwhile, one "key=value" per line in UTF-8.
//   host_probe path     W=<GetCurrentExePath>  A=<GetCurrentExePathA>
//   host_probe driver   V=<GetKvoDriverVersion>
#include <cstdio>
#include <string>

#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "tolvar/printer_vendor/printer_host.h"

int main(int argc, char** argv) {
    std::string what = argc > 1 ? argv[1] : "";
    tolvar_test::LogCapture log;
    std::string out;
    if (what == "path") {
        out += "W=" + tolvar_test::Narrow(Tolvar::GetCurrentExePath()) + "\n";
        out += "A=" + Tolvar::GetCurrentExePathA() + "\n";
    } else if (what == "driver") {
        out += "V=" + Tolvar::GetKvoDriverVersion() + "\n";
    } else {
        std::fputs("usage: host_probe path|driver\n", stderr);
        return 2;
    }
    for (const auto& entry : log.Entries()) {
        out += "L" + std::to_string(static_cast<int>(entry.level)) + "=" +
               tolvar_test::Narrow(entry.line) + "\n";
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
