// A self-test of the third-party code linked into Tolvar.dll: parses an XML text and a
// JSON text, deflates and inflates a buffer, writes and reads back a one-entry zip.
#pragma once

#include <string>

#include "tolvar/export.h"

namespace VxTolvar {

// True when every dependency works; `report` gets one line per dependency.
TOLVAR_API bool CheckDependencies(std::string& report);

// The library's version, "major.minor.patch".
TOLVAR_API const char* LibraryVersion();

}  // namespace VxTolvar
