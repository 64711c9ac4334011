// The memory stream against std::string when written piece by piece, and the binary value
// encoding against the same bytes written and read by hand with memcpy.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "bench.h"
#include "tolvar/streams/binary_stream.h"
#include "tolvar/streams/memory_stream.h"

using namespace VxTolvar;

namespace {

// One MiB is exactly 256 pieces, so a loop that steps by this size writes its target without a
// partial last piece.
constexpr int64_t kPiece = 4096;
const int64_t kMiBSteps[] = {16, 32, 64, 128, 256};

// Filled on the first call and kept for the whole run. Both sides fetch it before their timed
// loop, so the filling is not measured. Byte i is the low 8 bits of i * 7: i = 37 gives 259,
// stored as 3.
const std::string& Piece() {
    static const std::string piece = [] {
        std::string p(kPiece, '\0');
        for (int64_t i = 0; i < kPiece; ++i) p[static_cast<size_t>(i)] = static_cast<char>(i * 7);
        return p;
    }();
    return piece;
}

// Call it after the timed loop, when iterations() holds the final count. The shift turns MiB into
// bytes: 16 becomes 16777216.
void PerMiB(benchmark::State& state, int64_t mib) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (mib << 20));
    // Seconds per MiB: flat when writing piece by piece costs the same at every size.
    state.counters["s_per_MiB"] =
        benchmark::Counter(static_cast<double>(mib), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

// ---- records ---------------------------------------------------------------------------------
constexpr int kRecords = 1000000;
const std::string kName = "printer-42";  // 10 bytes
// 8 UTF-16 units, so 16 bytes when encoded. A whole record is then 4 + 4 + 8 + 4 + 10 + 4 + 16 =
// 50 bytes.
const std::wstring kLabel = L"Gr\u00fc\u00dfe \u6771\u4eac";

// The swap puts the high byte first on a little-endian machine: 0x20 is appended as 00 00 00 20.
void PutBE32(std::string& out, uint32_t v) {
    v = __builtin_bswap32(v);
    out.append(reinterpret_cast<const char*>(&v), 4);
}
void PutBE64(std::string& out, uint64_t v) {
    v = __builtin_bswap64(v);
    out.append(reinterpret_cast<const char*>(&v), 8);
}
// Moves the caller's pointer past the value, and needs 4 readable bytes there. memcpy is used
// because fields need not be aligned: the label's count sits at offset 30 of the first record.
uint32_t GetBE32(const char*& p) {
    uint32_t v;
    memcpy(&v, p, 4);
    p += 4;
    return __builtin_bswap32(v);
}
uint64_t GetBE64(const char*& p) {
    uint64_t v;
    memcpy(&v, p, 8);
    p += 8;
    return __builtin_bswap64(v);
}

// One record: int32 id, uint32 flags, int64 size, a narrow and a wide string.
uint64_t ByHand() {
    // Nothing is reserved, so the buffer's growth is part of the measured time.
    std::string out;
    for (int i = 0; i < kRecords; ++i) {
        PutBE32(out, static_cast<uint32_t>(i));
        PutBE32(out, 0x20);
        PutBE64(out, static_cast<uint64_t>(i) * 4096);
        PutBE32(out, static_cast<uint32_t>(kName.size()));
        out.append(kName);
        // The wide string's count is in bytes, not characters: 16 for the 8 units here. The
        // reading loop halves it again.
        PutBE32(out, static_cast<uint32_t>(kLabel.size() * 2));
        for (wchar_t c : kLabel) {
            const uint16_t unit = static_cast<uint16_t>(__builtin_bswap16(static_cast<uint16_t>(c)));
            out.append(reinterpret_cast<const char*>(&unit), 2);
        }
    }
    uint64_t sum = 0;
    const char* p = out.data();
    for (int i = 0; i < kRecords; ++i) {
        // Each read is its own statement because each one moves p; within a single expression the
        // order of the calls would not be fixed.
        sum += GetBE32(p);
        sum += GetBE32(p);
        sum += GetBE64(p);
        const uint32_t n = GetBE32(p);
        std::string name(p, n);
        p += n;
        const uint32_t bytes = GetBE32(p);
        std::wstring label(bytes / 2, L'\0');
        for (uint32_t k = 0; k < bytes / 2; ++k) {
            uint16_t unit;
            memcpy(&unit, p + 2 * k, 2);
            label[k] = static_cast<wchar_t>(__builtin_bswap16(unit));
        }
        p += bytes;
        sum += name.size() + label.size();
    }
    return sum;
}

// Writes and reads the same fields in the same order as ByHand. With every value read back intact
// the sums are equal: record 1 adds 1 + 32 + 4096 + 10 + 8 = 4147.
uint64_t ThroughStreams() {
    MemoryrStream stream;
    StreamWriter writer(stream);
    for (int i = 0; i < kRecords; ++i) {
        writer.WriteInt32(i);
        writer.WriteUInt32(0x20);
        writer.WriteInt64(static_cast<long long>(i) * 4096);
        writer.WriteString(kName);
        writer.WriteWString(kLabel);
    }
    // Writer and reader share this one stream, so it must go back to the start before reading.
    stream.Seek(0, SeekBegin);
    StreamReader reader(stream);
    uint64_t sum = 0;
    for (int i = 0; i < kRecords; ++i) {
        sum += static_cast<uint32_t>(reader.ReadInt32());
        sum += reader.ReadUInt32();
        sum += static_cast<uint64_t>(reader.ReadInt64());
        sum += reader.ReadString().size();
        sum += reader.ReadWString().size();
    }
    return sum;
}

}  // namespace

void RegisterBenchmarks() {
    const auto ms = [](bench::Benchmark* b) { b->Unit(benchmark::kMillisecond); };
    const std::vector<int64_t> steps(std::begin(kMiBSteps), std::end(kMiBSteps));

    bench::Compare(
        "MemoryrStream::Append-4KiB",
        [](benchmark::State& state) {
            const int64_t mib = state.range(0);
            const std::string& piece = Piece();
            for (auto _ : state) {
                // A new stream for each iteration, so growth from empty and the release are timed
                // too.
                MemoryrStream stream;
                for (int64_t done = 0; done < (mib << 20); done += kPiece) stream.Append(piece.data(), kPiece);
                // Makes the buffer count as used, so the compiler cannot drop the writes.
                benchmark::DoNotOptimize(stream.Memory());
            }
            PerMiB(state, mib);
        },
        "std::string::append-4KiB",
        [](benchmark::State& state) {
            const int64_t mib = state.range(0);
            const std::string& piece = Piece();
            for (auto _ : state) {
                std::string text;
                for (int64_t done = 0; done < (mib << 20); done += kPiece) text.append(piece.data(), kPiece);
                benchmark::DoNotOptimize(text.data());
            }
            PerMiB(state, mib);
        },
        ms, steps);
    // Time per MiB at each size against that at the smallest: the stream's, then std::string's
    // for what the machine itself does at those sizes.
    for (const char* name : {"MemoryrStream::Append-4KiB/", "std::string::append-4KiB/"}) {
        for (int64_t mib : steps) {
            // The smallest size is the baseline, which leaves 32, 64, 128 and 256 to be compared
            // with 16.
            if (mib == steps.front()) continue;
            bench::ComparePerUnit(name + std::to_string(mib), static_cast<double>(mib),
                                  name + std::to_string(steps.front()), static_cast<double>(steps.front()));
        }
    }

    bench::Compare(
        "StreamWriter+StreamReader/1M-records",
        [](benchmark::State& state) {
            for (auto _ : state) benchmark::DoNotOptimize(ThroughStreams());
        },
        "memcpy-by-hand/1M-records",
        [](benchmark::State& state) {
            for (auto _ : state) benchmark::DoNotOptimize(ByHand());
        },
        ms);
}
