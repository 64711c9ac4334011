// A program of its own, built against the installed SDK: the exceptions the JSON helpers'
// headers document are thrown inside Tolvar.dll and must be caught here, by their types.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <tolvar/tolvar.h>

namespace {

using json = nlohmann::json;

// Decides the exit code; `caught` is only printed.
int failures = 0;
int caught = 0;

// Runs the call and counts it as caught only if both the exception type and the library's error id
// match. The handlers go from the expected type to std::exception to anything else, so an
// exception whose type is not recognised across the DLL boundary is reported as another type and
// not mistaken for a pass.
template <typename Expected>
void ExpectThrow(const char* what, int id, const std::function<void()>& call) {
    try {
        call();
        std::printf("json consumer: %s threw nothing\n", what);
        ++failures;
    } catch (const Expected& e) {
        if (e.id != id) {
            std::printf("json consumer: %s threw id %d: %s\n", what, e.id, e.what());
            ++failures;
        } else {
            ++caught;
        }
    } catch (const std::exception& e) {
        std::printf("json consumer: %s threw another type: %s\n", what, e.what());
        ++failures;
    } catch (...) {
        std::printf("json consumer: %s threw something unknown\n", what);
        ++failures;
    }
}

}  // namespace

int main() {
    JsonSdk sdk;
    std::vector<std::string> strings;
    std::vector<long long> numbers;
    JsonSdk::StringPairs pairs;
    std::string text;

    // The element is a number where a string is needed.
    ExpectThrow<json::type_error>("GetJsonStringArrayByKey", 302,
                                  [&] { sdk.GetJsonStringArrayByKey("{\"a\":[1]}", "a", strings); });
    // The array has one element, and the call needs a second.
    ExpectThrow<json::out_of_range>("GetJsonIntArrayWithChildNodePriority (short)", 401,
                                    [&] { sdk.GetJsonIntArrayWithChildNodePriority("{\"k\":[1]}", "k", numbers); });
    ExpectThrow<json::type_error>("GetJsonIntArrayWithChildNodePriority (kind)", 302,
                                  [&] { sdk.GetJsonIntArrayWithChildNodePriority("{\"k\":[\"a\",1]}", "k", numbers); });
    // The root is an array, not an object with keys to walk.
    ExpectThrow<json::invalid_iterator>("JsonToVecString", 207, [&] { sdk.JsonToVecString(pairs, "[1]"); });
    ExpectThrow<json::type_error>("AddStringPairsToJsonString", 305, [&] {
        text = "[1]";
        sdk.AddStringPairsToJsonString(text, {"k", "v"});
    });
    ExpectThrow<json::type_error>("AddIntPairsToJsonString", 305, [&] {
        text = "true";
        sdk.AddIntPairsToJsonString(text, "k", 1);
    });
    // "list" exists but is an object, so it cannot be used as an array.
    ExpectThrow<json::type_error>("AddArrayVectorToJsonString", 305, [&] {
        text = "{\"list\":{}}";
        sdk.AddArrayVectorToJsonString(text, {{{"n", "v"}}}, "list");
    });
    // The byte 0xFF never occurs in UTF-8. The library objects when the document is written out as
    // text, hence id 316 from dump.
    ExpectThrow<json::type_error>("AddStringVectorToJsonString (dump)", 316, [&] {
        text = "{}";
        sdk.AddStringVectorToJsonString(text, {{"\xFF", "v"}});
    });
    JsonHelper helper;
    json* root = helper.CreateJsonRootHandle("{\"a\":[1]}");
    // The array holds one element, so position 1 is the first one past the end.
    ExpectThrow<json::out_of_range>("GetChildJsonHandleWithPos (past the end)", 401,
                                    [&] { helper.GetChildJsonHandleWithPos(helper.GetChildJsonHandleWithName(root, "a"), 1); });
    ExpectThrow<json::type_error>("GetChildJsonHandleWithPos (not an array)", 304,
                                  [&] { helper.GetChildJsonHandleWithPos(root, 0); });
    // Everything else gives a result.
    if (sdk.IsJsonValid(std::string(100000, '[')) || helper.CreateJsonRootHandle("{") != nullptr) ++failures;

    std::printf("json consumer: %d caught, %d failed\n", caught, failures);
    // The exit code tells the caller whether every expectation held.
    return failures == 0 ? 0 : 1;
}
