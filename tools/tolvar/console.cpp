#include "console.h"

#include <windows.h>

#include <cstdio>

#include "tolvar/core/text_utils.h"
#include "tolvar/files/file_primitives.h"

namespace tolvar_cli {

std::string Utf8(const std::wstring& text) { return VxTolvar::TextUtils::WStringToString(text, 65001); }

std::string GuidDigits(const GUID& g) {
    char text[40];
    // The result is 32 digits and 4 hyphens, so 37 characters with the null fit in the 40.
    std::snprintf(text, sizeof text, "%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                  static_cast<unsigned long>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2],
                  g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

void Out(const std::string& utf8) {
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    std::fflush(stdout);
}
void Out(const std::wstring& text) { Out(Utf8(text)); }
void Err(const std::string& utf8) {
    std::fwrite(utf8.data(), 1, utf8.size(), stderr);
    std::fflush(stderr);
}

namespace {

bool Invisible(wchar_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2060 && c <= 0x2069) || c == 0xFEFF;
}

}  // namespace

std::string Shown(const std::wstring& text) {
    std::wstring shown;
    shown.reserve(text.size());
    for (wchar_t c : text) {
        if (!Invisible(c)) {
            shown += c;
            continue;
        }
        wchar_t escape[8];
        switch (c) {
            case L'\r': shown += L"\\r"; continue;
            case L'\n': shown += L"\\n"; continue;
            case L'\t': shown += L"\\t"; continue;
            default: break;
        }
        if (c < 0x100) {
            std::swprintf(escape, 8, L"\\x%02x", static_cast<unsigned>(c));
        } else {
            std::swprintf(escape, 8, L"\\u%04x", static_cast<unsigned>(c));
        }
        shown += escape;
    }
    return Utf8(shown);
}

std::string Shown(const std::string& utf8) {
    return Shown(VxTolvar::TextUtils::StringToWString(utf8, 65001));
}

std::string Dump(const ordered_json& document) {
    return document.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

int Fail(const char* command, bool json, const std::string& message, const ordered_json& code,
         ordered_json document, int exitCode) {
    if (json) {
        if (!document.is_object()) document = ordered_json::object();
        document.erase("error");
        ordered_json error;
        error["message"] = message;
        error["code"] = code;
        document["error"] = error;
        Out(Dump(document));
    } else {
        Err(std::string("tolvar ") + command + ": " + message + "\n");
    }
    return exitCode;
}

std::string ErrorWords(unsigned long code) {
    std::string words;
    switch (code) {
        case ERROR_FILE_NOT_FOUND: words = "no such file"; break;
        case ERROR_PATH_NOT_FOUND: words = "no such file or folder"; break;
        case ERROR_ACCESS_DENIED: words = "access denied"; break;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION: words = "in use by another program"; break;
        case ERROR_INVALID_NAME: words = "not a valid file name"; break;
        case ERROR_DIRECTORY: words = "not a folder"; break;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: words = "already exists"; break;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: words = "the disk is full"; break;
        case ERROR_WRITE_PROTECT: words = "the medium is write-protected"; break;
        case ERROR_FILENAME_EXCED_RANGE: words = "the path is too long"; break;
        default: {
            words = Utf8(VxTolvar::SysErrorMessageW(code));
            while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' ' ||
                                      words.back() == '.'))
                words.pop_back();
            if (words.empty()) words = "failed";
        }
    }
    return words + " (error " + std::to_string(code) + ")";
}

std::string NotAFile(const std::wstring& path, ordered_json& code) {
    code = nullptr;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        code = error;
        return ErrorWords(error);
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return "is a folder";
    return std::string();
}

}  // namespace tolvar_cli
