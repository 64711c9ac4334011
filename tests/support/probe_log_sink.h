// Sends every log line of the library to stdout as {"log": level, "line": text}, one JSON
// object per line (see probe_run.h for the reading side).
#pragma once

#include <nlohmann/json.hpp>

#include "support/probe_output.h"
#include "vxlogger/vxlogger.h"

namespace tolvar_probe {

inline void PrintLogLine(void*, LOG_MESSAGE_LEVEL level, const wchar_t* line) {
    PrintLine(nlohmann::ordered_json{{"log", static_cast<int>(level)}, {"line", Utf8(line ? line : L"")}});
}

inline void PrintLibraryLogLines() { VxLogger::GetInstance()->SetSink(&PrintLogLine, nullptr); }

}  // namespace tolvar_probe
