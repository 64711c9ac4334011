// The user the test program runs as.
#pragma once

#include <string>

namespace tolvar_test {

// The SID text ("S-1-5-...") of this process's user; "" when it cannot be read. Under Wine the
// console user is this user.
std::wstring OwnSid();

}  // namespace tolvar_test
