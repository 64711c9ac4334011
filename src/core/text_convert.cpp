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

}  // namespace text_convert
}  // namespace VxTolvar
