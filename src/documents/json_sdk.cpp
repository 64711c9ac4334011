#include "tolvar/documents/json_sdk.h"

#include <cstdint>
#include <cstring>
#include <iterator>
#include <mutex>

#include "documents/json_internal.h"

using VxTolvar::json_detail::Converted;
using VxTolvar::json_detail::Dump;
using VxTolvar::json_detail::IsValid;
using VxTolvar::json_detail::JsonErrorsThrough;
using VxTolvar::json_detail::MaxDepth;
using VxTolvar::json_detail::NothingThrough;
using VxTolvar::json_detail::TryParse;
using json = nlohmann::json;

namespace {

// root[key] of a valid text whose root is an object, or false.
bool Member(const std::string& text, const std::string& key, json& root, const json*& member) {
    if (!TryParse(text, root) || !root.is_object()) return false;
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
// False when the value, one level below the root, would nest the document deeper than a valid
// text may: the builders write nothing that validation would refuse.
bool ValueOf(const std::string& text, json& value) {
    std::size_t depth = 0;
    if (TryParse(text, value, &depth)) return depth < MaxDepth();
    value = Converted(text);
    return true;
}

// A document the Add... operations work on, with the text it was read from or written as.
// When `compact` is set, `text` is exactly the compact dump of `doc`, and for an object with
// members `lastMember` is where its last member (in key order) starts in it: a member set
// under the last key or a greater one then changes only the end of the text.
struct Working {
    json doc;
    std::string text;
    bool compact = false;
    std::size_t lastMember = 0;
};

// Callers build texts by calling one Add... operation after another on the text the last one
// returned; reading that text again each time made a run of N calls cost N^2. The last
// document written is kept with its text, for any thread: a call on an equal text takes it
// over instead of parsing (the text is compared in full, so an edited text is parsed anew).
class LastWritten {
public:
    bool Take(const std::string& text, Working& out) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!held_ || kept_.text.size() != text.size() ||
            std::memcmp(kept_.text.data(), text.data(), text.size()) != 0) {
            return false;
        }
        out = std::move(kept_);
        held_ = false;
        kept_ = Working();
        return true;
    }

    void Keep(Working&& written) {
        std::lock_guard<std::mutex> lock(mutex_);
        kept_ = std::move(written);
        held_ = true;
    }

private:
    std::mutex mutex_;
    bool held_ = false;
    Working kept_;
};

LastWritten& LastDocument() {
    static LastWritten last;
    return last;
}

// The document of the Add... operations: the one kept for an equal text, null for an empty
// text (unless `emptyIsInvalid`), else the parsed text. False when the text is not valid.
bool Open(const std::string& text, Working& work, bool emptyIsInvalid = false) {
    if (text.empty()) {
        if (emptyIsInvalid) return false;
        work = Working();
        work.doc = nullptr;
        return true;
    }
    if (LastDocument().Take(text, work)) return true;
    work = Working();
    if (!TryParse(text, work.doc)) return false;
    work.text = text;
    return true;
}

// `"key":value`, as the compact dump writes a member (throws as Dump does).
std::string MemberText(const std::string& key, const json& value) {
    std::string out = Dump(json(key));
    out += ':';
    out += Dump(value);
    return out;
}

// One change to the text: `erase` bytes at `at` replaced by `insert`.
struct Splice {
    std::size_t at;
    std::size_t erase;
    std::string insert;
    void ApplyTo(std::string& text) const { text.replace(at, erase, insert); }
};

// Sets doc[key] through `set` (which may throw as the member access does) and records the
// change of the compact text when the member is the last one; otherwise the text must be
// written anew, and `work.compact` is cleared. A member whose text cannot be written (not
// valid UTF-8) leaves that to the full dump too, which then throws as it always did.
template <typename Set>
void SetMember(Working& work, const std::string& key, std::vector<Splice>& splices, Set&& set) {
    enum { kElsewhere, kFirst, kAfterLast, kLast } place = kElsewhere;
    if (work.compact && work.doc.is_object()) {
        const json::object_t& members = work.doc.get_ref<const json::object_t&>();
        if (members.empty()) {
            place = kFirst;
        } else {
            const std::string& last = std::prev(members.end())->first;
            place = key == last ? kLast : (last < key ? kAfterLast : kElsewhere);
        }
    }
    set();
    if (place == kElsewhere) {
        work.compact = false;
        return;
    }
    std::string member;
    try {
        member = MemberText(key, work.doc[key]);
    } catch (const json::exception&) {
        work.compact = false;
        return;
    }
    const std::size_t end = work.text.size() - 1;  // the closing brace
    Splice splice{0, 0, std::string()};
    if (place == kLast) {
        splice = Splice{work.lastMember, end - work.lastMember, std::move(member)};
    } else if (place == kFirst) {
        work.lastMember = end;
        splice = Splice{end, 0, std::move(member)};
    } else {
        work.lastMember = end + 1;
        splice = Splice{end, 0, "," + member};
    }
    splice.ApplyTo(work.text);
    splices.push_back(std::move(splice));
}

// Writes the changed document back to the caller's `text` and keeps it for the next call.
void Finish(Working&& work, std::string& text, const std::vector<Splice>& splices) {
    if (work.compact) {
        for (const Splice& splice : splices) splice.ApplyTo(text);
    } else {
        work.text = Dump(work.doc);  // throws for text that is not valid UTF-8, `text` unchanged
        text = work.text;
        work.compact = true;
        if (work.doc.is_object() && !work.doc.empty()) {
            const auto last = std::prev(work.doc.get_ref<const json::object_t&>().end());
            work.lastMember = work.text.size() - 1 - MemberText(last->first, last->second).size();
        }
    }
    LastDocument().Keep(std::move(work));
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
        pairs.clear();
        json root;
        if (!TryParse(text, root)) return false;
        StringPairs found;
        for (auto it = root.begin(); it != root.end(); ++it) {
            const std::string& key = it.key();  // throws for a non-empty array or a single value
            if (!key.empty() && it.value().is_string()) found.emplace_back(key, it.value().get<std::string>());
        }
        pairs.swap(found);
        return true;
    });
}

std::string JsonSdk::VectorToJson(const StringPairs& pairs) {
    return NothingThrough(std::string(), [&] {
        json doc;
        for (const StringPair& pair : pairs) {
            const std::string key = Converted(pair.first);
            if (key.empty()) continue;
            const std::string value = Converted(pair.second);
            json nested;
            std::size_t depth = 0;
            if (value.find("\":\"") != std::string::npos && TryParse(value, nested, &depth)) {
                // Nested one level below the root: deeper than a valid text may be is refused.
                if (depth >= MaxDepth()) return std::string();
                doc[key] = std::move(nested);
            } else {
                doc[key] = value;
            }
        }
        return Dump(doc);
    });
}

void JsonSdk::AddStringPairsToJsonString(std::string& text, const StringPair& pair) {
    JsonErrorsThrough(0, [&] {
        Working work;
        if (pair.first.empty() || !Open(text, work)) return 0;
        json value;
        if (!ValueOf(pair.second, value)) return 0;
        std::vector<Splice> splices;
        SetMember(work, pair.first, splices, [&] { work.doc[pair.first] = std::move(value); });
        Finish(std::move(work), text, splices);
        return 0;
    });
}

void JsonSdk::AddStringVectorToJsonString(std::string& text, const StringPairs& pairs) {
    JsonErrorsThrough(0, [&] {
        Working work;
        if (pairs.empty() || !Open(text, work)) return 0;
        std::vector<Splice> splices;
        for (const StringPair& pair : pairs) {
            if (pair.first.empty()) continue;
            json value;
            if (!ValueOf(pair.second, value)) return 0;  // the whole call writes nothing
            SetMember(work, pair.first, splices, [&] { work.doc[pair.first] = std::move(value); });
        }
        Finish(std::move(work), text, splices);
        return 0;
    });
}

void JsonSdk::AddIntPairsToJsonString(std::string& text, const std::string& key, int value) {
    JsonErrorsThrough(0, [&] {
        Working work;
        if (key.empty() || !Open(text, work)) return 0;
        std::vector<Splice> splices;
        SetMember(work, key, splices, [&] { work.doc[key] = value; });
        Finish(std::move(work), text, splices);
        return 0;
    });
}

void JsonSdk::AddArrayVectorToJsonString(std::string& text, const std::vector<StringPairs>& rows,
                                         const std::string& key) {
    JsonErrorsThrough(0, [&] {
        Working work;
        if (rows.empty() || key.empty() || !Open(text, work, true)) return 0;
        std::vector<Splice> splices;
        SetMember(work, key, splices, [&] {
            for (size_t i = 0; i < rows.size(); ++i) {
                json row = json::object();
                for (const StringPair& pair : rows[i]) row[pair.first] = pair.second;
                work.doc[key][i] = std::move(row);
            }
        });
        Finish(std::move(work), text, splices);
        return 0;
    });
}
