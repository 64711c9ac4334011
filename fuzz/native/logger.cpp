// A native stand-in for the logging library (which is Windows code): it keeps the lines, so the
// fuzz targets that build logging library code natively can link and look at what was logged.
#include "vxlogger/vxlogger.h"

#include "native/native_log.h"

namespace tolvar_fuzz {
std::vector<std::wstring>& LogLines() {
    static std::vector<std::wstring> lines;
    return lines;
}
}  // namespace tolvar_fuzz

struct VxLogger::State {};

VxLogger::VxLogger() : state_(nullptr) {}
VxLogger::~VxLogger() { delete state_; }

VxLogger* VxLogger::GetInstance() {
    static VxLogger logger;
    return &logger;
}

void VxLogger::Log(LOG_MESSAGE_LEVEL, std::wstringstream& message) {
    auto& lines = tolvar_fuzz::LogLines();
    if (lines.size() < 10000) lines.push_back(message.str());  // a bound for long inputs
}

void VxLogger::SetSink(Sink, void*) {}
void VxLogger::Reconfigure() {}
