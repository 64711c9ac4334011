// Output of the tolvar program: UTF-8 text on stdout and stderr, the one JSON shape every
// command prints with --json, and failure messages in words.
#pragma once

#include <guiddef.h>

#include <string>

#include <nlohmann/json.hpp>

namespace tolvar_cli {

using nlohmann::ordered_json;

void Out(const std::string& utf8);
void Out(const std::wstring& text);
void Err(const std::string& utf8);
std::string Utf8(const std::wstring& text);
// The GUID's 32 hex digits, upper case, in the 8-4-4-4-12 groups, without braces.
std::string GuidDigits(const GUID& guid);

// Text from outside the program (file contents, firmware, registry, archive names, paths) as
// plain-text output shows it: control characters (C0, DEL, C1) and the invisible characters
// that reorder or hide text (bidi controls, zero-width marks, byte-order mark) become escapes
// such as \r, \n, \x1b or \u202e, so nothing reaches the terminal as a command and every item
// stays on its line. Everything else, "\" included, is left as it is.
std::string Shown(const std::string& utf8);
std::string Shown(const std::wstring& text);

// The JSON document as every command prints it: two-space indent, keys in insertion order,
// invalid UTF-8 replaced rather than failing, one line end.
std::string Dump(const ordered_json& document);

// Ends a failed command. With --json: `document` with "error": {"message", "code"} added last
// goes to stdout as the one JSON document; without: "tolvar COMMAND: MESSAGE" on stderr.
// `code` is the number the system or library gave (null when there is none); the message
// already carries it after its words. Returns the exit code (1 unless given).
int Fail(const char* command, bool json, const std::string& message, const ordered_json& code = nullptr,
         ordered_json document = ordered_json::object(), int exitCode = 1);

// The words for a Windows error code a user can act on ("no such file", "access denied",
// "is a folder", ...), followed by " (error N)"; other codes give the system's own text.
std::string ErrorWords(unsigned long code);

// Why `path` cannot be opened as a file: "no such file (error 2)", "is a folder", ...; "" when
// a file is there. `code` receives the Windows error code (null for a folder).
std::string NotAFile(const std::wstring& path, ordered_json& code);

}  // namespace tolvar_cli
