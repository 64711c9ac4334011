// The decisions of OSVersion over the numbers the system gave, on any numbers (the input read
// as little-endian 32-bit integers). Properties:
// - AtLeast is the lexicographic "greater or equal" on (major, minor, service pack) cut to
//   its levels: reflexive, total, transitive, and more levels only refine fewer;
// - NameFor names only the rows of majors 5 and 6 and gives the fallback otherwise; the flags
//   change only the rows they are documented for;
// - ChooseBuild takes the build of the first reading that was read and agrees on major.minor.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_target.h"
#include "sysinfo/pure/os_version_rules.h"

using namespace VxTolvar::portable;

namespace {

// Reads 32-bit values from the input, 0 past its end.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    int Int() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i, ++pos_) v |= static_cast<uint32_t>(pos_ < size_ ? data_[pos_] : 0) << (8 * i);
        // Small values most of the time, so the rows and equal levels are met often.
        return (v & 0x80000000u) ? static_cast<int>(v) : static_cast<int>(v % 12) - 1;
    }
    bool Bool() { return (Int() & 1) != 0; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

bool Reference(const VersionLevels& a, const VersionLevels& b, int levels) {
    const int x[3] = {a.major, a.minor, a.servicePack}, y[3] = {b.major, b.minor, b.servicePack};
    for (int i = 0; i < levels; ++i) {
        if (x[i] != y[i]) return x[i] > y[i];
    }
    return true;
}

}  // namespace

void WriteSeeds(tolvar_fuzz::Seeds& seeds) {
    const int rows[][3] = {{5, 0, 0}, {5, 1, 3}, {5, 2, 2}, {6, 0, 2}, {6, 1, 1}, {6, 2, 0}, {6, 3, 0}, {6, 4, 0},
                           {10, 0, 0}, {4, 90, 0}, {-1, -1, -1}};
    for (const auto& a : rows) {
        for (const auto& b : {rows[1], rows[4], rows[8]}) {
            std::vector<int> values = {a[0], a[1], a[2], b[0], b[1], b[2], 6, 1, 0, 1, 3, 1, 6, 1, 7601, 1, 10, 0, 19045};
            std::string bytes;
            for (int v : values) {
                uint32_t u = static_cast<uint32_t>(v + 1);  // the reader's small-value form
                bytes.append(reinterpret_cast<const char*>(&u), 4);
            }
            seeds.Add(bytes);
        }
    }
    seeds.Add(std::string(4 * 20, '\xFF'));
    seeds.Add(std::string());
}

void FuzzOne(const uint8_t* data, size_t size) {
    Reader in(data, size);
    VersionLevels v[3];
    for (VersionLevels& x : v) {
        x.major = in.Int();
        x.minor = in.Int();
        x.servicePack = in.Int();
    }
    for (int levels = 1; levels <= 3; ++levels) {
        for (const VersionLevels& a : v) {
            FUZZ_CHECK(AtLeast(a, a, levels));
            for (const VersionLevels& b : v) {
                const bool ab = AtLeast(a, b, levels);
                FUZZ_CHECK(ab == Reference(a, b, levels));
                FUZZ_CHECK(ab || AtLeast(b, a, levels));
                if (levels > 1 && ab) FUZZ_CHECK(AtLeast(a, b, levels - 1));
                for (const VersionLevels& c : v) {
                    if (ab && AtLeast(b, c, levels)) FUZZ_CHECK(AtLeast(a, c, levels));
                }
            }
        }
    }

    const int major = v[0].major, minor = v[0].minor;
    const bool workstation = in.Bool(), amd64 = in.Bool(), serverR2 = in.Bool();
    const std::wstring fallback = L"Windows";
    const std::wstring name = NameFor(major, minor, workstation, amd64, serverR2, fallback);
    const bool row = (major == 5 && minor >= 0 && minor <= 2) || (major == 6 && minor >= 0 && minor <= 4);
    FUZZ_CHECK(row ? name != fallback && name.rfind(L"Windows ", 0) == 0 : name == fallback);
    FUZZ_CHECK(NameFor(major, minor, workstation, amd64, serverR2, L"") == (row ? name : L""));
    // amd64 and serverR2 matter for 5.2 only; workstation for 5.2 and 6.0-6.3.
    if (!(major == 5 && minor == 2)) {
        FUZZ_CHECK(NameFor(major, minor, workstation, !amd64, !serverR2, fallback) == name);
        if (!(major == 6 && minor >= 0 && minor <= 3)) {
            FUZZ_CHECK(NameFor(major, minor, !workstation, amd64, serverR2, fallback) == name);
        }
    }

    BuildSources sources;
    sources.major = major;
    sources.minor = minor;
    for (VersionReading* r : {&sources.versionEx, &sources.kernel32}) {
        r->read = in.Bool();
        r->major = in.Bool() ? major : in.Int();
        r->minor = in.Bool() ? minor : in.Int();
        r->build = in.Int();
    }
    int want = 0;
    for (const VersionReading* r : {&sources.versionEx, &sources.kernel32}) {
        if (r->read && r->major == major && r->minor == minor) {
            want = r->build;
            break;
        }
    }
    FUZZ_CHECK(ChooseBuild(sources) == want);
}
