// Core services against what a caller would otherwise use: the text conversions against the
// raw WideCharToMultiByte/MultiByteToWideChar pair, splitting against wcstok_s, the address
// check against inet_pton, a log call against building its line.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cwchar>
#include <sstream>
#include <string>
#include <vector>

#include "bench.h"
#include "tolvar/core/string_util.h"
#include "tolvar/core/text_utils.h"
#include "vxlogger/vxlogger.h"

using VxTolvar::StringUtil;
using VxTolvar::TextUtils;

namespace {

// 4 Mi UTF-16 code units of mixed Latin, accented and CJK text.
const std::wstring& WideText() {
    // Built once, on the first call. The benchmark bodies fetch it before their loops, so building
    // it is not timed.
    static const std::wstring text = [] {
        std::wstring t;
        const std::wstring piece = L"Gr\u00fc\u00dfe aus \u6771\u4eac, printer 42; ";
        while (t.size() < (4u << 20)) t += piece;
        // Cuts the overshoot to an exact size. The piece has 26 code units, so 161,320 copies make
        // 4,194,320, and the last 16 units are dropped.
        t.resize(4u << 20);
        return t;
    }();
    return text;
}

const std::string& Utf8Text() {
    // Derived from WideText by the library's own conversion, so both directions work on the same
    // text. Each 26-unit piece becomes 32 bytes: two for each accented letter and three for each
    // CJK character.
    static const std::string text = TextUtils::UnicodeToUTF8(WideText());
    return text;
}

std::string RawToUtf8(const std::wstring& text) {
    const int length = static_cast<int>(text.size());
    // The first call, with no output buffer, only returns the size needed; the second one
    // converts. Because the length is passed explicitly, no terminator is counted or written, and
    // the string's size is exactly the text's.
    int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), length, &out[0], size, nullptr, nullptr);
    return out;
}

std::wstring RawToWide(const std::string& text) {
    const int length = static_cast<int>(text.size());
    // The same two passes in the other direction; here the size is counted in UTF-16 code units,
    // not bytes.
    int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
    std::wstring out(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), length, &out[0], size);
    return out;
}

// Called after the loop, when the iteration count is final, to report throughput. It does not
// affect the ratios, which come from time alone.
void Bytes(benchmark::State& state, size_t bytes) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

}  // namespace

void RegisterBenchmarks() {
    // Setup for the 4 Mi pairs only. The short calls further down keep the library's default unit,
    // nanoseconds.
    const auto ms = [](bench::Benchmark* b) { b->Unit(benchmark::kMillisecond); };

    bench::Compare(
        "UnicodeToUTF8/4Mi",
        [](benchmark::State& state) {
            const std::wstring& text = WideText();
            for (auto _ : state) benchmark::DoNotOptimize(TextUtils::UnicodeToUTF8(text));
            // Both sides count the UTF-8 size, so their throughput figures are comparable. This
            // runs after the timed loop, so a first call that has to build the text is not
            // measured.
            Bytes(state, Utf8Text().size());
        },
        "WideCharToMultiByte-pair/4Mi",
        [](benchmark::State& state) {
            const std::wstring& text = WideText();
            for (auto _ : state) benchmark::DoNotOptimize(RawToUtf8(text));
            Bytes(state, Utf8Text().size());
        },
        ms);

    bench::Compare(
        "UTF8ToUnicode/4Mi",
        [](benchmark::State& state) {
            const std::string& text = Utf8Text();
            for (auto _ : state) benchmark::DoNotOptimize(TextUtils::UTF8ToUnicode(text));
            Bytes(state, text.size());
        },
        "MultiByteToWideChar-pair/4Mi",
        [](benchmark::State& state) {
            const std::string& text = Utf8Text();
            for (auto _ : state) benchmark::DoNotOptimize(RawToWide(text));
            Bytes(state, text.size());
        },
        ms);

    bench::Compare(
        "SplitW/4Mi",
        [](benchmark::State& state) {
            const std::wstring& text = WideText();
            for (auto _ : state) {
                // A new vector each time, so that every iteration pays for growing it, as the
                // baseline does.
                std::vector<std::wstring> parts;
                TextUtils::SplitW(text, L";, ", parts);
                benchmark::DoNotOptimize(parts.data());
            }
            // Two bytes per UTF-16 code unit: 8 MiB per iteration.
            Bytes(state, WideText().size() * 2);
        },
        "wcstok_s/4Mi",
        [](benchmark::State& state) {
            const std::wstring& text = WideText();
            for (auto _ : state) {
                // wcstok_s writes terminators into its input, so each iteration needs its own copy
                // of the shared text. The copy is timed, as a caller who has to keep the text
                // would pay for it too.
                std::wstring copy = text;
                std::vector<std::wstring> parts;
                wchar_t* context = nullptr;
                // The first call passes the buffer, later ones pass null and continue from
                // context. Runs of delimiters count as one, so ", " leaves no empty part, and each
                // full piece yields five parts.
                for (wchar_t* t = wcstok_s(&copy[0], L";, ", &context); t;
                     t = wcstok_s(nullptr, L";, ", &context)) {
                    parts.emplace_back(t);
                }
                benchmark::DoNotOptimize(parts.data());
            }
            Bytes(state, WideText().size() * 2);
        },
        ms);

    bench::Compare(
        "IsIpLegal",
        [](benchmark::State& state) {
            // All 15 characters of a full-length dotted address, so neither side can stop early on
            // a short or malformed one.
            const std::string address = "192.168.100.254";
            for (auto _ : state) benchmark::DoNotOptimize(StringUtil::IsIpLegal(address));
        },
        "inet_pton",
        [](benchmark::State& state) {
            const std::string address = "192.168.100.254";
            IN_ADDR out;
            for (auto _ : state) benchmark::DoNotOptimize(inet_pton(AF_INET, address.c_str(), &out));
        });

    bench::Compare(
        "VxLogger::Log(file off)",
        [](benchmark::State& state) {
            for (auto _ : state) {
                // Building the stream is part of both sides, so the ratio shows what Log adds to
                // making the line.
                std::wstringstream line;
                line << L"value size error(VxTolvar::RegistryUtils::WriteString)";
                VxLogger::GetInstance()->Log(LOG_LEVEL_ERROR, line);
            }
        },
        "wstringstream-line",
        [](benchmark::State& state) {
            for (auto _ : state) {
                std::wstringstream line;
                line << L"value size error(VxTolvar::RegistryUtils::WriteString)";
                // Takes the finished text out of the stream, so that the compiler cannot drop the
                // work as unused.
                benchmark::DoNotOptimize(line.str());
            }
        });
}
