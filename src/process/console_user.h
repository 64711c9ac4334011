// The user signed in at the physical console, for the subsystems that keep per-user state in
// that user's registry hive.
#pragma once

#include <string>

namespace VxTolvar {

// The S-1-5-... text of the console session's user: its token's user when the caller may have
// the token (a LocalSystem service), else the calling thread's own user. "" on failure.
// ProcessUtils::GetCurrentUserSidstr falls back to the first active session beyond this.
std::wstring ConsoleSessionUserSid();

}  // namespace VxTolvar
