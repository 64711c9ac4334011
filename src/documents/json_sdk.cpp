/*
 * Queries and edits JSON that is held as text. Nothing is kept between calls: each operation
 * checks and parses its text anew. The key lookups go through Member or ArrayChild and return
 * false for invalid text, a missing key or an unsuitable type. The Add operations change a parsed
 * copy and write the dump back as their last step, so a failure or an exception leaves the
 * caller's text as it was. Which wrapper an operation uses decides whether the library's
 * exceptions reach the caller.
 */
#include "tolvar/documents/json_sdk.h"

#include <cstdint>

#include "documents/json_internal.h"

using VxTolvar::json_detail::Converted;
using VxTolvar::json_detail::Dump;
using VxTolvar::json_detail::IsValid;
using VxTolvar::json_detail::JsonErrorsThrough;
using VxTolvar::json_detail::NothingThrough;
using VxTolvar::json_detail::Parse;
using json = nlohmann::json;

namespace {

// root[key] of a valid text whose root is an object, or false.
bool Member(const std::string& text, const std::string& key, json& root, const json*& member) {
    if (!IsValid(text)) return false;
    // Parsed into the caller's variable because `member` will point into it; `root` must live as
    // long as `member` is used.
    root = Parse(text);
    if (!root.is_object()) return false;
    auto found = root.find(key);
    if (found == root.end()) return false;
    member = &*found;
    return true;
}

// Keeps the low 32 bits: 4294967301 gives 5. The caller must have checked that the number is an
// integer.
int Cut32(const json& number) {
    return number.is_number_unsigned() ? static_cast<int>(number.get<std::uint64_t>())
                                       : static_cast<int>(number.get<std::int64_t>());
}

// `element` is an object with a member `childKey`; that member, or null.
const json* ArrayChild(const std::string& text, const std::string& arrayKey, const std::string& childKey, int index,
                       json& root) {
    const json* array = nullptr;
    if (index < 0 || !Member(text, arrayKey, root, array) || !array->is_array()) return nullptr;
    // Needed because operator[] on a const array does not check its index: with two elements,
    // index 2 stops here.
    if (static_cast<size_t>(index) >= array->size()) return nullptr;
    const json& element = (*array)[static_cast<size_t>(index)];
    if (!element.is_object()) return nullptr;
    auto found = element.find(childKey);
    return found == element.end() ? nullptr : &*found;
}

// The member value of the Add... operations: parsed when it is a JSON text, else a string.
json ValueOf(const std::string& text) { return IsValid(text) ? Parse(text) : json(Converted(text)); }

// The document of the Add... operations other than AddArrayVectorToJsonString: an empty text
// is a null document. False when the text is neither empty nor valid.
bool Document(const std::string& text, json& doc) {
    if (text.empty()) {
        // A null document turns into an object at the first doc[key], so "" with the pair a and 1
        // becomes {"a":1}.
        doc = nullptr;
        return true;
    }
    if (!IsValid(text)) return false;
    doc = Parse(text);
    return true;
}

}  // namespace

bool JsonSdk::IsJsonValid(const std::string& text) {
    return NothingThrough(false, [&] { return IsValid(text); });
}

bool JsonSdk::IsContainJsonKey(const std::string& text, const std::string& key) {
    return NothingThrough(false, [&] {
        json root;
        const json* member = nullptr;
        // A member whose value is null still counts as present.
        return Member(text, key, root, member);
    });
}

bool JsonSdk::IsJsonValueArrayType(const std::string& text, const std::string& key) {
    return NothingThrough(false, [&] {
        json root;
        const json* member = nullptr;
        return Member(text, key, root, member) && member->is_array();
    });
}

bool JsonSdk::GetJsonStringValueByKey(const std::string& text, const std::string& key, std::string& value) {
    return NothingThrough(false, [&] {
        json root;
        const json* member = nullptr;
        // Numbers and other types are not converted to text; `value` keeps its old content when
        // the result is false.
        if (!Member(text, key, root, member) || !member->is_string()) return false;
        value = member->get<std::string>();
        return true;
    });
}

bool JsonSdk::GetJsonIntValueByKey(const std::string& text, const std::string& key, int& value) {
    return NothingThrough(false, [&] {
        json root;
        const json* member = nullptr;
        // True for signed and unsigned integers, but not for a float such as 1.0.
        if (!Member(text, key, root, member) || !member->is_number_integer()) return false;
        value = Cut32(*member);
        return true;
    });
}

bool JsonSdk::GetJsonArraySizeByKey(const std::string& text, const std::string& key, int& size) {
    return NothingThrough(false, [&] {
        json root;
        const json* member = nullptr;
        if (!Member(text, key, root, member) || !member->is_array()) return false;
        size = static_cast<int>(member->size());
        return true;
    });
}

bool JsonSdk::GetJsonArrayStringValueByKey(const std::string& text, const std::string& arrayKey,
                                           const std::string& childKey, std::string& value, int index) {
    return NothingThrough(false, [&] {
        json root;
        // With {"a":[{"b":"x"},{"b":"y"}]}, the keys a and b and index 1 lead to "y". The child
        // points into `root`, declared here to keep it alive.
        const json* child = ArrayChild(text, arrayKey, childKey, index, root);
        if (!child || !child->is_string()) return false;
        value = child->get<std::string>();
        return true;
    });
}

bool JsonSdk::GetJsonArrayIntValueByKey(const std::string& text, const std::string& arrayKey,
                                        const std::string& childKey, int& value, int index) {
    return NothingThrough(false, [&] {
        json root;
        const json* child = ArrayChild(text, arrayKey, childKey, index, root);
        if (!child || !child->is_number_integer()) return false;
        value = Cut32(*child);
        return true;
    });
}

bool JsonSdk::GetJsonStringArrayByKey(const std::string& text, const std::string& key,
                                      std::vector<std::string>& values) {
    return JsonErrorsThrough(false, [&] {
        json root;
        const json* member = nullptr;
        if (!Member(text, key, root, member) || !member->is_array()) return false;
        std::vector<std::string> strings = member->get<std::vector<std::string>>();  // throws on a non-string
        // Replaces the caller's list, and only once every element was converted, so an exception
        // leaves it unchanged.
        values.swap(strings);
        return true;
    });
}

bool JsonSdk::GetJsonIntArrayByKey(const std::string& text, const std::string& key, std::vector<int>& values) {
    return NothingThrough(false, [&] {
        json root;
        const json* member = nullptr;
        if (!Member(text, key, root, member) || !member->is_array()) return false;
        std::vector<int> numbers;
        numbers.reserve(member->size());
        for (const json& element : *member) {
            // One unsuitable element rejects the whole array: [1,2.5] gives false and `values`
            // keeps its content. Unlike the string version, nothing is thrown.
            if (!element.is_number_integer()) return false;
            numbers.push_back(Cut32(element));
        }
        values.swap(numbers);
        return true;
    });
}

bool JsonSdk::GetJsonIntArrayWithChildNodePriority(const std::string& text, const std::string& key,
                                                   std::vector<long long>& values) {
    return JsonErrorsThrough(false, [&] {
        json root;
        const json* member = nullptr;
        if (!Member(text, key, root, member) || !member->is_array()) return false;
        // An array in first place is read instead of the outer one: [[10,20],[30,40]] gives 10 and
        // 20, and [5,6] gives 5 and 6. An empty array makes at(0) throw to the caller.
        const json& source = member->at(0).is_array() ? member->at(0) : *member;
        const auto number = [](const json& element) {
            if (element.is_number_float()) return VxTolvar::json_detail::Truncated(element.get<double>());
            return element.get<long long>();  // throws "type must be number, but is ..." for the rest
        };
        // Both numbers are read before either is stored, so an array with a single element throws
        // without adding half a pair.
        const long long first = number(source.at(0));
        const long long second = number(source.at(1));
        // Appended to what `values` already holds, not put in its place.
        values.push_back(first);
        values.push_back(second);
        return true;
    });
}

bool JsonSdk::JsonToVecString(StringPairs& pairs, const std::string& text) {
    return JsonErrorsThrough(false, [&] {
        // Cleared before the check, so invalid text leaves an empty list, not the previous one.
        pairs.clear();
        if (!IsValid(text)) return false;
        const json root = Parse(text);
        StringPairs found;
        for (auto it = root.begin(); it != root.end(); ++it) {
            const std::string& key = it.key();  // throws for a non-empty array or a single value
            // Other value types are passed over: {"a":"1","b":2} gives only the pair a and 1. An
            // empty array has nothing to visit and succeeds with no pairs.
            if (!key.empty() && it.value().is_string()) found.emplace_back(key, it.value().get<std::string>());
        }
        pairs.swap(found);
        return true;
    });
}

std::string JsonSdk::VectorToJson(const StringPairs& pairs) {
    return NothingThrough(std::string(), [&] {
        // Starts as null, so a list without a usable key is dumped as null, not as an empty
        // object.
        json doc;
        for (const StringPair& pair : pairs) {
            const std::string key = Converted(pair.first);
            if (key.empty()) continue;
            const std::string value = Converted(pair.second);
            // Nested only if the text is valid JSON and contains a quote, colon and quote in a
            // row: {"a":"1"} becomes an object, while {"a":1} and 12 stay strings.
            if (IsValid(value) && value.find("\":\"") != std::string::npos) {
                doc[key] = Parse(value);
            } else {
                // A repeated key overwrites the earlier value.
                doc[key] = value;
            }
        }
        return Dump(doc);
    });
}

void JsonSdk::AddStringPairsToJsonString(std::string& text, const StringPair& pair) {
    JsonErrorsThrough(0, [&] {
        json doc;
        if (pair.first.empty() || !Document(text, doc)) return 0;
        // The value 12 is stored as a number and abc as a string. The key is used unconverted, so
        // it must be UTF-8 or Dump throws. A root that is an array or a single value throws here.
        doc[pair.first] = ValueOf(pair.second);
        text = Dump(doc);
        return 0;
    });
}

void JsonSdk::AddStringVectorToJsonString(std::string& text, const StringPairs& pairs) {
    JsonErrorsThrough(0, [&] {
        json doc;
        if (pairs.empty() || !Document(text, doc)) return 0;
        for (const StringPair& pair : pairs) {
            // Pairs with an empty key are skipped, and of equal keys the last one wins.
            if (!pair.first.empty()) doc[pair.first] = ValueOf(pair.second);
        }
        text = Dump(doc);
        return 0;
    });
}

void JsonSdk::AddIntPairsToJsonString(std::string& text, const std::string& key, int value) {
    JsonErrorsThrough(0, [&] {
        json doc;
        if (key.empty() || !Document(text, doc)) return 0;
        // Adds or replaces: {"a":1} with b and 7 becomes {"a":1,"b":7}.
        doc[key] = value;
        text = Dump(doc);
        return 0;
    });
}

void JsonSdk::AddArrayVectorToJsonString(std::string& text, const std::vector<StringPairs>& rows,
                                         const std::string& key) {
    JsonErrorsThrough(0, [&] {
        // An empty text is not valid JSON, so unlike the other Add operations this one does not
        // start a new document from it.
        if (rows.empty() || key.empty() || !IsValid(text)) return 0;
        json doc = Parse(text);
        for (size_t i = 0; i < rows.size(); ++i) {
            // Made an object explicitly so that a row without pairs is stored as {} and not as
            // null.
            json row = json::object();
            // Values go in as plain strings without parsing or conversion: 12 stays "12".
            for (const StringPair& pair : rows[i]) row[pair.first] = pair.second;
            // A missing key becomes an array at the first index. Existing elements are overwritten
            // from position 0, and any beyond the rows remain: two rows over three elements keep
            // the third.
            doc[key][i] = std::move(row);
        }
        text = Dump(doc);
        return 0;
    });
}
