#include "core/text_convert.h"

#include <windows.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <climits>
#include <cstring>
#include <new>

namespace VxTolvar {
namespace text_convert {
namespace {

// Index of the first NUL among the `size` characters, or `size`: 16 bytes at a time, since a
// scan that large texts pay for twice (it and the conversion) must cost little beside the
// conversion itself.
template <typename Char>
size_t FirstNul(const Char* text, size_t size) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    constexpr size_t kPerBlock = 16 / sizeof(Char);
    for (; i + kPerBlock <= size; i += kPerBlock) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        const __m128i equal = sizeof(Char) == 1 ? _mm_cmpeq_epi8(block, zero) : _mm_cmpeq_epi16(block, zero);
        if (_mm_movemask_epi8(equal) != 0) break;
    }
#endif
    while (i < size && text[i] != Char(0)) ++i;
    return i;
}

}  // namespace

// The up-to-NUL forms measure the text up to its first NUL and convert exactly those
// characters once, straight into the result (no terminator converted, no second copy).
// Converted non-NUL input never yields a NUL, so the result is the same as converting the
// terminated text and cutting at the first NUL.
std::wstring ToWideUpToNul(const std::string& text, unsigned int codePage) {
    const size_t length = FirstNul(text.data(), text.size());
    if (length == 0 || length > static_cast<size_t>(INT_MAX)) return std::wstring();
    const int n = static_cast<int>(length);
    int size = MultiByteToWideChar(codePage, 0, text.data(), n, nullptr, 0);
    if (size <= 0) return std::wstring();
    try {
        std::wstring out(static_cast<size_t>(size), L'\0');
        int written = MultiByteToWideChar(codePage, 0, text.data(), n, &out[0], size);
        out.resize(written > 0 ? static_cast<size_t>(written) : 0);
        return out;
    } catch (const std::bad_alloc&) {
        return std::wstring();
    }
}

std::string ToNarrowUpToNulOrThrow(const std::wstring& text, unsigned int codePage) {
    const int size = WideCharToMultiByte(codePage, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return std::string();
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(codePage, 0, text.c_str(), -1, &out[0], size, nullptr, nullptr);
    out.resize(std::strlen(out.c_str()));
    return out;
}

char* NewNarrowCopy(const wchar_t* text, unsigned int codePage) {
    if (!text) return nullptr;
    int size = WideCharToMultiByte(codePage, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return nullptr;
    char* copy = new (std::nothrow) char[static_cast<size_t>(size)];
    if (!copy) return nullptr;
    if (WideCharToMultiByte(codePage, 0, text, -1, copy, size, nullptr, nullptr) <= 0) {
        delete[] copy;
        return nullptr;
    }
    return copy;
}

std::string ToNarrowUpToNul(const std::wstring& text, unsigned int codePage) {
    const size_t length = FirstNul(text.data(), text.size());
    if (length == 0 || length > static_cast<size_t>(INT_MAX)) return std::string();
    const int n = static_cast<int>(length);
    int size = WideCharToMultiByte(codePage, 0, text.data(), n, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return std::string();
    try {
        std::string out(static_cast<size_t>(size), '\0');
        int written = WideCharToMultiByte(codePage, 0, text.data(), n, &out[0], size, nullptr, nullptr);
        out.resize(written > 0 ? static_cast<size_t>(written) : 0);
        return out;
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

bool ToWideExact(const std::string& text, unsigned int codePage, std::wstring& wide) {
    wide.clear();
    if (text.empty()) return true;
    if (text.size() > static_cast<std::size_t>(INT_MAX)) return false;
    const int length = static_cast<int>(text.size());
    int size = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
    if (size <= 0) return false;
    wide.assign(static_cast<std::size_t>(size), L'\0');
    size = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), length, &wide[0], size);
    if (size <= 0) return false;
    wide.resize(static_cast<std::size_t>(size));
    return true;
}

bool ToAnsiExact(const std::wstring& wide, std::string& ansi) {
    ansi.clear();
    if (wide.empty()) return true;
    if (wide.size() > static_cast<std::size_t>(INT_MAX)) return false;
    const int length = static_cast<int>(wide.size());
    // A system whose ANSI code page is UTF-8 takes neither the flag nor the default report.
    const bool utf8 = GetACP() == CP_UTF8;
    const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    BOOL* reportDefault = utf8 ? nullptr : &usedDefault;
    int size = WideCharToMultiByte(CP_ACP, flags, wide.data(), length, nullptr, 0, nullptr, reportDefault);
    if (size <= 0 || usedDefault) return false;
    ansi.assign(static_cast<std::size_t>(size), '\0');
    size = WideCharToMultiByte(CP_ACP, flags, wide.data(), length, &ansi[0], size, nullptr, reportDefault);
    if (size <= 0 || usedDefault) return false;
    ansi.resize(static_cast<std::size_t>(size));
    // Some code pages map characters without reporting a default: only a round trip proves
    // that the ANSI name is the same name.
    std::wstring back;
    return ToWideExact(ansi, CP_ACP, back) && back == wide;
}

std::string ExactAnsi(const std::wstring& text) {
    std::string ansi;
    return ToAnsiExact(text, ansi) ? ansi : std::string();
}

}  // namespace text_convert
}  // namespace VxTolvar
