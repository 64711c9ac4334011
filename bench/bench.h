// The benchmark harness: Google Benchmark, with every measured operation registered beside its
// baseline (the raw Windows call, the standard tool, the std:: container a caller would
// otherwise use), run in the same process on the same data. After the runs the program prints
// one ratio per pair (operation time / baseline time, real time per iteration), and, when run
// with --benchmark_out=FILE --benchmark_out_format=json, adds them to FILE as "ratios".
//
// A benchmark program defines the usual benchmark functions and registers its pairs from
// RegisterBenchmarks(), which the shared main calls before running.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace bench {

using Body = std::function<void(benchmark::State&)>;
using Benchmark = benchmark::internal::Benchmark;
using Setup = std::function<void(Benchmark*)>;

// Registers `name` and its baseline `baselineName` as a pair; with `args`, once per argument,
// each operation run right beside its baseline (so a drifting machine affects both alike).
// `setup` is applied to every registered benchmark (unit, iterations...). Real time is used.
void Compare(const std::string& name, Body body, const std::string& baselineName, Body baseline,
             const Setup& setup = {}, const std::vector<int64_t>& args = {});

// Adds the ratio of `name` (already registered, with the optional argument suffix such as
// "/16") against an external time in seconds per iteration, measured outside this process
// and passed in the environment variable TOLVAR_BENCH_EXTERNAL as "label=seconds;...". Nothing
// is printed for a label the environment does not give.
void CompareExternal(const std::string& name, const std::string& externalLabel);

// The external time of `label` from TOLVAR_BENCH_EXTERNAL, or a negative value.
double ExternalSeconds(const std::string& label);

// The value of an environment variable ("" when unset), for inputs the bench script prepares.
std::string Env(const char* name);

}  // namespace bench

// Defined by each benchmark program.
void RegisterBenchmarks();
