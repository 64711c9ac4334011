// Where the tests run: under Wine some platform behaviour is missing, and only there may a
// test skip the part that depends on it.
#pragma once

namespace tolvar_test {

// True when ntdll exports wine_get_version (decided once).
bool RunningUnderWine();

}  // namespace tolvar_test

// Skips the rest of the test with `reason`, but only under Wine; on Windows it does nothing,
// so the assertions that follow must hold there.
#define TOLVAR_SKIP_UNDER_WINE(reason)                 \
    do {                                               \
        if (::tolvar_test::RunningUnderWine()) GTEST_SKIP() << "Wine: " << (reason); \
    } while (0)
