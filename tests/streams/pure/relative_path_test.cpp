#include "streams/pure/relative_path.h"

#include <gtest/gtest.h>

namespace VxTolvar {
namespace portable {
namespace {

TEST(RelativePath, NamesThatCouldLeaveTheRootAreRefused) {
    struct Case {
        std::u16string name;
        bool stays;
    };
    const Case cases[] = {
        {u"a.txt", true},
        {u"sub\\dir\\a.txt", true},
        {u"", true},
        {u".hidden\\a..b.txt", true},
        {u".\\a", true},
        {u"..\\secret", false},
        {u"sub\\..\\..\\x", false},
        {u"sub/../x", false},
        {u"sub\\...\\x", false},
        {u"sub\\.. \\x", false},
        {u"sub\\. .", false},
        {u"C:\\Windows\\win.ini", false},
        {u"file.txt:stream", false},
        {std::u16string(u"a.txt\0..\\x", 10), false},
        {u"..", false},
        {u"sub\\..", false},
        // Appended to a root of "\\" (an empty root), these would name a share or a device path.
        {u"\\server\\share\\x", false},
        {u"/x", false},
        {u"\\x", false},
        // Names that Windows opens as devices in any folder, whatever follows them.
        {u"CON", false},
        {u"sub\\nul.txt", false},
        {u"Com1.log", false},
        {u"LPT\u00B9", false},
        {u"conout$", false},
        {u"AUX .txt", false},
        {u"prn.", false},
        {u"COM0", false},
        {u"CONSOLE", true},
        {u"COM10", true},
        {u"xCON", true},
        {u"sub\\CONx\\a", true},
        {u"con\u00E9", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StaysBelowRoot(c.name), c.stays) << std::string(c.name.begin(), c.name.end());
    }
}

}  // namespace
}  // namespace portable
}  // namespace VxTolvar
