// The shared main of the benchmark programs: Google Benchmark's runner with a console reporter
// that also keeps each run's time, then one ratio line per registered pair.
#include "bench.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

namespace bench {
namespace {

// One row of the final table. Both keys are only looked up after all runs have finished, so a
// misspelt one shows up as a missing row, not as an error at registration.
struct Pair {
    std::string name;      // run key of the operation: registered name, "/" and the argument
    std::string baseline;  // run key of the baseline, or the external label
    bool external;
};

// A function-local static, built on first use. Compare and CompareExternal append to it during
// registration and main reads it after the runs, so rows print in registration order.
std::vector<Pair>& Pairs() {
    static std::vector<Pair> pairs;
    return pairs;
}

// Registration and RecordingReporter both build keys here, so they agree: "Sort" with "16" gives
// "Sort/16", and without arguments the name stands alone.
std::string Key(const std::string& name, const std::string& args) {
    return args.empty() ? name : name + "/" + args;
}

// Seconds per iteration of every run, by key: the median when repetitions gave one, else the
// mean of the repetitions.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    RecordingReporter() : ConsoleReporter(OO_None) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // A run ended by SkipWithError has no usable time. Leaving it out makes Seconds
            // negative for it, and main then drops the pair.
            if (run.error_occurred) continue;
            const std::string key = Key(run.run_name.function_name, run.run_name.args);
            // The adjusted time is per iteration in the run's own unit. Dividing by units per
            // second gives seconds, so 250 ms becomes 250 / 1000 = 0.25 and pairs with different
            // units still compare.
            const double seconds =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            Times& t = times_[key];
            // Aggregates (mean, median, deviation) arrive as runs under the same key. Only the
            // median is kept; adding the others to the sum would spoil the mean of the real
            // repetitions.
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name == "median") t.median = seconds;
            } else {
                t.sum += seconds;
                ++t.count;
            }
        }
    }

    // Negative when the run is missing (filtered out or failed).
    double Seconds(const std::string& key) const {
        auto it = times_.find(key);
        if (it == times_.end()) return -1;
        // The -1 start value marks "no median seen". Without one, single runs of 2 s and 3 s give
        // 5 / 2 = 2.5.
        if (it->second.median >= 0) return it->second.median;
        return it->second.count ? it->second.sum / it->second.count : -1;
    }

private:
    struct Times {
        double median = -1;
        double sum = 0;
        int count = 0;
    };
    std::map<std::string, Times> times_;
};

// Must spell the argument as the library does in run_name.args, or the pair's key finds no run.
std::string ArgString(int64_t arg) { return std::to_string(static_cast<long long>(arg)); }

}  // namespace

void Compare(const std::string& name, Body body, const std::string& baselineName, Body baseline,
             const Setup& setup, const std::vector<int64_t>& args) {
    // A null arg registers the benchmark without an argument. Setup comes last, so it can override
    // what was set before it, and an empty one is skipped because calling it would throw.
    auto add = [&](const std::string& n, const Body& b, const int64_t* arg) {
        Benchmark* bm = benchmark::RegisterBenchmark(n.c_str(), b);
        if (arg) bm->Arg(*arg);
        bm->UseRealTime();
        if (setup) setup(bm);
    };
    if (args.empty()) {
        add(name, body, nullptr);
        add(baselineName, baseline, nullptr);
        Pairs().push_back({name, baselineName, false});
        return;
    }
    // Arguments {16, 256} register name/16, baseline/16, name/256, baseline/256, and add two
    // pairs.
    for (int64_t arg : args) {
        add(name, body, &arg);
        add(baselineName, baseline, &arg);
        Pairs().push_back({Key(name, ArgString(arg)), Key(baselineName, ArgString(arg)), false});
    }
}

// Registers no benchmark, only a second row for one that Compare registers; the label is resolved
// when main prints.
void CompareExternal(const std::string& name, const std::string& externalLabel) {
    Pairs().push_back({name, externalLabel, true});
}

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// With "a=1.5;b=3" and label "b", the second item has '=' at index 1 and "3" is parsed. Items
// without '=' are skipped and the first match wins. Text that is no number gives 0, which main
// skips.
double ExternalSeconds(const std::string& label) {
    std::stringstream all(Env("TOLVAR_BENCH_EXTERNAL"));
    std::string item;
    while (std::getline(all, item, ';')) {
        size_t eq = item.find('=');
        if (eq != std::string::npos && item.substr(0, eq) == label) {
            return std::strtod(item.c_str() + eq + 1, nullptr);
        }
    }
    return -1;
}

}  // namespace bench

int main(int argc, char** argv) {
    std::string jsonOut;
    bool json = true;
    // Reads the output flags before Initialize, which removes the flags it recognises from argv.
    // The last occurrence of a flag wins, and JSON is assumed when no format is given.
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a.rfind("--benchmark_out=", 0) == 0) jsonOut = a.substr(16);
        if (a.rfind("--benchmark_out_format=", 0) == 0) json = a.substr(23) == "json";
    }
    RegisterBenchmarks();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench::RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    nlohmann::ordered_json ratios = nlohmann::ordered_json::array();
    bool header = false;
    for (const bench::Pair& pair : bench::Pairs()) {
        const double t = reporter.Seconds(pair.name);
        const double b = pair.external ? bench::ExternalSeconds(pair.baseline)
                                       : reporter.Seconds(pair.baseline);
        // Covers the -1 of a missing run or label, and keeps a zero baseline out of the division.
        if (t <= 0 || b <= 0) continue;
        if (!header) {
            std::printf("\nratios (operation / baseline, real time per iteration):\n");
            header = true;
        }
        const std::string against = pair.external ? pair.baseline + " (outside, timed by the script)"
                                                  : pair.baseline;
        std::printf("  %-40s vs %-48s %7.3fx\n", pair.name.c_str(), against.c_str(), t / b);
        nlohmann::ordered_json r;
        r["name"] = pair.name;
        r["baseline"] = pair.baseline;
        r["external"] = pair.external;
        r["seconds"] = t;
        r["baseline_seconds"] = b;
        r["ratio"] = t / b;
        ratios.push_back(r);
    }
    std::fflush(stdout);

    if (!jsonOut.empty() && json) {
        std::ifstream in(jsonOut, std::ios::binary);
        // With exceptions turned off, unreadable or malformed JSON yields a discarded value. That
        // is not an object, so the file is then left as it is.
        nlohmann::ordered_json doc = nlohmann::ordered_json::parse(in, nullptr, false);
        in.close();
        if (doc.is_object()) {
            doc["ratios"] = ratios;
            // Rewrites the whole document in place, which is why the input stream on the same path
            // is closed first.
            std::ofstream out(jsonOut, std::ios::binary | std::ios::trunc);
            out << doc.dump(2) << "\n";
        }
    }
    return 0;
}
