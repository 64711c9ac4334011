// The JSON depth pre-scan on any text, and the JSON library on the texts it lets through:
//   - JsonDepthWithin(text, limit) is true exactly when a depth counted here (a separate pass
//     marks what lies inside strings, then the brackets outside them are counted) is at most
//     `limit`;
//   - for every text the JSON library accepts, that depth (up to a NUL, where the library stops)
//     is the deepest nesting the library's own event parser reports: the pre-scan is exact where
//     it matters, and never lower;
//   - a text that passes the helpers' validity rule (the pre-scan at kMaxJsonDepth, then the
//     library's syntax check) parses, serialises, copies, compares and is freed within a 1 MB
//     stack, the default of a Windows thread; its serialisation parses back to the same text.
//
// The helpers themselves (src/documents/json_*.cpp) cannot build natively: json_internal.cpp
// includes <windows.h> for the ANSI conversion and json_helper.cpp <share.h>. The rule above is
// what their IsValid does with these two pieces.
#include <pthread.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "documents/pure/json_depth.h"
#include "fuzz_target.h"

using VxTolvar::portable::JsonDepthWithin;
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

// The library's event parser, counting the nesting it reports.
struct DepthEvents : nlohmann::json_sax<json> {
    size_t open = 0, deepest = 0;
    bool Open() {
        deepest = std::max(deepest, ++open);
        return true;
    }
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return Open(); }
    bool key(string_t&) override { return true; }
    bool end_object() override { return --open, true; }
    bool start_array(std::size_t) override { return Open(); }
    bool end_array() override { return --open, true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};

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
    seeds.Add(std::string("[1e400, -0.0, 1E-400, 123456789012345678901234567890]"));
    seeds.Add(std::string("[\"\\ud800\", \"\\udc00\\ud800\"]"));
    seeds.Add(std::string("{\"a\":1,\"a\":2}"));
}

void FuzzOne(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const size_t depth = CountedDepth(text);
    for (size_t limit : {depth, depth + 1, static_cast<size_t>(kMaxJsonDepth), size_t(0), size_t(3)}) {
        FUZZ_CHECK(JsonDepthWithin(text, limit) == (depth <= limit));
    }
    if (depth > 0) FUZZ_CHECK(!JsonDepthWithin(text, depth - 1));

    // The helpers' validity rule: not empty, the pre-scan, then the library's syntax check.
    if (text.empty() || !JsonDepthWithin(text)) return;
    if (!json::accept(text)) return;
    DepthEvents events;
    FUZZ_CHECK(json::sax_parse(text, &events));
    // The library reads a NUL after a complete value as the end of the text (and refuses one
    // anywhere else): the count over the rest is exact, over the whole text at least as deep.
    FUZZ_CHECK(events.deepest == CountedDepth(text.substr(0, text.find('\0'))));
    FUZZ_CHECK(events.deepest <= depth);
    Job job{&text};
    RunOnSmallStack(job);
    FUZZ_CHECK(job.done);
}
