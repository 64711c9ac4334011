// The JSON helpers' validity rule (IsValidJsonText, ParseJsonText: one pass of the library's
// reader with the nesting limit and the whole length counted) on any text:
//   - it accepts exactly the texts that hold no NUL, that the library's own syntax check
//     accepts, and whose depth counted here (a separate pass marks what lies inside strings,
//     then the brackets outside them are counted) is at most kMaxJsonDepth;
//   - the depth it reports is that count, and the tree it builds is json::parse's;
//   - a text it accepts parses, serialises, copies, compares and is freed within a 1 MB stack,
//     the default of a Windows thread; its serialisation parses back to the same text.
//
// The helpers themselves (src/documents/json_*.cpp) cannot build natively: json_internal.cpp
// includes <windows.h> for the ANSI conversion and json_helper.cpp <share.h>. Their IsValid and
// TryParse are these two functions.
#include <pthread.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "documents/pure/json_text.h"
#include "fuzz_target.h"

using VxTolvar::portable::IsValidJsonText;
using VxTolvar::portable::ParseJsonText;
using VxTolvar::portable::kMaxJsonDepth;
using json = nlohmann::json;

namespace {

// Which bytes lie inside a string (its quotes included): a quote opens one outside a string;
// inside, a backslash takes the next byte with it and a quote closes it.
std::vector<bool> InsideStrings(const std::string& text) {
    std::vector<bool> inside(text.size(), false);
    enum { kOutside, kInString, kEscaped } state = kOutside;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (state == kOutside) {
            if (c == '"') {
                inside[i] = true;
                state = kInString;
            }
            continue;
        }
        inside[i] = true;
        if (state == kEscaped) {
            state = kInString;
        } else if (c == '\\') {
            state = kEscaped;
        } else if (c == '"') {
            state = kOutside;
        }
    }
    return inside;
}

// The deepest level opened by a "[" or "{" outside strings; a close with nothing open is ignored.
size_t CountedDepth(const std::string& text) {
    const std::vector<bool> inside = InsideStrings(text);
    size_t open = 0, deepest = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (inside[i]) continue;
        if (text[i] == '[' || text[i] == '{') deepest = std::max(deepest, ++open);
        if ((text[i] == ']' || text[i] == '}') && open > 0) --open;
    }
    return deepest;
}

struct Job {
    const std::string* text;
    bool done = false;
};

// What the helpers do with a valid text: parse, serialise as Dump does, copy, compare, free.
void* UseValidText(void* argument) {
    Job& job = *static_cast<Job*>(argument);
    json value = json::parse(*job.text);
    const std::string dumped = value.dump(-1, ' ', false, json::error_handler_t::strict);
    const json back = json::parse(dumped);
    FUZZ_CHECK(back.dump(-1, ' ', false, json::error_handler_t::strict) == dumped);
    // (Not `back == value`: a number too large for a double reads as infinity, written as null.)
    json copy = value;
    FUZZ_CHECK(copy == value);
    job.done = true;
    return nullptr;
}

void RunOnSmallStack(Job& job) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 1024 * 1024);
    pthread_t thread;
    FUZZ_CHECK(pthread_create(&thread, &attributes, &UseValidText, &job) == 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

std::string Nested(size_t levels, const char* open, const char* close, const std::string& inner = "1") {
    std::string text;
    for (size_t i = 0; i < levels; ++i) text += open;
    text += inner;
    for (size_t i = 0; i < levels; ++i) text += close;
    return text;
}

}  // namespace

void WriteSeeds(tolvar_fuzz::Seeds& seeds) {
    // Texts as the helpers write them (compact, keys in order), from values built here.
    json doc = {{"name", "Tolvar"}, {"ok", true}, {"n", -12}, {"u", 18446744073709551615ull}, {"f", 1.5},
                {"list", {1, "two", nullptr, {{"k", "v"}}}}, {"text", "quote \" backslash \\ tab \t \xE4\xB8\xAD"}};
    seeds.Add(doc.dump(-1, ' ', false, json::error_handler_t::strict));
    seeds.Add(json::array({json::object(), json::array(), "", 0}).dump());
    seeds.Add(std::string("{\"rows\":[{\"id\":1,\"name\":\"a\"},{\"id\":2,\"name\":\"b\"}],\"count\":2}"));
    // At the limit and one past it; deep but inside strings; escapes that hide or show quotes.
    seeds.Add(Nested(kMaxJsonDepth, "[", "]"));
    seeds.Add(Nested(kMaxJsonDepth + 1, "[", "]"));
    seeds.Add(Nested(kMaxJsonDepth / 2, "{\"a\":", "}"));
    seeds.Add(Nested(kMaxJsonDepth / 2, "[{\"k\":", "}]"));
    seeds.Add("[\"" + std::string(600, '[') + "\"]");
    seeds.Add(std::string("[\"\\\"[[[[\"]"));
    seeds.Add(std::string("[\"\\\\\"[[[]]]]"));
    seeds.Add(std::string("[\"\\u005b\\\\\",[[1]]]"));
    // Hostile: unclosed strings and levels, closes first, a backslash at the end, NULs, junk.
    seeds.Add(std::string(2000, '{'));
    seeds.Add(std::string("]]]]}}}") + Nested(5, "[", "]"));
    seeds.Add(std::string("[\"abc\\"));
    seeds.Add(std::string("[\"unterminated [[[["));
    seeds.Add(std::string("[1,\0[[[]]]]", 11));
    seeds.Add(std::string("{}\0garbage", 10));
    seeds.Add(std::string("123\0", 4));
    seeds.Add(std::string("[1e400, -0.0, 1E-400, 123456789012345678901234567890]"));
    seeds.Add(std::string("[\"\\ud800\", \"\\udc00\\ud800\"]"));
    seeds.Add(std::string("{\"a\":1,\"a\":2}"));
}

void FuzzOne(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const size_t depth = CountedDepth(text);
    const bool expected = !text.empty() && text.find('\0') == std::string::npos && depth <= kMaxJsonDepth &&
                          json::accept(text);
    FUZZ_CHECK(IsValidJsonText(text) == expected);
    json value;
    size_t reported = 0;
    FUZZ_CHECK(ParseJsonText(text, value, &reported) == expected);
    if (!expected) return;
    FUZZ_CHECK(reported == depth);
    FUZZ_CHECK(value == json::parse(text));
    Job job{&text};
    RunOnSmallStack(job);
    FUZZ_CHECK(job.done);
}
