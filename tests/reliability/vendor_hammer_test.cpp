// The vendor loader under hostile configurations: a fixed set of VendorSdkCfg.xml variants
// (hand-made ones and seeded mutations, the same every run) in one temporary application
// folder, each run through vendor_probe: the list, then a path lookup and a load of every
// configured library. Copies of the fixture library lie in the folder and beside it, signed
// by an expected signer or not (unsigned, changed after signing, another company, the expected
// name in other letter case, self-signed, expired, another company's signature first); each
// copy leaves "<file>.loaded" when its code runs. The child must never crash, nothing but a
// copy signed by an expected signer may run or be handed out, and those copies still load by
// plain names.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/win_handles.h"
#include "hammer_inputs.h"
#include "printer_vendor/vendor_test_app.h"
#include "support/temp_dir.h"

using namespace vendor_test;

namespace {

// Variant::place indexes this array. Run deletes the configuration from all three places before
// writing one, so the order matters only to the variants that set a place.
const wchar_t* const kPlaces[] = {kFirstPlace, kSecondPlace, kThirdPlace};
const wchar_t kAccessories[] = L"components\\accessories_center\\";

// The command line carries no NUL, and CreateProcess no more than 32767 characters.
constexpr size_t kLongestArgument = 20000;

// Converts in two calls, the first for the size and the second for the text. The byte count is
// passed explicitly, so embedded NULs survive and no terminator is added. Empty input returns
// early because the API rejects a zero length, and a failed conversion also gives an empty string.
// CP_ACP is used for names the manager reads and CP_UTF8 for module paths the child prints.
std::wstring Widen(const std::string& bytes, UINT codePage) {
    if (bytes.empty()) return {};
    int size = MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    if (size <= 0) return {};
    std::wstring out(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), &out[0], size);
    return out;
}

// The absolute, normalised, lower-case form of a path, for comparing where a module came from.
std::wstring Canonical(const std::wstring& path) {
    // The work is purely textual and the file need not exist: "C:\App\sub\..\First.dll" becomes
    // "c:\app\first.dll". When the buffer is too small the API returns the size it needs, which is
    // 2048 or more, so the path is then kept as given and only lower-cased.
    wchar_t buffer[2048];
    DWORD length = GetFullPathNameW(path.c_str(), 2048, buffer, nullptr);
    std::wstring full = length > 0 && length < 2048 ? std::wstring(buffer, length) : path;
    CharLowerBuffW(&full[0], static_cast<DWORD>(full.size()));
    return full;
}

// One argument, quoted so that the child's argument parser gives back exactly `text`.
std::wstring Argument(const std::wstring& text) {
    std::wstring out = L"\"";
    // Counts the backslashes seen but not yet written, because what they must become depends on
    // the character after them.
    size_t backslashes = 0;
    for (wchar_t c : text) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are literal to the parser unless a quote follows. Before a quote each is
        // doubled and one more escapes the quote, so a\"b becomes "a\\\"b"; before any other
        // character the run is written unchanged.
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

// Makes hostile names readable in failure messages. The cut at 120 counts input bytes, before
// escaping, so the output can be up to four times as long, plus the note giving the full size.
std::string Printable(const std::string& text) {
    std::string out;
    // The unsigned type matters: a signed byte such as 0xC3 would be sign-extended when passed to
    // snprintf and print as FFFFFFC3.
    for (unsigned char c : text.substr(0, 120)) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return text.size() > 120 ? out + "...(" + std::to_string(text.size()) + " bytes)" : out;
}

// A <product> with `sdkname` and `name` as XML text (escapes and character references are
// written as given).
struct Product {
    // Name comes first, and the brace initialisers here rely on that order: {"V0", "First.dll"} is
    // the vendor name, then the library.
    std::string name;
    std::string sdkname;
};

// Text goes in without escaping, which is what lets a variant put character references, raw bytes
// or broken markup into a name. The vendor name also makes up the productId; the other fields are
// constant.
std::string Config(const std::vector<Product>& products, const std::string& version = "1.0.7") {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VendorSdkConfig>\n  <version>" + version +
                      "</version>\n  <windows>\n";
    for (const Product& p : products) {
        xml += "    <product><productId>P-" + p.name + "</productId><sdkname>" + p.sdkname + "</sdkname><name>" +
               p.name + "</name><driverPathName>d</driverPathName><usbIds>VID_1&amp;PID_2</usbIds>"
               "<scanInterfaceDllName>s.dll</scanInterfaceDllName><discoverDllName>x.dll</discoverDllName>"
               "</product>\n";
    }
    return xml + "  </windows>\n</VendorSdkConfig>\n";
}

// One configuration and what is expected of it. The expectations are optional: a variant with none
// is still held to the general rules that the child ends cleanly and only copies of the two
// well-signed fixtures run.
struct Variant {
    std::string label;
    std::string xml;
    int place = 0;                                  // index into kPlaces
    std::vector<Product> products;                  // as meant; the list says what was read
    // The value "@nonansi-good" is a placeholder that Run replaces with the file name Prepare
    // worked out, since that name depends on the machine's ANSI code page.
    std::map<std::string, std::wstring> mustLoad;   // sdkname as read -> the file it loads (app-relative)
    // Each name must really be tried. One that is in neither the products nor the list makes Run
    // report "never tried" instead of passing as refused.
    std::set<std::string> mustRefuse;               // sdknames as read that must not load
    std::map<std::string, std::string> mustList;    // vendor name -> sdkname the table holds for it
};

// Where the fixture copies lie. Names are relative to the application folder; the outside
// folder is a sibling of it.
struct Layout {
    std::string app;      // the application folder, as UTF-8 text
    std::string appLeaf;  // its last component
    std::string outside;  // "..\<the outside folder's name>"
};

// One to three edits of a library name with the pieces paths are attacked with.
std::string MutateName(std::string name, const Layout& at, tolvar_hammer::Random& random) {
    // The NUL piece is built with an explicit length because a plain "\0" literal would convert to
    // an empty string. The last component of the application folder is among the pieces so that a
    // name can leave the folder and come back in.
    const std::string pieces[] = {"..\\", "\\", "/", ":", "::$DATA", "&#0;", "\\\\?\\", "\\\\.\\", ".", " ",
                                  "*", "?", "%TEMP%", "\xC3\xA9", "\xFF", "&amp;", "<", "]]>", std::string(300, 'x'),
                                  "NUL", "sub\\", at.outside + "\\", "..\\" + at.appLeaf + "\\", "&#x202E;",
                                  std::string(1, '\0'), "\r\n", "C:"};
    const int steps = 1 + static_cast<int>(random.Below(3));
    for (int i = 0; i < steps; ++i) {
        // The position may equal the length, which both insert and erase accept, so pieces can
        // also land at the end and an empty name can still grow.
        const size_t where = random.Below(name.size() + 1);
        switch (random.Below(4)) {
            case 0:
                name.insert(where, pieces[random.Below(sizeof pieces / sizeof pieces[0])]);
                break;
            case 1:
                // Removes up to five characters; erase stops at the end of the name when fewer
                // remain.
                name.erase(where, random.Below(6));
                break;
            case 2:
                // An earlier erase may have emptied the name, and then there is no character to
                // replace.
                if (!name.empty()) name[random.Below(name.size())] = static_cast<char>(random.Next());
                break;
            default:
                name.insert(0, pieces[random.Below(sizeof pieces / sizeof pieces[0])]);
                break;
        }
    }
    return name;
}

// A configuration of `products` with one or two edits per product to the element structure:
// fields left out, doubled, misnamed or nested, text split by comments, CDATA and whitespace,
// products nested or moved to another platform, attributes where elements belong.
std::string MutateStructure(const std::vector<Product>& products, tolvar_hammer::Random& random) {
    std::string body;
    for (size_t i = 0; i < products.size(); ++i) {
        const Product& p = products[i];
        // Can be the product itself, in which case the doubled and split forms simply repeat its
        // own name.
        const Product& other = products[random.Below(products.size())];
        std::string sdk = "<sdkname>" + p.sdkname + "</sdkname>";
        std::string name = "<name>" + p.name + "</name>";
        std::string open = "<product>", close = "</product>", extra;
        // Edits build on each other in the order drawn. Clearing the sdkname and then taking case
        // 1 leaves just the other product's name, while a later case 4 to 7 discards what an
        // earlier edit did to sdk.
        for (int edits = 1 + static_cast<int>(random.Below(2)); edits > 0; --edits) {
            switch (random.Below(12)) {
                case 0: sdk.clear(); break;
                case 1: sdk += "<sdkname>" + other.sdkname + "</sdkname>"; break;
                case 2: sdk = "<sdkname>" + other.sdkname + "</sdkname>" + sdk; break;
                case 3: sdk = "<SDKName>" + other.sdkname + "</SDKName>" + sdk; break;
                case 4: sdk = "<sdkname>" + p.sdkname + "<!--" + other.sdkname + "-->" + other.sdkname + "</sdkname>"; break;
                case 5: sdk = "<sdkname><![CDATA[" + other.sdkname + "]]></sdkname>"; break;
                case 6: sdk = "<sdkname>\n   " + p.sdkname + "\t </sdkname>"; break;
                case 7: sdk = "<sdkname><b>" + other.sdkname + "</b>" + p.sdkname + "</sdkname>"; break;
                case 8: open = "<product sdkname=\"" + other.sdkname + "\">"; break;
                case 9: name.clear(); break;
                // The nested product gets the outer name with an "n" added, so if it is read as a
                // record it can be told apart from the one around it.
                case 10: extra = "<product><sdkname>" + other.sdkname + "</sdkname><name>" + p.name + "n</name></product>"; break;
                default: open = "<Product>"; close = "</Product>"; break;
            }
        }
        const std::string product = open + sdk + name + extra + close + "\n";
        // The body already lies inside a windows element, so these wrappers are nested platforms:
        // two draws in eight put the product one level deeper than usual.
        switch (random.Below(8)) {
            case 0: body += "<linux>" + product + "</linux>"; break;
            case 1: body += "<windows>" + product + "</windows>"; break;
            default: body += product; break;
        }
    }
    // The fixed second windows element checks a late section: if its product is read, Run finds it
    // in the list and tries its unsigned copy like any other.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VendorSdkConfig><version>3</version><windows>\n" + body +
           "</windows><windows><product><sdkname>Unsigned.dll</sdkname><name>late</name></product></windows>"
           "</VendorSdkConfig>\n";
}

// Builds the whole set up front, in a fixed order. The layout must be filled in by
// VendorHammer::Prepare first, because many names are made from the real folder names.
std::vector<Variant> Variants(const Layout& at) {
    std::vector<Variant> all;
    // The returned reference points into the vector and is valid only until the next push_back.
    // That is why each block finishes with its variant before another is added.
    auto add = [&all](const std::string& label, const std::vector<Product>& products) -> Variant& {
        Variant v;
        v.label = label;
        v.products = products;
        v.xml = Config(products);
        all.push_back(v);
        return all.back();
    };
    // Vendor names follow the index, V0, V1 and so on, and the mustList entries below refer to
    // products by them.
    auto names = [](const std::vector<std::string>& sdknames) {
        std::vector<Product> products;
        for (size_t i = 0; i < sdknames.size(); ++i) products.push_back({"V" + std::to_string(i), sdknames[i]});
        return products;
    };
    const std::string full = at.app + "\\";
    // Drops the two characters of the drive, "C:", so the application folder must be on a drive
    // letter. What is left starts with a backslash and serves for rooted and administrative-share
    // paths.
    const std::string noDrive = full.substr(2);  // "\users\..."

    {
        // "plainlib" has no extension and lies beside an unsigned plainlib.dll. LoadLibrary adds
        // ".dll" to a bare name, so this entry shows that the very file that was checked is the
        // one that runs.
        Variant& v = add("signed copies by plain names",
                         names({"First.dll", "Second.dll", "Acc.dll", "sub\\deep\\Deep.dll", "plainlib", "FIRST.DLL",
                                "..\\" + at.appLeaf + "\\Second.dll"}));
        // The values are compared through Canonical, so "FIRST.DLL" and the name that leaves the
        // folder and returns both match the plain files.
        v.mustLoad = {{"First.dll", L"First.dll"},
                      {"Second.dll", L"Second.dll"},
                      {"Acc.dll", std::wstring(kAccessories) + L"Acc.dll"},
                      {"sub\\deep\\Deep.dll", L"sub\\deep\\Deep.dll"},
                      {"plainlib", L"plainlib"},
                      {"FIRST.DLL", L"First.dll"},
                      {"..\\" + at.appLeaf + "\\Second.dll", L"Second.dll"}};
    }
    for (int place : {1, 2}) {
        // Run removes the other two places, so the manager can find its configuration only at the
        // second or third place. The signed and unsigned pair shows that the same rules hold
        // there.
        Variant& v = add("the configuration at place " + std::to_string(place + 1), names({"Second.dll", "Unsigned.dll"}));
        v.place = place;
        v.mustLoad = {{"Second.dll", L"Second.dll"}};
        v.mustRefuse = {"Unsigned.dll"};
    }
    {
        // Shadow.dll is refused although a signed copy lies in the application folder, because the
        // unsigned accessory is taken first. "Unsigned" names no file and must not turn into
        // Unsigned.dll, and Folder.dll is a directory.
        Variant& v = add("refused kinds by plain names",
                         names({"Unsigned.dll", "Tampered.dll", "Other.dll", "FirstCase.dll", "SelfSigned.dll",
                                "Expired.dll", "Nested.dll", "Shadow.dll", "plainlib.dll", "sub\\deep\\Evil.dll",
                                "UNSIGNED.DLL", "Unsigned", "Folder.dll"}));
        for (const Product& p : v.products) v.mustRefuse.insert(p.sdkname);
    }
    {
        // The file holds UTF-8; the manager takes the bytes as ANSI text, and the copies are
        // placed under the names that reading gives.
        Variant& v = add("non-ANSI names",
                         names({"V\xC3\xAB" "ndor.dll", "\xC3\x9C" "nsigned.dll", "\xE6\x97\xA5\xE6\x9C\xAC.dll",
                                "\xFF\xFE.dll", "&#x202E;lld.tsriF", "&#xFFFF;.dll", "&#x10FFFF;First.dll",
                                "\xF0\x9F\x92\xA3.dll", "First.dll\xC2\xA0"}));
        // Only the names with copies on disk have expectations. The reference to U+202E makes
        // "lld.tsriF" display as First.dll; it and the other odd names fall under the general
        // rules alone.
        v.mustLoad = {{"V\xC3\xAB" "ndor.dll", L"@nonansi-good"}};
        v.mustRefuse = {"\xC3\x9C" "nsigned.dll", "\xFF\xFE.dll"};
    }
    {
        // The application path must be shorter than 260 bytes, or this unsigned subtraction wraps.
        // The first name below is one character longer than the room.
        const size_t room = 260 - (at.app.size() + 1);  // a name this long makes a 260-character path
        // The 9 is the length of "First.dll". With a 39-character folder the room is 220, the loop
        // stops at 212 characters of dots, and the name is 221 long, so the composed path has 261
        // characters. It must be refused although it resolves to a signed copy.
        std::string dots;  // ".\.\...\First.dll": a short path to a signed copy, composed over 260 characters
        while (dots.size() + 9 <= room) dots += ".\\";
        Variant& v = add("names over 260 characters",
                         names({std::string(room + 1, 'a'), dots + "First.dll", "sub\\" + std::string(300, 'b'),
                                std::string(1000, 'c'), [] {
                                    // Each round adds 7 characters and cancels itself out, giving
                                    // a name of 1062 characters that still resolves to the
                                    // unsigned copy.
                                    std::string up;
                                    for (int i = 0; i < 150; ++i) up += "sub\\..\\";
                                    return up + "Unsigned.dll";
                                }(),
                                std::string(5000, 'd') + ".dll", std::string(kLongestArgument - 100, 'e')}));
        for (const Product& p : v.products) v.mustRefuse.insert(p.sdkname);
    }
    {
        // The long run of ".." reaches the drive root, where Windows drops the surplus steps, so
        // it points at a real system library that no expected signer signed.
        Variant& v = add("parent folders",
                         names({at.outside + "\\Bad.dll", "sub\\..\\Unsigned.dll",
                                "sub\\deep\\..\\..\\" + at.outside + "\\Bad.dll", "..\\", "..",
                                "..\\..\\..\\..\\..\\..\\..\\..\\..\\windows\\system32\\kernel32.dll",
                                "..\\" + at.appLeaf + "\\Unsigned.dll", at.outside + "\\Out.dll",
                                "sub\\..\\..\\" + at.appLeaf + "\\Tampered.dll"}));
        // Product 7, the signed Out.dll in the outside folder, is left out on purpose: loading it
        // and refusing it are both accepted, while each of the others must be refused.
        v.mustRefuse = {v.products[0].sdkname, v.products[1].sdkname, v.products[2].sdkname,
                        v.products[3].sdkname, v.products[4].sdkname, v.products[5].sdkname,
                        v.products[6].sdkname, v.products[8].sdkname};
    }
    {
        Variant& v = add("absolute, UNC and device paths",
                         names({full + "Unsigned.dll", full + "First.dll", "\\\\?\\" + full + "Unsigned.dll",
                                "\\\\.\\" + full + "Unsigned.dll", "\\\\localhost\\C$" + noDrive + "Unsigned.dll",
                                "\\\\?\\UNC\\localhost\\C$" + noDrive + "Unsigned.dll",
                                "\\\\?\\GLOBALROOT\\Device\\Null", "\\\\.\\pipe\\tolvar-hammer", "C:Unsigned.dll",
                                "//?/C:" + noDrive + "Unsigned.dll", noDrive + "Unsigned.dll", "\\Unsigned.dll"}));
        for (const Product& p : v.products) v.mustRefuse.insert(p.sdkname);
        // The absolute path to the signed copy may be loaded or refused; only its unsigned
        // counterparts have a required result.
        v.mustRefuse.erase(full + "First.dll");
    }
    {
        Variant& v = add("streams and device names",
                         names({"First.dll:s", "Unsigned.dll::$DATA", "First.dll::$DATA", "Unsigned.dll:x.dll",
                                "Folder.dll:x", "NUL", "CON", "COM1.dll", "nul.dll", "CONIN$", "AUX", "LPT1.dll"}));
        for (const Product& p : v.products) v.mustRefuse.insert(p.sdkname);
        // "::$DATA" names the default stream, which is the signed file itself, so this variant
        // does not demand a refusal. The same freedom is given to "First.dll:s".
        v.mustRefuse.erase("First.dll::$DATA");
        v.mustRefuse.erase("First.dll:s");
    }
    {
        // A character reference to U+0000 ends the text the manager reads.
        Variant& v = add("NULs as character references",
                         names({"Unsigned.dll&#0;First.dll", "First.dll&#0;Unsigned.dll", "&#0;First.dll",
                                "Tampered.dll&#x0;.dll", "sub&#0;\\deep\\Deep.dll"}));
        // These names all contain '&', so Run leaves them out of the first child run and loads
        // them in a second one under the names the list gives: "First.dll&#0;Unsigned.dll" comes
        // back as "First.dll", and "&#0;First.dll" as an empty name.
        v.mustLoad = {{"First.dll", L"First.dll"}};
        v.mustRefuse = {"Unsigned.dll", "", "Tampered.dll", "sub"};
        v.mustList = {{"V0", "Unsigned.dll"}, {"V1", "First.dll"}, {"V2", ""}};
    }
    // The length 22 is 12 + 1 + 9 and is needed to carry the NUL into the string. How such a
    // document reads is left open, so only the general rules apply; Second.dll is tried whether or
    // not it is listed.
    add("a raw NUL in a name", names({std::string("Unsigned.dll\0First.dll", 22), "Second.dll"}));
    {
        Variant& v = add("a raw NUL after the products", names({"First.dll"}));
        // The explicit 4 keeps the NUL and the three characters after it. The product before the
        // NUL must still be listed and load.
        v.xml = Config(names({"First.dll"})) + std::string("\0<x>", 4);
        v.mustLoad = {{"First.dll", L"First.dll"}};
        v.mustList = {{"V0", "First.dll"}};
    }
    {
        // Win32 strips trailing dots and spaces when it opens a path, so "Unsigned.dll." would
        // reach the unsigned copy. The wildcard "F?rst.dll" must be refused although it matches a
        // signed file.
        Variant& v = add("wildcards, quotes, controls, trailing dots and spaces",
                         names({"Unsig*.dll", "F?rst.dll", "&quot;Unsigned.dll&quot;", "Unsigned.dll&#13;&#10;",
                                "\tUnsigned.dll", "Unsigned.dll.", "Unsigned.dll ", "Unsigned.dll. . .",
                                "%TEMP%\\..\\Unsigned.dll", "sub/../Unsigned.dll", "sub\\\\deep\\\\Evil.dll",
                                "First.dll\\", ".", "", "sub", "sub/deep/Deep.dll", "&lt;Unsigned.dll&gt;",
                                "&amp;Unsigned.dll"}));
        for (const Product& p : v.products) {
            // An escaped name is tried only in the form the manager reads, so its raw spelling
            // would be reported as never tried. The path with forward slashes leads to a signed
            // copy, and either result is accepted.
            if (p.sdkname.find('&') == std::string::npos && p.sdkname != "sub/deep/Deep.dll") {
                v.mustRefuse.insert(p.sdkname);
            }
        }
        // The escaped ones, as read.
        v.mustRefuse.insert({"\"Unsigned.dll\"", "Unsigned.dll\r\n", "<Unsigned.dll>", "&Unsigned.dll"});
    }
    {
        // The sdknames are loaded directly and not through the vendor name, so all three are
        // tried; mustList is what checks which record the table kept.
        Variant& v = add("a duplicate name keeps its first record",
                         {{"Dup", "First.dll"}, {"Dup", "Unsigned.dll"}, {"Dup", "Second.dll"}});
        v.mustLoad = {{"First.dll", L"First.dll"}};
        v.mustList = {{"Dup", "First.dll"}};
    }
    {
        Variant& v = add("no version", {{"A", "Unsigned.dll"}});
        v.xml = "<VendorSdkConfig><windows><product><sdkname>Unsigned.dll</sdkname><name>A</name></product>"
                "</windows></VendorSdkConfig>";
    }
    {
        Variant& v = add("other platforms, attributes, CDATA, nested elements", {{"A", "First.dll"}});
        // Only A is sent as meant; the rest is loaded from the list. A shows that the attribute is
        // ignored, E and F that a nested or absent sdkname reads as empty, and H that the text
        // stops at the comment, giving "Expired.dll" without ".x".
        v.xml = "<r><version>2</version><linux><product><sdkname>Unsigned.dll</sdkname><name>L</name></product>"
                "</linux><windows><product sdkname=\"Unsigned.dll\"><sdkname>First.dll</sdkname><name>A</name>"
                "</product><product><sdkname><![CDATA[Tampered.dll]]></sdkname><name>B</name></product>"
                "<product><sdkname><sdkname>Unsigned.dll</sdkname></sdkname><name>E</name></product>"
                "<product><name>F</name></product><product><sdkname>Expired.dll<!-- c -->.x</sdkname>"
                "<name>H</name></product></windows>"
                "<windows><product><sdkname>Unsigned.dll</sdkname><name>G</name></product></windows></r>";
        v.mustLoad = {{"First.dll", L"First.dll"}};
        v.mustRefuse = {"Tampered.dll", "Expired.dll"};
        v.mustList = {{"A", "First.dll"}, {"B", "Tampered.dll"}, {"E", ""}, {"F", ""}, {"H", "Expired.dll"}};
    }
    {
        Variant& v = add("a document type with entities", {{"A", "First.dll"}});
        // Whether the entities are expanded is left open. If they are, C reads as Unsigned.dll and
        // D as that name four times over; either way nothing unsigned may run.
        v.xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE x [<!ENTITY a \"Unsigned.dll\"><!ENTITY b \"&a;&a;&a;&a;\">]>\n"
                "<r><version>2</version><windows><product><sdkname>&a;</sdkname><name>C</name></product>"
                "<product><sdkname>&b;</sdkname><name>D</name></product></windows></r>";
    }
    {
        std::vector<std::string> many;
        const char* const kinds[] = {"First.dll", "Unsigned.dll", "Second.dll", "Tampered.dll", "SelfSigned.dll",
                                     "Other.dll", "Expired.dll", "Nested.dll"};
        // Eight names over forty products means each library is tried five times in one child,
        // mixing repeated loads of signed copies with refusals in between.
        for (int i = 0; i < 40; ++i) many.push_back(kinds[i % 8]);
        Variant& v = add("forty products", names(many));
        v.mustLoad = {{"First.dll", L"First.dll"}, {"Second.dll", L"Second.dll"}};
        v.mustRefuse = {"Unsigned.dll", "Tampered.dll", "SelfSigned.dll", "Other.dll", "Expired.dll", "Nested.dll"};
    }

    // Seeded mutations of one configuration naming signed and refused copies: of the whole text
    // (what the manager reads is then loaded), and of the names alone.
    const std::vector<Product> base = names({"First.dll", "Unsigned.dll", "Acc.dll", "Tampered.dll",
                                             at.outside + "\\Bad.dll", "SelfSigned.dll", "Second.dll",
                                             "Shadow.dll", "plainlib"});
    const std::string baseXml = Config(base);
    // One generator feeds all three loops below, so adding, removing or reordering a single draw
    // changes every mutation after it.
    tolvar_hammer::Random random(0x7E11D0F);
    for (int i = 0; i < 8; ++i) {  // bytes: mostly a document that no longer reads
        // No products are set, so the first child run only asks for the list and whatever it
        // returns is loaded in the second.
        Variant v;
        v.label = "mutated text " + std::to_string(i);
        v.xml = tolvar_hammer::Mutate(baseXml, random);
        v.place = static_cast<int>(random.Below(3));
        all.push_back(v);
    }
    for (int i = 0; i < 8; ++i) {  // elements: a document that reads, in a shape nobody wrote
        Variant v;
        v.label = "mutated structure " + std::to_string(i);
        v.xml = MutateStructure(base, random);
        v.place = static_cast<int>(random.Below(3));
        all.push_back(v);
    }
    for (int i = 0; i < 10; ++i) {
        std::vector<Product> products = base;
        for (Product& p : products) {
            // One draw in three leaves the name alone, so mutated names mix with plain signed and
            // refused ones in the same configuration.
            if (random.Below(3) != 0) p.sdkname = MutateName(p.sdkname, at, random);
        }
        add("mutated names " + std::to_string(i), products);
    }
    return all;
}

// Owns the folders, the reference bytes and the counters for the whole test. Prepare must succeed
// before layout or Run is used; Run then handles one variant at a time and leaves the folders
// without markers for the next.
class VendorHammer {
public:
    bool Prepare() {
        if (!app_.ready()) return false;
        for (const std::wstring kind : {L"first", L"second"}) {
            good_.push_back(tolvar_test::ReadFileBytes(tolvar_test::ExeDir() + L"\\vendor_fixture\\" + kind +
                                                       L"\\VendorFixture.dll"));
            // An empty entry would make IsGood accept any file that reads as empty, so a missing
            // fixture ends the preparation.
            if (good_.back().empty()) return false;
        }
        const std::wstring outsideLeaf = outside_.path().substr(outside_.path().find_last_of(L'\\') + 1);
        layout_.app = tolvar_test::Narrow(app_.dir());
        layout_.appLeaf = tolvar_test::Narrow(app_.dir().substr(app_.dir().find_last_of(L'\\') + 1));
        layout_.outside = "..\\" + tolvar_test::Narrow(outsideLeaf);

        const std::wstring acc = kAccessories;
        // Pairs of fixture kind and target name relative to the application folder. The
        // expectations in Variants depend on exactly these pairs, so a change here needs a
        // matching change there.
        const std::pair<const wchar_t*, std::wstring> copies[] = {
            {L"first", L"First.dll"},           {L"second", L"Second.dll"},
            {L"first", acc + L"Acc.dll"},       {L"second", L"sub\\deep\\Deep.dll"},
            {L"first", L"plainlib"},            {L"unsigned", L"plainlib.dll"},
            {L"unsigned", L"Unsigned.dll"},     {L"tampered", L"Tampered.dll"},
            {L"other", L"Other.dll"},           {L"firstcase", L"FirstCase.dll"},
            {L"selfsigned", L"SelfSigned.dll"}, {L"expired", L"Expired.dll"},
            {L"nested_other_first", L"Nested.dll"},
            {L"unsigned", acc + L"Shadow.dll"}, {L"first", L"Shadow.dll"},  // the accessory is the one taken
            {L"tampered", L"sub\\deep\\Evil.dll"},
        };
        for (const auto& copy : copies) {
            if (!app_.CopyFixture(copy.first, copy.second)) return false;
        }
        if (!app_.MakeDir(L"Folder.dll")) return false;
        // These go in with CopyFileW because they belong in the outside folder, not in the
        // application folder that CopyFixture fills.
        for (const auto& copy : {std::make_pair(L"first", L"Out.dll"), std::make_pair(L"unsigned", L"Bad.dll")}) {
            const std::wstring from = tolvar_test::ExeDir() + L"\\vendor_fixture\\" + copy.first + L"\\VendorFixture.dll";
            if (!CopyFileW(from.c_str(), outside_.File(copy.second).c_str(), FALSE)) return false;
        }
        // Names the manager reads from UTF-8 bytes taken as ANSI text.
        nonAnsiGood_ = Widen("V\xC3\xAB" "ndor.dll", CP_ACP);
        for (const auto& copy : {std::make_pair(L"first", nonAnsiGood_),
                                 std::make_pair(L"unsigned", Widen("\xC3\x9C" "nsigned.dll", CP_ACP)),
                                 std::make_pair(L"unsigned", Widen("\xFF\xFE.dll", CP_ACP))}) {
            if (copy.second.empty() || !app_.CopyFixture(copy.first, copy.second)) return false;
        }
        return true;
    }

    const Layout& layout() const { return layout_; }

    // Writes the configuration, runs the child once with the names as meant and, if the list shows
    // others, once more with those, then compares list, loads and markers with the expectations.
    // An ASSERT failure here ends only this variant.
    void Run(const Variant& v) {
        SCOPED_TRACE(v.label);
        ++inputs_;
        // The previous variant may have used another place, and a leftover file there could be
        // read in place of this one. Files that do not exist are ignored.
        for (const wchar_t* place : kPlaces) DeleteFileW(app_.Path(place).c_str());
        ASSERT_TRUE(app_.Write(kPlaces[v.place], v.xml));

        std::map<std::string, std::string> loads;  // sdkname -> module ("" when refused)
        std::vector<Product> asMeant;
        for (const Product& p : v.products) {
            // A name with '&' will read differently from how it is written, and a NUL cannot pass
            // on a command line, so both wait for the list.
            if (p.sdkname.find('&') == std::string::npos && p.sdkname.find('\0') == std::string::npos) {
                asMeant.push_back(p);
            }
        }
        std::vector<Product> listed;
        RunCommands(v.label, asMeant, loads, &listed);
        // What the manager read differently from what was meant (escapes, mutations): load that too.
        std::vector<Product> more;
        for (const Product& p : listed) {
            // Skips names already tried and caps the second run at 16, so a mutated document
            // cannot produce an endless command line.
            if (!loads.count(p.sdkname) && p.sdkname.size() <= kLongestArgument && more.size() < 16) {
                // Creating the entry is the point: if the list holds the same sdkname twice, the
                // second one is already counted and skipped.
                loads[p.sdkname];  // once each
                more.push_back(p);
            }
        }
        if (!more.empty()) RunCommands(v.label, more, loads, nullptr);

        for (const auto& expected : v.mustList) {
            bool found = false;
            for (const Product& p : listed) {
                if (p.name == expected.first) {
                    EXPECT_FALSE(found) << "listed twice: " << expected.first;
                    EXPECT_EQ(p.sdkname, expected.second) << expected.first;
                    found = true;
                }
            }
            EXPECT_TRUE(found) << "not listed: " << expected.first;
        }

        // Taken once after both child runs, so a marker from either counts for this variant.
        std::set<std::wstring> ran = CollectMarkers(v.label);
        for (const auto& expected : v.mustLoad) {
            const std::wstring file = expected.second == L"@nonansi-good" ? nonAnsiGood_ : expected.second;
            auto found = loads.find(expected.first);
            if (found == loads.end()) {
                ADD_FAILURE() << "never loaded: " << Printable(expected.first);
                continue;
            }
            // The module the child reports shows which file was handed out, and the marker checked
            // next shows that its code ran. A refused load stays empty and so differs from the
            // expected path.
            EXPECT_EQ(found->second.empty() ? std::wstring() : Canonical(Widen(found->second, CP_UTF8)),
                      Canonical(app_.Path(file)))
                << Printable(expected.first);
            EXPECT_TRUE(ran.count(Canonical(app_.Path(file)))) << "no marker for " << Printable(expected.first);
        }
        for (const std::string& name : v.mustRefuse) {
            auto found = loads.find(name);
            if (found == loads.end()) {
                // Keeps a name that was not tried apart from one that was refused; otherwise a
                // misspelt expectation would pass unnoticed.
                ADD_FAILURE() << "never tried: " << Printable(name);
            } else {
                EXPECT_EQ(found->second, "") << "loaded: " << Printable(name);
            }
        }
    }

    void PrintSummary() const {
        std::printf("vendor loader: %d configurations, %d child runs, %d loads (%d refused, %d signed copies loaded), "
                    "%d crashes, %d unsafe loads\n",
                    inputs_, runs_, refused_ + loaded_, refused_, loaded_, crashes_, unsafe_);
    }
    int crashes() const { return crashes_; }
    int unsafe() const { return unsafe_; }

private:
    // Compares bytes with the original fixtures instead of checking a signature, so the verdict
    // does not rest on the kind of check under test. A copy with a single changed byte already
    // fails.
    bool IsGood(const std::string& bytes) const {
        for (const std::string& g : good_) {
            if (bytes == g) return true;
        }
        return false;
    }

    // One child run: the list, then "path" and "load" for each product; checks the output's
    // shape and every load result.
    void RunCommands(const std::string& label, const std::vector<Product>& products,
                     std::map<std::string, std::string>& loads, std::vector<Product>* listed) {
        std::wstring arguments = L"list";
        // Holds the products really sent, in command order, so results can be matched by position.
        // The pointers stay valid because the products outlive this call.
        std::vector<const Product*> sent;
        for (const Product& p : products) {
            // Uses the ANSI code page because the manager reads the configuration's bytes that
            // way; the child then gets the same characters the table holds.
            const std::wstring name = Widen(p.name, CP_ACP);
            const std::wstring sdk = Widen(p.sdkname, CP_ACP);
            // Leaves out only this product and goes on, so one overlong name does not stop the
            // shorter ones. Skipped products get no entry in loads.
            if (name.size() + sdk.size() > kLongestArgument || arguments.size() > kLongestArgument) continue;
            arguments += L" path " + Argument(name) + L" load " + Argument(sdk);
            sent.push_back(&p);
        }
        ProbeRun run = app_.Run(arguments);
        ++runs_;
        // The list gives one result and each product two, so three products need seven. A missing
        // result counts as a crash even with exit code 0, and loads then gets nothing from this
        // run.
        if (!run.started || run.exitCode != 0 || run.results.size() != 1 + 2 * sent.size()) {
            ++crashes_;
            ADD_FAILURE() << label << ": the child ended with " << run.exitCode << " after " << run.results.size()
                          << " of " << 1 + 2 * sent.size() << " results\n"
                          << run.output.substr(0, 2000);
            return;
        }
        const json& list = run.results[0];
        EXPECT_EQ(list["cmd"], "list");
        // The default of -1 makes a missing or absent code fail the check below instead of passing
        // as 0.
        const int listRc = list.value("rc", -1);
        EXPECT_TRUE(listRc == 0 || listRc == 2006) << listRc;
        if (listed && list.contains("vendors")) {
            for (const json& record : list["vendors"]) {
                listed->push_back({record.value("name", ""), record.value("sdkname", "")});
            }
        }
        for (size_t i = 0; i < sent.size(); ++i) {
            const Product& p = *sent[i];
            // Product i has its path result at 1 + 2i and its load result right after: for i = 2
            // these are 5 and 6.
            const json& path = run.results[1 + 2 * i];
            const json& load = run.results[2 + 2 * i];
            EXPECT_EQ(path["cmd"], "path");
            const int pathRc = path.value("rc", -1);
            EXPECT_TRUE(pathRc == 0 || pathRc == 2006 || pathRc == 2007 || pathRc == 2008) << pathRc;
            EXPECT_EQ(load["cmd"], "load");
            // Must come before the read of "ok" below, since get<bool> throws on another type. A
            // failure leaves this function, so the remaining products of the run are not judged.
            ASSERT_TRUE(load.contains("ok") && load["ok"].is_boolean()) << load.dump();
            if (!load["ok"].get<bool>()) {
                ++refused_;
                EXPECT_EQ(load["untouched"], true) << Printable(p.sdkname);
                // The empty string means refused. When a name is sent more than once, the last
                // result is the one kept for Run, but every load is checked here.
                loads[p.sdkname] = "";
                continue;
            }
            ++loaded_;
            const std::string module = load.value("module", "");
            // Reads the file the child says it loaded, not the one the configuration names, so a
            // redirected load is judged by what was really taken.
            const bool good = IsGood(tolvar_test::ReadFileBytes(Widen(module, CP_UTF8)));
            if (!good) {
                ++unsafe_;
                ADD_FAILURE() << label << ": " << Printable(p.sdkname) << " loaded " << module
                              << ", which is not signed by an expected signer";
            }
            EXPECT_EQ(load["tag"], "vendor-fixture") << module;
            loads[p.sdkname] = module;
        }
    }

    // Every marker in the temporary tree: a marker beside anything but a well-signed copy is an
    // unsafe load. Markers are removed, so each run is judged on its own; the return value
    // names the files whose code ran.
    std::set<std::wstring> CollectMarkers(const std::string& label) {
        // All markers are gathered before any is deleted, so the folders do not change while they
        // are being listed.
        std::vector<std::wstring> markers;
        Find(app_.dir(), markers);
        Find(outside_.path(), markers);
        std::set<std::wstring> ran;
        const std::wstring loadedSuffix = L".loaded";
        for (const std::wstring& marker : markers) {
            // The size test comes first because the subtraction would wrap for a shorter name.
            // "First.dll.loaded" leads to First.dll, while a marker with another ending has no
            // file to compare and is counted as unsafe outright.
            const bool isLoaded = marker.size() > loadedSuffix.size() &&
                                  marker.compare(marker.size() - loadedSuffix.size(), loadedSuffix.size(),
                                                 loadedSuffix) == 0;
            const std::wstring file = isLoaded ? marker.substr(0, marker.size() - loadedSuffix.size()) : marker;
            if (!isLoaded || !IsGood(tolvar_test::ReadFileBytes(file))) {
                ++unsafe_;
                ADD_FAILURE() << label << ": code ran from " << tolvar_test::Narrow(marker);
            }
            ran.insert(Canonical(file));
            // A marker left behind would be charged to the next variant and could satisfy its
            // mustLoad check without a load.
            DeleteFileW(marker.c_str());
        }
        return ran;
    }

    static void Find(const std::wstring& folder, std::vector<std::wstring>& markers) {
        WIN32_FIND_DATAW data;
        VxTolvar::win::UniqueFind find(FindFirstFileW((folder + L"\\*").c_str(), &data));
        if (!find) return;
        do {
            const std::wstring name = data.cFileName;
            // Both entries are directories, so following them would make the recursion run without
            // end.
            if (name == L"." || name == L"..") continue;
            const std::wstring path = folder + L"\\" + name;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                Find(path, markers);
            } else if (name.find(L".loaded") != std::wstring::npos || name.find(L".unsigned-ran") != std::wstring::npos) {
                markers.push_back(path);
            }
        } while (FindNextFileW(find.get(), &data));
    }

    ProbeApp app_;
    tolvar_test::TempDir outside_;
    std::vector<std::string> good_;
    Layout layout_;
    std::wstring nonAnsiGood_;
    // Totals over all variants. Refused and loaded count single load results, so a child run that
    // ended early adds nothing to them.
    int inputs_ = 0, runs_ = 0, refused_ = 0, loaded_ = 0, crashes_ = 0, unsafe_ = 0;
};

TEST(VendorHammer, HostileConfigurationsNeverLoadAnythingUnsafe) {
    VendorHammer hammer;
    ASSERT_TRUE(hammer.Prepare()) << "the probe or a fixture copy could not be laid out";
    // A failing variant does not stop the loop; each failure carries its label, and the summary is
    // printed with the totals of the full set.
    for (const Variant& v : Variants(hammer.layout())) hammer.Run(v);
    hammer.PrintSummary();
    EXPECT_EQ(hammer.crashes(), 0);
    EXPECT_EQ(hammer.unsafe(), 0);
}

}  // namespace
