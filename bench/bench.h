// A tiny timing harness: runs a body repeatedly for about a quarter second and prints the rate.
#pragma once

#include <windows.h>

#include <cstdio>

namespace bench {

inline double Seconds() {
    LARGE_INTEGER frequency, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Prints "<name>: <ops/s> ops/s[, <MB/s> MB/s]" for `body`, which handles `bytes` per call,
// and returns the rate.
template <typename Body>
double Run(const char* name, double bytesPerCall, Body body) {
    body();  // warm up
    long long calls = 0;
    const double start = Seconds();
    double elapsed = 0;
    do {
        for (int i = 0; i < 16; ++i) body();
        calls += 16;
        elapsed = Seconds() - start;
    } while (elapsed < 0.25);
    const double rate = static_cast<double>(calls) / elapsed;
    if (bytesPerCall > 0) {
        std::printf("%-40s %12.0f ops/s %10.1f MB/s\n", name, rate, rate * bytesPerCall / 1e6);
    } else {
        std::printf("%-40s %12.0f ops/s\n", name, rate);
    }
    std::fflush(stdout);
    return rate;
}

// Prints how many times slower than `baseline` the rate `measured` is.
inline void Ratio(const char* what, double measured, double baseline) {
    std::printf("  %-38s %12.2fx the time\n", what, baseline / measured);
    std::fflush(stdout);
}

}  // namespace bench
