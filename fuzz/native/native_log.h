// The log lines that the native stand-in of the logger (logger.cpp) has received, for the fuzz
// targets that build library code which logs.
#pragma once

#include <string>
#include <vector>

namespace tolvar_fuzz {

// Every line since the last Clear, in order (message and operation, as the library writes them).
std::vector<std::wstring>& LogLines();

}  // namespace tolvar_fuzz
