#include "core/text_convert.h"

#include <windows.h>

#include <climits>
#include <new>
#include <vector>

namespace VxTolvar {
namespace text_convert {

std::wstring ToWideUpToNul(const std::string& text, unsigned int codePage) {
    int size = MultiByteToWideChar(codePage, 0, text.c_str(), -1, nullptr, 0);
    if (size <= 0) return std::wstring();
    try {
        std::vector<wchar_t> buffer(static_cast<size_t>(size) + 1, L'\0');
        MultiByteToWideChar(codePage, 0, text.c_str(), -1, buffer.data(), size);
        return std::wstring(buffer.data());
    } catch (const std::bad_alloc&) {
        return std::wstring();
    }
}

std::string ToNarrowUpToNul(const std::wstring& text, unsigned int codePage) {
    int size = WideCharToMultiByte(codePage, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return std::string();
    try {
        std::vector<char> buffer(static_cast<size_t>(size) + 1, '\0');
        WideCharToMultiByte(codePage, 0, text.c_str(), -1, buffer.data(), size, nullptr, nullptr);
        return std::string(buffer.data());
    } catch (const std::bad_alloc&) {
        return std::string();
    }
}

std::wstring ToWide(const std::string& text, unsigned int codePage) {
    if (text.empty() || text.size() > static_cast<size_t>(INT_MAX)) return std::wstring();
    const int length = static_cast<int>(text.size());
    int size = MultiByteToWideChar(codePage, 0, text.data(), length, nullptr, 0);
    if (size <= 0) return std::wstring();
    try {
        std::wstring out(static_cast<size_t>(size), L'\0');
        int written = MultiByteToWideChar(codePage, 0, text.data(), length, &out[0], size);
        out.resize(written > 0 ? static_cast<size_t>(written) : 0);
        return out;
    } catch (const std::bad_alloc&) {
        return std::wstring();
    }
}

std::string ToNarrow(const std::wstring& text, unsigned int codePage) {
    if (text.empty() || text.size() > static_cast<size_t>(INT_MAX)) return std::string();
    const int length = static_cast<int>(text.size());
    int size = WideCharToMultiByte(codePage, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return std::string();
    try {
        std::string out(static_cast<size_t>(size), '\0');
        int written = WideCharToMultiByte(codePage, 0, text.data(), length, &out[0], size, nullptr, nullptr);
        out.resize(written > 0 ? static_cast<size_t>(written) : 0);
        return out;
    } catch (const std::bad_alloc&) {
        return std::string();
    }
}

}  // namespace text_convert
}  // namespace VxTolvar
