// A JSON document loaded from a file or a text, owned by one JsonHelper, and read through
// pointers to its nodes. Loading again does not release what was loaded before: node pointers
// of every document loaded stay valid until ReleaseJsonRootHandle (or a failed load, which
// releases everything) or until the owner goes; a caller done with one document releases it
// before loading the next.
//
// One owner per document: a JsonHelper cannot be copied; moving it moves the document, and
// the destructor releases what it owns.
//
// Exceptions: GetChildJsonHandleWithPos throws the JSON library's own exceptions when the node
// is not an array (type_error 304) or the position is past its end (out_of_range 401); nothing
// else here throws. Texts nesting deeper than 512 levels are refused as invalid.
#pragma once

#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

#include "tolvar/export.h"

class TOLVAR_API JsonHelper {
public:
    using json = nlohmann::json;

    JsonHelper();
    ~JsonHelper();
    JsonHelper(JsonHelper&& other) noexcept;
    JsonHelper& operator=(JsonHelper&& other) noexcept;
    JsonHelper(const JsonHelper&) = delete;
    JsonHelper& operator=(const JsonHelper&) = delete;

    // Loads the file at `path` (ANSI, read in text mode) and parses it; null when the file cannot
    // be read, is empty or is not valid JSON (each logged). Every byte read is part of the text:
    // a file holding a NUL (after the value or anywhere) is not valid JSON.
    json* CreateJsonRootHandle(const std::string& path);
    // Parses `content` (UTF-8; the text ends at its first NUL) into a new root; null (and a log
    // line) when it is null or not valid JSON.
    json* CreateJsonRootHandle(const char* content);
    void ReleaseJsonRootHandle();

    // The member `name` of an object node; null for a null node, another kind or no such member.
    json* GetChildJsonHandleWithName(json* node, const std::string& name);
    // Element `position` of an array node; null for a null node. See Exceptions.
    json* GetChildJsonHandleWithPos(json* node, size_t position);
    // The string of a string node, else "".
    std::string GetHandleStrValue(json* node);
    // The value of a boolean node, else false.
    bool GetHandleboolValue(json* node);
    // An integer node cut to 32 bits, a float node truncated toward zero (held to the 64-bit
    // range, then cut); -1 for a null node or any other kind.
    int GetHandleIntValue(json* node);
    // Members of an object, elements of an array; 0 for anything else or null.
    unsigned long long GetHandleChildSize(json* node);

private:
    // The file's bytes with a terminating zero; `length` (when given) receives the count read.
    char* GetContentFromFile(const std::string& path, size_t* length = nullptr);
    // Parses `length` bytes of `content` into a new root, which holds the roots loaded before.
    json* Load(const char* content, size_t length);

    friend struct JsonHelperLayout;  // compile-time check of the field layout
    json* root_;
    char* content_;
};
