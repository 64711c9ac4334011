// The service-path quoting rule on any text: what it writes is exactly the text with a quote
// at each end (quoting) or without any quote (unquoting), always fits the fixed buffer with
// its terminator, and a refusal writes nothing. Quoting then unquoting gives a quote-free text
// back.
//
// Input: byte 0 bit 0 says quote (1) or unquote (0); then UTF-16LE characters.
#include <string>

#include "fuzz_target.h"
#include "printer_vendor/pure/service_path.h"

using VxTolvar::portable::kServicePathChars;
using VxTolvar::portable::RewriteServicePath;

namespace {

std::wstring WithoutQuotes(const std::wstring& text) {
    std::wstring out;
    for (wchar_t c : text) {
        if (c != L'"') out += c;
    }
    return out;
}

void AddSeed(tolvar_fuzz::Seeds& seeds, bool quote, const std::wstring& text) {
    std::string bytes(1, quote ? '\1' : '\0');
    for (wchar_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>((c >> 8) & 0xFF);
    }
    seeds.Add(bytes);
}

}  // namespace

void WriteSeeds(tolvar_fuzz::Seeds& seeds) {
    const std::wstring texts[] = {
        L"C:\\Program Files\\Veltrix\\TezoMainService.exe",
        L"C:\\Program Files\\Veltrix\\TezoMainService.exe -service -k \"a b\"",
        L"", L"\"", L"\"\"", L"x", std::wstring(257, L'a'), std::wstring(258, L'a'), std::wstring(259, L'a'),
        L"C:\\x \"y\".exe", std::wstring(L"C:\\a\0b.exe", 10), L"\xD800", L"\xFEFF\"C:\\x.exe\"",
    };
    for (const std::wstring& text : texts) {
        AddSeed(seeds, true, text);
        AddSeed(seeds, false, text);
        // The rule's own output, fed back: the quoted form is what the unquoting meets.
        std::wstring quoted;
        if (RewriteServicePath(text, true, quoted)) AddSeed(seeds, false, quoted);
    }
    AddSeed(seeds, false, L"\"" + std::wstring(258, L'a'));
    AddSeed(seeds, false, L"\"" + std::wstring(259, L'a'));
    AddSeed(seeds, false, std::wstring(300, L'"'));
    seeds.Add(std::string("\1\x22", 2));  // half a character
}

void FuzzOne(const uint8_t* data, size_t size) {
    if (size == 0 || size > 4096) return;
    const bool quote = (data[0] & 1) != 0;
    std::wstring text;
    for (size_t i = 1; i + 1 < size; i += 2) text += static_cast<wchar_t>(data[i] | (data[i + 1] << 8));

    std::wstring rewritten = L"stale";
    const bool written = RewriteServicePath(text, quote, rewritten);
    if (!written) {
        FUZZ_CHECK(rewritten.empty());
    } else {
        FUZZ_CHECK(!rewritten.empty());
        FUZZ_CHECK(rewritten.size() < kServicePathChars);  // fits with its terminator
    }

    const bool startsQuoted = !text.empty() && text[0] == L'"';
    if (quote) {
        FUZZ_CHECK(written == (!startsQuoted && text.size() + 2 < kServicePathChars));
        if (written) FUZZ_CHECK(rewritten == L"\"" + text + L"\"");
        if (written && text.find(L'"') == std::wstring::npos) {
            std::wstring back;
            FUZZ_CHECK(RewriteServicePath(rewritten, false, back) == !text.empty());
            FUZZ_CHECK(back == text);
            // Already quoted now: quoting again writes nothing.
            FUZZ_CHECK(!RewriteServicePath(rewritten, true, back) && back.empty());
        }
    } else {
        const std::wstring plain = WithoutQuotes(text);
        FUZZ_CHECK(written == (startsQuoted && text.size() < kServicePathChars && !plain.empty()));
        if (written) FUZZ_CHECK(rewritten == plain);
    }
}
