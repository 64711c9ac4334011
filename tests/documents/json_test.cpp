// JsonSdk and JsonHelper: lookups, building texts, the documented exceptions, hostile texts
// and the file loading with its log lines.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "tolvar/documents/json_helper.h"
#include "tolvar/documents/json_sdk.h"

namespace {

using json = nlohmann::json;
using Pairs = JsonSdk::StringPairs;
using tolvar_test::LogCapture;

// A bare null is a valid text, and a member whose value is null still counts as present. An array
// root has no names, so asking it for "0" answers false and is not taken as an index.
TEST(JsonSdk, ValidityAndKeys) {
    JsonSdk sdk;
    EXPECT_FALSE(sdk.IsJsonValid(""));
    EXPECT_TRUE(sdk.IsJsonValid("[]"));
    EXPECT_TRUE(sdk.IsJsonValid("null"));
    EXPECT_FALSE(sdk.IsJsonValid("{\"a\":}"));
    EXPECT_FALSE(sdk.IsContainJsonKey("[1]", "0"));
    EXPECT_TRUE(sdk.IsContainJsonKey("{\"a\":null}", "a"));
    EXPECT_FALSE(sdk.IsContainJsonKey("{\"b\":{\"a\":1}}", "a"));  // the root only
    EXPECT_TRUE(sdk.IsJsonValueArrayType("{\"a\":[]}", "a"));
    EXPECT_FALSE(sdk.IsJsonValueArrayType("{\"a\":{}}", "a"));
}

// The getters report through their bool and write the out parameter on success. The locals s and n
// are carried from call to call on purpose: after a refused value they must still hold what the
// call before left there, so the order of the calls matters.
TEST(JsonSdk, Getters) {
    JsonSdk sdk;
    std::string s = "untouched";
    int n = 99;
    // The UTF-8 bytes of the two non-ASCII letters come back unchanged, with no conversion to the
    // ANSI code page.
    EXPECT_TRUE(sdk.GetJsonStringValueByKey("{\"s\":\"gr\xC3\xBC\xC3\x9F\"}", "s", s));
    EXPECT_EQ(s, "gr\xC3\xBC\xC3\x9F");
    EXPECT_FALSE(sdk.GetJsonStringValueByKey("{\"s\":1}", "s", s));
    EXPECT_EQ(s, "gr\xC3\xBC\xC3\x9F");

    EXPECT_FALSE(sdk.GetJsonIntValueByKey("{\"n\":1.5}", "n", n));
    EXPECT_EQ(n, 99);
    EXPECT_TRUE(sdk.GetJsonIntValueByKey("{\"n\":7}", "n", n));
    EXPECT_EQ(n, 7);
    // Whole numbers beyond int are accepted: 4294967297 is 2^32 + 1, so its low 32 bits hold 1.
    // The next one, 18446744073709551615, is 2^64 - 1 with every bit set and reads as -1.
    EXPECT_TRUE(sdk.GetJsonIntValueByKey("{\"n\":4294967297}", "n", n));  // cut to 32 bits
    EXPECT_EQ(n, 1);
    EXPECT_TRUE(sdk.GetJsonIntValueByKey("{\"n\":18446744073709551615}", "n", n));
    EXPECT_EQ(n, -1);

    int size = -5;
    EXPECT_TRUE(sdk.GetJsonArraySizeByKey("{\"a\":[1,2,3]}", "a", size));
    EXPECT_EQ(size, 3);

    // The last row is a plain number. Index 2 is therefore in range but fails because that row has
    // no member k, while -1 and 3 fail on the range.
    const std::string rows = "{\"r\":[{\"k\":\"v0\",\"i\":10},{\"k\":\"v1\",\"i\":11},3]}";
    EXPECT_TRUE(sdk.GetJsonArrayStringValueByKey(rows, "r", "k", s, 1));
    EXPECT_EQ(s, "v1");
    for (int index : {-1, 2, 3}) EXPECT_FALSE(sdk.GetJsonArrayStringValueByKey(rows, "r", "k", s, index)) << index;
    EXPECT_TRUE(sdk.GetJsonArrayIntValueByKey(rows, "r", "i", n, 0));
    EXPECT_EQ(n, 10);
    EXPECT_FALSE(sdk.GetJsonArrayIntValueByKey(rows, "r", "k", n, 0));

    // A successful call replaces the old elements and does not append. In the integer form one bad
    // element refuses the whole array: 1 has been seen before 2.5, yet ints still holds 42.
    std::vector<std::string> strings = {"old"};
    EXPECT_TRUE(sdk.GetJsonStringArrayByKey("{\"a\":[\"x\",\"y\"]}", "a", strings));
    EXPECT_EQ(strings, (std::vector<std::string>{"x", "y"}));
    std::vector<int> ints = {42};
    EXPECT_FALSE(sdk.GetJsonIntArrayByKey("{\"a\":[1,2.5]}", "a", ints));
    EXPECT_EQ(ints, std::vector<int>{42});
    EXPECT_TRUE(sdk.GetJsonIntArrayByKey("{\"a\":[1,-2]}", "a", ints));
    EXPECT_EQ(ints, (std::vector<int>{1, -2}));

    // This getter appends, so three calls with two numbers each leave six. When the first child is
    // itself an array, its two numbers are taken and [7,8] is ignored. Fractions are cut toward
    // zero, -2.9 to -2, and 1e300 is held at the largest long long.
    std::vector<long long> pair;
    EXPECT_TRUE(sdk.GetJsonIntArrayWithChildNodePriority("{\"k\":[3,4]}", "k", pair));
    EXPECT_TRUE(sdk.GetJsonIntArrayWithChildNodePriority("{\"k\":[[5,6],[7,8]]}", "k", pair));
    EXPECT_TRUE(sdk.GetJsonIntArrayWithChildNodePriority("{\"k\":[-2.9,1e300]}", "k", pair));
    EXPECT_EQ(pair, (std::vector<long long>{3, 4, 5, 6, -2, 9223372036854775807LL}));
    EXPECT_FALSE(sdk.GetJsonIntArrayWithChildNodePriority("{\"k\":{}}", "k", pair));

    // The stale pair is dropped first. The number under c and the member with the empty name are
    // skipped, and a comes before b because the library keeps object members sorted by key. An
    // empty array succeeds and leaves no pairs.
    Pairs pairs = {{"stale", "x"}};
    EXPECT_TRUE(sdk.JsonToVecString(pairs, "{\"b\":\"2\",\"a\":\"1\",\"c\":3,\"\":\"e\"}"));
    EXPECT_EQ(pairs, (Pairs{{"a", "1"}, {"b", "2"}}));
    EXPECT_TRUE(sdk.JsonToVecString(pairs, "[]"));
    EXPECT_TRUE(pairs.empty());
    EXPECT_FALSE(sdk.JsonToVecString(pairs, "{"));
}

TEST(JsonSdk, Building) {
    JsonSdk sdk;
    // A value text that is an object with a string member is nested as an object. An array text,
    // or an object whose one member is a number, stays a string and has its quotes escaped.
    EXPECT_EQ(sdk.VectorToJson({{"x", "{\"a\":\"b\"}"}}), "{\"x\":{\"a\":\"b\"}}");
    EXPECT_EQ(sdk.VectorToJson({{"x", "[1,2]"}}), "{\"x\":\"[1,2]\"}");
    EXPECT_EQ(sdk.VectorToJson({{"x", "{\"a\":1}"}}), "{\"x\":\"{\\\"a\\\":1}\"}");
    // With no pairs the document is still a null value, which is what gets written. In the next
    // case the pair without a name is dropped and the later k overwrites the earlier one.
    EXPECT_EQ(sdk.VectorToJson({}), "null");
    EXPECT_EQ(sdk.VectorToJson({{"", "skipped"}, {"k", "1"}, {"k", "2"}}), "{\"k\":\"2\"}");
    // Arguments are ANSI: e-acute (0xE9 in the Western code page) comes out as UTF-8, unescaped.
    ASSERT_EQ(GetACP(), 1252u);
    // 0xE8 becomes C3 A8 in the same way. The assertion above ends the test under another code
    // page, where these bytes could stand for other characters.
    EXPECT_EQ(sdk.VectorToJson({{"caf\xE9", "cr\xE8me"}}), "{\"caf\xC3\xA9\":\"cr\xC3\xA8me\"}");

    std::string text;
    // An empty text starts a new object. The value is tried as JSON first, so 12 goes in as a
    // number and true as a boolean, while abc is no JSON and goes in as a string.
    sdk.AddStringPairsToJsonString(text, {"k", "12"});
    EXPECT_EQ(text, "{\"k\":12}");
    text.clear();
    sdk.AddStringPairsToJsonString(text, {"k", "abc"});
    EXPECT_EQ(text, "{\"k\":\"abc\"}");
    sdk.AddStringPairsToJsonString(text, {"b", "true"});
    EXPECT_EQ(text, "{\"b\":true,\"k\":\"abc\"}");
    // A text that does not parse is left as it was and nothing is thrown. These calls return
    // nothing, so an unchanged text is the sign that the addition was refused.
    text = "{broken";
    sdk.AddStringPairsToJsonString(text, {"k", "v"});
    sdk.AddIntPairsToJsonString(text, "k", 1);
    sdk.AddStringVectorToJsonString(text, {{"k", "v"}});
    EXPECT_EQ(text, "{broken");

    text = "{\"a\":1}";
    sdk.AddIntPairsToJsonString(text, "b", 2);
    EXPECT_EQ(text, "{\"a\":1,\"b\":2}");
    // Here the array text [1] is parsed and nested, unlike in VectorToJson, which keeps it as a
    // string.
    sdk.AddStringVectorToJsonString(text, {{"c", "[1]"}, {"", "x"}, {"d", "s"}});
    EXPECT_EQ(text, "{\"a\":1,\"b\":2,\"c\":[1],\"d\":\"s\"}");

    text = "{}";
    sdk.AddArrayVectorToJsonString(text, {{{"n", "v"}}}, "list");
    EXPECT_EQ(text, "{\"list\":[{\"n\":\"v\"}]}");
    // Rows go into an existing array by position: row 0 replaces the 1, and the elements past the
    // last row stay.
    text = "{\"list\":[1,2,3]}";
    sdk.AddArrayVectorToJsonString(text, {{{"n", "v"}}}, "list");
    EXPECT_EQ(text, "{\"list\":[{\"n\":\"v\"},2,3]}");
    // Unlike AddStringPairsToJsonString, this call does not start a document from an empty text.
    text.clear();
    sdk.AddArrayVectorToJsonString(text, {{{"n", "v"}}}, "list");
    EXPECT_EQ(text, "");
}

// The exceptions the header lists, in process; json_consumer catches them across the DLL.
TEST(JsonSdk, DocumentedExceptions) {
    JsonSdk sdk;
    std::vector<std::string> strings = {"keep"};
    // A wrong element type throws in the string form, where GetJsonIntArrayByKey answers false.
    // The vector is unchanged all the same, although "x" was fine.
    EXPECT_THROW(sdk.GetJsonStringArrayByKey("{\"a\":[\"x\",1]}", "a", strings), json::type_error);
    EXPECT_EQ(strings, std::vector<std::string>{"keep"});
    std::vector<long long> pair;
    // Two elements are needed, so an array of one or none is out of range. The final check on pair
    // shows that the 1 of the first text is not left behind by the failed call.
    EXPECT_THROW(sdk.GetJsonIntArrayWithChildNodePriority("{\"k\":[1]}", "k", pair), json::out_of_range);
    EXPECT_THROW(sdk.GetJsonIntArrayWithChildNodePriority("{\"k\":[]}", "k", pair), json::out_of_range);
    EXPECT_THROW(sdk.GetJsonIntArrayWithChildNodePriority("{\"k\":[\"1\",2]}", "k", pair), json::type_error);
    EXPECT_TRUE(pair.empty());
    Pairs pairs;
    // Elements of an array and plain values have no key, and the library throws when an iterator
    // is asked for one. The empty array in the getter test passes because it has no element to ask
    // about.
    EXPECT_THROW(sdk.JsonToVecString(pairs, "[1]"), json::invalid_iterator);
    EXPECT_THROW(sdk.JsonToVecString(pairs, "5"), json::invalid_iterator);
    // A root that is an array cannot take a member by name. The text is assigned after the edit
    // has succeeded, so the exception leaves it as it was.
    std::string text = "[1]";
    EXPECT_THROW(sdk.AddIntPairsToJsonString(text, "k", 1), json::type_error);
    EXPECT_THROW(sdk.AddStringPairsToJsonString(text, {"k", "v"}), json::type_error);
    EXPECT_EQ(text, "[1]");
    text = "{\"list\":\"not an array\"}";
    EXPECT_THROW(sdk.AddArrayVectorToJsonString(text, {{{"n", "v"}}}, "list"), json::type_error);
    text = "{}";
    // The library refuses invalid UTF-8 when it writes a text. VectorToJson differs here: it
    // converts its arguments from the ANSI code page first.
    EXPECT_THROW(sdk.AddStringPairsToJsonString(text, {"bad\xFF", "v"}), json::type_error);  // not UTF-8
    EXPECT_EQ(text, "{}");
}

// Hostile texts: a result every time, never a crash or a stack overflow.
TEST(JsonSdk, HostileTexts) {
    JsonSdk sdk;
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const std::string deepObject = "{\"k\":" + deep + "}";
    // 511 arrays inside the root object make exactly 512 levels, the deepest text that is
    // accepted.
    const std::string atLimit = "{\"k\":" + std::string(511, '[') + std::string(511, ']') + "}";
    EXPECT_FALSE(sdk.IsJsonValid(deep));
    EXPECT_FALSE(sdk.IsContainJsonKey(deepObject, "k"));
    EXPECT_TRUE(sdk.IsJsonValueArrayType(atLimit, "k"));
    std::string text = atLimit;
    sdk.AddIntPairsToJsonString(text, "n", 1);  // dumps 512 levels
    EXPECT_EQ(text.substr(0, 10), "{\"k\":[[[[[");
    // The first 1000 characters of deep are all opening brackets, so the value is no valid JSON
    // and is stored as a string. The sixth character of the result is therefore a quote, where a
    // nested object would show a brace.
    EXPECT_EQ(sdk.VectorToJson({{"x", "{\"a\":\"b\"," + deep.substr(0, 1000) + "}"}}).substr(0, 6), "{\"x\":\"");

    const std::string huge = "{\"s\":\"" + std::string(16 << 20, 'h') + "\"}";
    std::string value;
    EXPECT_TRUE(sdk.GetJsonStringValueByKey(huge, "s", value));
    EXPECT_EQ(value.size(), 16u << 20);

    // The texts fail for different reasons, among them a UTF-8 sequence cut after its first byte,
    // a surrogate encoded as UTF-8, a number too large for a double and half of a surrogate pair
    // as an escape.
    for (const std::string& bad : {std::string("{\"s\":\"\xC3\"}"), std::string("{\"s\":\"\xED\xA0\x80\"}"),
                                   std::string("{\"n\":1e400}"), std::string("{\"s\":\"a\0b\"}", 10),
                                   std::string("\"\\ud800\""), std::string(100000, '{')}) {
        EXPECT_FALSE(sdk.IsJsonValid(bad));
    }
    int n = 0;
    EXPECT_TRUE(sdk.GetJsonIntValueByKey("{\"n\":1,\"n\":2}", "n", n));  // duplicate keys: the last one
    EXPECT_EQ(n, 2);
    // Thirty digits do not fit into 64 bits, so the library keeps the number as floating point,
    // and the getter refuses it as it refuses 1.5.
    EXPECT_FALSE(sdk.GetJsonIntValueByKey("{\"n\":123456789012345678901234567890}", "n", n));  // a float
}

// The reader takes a NUL for the end of the text; the helpers count every byte of a string.
TEST(JsonSdk, TextAfterANulIsInvalid) {
    JsonSdk sdk;
    // The length must be given, since a string built from the bare literal would end at the first
    // NUL. Here it is 7 + 1 + 7 = 15 bytes, and a reader stopping at the NUL would wrongly find n
    // to be 1.
    const std::string member("{\"n\":1}\0{\"n\":2}", 15);
    for (const std::string& text : {std::string("123\0", 4), std::string("{}\0garbage", 10),
                                    std::string("[1]\0]]]", 7), std::string("\0", 1), member}) {
        EXPECT_FALSE(sdk.IsJsonValid(text)) << text.size();
        int n = 99;
        EXPECT_FALSE(sdk.GetJsonIntValueByKey(text, "n", n)) << text.size();
        EXPECT_EQ(n, 99);
        Pairs pairs = {{"old", "pair"}};
        EXPECT_FALSE(sdk.JsonToVecString(pairs, text)) << text.size();
        // One copy runs through all four builders, so a change made by any of them shows in the
        // single comparison at the end.
        std::string built = text;
        sdk.AddIntPairsToJsonString(built, "k", 1);
        sdk.AddStringPairsToJsonString(built, {"k", "v"});
        sdk.AddStringVectorToJsonString(built, {{"k", "v"}});
        sdk.AddArrayVectorToJsonString(built, {{{"n", "v"}}}, "list");
        EXPECT_EQ(built, text);
    }
    // A value with a NUL after it is not a JSON text: it is stored as a string.
    std::string built;
    // Without the NUL these bytes would be stored as the number 12. In the result the NUL is
    // written as an escape, so the text itself holds no NUL byte and stays valid.
    sdk.AddStringPairsToJsonString(built, {"k", std::string("12\0", 3)});
    EXPECT_EQ(built, std::string("{\"k\":\"12\\u0000\"}"));
}

// The builders refuse what validation would refuse: nothing deeper than 512 levels.
TEST(JsonSdk, BuildersWriteOnlyValidTexts) {
    JsonSdk sdk;
    const std::string at511 = std::string(511, '[') + std::string(511, ']');
    const std::string at512 = "[" + at511 + "]";
    std::string text = "{\"a\":1}";
    sdk.AddStringPairsToJsonString(text, {"k", at511});  // 512 levels with the root
    EXPECT_TRUE(sdk.IsJsonValid(text));
    EXPECT_TRUE(sdk.IsJsonValueArrayType(text, "k"));
    // at512 would pass validation alone, but the root object around it makes 513 levels. The
    // vector form is all or nothing: the harmless pair b is not kept when k is refused.
    for (const std::string& start : {std::string(), std::string("{\"a\":1}")}) {
        text = start;
        sdk.AddStringPairsToJsonString(text, {"k", at512});
        EXPECT_EQ(text, start);
        sdk.AddStringVectorToJsonString(text, {{"b", "2"}, {"k", at512}});
        EXPECT_EQ(text, start);
    }
    // Cutting one character from each end of the 1022 leaves 510 arrays, and the object around
    // them makes 511 levels. Nested under x that is 512 and allowed, while nested512 reaches 513
    // and gives an empty text.
    const std::string nested511 = "{\"a\":\"b\",\"c\":" + at511.substr(1, 1020) + "}";  // 511 levels
    const std::string nested512 = "{\"a\":\"b\",\"c\":" + at511 + "}";
    EXPECT_TRUE(sdk.IsJsonValid(sdk.VectorToJson({{"x", nested511}})));
    EXPECT_EQ(sdk.VectorToJson({{"x", nested512}}), "");
}

// Each call on the text the call before returned reuses its document; the results are the ones a
// fresh read of each text gives, wherever the key lands, and an edited text is read anew.
TEST(JsonSdk, ChainsOfAddsGiveWhatAFreshReadGives) {
    JsonSdk sdk;
    std::string text;
    json expected = nullptr;
    // The expected document is built by hand beside the text. Comparing with dump() also fixes the
    // spacing and the sorted order of the members.
    const auto check = [&](const char* step) {
        EXPECT_EQ(text, expected.dump()) << step;
        EXPECT_EQ(json::parse(text), expected) << step;
    };
    sdk.AddStringPairsToJsonString(text, {"m", "1"});
    expected["m"] = 1;
    check("first");
    sdk.AddStringPairsToJsonString(text, {"z", "{\"q\":[1,2]}"});
    // The library reads a braced list of pairs that start with a string as an object, so this is
    // {"q":[1,2]}.
    expected["z"] = {{"q", {1, 2}}};
    check("after the last key");
    sdk.AddStringPairsToJsonString(text, {"z", "last again"});
    expected["z"] = "last again";
    check("the last key replaced");
    sdk.AddIntPairsToJsonString(text, "b", -5);
    expected["b"] = -5;
    check("before the first key");
    sdk.AddIntPairsToJsonString(text, "zz", 7);
    expected["zz"] = 7;
    check("int after the last key");
    sdk.AddStringVectorToJsonString(text, {{"zzz", "\"s\""}, {"n", "null"}, {"zzzz", "x\"y\\"}, {"zzz", "3"}});
    expected["zzz"] = 3;
    expected["n"] = nullptr;
    expected["zzzz"] = "x\"y\\";
    check("a vector mixing places");
    // Row values are not parsed, so "0" and "1" stay strings. The key sorts last because it
    // extends zzzz.
    sdk.AddArrayVectorToJsonString(text, {{{"r", "0"}}, {{"r", "1"}}}, "zzzz~");
    expected["zzzz~"] = {{{"r", "0"}}, {{"r", "1"}}};
    check("rows under a new last key");
    sdk.AddArrayVectorToJsonString(text, {{{"r", "x"}}}, "zzzz~");
    expected["zzzz~"][0] = {{"r", "x"}};
    check("rows into the last key's array");

    // Edited in place, same length: read again, not taken for the kept document.
    text[text.find("-5") + 1] = '6';
    expected["b"] = -6;
    // This key lands before zzzz~, since z is 0x7A and ~ is 0x7E.
    sdk.AddIntPairsToJsonString(text, "zzzzz", 1);
    expected["zzzzz"] = 1;
    check("after an edit");

    // The exceptions stay those of a fresh read, and a failed call changes nothing.
    std::string before = text;
    EXPECT_THROW(sdk.AddArrayVectorToJsonString(text, {{{"n", "v"}}}, "zzzzz"), json::type_error);
    EXPECT_EQ(text, before);
    // The first pair is good and the second cannot be written. The check after the next addition
    // would show zzzzzz if the failed call had left it in the kept document.
    EXPECT_THROW(sdk.AddStringVectorToJsonString(text, {{"zzzzzz", "ok"}, {"bad\xFF", "v"}}), json::type_error);
    EXPECT_EQ(text, before);
    sdk.AddStringPairsToJsonString(text, {"~", "end"});
    expected["~"] = "end";
    check("after the failures");
    std::string copy = text;  // an equal text elsewhere is the same document
    sdk.AddIntPairsToJsonString(copy, "~~", 2);
    EXPECT_EQ(json::parse(copy)["~~"], 2);
    EXPECT_EQ(json::parse(copy).size(), expected.size() + 1);
}

// The kept document is shared by every thread: chains built side by side stay apart.
TEST(JsonSdk, ChainsOnSeveralThreadsStayApart) {
    constexpr int kThreads = 4;
    constexpr int kMembers = 300;
    // The vector has its full size before the threads start, so no element moves, and each thread
    // writes to its own. The index t is captured by value because the loop goes on changing it.
    std::vector<std::string> texts(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &texts] {
            JsonSdk sdk;
            for (int i = 0; i < kMembers; ++i) {
                char key[16];
                // The zero padding makes the sorted order of the keys the numeric one, k0000 to
                // k0299, which the final loop relies on when it counts i upwards.
                std::snprintf(key, sizeof key, "k%04d", i);
                // With i below 300 the ranges of the threads do not overlap: thread 2 writes 2000
                // to 2299, so a member from another chain would be noticed.
                sdk.AddIntPairsToJsonString(texts[t], key, t * 1000 + i);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
        const json doc = json::parse(texts[t]);
        ASSERT_EQ(doc.size(), static_cast<size_t>(kMembers)) << t;
        int i = 0;
        for (const auto& member : doc.items()) EXPECT_EQ(member.value().get<int>(), t * 1000 + i++) << t;
    }
}

// The framework builds a new fixture object for each test, so every test works in a directory
// object of its own.
class JsonHelperTest : public ::testing::Test {
protected:
    // The name is widened character by character, which is right for ASCII names. The check is an
    // EXPECT because ASSERT macros cannot be used in a function that returns a value.
    std::string Write(const std::string& name, const std::string& bytes) {
        const std::wstring path = dir_.File(std::wstring(name.begin(), name.end()));
        EXPECT_TRUE(tolvar_test::WriteFileBytes(path, bytes));
        return tolvar_test::Narrow(path);
    }
    tolvar_test::TempDir dir_;
};

TEST_F(JsonHelperTest, LoadsAFileAndWalksIt) {
    LogCapture log;
    JsonHelper helper;
    json* root = helper.CreateJsonRootHandle(
        Write("a.json", "{\r\n \"urls\": [\"x\", {\"n\": 2.9}],\r\n \"on\": true, \"s\": \"t\", \"u\": 4294967295}"));
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(log.Contains(LOG_LEVEL_INFO, L"enter to get all service url from local.(JsonHelper::CreateJsonRootHandle)"));
    json* urls = helper.GetChildJsonHandleWithName(root, "urls");
    EXPECT_EQ(helper.GetHandleChildSize(urls), 2u);
    EXPECT_EQ(helper.GetHandleChildSize(root), 4u);
    EXPECT_EQ(helper.GetHandleStrValue(helper.GetChildJsonHandleWithPos(urls, 0)), "x");
    json* number = helper.GetChildJsonHandleWithName(helper.GetChildJsonHandleWithPos(urls, 1), "n");
    // The fraction is cut off, where the integer getter of JsonSdk refuses such a number.
    EXPECT_EQ(helper.GetHandleIntValue(number), 2);
    // -1 is the answer for a node that is no number and for a null handle. It can also be a real
    // result: 4294967295 is 2^32 - 1, whose low 32 bits read as -1.
    EXPECT_EQ(helper.GetHandleIntValue(helper.GetChildJsonHandleWithName(root, "s")), -1);
    EXPECT_EQ(helper.GetHandleIntValue(helper.GetChildJsonHandleWithName(root, "u")), -1);  // cut to 32 bits
    EXPECT_EQ(helper.GetHandleIntValue(nullptr), -1);
    EXPECT_TRUE(helper.GetHandleboolValue(helper.GetChildJsonHandleWithName(root, "on")));
    EXPECT_FALSE(helper.GetHandleboolValue(helper.GetChildJsonHandleWithName(root, "s")));
    // A lookup by name answers null for a missing member and for a node that is an array. A lookup
    // by position accepts a null handle but throws when the index is past the end or the node is
    // an object.
    EXPECT_EQ(helper.GetChildJsonHandleWithName(root, "missing"), nullptr);
    EXPECT_EQ(helper.GetChildJsonHandleWithName(urls, "0"), nullptr);
    EXPECT_EQ(helper.GetChildJsonHandleWithPos(nullptr, 0), nullptr);
    EXPECT_THROW(helper.GetChildJsonHandleWithPos(urls, 2), json::out_of_range);
    EXPECT_THROW(helper.GetChildJsonHandleWithPos(root, 0), json::type_error);
    EXPECT_EQ(helper.GetHandleChildSize(nullptr), 0u);

    helper.ReleaseJsonRootHandle();
    helper.ReleaseJsonRootHandle();  // twice is harmless
}

// Loading again does not release the document loaded before: its nodes stay readable until the
// caller releases.
TEST_F(JsonHelperTest, ASecondLoadKeepsTheFirstDocument) {
    JsonHelper helper;
    // The string is long so that its characters live in an allocation of their own, which would be
    // gone if the first document were released too early.
    const std::string shape = "{\"list\":[\"%s-0-a-string-longer-than-any-small-buffer\",{\"n\":%d}]}";
    char first[128], second[128];
    std::snprintf(first, sizeof first, shape.c_str(), "first", 1);
    std::snprintf(second, sizeof second, shape.c_str(), "other", 2);
    json* root = helper.CreateJsonRootHandle(Write("first.json", first));
    ASSERT_NE(root, nullptr);
    json* list = helper.GetChildJsonHandleWithName(root, "list");
    json* text = helper.GetChildJsonHandleWithPos(list, 0);
    json* number = helper.GetChildJsonHandleWithName(helper.GetChildJsonHandleWithPos(list, 1), "n");
    // The argument type picks the overload: a std::string is a path, a const char* is the JSON
    // text itself. The rounds alternate between the two, and the many allocations give freed
    // memory a chance to be reused while the handles of the first document are held.
    for (int i = 0; i < 20; ++i) {
        json* again = i % 2 ? helper.CreateJsonRootHandle(second) : helper.CreateJsonRootHandle(Write("second.json", second));
        ASSERT_NE(again, nullptr);
        ASSERT_NE(again, root);
        EXPECT_EQ(helper.GetHandleIntValue(helper.GetChildJsonHandleWithName(
                      helper.GetChildJsonHandleWithPos(helper.GetChildJsonHandleWithName(again, "list"), 1), "n")),
                  2);
    }
    EXPECT_EQ(helper.GetHandleChildSize(root), 1u);
    EXPECT_EQ(helper.GetHandleChildSize(list), 2u);
    EXPECT_EQ(helper.GetHandleStrValue(text), "first-0-a-string-longer-than-any-small-buffer");
    EXPECT_EQ(helper.GetHandleIntValue(number), 1);
    helper.ReleaseJsonRootHandle();  // all of them
    EXPECT_NE(helper.CreateJsonRootHandle("[]"), nullptr);
}

// A file's bytes count to the end: a NUL after the value makes it invalid, as for validation;
// the text form ends at its first NUL, as its header says.
TEST_F(JsonHelperTest, AFileWithANulAfterTheValueIsInvalid) {
    for (const std::string& bytes : {std::string("{}\0garbage", 10), std::string("[1]\0]]]", 7), std::string("123\0", 4)}) {
        LogCapture log;
        JsonHelper helper;
        EXPECT_EQ(helper.CreateJsonRootHandle(Write("trailing.json", bytes)), nullptr) << bytes.size();
        EXPECT_TRUE(log.Contains(LOG_LEVEL_ERROR, L"json accept failed.(JsonHelper::CreateJsonRootHandle)"));
        // c_str() passes no length, so the text ends at {}, [1] or 123, and each of these is
        // valid.
        EXPECT_NE(helper.CreateJsonRootHandle(bytes.c_str()), nullptr) << bytes.size();
    }
}

TEST_F(JsonHelperTest, FailuresAndTheirLogLines) {
    const std::wstring nullLine = L"GetContentFromFile content is null.(JsonHelper::CreateJsonRootHandle)";
    {
        LogCapture log;
        JsonHelper helper;
        EXPECT_EQ(helper.CreateJsonRootHandle(Write("empty.json", "")), nullptr);
        // An empty file logs two errors, one from the function that reads it and one from its
        // caller, which got no content.
        EXPECT_TRUE(log.Contains(LOG_LEVEL_ERROR, L"local file size is not ok.(JsonHelper::GetContentFromFile)"));
        EXPECT_TRUE(log.Contains(LOG_LEVEL_ERROR, nullLine));
    }
    {
        LogCapture log;
        JsonHelper helper;
        EXPECT_EQ(helper.CreateJsonRootHandle(tolvar_test::Narrow(dir_.File(L"missing.json"))), nullptr);
        // The whole list is compared here: a missing file adds no line about its size, and the
        // line on entry comes first.
        EXPECT_EQ(log.Lines(), (std::vector<std::wstring>{
                                   L"enter to get all service url from local.(JsonHelper::CreateJsonRootHandle)", nullLine}));
        EXPECT_EQ(helper.CreateJsonRootHandle(static_cast<const char*>(nullptr)), nullptr);
    }
    for (const std::string& bad : {std::string("{\"a\":"), std::string(100000, '[') + std::string(100000, ']')}) {
        LogCapture log;
        JsonHelper helper;
        EXPECT_EQ(helper.CreateJsonRootHandle(Write("bad.json", bad)), nullptr);
        EXPECT_TRUE(log.Contains(LOG_LEVEL_ERROR, L"json accept failed.(JsonHelper::CreateJsonRootHandle)"));
        EXPECT_EQ(helper.CreateJsonRootHandle(bad.c_str()), nullptr);
    }
}

// One owner per document: moving hands it over, and the moved-from helper owns nothing.
TEST_F(JsonHelperTest, OneOwnerPerDocument) {
    static_assert(!std::is_copy_constructible<JsonHelper>::value, "a document has one owner");
    static_assert(!std::is_copy_assignable<JsonHelper>::value, "a document has one owner");
    JsonHelper first;
    json* root = first.CreateJsonRootHandle("{\"a\":[1,2]}");
    ASSERT_NE(root, nullptr);
    // The handle root stays usable after both moves, because the document changes its owner and
    // not its address.
    JsonHelper second(std::move(first));
    EXPECT_EQ(second.GetHandleChildSize(second.GetChildJsonHandleWithName(root, "a")), 2u);
    first.ReleaseJsonRootHandle();  // owns nothing any more: the document stays
    EXPECT_EQ(second.GetHandleChildSize(root), 1u);
    JsonHelper third;
    third.CreateJsonRootHandle("[0]");
    third = std::move(second);  // third's own document is released
    EXPECT_EQ(third.GetHandleChildSize(root), 1u);
}

}  // namespace
