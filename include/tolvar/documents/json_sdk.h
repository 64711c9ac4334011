// JSON texts in narrow strings: validate, look up top-level keys, read strings, integers and
// arrays, and add members (the whole text re-serialised after each change).
//
// Texts are UTF-8. A text is valid when it is not empty, its whole length is one JSON value
// (white space around it allowed; a NUL anywhere, `123` NUL `x` included, makes it invalid) and
// it nests arrays and objects no deeper than 512 levels. Keys are looked
// up in the root object only. Where a value is "converted", it is taken from the ANSI code page
// to UTF-8 first. Every text written is the compact dump: no spaces, keys in ascending order,
// characters beyond ASCII kept as UTF-8.
//
// Getters return false and leave their outputs untouched when the text is not valid, the key is
// missing or the value is of another kind. JsonSdk logs nothing.
//
// The builders write nothing validation would refuse: a value that would nest the result
// deeper than 512 levels leaves the text unchanged (VectorToJson then returns ""). The last
// text an Add... operation wrote is kept with its document (one for the process, any thread),
// so a call on that same text does not read it again.
//
// Exceptions: these cases throw the JSON library's own exceptions (nlohmann::json::exception
// and its subclasses, with the library's texts) to the caller; every other failure gives false
// or no change:
//   - GetJsonStringArrayByKey: an element of the array that is not a string (type_error 302);
//   - GetJsonIntArrayWithChildNodePriority: an array with fewer than two elements where they
//     are taken (out_of_range 401), or an element that is not a number (type_error 302);
//   - JsonToVecString: a root that is a non-empty array or a single value (invalid_iterator
//     207, "cannot use key() for non-object iterators");
//   - the Add... operations: a document that is neither null nor an object (type_error 305,
//     "cannot use operator[] with a string argument with ..."), AddArrayVectorToJsonString when
//     the member under `key` exists and is not an array or null (type_error 305), and a key or
//     row text that is not valid UTF-8 when the result is dumped (type_error 316).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tolvar/export.h"

class TOLVAR_API JsonSdk {
public:
    using StringPair = std::pair<std::string, std::string>;
    using StringPairs = std::vector<StringPair>;

    bool IsJsonValid(const std::string& json);
    // Valid, the root is an object and has `key`.
    bool IsContainJsonKey(const std::string& json, const std::string& key);
    bool IsJsonValueArrayType(const std::string& json, const std::string& key);
    bool GetJsonStringValueByKey(const std::string& json, const std::string& key, std::string& value);
    // An integer (signed or unsigned; a float does not count), cut to 32 bits.
    bool GetJsonIntValueByKey(const std::string& json, const std::string& key, int& value);
    bool GetJsonArraySizeByKey(const std::string& json, const std::string& key, int& size);
    // root[arrayKey][index][childKey] when it is a string (an integer); a negative index fails.
    bool GetJsonArrayStringValueByKey(const std::string& json, const std::string& arrayKey,
                                      const std::string& childKey, std::string& value, int index);
    bool GetJsonArrayIntValueByKey(const std::string& json, const std::string& arrayKey,
                                   const std::string& childKey, int& value, int index);
    // `values` replaced by the array's strings (see Exceptions).
    bool GetJsonStringArrayByKey(const std::string& json, const std::string& key, std::vector<std::string>& values);
    // `values` replaced by the array's integers; one element of another kind gives false.
    bool GetJsonIntArrayByKey(const std::string& json, const std::string& key, std::vector<int>& values);
    // Appends two numbers of root[key] (not cleared first): elements 0 and 1 of its first element
    // when that is an array, else its own elements 0 and 1. Floats are truncated toward zero
    // (and held to the 64-bit range). See Exceptions.
    bool GetJsonIntArrayWithChildNodePriority(const std::string& json, const std::string& key,
                                              std::vector<long long>& values);
    // `pairs` emptied, then every member of the root with a non-empty key and a string value, in
    // ascending key order; false when the text is not valid. See Exceptions.
    bool JsonToVecString(StringPairs& pairs, const std::string& json);
    // A new object from converted pairs (a later key replaces an earlier one, empty keys are
    // skipped); a value that is a valid JSON text holding the three characters ":" is nested as
    // parsed, any other value is a string. With no usable pair: "null".
    std::string VectorToJson(const StringPairs& pairs);
    // json[key] = the value parsed when it is a valid JSON text, else the converted value as a
    // string. Nothing for an empty key or a text that is neither empty nor valid.
    void AddStringPairsToJsonString(std::string& json, const StringPair& pair);
    void AddStringVectorToJsonString(std::string& json, const StringPairs& pairs);
    void AddIntPairsToJsonString(std::string& json, const std::string& key, int value);
    // json[key][i] = an object of row i's string pairs, for every row; the member becomes an array
    // when missing. Nothing when rows or key are empty or the text is not valid (empty included).
    void AddArrayVectorToJsonString(std::string& json, const std::vector<StringPairs>& rows, const std::string& key);
};
