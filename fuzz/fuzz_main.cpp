// The two entry points of a fuzz target: libFuzzer's, and the seed writer's main.
#include "fuzz_target.h"

#ifdef TOLVAR_FUZZ_SEEDS

#include <fstream>
#include <sstream>

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Lines of hex digits (spaces ignored, '#' starts a comment); one input per line.
void ReadRegressions(const char* path, tolvar_fuzz::Seeds& seeds) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::string bytes;
        int high = -1;
        for (char c : line) {
            if (c == '#') break;
            int v = HexValue(c);
            if (v < 0) continue;
            if (high < 0) {
                high = v;
            } else {
                bytes += static_cast<char>(high * 16 + v);
                high = -1;
            }
        }
        if (!bytes.empty() || line.rfind("00", 0) == 0) seeds.Add(bytes);
    }
}

}  // namespace

// seeds_<name> DIR [REGRESSIONS.txt]: writes seed-NNNN files into DIR (which must exist), and
// runs every seed once through FuzzOne, so a regression input fails this program too.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DIR [REGRESSIONS.txt]\n", argv[0]);
        return 2;
    }
    tolvar_fuzz::Seeds seeds;
    WriteSeeds(seeds);
    if (argc > 2) ReadRegressions(argv[2], seeds);
    int n = 0;
    for (const std::string& item : seeds.items()) {
        char name[32];
        std::snprintf(name, sizeof name, "/seed-%04d", n++);
        std::ofstream out(std::string(argv[1]) + name, std::ios::binary);
        out.write(item.data(), static_cast<std::streamsize>(item.size()));
        if (!out) {
            std::fprintf(stderr, "cannot write %s%s\n", argv[1], name);
            return 1;
        }
        FuzzOne(reinterpret_cast<const uint8_t*>(item.data()), item.size());
    }
    std::printf("%d seeds\n", n);
    return 0;
}

#else

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzOne(data, size);
    return 0;
}

#endif
