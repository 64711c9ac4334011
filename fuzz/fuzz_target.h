// The frame of every fuzz target of the portable core. A target file defines
//   void WriteSeeds(tolvar_fuzz::Seeds& seeds);               // the starting corpus
//   void FuzzOne(const uint8_t* data, size_t size);           // one input; checks properties
// and is built twice: as a libFuzzer program (fuzz_<name>) and as a plain program
// (seeds_<name> DIR) that writes the seeds, plus the regression inputs of
// fuzz/regressions/<name>.txt (one hex-encoded input per line), into DIR.
// A property that fails calls FUZZ_CHECK, which aborts, so libFuzzer keeps the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace tolvar_fuzz {

class Seeds {
public:
    void Add(const std::string& bytes) { items_.push_back(bytes); }
    void Add(const void* data, size_t size) { items_.emplace_back(static_cast<const char*>(data), size); }
    const std::vector<std::string>& items() const { return items_; }

private:
    std::vector<std::string> items_;
};

}  // namespace tolvar_fuzz

#define FUZZ_CHECK(condition)                                                              \
    do {                                                                                   \
        if (!(condition)) {                                                                \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                  \
        }                                                                                  \
    } while (0)

void WriteSeeds(tolvar_fuzz::Seeds& seeds);
void FuzzOne(const uint8_t* data, size_t size);
