// The relative-name rule of stored file items (HandleSimpleFile joins the item's name to its
// root folder and opens the result) on any UTF-16 name, against the model of
// windows_path_model.h: an accepted name, appended to any root that ends with "\", resolves
// the way Windows canonicalises it to the root or below it, never to a device, and holds no
// ":" and no NUL; the narrow and wide forms of the rule agree.
//
// Input: byte 0 picks the root (bits 1-2) and how the rest becomes the name (bit 0: each byte
// one character, or UTF-16LE code units).
#include <string>

#include "fuzz_target.h"
#include "streams/pure/relative_path.h"
#include "windows_path_model.h"

using VxTolvar::portable::StaysBelowRoot;
namespace wm = windows_model;

namespace {

// Roots as HandleSimpleFile holds them: with a trailing "\" (an empty root becomes "\").
const char16_t* const kRoots[] = {u"C:\\data\\", u"\\", u"\\\\server\\share\\data\\", u"C:\\"};

void AddSeed(tolvar_fuzz::Seeds& seeds, int root, const std::u16string& name) {
    std::string bytes(1, static_cast<char>((root << 1) | 1));
    for (char16_t c : name) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    seeds.Add(bytes);
}

}  // namespace

void WriteSeeds(tolvar_fuzz::Seeds& seeds) {
    // Names as the scan writes them into items.
    for (int root = 0; root < 4; ++root) {
        AddSeed(seeds, root, u"a.txt");
        AddSeed(seeds, root, u"sub\\dir\\file.bin");
    }
    AddSeed(seeds, 0, u"");
    AddSeed(seeds, 0, u".hidden\\a..b.txt");
    AddSeed(seeds, 0, u"\x4E2D\x6587\\\xD83D\xDE00.txt");
    // Hostile names from a damaged or forged list.
    for (const char16_t* name : {u"..\\x", u"sub\\..\\..\\x", u"sub/../x", u"...\\x", u".. \\x", u". .",
                                 u"C:\\Windows\\win.ini", u"C:x", u"a.txt:stream", u"\\x", u"/x",
                                 u"\\\\server\\other\\x", u"\\\\?\\C:\\x", u"\\\\.\\PhysicalDrive0", u"CON",
                                 u"sub\\nul.txt", u"COM1", u"lpt\x00B9", u"CONOUT$", u"AUX .log", u"prn."}) {
        AddSeed(seeds, 0, name);
        AddSeed(seeds, 1, name);
    }
    AddSeed(seeds, 2, std::u16string(u"a\0..\\x", 6));
    seeds.Add(std::string("\0..\\x", 5));
}

void FuzzOne(const uint8_t* data, size_t size) {
    if (size == 0 || size > 4096) return;
    const std::u16string root = kRoots[(data[0] >> 1) % 4];
    std::u16string name;
    if (data[0] & 1) {
        for (size_t i = 1; i + 1 < size; i += 2) name += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    } else {
        for (size_t i = 1; i < size; ++i) name += static_cast<char16_t>(data[i]);
    }
    const bool stays = StaysBelowRoot(name);
    // The rule reads code units only: the wide form (wchar_t is UTF-32 here) answers the same.
    FUZZ_CHECK(StaysBelowRoot(std::wstring(name.begin(), name.end())) == stays);
    if (!stays) return;

    FUZZ_CHECK(name.find(u'\0') == std::u16string::npos);
    FUZZ_CHECK(name.find(u':') == std::u16string::npos);
    const wm::Text rootText = wm::FromUtf16(root);
    const wm::Text path = wm::FromUtf16(root + name);
    FUZZ_CHECK(wm::Inside(rootText, path, true));
    const wm::Resolved resolved = wm::Resolve(path);
    for (size_t i = wm::Resolve(rootText).elements.size(); i < resolved.elements.size(); ++i) {
        FUZZ_CHECK(!wm::IsDevice(resolved.elements[i]));
    }
}
